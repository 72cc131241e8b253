#include "sprites/base/sprite_records.h"

#include "platform/base/mem.h"
#include "platform/base/mem_pool.h"
#include "platform/text/str.h"

namespace {
// The records come and go with their elements, thousands at a time when a
// page is built or freed: they share the elements' pool, so a page built
// again reuses their blocks instead of asking the heap for each one.
template <class T>
T* NewZeroed() {
    void* block = MemPool_Alloc(sizeof(T));
    if (block) Mem_Set(block, 0, sizeof(T));
    return static_cast<T*>(block);
}

template <class T>
void FreeRecord(T* record) {
    MemPool_Free(record, sizeof(T));
}
}  // namespace

// ---- Font record ----

SpriteFont* SpriteFont_New() {
    auto* font = NewZeroed<SpriteFont>();
    if (font) font->autoFlag = 1;
    return font;
}

SpriteFont* SpriteFont_Dup(const SpriteFont* font) {
    if (!font) return nullptr;
    auto* copy = NewZeroed<SpriteFont>();
    if (copy) *copy = *font;
    return copy;
}

void SpriteFont_Free(SpriteFont* font) {
    FreeRecord(font);
}

void SpriteFont_SetFamily(SpriteFont* font, const WChar* family, int64_t count) {
    if (!font) return;
    int64_t n = 0;
    if (family) {
        // A name longer than the field keeps its first units; the terminator
        // always fits.
        const int64_t limit = kSpriteFontFamilyUnits - 1;
        while (n < limit && (count < 0 || n < count) && family[n] != 0) {
            font->family[n] = family[n];
            ++n;
        }
    }
    for (int64_t i = n; i < kSpriteFontFamilyUnits; ++i) font->family[i] = 0;
}

// ---- Effect record ----

SpriteEffectRecord* SpriteEffect_New() {
    auto* effect = NewZeroed<SpriteEffectRecord>();
    if (effect) effect->state = kSpriteEffectIdle;
    return effect;
}

SpriteEffectRecord* SpriteEffect_CopyForClone(const SpriteEffectRecord* source) {
    if (!source) return nullptr;
    SpriteEffectRecord* copy = SpriteEffect_New();
    if (!copy) return nullptr;
    copy->settings[kSpriteEffectShow] = source->settings[kSpriteEffectShow];
    copy->settings[kSpriteEffectHide] = source->settings[kSpriteEffectHide];
    return copy;
}

void SpriteEffect_Free(SpriteEffectRecord* effect) {
    FreeRecord(effect);
}

// ---- Box record ----

SpriteBoxRecord* SpriteBox_New() {
    auto* box = NewZeroed<SpriteBoxRecord>();
    if (box) {
        for (uint8_t& unit : box->units) unit = kSpriteBoxAbsent;
    }
    return box;
}

SpriteBoxRecord* SpriteBox_Dup(const SpriteBoxRecord* box) {
    if (!box) return nullptr;
    auto* copy = NewZeroed<SpriteBoxRecord>();
    if (!copy) return nullptr;
    *copy = *box;
    // The accumulator belongs to the computation that handed it in.
    copy->accumulator = nullptr;
    return copy;
}

void SpriteBox_Free(SpriteBoxRecord* box) {
    FreeRecord(box);
}

// ---- Layout record ----

SpriteLayoutRecord* SpriteLayout_New() {
    auto* layout = NewZeroed<SpriteLayoutRecord>();
    if (layout) {
        layout->columns = 1;
        layout->rows = 1;
    }
    return layout;
}

SpriteLayoutRecord* SpriteLayout_Dup(const SpriteLayoutRecord* layout) {
    if (!layout) return nullptr;
    auto* copy = NewZeroed<SpriteLayoutRecord>();
    if (!copy) return nullptr;
    *copy = *layout;
    copy->type = layout->type ? Str_Dup(layout->type) : nullptr;
    return copy;
}

void SpriteLayout_Free(SpriteLayoutRecord* layout) {
    if (!layout) return;
    Mem_Free(layout->type);
    FreeRecord(layout);
}
