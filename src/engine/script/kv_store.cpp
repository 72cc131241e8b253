// The key/value stores in memory: the store set, holders, and the values with
// their conversions between numbers, integers and texts.
#include "engine/script/kv_store.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "engine/script/lua_table_data.h"
#include "platform/base/mem.h"
#include "platform/containers/hash_table.h"
#include "platform/text/str.h"

namespace {

CHashTable* g_storeSet = nullptr;
// The bytes of every record, key, text and table copy that a store holds.
uint64_t g_valueBytes = 0;

// A record with its key, as counted: the key, the record and the hash
// table's entry for it.
constexpr uint64_t kSlotOverhead = sizeof(RegisterValue) + 48;
uint64_t SlotBytes(const char* key) { return static_cast<uint64_t>(Str_Len(key)) + 1 + kSlotOverhead; }

uint64_t ValueBytes(const RegisterValue* v) {
    if (v->type == RegisterValue::kText && v->value.text) return static_cast<uint64_t>(Str_Len(v->value.text)) + 1;
    if (v->type == RegisterValue::kTable && v->value.table) return v->value.table->bytes;
    return 0;
}

void ClearValue(RegisterValue* v) {
    g_valueBytes -= ValueBytes(v);
    if (v->type == RegisterValue::kText) Mem_Free(v->value.text);
    if (v->type == RegisterValue::kTable) delete v->value.table;
    v->type = RegisterValue::kNone;
    v->value.integer = 0;
}

int FreeValue(void* value) {
    auto* v = static_cast<RegisterValue*>(value);
    ClearValue(v);
    g_valueBytes -= v->slotBytes;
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

// The record of a key, made (type 0) when missing; null for a null store or
// key or no memory.
RegisterValue* Slot(RegisterStore* store, const char* key) {
    if (!store || !key || !store->m_values) return nullptr;
    RegisterValue* v = Find(store, key);
    if (v) return v;
    uint64_t bytes = SlotBytes(key);
    if (g_valueBytes > kRegisterStoreSetBytes || bytes > kRegisterStoreSetBytes - g_valueBytes)
        return nullptr;
    v = static_cast<RegisterValue*>(Mem_Calloc(1, sizeof(RegisterValue)));
    if (!v) return nullptr;
    if (!store->m_values->SetAtGetKey(key, v)) {
        Mem_Free(v);
        return nullptr;
    }
    v->slotBytes = bytes;
    g_valueBytes += bytes;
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
    g_valueBytes += static_cast<uint64_t>(n) + 1;
    return true;
}

}  // namespace

RegisterStore::RegisterStore()
    : m_holders(0), m_values(CHashTable::Create(CHashTable::kKeyText, FreeValue)) {}

RegisterStore::~RegisterStore() { delete m_values; }

CHashTable* GetRegisterStoreSet() {
    if (!g_storeSet) g_storeSet = CHashTable::Create(CHashTable::kKeyText, FreeStore);
    return g_storeSet;
}

void FreeRegisterStoreSet() {
    delete g_storeSet;
    g_storeSet = nullptr;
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

double RegisterStore_SetNumber(RegisterStore* store, const char* key, double value) {
    RegisterValue* v = Slot(store, key);
    if (!v) return 0;
    ClearValue(v);
    v->type = RegisterValue::kNumber;
    v->value.number = value;
    return value;
}

int64_t RegisterStore_SetInteger(RegisterStore* store, const char* key, int64_t value) {
    RegisterValue* v = Slot(store, key);
    if (!v) return 0;
    ClearValue(v);
    v->type = RegisterValue::kInteger;
    v->value.integer = value;
    return value;
}

bool RegisterStore_Room(RegisterStore* store, const char* key, uint64_t bytes) {
    if (bytes > kRegisterValueBytes) return false;
    RegisterValue* v = Find(store, key);
    uint64_t others = g_valueBytes - (v ? ValueBytes(v) : 0);
    if (!v && key) bytes += SlotBytes(key);
    return others <= kRegisterStoreSetBytes && bytes <= kRegisterStoreSetBytes - others;
}

uint64_t RegisterStoreSet_Bytes() { return g_valueBytes; }

int RegisterStore_SetString(RegisterStore* store, const char* key, const char* text) {
    uint64_t bytes = text ? static_cast<uint64_t>(Str_Len(text)) + 1 : 0;
    if (!store || !key || !RegisterStore_Room(store, key, bytes)) return 0;
    RegisterValue* v = Slot(store, key);
    if (!v) return 0;
    char* copy = text ? Str_Dup(text) : nullptr;
    if (text && !copy) return 0;
    ClearValue(v);
    v->type = RegisterValue::kText;
    v->value.text = copy;
    g_valueBytes += bytes;
    return 1;
}

LuaTableData* RegisterStore_SetTable(RegisterStore* store, const char* key, LuaTableData* table) {
    if (!store || !key || (table && !RegisterStore_Room(store, key, table->bytes))) return table;
    RegisterValue* v = Slot(store, key);
    if (!v) return table;
    LuaTableData* replaced = nullptr;
    if (v->type == RegisterValue::kTable) {
        replaced = v->value.table;
        g_valueBytes -= ValueBytes(v);
        v->type = RegisterValue::kNone;
    }
    ClearValue(v);
    v->type = RegisterValue::kTable;
    v->value.table = table;
    g_valueBytes += table ? table->bytes : 0;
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

const char* RegisterStore_GetString(RegisterStore* store, const char* key) {
    RegisterValue* v = Find(store, key);
    if (!v || !MakeText(v) || v->type != RegisterValue::kText) return nullptr;
    return v->value.text;
}

LuaTableData* RegisterStore_GetTable(RegisterStore* store, const char* key) {
    RegisterValue* v = Find(store, key);
    return v && v->type == RegisterValue::kTable ? v->value.table : nullptr;
}

int RegisterStore_Remove(RegisterStore* store, const char* key) {
    if (!store || !key || !store->m_values) return 0;
    store->m_values->RemoveKey(key);
    return 1;
}

int RegisterStore_Clear(RegisterStore* store) {
    if (store && store->m_values) store->m_values->RemoveAll();
    return 1;
}
