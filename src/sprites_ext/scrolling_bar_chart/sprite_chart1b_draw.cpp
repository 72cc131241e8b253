// The scrolling bar chart's drawing: background and baseline, the visible
// bars, the current-position indicator and the clamps with their shade.
#include "graphics/bitmap/bitmap.h"
#include "graphics/canvas/canvas.h"
#include "sprites_ext/attribute_values.h"
#include "sprites_ext/scrolling_bar_chart/sprite_chart1b.h"

namespace {

// Canvas calls take int32 coordinates, so the 64-bit layout values are narrowed through
// SpriteExt_ClampToInt32.
int32_t C32(int64_t value) {
    return SpriteExt_ClampToInt32(value);
}

}  // namespace

// The image is drawn as three slices using this image's two caps, stretched to fill the rect at x,
// y of size a by b.
void CSpriteChart1b::DrawImageBar(CCanvas* canvas, int image, int64_t x, int64_t y, int64_t a,
                                  int64_t b) {
    ChartImage_DrawThreeSlice(canvas, m_bitmaps[image], m_caps[image][0], m_caps[image][1], x, y, a,
                              b);
}

int CSpriteChart1b::OnDraw(CCanvas* canvas) {
    // Without a canvas only the base drawing runs.
    if (!canvas) return CBaseSprite::OnDraw(canvas);
    // The layout runs first, so the squeezed list, the clamps and the scroll match the current
    // width and values.
    UpdateLayout();
    const int64_t W = m_rect.w;
    const int64_t baselineY = BaselineY();
    // The background covers everything above the baseline, and the baseline band is kBaselineBand
    // tall beneath it.
    if (m_backgroundColor) canvas->FillRect(0, 0, C32(W), C32(baselineY), m_backgroundColor);
    if (m_baselineColor)
        canvas->FillRect(0, C32(baselineY), C32(W), C32(kBaselineBand), m_baselineColor);

    // The bitmaps and their normalised caps are refreshed on every draw before any bar uses them.
    // A slot that fails to load is left null, and its bars fall back to a flat colour fill.
    for (int i = 0; i < kChartImageCount; ++i) {
        m_bitmaps[i] = ChartImage_Load(m_engine, &m_images[i]);
        if (m_bitmaps[i])
            ChartImage_NormaliseCaps(Bitmap_GetHeight(m_bitmaps[i]), &m_caps[i][0], &m_caps[i][1]);
    }
    // The indicator and the clamps are drawn after the bars, so they lie over them.
    if (m_values.GetSize() > 0) {
        DrawBars(canvas, baselineY);
        DrawIndicator(canvas, baselineY);
        DrawClamps(canvas, baselineY);
    }
    return CBaseSprite::OnDraw(canvas);
}

void CSpriteChart1b::DrawBars(CCanvas* canvas, int64_t baselineY) {
    const CDWordArray& list = DrawnValues();
    const int64_t count = list.GetSize();
    const int64_t cell = m_scaledCell[0], bar = m_scaledCell[1];
    const int64_t below = m_rect.h - baselineY - kBaselineBand;
    const bool clip = IsClip();
    // Bars up to the current position are highlighted (all without one).
    const int64_t current = m_curPos < 0 ? -1 : IsZip() ? IndexToSlot(m_curPos) : m_curPos;
    // Only the cells that can be seen are walked. Example: scroll -250, cell 40 and width 300 give
    // first 6 and end 6+7+2=15. The +2 covers partial cells at both edges.
    const int64_t first = -m_scroll / cell;
    const int64_t end = first + m_rect.w / cell + 2;
    for (int64_t i = first < 0 ? 0 : first; i < end && i < count; ++i) {
        int64_t v = list.GetAt(i);
        if (v == 0) continue;
        v = SpriteExt_Clamp(v, -kValueLimit, kValueLimit);
        int image = kChartImageNormal;
        uint32_t color = m_normalColor;
        // Without clip mode every bar is normal. With clip mode, the bars up to the current one
        // are highlighted and later ones are gray. Gray falls back to the highlight colour, then
        // to the normal colour.
        if (clip && (current < 0 || i <= current)) {
            image = kChartImageHighlight;
            if (m_highlightColor) color = m_highlightColor;
        } else if (clip) {
            image = kChartImageGray;
            color = m_grayColor ? m_grayColor : m_highlightColor ? m_highlightColor : m_normalColor;
        }
        // This centres the bar in its cell. Example: scroll 0, cell 40, bar 20 and i=3 give
        // 120+20-10=130.
        const int64_t left = m_scroll + i * cell + cell / 2 - bar / 2;
        if (v > 0) {
            // kValueLimit reaches the top of the view, so half of kValueLimit is half of baselineY
            // tall.
            const int64_t height = v * baselineY / kValueLimit;
            if (height <= 0) continue;
            if (m_bitmaps[image])
                DrawImageBar(canvas, image, left, baselineY - height, bar, height);
            else
                canvas->FillRect(C32(left), C32(baselineY - height), C32(bar), C32(height), color);
        } else {
            // Negative bars hang below the band, scaled to the space beneath it. They are always
            // filled with colour, never drawn from an image.
            const int64_t height = -v * below / kValueLimit;
            if (height <= 0) continue;
            canvas->FillRect(C32(left), C32(baselineY + kBaselineBand), C32(bar), C32(height),
                             color);
        }
    }
}

