// The system module's network functions: starting and stopping the network
// and the carrier WLAN account through the "HttpPipe" component, the WLAN
// queries of the device port, radio and cell information, and the network
// constants. Most WLAN and traffic answers are the port's fixed values.
#include "engine/script/lua_port.h"
#include "engine/script/script_param.h"
#include "platform/base/mem.h"
#include "platform/component/component.h"
#include "platform/port/port_fixed.h"
#include "platform/port/port_network.h"
#include "platform/port/sys_info.h"
#include "platform/text/str.h"
#include "script_api/system/system_tables.h"

namespace {

constexpr int64_t kInfoUnits = 65;
constexpr int64_t kWlanRecords = 32;

// The first live "HttpPipe" and the id of its method; false without either.
bool FindPipeMethod(const WChar* method, CToy** instance, int64_t* id) {
    *instance = Component_FindObject(u"HttpPipe", nullptr);
    *id = -1;
    return *instance && Component_GetIDsOfNames(*instance, method, 1, id) && *id >= 0;
}

// The declared type of parameter index of the method, or fallback.
int32_t DeclaredType(CToy* instance, int64_t id, int64_t index, int32_t fallback) {
    _tagDISPPARAMS* types = nullptr;
    _tagDISPPARAMS* directions = nullptr;
    _tagVARIANT result{};
    if (!Component_GetParamTypes(instance, id, &types, &directions, &result) || !types ||
        index >= types->count)
        return fallback;
    return types->values[index].type;
}

// element, text1, text2, text3 [, value = 0]
int NetworkStart(lua_State* L) {
    int64_t element = Arg_Integer(L, 1);
    const char* text1 = Arg_Text(L, 2);
    const char* text2 = Arg_Text(L, 3);
    const char* text3 = Arg_Text(L, 4);
    int64_t value = Arg_OptInteger(L, 5, 0);
    CToy* pipe = nullptr;
    int64_t id = -1;
    // Without a live pipe or the method id, nothing is pushed and the script gets no results; the
    // arguments have already been read by then.
    if (!FindPipeMethod(u"NetworkStart", &pipe, &id)) return 0;
    // The five values follow the script's argument order, so positions 0 to 4 of the call match
    // script arguments 1 to 5.
    _tagVARIANT values[5] = {};
    Variant_SetLong(&values[0], element);
    Variant_SetUtf8(&values[1], text1);
    Variant_SetUtf8(&values[2], text2);
    Variant_SetUtf8(&values[3], text3);
    Variant_SetLong(&values[4], value);
    _tagDISPPARAMS params{5, values};
    _tagVARIANT result{};
    Component_Invoke(pipe, id, &params, &result);
    // The count that ScriptParam_Push reports for the method's result is what the script receives.
    return ScriptParam_Push(L, &result);
}

// [mode]: mode 1 stops through the device port; otherwise the component.
int NetworkStop(lua_State* L) {
    // Only a mode of exactly 1 stops the network through the device port, and that path returns
    // nothing; the default 0 and any other number go to the pipe's method.
    if (Arg_OptInteger(L, 1, 0) == 1) {
        Net_Stop();
        return 0;
    }
    CToy* pipe = nullptr;
    int64_t id = -1;
    if (!FindPipeMethod(u"NetworkStop", &pipe, &id)) return 0;
    // The pipe's NetworkStop method is called with no arguments.
    _tagDISPPARAMS params{0, nullptr};
    _tagVARIANT result{};
    Component_Invoke(pipe, id, &params, &result);
    return ScriptParam_Push(L, &result);
}

// user -> result, password
int QueryAutoPassword(lua_State* L) {
    const char* user = Arg_Text(L, 1);
    CToy* pipe = nullptr;
    int64_t id = -1;
    if (!FindPipeMethod(u"QueryAutoPassword", &pipe, &id)) return 0;
    WChar* wideUser = nullptr;
    _tagVARIANT values[2] = {};
    // The user goes in as the type the method declares for its first parameter: a wide copy for a
    // wide-string parameter, UTF-8 otherwise, and also UTF-8 when the declared types cannot be
    // read.
    if (DeclaredType(pipe, id, 0, kVarUtf8) == kVarWStr) {
        wideUser = Str_Utf8ToWDup(user);
        Variant_SetWStr(&values[0], wideUser);
    } else {
        Variant_SetUtf8(&values[0], user);
    }
    // The second value only gets the declared type and no content, so the method can fill it in;
    // it is pushed after the result as the password.
    values[1].type = DeclaredType(pipe, id, 1, kVarUtf8);
    _tagDISPPARAMS params{2, values};
    _tagVARIANT result{};
    Component_Invoke(pipe, id, &params, &result);
    // The wide copy is freed once the invoke returns, before anything is pushed; on the UTF-8 path
    // wideUser is still null here.
    Mem_Free(wideUser);
    int pushed = ScriptParam_Push(L, &result);
    pushed += ScriptParam_Push(L, &values[1]);
    return pushed;
}

// user, password, value. An account the pipe has no memory for is the
// memory error: the account stays as it was, whole.
int SetCMCCAccount(lua_State* L) {
    const char* user = Arg_Text(L, 1);
    const char* password = Arg_Text(L, 2);
    int64_t value = Arg_Integer(L, 3);
    CToy* pipe = nullptr;
    int64_t id = -1;
    if (!FindPipeMethod(u"SetCMCCAccount", &pipe, &id)) return 0;
    _tagVARIANT values[3] = {};
    Variant_SetUtf8(&values[0], user);
    Variant_SetUtf8(&values[1], password);
    Variant_SetLong(&values[2], value);
    _tagDISPPARAMS params{3, values};
    _tagVARIANT result{};
    Component_Invoke(pipe, id, &params, &result);
    // Only a long result equal to 0 raises the memory error; any other value or result type
    // returns nothing to the script.
    if (result.type == kVarLong && result.llVal == 0) return LuaPort_MemoryError(L);
    return 0;
}

int GetNetworkStatus(lua_State* L) {
    lua_pushboolean(L, Net_GetStatus() != 0);
    return 1;
}

int WLanSetWifiEnable(lua_State* L) {
    lua_pushboolean(L, Wlan_SetWifiEnable(Arg_Integer(L, 1)) != 0);
    return 1;
}

int WLanIsSwitchOn(lua_State* L) {
    lua_pushboolean(L, Wlan_IsSwitchOn() != 0);
    return 1;
}

// Both SetField overloads push the value and store it under key in the table just below it, which
// is the record being built.
void SetField(lua_State* L, const char* key, const char* text) {
    lua_pushstring(L, text);
    lua_setfield(L, -2, key);
}

void SetField(lua_State* L, const char* key, int64_t value) {
    lua_pushinteger(L, static_cast<lua_Integer>(value));
    lua_setfield(L, -2, key);
}

// Copies a record's name into a terminated text (the port's arrays may be
// full to the last byte).
void RecordText(const char (&source)[64], char (&out)[65]) {
    // All 64 source bytes are copied and byte 64 is then set to 0, so a name that fills the whole
    // field, say 64 letters, still ends as a 64-character text.
    Mem_Copy(out, source, sizeof source);
    out[64] = 0;
}

// WlanList pairs the records buffer with its clamped count, so the build and free callbacks of
// Push_Built get both through one pointer.
struct WlanList {
    WlanRecord* records;
    int64_t count;
};

void PushWlanList(lua_State* L, void* data) {
    auto* list = static_cast<WlanList*>(data);
    // Records are stored under keys 0 to count-1 (see lua_rawseti below), so the table is sized as
    // a hash with count slots.
    lua_createtable(L, 0, static_cast<int>(list->count));
    for (int64_t i = 0; i < list->count; ++i) {
        const WlanRecord& record = list->records[i];
        char name[65], network[65];
        RecordText(record.name, name);
        RecordText(record.network, network);
        // Each record yields five fields: ssid comes from the network field, apn from the name
        // field, and values[0], values[1] and values[2] give security, pwd and strength.
        lua_createtable(L, 0, 5);
        SetField(L, "ssid", network);
        SetField(L, "security", record.values[0]);
        SetField(L, "pwd", record.values[1]);
        SetField(L, "apn", name);
        SetField(L, "strength", record.values[2]);
        lua_rawseti(L, -2, static_cast<int>(i));
    }
}

// Only the records buffer is freed; the WlanList itself lives on WLanGetAvailable's stack.
void FreeWlanList(void* data) { Mem_Free(static_cast<WlanList*>(data)->records); }

int WLanGetAvailable(lua_State* L) {
    auto* records = static_cast<WlanRecord*>(Mem_Alloc(sizeof(WlanRecord) * kWlanRecords));
    if (!records) {
        lua_pushnil(L);
        return 1;
    }
    // The buffer is zeroed so that any record the port leaves unfilled reads as zeros.
    Mem_Set(records, 0, sizeof(WlanRecord) * kWlanRecords);
    // count goes in as the buffer's capacity of 32 records and comes back as the number of records
    // the port reports.
    int64_t count = kWlanRecords;
    // A failed query or an empty list frees the buffer here, because Push_Built is never reached,
    // and then returns nil.
    if (!Wlan_GetAvailable(records, &count) || count <= 0) {
        Mem_Free(records);
        lua_pushnil(L);
        return 1;
    }
    // The count is clamped to the buffer's 32 records, so a port that reports, say, 40 still has
    // only 32 read.
    if (count > kWlanRecords) count = kWlanRecords;
    WlanList list{records, count};
    // PushWlanList builds the table, and FreeWlanList releases the records buffer.
    Push_Built(L, PushWlanList, &list, FreeWlanList);
    return 1;
}

int WLanGetInUse(lua_State* L) {
    // The record in use is reported with four fields: pwd and values[1] are left out.
    WlanRecord record{};
    if (!Wlan_GetInUse(&record)) {
        lua_pushnil(L);
        return 1;
    }
    char name[65], network[65];
    RecordText(record.name, name);
    RecordText(record.network, network);
    lua_createtable(L, 0, 4);
    SetField(L, "ssid", network);
    SetField(L, "security", record.values[0]);
    SetField(L, "apn", name);
    SetField(L, "strength", record.values[2]);
    return 1;
}

int WLanIsPortal(lua_State* L) {
    lua_pushinteger(L, Wlan_IsPortal(Arg_Text(L, 1)));
    return 1;
}

int WLanHaveLogin(lua_State* L) {
    lua_pushinteger(L, Wlan_HaveLogin(Arg_Text(L, 1)));
    return 1;
}

int WLanSetUrl(lua_State* L) {
    const char* url = Arg_Text(L, 1);
    const char* probe = Arg_Text(L, 2);
    Wlan_SetUrl(url, probe);
    return 0;
}

// PushInteger returns the push count of 1, so each getter below can return its result directly.
int PushInteger(lua_State* L, int64_t value) {
    lua_pushinteger(L, static_cast<lua_Integer>(value));
    return 1;
}

int GetCurrentAPNType(lua_State* L) {
    // The answer is always 255; no port call is made.
    return PushInteger(L, 255);
}
int GetAirplaneMode(lua_State* L) {
    return PushInteger(L, Sys_GetAirplaneMode());
}
int GetDataConnectionSwitchState(lua_State* L) {
    return PushInteger(L, Sys_GetDataConnectionSwitchState());
}
int GetCurNetworkType(lua_State* L) {
    return PushInteger(L, Sys_GetCurNetworkType());
}
int GetRxFlux(lua_State* L) {
    return PushInteger(L, Sys_GetRxFlux());
}
int GetTxFlux(lua_State* L) {
    return PushInteger(L, Sys_GetTxFlux());
}

int ShowNetSetting(lua_State*) {
    Sys_ShowNetSetting();
    return 0;
}

int ShowDataConnectionSwitchSetting(lua_State*) {
    Sys_ShowDataConnectionSwitchSetting();
    return 0;
}

int GetLocalHostIP(lua_State* L) {
    const char* ip = Sys_GetLocalHostIP();
    // A null address from the platform becomes an empty string.
    lua_pushstring(L, ip ? ip : "");
    return 1;
}

int StartFlux(lua_State*) {
    Sys_StartFlux();
    return 0;
}

int OpenSettingForType(lua_State* L) {
    WChar kind[kBindingPathUnits];
    // The result of the conversion is not checked; kind is passed on as converted.
    Binding_ToWide(Arg_Text(L, 1), kind, kBindingPathUnits);
    Sys_OpenSettingForType(kind);
    return 0;
}

// The information text of the kind as a new UTF-8 text (Mem_Free), or null
// when the platform has none.
char* InfoText(int kind) {
    WChar text[kInfoUnits] = {};
    // The buffer starts zeroed, and a failed query gives null. On success the caller owns the
    // UTF-8 copy and must free it with Mem_Free.
    if (!Sys_GetInfo(kind, text, kInfoUnits)) return nullptr;
    return WStr_ToUtf8Dup(text);
}

int GetTelephonyxG(lua_State* L) {
    // The code text of info kind 7 is mapped as follows: 13 gives "4G"; 1, 2, 4, 7 and 11 give
    // "2G"; any other value from 1 to 15 gives "3G". A missing text, an empty text or a value
    // outside 1 to 15 gives "". For example, "3" gives "3G" and "16" gives "".
    char* code = InfoText(7);
    const char* answer = "";
    if (code && *code) {
        int n = Str_ToInt(code);
        if (n >= 1 && n <= 15) {
            if (n == 13)
                answer = "4G";
            else if (n == 1 || n == 2 || n == 4 || n == 7 || n == 11)
                answer = "2G";
            else
                answer = "3G";
        }
    }
    // The text is freed on every path, including when code is null.
    Mem_Free(code);
    lua_pushstring(L, answer);
    return 1;
}

int NeedCallCharge(lua_State* L) {
    char* provider = InfoText(6);
    // The answer is true only when the platform returns an empty provider text; a missing one
    // (null) gives false.
    lua_pushboolean(L, provider && !*provider);
    Mem_Free(provider);
    return 1;
}

int InfoInteger(lua_State* L, int kind) {
    int64_t value = 0;
    // A failed query gives 0; one unit is offered as the buffer.
    if (!Sys_GetInfo(kind, &value, 1)) value = 0;
    return PushInteger(L, value);
}

int GetSignalStrength(lua_State* L) {
    return InfoInteger(L, 8);
}
int GetGSMCellId(lua_State* L) {
    return InfoInteger(L, 9);
}

int GetMacAddress(lua_State* L) {
    char* mac = InfoText(10);
    // The text is handed to Push_BuiltText and is not freed here; missing information gives nil.
    if (mac)
        Push_BuiltText(L, mac);
    else
        lua_pushnil(L);
    return 1;
}

}  // namespace

