// The os library as scripts see it: files only on the virtual drives, time
// from the engine clock in the host's time zone (os.clock from the clock
// work is measured by), no environment, no shell, and os.exit asking the
// engine to stop at the end of the frame.
#include <cerrno>
#include <cstring>
#include <ctime>

#include "engine/script/lua_port.h"
#include "engine/script/lua_port_internal.h"
#include "platform/base/mem.h"
#include "platform/files/file.h"
#include "platform/files/protected_path.h"
#include "platform/time/clock.h"

namespace {

// Times beyond this many seconds either side of 1970 are not converted.
constexpr lua_Number kTimeLimit = 1e15;

// Why a path could not be removed or renamed: a path the page may write
// that names nothing is missing; anything else is not the page's to touch.
// Asked before the wide path is freed.
bool Missing(const WChar* wide) {
    return wide && ProtectedPath_ResolveForPageWrite(wide, nullptr, 0) && !File_Exists(wide);
}

// true, or nil, "path: message", code. Pushed only once the call's own
// memory is freed: a push the page's ceiling refuses raises its error by a
// long jump.
int PathResult(lua_State* L, bool done, const char* path, bool missing) {
    if (done) {
        lua_pushboolean(L, 1);
        return 1;
    }
    lua_pushnil(L);
    if (missing) {
        lua_pushfstring(L, "%s: No such file or directory", path);
        lua_pushinteger(L, ENOENT);
    } else {
        lua_pushfstring(L, "%s: Permission denied", path);
        lua_pushinteger(L, EACCES);
    }
    return 3;
}

int OsRemove(lua_State* L) {
    size_t length = 0;
    const char* path = luaL_checklstring(L, 1, &length);
    WChar* wide = luaport::WidePath(path, length);
    bool done = wide && ProtectedPath_ResolveForPageWrite(wide, nullptr, 0) && File_Delete(wide);
    bool missing = !done && Missing(wide);
    Mem_Free(wide);
    return PathResult(L, done, path, missing);
}

int OsRename(lua_State* L) {
    // Both arguments are checked before either path is made: a check that
    // fails raises its error by a long jump.
    size_t fromLength = 0, toLength = 0;
    const char* from = luaL_checklstring(L, 1, &fromLength);
    const char* to = luaL_checklstring(L, 2, &toLength);
    WChar* wideFrom = luaport::WidePath(from, fromLength);
    WChar* wideTo = luaport::WidePath(to, toLength);
    bool done = wideFrom && wideTo && ProtectedPath_ResolveForPageWrite(wideFrom, nullptr, 0) &&
                ProtectedPath_ResolveForPageWrite(wideTo, nullptr, 0) &&
                File_Move(wideFrom, wideTo);
    bool missing = !done && Missing(wideFrom);
    Mem_Free(wideFrom);
    Mem_Free(wideTo);
    return PathResult(L, done, from, missing);
}

// The time work takes, as the library's os.clock measures it: the work
// clock, which moves while page code runs. A host whose pages see a clock of
// their own (one that stands still within a frame) still lets a page that
// waits on os.clock see its wait pass, as in a window; os.time, os.date and
// the engine's tick stay the pages' clock.
int OsClock(lua_State* L) {
    lua_pushnumber(L, static_cast<lua_Number>(Sys_GetWorkTickMs()) / 1000.0);
    return 1;
}

int OsExecute(lua_State* L) {
    lua_pushinteger(L, 0);  // no command processor
    return 1;
}

int OsExit(lua_State*) {
    luaport::RequestExit();
    return 0;
}

int OsGetenv(lua_State* L) {
    luaL_checkstring(L, 1);
    lua_pushnil(L);
    return 1;
}

int OsSetlocale(lua_State* L) {
    lua_pushnil(L);  // the locale stays the engine's, so numbers keep their "."
    return 1;
}

int OsTmpname(lua_State* L) { return luaL_error(L, "unable to generate a unique filename"); }

int DateField(lua_State* L, const char* key, int fallback) {
    lua_getfield(L, -1, key);
    lua_Number value = 0;
    bool present = lua_isnumber(L, -1) != 0;
    if (present) value = lua_tonumber(L, -1);
    lua_pop(L, 1);
    if (!present) {
        if (fallback < 0) return luaL_error(L, "field '%s' missing in date table", key);
        return fallback;
    }
    if (!(value > -1e9 && value < 1e9)) return luaL_error(L, "field '%s' is out-of-bound", key);
    return static_cast<int>(value);
}

int OsTime(lua_State* L) {
    if (lua_isnoneornil(L, 1)) {
        lua_pushnumber(L, static_cast<lua_Number>(Sys_Time()));
        return 1;
    }
    luaL_checktype(L, 1, LUA_TTABLE);
    lua_settop(L, 1);
    struct tm parts {};
    parts.tm_sec = DateField(L, "sec", 0);
    parts.tm_min = DateField(L, "min", 0);
    parts.tm_hour = DateField(L, "hour", 12);
    parts.tm_mday = DateField(L, "day", -1);
    parts.tm_mon = DateField(L, "month", -1) - 1;
    parts.tm_year = DateField(L, "year", -1) - 1900;
    lua_getfield(L, 1, "isdst");
    parts.tm_isdst = lua_isnil(L, -1) ? -1 : lua_toboolean(L, -1);
    lua_pop(L, 1);
    time_t t = mktime(&parts);
    if (t == static_cast<time_t>(-1))
        lua_pushnil(L);
    else
        lua_pushnumber(L, static_cast<lua_Number>(t));
    return 1;
}

void SetField(lua_State* L, const char* key, int value) {
    lua_pushinteger(L, value);
    lua_setfield(L, -2, key);
}

int OsDate(lua_State* L) {
    const char* format = luaL_optstring(L, 1, "%c");
    lua_Number seconds = lua_isnoneornil(L, 2) ? static_cast<lua_Number>(Sys_Time())
                                               : luaL_checknumber(L, 2);
    if (!(seconds > -kTimeLimit && seconds < kTimeLimit)) {
        lua_pushnil(L);
        return 1;
    }
    time_t t = static_cast<time_t>(seconds);
    struct tm parts {};
    struct tm* split;
    if (*format == '!') {
        split = gmtime_r(&t, &parts);
        ++format;
    } else {
        split = localtime_r(&t, &parts);
    }
    if (!split) {
        lua_pushnil(L);
        return 1;
    }
    if (std::strcmp(format, "*t") == 0) {
        lua_createtable(L, 0, 9);
        SetField(L, "sec", parts.tm_sec);
        SetField(L, "min", parts.tm_min);
        SetField(L, "hour", parts.tm_hour);
        SetField(L, "day", parts.tm_mday);
        SetField(L, "month", parts.tm_mon + 1);
        SetField(L, "year", parts.tm_year + 1900);
        SetField(L, "wday", parts.tm_wday + 1);
        SetField(L, "yday", parts.tm_yday + 1);
        lua_pushboolean(L, parts.tm_isdst > 0);
        lua_setfield(L, -2, "isdst");
        return 1;
    }
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    for (const char* c = format; *c; ++c) {
        if (*c != '%' || c[1] == 0) {
            luaL_addchar(&b, *c);
            continue;
        }
        // One conversion at a time, so the output of each stays bounded.
        char conversion[3] = {'%', *++c, 0};
        char text[256];
        size_t length = strftime(text, sizeof text, conversion, &parts);
        luaL_addlstring(&b, text, length);
    }
    luaL_pushresult(&b);
    return 1;
}

}  // namespace

namespace luaport {

void AdaptOs(lua_State* L) {
    static const luaL_Reg functions[] = {
        {"clock", OsClock},   {"date", OsDate},     {"execute", OsExecute},
        {"exit", OsExit},     {"getenv", OsGetenv}, {"remove", OsRemove},
        {"rename", OsRename}, {"setlocale", OsSetlocale}, {"time", OsTime},
        {"tmpname", OsTmpname}, {}};
    lua_getfield(L, LUA_GLOBALSINDEX, LUA_OSLIBNAME);
    if (lua_istable(L, -1)) luaL_register(L, nullptr, functions);
    lua_pop(L, 1);
}

}  // namespace luaport
