// The package library on the virtual drives: module paths with drive
// prefixes, script modules loaded through the engine's loader, and no native
// modules: a native library is never opened, so such a module fails with the
// standard "error loading module" text.
#include <cstring>

#include "engine/script/lua_port.h"
#include "engine/script/lua_port_internal.h"
#include "platform/base/mem.h"
#include "platform/files/file.h"

namespace {

const char kPath[] =
    "ORBITA:\\?.lua;MODULE:\\?.lua;.\\?.lua;ORBITA:\\lua\\?\\init.lua;ORBITA:\\?\\init.lua";
const char kNativePath[] = "ORBITA:\\?.so;ORBITA:\\lib2\\?.so;.\\?.so;ORBITA:\\loadall.so";
const char kConfig[] = "\\\n;\n?\n!\n-";
const char kNoNative[] = "native modules cannot be loaded";

bool Exists(const char* path) {
    WChar* wide = luaport::WidePath(path, std::strlen(path));
    bool found = wide && File_Exists(wide);
    Mem_Free(wide);
    return found;
}

// Looks name up along package[field] (the package table is upvalue 1). Found:
// pushes the file name and returns it. Not found: pushes the standard list of
// the files tried and returns null.
const char* FindFile(lua_State* L, const char* name, const char* field) {
    int base = lua_gettop(L);
    // Module "a.b" lives in folder "a": the separator of the drives is "\".
    const char* fileName = luaL_gsub(L, name, ".", "\\");
    lua_getfield(L, lua_upvalueindex(1), field);
    const char* path = lua_tostring(L, -1);
    if (!path) luaL_error(L, "'package.%s' must be a string", field);
    lua_pushliteral(L, "");  // base + 3: the files tried so far
    for (const char* at = path; *at;) {
        const char* end = std::strchr(at, ';');
        if (!end) end = at + std::strlen(at);
        if (end > at) {
            lua_pushlstring(L, at, static_cast<size_t>(end - at));
            const char* candidate = luaL_gsub(L, lua_tostring(L, -1), "?", fileName);
            if (Exists(candidate)) {
                lua_replace(L, base + 1);
                lua_settop(L, base + 1);
                return lua_tostring(L, base + 1);
            }
            lua_pushfstring(L, "\n\tno file '%s'", candidate);
            lua_replace(L, base + 4);
            lua_settop(L, base + 4);
            lua_concat(L, 2);
        }
        at = *end ? end + 1 : end;
    }
    lua_replace(L, base + 1);
    lua_settop(L, base + 1);
    return nullptr;
}

int SearchScript(lua_State* L) {
    const char* name = luaL_checkstring(L, 1);
    const char* file = FindFile(L, name, "path");
    if (!file) return 1;
    if (LuaPort_LoadFile(L, file) != 0) {
        // A load the frame's deadline stopped ends with the time error itself.
        LuaPort_CheckBudget(L);
        luaL_error(L, "error loading module '%s' from file '%s':\n\t%s", name, file,
                   lua_tostring(L, -1));
    }
    return 1;
}

int NativeRefused(lua_State* L, const char* name, const char* file) {
    return luaL_error(L, "error loading module '%s' from file '%s':\n\t%s", name, file,
                      kNoNative);
}

int SearchNative(lua_State* L) {
    const char* name = luaL_checkstring(L, 1);
    const char* file = FindFile(L, name, "cpath");
    if (!file) return 1;
    return NativeRefused(L, name, file);
}

// A submodule "a.b" may live in the native library of its root "a".
int SearchNativeRoot(lua_State* L) {
    const char* name = luaL_checkstring(L, 1);
    const char* dot = std::strchr(name, '.');
    if (!dot) return 0;
    lua_pushlstring(L, name, static_cast<size_t>(dot - name));
    const char* file = FindFile(L, lua_tostring(L, -1), "cpath");
    if (!file) return 1;
    return NativeRefused(L, name, file);
}

int LoadLibFunction(lua_State* L) {
    luaL_checkstring(L, 1);
    luaL_checkstring(L, 2);
    lua_pushnil(L);
    lua_pushstring(L, kNoNative);
    lua_pushliteral(L, "open");
    return 3;
}

}  // namespace

namespace luaport {

void AdaptPackage(lua_State* L) {
    lua_getfield(L, LUA_GLOBALSINDEX, LUA_LOADLIBNAME);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    int package = lua_gettop(L);
    lua_pushstring(L, kPath);
    lua_setfield(L, package, "path");
    lua_pushstring(L, kNativePath);
    lua_setfield(L, package, "cpath");
    lua_pushstring(L, kConfig);
    lua_setfield(L, package, "config");
    lua_pushcfunction(L, LoadLibFunction);
    lua_setfield(L, package, "loadlib");

    // Searcher 1 (preloaded modules) stays; 2 to 4 are the engine's.
    lua_getfield(L, package, "loaders");
    if (lua_istable(L, -1)) {
        const lua_CFunction searchers[] = {SearchScript, SearchNative, SearchNativeRoot};
        for (int i = 0; i < 3; ++i) {
            lua_pushvalue(L, package);
            lua_pushcclosure(L, searchers[i], 1);
            lua_rawseti(L, -2, i + 2);
        }
    }
    lua_settop(L, package - 1);
}

}  // namespace luaport
