// The lyric view's drawing: the lines from the first that can show, the
// current one in the focus font and colour, its karaoke part over it.
#include "graphics/canvas/canvas.h"
#include "graphics/device/gfx_device.h"
#include "graphics/font/font_handle.h"
#include "sprites/services/sprite_scale.h"
#include "sprites_ext/attribute_values.h"
#include "sprites_ext/held_font.h"
#include "sprites_ext/lyric/sprite_lyric.h"

namespace {

int64_t Add(int64_t a, int64_t b) {
    return Sprite_Saturate(SpriteWide(a) + b);
}

// Keeps the canvas's clip and narrows it to a rectangle relative to the
// device origin; the old clip comes back at the end of the scope.
class NarrowedClip {
public:
    NarrowedClip(CCanvas* canvas, int64_t x, int64_t width) : canvas_(canvas) {
        GfxDevice* device = canvas->GetDevice();
        Device_GetClipRect(device, &x_, &y_, &w_, &h_);
        int64_t ox = 0, oy = 0;
        Device_GetOffset(device, &ox, &oy);
        int64_t left = Add(ox, x);
        int64_t right = Add(left, width > 0 ? width : 0);
        if (left < x_) left = x_;
        if (right > x_ + w_) right = x_ + w_;
        canvas->SetClip(left, y_, right > left ? right - left : 0, h_);
    }
    ~NarrowedClip() { canvas_->SetClip(x_, y_, w_, h_); }
    NarrowedClip(const NarrowedClip&) = delete;
    NarrowedClip& operator=(const NarrowedClip&) = delete;

private:
    CCanvas* canvas_;
    int64_t x_ = 0, y_ = 0, w_ = 0, h_ = 0;
};

}  // namespace

int64_t CSpriteLyric::DrawRows(CCanvas* canvas, CFontHandle* font, const WChar* text, int64_t x,
                               int64_t y, int64_t rowAdvance, bool wraps) {
    const int64_t count = WStr_Len(text);
    if (!wraps) {
        canvas->DrawText(SpriteExt_ClampToInt32(x), SpriteExt_ClampToInt32(y), text, count, 0);
        return 1;
    }
    int64_t rows = 0;
    for (int64_t i = 0; i < count; ++rows) {
        int64_t fit = font->FitChars(m_rect.w, text + i, count - i);
        if (fit < 1) fit = 1;
        const int64_t rowY = Add(y, rowAdvance * rows);
        if (rowY >= m_rect.h) break;
        canvas->DrawText(SpriteExt_ClampToInt32(x), SpriteExt_ClampToInt32(rowY), text + i, fit, 0);
        i += fit;
    }
    return rows;
}

void CSpriteLyric::DrawLines(CCanvas* canvas, CFontHandle* font, CFontHandle* focus) {
    GfxDevice* device = canvas->GetDevice();
    const int64_t width = m_rect.w;
    const int64_t rowAdvance = (focus ? focus->GetHeight() : font->GetHeight()) + kRowGap;

    // The current line in the focus font may need more rows than its top
    // left room for: the lines after it move down by the difference.
    const LyricLine* current = IsGliding() || !focus ? nullptr : Line(m_curLine);
    int64_t shift = 0;
    if (current) {
        const int64_t count = WStr_Len(current->text);
        const int64_t focusRows =
            current->focusWidth > width ? RowsFor(focus, current->text, count, width) : 1;
        const int64_t normalRows =
            current->normalWidth > width ? RowsFor(font, current->text, count, width) : 1;
        if (focusRows > normalRows) shift = rowAdvance * (focusRows - normalRows);
    }

    for (int64_t i = 0; i < LineCount(); ++i) {
        const LyricLine& line = m_lines[static_cast<size_t>(i)];
        const bool isCurrent = current && i == m_curLine;
        const int64_t lineWidth = isCurrent ? line.focusWidth : line.normalWidth;
        const int64_t x =
            m_alignment != kLyricAlignLeft && lineWidth < width ? (width - lineWidth) >> 1 : 0;
        int64_t y = Add(m_position, line.top);
        if (current && i > m_curLine) y = Add(y, shift);
        // Skipped while even its last possible row is above the element.
        const int64_t count = WStr_Len(line.text);
        int64_t perRow = focus ? focus->FitChars(width, line.text, count) : count;
        if (perRow < 1) perRow = 1;
        if (Add(y, rowAdvance * (count / perRow + 3)) < 0) continue;
        if (y >= m_rect.h) break;
        if (!isCurrent) {
            DrawRows(canvas, font, line.text, x, y, rowAdvance, line.normalWidth > width);
            continue;
        }
        const int64_t top = Add(y, -m_fontStep);
        const bool wraps = line.focusWidth > width;
        canvas->SetFont(focus);
        Device_SetTextColor(device, canvas->FilterColor(m_focusColor));
        DrawRows(canvas, focus, line.text, x, top, rowAdvance, wraps);
        if (m_step) {
            NarrowedClip clip(canvas, 0, Add(x, line.focusWidth * m_percent / 100));
            Device_SetTextColor(device, canvas->FilterColor(m_stepColor));
            DrawRows(canvas, focus, line.text, x, top, rowAdvance, wraps);
        }
        canvas->SetFont(font);
        Device_SetTextColor(device, canvas->FilterColor(m_normalColor));
    }
}

int CSpriteLyric::OnDraw(CCanvas* canvas) {
    if (!canvas || !canvas->GetDevice() || m_lines.empty()) return CBaseSprite::OnDraw(canvas);
    // Asking for the focus font may make the pool let go of the element's:
    // both are held while they are drawn with.
    HeldFont font(GetFont());
    HeldFont focus(GetFocusFont());
    if (!font.get()) return CBaseSprite::OnDraw(canvas);
    GfxDevice* device = canvas->GetDevice();
    const uint32_t savedColor = Device_GetTextColor(device);
    {
        CanvasFontScope previous(canvas);
        canvas->SetFont(font.get());
        Device_SetTextColor(device, canvas->FilterColor(m_normalColor));
        DrawLines(canvas, font.get(), focus.get());
    }
    Device_SetTextColor(device, savedColor);
    return CBaseSprite::OnDraw(canvas);
}