// The result is false without a current position or without values. Otherwise x is the centre of
// the current cell in view coordinates. Example: slot 2, cell 40 and scroll -30 give -30+80+20=70.
bool CSpriteChart1b::CurrentBarCentre(int64_t* x) const {
    if (m_curPos < 0 || m_values.GetSize() == 0) return false;
    const int64_t slot = IsZip() ? IndexToSlot(m_curPos) : m_curPos;
    *x = m_scroll + slot * m_scaledCell[0] + m_scaledCell[0] / 2;
    return true;
}

void CSpriteChart1b::DrawIndicator(CCanvas* canvas, int64_t baselineY) {
    int64_t x = 0;
    if (!IsClip() || !CurrentBarCentre(&x)) return;
    const int64_t top = m_scaledIndicatorWidths[0], bottom = m_scaledIndicatorWidths[1];
    // The top image runs from y 0 down to the baseline, and the bottom one from under the band to
    // the bottom. Each is centred on x, and each is skipped when it has no width, no room or no
    // bitmap.
    if (top > 0 && baselineY > 0 && m_bitmaps[kChartImageIndicatorTop])
        DrawImageBar(canvas, kChartImageIndicatorTop, x - top / 2, 0, top, baselineY);
    const int64_t below = m_rect.h - baselineY - kBaselineBand;
    if (bottom > 0 && below > 0 && m_bitmaps[kChartImageIndicatorBottom])
        DrawImageBar(canvas, kChartImageIndicatorBottom, x - bottom / 2, baselineY + kBaselineBand,
                     bottom, below);
}

void CSpriteChart1b::DrawClamps(CCanvas* canvas, int64_t baselineY) {
    const int64_t w = m_scaledClampSize[0], h = m_scaledClampSize[1];
    if (!IsClip() || w < 1 || h < 1) return;
    if (Bitmap* left = m_bitmaps[kChartImageClampLeft]) {
        // Clamp positions are in content coordinates, and adding m_scroll gives the view x. The
        // left image lies to the right of x, and everything left of x above the baseline is
        // shaded.
        const int64_t x = m_leftClamp + m_scroll;
        canvas->StretchImage(left, C32(x), C32(baselineY - h), C32(w), C32(h), 0, 0,
                             C32(Bitmap_GetWidth(left)), C32(Bitmap_GetHeight(left)), 255);
        if (x > 0) canvas->FillRect(0, 0, C32(x), C32(baselineY), kShadeColor);
    }
    if (Bitmap* right = m_bitmaps[kChartImageClampRight]) {
        const int64_t x = m_rightClamp + m_scroll;
        // The right image ends at x. The shade runs from x to the end of the content, but no
        // further than the view width.
        canvas->StretchImage(right, C32(x - w), C32(baselineY - h), C32(w), C32(h), 0, 0,
                             C32(Bitmap_GetWidth(right)), C32(Bitmap_GetHeight(right)), 255);
        int64_t end = m_scroll + ContentWidth();
        if (end > m_rect.w) end = m_rect.w;
        if (end > x) canvas->FillRect(C32(x), 0, C32(end - x), C32(baselineY), kShadeColor);
    }
}
