// The key/value stores in memory: the store set, holders, and the values with
// their conversions between numbers, integers and texts.
#include "engine/script/kv_store.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "engine/script/lua_table_data.h"
#include "graphics/core/engine_state.h"
#include "platform/base/mem.h"
#include "platform/containers/hash_table.h"
#include "platform/text/str.h"

namespace {

CHashTable* g_storeSet = nullptr;
// The bytes of every record, key, text and table copy that a store holds.
uint64_t g_valueBytes = 0;
// Application name -> RegisterAccount*, for the applications that hold
// something in the stores.
CHashTable* g_accounts = nullptr;

}  // namespace

struct RegisterAccount {
    const char* name;  // the key of its entry in g_accounts
    uint64_t bytes;
};

namespace {

int FreeAccount(void* account) {
    Mem_Free(account);
    return 1;
}

// The account of the application now current, made when missing; null
// without memory.
RegisterAccount* CurrentAccount() {
    CEngineState* engine = CEngineState::PeekInstance();
    const char* name = engine && engine->m_appName ? engine->m_appName : "";
    // The accounts are the engine's record of what the stores hold.
    MemNoCharge own;
    if (!g_accounts) g_accounts = CHashTable::Create(CHashTable::kKeyText, FreeAccount);
    if (!g_accounts) return nullptr;
    if (auto* account = static_cast<RegisterAccount*>(g_accounts->Lookup(name))) return account;
    auto* account = static_cast<RegisterAccount*>(Mem_Calloc(1, sizeof(RegisterAccount)));
    if (!account) return nullptr;
    account->name = static_cast<const char*>(g_accounts->SetAtGetKey(name, account));
    if (!account->name) {
        Mem_Free(account);
        return nullptr;
    }
    return account;
}

// What the current application holds; 0 when it holds nothing.
uint64_t CurrentBytes() {
    CEngineState* engine = CEngineState::PeekInstance();
    const char* name = engine && engine->m_appName ? engine->m_appName : "";
    auto* account = g_accounts ? static_cast<RegisterAccount*>(g_accounts->Lookup(name)) : nullptr;
    return account ? account->bytes : 0;
}

void Charge(RegisterAccount* account, uint64_t bytes) {
    account->bytes += bytes;
    g_valueBytes += bytes;
}

// An account that holds nothing any more goes, so names an application
// switches through leave nothing behind.
void Uncharge(RegisterAccount* account, uint64_t bytes) {
    account->bytes -= bytes;
    g_valueBytes -= bytes;
    if (account->bytes == 0 && g_accounts) g_accounts->RemoveKey(account->name);
}

// Whether an application holding held bytes may hold more.
bool Fits(uint64_t held, uint64_t more) {
    return held <= kRegisterApplicationBytes && more <= kRegisterApplicationBytes - held;
}

// A record with its key, as counted: the key, the record and the hash
// table's entry for it.
constexpr uint64_t kSlotOverhead = sizeof(RegisterValue) + 48;
uint64_t SlotBytes(const char* key) { return static_cast<uint64_t>(Str_Len(key)) + 1 + kSlotOverhead; }

uint64_t ValueBytes(const RegisterValue* v) {
    if (v->type == RegisterValue::kText && v->value.text) return v->length + 1;
    if (v->type == RegisterValue::kTable && v->value.table) return v->value.table->bytes;
    return 0;
}

void ClearValue(RegisterValue* v) {
    uint64_t bytes = ValueBytes(v);
    if (v->type == RegisterValue::kText) Mem_Free(v->value.text);
    if (v->type == RegisterValue::kTable) delete v->value.table;
    v->type = RegisterValue::kNone;
    v->value.integer = 0;
    v->length = 0;
    if (bytes) Uncharge(v->account, bytes);
}

int FreeValue(void* value) {
    auto* v = static_cast<RegisterValue*>(value);
    ClearValue(v);
    Uncharge(v->account, v->slotBytes);
    Mem_Free(v);
    return 1;
}

int FreeStore(void* store) {
    delete static_cast<RegisterStore*>(store);
    return 1;
}

RegisterValue* Find(RegisterStore* store, const char* key) {
    if (!store || !key || !store->m_values) return nullptr;
    return static_cast<RegisterValue*>(store->m_values->Lookup(key));
}

// The page changed the store: a file that did not load into it may be
// written over now.
void Changed(RegisterStore* store) {
    if (store) store->m_unloadedFile = static_cast<WChar*>(Mem_Free(store->m_unloadedFile));
}

// The record of a key, made (type 0) when missing, and counted with its
// value to the current application; null for a null store or key, no
// memory, or no room for a new record.
RegisterValue* Slot(RegisterStore* store, const char* key) {
    if (!store || !key || !store->m_values) return nullptr;
    RegisterAccount* account = CurrentAccount();
    if (!account) return nullptr;
    RegisterValue* v = Find(store, key);
    if (v) {
        if (v->account != account) {
            // Charged first, so the account is never empty in between.
            uint64_t bytes = v->slotBytes + ValueBytes(v);
            Charge(account, bytes);
            Uncharge(v->account, bytes);
            v->account = account;
        }
        return v;
    }
    uint64_t bytes = SlotBytes(key);
    if (Fits(account->bytes, bytes))
        v = static_cast<RegisterValue*>(Mem_Calloc(1, sizeof(RegisterValue)));
    if (v && !store->m_values->SetAtGetKey(key, v)) v = static_cast<RegisterValue*>(Mem_Free(v));
    if (!v) {
        if (account->bytes == 0) Uncharge(account, 0);
        return nullptr;
    }
    v->slotBytes = bytes;
    v->account = account;
    Charge(account, bytes);
    return v;
}

// A number or integer value becomes its text form; false when out of memory.
bool MakeText(RegisterValue* v) {
    if (v->type != RegisterValue::kNumber && v->type != RegisterValue::kInteger) return true;
    char small[64];
    int n = v->type == RegisterValue::kNumber
                ? std::snprintf(small, sizeof small, "%f", v->value.number)
                : std::snprintf(small, sizeof small, "%" PRId64, v->value.integer);
    if (n < 0) return false;
    auto* text = static_cast<char*>(Mem_Alloc(static_cast<uint64_t>(n) + 1));
    if (!text) return false;
    if (n < static_cast<int>(sizeof small))
        Mem_Copy(text, small, static_cast<uint64_t>(n) + 1);
    else  // "%f" of a very large number
        std::snprintf(text, static_cast<size_t>(n) + 1, "%f", v->value.number);
    v->type = RegisterValue::kText;
    v->value.text = text;
    v->length = static_cast<uint64_t>(n);
    Charge(v->account, static_cast<uint64_t>(n) + 1);
    return true;
}

// A private copy of length bytes of text with a 0 byte after them; null
// without memory.
char* CopyBytes(const char* text, uint64_t length) {
    auto* copy = static_cast<char*>(Mem_Alloc(length + 1));
    if (!copy) return nullptr;
    Mem_Copy(copy, text, length);
    copy[length] = 0;
    return copy;
}

}  // namespace

