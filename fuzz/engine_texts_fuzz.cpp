// fuzz-layer: engine
// Texts the engine reads from files and from the device; the first byte
// picks the reader, the rest is its input.
//  even: the io library's reads over a file: the second byte is a list of
//        formats ("*l", "*n", "*a", a count, 0) read in turn through a file
//        handle, the rest is the file. Then the file is read by lines, which
//        joined by line feeds must give the file back (less a final one),
//        and by numbers until the first that is none.
//  odd:  the page analytics' version and device texts: the input is split at
//        0x00 into the application's "config.xml", the IMSI, the IMEI, the
//        carrier name, the device model and a script event. Every record the
//        analytics keep is a JSON object.
#include <lua.hpp>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/analytics/analytics.h"
#include "engine/script/lua_port.h"
#include "engine/script/script_limits.h"
#include "fuzz_root.h"
#include "platform/base/mem.h"
#include "platform/files/file.h"
#include "platform/json/json.h"
#include "platform/port/objc_bridge.h"

namespace {

struct Reads {
    uint8_t formats;
    std::string file;
    int status;
};

void RunReads(lua_State* L, void* user) {
    auto* reads = static_cast<Reads*>(user);
    static const char kChunk[] =
        "local formats, file = ...\n"
        "local kinds = {'*l', '*n', '*a', 5, 0, '*l', '*n', 300}\n"
        "local f = assert(io.open('ORBITA:\\\\in.txt', 'rb'))\n"
        "for i = 0, 3 do\n"
        "  local pick = math.floor(formats / 2 ^ (2 * i)) % 4\n"
        "  local a, b = f:read(kinds[pick * 2 + 1], kinds[pick * 2 + 2])\n"
        "  if a ~= nil and type(a) ~= 'string' and type(a) ~= 'number' then error('value') end\n"
        "end\n"
        "f:seek('set', formats % 7)\n"
        "f:read('*l')\n"
        "f:close()\n"
        "local lines = {}\n"
        "for line in io.lines('ORBITA:\\\\in.txt') do lines[#lines + 1] = line end\n"
        "local joined = table.concat(lines, '\\n')\n"
        "if joined ~= file and joined .. '\\n' ~= file then error('lines') end\n"
        "local g = assert(io.open('ORBITA:\\\\in.txt', 'rb'))\n"
        "for i = 1, 1000 do if not g:read('*n') then break end end\n"
        "g:close()\n"
        "return #lines\n";
    reads->status = luaL_loadbuffer(L, kChunk, sizeof kChunk - 1, "=reads");
    if (reads->status != 0) return;
    lua_pushnumber(L, reads->formats);
    lua_pushlstring(L, reads->file.data(), reads->file.size());
    reads->status = LuaPort_PCall(L, 2, 1);
    if (reads->status != 0) {
        const char* message = lua_tostring(L, -1);
        // A broken invariant is a fault of the reader, never of the file.
        if (message && (std::strstr(message, "lines") || std::strstr(message, "value")))
            __builtin_trap();
    }
    lua_settop(L, 0);
}

lua_State* State() {
    static lua_State* state = [] {
        ScriptLimits limits;
        limits.callTimeMs = 2000;
        limits.stateMemoryBytes = uint64_t{256} << 20;
        ScriptLimits_Set(limits);
        lua_State* L = LuaPort_NewState();
        if (!L || !LuaPort_OpenLibs(L)) __builtin_trap();
        return L;
    }();
    return state;
}

void IoReads(const uint8_t* data, size_t size) {
    if (size < 1) return;
    Reads reads{data[0], std::string(reinterpret_cast<const char*>(data + 1), size - 1), -1};
    if (!fuzzroot::Write("in.txt", reads.file.data(), reads.file.size())) __builtin_trap();
    if (!LuaPort_SafeCall(State(), RunReads, &reads)) __builtin_trap();
    lua_gc(State(), LUA_GCCOLLECT, 0);
}

// The device as the bridge reports it.
std::vector<std::string> g_device(4);
const char* Imsi() { return g_device[0].c_str(); }
const char* Imei() { return g_device[1].c_str(); }
const char* Provider() { return g_device[2].c_str(); }
const char* Model() { return g_device[3].c_str(); }
const char* Version() { return "7.1"; }

void Analytics(const uint8_t* data, size_t size) {
    const std::vector<std::string> parts = fuzzroot::SplitParts(data, size, 6);
    fuzzroot::Write("module/app/config.xml", parts[0].data(), parts[0].size());
    for (int i = 0; i < 4; ++i) g_device[i] = parts[1 + i];
    File_Delete(u"CACHE:\\analytics_app.json");
    {
        CAnalytics analytics;
        analytics.SetApp("app");
        analytics.AddUserEvent(parts[5].c_str(), "page");
        analytics.AddException(parts[5].c_str(), nullptr);
        analytics.SetApp(nullptr);
    }
    char* cache = nullptr;
    const int64_t length = File_ReadAll(u"CACHE:\\analytics_app.json", &cache);
    int records = 0;
    for (int64_t at = 0; cache && at < length;) {
        const char* record = cache + at;
        const int64_t n = static_cast<int64_t>(strnlen(record, static_cast<size_t>(length - at)));
        if (at + n >= length) __builtin_trap();  // every record ends with its 0 byte
        JsonItem* json = Json_Parse(record);
        if (!json || Json_GetType(json) != kJsonObject) __builtin_trap();
        Json_Delete(json);
        ++records;
        at += n + 1;
    }
    if (records != 2) __builtin_trap();
    Mem_Free(cache);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzroot::Install("engine-texts");
    ObjCBridge bridge{};
    bridge.GetDocumentPath = fuzzroot::Root;
    bridge.GetIMSI = Imsi;
    bridge.GetIMEI = Imei;
    bridge.GetNetworkProvider = Provider;
    bridge.GetDeviceModel = Model;
    bridge.GetPlatformVersion = Version;
    ObjC_Install(bridge);
    const char config[] = "{\"appid\":\"a1\",\"reportPolicy\":\"0\"}";
    fuzzroot::Write("module/app/analytics_config.json", config, sizeof config - 1);
    // The cache folder exists once the engine has started.
    fuzzroot::Write("cache2/.made", "", 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Each input is a frame of its own: what one spent is not the next one's.
    LuaPort_BeginFrame();
    if (size < 1 || size > (1 << 16)) return 0;
    if (data[0] % 2 == 0) {
        IoReads(data + 1, size - 1);
    } else {
        Analytics(data + 1, size - 1);
    }
    return 0;
}
