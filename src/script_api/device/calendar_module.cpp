// The calendar module: events saved, listed and deleted through the shell's
// calendar (support type bit 1: the calendar application, bit 2: events).
#include "platform/base/mem.h"
#include "platform/port/port_fixed.h"
#include "platform/port/port_services.h"
#include "script_api/binding/binding.h"
#include "script_api/binding/binding_modules.h"

namespace {

int GetCalendarType(lua_State* L) {
    lua_pushinteger(L, Calendar_GetType());
    return 1;
}

int StartCalendar(lua_State* L) {
    lua_pushinteger(L, (Calendar_GetType() & 1) ? Calendar_Start() : 0);
    return 1;
}

// title, note, start date, start time, end date, end time [, alarm = 5]
int AddCalendarEvent(lua_State* L) {
    const char* title = Arg_Text(L, 1);
    const char* note = Arg_Text(L, 2);
    const char* startDate = Arg_Text(L, 3);
    const char* startTime = Arg_Text(L, 4);
    const char* endDate = Arg_Text(L, 5);
    const char* endTime = Arg_Text(L, 6);
    int64_t alarm = Arg_OptInteger(L, 7, 5);
    if (!(Calendar_GetType() & 2)) {
        lua_pushnil(L);
        return 1;
    }
    Calendar_SaveEvent(title, note, startDate, startTime, endDate, endTime, alarm);
    lua_pushinteger(L, 1);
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

int GetCalendarEvent(lua_State* L) {
    if (!(Calendar_GetType() & 2)) {
        lua_pushnil(L);
        return 1;
    }
    char* events = Calendar_GetEvents();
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
