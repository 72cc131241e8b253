// The standard functions whose work grows with their input, under the frame's
// time budget. A loop around one of these runs few instructions per call, and
// one call may copy megabytes: they look at the clock themselves when their
// input is long (a full collection always), and string.rep, string.format
// (lua_port_format.cpp), table.concat, table.insert, table.remove and
// table.sort are the engine's own,
// metering their work as they go (LuaPort_Work), so that one call stops at
// the deadline too. They answer as the library does at every size; a short
// answer is built on the native stack, a longer one in the state's memory
// (lua_port_answer.h).
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/script/lua_port.h"
#include "engine/script/lua_port_answer.h"
#include "engine/script/lua_port_internal.h"

namespace {

using luaport::CopyMetered;
using luaport::GrowingAnswer;
using luaport::kSmallAnswer;
using luaport::WorkMeter;

// Inputs from this size on make a call look at the clock before it works.
constexpr size_t kLongText = 64 * 1024;
constexpr size_t kLongTable = 4096;
// What reading one item of a list costs, in the meter's units.
constexpr size_t kItemUnits = 32;

bool LongInput(lua_State* L) {
    for (int i = 1, top = lua_gettop(L); i <= top; ++i) {
        int type = lua_type(L, i);
        if (type == LUA_TSTRING && lua_objlen(L, i) >= kLongText) return true;
        if (type == LUA_TTABLE && lua_objlen(L, i) >= kLongTable) return true;
    }
    return false;
}

// The library function in upvalue 1, after a look at the clock when the
// input is long. It runs in this call's frame, so its errors and names are
// as before.
int Watched(lua_State* L) {
    if (LongInput(L)) LuaPort_CheckBudget(L);
    lua_CFunction function = lua_tocfunction(L, lua_upvalueindex(1));
    return function(L);
}

// As Watched, looking at the clock on every call: the function's work grows
// with the whole state (a full collection).
int AlwaysWatched(lua_State* L) {
    LuaPort_CheckBudget(L);
    lua_CFunction function = lua_tocfunction(L, lua_upvalueindex(1));
    return function(L);
}

// Fills block (total bytes, a whole number of copies of its first length
// bytes, which hold the text) by doubling what is there: every copy starts
// at a whole number of texts, so the text keeps its phase at every size.
// Large blocks are copied a metered piece at a time.
void Repeat(WorkMeter& meter, char* block, size_t length, size_t total) {
    for (size_t filled = length; filled < total;) {
        const size_t piece = filled < total - filled ? filled : total - filled;
        CopyMetered(meter, block + filled, block, piece);
        filled += piece;
    }
}

// s, n -> s repeated n times, the count taken as the library takes it (a
// whole number cut to an int). An empty text or a count below 1 gives the
// empty text at once, whatever the count.
int StrRep(lua_State* L) {
    size_t length = 0;
    const char* text = luaL_checklstring(L, 1, &length);
    const int count = luaL_checkint(L, 2);
    if (length == 0 || count <= 0) {
        lua_pushliteral(L, "");
        return 1;
    }
    if (static_cast<size_t>(count) > SIZE_MAX / length) return luaL_error(L, "not enough memory");
    const size_t total = length * static_cast<size_t>(count);
    WorkMeter meter{L};
    if (total <= kSmallAnswer) {
        char buffer[kSmallAnswer];
        std::memcpy(buffer, text, length);
        Repeat(meter, buffer, length, total);
        meter.Flush();
        lua_pushlstring(L, buffer, total);
        return 1;
    }
    LuaPort_CheckBudget(L);
    auto* block = static_cast<char*>(lua_newuserdata(L, total));
    CopyMetered(meter, block, text, length);
    Repeat(meter, block, length, total);
    meter.Flush();
    lua_pushlstring(L, block, total);
    return 1;
}

// The text of the list's item i, pushed (a number as its text); a script
// error for any other value.
const char* PushItem(lua_State* L, int i, size_t* length) {
    lua_rawgeti(L, 1, i);
    const char* text = lua_tolstring(L, -1, length);
    if (!text)
        luaL_error(L, "invalid value (%s) at index %d in table for 'concat'", luaL_typename(L, -1), i);
    return text;
}

// The text of list[from .. last] joined by separator, after prefix (the
// items before `from`, each with its separator, as TableConcat joined them),
// when it is longer than a medium answer: the length is summed first (every
// item checked, in order) and the text is made in one block of the state's
// memory, every piece metered.
int ConcatLarge(lua_State* L, const char* separator, size_t separatorLength, int from, int last,
                const char* prefix, size_t prefixLength) {
    const size_t count = static_cast<size_t>(static_cast<int64_t>(last) - from) + 1;
    size_t total = separatorLength * (count - 1);
    if ((separatorLength != 0 && total / separatorLength != count - 1) ||
        prefixLength > SIZE_MAX - total)
        return luaL_error(L, "not enough memory");
    total += prefixLength;
    WorkMeter meter{L};
    for (int64_t i = from; i <= last; ++i) {
        size_t length = 0;
        PushItem(L, static_cast<int>(i), &length);
        lua_pop(L, 1);
        if (length > SIZE_MAX - total) return luaL_error(L, "not enough memory");
        total += length;
        meter.Add(kItemUnits);
    }
    auto* block = static_cast<char*>(lua_newuserdata(L, total));
    char* at = CopyMetered(meter, block, prefix, prefixLength);
    for (int64_t i = from; i <= last; ++i) {
        size_t length = 0;
        const char* text = PushItem(L, static_cast<int>(i), &length);
        at = CopyMetered(meter, at, text, length);
        lua_pop(L, 1);
        if (i < last) at = CopyMetered(meter, at, separator, separatorLength);
        meter.Add(kItemUnits);
    }
    meter.Flush();
    lua_pushlstring(L, block, total);
    return 1;
}

// list [, sep [, i [, j]]] -> list[i] .. sep .. list[i+1] .. ... .. list[j],
// as the library answers, errors and their order included. The library joins
// through a buffer that copies the text again as it grows, and cannot stop
// inside one call. Here the text grows as a GrowingAnswer; once it would
// pass a medium answer, ConcatLarge joins the rest after it. The work is
// metered per block of items.
int TableConcat(lua_State* L) {
    size_t separatorLength = 0;
    const char* separator = luaL_optlstring(L, 2, "", &separatorLength);
    luaL_checktype(L, 1, LUA_TTABLE);
    const int first = luaL_optint(L, 3, 1);
    const int last = lua_isnoneornil(L, 4) ? static_cast<int>(lua_objlen(L, 1))
                                           : luaL_checkint(L, 4);
    if (first > last) {
        lua_pushliteral(L, "");
        return 1;
    }
    lua_pushnil(L);  // the answer's slot
    GrowingAnswer answer(L, lua_gettop(L));
    WorkMeter meter{L};
    for (int64_t i = first;; ++i) {
        size_t length = 0;
        const char* text = PushItem(L, static_cast<int>(i), &length);
        const size_t after = i < last ? separatorLength : 0;
        if (length > SIZE_MAX - after || !answer.Reserve(length + after)) {
            lua_pop(L, 1);
            meter.Flush();
            return ConcatLarge(L, separator, separatorLength, static_cast<int>(i), last,
                               answer.Data(), answer.Size());
        }
        answer.Add(meter, text, length);
        lua_pop(L, 1);
        meter.Add(kItemUnits);
        if (i == last) break;
        answer.Add(meter, separator, separatorLength);
    }
    meter.Flush();
    answer.Push();
    return 1;
}

// t, [pos,] value: the library's insert, every element it moves metered. A
// position far below the list (a number near -2^31) moves two thousand
// million elements, one at a time: the call stops at the deadline. The
// library's remove moves only elements of the list; it is the engine's too,
// so that a list of a million elements is metered as well.
int TableInsert(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    int last = static_cast<int>(lua_objlen(L, 1)) + 1;  // the first empty element
    int pos = last;
    switch (lua_gettop(L)) {
        case 2:
            break;
        case 3:
            pos = luaL_checkint(L, 2);
            if (pos > last) last = pos;
            for (int i = last; i > pos; --i) {
                lua_rawgeti(L, 1, i - 1);
                lua_rawseti(L, 1, i);
                LuaPort_Work(L, kItemUnits);
            }
            break;
        default:
            return luaL_error(L, "wrong number of arguments to 'insert'");
    }
    lua_rawseti(L, 1, pos);
    return 0;
}

// t [, pos] -> the element removed: the library's remove (a position outside
// the list removes nothing), every element it moves metered, as insert's.
int TableRemove(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    const int last = static_cast<int>(lua_objlen(L, 1));
    int pos = luaL_optint(L, 2, last);
    if (!(1 <= pos && pos <= last)) return 0;
    lua_rawgeti(L, 1, pos);
    for (; pos < last; ++pos) {
        lua_rawgeti(L, 1, pos + 1);
        lua_rawseti(L, 1, pos);
        LuaPort_Work(L, kItemUnits);
    }
    lua_pushnil(L);
    lua_rawseti(L, 1, last);
    return 1;
}

// t [, i [, j]] -> t[i], ..., t[j]: the library's unpack, the number of
// results counted in 64 bits. The library's count overflows for a range of
// two thousand million (0 to 2^31 - 1), its check passes, and it pushes past
// the end of the stack.
int Unpack(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    const int first = luaL_optint(L, 2, 1);
    const int last =
        lua_isnoneornil(L, 3) ? static_cast<int>(lua_objlen(L, 1)) : luaL_checkint(L, 3);
    if (first > last) return 0;
    const int64_t count = static_cast<int64_t>(last) - first + 1;
    if (count >= INT_MAX || !lua_checkstack(L, static_cast<int>(count)))
        return luaL_error(L, "too many results to unpack");
    for (int64_t i = first; i <= last; ++i) lua_rawgeti(L, 1, static_cast<int>(i));
    return static_cast<int>(count);
}

// Wraps the named native functions of the table (a library's, or the
// globals for a null name) in the watcher.
void WatchFields(lua_State* L, const char* library, const char* const* names,
                 lua_CFunction watcher = Watched) {
    if (library)
        lua_getfield(L, LUA_GLOBALSINDEX, library);
    else
        lua_pushvalue(L, LUA_GLOBALSINDEX);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    for (const char* const* name = names; *name; ++name) {
        lua_getfield(L, -1, *name);
        if (!lua_iscfunction(L, -1)) {
            lua_pop(L, 1);
            continue;
        }
        // Only a native function without upvalues of its own: the wrapper's
        // upvalue is where the function would look for its own.
        if (lua_getupvalue(L, -1, 1)) {
            lua_pop(L, 2);
            continue;
        }
        lua_pushcclosure(L, watcher, 1);
        lua_setfield(L, -2, *name);
    }
    lua_pop(L, 1);
}

}  // namespace

