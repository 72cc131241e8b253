// The host's calls that carry typed argument lists: component events, calls
// between page scripts and the engine component's "ExecuteLua".
#include "engine/script/lua_port.h"
#include "engine/script/script.h"
#include "engine/script/script_internal.h"
#include "engine/script/script_param.h"
#include "platform/base/mem.h"

namespace {

// The message ids whose parameters reach the handler as a small table.
constexpr int kMsgSms = 2;
constexpr int kMsgDialNet = 7;
constexpr int kPluginFailure = 0x8000;

// A parameter's value as a number, whatever integer or number type it has.
lua_Number ValueOf(const _tagDISPPARAMS* params, int64_t index) {
    const _tagVARIANT* v = Params_At(params, index);
    if (!v) return 0;
    switch (v->type) {
        case kVarLong:
        case kVarPair: return static_cast<lua_Number>(v->llVal);
        case kVarInt:
        case kVarBool:
        case kVarNumber: return static_cast<lua_Number>(v->intVal);
        case kVarDouble: return v->dblVal;
        case kVarObject: return static_cast<lua_Number>(reinterpret_cast<intptr_t>(v->byref));
        default: return 0;
    }
}

void SetNumberField(lua_State* L, const char* key, lua_Number value) {
    lua_pushnumber(L, value);
    lua_setfield(L, -2, key);
}

struct EventArgs {
    int message;
    _tagDISPPARAMS* params;
    bool plugin;
};

// message id, then a small table or the parameter list's handle.
int PushEvent(lua_State* L, void* user) {
    auto* args = static_cast<EventArgs*>(user);
    lua_pushnumber(L, args->message);
    if (!args->plugin && args->message == kMsgDialNet) {
        lua_createtable(L, 0, 2);
        SetNumberField(L, "networkstatus", ValueOf(args->params, 0));
        SetNumberField(L, "flag", ValueOf(args->params, 1));
    } else if (!args->plugin && args->message == kMsgSms) {
        lua_createtable(L, 0, 2);
        SetNumberField(L, "direction", ValueOf(args->params, 0));
        SetNumberField(L, "result", ValueOf(args->params, 1));
    } else if (args->plugin && args->message == kPluginFailure) {
        lua_createtable(L, 0, 1);
        SetNumberField(L, "errno", ValueOf(args->params, 0));
    } else {
        scripthost::PushHandle(L, args->params);
    }
    return 2;
}

struct ListArgs {
    CBaseSprite* element;
    bool withElement;
    _tagDISPPARAMS* params;
    _tagDISPPARAMS* out;
    _tagDISPPARAMS* made;  // the results, while the call runs
    bool refused;          // a result could not be copied
};

int PushList(lua_State* L, void* user) {
    auto* args = static_cast<ListArgs*>(user);
    int n = 0;
    if (args->withElement) {
        scripthost::PushHandle(L, args->element);
        ++n;
    }
    return n + ScriptParam_PushList(L, args->params, 0);
}

void ReadResults(lua_State* L, int first, void* user) {
    auto* args = static_cast<ListArgs*>(user);
    if (args->out) args->made = ScriptParam_ListFromStack(L, first - 1, &args->refused);
}

// ExecuteLua: the function runs in a new coroutine of the host's state.
struct ExecuteArgs {
    _tagDISPPARAMS* params;
    _tagDISPPARAMS* results;
    _tagVARIANT* converted;  // one per result entry
    void** owned;            // the blocks the conversions made
    int done;
};

// Runs inside the coroutine: every error there, a memory error included, is
// caught by the resumption instead of reaching a thread that is not running.
int CallInCoroutine(lua_State* co) {
    auto* params = static_cast<_tagDISPPARAMS*>(lua_touserdata(co, 1));
    lua_settop(co, 0);
    lua_getfield(co, LUA_GLOBALSINDEX, Params_GetUtf8(params, 0));
    luaL_checkstack(co, 2 * static_cast<int>(params->count) + LUA_MINSTACK, "too many arguments");
    int n = ScriptParam_PushList(co, params, 1);
    lua_call(co, n, LUA_MULTRET);  // a yield in there cannot cross this call: an error
    return lua_gettop(co);
}

int ExecuteBody(lua_State* L) {
    auto* args = static_cast<ExecuteArgs*>(lua_touserdata(L, 1));
    if (!Params_GetUtf8(args->params, 0)) return 0;  // the name must be a UTF-8 text (type 7)
    int base = lua_gettop(L);
    lua_State* co = lua_newthread(L);  // referenced from this stack while it runs
    // A new thread has room for these two, so nothing grows its stack from outside.
    lua_pushcfunction(L, CallInCoroutine);
    lua_pushlightuserdata(L, args->params);
    lua_xmove(L, co, 2);
    if (LuaPort_Resume(co, 1) != 0) return 0;  // an error, or a yield
    // The results are read on this state, where a conversion error is caught.
    int count = lua_gettop(co);
    luaL_checkstack(L, count + LUA_MINSTACK, "too many results");
    lua_xmove(co, L, count);
    int64_t entries = args->results ? args->results->count : 0;
    for (int64_t i = 0; i < entries; ++i) {
        args->converted[i] = args->results->values[i];
        args->owned[i] = ScriptParam_FromStack(L, base + 2 + static_cast<int>(i),
                                               args->results->values[i].type, &args->converted[i]);
    }
    args->done = 1;
    return 0;
}

ScriptListWatch g_listWatch = {};

// The handler call of an event, with its argument list lent for the call.
// An event that would be cut waits with a copy of its list, lent when it
// runs.
int CallEvent(lua_State* L, scripthost::HandlerCall* call, EventArgs* args) {
    _tagDISPPARAMS* params = args->params;
    if (call->notify && LuaPort_EntryWouldBeCut()) {
        _tagDISPPARAMS* copy = params ? Params_DeepCopy(params) : nullptr;
        if (params && !copy) {
            scripthost::NoteCannotWait(call->name, "its arguments cannot be kept");
            return 0;
        }
        args->params = copy;
        call->deferred = scripthost::DeferHandler(L, call, copy);
        call->succeeded = call->deferred;
        args->params = params;
        return call->deferred;
    }
    scripthost::LendList(params);
    int ok = scripthost::CallHandler(L, call);
    scripthost::RetireList(params);
    return ok;
}

}  // namespace

