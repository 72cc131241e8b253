// fuzz-layer: engine
// Loading script chunks (compiling only, nothing runs): from memory under a
// plain or a page name, and from a file of the virtual drives, where a UTF-8
// byte-order mark and a first line beginning with "#" are skipped. A chunk
// whose text begins with the precompiled mark (1B) is refused from every
// source here: none of them is the framework package.
#include <lua.hpp>

#include <cstddef>
#include <cstdint>

#include "engine/script/lua_port.h"
#include "fuzz_root.h"

namespace {

// The first byte of the text as the file loader sees it, or -1 for none.
int FirstTextByte(const uint8_t* data, size_t size) {
    size_t at = 0;
    if (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) at = 3;
    if (at < size && data[at] == '#') {
        while (at < size && data[at] != '\n') ++at;
        if (at < size) ++at;
    }
    return at < size ? data[at] : -1;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzroot::Install("chunk");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 18)) return 0;
    static lua_State* L = LuaPort_NewState();
    if (!L) return 0;
    const char* names[] = {"=fuzz", "@page.xml", "@app/page.ktml", "@x.lua"};
    const char* name = names[size ? data[size - 1] % 4 : 0];
    const char* text = reinterpret_cast<const char*>(data);
    int status = LuaPort_LoadBuffer(L, text, size, name, 0);
    if (status == 0 && size > 0 && data[0] == 0x1B) __builtin_trap();
    lua_settop(L, 0);

    if (!fuzzroot::Write("chunk.lua", data, size)) return 0;
    status = LuaPort_LoadFile(L, "ORBITA:\\chunk.lua");
    if (status == 0 && FirstTextByte(data, size) == 0x1B) __builtin_trap();
    lua_settop(L, 0);
    lua_gc(L, LUA_GCCOLLECT, 0);
    return 0;
}
