// Error texts with their stack traceback.
//
// An error raised through the error function, or by a native function through
// the library's error functions (argument errors included), reads
// "<message> \r\n<traceback>"; a run-time error of a script function reads
// "<source>:<line>: <message>\r\n<traceback>". The traceback is the one the
// debug library's traceback function gives at the point of the error. A
// run-time error of the interpreter itself raised while a native function
// runs (next given a key it does not know, a comparison inside a sort, a call
// of something that is no function) is the message alone, as the interpreter
// gives it there.
//
// The interpreter is used as it is installed, so the traceback is added where
// an error is caught rather than where it is raised: by the message handler
// of every protected call the engine and scripts make (pcall, xpcall, the
// host's calls) and by coroutine resumption, which reads the dead
// coroutine's stack. The error function adds it at once. A text that already
// has its traceback is remembered, so it never gets a second one on its way
// through nested calls.
#include <cstdarg>
#include <cstring>

#include "engine/script/lua_port.h"
#include "engine/script/lua_port_internal.h"
#include "engine/script/script_error_note.h"

namespace luaport {

const char kTracebackKey = 0;
const char kFormattedKey = 0;
const char kHandlerKey = 0;

namespace {

void PushRegistry(lua_State* L, const char* key) {
    lua_pushlightuserdata(L, const_cast<char*>(key));
    lua_rawget(L, LUA_REGISTRYINDEX);
}

void Remember(lua_State* L, int index) {
    lua_pushlightuserdata(L, const_cast<char*>(&kFormattedKey));
    lua_pushvalue(L, index < 0 ? index - 1 : index);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

// Pushes the traceback text of the thread at threadIndex (0: L) from level on.
void PushTraceback(lua_State* L, int threadIndex, int level) {
    PushRegistry(L, &kTracebackKey);
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 1);
        lua_pushliteral(L, "stack traceback:");
        return;
    }
    int n = 2;
    if (threadIndex) {
        lua_pushvalue(L, threadIndex);
        ++n;
    }
    // An empty message is the only way to give the level as well; the text
    // then starts with the line feed that follows a message.
    lua_pushliteral(L, "");
    lua_pushinteger(L, level);
    lua_call(L, n, 1);
    size_t length = 0;
    const char* text = lua_tolstring(L, -1, &length);
    if (text && length > 0 && text[0] == '\n') {
        lua_pushlstring(L, text + 1, length - 1);
        lua_remove(L, -2);
    }
}

// Whether the frame at level of thread T is a native function.
bool IsNativeFrame(lua_State* T, int level) {
    lua_Debug ar;
    if (!lua_getstack(T, level, &ar) || !lua_getinfo(T, "S", &ar)) return true;
    return ar.what && ar.what[0] == 'C';
}

// A lower-case word ("nil", "table", "userdata") at p; where it ends, or null
// when there is none.
const char* SkipWord(const char* p) {
    const char* start = p;
    while (*p >= 'a' && *p <= 'z') ++p;
    return p > start ? p : nullptr;
}

// Whether text begins with head; where the rest starts, or null.
const char* After(const char* text, const char* head) {
    const size_t n = std::strlen(head);
    return std::strncmp(text, head, n) == 0 ? text + n : nullptr;
}

// Whether the text at index is one the interpreter itself raises at run time
// while a native function is running. The interpreter's run-time errors have
// a fixed set of forms, and in a native frame they carry no position and no
// variable's name; the library's error functions give texts of their own (a
// native's position, an argument's number). The interpreter leaves no other
// trace of which of the two raised, so they are told apart by the text.
bool IsInterpreterError(lua_State* L, int index) {
    size_t length = 0;
    const char* text = lua_tolstring(L, index, &length);
    if (!text || std::strlen(text) != length) return false;
    static const char* const kWhole[] = {
        "invalid key to 'next'", "table index is nil", "table index is NaN",
        "loop in gettable", "loop in settable", "string length overflow",
        "stack overflow", "C stack overflow", "table overflow",
        "memory allocation error: block too big",
        "attempt to yield across metamethod/C-call boundary",
    };
    for (const char* whole : kWhole)
        if (std::strcmp(text, whole) == 0) return true;
    // "attempt to compare two T values", "attempt to compare T with T".
    if (const char* rest = After(text, "attempt to compare ")) {
        if (const char* two = After(rest, "two ")) {
            const char* end = SkipWord(two);
            return end && std::strcmp(end, " values") == 0;
        }
        const char* end = SkipWord(rest);
        if (!end || !(end = After(end, " with "))) return false;
        end = SkipWord(end);
        return end && *end == 0;
    }
    // "attempt to OPERATION a T value".
    static const char* const kOperations[] = {
        "attempt to index a ", "attempt to call a ", "attempt to concatenate a ",
        "attempt to perform arithmetic on a ", "attempt to get length of a ",
    };
    for (const char* operation : kOperations) {
        if (const char* rest = After(text, operation)) {
            const char* end = SkipWord(rest);
            return end && std::strcmp(end, " value") == 0;
        }
    }
    return false;
}

// Gives the error value at index 1 of a message handler its traceback.
void FormatRaised(lua_State* L) {
    lua_settop(L, 1);
    if (lua_type(L, 1) != LUA_TSTRING || IsFormatted(L, 1)) return;
    // Level 0 is the handler itself, level 1 the function that raised.
    const bool native = IsNativeFrame(L, 1);
    if (native && IsInterpreterError(L, 1)) return;
    AppendTraceback(L, native ? " \r\n" : "\r\n", 0, 2);
}

int MessageHandler(lua_State* L) {
    ScriptError_NotePlace(L);  // for the host's log, before the stack unwinds
    FormatRaised(L);
    return 1;
}

// xpcall's handler: the script's handler receives the text with traceback.
// Once the frame's time is up the script's handler is left out: the error of
// the spent budget is raised from the count hook, and a handler runs inside
// the hook with every hook off, where nothing could end it.
int ComposedHandler(lua_State* L) {
    FormatRaised(L);
    if (LuaPort_BudgetSpent()) return 1;
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, 1, 1);
    return 1;
}