namespace scripthost {

void LendList(const _tagDISPPARAMS* list) {
    if (list && g_listWatch.lend) g_listWatch.lend(list);
}

void RetireList(const _tagDISPPARAMS* list) {
    if (list && g_listWatch.retire) g_listWatch.retire(list);
}

}  // namespace scripthost

void ScriptHost_SetListWatch(const ScriptListWatch* watch) {
    g_listWatch = watch ? *watch : ScriptListWatch{};
}

int CScript::CallFunction_OnSpriteEvent(const char* name, int message, _tagDISPPARAMS* params) {
    if (!m_state) return 1;
    EventArgs args{message, params, false};
    scripthost::HandlerCall call{name, PushEvent, &args, 1, nullptr, 0, 1, 1};
    CallEvent(m_state, &call, &args);
    return 1;
}

int CScript::CallFunction_OnPluginEvent(const char* name, int message, _tagDISPPARAMS* params,
                                        PluginEventResult* out) {
    if (!m_state) return 1;
    EventArgs args{message, params, true};
    // Without a result wanted the event is a notification.
    const int notice = !out || out->notice ? 1 : 0;
    scripthost::HandlerCall call{name, PushEvent, &args, 1, nullptr, 0, 1, notice};
    int ok = CallEvent(m_state, &call, &args);
    // One that waits has not been heard yet.
    if (call.deferred) return 1;
    if (out) {
        out->handled = 1;
        out->value = ok ? call.rule : 0;
    }
    return 1;
}

int CScript::CallFunction_Params(const char* name, CBaseSprite* element, _tagDISPPARAMS* params) {
    if (!m_state) return 1;
    ListArgs args{element, true, params, nullptr, nullptr, false};
    scripthost::HandlerCall call{name, PushList, &args, 1, nullptr, 0, 1};
    return scripthost::CallHandler(m_state, &call) ? call.rule : 0;
}

int CScript::CallFunction_Variant(const char* name, _tagDISPPARAMS* params, _tagDISPPARAMS* out) {
    if (!m_state) return 0;
    ListArgs args{nullptr, false, params, out, nullptr, false};
    // Without results wanted (an animation's callbacks) the call is a
    // notification.
    scripthost::HandlerCall call{name, PushList, &args, LUA_MULTRET, ReadResults, 0, 1, out ? 0 : 1};
    // Results that memory kept from being copied are no answer: a text
    // that exists never arrives as nil.
    if (!scripthost::CallHandler(m_state, &call) || args.refused) {
        Params_FreeCopy(args.made);
        return 0;
    }
    if (out) {
        out->count = args.made ? args.made->count : 0;
        out->values = args.made ? args.made->values : nullptr;
        Mem_Free(args.made);  // the record only: the values are the caller's now
    }
    return 1;
}

int CScript::ExecuteLua(_tagDISPPARAMS* params, _tagDISPPARAMS* results) {
    if (!m_state || !params) return 0;
    int64_t entries = results ? results->count : 0;
    ExecuteArgs args{params, results, nullptr, nullptr, 0};
    if (entries > 0) {
        args.converted = static_cast<_tagVARIANT*>(Mem_Calloc(entries, sizeof(_tagVARIANT)));
        args.owned = static_cast<void**>(Mem_Calloc(entries, sizeof(void*)));
        if (!args.converted || !args.owned) {
            Mem_Free(args.converted);
            Mem_Free(args.owned);
            return 0;
        }
    }
    scripthost::RunProtected(m_state, ExecuteBody, &args);
    if (args.done) {
        for (int64_t i = 0; i < entries; ++i) results->values[i] = args.converted[i];
    } else {
        // A conversion that failed part way: what the earlier ones made goes.
        for (int64_t i = 0; i < entries; ++i) Mem_Free(args.owned[i]);
    }
    Mem_Free(args.converted);
    Mem_Free(args.owned);
    return args.done;
}
