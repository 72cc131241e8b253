#pragma once
// The engine's font cache: equal requests (name, size, unit, style, scale
// flag) share one handle. New entries go to the head and hits do not move,
// so when the list is full a miss keeps the 51 most recently created fonts.
#include <cstdint>

#include "graphics/font/font_handle.h"
#include "platform/base/base_class.h"

class CEngine;

struct FontPoolEntry {
    uint16_t size;       // as requested, before unit conversion
    uint8_t unit;        // 1 = points, anything else = pixels
    uint8_t style;
    WChar name[32];      // at most 31 units and a terminator
    uint32_t scaleFlag;  // non-zero: pixel sizes follow the page scale
    FontPoolEntry* next;
    CFontHandle* handle;  // owned
};

class CFontPool : public BaseClass {
public:
    explicit CFontPool(CEngine* engine);
    ~CFontPool() override;
    CFontPool(const CFontPool&) = delete;
    CFontPool& operator=(const CFontPool&) = delete;

    // A pooled handle; null for a null name, size 0 or exhausted memory. A
    // name longer than 31 units is cut to its first 31.
    CFontHandle* GetFont(const WChar* name, int size, int unit, int style, uint32_t scaleFlag);
    CFontHandle* Lookup(const FontPoolEntry* key);
    static bool EntryEquals(const FontPoolEntry* entry, const FontPoolEntry* key);
    // Makes every cached font anew (after the page scale changed); handles
    // and their font records keep their addresses, the fonts get new ids.
    void Reload();

    int64_t Count() const;
    CEngine* GetEngine() const { return m_engine; }

private:
    static void FreeEntry(FontPoolEntry* entry);

    CEngine* m_engine;
    FontPoolEntry* m_head;
};