int ErrorFunction(lua_State* L) {
    int level = luaL_optint(L, 2, 1);
    lua_settop(L, 1);
    if (lua_isstring(L, 1) && level > 0) {
        luaL_where(L, level);
        lua_pushvalue(L, 1);
        lua_concat(L, 2);
        lua_replace(L, 1);
    }
    // Level 1 of the traceback is this function, as "[C]: in function 'error'".
    if (lua_type(L, 1) == LUA_TSTRING) AppendTraceback(L, " \r\n", 0, 1);
    return lua_error(L);
}

// The frame's time is up while a protected call (pcall, xpcall,
// coroutine.resume, a wrapped coroutine) ends in an error: no script may
// carry on past that. What it caught may be anything the cut work raised on
// its way out (a search of module files cut half way says the module was
// not found), so the call ends with the time error itself, and the page's
// log says that the time ran out.
int RaiseTimeOut(lua_State* L) {
    LuaPort_CheckBudget(L);
    return lua_error(L);  // not reached: the budget is spent
}

int PcallFunction(lua_State* L) {
    luaL_checkany(L, 1);
    int status = LuaPort_PCall(L, lua_gettop(L) - 1, LUA_MULTRET);
    if (status != 0 && LuaPort_BudgetSpent()) return RaiseTimeOut(L);
    lua_pushboolean(L, status == 0);
    lua_insert(L, 1);
    return lua_gettop(L);
}

int XpcallFunction(lua_State* L) {
    luaL_checkany(L, 2);
    lua_settop(L, 2);
    lua_pushvalue(L, 2);
    lua_pushcclosure(L, ComposedHandler, 1);
    lua_pushvalue(L, 1);
    int status = lua_pcall(L, 0, LUA_MULTRET, 3);
    if (status != 0 && LuaPort_BudgetSpent()) return RaiseTimeOut(L);
    lua_pushboolean(L, status == 0);
    lua_replace(L, 3);
    return lua_gettop(L) - 2;
}

// Coroutines, so that an error inside one carries its traceback as well.
enum CoroutineState { kRunning, kSuspended, kNormal, kDead };
const char* const kStateNames[] = {"running", "suspended", "normal", "dead"};

