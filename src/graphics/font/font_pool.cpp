/*
 * Caches font handles in a singly linked list keyed by name, size, unit, style and scale flag.
 * GetFont builds a key, and Lookup walks the list, returning the first equal entry's handle. On a
 * miss it trims a long list and pushes a new entry at the head. Each entry owns its handle;
 * freeing an entry discards the handle, which lives on until its last holder drops it. Reload
 * remakes every font in place.
 */
#include "graphics/font/font_pool.h"

#include "platform/base/mem.h"

namespace {
// A miss with this many entries cached trims the list; the entries at
// positions 0 to kKeepIndex stay (kKeepIndex + 1 of them).
constexpr int64_t kPoolLimit = 80;
constexpr int64_t kKeepIndex = 50;
// The name array holds 32 units, so 31 are copied and one is left for the terminator.
constexpr int64_t kNameUnits = 31;
}  // namespace

CFontPool::CFontPool(CEngine* engine) : m_engine(engine), m_head(nullptr) {}

// Each handle is discarded, not deleted, so one still held by a canvas or layout survives the
// pool.
CFontPool::~CFontPool() {
    while (m_head) {
        FontPoolEntry* next = m_head->next;
        FreeEntry(m_head);
        m_head = next;
    }
}

void CFontPool::FreeEntry(FontPoolEntry* entry) {
    CFontHandle::Discard(entry->handle);
    Mem_Free(entry);
}

CFontHandle* CFontPool::GetFont(const WChar* name, int size, int unit, int style,
                                uint32_t scaleFlag) {
    if (!name || size == 0) return nullptr;
    // The key is value-initialised, so name units past the copied text and the link fields are
    // zero.
    FontPoolEntry key{};
    // Sizes are narrowed to 16 bits, and EntryEquals compares them as signed 16-bit values.
    key.size = static_cast<uint16_t>(size);
    key.unit = static_cast<uint8_t>(unit);
    key.style = static_cast<uint8_t>(style);
    WStr_NCpy(key.name, name, kNameUnits);
    key.scaleFlag = scaleFlag;
    return Lookup(&key);
}

bool CFontPool::EntryEquals(const FontPoolEntry* entry, const FontPoolEntry* key) {
    return static_cast<int16_t>(entry->size) == static_cast<int16_t>(key->size) &&
           entry->unit == key->unit && WStr_Cmp(entry->name, key->name) == 0 &&
           entry->style == key->style && entry->scaleFlag == key->scaleFlag;
}

CFontHandle* CFontPool::Lookup(const FontPoolEntry* key) {
    if (!key) return nullptr;
    int64_t count = 0;
    FontPoolEntry* keep = nullptr;
    for (FontPoolEntry* e = m_head; e; e = e->next, ++count) {
        // Remembers the entry at index 50, the last one kept when the list is cut.
        if (count == kKeepIndex) keep = e;
        if (EntryEquals(e, key)) return e->handle;
    }
    // The loop leaves count at the list length; with 85 entries the 34 after index 50 are freed
    // and 51 remain.
    if (count >= kPoolLimit && keep) {
        FontPoolEntry* e = keep->next;
        keep->next = nullptr;
        while (e) {
            FontPoolEntry* next = e->next;
            FreeEntry(e);
            e = next;
        }
    }

    // The pool is the engine's cache, bounded by its entries, whichever page
    // asked for a font first.
    MemNoCharge own;
    auto* entry = static_cast<FontPoolEntry*>(Mem_Alloc(sizeof(FontPoolEntry)));
    if (!entry) return nullptr;
    *entry = *key;
    // Forces a terminator even if the copied name filled all 31 units.
    entry->name[kNameUnits] = 0;
    entry->handle = CFontHandle::New();
    if (!entry->handle) {
        Mem_Free(entry);
        return nullptr;
    }
    // A handle whose font could not be made stays cached: it measures as 0.
    entry->handle->Create(entry->name, entry->size, entry->unit,
                          entry->style, entry->scaleFlag);
    // New entries go to the head, and hits are returned without moving.
    entry->next = m_head;
    m_head = entry;
    return entry->handle;
}

void CFontPool::Reload() {
    // Each handle is remade in its existing record; one whose new font fails is left without a
    // font.
    for (FontPoolEntry* e = m_head; e; e = e->next) {
        e->handle->Create(e->name, e->size, e->unit, e->style,
                          e->scaleFlag);
    }
}

int64_t CFontPool::Count() const {
    int64_t n = 0;
    for (FontPoolEntry* e = m_head; e; e = e->next) ++n;
    return n;
}