RegisterStore::RegisterStore()
    : m_holders(0),
      m_values(CHashTable::Create(CHashTable::kKeyText, FreeValue)),
      m_unloadedFile(nullptr) {}

RegisterStore::~RegisterStore() {
    delete m_values;
    Mem_Free(m_unloadedFile);
}

CHashTable* GetRegisterStoreSet() {
    // The set is the engine's, whichever page made it first; each store
    // and its entry are charged to the page that makes them.
    MemNoCharge own;
    if (!g_storeSet) g_storeSet = CHashTable::Create(CHashTable::kKeyText, FreeStore);
    return g_storeSet;
}

void FreeRegisterStoreSet() {
    delete g_storeSet;
    g_storeSet = nullptr;
    delete g_accounts;
    g_accounts = nullptr;
}

RegisterStore* RegisterStoreSet_Acquire(const char* name, int* existed) {
    if (existed) *existed = 0;
    if (!name) name = "";
    CHashTable* set = GetRegisterStoreSet();
    if (!set) return nullptr;
    auto* store = static_cast<RegisterStore*>(set->Lookup(name));
    if (store) {
        ++store->m_holders;
        if (existed) *existed = 1;
        return store;
    }
    store = new RegisterStore();
    if (!store || !store->m_values || !set->SetAtGetKey(name, store)) {
        delete store;
        return nullptr;
    }
    store->m_holders = 1;
    return store;
}

bool RegisterStoreSet_Has(const char* name) {
    return g_storeSet && g_storeSet->Lookup(name ? name : "") != nullptr;
}

void RegisterStoreSet_Release(const char* name) {
    if (!name) name = "";
    if (!g_storeSet) return;
    auto* store = static_cast<RegisterStore*>(g_storeSet->Lookup(name));
    if (store && --store->m_holders <= 0) g_storeSet->RemoveKey(name);
}

