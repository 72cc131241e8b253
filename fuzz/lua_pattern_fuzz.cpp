// fuzz-layer: engine
// The engine's pattern matching (string.find, match, gmatch and gsub) over
// arbitrary subjects and patterns. The first byte picks the function, the
// rest is the subject and the pattern, split at the first 0xFF byte. Every
// call must come back, with its answer or a script error: the matcher bounds
// its depth, and the call's time budget (a fifth of a second here) ends a
// pattern that would backtrack for ever.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/script/lua_port.h"
#include "engine/script/script_limits.h"

namespace {

struct Call {
    const char* function;
    const uint8_t* subject;
    size_t subjectLength;
    const uint8_t* pattern;
    size_t patternLength;
    int status;
};

void Run(lua_State* L, void* user) {
    auto* call = static_cast<Call*>(user);
    static const char kChunk[] =
        "local f, s, p = ...\n"
        "if f == 'gmatch' then local n = 0 for a in string.gmatch(s, p) do n = n + 1 "
        "if n > 1000 then break end end return n end\n"
        "if f == 'gsub' then return string.gsub(s, p, '<%0>') end\n"
        "return string[f](s, p)\n";
    call->status = luaL_loadbuffer(L, kChunk, sizeof kChunk - 1, "=fuzz");
    if (call->status != 0) return;
    lua_pushstring(L, call->function);
    lua_pushlstring(L, reinterpret_cast<const char*>(call->subject), call->subjectLength);
    lua_pushlstring(L, reinterpret_cast<const char*>(call->pattern), call->patternLength);
    int base = lua_gettop(L) - 3;
    call->status = LuaPort_PCall(L, 3, LUA_MULTRET);
    // A match found lies within the subject: 1 <= start <= end + 1 <= length + 1.
    if (call->status == 0 && std::strcmp(call->function, "find") == 0 &&
        lua_type(L, base) == LUA_TNUMBER) {
        lua_Integer start = lua_tointeger(L, base), end = lua_tointeger(L, base + 1);
        lua_Integer length = static_cast<lua_Integer>(call->subjectLength);
        if (start < 1 || end + 1 < start || end > length) __builtin_trap();
    }
    lua_settop(L, 0);
}

lua_State* State() {
    static lua_State* state = [] {
        ScriptLimits limits;
        limits.callTimeMs = 200;
        limits.stateMemoryBytes = uint64_t{64} << 20;
        ScriptLimits_Set(limits);
        lua_State* L = LuaPort_NewState();
        if (!L || !LuaPort_OpenLibs(L)) __builtin_trap();
        return L;
    }();
    return state;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Each input is a frame of its own: what one spent is not the next one's.
    LuaPort_BeginFrame();
    if (size < 1) return 0;
    static const char* const kFunctions[] = {"find", "match", "gmatch", "gsub"};
    Call call{kFunctions[data[0] % 4], data + 1, size - 1, nullptr, 0, -1};
    const void* cut = std::memchr(call.subject, 0xFF, call.subjectLength);
    if (cut) {
        call.pattern = static_cast<const uint8_t*>(cut) + 1;
        call.patternLength = call.subjectLength - (call.pattern - call.subject);
        call.subjectLength = static_cast<const uint8_t*>(cut) - call.subject;
    }
    if (!LuaPort_SafeCall(State(), Run, &call)) __builtin_trap();
    return 0;
}
