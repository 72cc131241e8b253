// The text area: layout of the text, drawing, handles and rolling.
#include "graphics/canvas/canvas.h"
#include "graphics/device/gfx_device.h"
#include "graphics/font/font_handle.h"
#include "sprites/image/sprite_image.h"
#include "sprites/services/sprite_scale.h"
#include "sprites_ext/textarea/sprite_text_area.h"

namespace {

// A handle's height when the layout reports none.
constexpr int64_t kDefaultHandleHeight = 24;

int64_t Max(int64_t a, int64_t b) {
    return a > b ? a : b;
}

}  // namespace

void CSpriteTextArea::RelayoutText() {
    CFontHandle* font = GetFont();
    m_format.SetFont(font);
    m_format.m_paragraphSpacing = m_lineSpacing;
    m_format.m_lineLimit = static_cast<uint64_t>(m_maxLines);
    if (m_lineHeight == 0 && font) m_lineHeight = font->GetHeight() + 2;

    const int64_t lines = m_format.Layout(m_rect.w - 2, m_lineHeight);
    // A layout the page's deadline stopped keeps no lines and leaves the
    // area's size and offsets as they were: a text set puts its old lines
    // back, and any later relayout makes new ones.
    if (m_format.Stopped()) return;
    m_lineCount = lines;
    if (m_lineCount < 1 || !IsMultiLine()) m_lineCount = 1;
    if (static_cast<uint64_t>(m_maxLines) < static_cast<uint64_t>(m_lineCount))
        m_lineCount = m_maxLines;

    const int64_t textHeight = m_format.m_contentHeight;
    if (StyleField(kTextAreaAutoExtendShift) && m_rect.h != textHeight) {
        // The base's own rectangle: this class's SetRect lays out again.
        CBaseSprite::SetRect(m_rect.x, m_rect.y, m_rect.w, Max(m_minHeight, textHeight));
    }
    int64_t offset = RestingOffset();
    if (offset < 0 && m_step > 0) offset = 0;
    m_contentY = offset;
    m_rollEnd = (m_rect.h >> 1) - textHeight;
    Invalidate(nullptr);
}

void CSpriteTextArea::DrawText(CCanvas* canvas) {
    const bool overflowing = IsOverflow();
    if (StyleField(kTextAreaShadowShift) && !(overflowing && m_shadowY != 0)) {
        m_format.m_shadow = 1;
        m_format.m_shadowColor = ((m_style & 0xFFu) << 24) | (m_shadowColor & 0xFFFFFF);
        m_format.m_shadowX = m_shadowX;
        m_format.m_shadowY = m_shadowY;
    } else {
        m_format.m_shadow = 0;
    }
    const bool editing = (m_editState & kTextAreaEditing) != 0;
    m_format.Draw(canvas, m_contentX + 1, m_contentY, m_rect.w - 2, m_lineHeight,
                  editing ? m_caret : -1, m_nativeCaret);
}

int CSpriteTextArea::OnDraw(CCanvas* canvas) {
    DrawText(canvas);
    if (m_selecting) DrawSelectHandles(canvas);
    return CBaseSprite::OnDraw(canvas);
}

void CSpriteTextArea::DrawContent(CCanvas* canvas) {
    DrawText(canvas);
}

void CSpriteTextArea::DrawSelectHandles(CCanvas* canvas) {
    struct Handle {
        CSpriteImage* image;
        int64_t index;
        bool start;
    } handles[] = {{m_startImage, m_selStart, true}, {m_endImage, m_selEnd, false}};
    for (const Handle& handle : handles) {
        if (!handle.image) continue;
        int64_t x = 0, y = 0, h = 0;
        if (!m_format.GetCharPos(handle.index, &x, &y, &h)) continue;
        if (h == 0) h = kDefaultHandleHeight;
        // Placed where the text is drawn, so the handles follow a moved text.
        x += m_contentX + 1;
        y += m_contentY;
        handle.image->m_rect = CanvasRect{handle.start ? x - h : x, y, h, 2 * h};
        CBaseSprite::DrawThroughProtocol(handle.image, canvas);
    }
}

int CSpriteTextArea::BeginDraw(CCanvas* canvas, SpriteDrawSave* save) {
    // A full-width comma that ends a line may overhang the box on the right.
    int64_t overhang = 0;
    if (m_flags & kSpriteFlagFrame) {
        if (CFontHandle* font = GetFont()) {
            const WChar comma = u'\xFF0C';
            overhang = font->MeasureText(&comma, 1);
        }
    }
    const int64_t width = m_rect.w;
    m_rect.w = static_cast<int64_t>(Sprite_Saturate(static_cast<SpriteWide>(width) + overhang));
    const int result = CBaseSprite::BeginDraw(canvas, save);
    m_rect.w = width;
    // The text stays in place while a show or hide effect runs.
    if (result && m_effect)
        Device_SetOffset(canvas->GetDevice(), save->originX + m_rect.x, save->originY + m_rect.y);
    return result;
}

bool CSpriteTextArea::Roll(uint64_t now, bool overflow) {
    if (!StyleField(kTextAreaRollingShift) || m_step == 0 || !overflow || !IsVisibleInTree())
        return false;
    // The last roll time lies ahead while the text rests at its start. The
    // tick count is 32 bits wide and wraps, and the clock may be set back:
    // the time since the last step is taken modulo 2^32, and a last roll
    // time further ahead than the rest allows is one from before such a
    // jump, so the step is due rather than waited for.
    const int64_t since =
        static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(m_lastRollTime));
    const int64_t ahead = m_rollPause ? static_cast<int64_t>(kRollRestMs) : 0;
    if (since >= -ahead && since < static_cast<int64_t>(kRollStepMs)) return false;
    m_lastRollTime = now;
    if (m_contentY + m_rollPause != 0) {
        m_rollPause = 0;
        m_contentY -= m_step;
    } else {
        m_rollPause = 1;
        m_lastRollTime = now + kRollRestMs;
    }
    if (m_rollEnd >= m_contentY) m_contentY = StyleField(kTextAreaLoopShift) ? 0 : m_rollEnd;
    Invalidate(nullptr);
    return true;
}

void CSpriteTextArea::OnTick(uint32_t now) {
    Roll(now, IsOverflow());
    if (m_format.BlinkCaret(now)) Invalidate(nullptr);
    CBaseSprite::OnTick(now);
}
