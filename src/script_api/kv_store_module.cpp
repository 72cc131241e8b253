// The key/value store module: named stores that every page shares, with
// numbers, integers, texts and table copies under text keys, and their XML
// files.
#include <cstring>

#include "engine/script/kv_store.h"
#include "engine/script/lua_table_data.h"
#include "engine/script/lua_port.h"
#include "engine/script/script_charge.h"
#include "platform/files/protected_path.h"
#include "platform/text/str.h"
#include "script_api/binding/binding.h"
#include "script_api/binding/binding_modules.h"
#include "script_api/binding/lua_table_copy.h"

namespace {

// The first two arguments of most store functions: the store (null when the
// handle names no live store) and the key.
struct StoreKey {
    RegisterStore* store;
    const char* key;
};
StoreKey ReadStoreKey(lua_State* L) {
    RegisterStore* store = Arg_Store(L, 1);
    return StoreKey{store, Arg_Text(L, 2)};
}

// name -> store handle, and true when this call made the store.
int registerCreate(lua_State* L) {
    const char* name = Arg_Text(L, 1);
    int existed = 0;
    // A new store and its copy of the name are charged to the page's
    // application as they are made (app_ledger.h), room asked for first. A
    // store that cannot be made is the memory error, as for any value the
    // stores cannot take: handle 0 would let the page's sets and its save go
    // on as if they were kept, and the save would write nothing of them.
    if (name && !RegisterStoreSet_Has(name) &&
        !ScriptCharge_MakeRoom(Binding_HostState(L), static_cast<uint64_t>(Str_Len(name)) + 1))
        return LuaPort_MemoryError(L);
    RegisterStore* store = RegisterStoreSet_Acquire(name, &existed);
    if (!store) return LuaPort_MemoryError(L);
    Push_Handle(L, store);
    lua_pushboolean(L, !existed);
    return 2;
}

int registerRelease(lua_State* L) {
    RegisterStoreSet_Release(Arg_Text(L, 1));
    return 0;
}

// store, path [, clear]. A file that did not load has left the store as it
// was, and the file as it is; only a load stopped by the call's time is a
// script error.
int registerLoad(lua_State* L) {
    RegisterStore* store = Arg_Store(L, 1);
    const char* path = Arg_Text(L, 2);
    bool clear = Arg_OptInteger(L, 3, 0) != 0;
    if (!store) return 0;
    if (clear) RegisterStore_Clear(store);
    WChar wide[kBindingPathUnits];
    if (!Binding_ToWide(path, wide, kBindingPathUnits) || RegisterStore_Load(store, wide)) return 0;
    LuaPort_CheckBudget(L);
    return 0;
}

// store, path. A page may not write a protected file, nor a store file
// longer than a load reads (the old file stays). A file the system does not
// let the engine write is a script error, the old file kept: a save that
// wrote nothing never passes for one that did.
int registerSave(lua_State* L) {
    RegisterStore* store = Arg_Store(L, 1);
    const char* path = Arg_Text(L, 2);
    WChar wide[kBindingPathUnits];
    if (!store || !Binding_ToWide(path, wide, kBindingPathUnits) ||
        !ProtectedPath_ResolveForPageWrite(wide, nullptr, 0))
        return 0;
    int error = 0;
    switch (RegisterStore_SaveAs(store, wide, &error)) {
        case RegisterSaveOutcome::kNoMemory: return LuaPort_MemoryError(L);
        case RegisterSaveOutcome::kNotWritten:
            return luaL_error(L, "registerSave: %s: %s", path, std::strerror(error));
        default: return 0;
    }
}

int registerRemove(lua_State* L) {
    StoreKey at = ReadStoreKey(L);
    RegisterStore_Remove(at.store, at.key);
    return 0;
}

int registerClear(lua_State* L) {
    RegisterStore_Clear(Arg_Store(L, 1));
    return 0;
}

// A key the stores have no room for is a script error (the texts and tables
// below say the same).
void RequireRoom(lua_State* L, const StoreKey& at, uint64_t bytes, const char* function) {
    if (at.store && !RegisterStore_Room(at.store, at.key, bytes))
        luaL_error(L, "%s: the value does not fit in the key/value stores", function);
}

// Room in the page's application for a value of bytes under the key (and
// the key's record when it is new), asked for before the store copies
// anything: the garbage of its kept pages is collected and they are
// released first. Without it the setter raises the memory error, and the
// key keeps its value.
void RequireMemory(lua_State* L, const StoreKey& at, uint64_t bytes) {
    if (!at.store) return;
    if (RegisterStore_GetType(at.store, at.key) == RegisterValue::kNone)
        bytes += RegisterStore_RecordBytes(at.key);
    if (bytes && !ScriptCharge_MakeRoom(Binding_HostState(L), bytes)) LuaPort_MemoryError(L);
}

// A value the store could not take for memory is the memory error: a setter
// that did nothing never passes for one that stored.
int registerSetNumber(lua_State* L) {
    StoreKey at = ReadStoreKey(L);
    double value = Arg_Number(L, 3);
    RequireRoom(L, at, 0, "registerSetNumber");
    RequireMemory(L, at, 0);
    if (at.store && !RegisterStore_PutNumber(at.store, at.key, value)) return LuaPort_MemoryError(L);
    return 0;
}

int registerGetNumber(lua_State* L) {
    StoreKey at = ReadStoreKey(L);
    lua_pushnumber(L, RegisterStore_GetNumber(at.store, at.key));
    return 1;
}

int registerSetInteger(lua_State* L) {
    StoreKey at = ReadStoreKey(L);
    int64_t value = Arg_Integer(L, 3);
    RequireRoom(L, at, 0, "registerSetInteger");
    RequireMemory(L, at, 0);
    if (at.store && !RegisterStore_PutInteger(at.store, at.key, value)) return LuaPort_MemoryError(L);
    return 0;
}

int registerGetInteger(lua_State* L) {
    StoreKey at = ReadStoreKey(L);
    lua_pushinteger(L, static_cast<lua_Integer>(RegisterStore_GetInteger(at.store, at.key)));
    return 1;
}

// A text or table past what stores may hold is a script error; the key keeps
// its value. A text is kept byte for byte, 0 bytes included.
int registerSetString(lua_State* L) {
    StoreKey at = ReadStoreKey(L);
    size_t length = 0;
    const char* text = Arg_Text(L, 3, &length);
    const uint64_t bytes = static_cast<uint64_t>(length) + 1;
    if (at.store && !RegisterStore_Room(at.store, at.key, bytes))
        return luaL_error(L, "registerSetString: the text does not fit in the key/value stores");
    RequireMemory(L, at, bytes);
    if (at.store && !RegisterStore_SetBytes(at.store, at.key, text, length))
        return LuaPort_MemoryError(L);
    return 0;
}

// The store's own text, pushed without changing its owner. A number whose
// text form finds no memory is no empty text.
int registerGetString(lua_State* L) {
    StoreKey at = ReadStoreKey(L);
    uint64_t length = 0;
    const char* text = RegisterStore_GetString(at.store, at.key, &length);
    if (!text) {
        const int64_t type = RegisterStore_GetType(at.store, at.key);
        if (type == RegisterValue::kNumber || type == RegisterValue::kInteger)
            return LuaPort_MemoryError(L);
    }
    lua_pushlstring(L, text ? text : "", static_cast<size_t>(length));
    return 1;
}

// store, key, name of a global: the global's table is copied and kept.
int registerSetTable(lua_State* L) {
    StoreKey at = ReadStoreKey(L);
    const char* name = Arg_Text(L, 3);
    // Fetched before anything is allocated: a metamethod of the globals
    // table may raise an error.
    lua_getfield(L, LUA_GLOBALSINDEX, name);
    RequireMemory(L, at, 0);
    LuaTableData* copy = nullptr;
    const LuaTableCopy made = LuaTableData_FromTable(L, nullptr, &copy);
    if (made == LuaTableCopy::kTooLarge ||
        (copy && at.store && !RegisterStore_Room(at.store, at.key, copy->bytes))) {
        delete copy;
        return luaL_error(L, "registerSetTable: the table does not fit in the key/value stores");
    }
    // Part of a table is not the table: a copy that ran out of memory is
    // not stored, and neither is one whose key's record cannot be made.
    if (made == LuaTableCopy::kNoMemory) return LuaPort_MemoryError(L);
    // Without a store the copy comes straight back.
    LuaTableData* back = RegisterStore_SetTable(at.store, at.key, copy);
    const bool refused = at.store && back == copy;
    delete back;
    if (refused) return LuaPort_MemoryError(L);
    return 0;
}

int registerGetTable(lua_State* L) {
    StoreKey at = ReadStoreKey(L);
    LuaTableData_Push(L, RegisterStore_GetTable(at.store, at.key));
    return 1;
}

int registerTrace(lua_State*) {
    RegisterStoreSet_Trace(GetRegisterStoreSet());
    return 0;
}

const ScriptFunction kFunctions[] = {
    {"registerCreate", registerCreate},
    {"registerRelease", registerRelease},
    {"registerLoad", registerLoad},
    {"registerSave", registerSave},
    {"registerRemove", registerRemove},
    {"registerClear", registerClear},
    {"registerSetNumber", registerSetNumber},
    {"registerGetNumber", registerGetNumber},
    {"registerSetInteger", registerSetInteger},
    {"registerGetInteger", registerGetInteger},
    {"registerSetString", registerSetString},
    {"registerGetString", registerGetString},
    {"registerSetTable", registerSetTable},
    {"registerGetTable", registerGetTable},
    {"registerTrace", registerTrace},
    {nullptr, nullptr},
};

int Open(lua_State* L) { return Binding_OpenModule(L, nullptr, kFunctions); }

void Exit() { FreeRegisterStoreSet(); }

}  // namespace

const ScriptModule kKvStoreModule = {"key/value store", Open, nullptr, Exit};
