// Script states: the engine allocator, the panic function that leaves to a
// safe point, and the standard libraries with the engine's adaptations.
#include <clocale>
#include <csetjmp>
#include <cstring>

#include "engine/script/lua_port.h"
#include "engine/script/lua_port_internal.h"
#include "platform/base/mem.h"

namespace {

void* Allocate(void*, void* block, size_t oldSize, size_t newSize) {
    if (newSize == 0) {
        Mem_Free(block);
        return nullptr;
    }
    void* moved = Mem_Realloc(block, newSize);
    // The interpreter counts on a block that shrinks staying where it is.
    if (!moved && block && newSize <= oldSize) return block;
    return moved;
}

struct SafePoint {
    lua_State* state;
    SafePoint* outer;
    jmp_buf jump;
};

// The safe points of the running calls, innermost first. Scripts run on the
// main thread only.
SafePoint* g_safePoints = nullptr;

// Runs when an error escapes every protected call. The text is dropped
// (script errors are never logged); the engine is asked to stop, and the call
// that entered the state at its safe point answers failure instead.
int Panic(lua_State* L) {
    (void)lua_tostring(L, -1);
    luaport::RequestExit();
    for (SafePoint* point = g_safePoints; point; point = point->outer) {
        if (point->state == L) longjmp(point->jump, 1);
    }
    // No safe point: every entry of the engine into a state has one, so this
    // is reached only by a caller that bypassed LuaPort_SafeCall.
    return 0;
}

struct Library {
    const char* name;
    lua_CFunction open;
    void (*adapt)(lua_State* L);
};

int OpenAll(lua_State* L) {
    static const Library libraries[] = {
        {"", luaopen_base, luaport::AdaptBase},
        {LUA_LOADLIBNAME, luaopen_package, luaport::AdaptPackage},
        {LUA_TABLIBNAME, luaopen_table, nullptr},
        {LUA_IOLIBNAME, luaport::OpenIo, nullptr},
        {LUA_OSLIBNAME, luaopen_os, luaport::AdaptOs},
        {LUA_STRLIBNAME, luaopen_string, nullptr},
        {LUA_MATHLIBNAME, luaopen_math, nullptr},
        {LUA_DBLIBNAME, luaopen_debug, luaport::AdaptDebug},
    };
    for (const Library& library : libraries) {
        lua_pushcfunction(L, library.open);
        lua_pushstring(L, library.name);
        lua_call(L, 1, 0);
        if (library.adapt) library.adapt(L);
        lua_settop(L, 0);
    }
    return 0;
}

}  // namespace

lua_State* LuaPort_NewState() {
    // The interpreter reads and writes numbers with the process's decimal
    // point; scripts always write ".".
    const lconv* numbers = localeconv();
    if (numbers && numbers->decimal_point && std::strcmp(numbers->decimal_point, ".") != 0)
        setlocale(LC_NUMERIC, "C");
    lua_State* L = lua_newstate(Allocate, nullptr);
    if (L) lua_atpanic(L, Panic);
    return L;
}

int LuaPort_OpenLibs(lua_State* L) {
    if (!L) return 0;
    int top = lua_gettop(L);
    int status = lua_cpcall(L, OpenAll, nullptr);
    lua_settop(L, top);
    return status == 0 ? 1 : 0;
}

int LuaPort_SafeCall(lua_State* L, LuaPortBody body, void* user) {
    if (!L || !body) return 0;
    SafePoint point;
    point.state = L;
    point.outer = g_safePoints;
    g_safePoints = &point;
    if (setjmp(point.jump) == 0) {
        body(L, user);
        g_safePoints = point.outer;
        return 1;
    }
    // Back from the panic function: the interpreter has reset the stack to
    // the error value alone.
    g_safePoints = point.outer;
    lua_settop(L, 0);
    return 0;
}