void RegisterStoreSet_Trace(CHashTable* set) {
    if (!set) return;
    CHashTable::Iteration stores;
    CHashTable::FirstEntry(&stores, set);
    while (auto* store = static_cast<RegisterStore*>(CHashTable::NextEntry(&stores, nullptr))) {
        if (!store->m_values) continue;
        CHashTable::Iteration values;
        CHashTable::FirstEntry(&values, store->m_values);
        while (auto* v = static_cast<RegisterValue*>(CHashTable::NextEntry(&values, nullptr)))
            MakeText(v);
    }
}

bool RegisterStore_PutNumber(RegisterStore* store, const char* key, double value) {
    RegisterValue* v = Slot(store, key);
    if (!v) return false;
    Changed(store);
    ClearValue(v);
    v->type = RegisterValue::kNumber;
    v->value.number = value;
    return true;
}

bool RegisterStore_PutInteger(RegisterStore* store, const char* key, int64_t value) {
    RegisterValue* v = Slot(store, key);
    if (!v) return false;
    Changed(store);
    ClearValue(v);
    v->type = RegisterValue::kInteger;
    v->value.integer = value;
    return true;
}

double RegisterStore_SetNumber(RegisterStore* store, const char* key, double value) {
    return RegisterStore_PutNumber(store, key, value) ? value : 0;
}

int64_t RegisterStore_SetInteger(RegisterStore* store, const char* key, int64_t value) {
    return RegisterStore_PutInteger(store, key, value) ? value : 0;
}

uint64_t RegisterStore_RecordBytes(const char* key) { return key ? SlotBytes(key) : 0; }

int64_t RegisterStore_GetType(RegisterStore* store, const char* key) {
    RegisterValue* v = Find(store, key);
    return v ? v->type : RegisterValue::kNone;
}

bool RegisterStore_Room(RegisterStore* store, const char* key, uint64_t bytes) {
    if (bytes > kRegisterValueBytes) return false;
    RegisterAccount* account = CurrentAccount();
    if (!account) return false;
    RegisterValue* v = Find(store, key);
    uint64_t held = account->bytes;
    if (v && v->account == account)
        held -= ValueBytes(v);
    else if (key)
        bytes += v ? v->slotBytes : SlotBytes(key);
    if (account->bytes == 0) Uncharge(account, 0);
    return Fits(held, bytes);
}

int RegisterStore_SetTexts(RegisterStore* store, char* const* keys, char* const* texts,
                           const uint64_t* lengths, int64_t count) {
    if (!store || !store->m_values || count < 0) return 0;
    // What the store holds after the last text of each key has replaced its
    // value: a key's present value and record stop counting to others, the
    // text and the record count to the current application. A key that comes
    // twice is counted at its first place, with its last text.
    auto lengthOf = [&](int64_t i) {
        return lengths ? lengths[i] : static_cast<uint64_t>(Str_Len(texts[i]));
    };
    // key -> 1 + the position of its last text
    CHashTable* last = CHashTable::Create(CHashTable::kKeyText, nullptr);
    if (!last) return 0;
    for (int64_t i = 0; i < count; ++i) {
        void* place = reinterpret_cast<void*>(static_cast<intptr_t>(i + 1));
        if (keys[i] && !last->SetAtGetKey(keys[i], place)) {
            delete last;
            return 0;
        }
    }
    RegisterAccount* account = CurrentAccount();
    uint64_t held = account ? account->bytes : 0;
    uint64_t more = 0;
    bool fits = account != nullptr;
    for (int64_t i = 0; fits && i < count; ++i) {
        if (!keys[i] || !last->Lookup(keys[i])) continue;
        const int64_t at =
            static_cast<int64_t>(reinterpret_cast<intptr_t>(last->Lookup(keys[i]))) - 1;
        uint64_t bytes = texts[at] ? lengthOf(at) + 1 : 0;
        last->RemoveKey(keys[i]);
        if (bytes > kRegisterValueBytes) fits = false;
        RegisterValue* v = Find(store, keys[i]);
        if (v && v->account == account)
            held -= ValueBytes(v);
        else
            bytes += v ? v->slotBytes : SlotBytes(keys[i]);
        more += bytes;
        fits = fits && Fits(held, more);
    }
    delete last;
    if (account && account->bytes == 0) Uncharge(account, 0);
    if (!fits) return 0;
    // Within the bounds from here on; only memory can fail.
    for (int64_t i = 0; i < count; ++i) {
        if (!keys[i]) continue;
        RegisterValue* v = Slot(store, keys[i]);
        const uint64_t length = texts[i] ? lengthOf(i) : 0;
        char* copy = texts[i] ? CopyBytes(texts[i], length) : nullptr;
        if (!v || (texts[i] && !copy)) {
            Mem_Free(copy);
            return 0;
        }
        ClearValue(v);
        v->type = RegisterValue::kText;
        v->value.text = copy;
        v->length = length;
        if (copy) Charge(v->account, length + 1);
    }
    return 1;
}

