// Running script text in a host: script files, the inline chunk, the text of
// "ExecuteScript", query globals, and reporting load and run errors.
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/script/error_watch.h"
#include "engine/script/lua_port.h"
#include "engine/script/script_error_note.h"
#include "engine/script/script_internal.h"
#include "engine/script/script_repeat.h"
#include "platform/base/mem.h"
#include "platform/files/file.h"
#include "platform/files/vfs.h"
#include "platform/text/str.h"

namespace {

// Where the last LoadScript result is kept alive in the registry.
const char kLastResultKey = 0;
// Paths of script files are read as at most this many UTF-16 units.
constexpr int64_t kScriptPathUnits = 255;
constexpr size_t kReportBytes = 1023;

struct SafeBody {
    lua_CFunction body;
    void* data;
    int status;
};

void RunAtSafePoint(lua_State* L, void* user) {
    auto* run = static_cast<SafeBody*>(user);
    int top = lua_gettop(L);
    run->status = lua_cpcall(L, run->body, run->data);
    lua_settop(L, top);
}

// The chunk on top is run without results; an error is reported.
struct RunChunk {
    CScript* host;
    const char* data;
    size_t size;
    const char* name;
    int allowPrecompiled;
    int ran;  // out
};

int RunChunkBody(lua_State* L) {
    auto* run = static_cast<RunChunk*>(lua_touserdata(L, 1));
    const int loaded =
        LuaPort_LoadBuffer(L, run->data, run->size, run->name, run->allowPrecompiled);
    // A file that does not compile fails the same way for every item of one
    // load of many: it is not compiled again there.
    if (loaded == LUA_ERRSYNTAX && lua_type(L, -1) == LUA_TSTRING)
        ScriptRepeat_KeepFailedCompile(run->name, lua_tostring(L, -1));
    const int status = loaded != 0 ? loaded : LuaPort_PCall(L, 0, 0);
    if (status != 0) {
        run->host->ReportLastError(status);
        return 0;
    }
    run->ran = 1;
    return 0;
}

int RunText(CScript* host, const char* data, size_t size, const char* name, int allow) {
    RunChunk run{host, data, size, name, allow, 0};
    scripthost::RunProtected(host->GetState(), RunChunkBody, &run);
    return run.ran;
}

struct LoadText {
    CScript* host;
    const char* text;
    int ran;
};

int LoadScriptBody(lua_State* L) {
    auto* run = static_cast<LoadText*>(lua_touserdata(L, 1));
    int status = LuaPort_LoadBuffer(L, run->text, std::strlen(run->text), "LoadScript", 0);
    if (status == 0) status = LuaPort_PCall(L, 0, 1);
    if (status != 0) run->host->ReportLastError(status);
    run->ran = status == 0;
    // The answer stays referenced until the next LoadScript: its text is
    // handed out.
    if (!lua_isstring(L, -1)) {
        lua_pop(L, 1);
        lua_pushnil(L);
    } else {
        lua_tostring(L, -1);  // a number becomes its text
    }
    lua_pushlightuserdata(L, const_cast<char*>(&kLastResultKey));
    lua_insert(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
    return 0;
}

struct FunctionLookup {
    const char* name;
    int found;
};

int LookupFunctionBody(lua_State* L) {
    auto* look = static_cast<FunctionLookup*>(lua_touserdata(L, 1));
    lua_pushstring(L, look->name);
    lua_rawget(L, LUA_GLOBALSINDEX);
    if (lua_isfunction(L, -1)) {
        look->found = 1;
    } else if (lua_getmetatable(L, LUA_GLOBALSINDEX)) {
        look->found = -1;  // the page may answer the name itself
    } else {
        look->found = 0;
    }
    return 0;
}

int SetGlobalsBody(lua_State* L) {
    auto* text = static_cast<char*>(lua_touserdata(L, 1));
    for (char* pair = text; pair;) {
        char* next = std::strchr(pair, '&');
        if (next) *next++ = 0;
        char* equals = std::strchr(pair, '=');
        const char* value = "";
        if (equals) {
            *equals = 0;
            value = equals + 1;
        }
        lua_pushstring(L, value);
        lua_setfield(L, LUA_GLOBALSINDEX, pair);
        pair = next;
    }
    return 0;
}

}  // namespace

namespace scripthost {

int RunProtected(lua_State* L, lua_CFunction body, void* data, int* status) {
    if (status) *status = -1;
    if (!L) return 0;
    SafeBody run{body, data, -1};
    const int safe = LuaPort_SafeCall(L, RunAtSafePoint, &run);
    if (status) *status = run.status;
    if (!safe) return 0;
    return run.status == 0 ? 1 : 0;
}

}  // namespace scripthost

int CScript::RunFile(const char* path) {
    if (!m_state || !path || !*path) return 0;
    if (const char* failed = ScriptRepeat_FailedCompile(path)) {
        const std::string error(failed);
        ReportError(error.c_str());
        return 0;
    }
    WChar wide[kScriptPathUnits + 1] = {};
    int64_t units = Str_Utf8ToWBuf(path, Str_Len(path), nullptr, 0);
    // An over-long path is refused, never cut.
    if (units > kScriptPathUnits) return 0;
    Str_Utf8ToWBuf(path, Str_Len(path), wide, kScriptPathUnits);
    const WChar* file = wide;
    WChar mapped[kVfsPathUnits] = {};
    static const WChar kFileScheme[] = u"file://";
    if (WStr_NICmp(wide, kFileScheme, 7) == 0) {
        const ScriptHostServices& services = scripthost::Services();
        if (services.mapModulePath && services.mapModulePath(wide, mapped, kVfsPathUnits))
            file = mapped;
    }
    char* data = nullptr;
    int64_t length = File_ReadAllBounded(file, kFileReadAllBytes, &data, LuaPort_BudgetSpent);
    if (length <= 0) {
        Mem_Free(data);
        // The page that names the file fails to load; the host hears which
        // file it was, and a file that is there but whose read the deadline
        // stopped is told as stopped.
        std::string note =
            std::string(path) + (length == kFileReadStopped
                                     ? ": the read of the script file was stopped: the page's "
                                       "code ran out of time"
                                     : ": the script file is missing, unreadable or empty");
        EngineErrors_Note(note.c_str());
        return 0;
    }
    const char* text = data;
    // A byte-order mark before the text is no part of it.
    if (length > 3 && static_cast<unsigned char>(data[0]) == 0xEF &&
        static_cast<unsigned char>(data[1]) == 0xBB && static_cast<unsigned char>(data[2]) == 0xBF) {
        text += 3;
        length -= 3;
    }
    int trusted = static_cast<unsigned char>(text[0]) == 0x1B ? LuaPort_IsFrameworkFile(file) : 0;
    int ran = RunText(this, text, static_cast<size_t>(length), path, trusted);
    Mem_Free(data);
    return ran;
}

int CScript::RunBuffer(const void* chunk, const char* name, int allowPrecompiled) {
    if (!m_state || !chunk) return 0;
    int32_t length = 0;
    std::memcpy(&length, chunk, sizeof length);
    const char* bytes = static_cast<const char*>(chunk) + sizeof length;
    if (length <= 0 || bytes[0] == 0) return 0;
    return RunText(this, bytes, static_cast<size_t>(length), name ? name : "?", allowPrecompiled);
}

int CScript::LoadScript(const char* text, const char** result) {
    if (result) *result = nullptr;
    if (!m_state || !text) return 0;
    LoadText run{this, text, 0};
    scripthost::RunProtected(m_state, LoadScriptBody, &run);
    if (result) {
        lua_pushlightuserdata(m_state, const_cast<char*>(&kLastResultKey));
        lua_rawget(m_state, LUA_REGISTRYINDEX);
        *result = lua_tostring(m_state, -1);  // kept alive by the registry
        lua_pop(m_state, 1);
    }
    return run.ran;
}

int CScript::HasGlobalFunction(const char* name) {
    if (!m_state || !name) return -1;
    FunctionLookup look{name, -1};
    if (!scripthost::RunProtected(m_state, LookupFunctionBody, &look)) return -1;
    return look.found;
}

int CScript::SetQueryGlobals(char* text) {
    if (!m_state || !text) return 0;
    return scripthost::RunProtected(m_state, SetGlobalsBody, text);
}

void CScript::ReportLastError(int status) {
    if (!m_state || lua_gettop(m_state) == 0) return;
    const char* text = nullptr;
    size_t length = 0;
    char number[64];
    // Taken as text without touching the state, so this is safe anywhere.
    if (lua_type(m_state, -1) == LUA_TSTRING) {
        text = lua_tolstring(m_state, -1, &length);
    } else if (lua_type(m_state, -1) == LUA_TNUMBER) {
        int n = std::snprintf(number, sizeof number, LUA_NUMBER_FMT, lua_tonumber(m_state, -1));
        text = number;
        length = n > 0 ? static_cast<size_t>(n) : 0;
    }
    if (!text || length == 0) return;
    char report[kReportBytes + 1];
    size_t keep = length < kReportBytes ? length : kReportBytes;
    std::memcpy(report, text + (length - keep), keep);
    report[keep] = 0;
    // The host's log keeps the start instead, with the error's place (noted
    // by the message handler, which runs for run-time errors only).
    char note[kReportBytes + 1];
    ScriptError_HostNote(status == LUA_ERRRUN ? ScriptError_LastPlace() : "", text, length, note,
                         sizeof note);
    EngineErrors_Note(note);
    const ScriptHostServices& services = scripthost::Services();
    if (services.reportError) services.reportError(report);
}

void CScript::ReportError(const char* report) {
    EngineErrors_Note(report);
    const ScriptHostServices& services = scripthost::Services();
    if (services.reportError) services.reportError(report);
}
