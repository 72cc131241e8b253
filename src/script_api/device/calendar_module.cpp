// The calendar module: events saved, listed and deleted through the shell's
// calendar (support type bit 1: the calendar application, bit 2: events).
#include "engine/script/lua_port.h"
#include "graphics/core/app_ledger.h"
#include "platform/base/mem.h"
#include "platform/port/port_fixed.h"
#include "platform/port/port_services.h"
#include "script_api/binding/binding.h"
#include "script_api/binding/binding_modules.h"
#include "script_api/binding/script_meter.h"

namespace {

// Units of the engine's meter a byte of the texts costs to read: the date
// and time texts are searched and converted a few times over, the title
// and note measured.
constexpr size_t kReadUnitsPerByte = 4;

int GetCalendarType(lua_State* L) {
    lua_pushinteger(L, Calendar_GetType());
    return 1;
}

int StartCalendar(lua_State* L) {
    lua_pushinteger(L, (Calendar_GetType() & 1) ? Calendar_Start() : 0);
    return 1;
}

// title, note, start date, start time, end date, end time [, alarm = 5]
// The dates and times are split where they are read, a few passes over each
// text: that reading is metered before it starts. The shell then writes the
// event into the user's calendar file, metered as it goes and its memory
// charged to the page. An event whose texts the calendar cannot hold is not
// added and answers nil.
int AddCalendarEvent(lua_State* L) {
    size_t lengths[6] = {};
    const char* title = Arg_Text(L, 1, &lengths[0]);
    const char* note = Arg_Text(L, 2, &lengths[1]);
    const char* startDate = Arg_Text(L, 3, &lengths[2]);
    const char* startTime = Arg_Text(L, 4, &lengths[3]);
    const char* endDate = Arg_Text(L, 5, &lengths[4]);
    const char* endTime = Arg_Text(L, 6, &lengths[5]);
    int64_t alarm = Arg_OptInteger(L, 7, 5);
    if (!(Calendar_GetType() & 2)) {
        lua_pushnil(L);
        return 1;
    }
    size_t units = 0;
    for (size_t length : lengths) units += kReadUnitsPerByte * length;
    LuaPort_Work(L, units);
    ScriptMeter meter;
    ScriptMeter_Init(&meter, L);
    const int saved = Calendar_SaveEventMetered(title, note, startDate, startTime, endDate, endTime,
                                                alarm, &meter.meter);
    ScriptMeter_RaiseIfStopped(L, &meter, "AddCalendarEvent", "calendar");
    if (saved)
        lua_pushinteger(L, 1);
    else
        lua_pushnil(L);
    return 1;
}

int DeleteCalendarEvent(lua_State* L) {
    int64_t id = Arg_Integer(L, 1);
    if (Calendar_GetType() & 2)
        lua_pushinteger(L, Calendar_DeleteEvent(id));
    else
        lua_pushnil(L);
    return 1;
}

// -> the calendar's events as a JSON text ("{}" for none). A list the
// page's ceiling kept from being made is the memory error, never an empty
// list in its place.
int GetCalendarEvent(lua_State* L) {
    if (!(Calendar_GetType() & 2)) {
        lua_pushnil(L);
        return 1;
    }
    const uint64_t refusals = AppLedger_Refusals().count;
    char* events = Calendar_GetEvents();
    if (AppLedger_Refusals().count != refusals) {
        Mem_Free(events);
        return LuaPort_MemoryError(L);
    }
    if (events)
        Push_BuiltText(L, events);
    else
        lua_pushliteral(L, "{}");
    return 1;
}

const ScriptFunction kFunctions[] = {
    {"GetCalendarType", GetCalendarType},   {"StartCalendar", StartCalendar},
    {"AddCalendarEvent", AddCalendarEvent}, {"DeleteCalendarEvent", DeleteCalendarEvent},
    {"GetCalendarEvent", GetCalendarEvent}, {nullptr, nullptr},
};

int Open(lua_State* L) {
    return Binding_OpenModule(L, nullptr, kFunctions);
}

}  // namespace

const ScriptModule kCalendarModule = {"calendar", Open, nullptr, nullptr};
