#pragma once
// The font handle that elements, the canvas and text layouts hold: a
// platform font plus an optional fixed line height. Handles are made and
// owned by the font pool.
#include <cstdint>

#include "graphics/font/font.h"

class CFontHandle {
public:
    CFontHandle();

    // (Re)makes the font for a request; 1 when a font was made, else 0. When
    // the handle already has a font, the record keeps its address and takes
    // the new font's contents (new id, size, shell font), so a device or
    // canvas still pointing at it never points at freed memory.
    int Create(const WChar* name, int size, int unit, int style, uint32_t scaleFlag);
    // Frees the font; the handle then measures everything as 0.
    void Release();

    PlatformFont* GetHandle() const { return font; }
    int64_t GetHeight() const;
    int64_t MeasureText(const WChar* text, int64_t count) const;
    // The largest number of leading units whose width is at most `width`,
    // never ending between the halves of a surrogate pair.
    int64_t FitChars(int64_t width, const WChar* text, int64_t count) const;

    // The pixel size a request turns into (points, page scale, minimum 9).
    static int PixelSize(int size, int unit, uint32_t scaleFlag);

    // Holding: a holder that keeps a handle across other font requests (the
    // canvas, a text layout) holds it; a handle the pool evicts while held
    // stays alive and is freed by the last Drop. Both are null-safe.
    static void Hold(CFontHandle* handle);
    static void Drop(CFontHandle* handle);

    // Pool side: frees the handle now, or leaves it to its last holder.
    static void Discard(CFontHandle* handle);
    // A new handle in engine memory (null when out of memory), and its free.
    static CFontHandle* New();
    static void Delete(CFontHandle* handle);

    PlatformFont* font;
    int64_t fixedHeight;  // 0: the font's line height applies

private:
    int32_t m_holds;
    uint8_t m_discarded;  // the pool has let go; the last Drop frees it

    // FitChars' search over units, pairs not yet kept whole.
    int64_t FitUnits(int64_t width, const WChar* text, int64_t count) const;
};