uint64_t RegisterStoreSet_Bytes() { return g_valueBytes; }

uint64_t RegisterStoreSet_ApplicationBytes() {
    return CurrentBytes();
}

int RegisterStore_SetString(RegisterStore* store, const char* key, const char* text) {
    return RegisterStore_SetBytes(store, key, text,
                                  text ? static_cast<uint64_t>(Str_Len(text)) : 0);
}

int RegisterStore_SetBytes(RegisterStore* store, const char* key, const char* text,
                           uint64_t length) {
    uint64_t bytes = text ? length + 1 : 0;
    if (!store || !key || !RegisterStore_Room(store, key, bytes)) return 0;
    char* copy = text ? CopyBytes(text, length) : nullptr;
    if (text && !copy) return 0;
    RegisterValue* v = Slot(store, key);
    if (!v) {
        Mem_Free(copy);
        return 0;
    }
    Changed(store);
    ClearValue(v);
    v->type = RegisterValue::kText;
    v->value.text = copy;
    v->length = text ? length : 0;
    if (copy) Charge(v->account, bytes);
    return 1;
}

LuaTableData* RegisterStore_SetTable(RegisterStore* store, const char* key, LuaTableData* table) {
    if (!store || !key || (table && !RegisterStore_Room(store, key, table->bytes))) return table;
    RegisterValue* v = Slot(store, key);
    if (!v) return table;
    Changed(store);
    LuaTableData* replaced = nullptr;
    if (v->type == RegisterValue::kTable) {
        // Handed back to the caller rather than freed.
        replaced = v->value.table;
        if (uint64_t bytes = ValueBytes(v)) Uncharge(v->account, bytes);
        v->type = RegisterValue::kNone;
        v->value.table = nullptr;
    }
    ClearValue(v);
    v->type = RegisterValue::kTable;
    v->value.table = table;
    if (table && table->bytes) Charge(v->account, table->bytes);
    return replaced;
}

double RegisterStore_GetNumber(RegisterStore* store, const char* key) {
    RegisterValue* v = Find(store, key);
    if (!v) return 0;
    switch (v->type) {
        case RegisterValue::kNumber: return v->value.number;
        case RegisterValue::kInteger: return static_cast<double>(v->value.integer);
        case RegisterValue::kText: return v->value.text ? std::strtod(v->value.text, nullptr) : 0;
        default: return 0;
    }
}

int64_t RegisterStore_GetInteger(RegisterStore* store, const char* key) {
    RegisterValue* v = Find(store, key);
    if (!v) return 0;
    switch (v->type) {
        case RegisterValue::kNumber: {
            double n = v->value.number;
            if (!(n == n)) return 0;
            if (n >= 9.2e18) return INT64_MAX;
            if (n <= -9.2e18) return INT64_MIN;
            return static_cast<int64_t>(n);  // toward zero
        }
        case RegisterValue::kInteger: return v->value.integer;
        case RegisterValue::kText:
            return v->value.text ? std::strtoll(v->value.text, nullptr, 10) : 0;
        default: return 0;
    }
}

const char* RegisterStore_GetString(RegisterStore* store, const char* key, uint64_t* length) {
    if (length) *length = 0;
    RegisterValue* v = Find(store, key);
    if (!v || !MakeText(v) || v->type != RegisterValue::kText) return nullptr;
    if (length && v->value.text) *length = v->length;
    return v->value.text;
}

LuaTableData* RegisterStore_GetTable(RegisterStore* store, const char* key) {
    RegisterValue* v = Find(store, key);
    return v && v->type == RegisterValue::kTable ? v->value.table : nullptr;
}

int RegisterStore_Remove(RegisterStore* store, const char* key) {
    if (!store || !key || !store->m_values) return 0;
    Changed(store);
    store->m_values->RemoveKey(key);
    return 1;
}

int RegisterStore_Clear(RegisterStore* store) {
    Changed(store);
    if (store && store->m_values) store->m_values->RemoveAll();
    return 1;
}