CoroutineState StateOf(lua_State* L, lua_State* co) {
    if (L == co) return kRunning;
    int status = lua_status(co);
    if (status == LUA_YIELD) return kSuspended;
    if (status != 0) return kDead;
    lua_Debug ar;
    if (lua_getstack(co, 0, &ar) > 0) return kNormal;  // it resumed another one
    return lua_gettop(co) == 0 ? kDead : kSuspended;    // finished, or not started
}

// Resumes co (a value at coIndex) with the top narg values: the number of
// values it yielded or returned, now on L's stack, or -1 with the error text
// on top.
int Resume(lua_State* L, int coIndex, int narg) {
    lua_State* co = lua_tothread(L, coIndex);
    CoroutineState state = StateOf(L, co);
    // Only a suspended coroutine's stack is grown for the values. One that
    // resumed another is inside that resumption: a block refused on its
    // stack would raise the memory error there, past the running one's
    // resumption, and leave both with nowhere to return to.
    if (state != kSuspended) {
        lua_pushfstring(L, "cannot resume %s coroutine", kStateNames[state]);
        return -1;
    }
    const int room = LuaPort_GrowThreadStack(co, narg);
    if (room < 0) LuaPort_MemoryError(L);
    if (room == 0) luaL_error(L, "too many arguments to resume");
    lua_xmove(L, co, narg);
    lua_setlevel(L, co);
    int status = LuaPort_Resume(co, narg);
    if (status == 0 || status == LUA_YIELD) {
        int n = lua_gettop(co);
        if (!lua_checkstack(L, n + 1)) luaL_error(L, "too many results to resume");
        lua_xmove(co, L, n);
        return n;
    }
    lua_xmove(co, L, 1);
    // A dead coroutine keeps the frames it died in: level 0 raised the error.
    if (status != LUA_ERRMEM && lua_type(L, -1) == LUA_TSTRING && !IsFormatted(L, -1)) {
        const bool native = IsNativeFrame(co, 0);
        if (!native || !IsInterpreterError(L, -1))
            AppendTraceback(L, native ? " \r\n" : "\r\n", coIndex, 0);
    }
    return -1;
}

int ResumeFunction(lua_State* L) {
    luaL_argcheck(L, lua_tothread(L, 1) != nullptr, 1, "coroutine expected");
    int n = Resume(L, 1, lua_gettop(L) - 1);
    if (n < 0) {
        if (LuaPort_BudgetSpent()) return RaiseTimeOut(L);
        lua_pushboolean(L, 0);
        lua_insert(L, -2);
        return 2;
    }
    lua_pushboolean(L, 1);
    lua_insert(L, -(n + 1));
    return n + 1;
}

int WrappedCall(lua_State* L) {
    int n = Resume(L, lua_upvalueindex(1), lua_gettop(L));
    if (n >= 0) return n;
    if (LuaPort_BudgetSpent()) return RaiseTimeOut(L);
    if (lua_isstring(L, -1)) {
        // The caller's position goes in front, as the standard wrapper does.
        luaL_where(L, 1);
        lua_insert(L, -2);
        lua_concat(L, 2);
        Remember(L, -1);
    }
    return lua_error(L);
}

int WrapFunction(lua_State* L) {
    luaL_checktype(L, 1, LUA_TFUNCTION);
    lua_State* co = lua_newthread(L);
    lua_pushvalue(L, 1);
    lua_xmove(L, co, 1);
    lua_pushcclosure(L, WrappedCall, 1);
    return 1;
}

int RaiseFormatted(lua_State* L) {
    AppendTraceback(L, " \r\n", 0, 1);
    return lua_error(L);
}

}  // namespace

void AppendTraceback(lua_State* L, const char* separator, int threadIndex, int level) {
    lua_pushstring(L, separator);
    PushTraceback(L, threadIndex, level);
    lua_concat(L, 3);
    Remember(L, -1);
}

bool IsFormatted(lua_State* L, int index) {
    if (index < 0) index = lua_gettop(L) + index + 1;
    PushRegistry(L, &kFormattedKey);
    bool same = lua_rawequal(L, index, -1) != 0;
    lua_pop(L, 1);
    return same;
}

