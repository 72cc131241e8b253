// The scroll bar's drawing: body and slider, each a head, a middle repeated
// as often as the length needs and a tail of its picture.
#include <vector>

#include "graphics/bitmap/bitmap.h"
#include "graphics/canvas/canvas.h"
#include "graphics/device/gfx_device.h"
#include "graphics/pixmap/pixmap.h"
#include "sprites/services/sprite_scale.h"
#include "sprites_ext/attribute_values.h"
#include "sprites_ext/scroll_base/scroll_bar.h"

namespace {

// True when the piece [at, at + length) is not empty and overlaps the visible span [from, to); the
// sum is taken wide, so a piece near the top of the range cannot wrap.
bool Meets(int64_t at, int64_t length, int64_t from, int64_t to) {
    return length >= 1 && SpriteWide(at) + length > from && at < to;
}

}  // namespace

// Counts the visible pieces of one bar and, when out is given, writes up to capacity of them; the
// count ignores capacity, so a call with a null out sizes the array. Example: picture 30, head 10,
// middle 15 gives h 10, m 15, t 5; length 100 yields the head, middles at 10, 25, 40, 55, 70 and a
// 10-long one at 85, and the tail at 95.
int64_t CScrollBar::Slice(int64_t sizeAlong, int64_t head, int64_t middle, int64_t length,
                          int64_t visibleFrom, int64_t visibleTo, ScrollBarSlice* out,
                          int64_t capacity) {
    if (sizeAlong < 1) return 0;
    // Without a usable slicing the whole picture is the repeated middle.
    const bool sliced = middle >= 1 && head >= 0 && middle <= sizeAlong && head < sizeAlong;
    const int64_t h = sliced ? head : 0;
    // A middle that would run past the picture is cut to what is left after the head; in both
    // branches m is at least 1, so the division by m below is defined.
    const int64_t m = sliced ? (head + middle > sizeAlong ? sizeAlong - head : middle) : sizeAlong;
    const int64_t t = sizeAlong - h - m;

    int64_t count = 0;
    auto emit = [&](int64_t at, int64_t from, int64_t len) {
        if (!Meets(at, len, visibleFrom, visibleTo)) return;
        if (out && count < capacity) out[count] = ScrollBarSlice{at, from, len};
        ++count;
    };
    // Without slicing h is 0, and Meets drops the empty head.
    emit(0, 0, h);
    const int64_t end = Sprite_Saturate(SpriteWide(length) - t);
    int64_t covered = h;
    if (covered < end) {
        // Pieces wholly before the visible part are passed over at once, so a
        // long bar costs only what shows of it.
        if (visibleFrom > covered) {
            // Example with h 10, m 15 and visibleFrom 50: skip is 2, so drawing starts at 40, the
            // piece that holds 50.
            const int64_t skip = ((visibleFrom < end ? visibleFrom : end) - covered) / m;
            covered = Sprite_Saturate(SpriteWide(covered) + SpriteWide(skip) * m);
        }
        while (covered < end && covered < visibleTo) {
            const int64_t piece = end - covered < m ? end - covered : m;
            emit(covered, h, piece);
            covered += piece;
        }
    }
    // The tail never starts before the head ends, so a length shorter than head plus tail still
    // shows both whole.
    emit(h > end ? h : end, h + m, t);
    return count;
}

void CScrollBar::DrawBarImage(CCanvas* canvas, int index) {
    if (!m_barPaths[index] || !m_barImages[index] || !EnsureBarImage(index)) return;
    Bitmap* bitmap = m_barImages[index]->GetBitmap();
    const ScrollBarGeometry& g = m_barGeometry[index];
    const bool horizontal = IsHorizontal();
    const int64_t sizeAlong = horizontal ? bitmap->width : bitmap->height;

    // The part of the axis the clip lets through, relative to the picture.
    GfxDevice* device = canvas->GetDevice();
    int64_t ox = 0, oy = 0, cx = 0, cy = 0, cw = 0, ch = 0;
    Device_GetOffset(device, &ox, &oy);
    Device_GetClipRect(device, &cx, &cy, &cw, &ch);
    const SpriteWide base = SpriteWide(horizontal ? ox : oy) + g.position;
    const int64_t from = Sprite_Saturate(SpriteWide(horizontal ? cx : cy) - base);
    const int64_t to = Sprite_Saturate(SpriteWide(horizontal ? cx + cw : cy + ch) - base);

    const int64_t needed = Slice(sizeAlong, g.head, g.middle, g.length, from, to, nullptr, 0);
    if (needed <= 0) return;
    std::vector<ScrollBarSlice> slices(static_cast<size_t>(needed));
    Slice(sizeAlong, g.head, g.middle, g.length, from, to, slices.data(), needed);

    const int32_t alpha = SpriteExt_ClampAlpha(m_barAlpha);
    // Across the axis the picture sits against the far edge of the bar's rect: at the bottom when
    // horizontal, at the right when vertical.
    const int32_t across = SpriteExt_ClampToInt32(
        horizontal ? SpriteWide(m_rect.h) - bitmap->height : SpriteWide(m_rect.w) - bitmap->width);
    for (const ScrollBarSlice& s : slices) {
        const int32_t at = SpriteExt_ClampToInt32(Sprite_Saturate(SpriteWide(g.position) + s.at));
        const int32_t sourceAt = static_cast<int32_t>(s.from);
        const int32_t length = static_cast<int32_t>(s.length);
        if (horizontal) {
            canvas->DrawImage(bitmap, at, across, sourceAt, 0, length,
                              static_cast<int32_t>(bitmap->height), alpha);
        } else {
            canvas->DrawImage(bitmap, across, at, 0, sourceAt, static_cast<int32_t>(bitmap->width),
                              length, alpha);
        }
    }
}

void CScrollBar::DrawBar(CCanvas* canvas) {
    if (!canvas || !IsBarShown()) return;
    if (m_scrollMode != kScrollModeShown && m_scrollMode != kScrollModeAutoShown) return;
    DrawBarImage(canvas, kBarBody);
    // The slider is drawn after the body, so it lies on top of it.
    DrawBarImage(canvas, kBarSlider);
}
