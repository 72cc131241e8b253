#include "script_api/binding/binding_handles.h"

#include "engine/script/kv_store.h"
#include "engine/script/script.h"
#include "graphics/core/engine_state.h"
#include "platform/base/mem.h"
#include "platform/component/component.h"
#include "platform/containers/hash_table.h"

namespace {

struct Hold {
    int64_t count;
    const void* owner;
};

// One table per kind that is registered here; null until first used.
CHashTable* g_tables[kHandleKindCount] = {};

bool AnsweredElsewhere(ScriptHandleKind kind) {
    return kind == kHandleElement || kind == kHandleStore || kind == kHandleComponent ||
           kind == kHandleState;
}

bool ValidKind(ScriptHandleKind kind) { return kind >= 0 && kind < kHandleKindCount; }

CHashTable* Table(ScriptHandleKind kind, bool make) {
    if (!g_tables[kind] && make) g_tables[kind] = CHashTable::Create(CHashTable::kKeyWord, Mem_FreeCallback);
    return g_tables[kind];
}

// The store set holds every live store; it stays small.
bool IsLiveStore(const void* object) {
    CHashTable* set = GetRegisterStoreSet();
    if (!set) return false;
    CHashTable::Iteration at;
    CHashTable::FirstEntry(&at, set);
    while (void* store = CHashTable::NextEntry(&at, nullptr))
        if (store == object) return true;
    return false;
}

}  // namespace

int ScriptHandles_Add(ScriptHandleKind kind, const void* object, const void* owner) {
    if (!object || !ValidKind(kind) || AnsweredElsewhere(kind)) return 0;
    // The registry is the engine's own, and a hold is its record of an
    // object that is charged where it is made (a tree by its bytes, with its
    // handle's share): charged by default too, the record could be refused
    // just after the object's own charge fitted, and the object would go
    // out as no handle with no error.
    MemNoCharge own;
    CHashTable* table = Table(kind, true);
    if (!table) return 0;
    if (auto* hold = static_cast<Hold*>(table->Lookup(object))) {
        ++hold->count;
        return 1;
    }
    auto* hold = static_cast<Hold*>(Mem_Calloc(1, sizeof(Hold)));
    if (!hold) return 0;
    hold->count = 1;
    hold->owner = owner;
    if (!table->AddIfAbsent(object, hold)) {
        Mem_Free(hold);
        return 0;
    }
    return 1;
}

int ScriptHandles_Remove(ScriptHandleKind kind, const void* object) {
    if (!object || !ValidKind(kind)) return 0;
    CHashTable* table = Table(kind, false);
    auto* hold = table ? static_cast<Hold*>(table->Lookup(object)) : nullptr;
    if (!hold) return 0;
    if (--hold->count <= 0) table->RemoveKey(object);
    return 1;
}

int64_t ScriptHandles_RemoveOwned(ScriptHandleKind kind, const void* owner) {
    if (!ValidKind(kind)) return 0;
    CHashTable* table = Table(kind, false);
    if (!table) return 0;
    int64_t removed = 0;
    CHashTable::Iteration at;
    CHashTable::FirstEntry(&at, table);
    const void* key = nullptr;
    // The entry just returned may be removed before the next step.
    while (auto* hold = static_cast<Hold*>(CHashTable::NextEntry(&at, &key))) {
        if (hold->owner != owner) continue;
        table->RemoveKey(key);
        ++removed;
    }
    return removed;
}

int ScriptHandles_Forget(ScriptHandleKind kind, const void* object) {
    if (!object || !ValidKind(kind)) return 0;
    CHashTable* table = Table(kind, false);
    if (!table || !table->Lookup(object)) return 0;
    table->RemoveKey(object);
    return 1;
}

int64_t ScriptHandles_ListOwned(ScriptHandleKind kind, const void* owner, const void*** objects) {
    *objects = nullptr;
    if (!ValidKind(kind)) return 0;
    CHashTable* table = Table(kind, false);
    if (!table || table->GetCount() == 0) return 0;
    auto** list = static_cast<const void**>(
        Mem_Alloc(static_cast<uint64_t>(table->GetCount()) * sizeof(const void*)));
    if (!list) return -1;
    int64_t count = 0;
    CHashTable::Iteration at;
    CHashTable::FirstEntry(&at, table);
    const void* key = nullptr;
    while (auto* hold = static_cast<Hold*>(CHashTable::NextEntry(&at, &key)))
        if (hold->owner == owner) list[count++] = key;
    if (count == 0) {
        Mem_Free(list);
        return 0;
    }
    *objects = list;
    return count;
}

bool ScriptHandles_IsLive(ScriptHandleKind kind, const void* object) {
    if (!object || !ValidKind(kind)) return false;
    switch (kind) {
        case kHandleElement: {
            CEngineState* engine = CEngineState::PeekInstance();
            return engine && engine->IsLiveSprite(static_cast<const CBaseSprite*>(object));
        }
        case kHandleStore: return IsLiveStore(object);
        case kHandleComponent: {
            // The engine's own instances are no handles of a page's.
            auto* instance = static_cast<const CToy*>(object);
            return Component_IsLive(instance) &&
                   !(Component_GetInstanceFlags(instance) & kMoldEngineOnly);
        }
        case kHandleState:
            return CScript::FromState(static_cast<lua_State*>(const_cast<void*>(object))) != nullptr;
        default: {
            CHashTable* table = Table(kind, false);
            return table && table->Lookup(object) != nullptr;
        }
    }
}

void ScriptHandles_Clear() {
    for (CHashTable*& table : g_tables) {
        delete table;
        table = nullptr;
    }
}

int64_t ScriptHandles_Count(ScriptHandleKind kind) {
    if (!ValidKind(kind)) return 0;
    CHashTable* table = Table(kind, false);
    return table ? table->GetCount() : 0;
}
