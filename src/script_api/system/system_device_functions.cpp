// The system module's device functions: contacts and call history, messages,
// scheduled notices, device settings, vibration, the clipboard, features this
// platform lacks (fixed answers), the background file search and the
// database table reader. Everything goes through the device port.
#include "engine/script/lua_port.h"
#include "engine/script/script.h"
#include "graphics/core/app_ledger.h"
#include "platform/base/mem.h"
#include "platform/component/component.h"
#include "platform/port/port_fixed.h"
#include "platform/port/port_request.h"
#include "platform/port/port_services.h"
#include "platform/port/sys_info.h"
#include "platform/text/str.h"
#include "platform/text/utf8_cut.h"
#include "script_api/binding/script_meter.h"
#include "script_api/binding/script_target.h"
#include "script_api/system/system_tables.h"

namespace {

constexpr int64_t kAppointmentUnits = 32;       // 31 units and the terminator
constexpr int64_t kAppointmentLinkUnits = 512;  // 511 units
constexpr int64_t kRecordPathUnits = 512;
constexpr int64_t kSearchFolderUnits = 256;
constexpr int64_t kSearchExtensionUnits = 10;
constexpr int64_t kHitPathBytes = 513;  // 512 bytes of UTF-8
// The table the reader makes is presized for at most this many rows, however
// many the script asks for.
constexpr int kPresizedRows = 1024;
// What a row's table and a call for one cell cost in the engine's meter's
// units (LuaPort_Work); a cell's text costs its length on top.
constexpr size_t kRowUnits = 64;
constexpr size_t kCellUnits = 256;

void PushTextOrNil(lua_State* L, const WChar* text) {
    if (text)
        Push_WText(L, text);
    else
        lua_pushnil(L);
}

// A script text as UTF-16 in the buffer; false (buffer empty) when it does
// not fit whole.
bool Wide(lua_State* L, int n, WChar* buffer, int64_t units) {
    return Binding_ToWide(Arg_Text(L, n), buffer, units);
}

// ---- Contacts, call history, messages and notices ----

// The shell counts the people of the address book in this call (whether the
// export must run again): the count is metered and its memory charged to
// the page, so a book of any size stops at the deadline or the ceiling.
int GetContacts(lua_State* L) {
    ScriptMeter meter;
    ScriptMeter_Init(&meter, L);
    Contacts_RequestMetered(&meter.meter);
    ScriptMeter_RaiseIfStopped(L, &meter, "GetContacts", "address book");
    lua_pushnil(L);
    return 1;
}

int GetSearchContacts(lua_State* L) {
    WChar text[kBindingPathUnits];
    Wide(L, 1, text, kBindingPathUnits);
    Contacts_Search(text);
    return 0;
}

int GetEachContactsGroupInfo(lua_State* L) {
    WChar text[kBindingPathUnits];
    Wide(L, 1, text, kBindingPathUnits);
    Contacts_GetGroupInfo(text);
    return 0;
}

int GetContactsGroup(lua_State*) {
    Contacts_GetGroups();
    return 0;
}

int AddContact(lua_State* L) {
    WChar name[kBindingPathUnits], number[kBindingPathUnits];
    Wide(L, 1, name, kBindingPathUnits);
    Wide(L, 2, number, kBindingPathUnits);
    Contacts_Add(name, number);
    return 0;
}

int DeleteContact(lua_State* L) {
    WChar text[kBindingPathUnits];
    Wide(L, 1, text, kBindingPathUnits);
    Contacts_Delete(text);
    return 0;
}

int EditContact(lua_State* L) {
    WChar a[kBindingPathUnits], b[kBindingPathUnits], c[kBindingPathUnits], d[kBindingPathUnits];
    Wide(L, 1, a, kBindingPathUnits);
    Wide(L, 2, b, kBindingPathUnits);
    Wide(L, 3, c, kBindingPathUnits);
    Wide(L, 4, d, kBindingPathUnits);
    Contacts_Edit(a, b, c, d);
    return 0;
}

// The call history grows with its database: it is read row by row, metered,
// and its text is charged to the page as it grows, so that the read stops
// at the deadline or at the page's ceiling inside the call.
int GetCallHistories(lua_State* L) {
    ScriptMeter meter;
    ScriptMeter_Init(&meter, L);
    char* text = CallHistory_GetMetered(&meter.meter);
    // Given back before the push, which may raise: the state charges its
    // own copy of the text.
    ScriptMeter_RaiseIfStopped(L, &meter, "GetCallHistories", "call history");
    if (text)
        Push_BuiltText(L, text);
    else
        lua_pushnil(L);
    return 1;
}

int DeleteSingleCallHistory(lua_State* L) {
    CallHistory_DeleteOne(Str_ToInt(Arg_Text(L, 1)));
    return 0;
}

int DeleteAllCallHistories(lua_State*) {
    CallHistory_DeleteAll();
    return 0;
}

// recipients, body [, mode]
int SendSMS(lua_State* L) {
    WChar recipients[kBindingPathUnits * 4];
    bool fits = Wide(L, 1, recipients, kBindingPathUnits * 4);
    const char* body = Arg_Text(L, 2);
    if (Arg_Given(L, 3)) Arg_Text(L, 3);  // "hidden" or not: no effect here
    lua_pushboolean(L, fits && Sys_SendSms(0, recipients, body) != 0);
    return 1;
}

int SendMMS(lua_State* L) {
    WChar texts[5][kBindingPathUnits];
    for (int i = 0; i < 5; ++i) Wide(L, i + 1, texts[i], kBindingPathUnits);
    Sys_SendMMS(texts[0], texts[1], texts[2], texts[3], texts[4]);
    return 0;
}

int SetNotification(lua_State* L) {
    int64_t kind = Arg_Integer(L, 1);
    WChar text[kBindingPathUnits];
    Wide(L, 2, text, kBindingPathUnits);
    Sys_SetNotification(kind, text);
    return 0;
}

// delay, id, body, link: all non-empty. The body is what the notice shows
// and keeps its first 31 units; the delay, the id and the link would name
// another time, notice or address when cut, so they must fit whole.
int AppendAppointment(lua_State* L) {
    WChar delay[kAppointmentUnits], id[kAppointmentUnits], body[kAppointmentUnits];
    WChar link[kAppointmentLinkUnits];
    bool ok = Wide(L, 1, delay, kAppointmentUnits);
    ok = Wide(L, 2, id, kAppointmentUnits) && ok;
    Binding_ToWideCut(Arg_Text(L, 3), body, kAppointmentUnits);
    ok = Wide(L, 4, link, kAppointmentLinkUnits) && ok;
    ok = ok && delay[0] && id[0] && body[0] && link[0];
    lua_pushboolean(L, ok && Sys_AppendAppointment(id, delay, body, link) != 0);
    return 1;
}

int DeleteAppointment(lua_State* L) {
    WChar id[kAppointmentUnits];
    bool ok = Wide(L, 1, id, kAppointmentUnits) && id[0];
    lua_pushboolean(L, ok && Sys_DeleteAppointment(id) != 0);
    return 1;
}

// ---- Device settings ----

// item, value
int ConfigMachine(lua_State* L) {
    int64_t item = Arg_Integer(L, 1);
    int result = 0;
    switch (item) {
        case 0:
            result = Sys_SetBrightness(Arg_Integer(L, 2));
            break;
        case 1:
            result = Sys_SetSoundProfile(Arg_Integer(L, 2));
            break;
        case 2:
            result = Sys_SetConfigItem2(Arg_Integer(L, 2));
            break;
        case 3:
            result = Sys_SetBluetoothState(Arg_Integer(L, 2) != 0);
            break;
        case 4:
        case 5: {
            WChar text[kBindingPathUnits];
            Wide(L, 2, text, kBindingPathUnits);
            result = item == 4 ? Sys_SetInputMethod(text) : Sys_SetLanguage(text);
            break;
        }
        case 6:
            result = Sys_SetVolume(Arg_Integer(L, 2));
            break;
        default:
            break;
    }
    if (result != 0) {
        lua_pushinteger(L, result);
        return 1;
    }
    if (!Sys_HasSystemSettings()) {
        lua_pushinteger(L, 0);
        return 1;
    }
    Sys_OpenSystemSettings(static_cast<int>(item));
    lua_pushinteger(L, static_cast<lua_Integer>(Arg_Integer(L, Arg_Count(L))));
    return 1;
}

int PushUnlessUnknown(lua_State* L, int value) {
    if (value == -1)
        lua_pushnil(L);
    else
        lua_pushinteger(L, value);
    return 1;
}

int GetConfigMachine(lua_State* L) {
    switch (Arg_Integer(L, 1)) {
        case 0:
            return PushUnlessUnknown(L, Sys_GetBrightness());
        case 1:
            return PushUnlessUnknown(L, Sys_GetSoundProfile());
        case 2:
            return PushUnlessUnknown(L, Sys_GetConfigItem2());
        case 3:
            lua_pushinteger(L, Sys_GetBluetoothState());
            return 1;
        case 4:
            PushTextOrNil(L, Sys_GetInputMethod());
            return 1;
        case 5:
            PushTextOrNil(L, Sys_GetLanguage());
            return 1;
        case 6:
            lua_pushinteger(L, Sys_GetVolume());
            return 1;
        default:
            lua_pushnil(L);
            return 1;
    }
}

int GetSysVolume(lua_State* L) {
    lua_pushinteger(L, Sys_GetVolume());
    return 1;
}

int SetSysVolume(lua_State* L) {
    Sys_SetVolume(Arg_Integer(L, 1));
    return 0;
}

int GetBluetoothState(lua_State* L) {
    lua_pushinteger(L, Sys_GetBluetoothState());
    return 1;
}

int SetBluetoothState(lua_State* L) {
    Sys_SetBluetoothState(Arg_Integer(L, 1));
    return 0;
}

int GetLanguage(lua_State* L) {
    Push_WText(L, Sys_GetLanguage());
    return 1;
}

int GetInputMethod(lua_State* L) {
    Push_WText(L, Sys_GetInputMethod());
    return 1;
}

int SetLanguage(lua_State* L) {
    WChar text[kBindingPathUnits];
    Wide(L, 1, text, kBindingPathUnits);
    lua_pushinteger(L, Sys_SetLanguage(text));
    return 1;
}

int SetInputMethod(lua_State* L) {
    WChar text[kBindingPathUnits];
    Wide(L, 1, text, kBindingPathUnits);
    lua_pushinteger(L, Sys_SetInputMethod(text));
    return 1;
}

int Vibrate(lua_State* L) {
    if (Arg_Given(L, 1)) Arg_Integer(L, 1);
    Sys_Vibrate();
    return 0;
}

int GetHeadsetStatus(lua_State* L) {
    lua_pushinteger(L, Sys_GetHeadsetStatus());
    return 1;
}

int MakeRecord(lua_State* L) {
    WChar path[kRecordPathUnits];
    Wide(L, 1, path, kRecordPathUnits);
    Sys_MakeRecord(path);
    lua_pushboolean(L, 1);
    return 1;
}

int StopRecorder(lua_State*) {
    Sys_StopRecorder();
    return 0;
}

// text: the clipboard holds it from now on. A copy the page's ceiling
// refused is the memory error: the clipboard keeps what it had, and the
// page hears that its text was not put there.
int SetClipBoardData(lua_State* L) {
    const uint64_t refusals = AppLedger_Refusals().count;
    WChar* text = Str_Utf8ToWDup(Arg_Text(L, 1));
    if (text) Sys_SetClipboardText(text);
    Mem_Free(text);
    if (AppLedger_Refusals().count != refusals) return LuaPort_MemoryError(L);
    return 0;
}

int GetClipBoardData(lua_State* L) {
    Push_BuiltWText(L, Sys_GetClipboardText());
    return 1;
}

int GetPhoneNumber(lua_State* L) {
    PushTextOrNil(L, Sys_GetPhoneNumber());
    return 1;
}

int GetSimOperator(lua_State* L) {
    PushTextOrNil(L, Sys_GetSimOperator());
    return 1;
}

// ---- Features this platform lacks ----

int SetSpamCondition(lua_State* L) {
    WChar kind[kBindingPathUnits], condition[kBindingPathUnits];
    Wide(L, 1, kind, kBindingPathUnits);
    Wide(L, 2, condition, kBindingPathUnits);
    Sys_SetSpamCondition(kind, condition);
    return 0;
}

int GetSpamCondition(lua_State* L) {
    WChar kind[kBindingPathUnits];
    Wide(L, 1, kind, kBindingPathUnits);
    PushTextOrNil(L, Sys_GetSpamCondition(kind));
    return 1;
}

int SetSpamState(lua_State* L) {
    Sys_SetSpamState(Arg_Integer(L, 1));
    return 0;
}

int GetSpamState(lua_State* L) {
    lua_pushboolean(L, Sys_GetSpamState() != 0);
    return 1;
}

int SetSpamNotifyStyle(lua_State* L) {
    WChar kind[kBindingPathUnits];
    Wide(L, 1, kind, kBindingPathUnits);
    Sys_SetSpamNotifyStyle(kind, Arg_Integer(L, 2));
    return 0;
}

int GetSpamNotifyStyle(lua_State* L) {
    WChar kind[kBindingPathUnits];
    Wide(L, 1, kind, kBindingPathUnits);
    lua_pushboolean(L, Sys_GetSpamNotifyStyle(kind) != 0);
    return 1;
}

template <void (*Setter)(const WChar*)>
int SetText(lua_State* L) {
    WChar text[kBindingPathUnits];
    Wide(L, 1, text, kBindingPathUnits);
    Setter(text);
    return 0;
}

template <const WChar* (*Getter)()>
int GetText(lua_State* L) {
    PushTextOrNil(L, Getter());
    return 1;
}

int SetSMSRecorderStartUp(lua_State* L) {
    Sys_SetSMSRecorderStartUp(Arg_Integer(L, 1));
    return 0;
}

int GetSMSRecorderStartUp(lua_State* L) {
    lua_pushboolean(L, Sys_GetSMSRecorderStartUp() != 0);
    return 1;
}

// ---- Background file search ----

// The target of the one running search; a new search replaces it.
ScriptTarget* g_searchTarget = nullptr;

void DropSearchTarget() {
    ScriptTarget_Free(g_searchTarget);
    g_searchTarget = nullptr;
}

void OnFileHit(FileSearchRequest*, void* user, const FileSearchHit* hit) {
    auto* target = static_cast<ScriptTarget*>(user);
    if (target != g_searchTarget || !hit) return;  // a search replaced since
    if (CScript* host = ScriptTarget_Host(target)) {
        char path[kHitPathBytes] = {};
        char* utf8 = hit->path ? WStr_ToUtf8Dup(hit->path) : nullptr;
        Utf8_CopyCut(path, kHitPathBytes, utf8 ? utf8 : "");
        Mem_Free(utf8);
        host->CallFunction_StringInt3(target->callback, path, static_cast<int>(hit->size),
                                      static_cast<int>(hit->percent), static_cast<int>(hit->done));
    }
    // The callback may have started a new search; this one ends with its
    // last answer.
    if (hit->done && target == g_searchTarget) DropSearchTarget();
}

// folder, extension, callback name
int FileExplore(lua_State* L) {
    WChar folder[kSearchFolderUnits], extension[kSearchExtensionUnits];
    bool ok = Wide(L, 1, folder, kSearchFolderUnits);
    ok = Wide(L, 2, extension, kSearchExtensionUnits) && ok;
    const char* callback = Arg_Text(L, 3);
    if (!ok) return 0;
    ScriptTarget* target = ScriptTarget_New(L, callback);
    // A search whose answers have nowhere to go is not begun: the page
    // hears why rather than waiting for them.
    if (!target) return LuaPort_MemoryError(L);
    DropSearchTarget();
    g_searchTarget = target;
    FileSearchDescriptor descriptor{folder, extension, target, OnFileHit};
    if (!Sys_FileExplore(&descriptor)) DropSearchTarget();
    return 0;
}

int CancelFileExplore(lua_State*) {
    Sys_CancelFileExplore();
    DropSearchTarget();
    return 0;
}

// ---- Database table reader ----

int64_t MethodId(CToy* instance, const WChar* name) {
    int64_t id = -1;
    if (!Component_GetIDsOfNames(instance, name, 1, &id)) return -1;
    return id;
}

// A table read cell by cell: what the protected read needs and tells.
struct TableRead {
    CToy* instance;
    int64_t rows;
    int64_t columns;
    int presize;
    int64_t getValue;
    _tagDISPPARAMS* params;
    bool spent;  // the deadline stopped the read
    bool gone;   // the instance went during a call
};

char g_tableKey;

// Builds {row = {column = text}} and leaves it in the registry (a protected
// call of the C API keeps no results). The rows and columns are the page's
// numbers, each cell a call into the component: the read looks at the
// frame's deadline cell by cell, and the answer grows in the page's state,
// whose ceiling may stop it with the memory error.
int ReadRows(lua_State* L) {
    auto* read = static_cast<TableRead*>(lua_touserdata(L, 1));
    _tagVARIANT* values = read->params->values;
    lua_pushlightuserdata(L, &g_tableKey);
    lua_createtable(L, read->presize, 0);
    for (int64_t r = 1; r <= read->rows && !read->spent; ++r) {
        lua_createtable(L, 0, 0);
        read->spent = LuaPort_WorkSpent(kRowUnits);
        for (int64_t c = 1; c <= read->columns && !read->spent; ++c) {
            Variant_SetLong(&values[3], r);
            Variant_SetLong(&values[4], c);
            Variant_Clear(&values[5]);
            values[5].type = kVarUtf8;
            _tagVARIANT result{};
            Component_Invoke(read->instance, read->getValue, read->params, &result);
            size_t units = kCellUnits;
            if (result.type == kVarLong && result.llVal != 0 && values[5].type == kVarUtf8) {
                lua_pushstring(L, values[5].szVal ? values[5].szVal : "");
                units += lua_objlen(L, -1);
                lua_rawseti(L, -2, static_cast<int>(c));
            }
            // The instance may have gone during the call.
            if (!Component_IsLive(read->instance)) break;
            read->spent = LuaPort_WorkSpent(units);
        }
        lua_rawseti(L, -2, static_cast<int>(r));
        if (!Component_IsLive(read->instance)) {
            read->gone = true;
            break;
        }
    }
    lua_rawset(L, LUA_REGISTRYINDEX);
    return 0;
}

// component, table handle, rows, columns -> {row = {column = text}}. The
// component is told to free its table however the read ends: whole, at the
// frame's deadline (then the time error) or at the page's memory ceiling
// (then the memory error).
int Sqlite3ReadTable(lua_State* L) {
    CToy* instance = Arg_Component(L, 1);
    int64_t table = Arg_Integer(L, 2);
    int64_t rows = Arg_Integer(L, 3);
    int64_t columns = Arg_Integer(L, 4);
    int presize = rows > kPresizedRows ? kPresizedRows : (rows > 0 ? static_cast<int>(rows) : 0);
    if (!instance || table == 0 || rows < 1 || columns < 1) {
        lua_createtable(L, presize, 0);
        return 1;
    }
    _tagVARIANT values[6] = {};
    Variant_SetObject(&values[0], reinterpret_cast<void*>(static_cast<intptr_t>(table)));
    Variant_SetLong(&values[1], rows);
    Variant_SetLong(&values[2], columns);
    _tagDISPPARAMS params{6, values};
    TableRead read{instance, rows, columns, presize, MethodId(instance, u"GetValueByIndex"),
                   &params, false, false};
    if (read.getValue < 0) read.rows = 0;
    const int failed = lua_cpcall(L, ReadRows, &read);
    if (!read.gone) {
        int64_t freeTable = MethodId(instance, u"Sqlite3FreeTable");
        if (freeTable >= 0) {
            _tagVARIANT result{};
            Component_Invoke(instance, freeTable, &params, &result);
        }
    }
    if (failed) return lua_error(L);
    lua_pushlightuserdata(L, &g_tableKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    lua_pushlightuserdata(L, &g_tableKey);
    lua_pushnil(L);
    lua_rawset(L, LUA_REGISTRYINDEX);
    // A read the deadline stopped ends with the time error.
    if (read.spent) LuaPort_CheckBudget(L);
    return 1;
}

}  // namespace

const ScriptFunction kSystemDeviceFunctions[] = {
    {"GetContacts", GetContacts},
    {"GetSearchContacts", GetSearchContacts},
    {"GetEachContactsGroupInfo", GetEachContactsGroupInfo},
    {"GetContactsGroup", GetContactsGroup},
    {"AddContact", AddContact},
    {"DeleteContact", DeleteContact},
    {"EditContact", EditContact},
    {"GetCallHistories", GetCallHistories},
    {"DeleteSingleCallHistory", DeleteSingleCallHistory},
    {"DeleteAllCallHistories", DeleteAllCallHistories},
    {"SendSMS", SendSMS},
    {"SendMMS", SendMMS},
    {"SetNotification", SetNotification},
    {"AppendAppointment", AppendAppointment},
    {"DeleteAppointment", DeleteAppointment},
    {"ConfigMachine", ConfigMachine},
    {"GetConfigMachine", GetConfigMachine},
    {"GetSysVolume", GetSysVolume},
    {"SetSysVolume", SetSysVolume},
    {"GetBluetoothState", GetBluetoothState},
    {"SetBluetoothState", SetBluetoothState},
    {"GetLanguage", GetLanguage},
    {"GetInputMethod", GetInputMethod},
    {"SetLanguage", SetLanguage},
    {"SetInputMethod", SetInputMethod},
    {"Vibrate", Vibrate},
    {"GetHeadsetStatus", GetHeadsetStatus},
    {"MakeRecord", MakeRecord},
    {"StopRecorder", StopRecorder},
    {"SetClipBoardData", SetClipBoardData},
    {"GetClipBoardData", GetClipBoardData},
    {"GetPhoneNumber", GetPhoneNumber},
    {"GetSimOperator", GetSimOperator},
    {"SetSpamCondition", SetSpamCondition},
    {"GetSpamCondition", GetSpamCondition},
    {"SetSpamState", SetSpamState},
    {"GetSpamState", GetSpamState},
    {"SetSpamNotifyStyle", SetSpamNotifyStyle},
    {"GetSpamNotifyStyle", GetSpamNotifyStyle},
    {"SetListenPhoneNumber", SetText<Sys_SetListenPhoneNumber>},
    {"SetListenPhoneText", SetText<Sys_SetListenPhoneText>},
    {"SetSMSRecorderName", SetText<Sys_SetSMSRecorderName>},
    {"GetListenPhoneNumber", GetText<Sys_GetListenPhoneNumber>},
    {"GetListenPhoneText", GetText<Sys_GetListenPhoneText>},
    {"GetSMSRecorderName", GetText<Sys_GetSMSRecorderName>},
    {"SetSMSRecorderStartUp", SetSMSRecorderStartUp},
    {"GetSMSRecorderStartUp", GetSMSRecorderStartUp},
    {"FileExplore", FileExplore},
    {"CancelFileExplore", CancelFileExplore},
    {"Sqlite3ReadTable", Sqlite3ReadTable},
    {nullptr, nullptr},
};

// The running search's target goes with the system module (engine stop).
void SystemDevice_Exit() {
    Sys_CancelFileExplore();
    DropSearchTarget();
}
