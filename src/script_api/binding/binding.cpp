#include "script_api/binding/binding.h"

#include <cstring>

#include "engine/script/lua_port.h"
#include "engine/script/script_charge.h"
#include "graphics/core/app_ledger.h"
#include "graphics/core/engine_state.h"
#include "platform/base/host_notes.h"
#include "platform/base/mem.h"
#include "platform/base/work_meter.h"
#include "platform/files/file.h"
#include "platform/port/sys_info.h"
#include "platform/text/metered_text.h"
#include "platform/text/str.h"
#include "platform/text/wstr.h"

const char kEngineVersion[] = "4.0.15.11.beta.1";

namespace {

// The registry slot that remembers a page's main state, so that a coroutine
// finds the page it runs for. Its address is the key.
char g_hostStateKey;

void RememberHostState(lua_State* L) {
    lua_pushlightuserdata(L, &g_hostStateKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    bool known = lua_type(L, -1) == LUA_TLIGHTUSERDATA;
    lua_pop(L, 1);
    if (known) return;
    lua_pushlightuserdata(L, &g_hostStateKey);
    lua_pushlightuserdata(L, L);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

// The engine function in upvalue 1, once the call's time has been looked at.
// A page that loops around a slow function (a snapshot, a page build) runs few
// instructions per call, and the count hook alone would let it run far past
// the budget. The function runs in this call's frame: its errors, names and
// results are its own.
int Timed(lua_State* L) {
    LuaPort_CheckBudget(L);
    return lua_tocfunction(L, lua_upvalueindex(1))(L);
}

}  // namespace

int RegisterScriptFunctions(lua_State* L, const ScriptFunction* table) {
    for (const ScriptFunction* row = table; row && row->name && row->function; ++row) {
        lua_pushcfunction(L, row->function);
        lua_pushcclosure(L, Timed, 1);
        lua_setfield(L, LUA_GLOBALSINDEX, row->name);
    }
    return 1;
}

int RegisterScriptConstants(lua_State* L, const ScriptConstant* table) {
    for (const ScriptConstant* row = table; row && row->name; ++row) {
        lua_pushinteger(L, row->value);
        lua_setfield(L, LUA_GLOBALSINDEX, row->name);
    }
    return 1;
}

int Binding_OpenModule(lua_State* L, const ScriptConstant* constants,
                       const ScriptFunction* functions) {
    RememberHostState(L);
    RegisterScriptConstants(L, constants);
    RegisterScriptFunctions(L, functions);
    return 1;
}

int64_t Binding_CountFunctions(const ScriptFunction* table) {
    int64_t n = 0;
    for (const ScriptFunction* row = table; row && row->name && row->function; ++row) ++n;
    return n;
}

int64_t Binding_CountConstants(const ScriptConstant* table) {
    int64_t n = 0;
    for (const ScriptConstant* row = table; row && row->name; ++row) ++n;
    return n;
}

void Binding_SetSystemGlobals(lua_State* L) {
    lua_pushstring(L, kEngineVersion);
    lua_setfield(L, LUA_GLOBALSINDEX, "ENGINE_VERSION");
    Rect screen;
    Sys_GetScreenRect(&screen);
    int64_t height = screen.h;
    CEngineState* engine = CEngineState::PeekInstance();
    if (engine && engine->m_cleanBarFlag && Sys_QueryLayoutFlag() == 0)
        height += engine->m_cleanBarHeight;
    lua_pushinteger(L, screen.w);
    lua_setfield(L, LUA_GLOBALSINDEX, "SCREEN_WIDTH");
    lua_pushinteger(L, static_cast<lua_Integer>(height));
    lua_setfield(L, LUA_GLOBALSINDEX, "SCREEN_HEIGHT");
}

lua_State* Binding_HostState(lua_State* L) {
    lua_pushlightuserdata(L, &g_hostStateKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    auto* host = static_cast<lua_State*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return host ? host : L;
}

void Binding_NoteAtCaller(lua_State* L, const char* text) {
    // Level 0 is the native itself; the first level with a line is the
    // script that called it.
    lua_Debug ar;
    for (int level = 1; lua_getstack(L, level, &ar); ++level) {
        if (lua_getinfo(L, "Sl", &ar) && ar.currentline > 0) {
            HostNotes_Once(ar.short_src, ar.currentline, text);
            return;
        }
    }
    HostNotes_Once("the page's script", 0, text);
}

// ---- Arguments ----

int64_t Arg_Integer(lua_State* L, int n) { return static_cast<int64_t>(luaL_checkinteger(L, n)); }

double Arg_Number(lua_State* L, int n) { return static_cast<double>(luaL_checknumber(L, n)); }

const char* Arg_Text(lua_State* L, int n, size_t* length) { return luaL_checklstring(L, n, length); }

const char* Arg_Document(lua_State* L, int n, const char* function) {
    size_t length = 0;
    const char* text = Arg_Text(L, n, &length);
    if (length > kScriptDocumentBytes) luaL_error(L, "%s: the text is longer than 4 MB", function);
    return text;
}

void Arg_CheckDocumentFile(lua_State* L, const WChar* path, const char* function) {
    const uint64_t refusals = AppLedger_Refusals().count;
    FileHandle* file = File_Open(path, 0);
    // A file the ceiling kept from being opened is not a missing one: its
    // size was never looked at.
    if (!file && AppLedger_Refusals().count != refusals) LuaPort_MemoryError(L);
    if (!file) return;
    const int64_t size = File_GetSize(file);
    File_Close(file);
    if (size < 0 || static_cast<uint64_t>(size) > kScriptDocumentBytes)
        luaL_error(L, "%s: the file is longer than 4 MB", function);
}

int64_t Arg_OptInteger(lua_State* L, int n, int64_t fallback) {
    return Arg_Given(L, n) ? Arg_Integer(L, n) : fallback;
}

const char* Arg_OptText(lua_State* L, int n, const char* fallback) {
    return Arg_Given(L, n) ? Arg_Text(L, n) : fallback;
}

bool Arg_OptFlag(lua_State* L, int n, bool fallback) {
    return Arg_Given(L, n) ? lua_toboolean(L, n) != 0 : fallback;
}

const void* Arg_Handle(lua_State* L, int n) {
    return reinterpret_cast<const void*>(static_cast<intptr_t>(Arg_Integer(L, n)));
}

const void* Arg_Live(lua_State* L, int n, ScriptHandleKind kind) {
    const void* object = Arg_Handle(L, n);
    return ScriptHandles_IsLive(kind, object) ? object : nullptr;
}

CBaseSprite* Arg_Element(lua_State* L, int n) {
    // The common case in one step: a value Lua reads as a number other than
    // 0, converted as the integer check converts it, looked up in the
    // live-element set. 0 and what is no number (with its error) take the
    // general path.
    const double number = lua_tonumber(L, n);
    if (number != 0) {
        // A number no integer can hold names no element either.
        if (!(number >= -9.2e18 && number <= 9.2e18)) return nullptr;
        const auto handle = static_cast<lua_Integer>(number);
        auto* element = reinterpret_cast<CBaseSprite*>(static_cast<intptr_t>(handle));
        const CEngineState* engine = CEngineState::PeekInstance();
        return engine && engine->IsLiveSprite(element) ? element : nullptr;
    }
    return static_cast<CBaseSprite*>(const_cast<void*>(Arg_Live(L, n, kHandleElement)));
}

RegisterStore* Arg_Store(lua_State* L, int n) {
    return static_cast<RegisterStore*>(const_cast<void*>(Arg_Live(L, n, kHandleStore)));
}

_tagDISPPARAMS* Arg_ArgList(lua_State* L, int n) {
    return static_cast<_tagDISPPARAMS*>(const_cast<void*>(Arg_Live(L, n, kHandleArgList)));
}

CToy* Arg_Component(lua_State* L, int n) {
    return static_cast<CToy*>(const_cast<void*>(Arg_Live(L, n, kHandleComponent)));
}

// ---- Results ----

void Push_Handle(lua_State* L, const void* object) {
    lua_pushnumber(L, static_cast<lua_Number>(reinterpret_cast<uintptr_t>(object)));
}

void Push_WText(lua_State* L, const WChar* text) { Push_WTextCopy(L, text); }

// ---- Texts ----

int64_t Binding_ToWideCut(const char* text, WChar* buffer, int64_t capacity) {
    if (!buffer || capacity <= 0) return 0;
    Mem_Set(buffer, 0, static_cast<uint64_t>(capacity) * sizeof(WChar));
    if (!text) return 0;
    // Only the start of the text can reach the buffer: a character takes
    // one to four bytes, so the first 4 x (capacity + 1) bytes hold more
    // whole characters than fit. A page's
    // text of megabytes is not converted whole for them.
    const size_t most = static_cast<size_t>(capacity + 1) * 4;
    const int64_t bytes = static_cast<int64_t>(strnlen(text, most));
    const int64_t needed = Str_Utf8ToWBuf(text, bytes, nullptr, 0);
    MemPtr<WChar> start(static_cast<WChar*>(Mem_Alloc((needed + 1) * sizeof(WChar))));
    if (!start) return 0;
    Str_Utf8ToWBuf(text, bytes, start.get(), needed);
    start.get()[needed] = 0;
    const WChar* whole = start.get();
    int64_t units = needed;
    if (units > capacity - 1) {
        units = capacity - 1;
        // A high surrogate whose partner is cut off goes too.
        if (units > 0 && WChar_IsHighSurrogate(whole[units - 1])) --units;
    }
    Mem_Copy(buffer, whole, static_cast<uint64_t>(units) * sizeof(WChar));
    return units;
}

WChar* Binding_ToWideMetered(lua_State* L, const char* text) {
    static const WorkMeter meter{
        [](void*, uint64_t units, int64_t) { return !LuaPort_WorkSpent(static_cast<size_t>(units)); },
        nullptr};
    const int64_t bytes = text ? Str_Len(text) : 0;
    const int64_t units = Str_Utf8ToWBufMetered(text, bytes, nullptr, 0, &meter);
    WChar* wide = nullptr;
    if (units >= 0) {
        wide = static_cast<WChar*>(Mem_Alloc(static_cast<uint64_t>(units + 1) * sizeof(WChar)));
        if (wide && Str_Utf8ToWBufMetered(text, bytes, wide, units, &meter) < 0) {
            Mem_Free(wide);
            wide = nullptr;
        } else if (wide) {
            wide[units] = 0;
            return wide;
        }
    }
    // Stopped at the deadline: the error now, with nothing held.
    LuaPort_CheckBudget(L);
    return nullptr;
}

bool Binding_ToWide(const char* text, WChar* buffer, int64_t capacity) {
    if (!buffer || capacity <= 0) return false;
    Mem_Set(buffer, 0, static_cast<uint64_t>(capacity) * sizeof(WChar));
    if (!text) return true;
    int64_t bytes = Str_Len(text);
    if (Str_Utf8ToWBuf(text, bytes, nullptr, 0) >= capacity) return false;
    Str_Utf8ToWBuf(text, bytes, buffer, capacity - 1);
    return true;
}