namespace luaport {

void AdaptHeavy(lua_State* L) {
    static const char* const kString[] = {"byte",    "char", "lower", "upper",
                                          "reverse", "sub",  nullptr};
    static const char* const kTable[] = {"maxn", nullptr};
    static const char* const kBase[] = {"loadstring", "load", nullptr};
    static const char* const kCollector[] = {"collectgarbage", nullptr};
    WatchFields(L, LUA_STRLIBNAME, kString);
    WatchFields(L, LUA_TABLIBNAME, kTable);
    WatchFields(L, nullptr, kBase);
    WatchFields(L, nullptr, kCollector, AlwaysWatched);
    lua_pushcfunction(L, Unpack);
    lua_setfield(L, LUA_GLOBALSINDEX, "unpack");
    lua_getfield(L, LUA_GLOBALSINDEX, LUA_STRLIBNAME);
    if (lua_istable(L, -1)) {
        lua_pushcfunction(L, StrRep);
        lua_setfield(L, -2, "rep");
        lua_pushcfunction(L, StringFormat);
        lua_setfield(L, -2, "format");
    }
    lua_pop(L, 1);
    lua_getfield(L, LUA_GLOBALSINDEX, LUA_TABLIBNAME);
    if (lua_istable(L, -1)) {
        lua_pushcfunction(L, TableSort);
        lua_setfield(L, -2, "sort");
        lua_pushcfunction(L, TableConcat);
        lua_setfield(L, -2, "concat");
        lua_pushcfunction(L, TableInsert);
        lua_setfield(L, -2, "insert");
        lua_pushcfunction(L, TableRemove);
        lua_setfield(L, -2, "remove");
    }
    lua_pop(L, 1);
}

}  // namespace luaport
