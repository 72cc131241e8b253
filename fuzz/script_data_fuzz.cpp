// fuzz-layer: script_api
// The XML and JSON functions of the script library on arbitrary texts: the
// fuzzer's bytes go to xmlLoadStringToTable and jsonLoadString in a script
// state, and every call must come back with a table, a value or nil.
#include <cstddef>
#include <cstdint>

#include "engine/script/lua_port.h"
#include "script_api/binding/binding_modules.h"

namespace {

struct Call {
    const uint8_t* data;
    size_t size;
    int status;
};

void Run(lua_State* L, void* user) {
    auto* call = static_cast<Call*>(user);
    static const char kChunk[] =
        "local text = ...\n"
        "local t = xmlLoadStringToTable(text)\n"
        "local j = jsonLoadString(text)\n"
        "local h = jsonOpenString(text)\n"
        "if h then jsonToTable(h) jsonRelease(h) end\n"
        "local x = xmlLoadString(text)\n"
        "if x ~= 0 then xmlSaveString(x) xmlDelete(x) end\n"
        "return t, j\n";
    call->status = luaL_loadbuffer(L, kChunk, sizeof kChunk - 1, "=fuzz");
    if (call->status != 0) return;
    lua_pushlstring(L, reinterpret_cast<const char*>(call->data), call->size);
    call->status = LuaPort_PCall(L, 1, 2);
    lua_settop(L, 0);
}

lua_State* State() {
    static lua_State* state = [] {
        lua_State* L = LuaPort_NewState();
        if (!L || !LuaPort_OpenLibs(L)) __builtin_trap();
        kXmlModule.open(L);
        kJsonModule.open(L);
        return L;
    }();
    return state;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Each input is a frame of its own: what one spent is not the next one's.
    LuaPort_BeginFrame();
    Call call{data, size, -1};
    if (!LuaPort_SafeCall(State(), Run, &call)) __builtin_trap();
    return 0;
}
