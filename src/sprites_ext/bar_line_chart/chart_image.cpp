// Chart pictures: slots in the image cache, reference texts and the
// three-slice bar drawing.
#include "sprites_ext/bar_line_chart/chart_image.h"

#include "graphics/bitmap/bitmap.h"
#include "graphics/canvas/canvas.h"
#include "graphics/core/engine_state.h"
#include "graphics/pixmap/pixmap.h"
#include "platform/base/mem.h"
#include "platform/files/file.h"
#include "platform/text/str.h"
#include "sprites/image/sprite_image.h"
#include "sprites_ext/attribute_values.h"

namespace {

WChar* DupOrNull(const WChar* text) {
    return text ? WStr_Dup(text) : nullptr;
}

int32_t C32(int64_t value) {
    return SpriteExt_ClampToInt32(value);
}

}  // namespace

// Resets out first, so a failed call leaves a null path and no numbers. For example,
// "bar.png,4,10" gives the path "bar.png", numbers {4, 10} and a count of 2.
bool ChartImage_ParseReference(const char* text, ChartImageReference* out) {
    if (!text || !out) return false;
    *out = ChartImageReference{};
    const char* cut = Str_Chr(text, ',');
    // An inline picture carries its payload after a comma of its own.
    if (cut && Str_NICmp(text, "data:", 5) == 0) cut = Str_Chr(cut + 1, ',');
    const int64_t length = cut ? cut - text : Str_Len(text);
    out->path = static_cast<char*>(Mem_Alloc(static_cast<uint64_t>(length) + 1));
    if (!out->path) return false;
    for (int64_t i = 0; i < length; ++i) out->path[i] = text[i];
    out->path[length] = 0;
    // Each number is read from just after a comma, and reading stops after two, so a third field
    // is ignored.
    while (cut && out->count < 2) {
        const char* number = cut + 1;
        out->numbers[out->count++] = Str_ToL(number, nullptr, 10);
        cut = Str_Chr(number, ',');
    }
    return true;
}

bool ChartImage_SetPath(CBaseSprite* owner, ChartImageSlot* slot, const char* path) {
    if (!path || !path[0]) return false;
    // A null result leaves any waiting path in place. Otherwise the old pending path is freed and
    // replaced, and the shown path stays until ChartImage_Load adopts the new one.
    WChar* resolved = CSpriteImage::ResolveImagePath(slot->current, path, owner, 1, 1);
    if (!resolved) return false;
    Mem_Free(slot->pending);
    slot->pending = resolved;
    return true;
}

void ChartImage_CopyPaths(ChartImageSlot* to, const ChartImageSlot& from) {
    // The existing paths in to are overwritten, not freed. Its observer is left as it was.
    to->current = DupOrNull(from.current);
    to->pending = DupOrNull(from.pending);
}

void ChartImage_Release(CEngineState* engine, ChartImageSlot* slot) {
    CPixmapPool* pool = engine ? engine->m_pixmapPool : nullptr;
    // Gives back what the observer holds (nothing once evicted) and detaches it.
    if (pool) pool->ReleasePixmap(slot->current, &slot->observer);
    Mem_Free(slot->current);
    Mem_Free(slot->pending);
    slot->current = nullptr;
    slot->pending = nullptr;
}

Bitmap* ChartImage_Load(CEngineState* engine, ChartImageSlot* slot) {
    CPixmapPool* pool = engine ? engine->m_pixmapPool : nullptr;
    // When no picture is shown, the pending path is adopted at once. Otherwise it is adopted only
    // once its file exists, and until then later calls keep drawing the current picture.
    if (slot->pending && (!slot->current || File_Exists(slot->pending))) {
        // The shown picture stays until the new one's file is there.
        if (pool) pool->ReleasePixmap(slot->current, &slot->observer);
        Mem_Free(slot->current);
        slot->current = slot->pending;
        slot->pending = nullptr;
    }
    if (!slot->current || !pool) return nullptr;
    // A picture already held is only touched in the cache. Otherwise it is requested by path, and
    // the observer can still end up with no pixmap.
    if (slot->observer.pixmap)
        pool->TouchPixmap(&slot->observer);
    else
        pool->GetPixmap(slot->current, &slot->observer);
    CPixmap* pixmap = slot->observer.pixmap;
    if (!pixmap) return nullptr;
    if (!pixmap->GetBitmap()) pixmap->Load(slot->current, 0, 0, 0);
    return pixmap->GetBitmap();
}

// Example with d = 30: top 8 and middle 40 give middle 22 and no bottom cap. Top 8 and middle 10
// stay, leaving a bottom cap of 12.
void ChartImage_NormaliseCaps(int64_t d, int64_t* top, int64_t* middle) {
    if (*top >= d || *top < 0) *top = 0;
    if (!(*top + *middle<d&& * middle> 0)) *middle = d - *top;
}

void ChartImage_DrawThreeSlice(CCanvas* canvas, Bitmap* image, int64_t top, int64_t middle,
                               int64_t x, int64_t y, int64_t a, int64_t b) {
    if (!canvas || !image || a <= 0 || b <= 0) return;
    const int64_t w = Bitmap_GetWidth(image), d = Bitmap_GetHeight(image);
    const int64_t bottom = d - top - middle;
    if (top > 0) {
        const int64_t rows = top < b ? top : b;
        canvas->StretchImage(image, C32(x), C32(y), C32(a), C32(rows), 0, 0, C32(w), C32(rows),
                             255);
    }
    // With d = 30, top 8, middle 10, bottom 12 and b = 50, the 10 middle rows stretch to 30 rows
    // at y + 8.
    if (bottom + top < b) {
        canvas->StretchImage(image, C32(x), C32(y + top), C32(a), C32(b - bottom - top), 0,
                             C32(top), C32(w), C32(middle), 255);
    }
    if (bottom > 0 && top < b) {
        // With b = 15, both caps do not fit, so k = 15 - 8 = 7: the picture's last 7 rows go at y
        // + 8.
        const int64_t k = bottom + top < b ? bottom : b - top;
        canvas->StretchImage(image, C32(x), C32(y + b - k), C32(a), C32(k), 0, C32(d - k), C32(w),
                             C32(k), 255);
    }
}