// DIALNET_* and NETERR_TRANS_* both count from 0, so the same numbers stand for different names;
// the table ends at the null-name entry.
const ScriptConstant kSystemNetworkConstants[] = {
    {-1, "NETWORK_ERROR"},
    {0, "DIALNET_CONNECTING"},
    {1, "DIALNET_CONNECTED"},
    {2, "DIALNET_DISCONNECTED"},
    {3, "DIALNET_USERDISCONNECTED"},
    {4, "DIALNET_INVALID"},
    {5, "DIALNET_UNKNOWNERROR"},
    {6, "DIALNET_KEEPCONNECTED"},
    {0, "NETERR_TRANS_FAIL"},
    {1, "NETERR_TRANS_LOGIN"},
    {2, "NETERR_TRANS_INVALIDAPN"},
    {3, "NETERR_TRANS_WLANAUTOCONNCLOSED"},
    {4, "NETERR_TRANS_PASSWORD"},
    {5, "NETERR_TRANS_SHOWNETSETTING"},
    {6, "NETERR_TRANS_DATACONNECTED"},
    {0, nullptr},
};

// The table ends at the null pair, which marks the end of the function list.
const ScriptFunction kSystemNetworkFunctions[] = {
    {"NetworkStart", NetworkStart},
    {"NetworkStop", NetworkStop},
    {"QueryAutoPassword", QueryAutoPassword},
    {"SetCMCCAccount", SetCMCCAccount},
    {"GetNetworkStatus", GetNetworkStatus},
    {"WLanSetWifiEnable", WLanSetWifiEnable},
    {"WLanIsSwitchOn", WLanIsSwitchOn},
    {"WLanGetAvailable", WLanGetAvailable},
    {"WLanGetInUse", WLanGetInUse},
    {"WLanIsPortal", WLanIsPortal},
    {"WLanHaveLogin", WLanHaveLogin},
    {"WLanSetUrl", WLanSetUrl},
    {"GetCurrentAPNType", GetCurrentAPNType},
    {"GetAirplaneMode", GetAirplaneMode},
    {"ShowNetSetting", ShowNetSetting},
    {"ShowDataConnectionSwitchSetting", ShowDataConnectionSwitchSetting},
    {"GetDataConnectionSwitchState", GetDataConnectionSwitchState},
    {"GetCurNetworkType", GetCurNetworkType},
    {"GetLocalHostIP", GetLocalHostIP},
    {"StartFlux", StartFlux},
    {"GetRxFlux", GetRxFlux},
    {"GetTxFlux", GetTxFlux},
    {"OpenSettingForType", OpenSettingForType},
    {"GetTelephonyxG", GetTelephonyxG},
    {"NeedCallCharge", NeedCallCharge},
    {"GetSignalStrength", GetSignalStrength},
    {"GetGSMCellId", GetGSMCellId},
    {"GetMacAddress", GetMacAddress},
    {nullptr, nullptr},
};
