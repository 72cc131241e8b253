/*
 * Keeps a lazily made, text-keyed table from tag to element factory. Registering overwrites an
 * existing record in place or adds a newly allocated one. Lookup reads the table without making
 * it, and destroying it frees every record through FreeRecord.
 */
#include "engine/page/tag_registry.h"

#include "platform/base/mem.h"
#include "platform/containers/hash_table.h"

namespace {

CHashTable* g_registry = nullptr;

// Factories are function pointers; the table holds them in a record each.
struct FactoryRecord {
    SpriteFactoryFn factory;
};

int FreeRecord(void* value) {
    Mem_Free(value);
    return 1;
}

}  // namespace

CHashTable* GetTagRegistry() {
    if (!g_registry) g_registry = CHashTable::Create(CHashTable::kKeyText, FreeRecord);
    return g_registry;
}

int RegisterSpriteClass(SpriteTagFn tagName, SpriteFactoryFn factory) {
    const char* tag = tagName ? tagName() : nullptr;
    CHashTable* registry = GetTagRegistry();
    if (!tag || !factory || !registry) return 0;
    auto* existing = static_cast<FactoryRecord*>(registry->Lookup(tag));
    if (existing) {
        existing->factory = factory;
        return 1;
    }
    auto* record = static_cast<FactoryRecord*>(Mem_Alloc(sizeof(FactoryRecord)));
    if (!record) return 0;
    record->factory = factory;
    // When the table refuses the entry, the record is freed; in either case a new tag answers 0.
    if (!registry->SetAtGetKey(tag, record)) Mem_Free(record);
    return 0;
}

SpriteFactoryFn LookupSpriteFactory(const char* tag) {
    // Does not make the registry: before any registration, every tag answers null.
    if (!tag || !g_registry) return nullptr;
    auto* record = static_cast<FactoryRecord*>(g_registry->Lookup(tag));
    return record ? record->factory : nullptr;
}

void DestroyTagRegistry() {
    delete g_registry;
    g_registry = nullptr;
}
