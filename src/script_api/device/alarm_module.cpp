// The alarm module. Every function first reads the platform's alarm support
// type (bit 1: the alarm application, bit 2: alarms); this platform has none,
// so everything but GetAlarmType answers nil here.
#include "platform/port/port_fixed.h"
#include "script_api/binding/binding.h"
#include "script_api/binding/binding_modules.h"

namespace {

int GetAlarmType(lua_State* L) {
    lua_pushinteger(L, Alarm_GetType());
    return 1;
}

int StartAlarmApp(lua_State* L) {
    if (Alarm_GetType() & 1)
        lua_pushinteger(L, Alarm_Start());
    else
        lua_pushnil(L);
    return 1;
}

// a, b [, c [, d]]
int SetAlarm(lua_State* L) {
    int64_t a = Arg_Integer(L, 1);
    int64_t b = Arg_Integer(L, 2);
    Arg_OptInteger(L, 3, 0);
    Arg_OptInteger(L, 4, 0);
    if (Alarm_GetType() & 2)
        lua_pushinteger(L, Alarm_Set(a, b));
    else
        lua_pushnil(L);
    return 1;
}

int CancelAlarm(lua_State* L) {
    int64_t id = Arg_Integer(L, 1);
    if (Alarm_GetType() & 2)
        lua_pushinteger(L, Alarm_Cancel(id));
    else
        lua_pushnil(L);
    return 1;
}

int GetAlarm(lua_State* L) {
    if (Alarm_GetType() & 2)
        Push_WText(L, Alarm_Get());
    else
        lua_pushnil(L);
    return 1;
}

const ScriptFunction kFunctions[] = {
    {"GetAlarmType", GetAlarmType}, {"StartAlarmApp", StartAlarmApp}, {"SetAlarm", SetAlarm},
    {"CancelAlarm", CancelAlarm},   {"GetAlarm", GetAlarm},           {nullptr, nullptr},
};

int Open(lua_State* L) {
    return Binding_OpenModule(L, nullptr, kFunctions);
}

}  // namespace

const ScriptModule kAlarmModule = {"alarm", Open, nullptr, nullptr};