void AdaptBase(lua_State* L) {
    lua_pushlightuserdata(L, const_cast<char*>(&kHandlerKey));
    lua_pushcfunction(L, MessageHandler);
    lua_rawset(L, LUA_REGISTRYINDEX);

    static const luaL_Reg globals[] = {
        {"error", ErrorFunction}, {"pcall", PcallFunction}, {"xpcall", XpcallFunction}, {}};
    for (const luaL_Reg* r = globals; r->name; ++r) {
        lua_pushcfunction(L, r->func);
        lua_setfield(L, LUA_GLOBALSINDEX, r->name);
    }
    // A proxy's finaliser runs inside the collector, where no hook runs:
    // a page could stop the engine there with no time budget to end it.
    lua_pushnil(L);
    lua_setfield(L, LUA_GLOBALSINDEX, "newproxy");
    lua_getfield(L, LUA_GLOBALSINDEX, "coroutine");
    if (lua_istable(L, -1)) {
        lua_pushcfunction(L, ResumeFunction);
        lua_setfield(L, -2, "resume");
        lua_pushcfunction(L, WrapFunction);
        lua_setfield(L, -2, "wrap");
    }
    lua_pop(L, 1);
    AdaptBaseLoaders(L);
}

void AdaptDebug(lua_State* L) {
    lua_getfield(L, LUA_GLOBALSINDEX, LUA_DBLIBNAME);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    lua_getfield(L, -1, "traceback");
    lua_pushlightuserdata(L, const_cast<char*>(&kTracebackKey));
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
    // Pages get the traceback and nothing else of the library: the rest
    // reads and writes locals, upvalues, metatables and environments of any
    // function, C functions included, which takes memory safety with it.
    // The library's table is replaced wherever it is registered.
    lua_createtable(L, 0, 1);
    lua_insert(L, -2);
    lua_setfield(L, -2, "traceback");
    lua_pushvalue(L, -1);
    lua_setfield(L, LUA_GLOBALSINDEX, LUA_DBLIBNAME);
    lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
    if (lua_istable(L, -1)) {
        lua_pushvalue(L, -2);
        lua_setfield(L, -2, LUA_DBLIBNAME);
    }
    lua_pop(L, 3);
}

}  // namespace luaport

int LuaPort_PCall(lua_State* L, int nargs, int nresults) {
    int base = lua_gettop(L) - nargs;
    luaport::PushRegistry(L, &luaport::kHandlerKey);
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 1);
        lua_pushcfunction(L, luaport::MessageHandler);
    }
    lua_insert(L, base);
    int status = lua_pcall(L, nargs, nresults, base);
    lua_remove(L, base);
    return status;
}

int LuaPort_Error(lua_State* L, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    luaL_where(L, 1);
    lua_pushvfstring(L, format, arguments);
    va_end(arguments);
    lua_concat(L, 2);
    return luaport::RaiseFormatted(L);
}

int LuaPort_ArgError(lua_State* L, int narg, const char* message) {
    lua_Debug ar;
    if (!lua_getstack(L, 0, &ar)) return LuaPort_Error(L, "bad argument #%d (%s)", narg, message);
    lua_getinfo(L, "n", &ar);
    if (ar.namewhat && std::strcmp(ar.namewhat, "method") == 0) {
        --narg;  // the object itself is no argument the script wrote
        if (narg == 0)
            return LuaPort_Error(L, "calling '%s' on bad self (%s)", ar.name ? ar.name : "?",
                                 message);
    }
    return LuaPort_Error(L, "bad argument #%d to '%s' (%s)", narg, ar.name ? ar.name : "?",
                         message);
}

namespace {
// Natives run on the engine's thread.
bool g_memoryErrorRaised = false;
}  // namespace

int LuaPort_MemoryError(lua_State* L) {
    g_memoryErrorRaised = true;
    // The interpreter made this text when the state opened and never lets it
    // go, so the push finds it instead of allocating.
    lua_pushliteral(L, "not enough memory");
    return lua_error(L);
}

void LuaPort_ForgetMemoryError() { g_memoryErrorRaised = false; }

bool LuaPort_MemoryErrorRaised() { return g_memoryErrorRaised; }
