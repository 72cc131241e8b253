// The os library as scripts see it: files only on the virtual drives, time
// from the engine clock in the host's time zone (os.clock from the clock
// work is measured by), no environment, no shell, and os.exit asking the
// engine to stop at the end of the frame.
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>

#include "engine/script/lua_port.h"
#include "engine/script/lua_port_answer.h"
#include "engine/script/lua_port_internal.h"
#include "engine/script/script_limits.h"
#include "platform/base/mem.h"
#include "platform/files/file.h"
#include "platform/files/protected_path.h"
#include "platform/time/clock.h"

namespace {

// Times beyond this many seconds either side of 1970 are not converted.
constexpr lua_Number kTimeLimit = 1e15;

// What a remove or rename that did not happen tells, found while the wide
// path is still held: the message fits what went wrong.
int FailureCode(const WChar* wide) {
    return wide && ProtectedPath_ResolveForPageWrite(wide, nullptr, 0) && !File_Exists(wide)
               ? ENOENT
               : EACCES;
}

// nil, "path: message", code.
int PathFailure(lua_State* L, const char* path, int code) {
    lua_pushnil(L);
    if (code == ENOENT)
        lua_pushfstring(L, "%s: No such file or directory", path);
    else
        lua_pushfstring(L, "%s: Permission denied", path);
    lua_pushinteger(L, code);
    return 3;
}

// The wide copies of the paths are made once every argument is checked and
// freed before anything is pushed: a bad argument and the memory error at
// the ceiling leave by a long jump, which would lose them.
int OsRemove(lua_State* L) {
    size_t length = 0;
    const char* path = luaL_checklstring(L, 1, &length);
    WChar* wide = luaport::WidePath(path, length);
    const bool done =
        wide && ProtectedPath_ResolveForPageWrite(wide, nullptr, 0) && File_Delete(wide);
    const int code = done ? 0 : FailureCode(wide);
    Mem_Free(wide);
    if (!done) return PathFailure(L, path, code);
    lua_pushboolean(L, 1);
    return 1;
}

int OsRename(lua_State* L) {
    size_t fromLength = 0;
    size_t toLength = 0;
    const char* from = luaL_checklstring(L, 1, &fromLength);
    const char* to = luaL_checklstring(L, 2, &toLength);
    WChar* wideFrom = luaport::WidePath(from, fromLength);
    WChar* wideTo = luaport::WidePath(to, toLength);
    const bool done =
        wideFrom && wideTo && ProtectedPath_ResolveForPageWrite(wideFrom, nullptr, 0) &&
        ProtectedPath_ResolveForPageWrite(wideTo, nullptr, 0) && File_Move(wideFrom, wideTo);
    const int code = done ? 0 : FailureCode(wideFrom);
    Mem_Free(wideFrom);
    Mem_Free(wideTo);
    if (!done) return PathFailure(L, from, code);
    lua_pushboolean(L, 1);
    return 1;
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

// What one conversion costs in the meter's units: the C library's formatting
// of a date item, a few hundred bytes' copying.
constexpr size_t kConversionUnits = 256;

// Where os.date's text goes, as string.format's answer is built
// (lua_port_answer.h): the first walk builds it as a GrowingAnswer and, once
// it would pass a medium answer, only counts it; the second copies into one
// block of the counted length. A format of megabytes makes a text many times
// its own length, so the first walk stops counting once the text would not
// fit under the ceiling at all: no block of that length is ever made.
struct DateText {
    lua_State* L;
    luaport::WorkMeter meter;
    luaport::GrowingAnswer* growing;  // the first walk's answer
    char* block;                      // the second walk's block, null in the first
    size_t capacity;                  // of the block
    size_t size;                      // bytes so far
    bool overflow;                    // counting only
};

void AddDate(DateText& out, const char* bytes, size_t length) {
    if (out.block) {
        // Both walks convert the same date by the same format.
        if (length > out.capacity - out.size) luaL_error(out.L, "not enough memory");
        luaport::CopyMetered(out.meter, out.block + out.size, bytes, length);
        out.size += length;
        return;
    }
    if (!out.overflow && out.growing->Append(out.meter, bytes, length)) {
        out.size += length;
        return;
    }
    out.overflow = true;
    out.size = length > SIZE_MAX - out.size ? SIZE_MAX : out.size + length;
    out.meter.Add(length);
}

// One walk over the format (up to its first NUL byte, as the library reads
// it): each "%x" as strftime converts it, every other byte as it is. Stops
// early when counting passes limit.
void WalkDate(DateText& out, const char* format, const struct tm& parts, size_t limit) {
    for (const char* c = format; *c;) {
        if (out.overflow && out.size > limit) return;
        const size_t run = std::strcspn(c, "%");
        if (run > 0) {
            AddDate(out, c, run);
            c += run;
            continue;
        }
        if (c[1] == 0) {
            AddDate(out, c, 1);  // a '%' that ends the format
            return;
        }
        // One conversion at a time, so the output of each stays bounded.
        const char conversion[3] = {'%', c[1], 0};
        char text[256];
        const size_t length = strftime(text, sizeof text, conversion, &parts);
        out.meter.Add(kConversionUnits);
        AddDate(out, text, length);
        c += 2;
    }
}

// Pushes the date's text by the format.
void PushDateText(lua_State* L, const char* format, const struct tm& parts) {
    lua_pushnil(L);  // the answer's slot
    luaport::GrowingAnswer answer(L, lua_gettop(L));
    DateText out{L, luaport::WorkMeter{L}, &answer, nullptr, 0, 0, false};
    const size_t ceiling = static_cast<size_t>(ScriptLimits_Get().stateMemoryBytes);
    WalkDate(out, format, parts, ceiling);
    out.meter.Flush();
    if (!out.overflow) {
        answer.Push();
        return;
    }
    // A text past the ceiling meets the memory error here, as the block is
    // asked for.
    const size_t total = out.size;
    LuaPort_MakeRoom(L, total <= SIZE_MAX / 2 ? 2 * total : total);
    auto* block = static_cast<char*>(lua_newuserdata(L, total));
    out = DateText{L, luaport::WorkMeter{L}, nullptr, block, total, 0, false};
    WalkDate(out, format, parts, total);
    out.meter.Flush();
    lua_pushlstring(L, block, total);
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
    PushDateText(L, format, parts);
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
