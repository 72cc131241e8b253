// The package library on the virtual drives: module paths with drive
// prefixes, script modules loaded through the engine's loader, and no native
// modules: a native library is never opened, so such a module fails with the
// standard "error loading module" text.
#include <cstdint>
#include <cstring>

#include "engine/script/lua_port.h"
#include "engine/script/lua_port_answer.h"
#include "engine/script/lua_port_internal.h"
#include "platform/base/mem.h"
#include "platform/files/file.h"

namespace {

const char kPath[] =
    "ORBITA:\\?.lua;MODULE:\\?.lua;.\\?.lua;ORBITA:\\lua\\?\\init.lua;ORBITA:\\?\\init.lua";
const char kNativePath[] = "ORBITA:\\?.so;ORBITA:\\lib2\\?.so;.\\?.so;ORBITA:\\loadall.so";
const char kConfig[] = "\\\n;\n?\n!\n-";
const char kNoNative[] = "native modules cannot be loaded";

bool Exists(const char* path, size_t length) {
    WChar* wide = luaport::WidePath(path, length);
    bool found = wide && File_Exists(wide);
    Mem_Free(wide);
    return found;
}

// What looking for one candidate costs in the meter's units: resolving it,
// asking the file system and the mounted packages.
constexpr size_t kLookUnits = 2048;
// Each file tried is told as "\n\tno file '<candidate>'".
const char kNoFile[] = "\n\tno file '";
constexpr size_t kNoFileBytes = sizeof kNoFile - 1 + 1;

size_t SaturatingAdd(size_t a, size_t b) { return b > SIZE_MAX - a ? SIZE_MAX : a + b; }

// One template of a search path and the module's name in it. Module "a.b"
// lives in folder "a": the separator of the drives is "\", and the name
// takes the place of every "?" of the template.
struct Candidate {
    const char* templ;
    size_t templLength;
    const char* name;
    size_t nameLength;

    // The candidate's length (SIZE_MAX past what memory can hold); the
    // template is scanned, metered.
    size_t Length(luaport::WorkMeter& meter) const {
        size_t length = 0;
        for (size_t i = 0; i < templLength; ++i)
            length = SaturatingAdd(length, templ[i] == '?' ? nameLength : 1);
        meter.Add(templLength);
        return length;
    }
    // Writes the candidate at `to` (room for Length bytes), metered; answers
    // where it ends.
    char* Put(luaport::WorkMeter& meter, char* to) const {
        for (size_t i = 0; i < templLength; ++i) {
            if (templ[i] != '?') {
                *to++ = templ[i];
                continue;
            }
            const char* at = name;
            const char* end = name + nameLength;
            while (at < end) {
                const void* dot = std::memchr(at, '.', static_cast<size_t>(end - at));
                const char* runEnd = dot ? static_cast<const char*>(dot) : end;
                to = luaport::CopyMetered(meter, to, at, static_cast<size_t>(runEnd - at));
                if (!dot) break;
                *to++ = '\\';
                meter.Add(1);
                at = runEnd + 1;
            }
        }
        meter.Add(templLength);
        return to;
    }
};

// The next template of a search path at *path (empty ones are passed over),
// or false at its end.
bool NextTemplate(const char** path, const char** templ, size_t* length) {
    const char* at = *path;
    while (*at == ';') ++at;
    if (!*at) return false;
    const char* end = std::strchr(at, ';');
    if (!end) end = at + std::strlen(at);
    *templ = at;
    *length = static_cast<size_t>(end - at);
    *path = end;
    return true;
}

// Looks name up along package[field] (the package table is upvalue 1). Found:
// pushes the file name and returns it. Not found: pushes the standard list of
// the files tried and returns null.
//
// A name or a path of megabytes makes candidates of megabytes, and a list of
// them many times longer: the work is metered as it goes, and the list is
// built in one block of the state's memory (past the ceiling the memory
// error is raised as it is asked for). A candidate longer than any path of
// the drives names no file, so only the others are looked for.
const char* FindFile(lua_State* L, const char* name, const char* field) {
    const int base = lua_gettop(L);
    lua_getfield(L, lua_upvalueindex(1), field);
    const char* path = lua_tostring(L, -1);
    if (!path) luaL_error(L, "'package.%s' must be a string", field);
    luaport::WorkMeter meter{L};
    Candidate candidate{nullptr, 0, name, std::strlen(name)};
    size_t listLength = 0;
    for (const char* at = path; NextTemplate(&at, &candidate.templ, &candidate.templLength);) {
        const size_t length = candidate.Length(meter);
        if (length <= luaport::kDrivePathBytes) {
            char file[luaport::kDrivePathBytes + 1];
            candidate.Put(meter, file);
            file[length] = 0;
            meter.Add(kLookUnits);
            if (Exists(file, length)) {
                meter.Flush();
                lua_pushlstring(L, file, length);
                lua_replace(L, base + 1);
                return lua_tostring(L, base + 1);
            }
        }
        listLength = SaturatingAdd(listLength, SaturatingAdd(kNoFileBytes, length));
    }
    meter.Flush();
    LuaPort_MakeRoom(L, listLength <= SIZE_MAX / 2 ? 2 * listLength : listLength);
    char* list = static_cast<char*>(lua_newuserdata(L, listLength));
    char* to = list;
    for (const char* at = path; NextTemplate(&at, &candidate.templ, &candidate.templLength);) {
        to = luaport::CopyMetered(meter, to, kNoFile, sizeof kNoFile - 1);
        to = candidate.Put(meter, to);
        *to++ = '\'';
    }
    meter.Flush();
    lua_pushlstring(L, list, listLength);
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
