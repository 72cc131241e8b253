// The component module: scripts create, call and release component instances
// (plugin*), read the class registry, and read and write the argument list of
// a component message that reaches a page's OnPluginEvent handler (param*).
#include "engine/script/script.h"
#include "engine/script/script_param.h"
#include "graphics/core/app_ledger.h"
#include "platform/base/mem.h"
#include "platform/component/component.h"
#include "platform/component/component_mold.h"
#include "platform/text/str.h"
#include "platform/text/str_format.h"
#include "script_api/binding/binding.h"
#include "script_api/binding/binding_modules.h"

namespace {

// Name limits in UTF-16 units, terminator included.
constexpr int64_t kMethodNameUnits = 128;
constexpr int64_t kClassNameUnits = 256;
constexpr int64_t kRegistryNameUnits = 32;
// Texts of the information table, in bytes without the terminator.
constexpr int64_t kInfoTextBytes = 31;
constexpr int64_t kMaxParameters = 64;

// A page that names a class no page can make (a misspelt name, most
// often) gets 0 as it always did; the host hears which name and where.
void NoteUnknownClass(lua_State* L, const char* className, const WChar* wideClass) {
    ComponentInfo info{};
    const bool known = wideClass && Component_GetInfoByName(wideClass, &info);
    if (known && !(Component_GetClassFlags(wideClass) & kMoldEngineOnly)) return;
    char note[384];
    Str_NFormat(note, sizeof note,
                known ? "pluginCreate: \"%.200s\" is the engine's own class, which pages cannot "
                        "make: it answers 0"
                      : "pluginCreate: no component class is named \"%.200s\": it answers 0",
                className);
    Binding_NoteAtCaller(L, note);
}

// class name [, nickname] -> instance handle (0 on failure), 1. The engine's
// own classes are not made for pages: they answer as unknown classes do.
int pluginCreate(lua_State* L) {
    const char* className = Arg_Text(L, 1);
    const char* nickname = Arg_OptText(L, 2, "");
    WChar wideClass[kClassNameUnits], wideNick[kClassNameUnits];
    CToy* instance = nullptr;
    const bool named = Binding_ToWide(className, wideClass, kClassNameUnits);
    if (named && Binding_ToWide(nickname, wideNick, kClassNameUnits) &&
        !(Component_GetClassFlags(wideClass) & kMoldEngineOnly) &&
        !Component_CreateObject(wideClass, wideNick, &instance))
        instance = nullptr;
    if (!instance) NoteUnknownClass(L, className, named ? wideClass : nullptr);
    Push_Handle(L, instance);
    lua_pushinteger(L, 1);
    return 2;
}

int pluginRelease(lua_State* L) {
    if (CToy* instance = Arg_Component(L, 1)) Component_ReleaseObject(instance);
    return 0;
}

// ---- pluginInvoke ----

// A method the instance's class does not have (a misspelt name, most often)
// answers nothing, as it always did; the host hears which and where.
void NoteUnknownMethod(lua_State* L, CToy* instance, const char* method) {
    CMold* mold = instance->GetMold();
    MemPtr<char> className(mold && mold->ObjectName() ? WStr_ToUtf8Dup(mold->ObjectName())
                                                       : nullptr);
    char note[384];
    Str_NFormat(note, sizeof note,
                "pluginInvoke: the %.100s component has no method \"%.200s\": it answers nothing",
                className ? className.get() : "?", method);
    Binding_NoteAtCaller(L, note);
}

bool IsInput(const _tagDISPPARAMS* directions, int64_t i) {
    const _tagVARIANT& d = directions->values[i];
    return d.type == kVarLong && d.llVal != 0;
}

// Raises the argument error a present argument would raise in its
// conversion, so that no error can come once conversions own memory.
void CheckInput(lua_State* L, int n, int32_t type) {
    if (n > lua_gettop(L)) return;
    switch (type) {
        case kVarLong:
        case kVarInt: luaL_checkinteger(L, n); break;
        case kVarObject:
            if (!lua_isnil(L, n)) luaL_checkinteger(L, n);
            break;
        case kVarDouble: luaL_checknumber(L, n); break;
        case kVarBytes:
        case kVarWStr:
        case kVarUtf8:
        case kVarUtf8Owned: luaL_checkstring(L, n); break;
        default: break;
    }
}

// What a call of a component leaves: its result and outputs, and the copies
// of its inputs they may point into.
struct Invocation {
    _tagVARIANT* result;
    _tagVARIANT* values;
    _tagDISPPARAMS* directions;
    int64_t count;
    void** copies;
    // The copies' bytes, charged to the application; given back with them.
    // Plain numbers, not a charge object: a refused push leaves by a long
    // jump, past any destructor.
    int32_t chargedApp;
    uint64_t charged;
    bool push;
    int pushed;
};

// A list of the result (when not empty) and every output in parameter order.
void PushInvocation(lua_State* L, void* data) {
    auto* call = static_cast<Invocation*>(data);
    lua_createtable(L, static_cast<int>(2 * call->count + 2), 0);
    int list = lua_gettop(L);
    auto add = [&](_tagVARIANT* value) {
        int k = ScriptParam_Push(L, value);
        for (int j = k; j >= 1; --j) lua_rawseti(L, list, call->pushed + j);
        call->pushed += k;
    };
    if (!call->push) return;
    if (call->result->type != kVarEmpty) add(call->result);
    for (int64_t i = 0; i < call->count; ++i)
        if (!IsInput(call->directions, i)) add(&call->values[i]);
}

// Only once the results are out: an output may point into an input's copy.
// Texts the component handed over that were not pushed go too.
void EndInvocation(void* data) {
    auto* call = static_cast<Invocation*>(data);
    for (int64_t i = 0; i < kMaxParameters; ++i) Mem_Free(call->copies[i]);
    AppLedger_Uncharge(call->chargedApp, call->charged);
    auto drop = [](_tagVARIANT* value) {
        if (value->type != kVarUtf8Owned) return;
        Mem_Free(value->szVal);
        value->szVal = nullptr;
    };
    drop(call->result);
    for (int64_t i = 0; i < call->count; ++i)
        if (!IsInput(call->directions, i)) drop(&call->values[i]);
}

// instance, method name, inputs... -> the result (when not empty), then every
// output in parameter order; no value on any failure.
int pluginInvoke(lua_State* L) {
    CToy* instance = Arg_Component(L, 1);
    if (!instance) return 0;
    const char* method = Arg_Text(L, 2);
    WChar wideMethod[kMethodNameUnits];
    int64_t id = -1;
    if (!Binding_ToWide(method, wideMethod, kMethodNameUnits) ||
        !Component_GetIDsOfNames(instance, wideMethod, 1, &id) || id < 0) {
        NoteUnknownMethod(L, instance, method);
        return 0;
    }
    _tagDISPPARAMS *types = nullptr, *directions = nullptr;
    _tagVARIANT descriptor = {};
    if (!Component_GetParamTypes(instance, id, &types, &directions, &descriptor) || !types ||
        !directions || types->count != directions->count || types->count < 0 ||
        types->count > kMaxParameters || (types->count > 0 && (!types->values || !directions->values)))
        return 0;
    int64_t count = types->count;

    int argument = 3;
    for (int64_t i = 0; i < count; ++i)
        if (IsInput(directions, i)) CheckInput(L, argument++, types->values[i].type);

    // The values live in a script block, so nothing is lost if pushing the
    // results runs out of memory. It goes below the arguments, where the
    // conversions, which count the arguments up to the top, do not see it.
    auto* values = static_cast<_tagVARIANT*>(
        lua_newuserdata(L, static_cast<size_t>(count > 0 ? count : 1) * sizeof(_tagVARIANT)));
    Mem_Set(values, 0, static_cast<uint64_t>(count > 0 ? count : 1) * sizeof(_tagVARIANT));
    lua_insert(L, 1);
    // Room for the results is made before anything is copied.
    bool room = lua_checkstack(L, static_cast<int>(2 * count + 3));
    // The copies of the inputs (a text as UTF-16 is twice its bytes) are
    // made outside the script's memory for the call's length: charged to
    // the page's application before they are made, and the call fails with
    // an error when they do not fit, before anything is copied. The charge
    // goes back with the copies, whatever the push of the results does.
    uint64_t copyBytes = 0;
    argument = 3 + 1;
    for (int64_t i = 0; i < count; ++i) {
        if (!IsInput(directions, i)) continue;
        copyBytes += ScriptParam_CopyBytes(L, argument++, types->values[i].type);
    }
    const int32_t app = AppLedger_Acting();
    if (!AppLedger_Charge(app, copyBytes))
        return luaL_error(L, "pluginInvoke: the arguments do not fit in the application's memory");
    void* copies[kMaxParameters] = {};
    argument = 3 + 1;
    {
        MemNoCharge counted;  // in copyBytes
        for (int64_t i = 0; i < count; ++i) {
            if (!IsInput(directions, i)) continue;
            copies[i] = ScriptParam_FromStack(L, argument++, types->values[i].type, &values[i]);
        }
    }
    _tagDISPPARAMS params{count, count > 0 ? values : nullptr};
    _tagVARIANT result = {};
    int ok = Component_Invoke(instance, id, &params, &result);
    Invocation call{&result, values, directions, count, copies, app, copyBytes, ok && room, 0};
    Push_Built(L, PushInvocation, &call, EndInvocation);
    int list = lua_gettop(L);
    for (int i = 1; i <= call.pushed; ++i) lua_rawgeti(L, list, i);
    lua_remove(L, list);
    return call.pushed;
}

// The page's observer instance: what scripts pass to network requests.
int pluginGetObserver(lua_State* L) {
    CScript* host = CScript::FromState(Binding_HostState(L));
    Push_Handle(L, host ? host->GetPluginObserver() : nullptr);
    return 1;
}

// ---- Argument lists of component messages ----

// list, index -> the value, or null for a list no handler holds or an index
// outside it.
_tagVARIANT* ListValue(lua_State* L) {
    _tagDISPPARAMS* list = Arg_ArgList(L, 1);
    int64_t index = Arg_Integer(L, 2);
    return Params_At(list, index);
}

int paramCount(lua_State* L) {
    _tagDISPPARAMS* list = Arg_ArgList(L, 1);
    lua_pushinteger(L, static_cast<lua_Integer>(list ? list->count : 0));
    return 1;
}

int paramGetType(lua_State* L) {
    _tagVARIANT* v = ListValue(L);
    lua_pushinteger(L, v ? v->type : 0);
    return 1;
}

int paramGetNumber(lua_State* L) {
    _tagVARIANT* v = ListValue(L);
    lua_pushnumber(L, v && v->type == kVarDouble ? v->dblVal : 0.0);
    return 1;
}

int paramGetInteger(lua_State* L) {
    _tagVARIANT* v = ListValue(L);
    lua_Number n = 0;
    if (v) {
        switch (v->type) {
            case kVarLong: n = static_cast<lua_Number>(v->llVal); break;
            case kVarInt:
            case kVarNumber: n = v->intVal; break;
            // Signed: a script's plain number (a user value) comes back as given.
            case kVarObject:
                n = static_cast<lua_Number>(reinterpret_cast<intptr_t>(v->byref));
                break;
            default: break;
        }
    }
    lua_pushnumber(L, n);
    return 1;
}

int paramGetString(lua_State* L) {
    _tagVARIANT* v = ListValue(L);
    if (v && v->type == kVarUtf8)
        lua_pushstring(L, v->szVal ? v->szVal : "");
    else if (v && v->type == kVarWStr)
        Push_WText(L, v->wszVal);
    else
        lua_pushliteral(L, "");
    return 1;
}

int paramGetData(lua_State* L) {
    _tagVARIANT* v = ListValue(L);
    if (v && v->type == kVarBytes && v->byref && v->length > 0)
        lua_pushlstring(L, static_cast<const char*>(v->byref), static_cast<size_t>(v->length));
    else
        lua_pushliteral(L, "");
    return 1;
}

// list, index, text: writes into the buffer a message value already has. A
// byte buffer keeps its room (its length); a text buffer's room is known only
// as far as its current text, so a longer text is refused rather than
// written past the component's buffer.
int paramSetString(lua_State* L) {
    _tagVARIANT* v = ListValue(L);
    size_t length = 0;
    const char* text = Arg_Text(L, 3, &length);
    if (!v) return 0;
    switch (v->type) {
        case kVarBytes: {
            if (!v->byref || v->length <= 0) break;
            int64_t n = Str_Len(text);  // the copy stops at the text's end
            if (n > v->length - 1) n = v->length - 1;
            auto* buffer = static_cast<char*>(v->byref);
            Mem_Copy(buffer, text, static_cast<uint64_t>(n));
            buffer[n] = 0;
            v->length = n;
            break;
        }
        case kVarUtf8:
            if (v->szVal && static_cast<int64_t>(length) <= Str_Len(v->szVal))
                Mem_Copy(v->szVal, text, length + 1);
            break;
        case kVarWStr: {
            if (!v->wszVal) break;
            int64_t units = Str_Utf8ToWBuf(text, static_cast<int64_t>(length), nullptr, 0);
            if (units > WStr_Len(v->wszVal)) break;
            Str_Utf8ToWBuf(text, static_cast<int64_t>(length), v->wszVal, units);
            v->wszVal[units] = 0;
            break;
        }
        default: break;
    }
    return 0;
}

// ---- The class registry ----

int pluginInstall(lua_State* L) {
    const char* name = Arg_Text(L, 1);
    for (int n = 2; n <= 5; ++n) Arg_Text(L, n);  // read, not used
    WChar wide[kClassNameUnits];
    Binding_ToWide(name, wide, kClassNameUnits);
    lua_pushinteger(L, Component_Install(wide));
    return 1;
}

int pluginUnInstall(lua_State* L) {
    WChar wide[kRegistryNameUnits];
    Binding_ToWide(Arg_Text(L, 1), wide, kRegistryNameUnits);
    lua_pushinteger(L, Component_Uninstall(wide));
    return 1;
}

int pluginGetTotalCount(lua_State* L) {
    lua_pushinteger(L, static_cast<lua_Integer>(Component_GetCount() & 0xFFFF));
    return 1;
}

void SetInfoText(lua_State* L, const char* key, const WChar* text) {
    char utf8[kInfoTextBytes + 1] = {};
    if (text) WStr_ToUtf8Buf(text, WStr_Len(text), utf8, kInfoTextBytes);
    lua_pushstring(L, utf8);
    lua_setfield(L, -2, key);
}

void PushInfo(lua_State* L, const ComponentInfo& info) {
    lua_createtable(L, 0, 5);
    SetInfoText(L, "PluginName", info.name);
    lua_pushinteger(L, info.state);
    lua_setfield(L, -2, "PluginStatus");
    SetInfoText(L, "PluginVersion", info.version);
    SetInfoText(L, "PluginDesc", info.desc);
    lua_pushinteger(L, info.isStatic);
    lua_setfield(L, -2, "PluginIsStatic");
}

int pluginGetInfoByIndex(lua_State* L) {
    int64_t index = Arg_Integer(L, 1);
    ComponentInfo info = {};
    if (Component_GetInfoByIndex(index, &info))
        PushInfo(L, info);
    else
        lua_pushnil(L);
    return 1;
}

// A name too long for the registry's buffer could only ever name another
// class once cut, so it finds nothing.
int pluginGetInfoByName(lua_State* L) {
    const char* name = Arg_Text(L, 1);
    WChar wide[kRegistryNameUnits];
    ComponentInfo info = {};
    if (Binding_ToWide(name, wide, kRegistryNameUnits) && Component_GetInfoByName(wide, &info))
        PushInfo(L, info);
    else
        lua_pushnil(L);
    return 1;
}

int pluginChangeStatus(lua_State* L) {
    const char* name = Arg_Text(L, 1);
    int64_t state = Arg_Integer(L, 2);
    WChar wide[kRegistryNameUnits];
    // The registry's answer for a class it does not know.
    int answer = 2;
    if (Binding_ToWide(name, wide, kRegistryNameUnits))
        answer = Component_SetState(wide, static_cast<int>(state));
    lua_pushinteger(L, answer);
    return 1;
}

const ScriptFunction kFunctions[] = {
    {"pluginCreate", pluginCreate},
    {"pluginRelease", pluginRelease},
    {"pluginInvoke", pluginInvoke},
    {"pluginGetObserver", pluginGetObserver},
    {"paramCount", paramCount},
    {"paramGetType", paramGetType},
    {"paramGetNumber", paramGetNumber},
    {"paramGetInteger", paramGetInteger},
    {"paramGetString", paramGetString},
    {"paramGetData", paramGetData},
    {"paramSetString", paramSetString},
    {"pluginInstall", pluginInstall},
    {"pluginUnInstall", pluginUnInstall},
    {"pluginGetTotalCount", pluginGetTotalCount},
    {"pluginGetInfoByIndex", pluginGetInfoByIndex},
    {"pluginGetInfoByName", pluginGetInfoByName},
    {"pluginChangeStatus", pluginChangeStatus},
    {nullptr, nullptr},
};

int Open(lua_State* L) { return Binding_OpenModule(L, nullptr, kFunctions); }

}  // namespace

const ScriptModule kComponentModule = {"component", Open, nullptr, nullptr};
