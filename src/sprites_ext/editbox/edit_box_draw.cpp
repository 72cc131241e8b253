// The edit box: layout of its text and drawing.
#include "graphics/canvas/canvas.h"
#include "graphics/device/gfx_device.h"
#include "graphics/font/font_handle.h"
#include "sprites_ext/editbox/sprite_edit_box.h"

namespace {

int64_t Max(int64_t a, int64_t b) {
    return a > b ? a : b;
}
int64_t Clamp(int64_t value, int64_t low, int64_t high) {
    return value < low ? low : value > high ? high : value;
}
int32_t Clamp32(int64_t v) {
    return static_cast<int32_t>(Clamp(v, INT32_MIN, INT32_MAX));
}

}  // namespace

// Lays the text out again and then derives the box's line count, its content height, the scroll
// limits and the slider from that layout.
void CSpriteEditBox::RelayoutText() {
    CFontHandle* font = GetFont();
    m_format.SetFont(font);
    m_format.m_paragraphSpacing = m_lineSpacing;
    m_format.m_lineLimit = 0xFFFFFFFFu;
    // The line height is derived from the font only while it is unset. For example, a font height
    // of 16 gives 18, and later calls keep that value.
    if (m_lineHeight == 0 && font) m_lineHeight = font->GetHeight() + 2;

    // The layout width leaves one pixel at each side of the box. For example, a box 200 wide lays
    // text out in 198.
    const int64_t lines = m_format.Layout(m_rect.w - 2, m_lineHeight);
    // Stopped at the page's deadline: as the text area's.
    if (m_format.Stopped()) return;
    m_lineCount = lines;
    int64_t contentHeight = m_format.m_contentHeight;
    // A single-line box, or a layout with no lines, counts as exactly one line of m_lineHeight,
    // whatever height the layout reported.
    if (!IsMultiLine() || m_lineCount < 1) {
        m_lineCount = 1;
        contentHeight = m_lineHeight;
    } else if (m_lineCount == 1) {
        contentHeight = m_lineHeight;
    }
    // Auto-extend resizes only the height, and never below m_minHeight. The position and width are
    // kept.
    if (StyleField(kTextAreaAutoExtendShift) && contentHeight != m_rect.h)
        CBaseSprite::SetRect(m_rect.x, m_rect.y, m_rect.w, Max(m_minHeight, contentHeight));
    // This value is negative when the content is shorter than the box.
    m_contentLength = contentHeight - m_rect.h;
    // Centring happens only when no input request is open. For example, a box 100 high with
    // content 40 high gets m_contentY 30.
    if (!m_request && contentHeight < m_rect.h && (m_editState & kTextAreaCentred))
        m_contentY = (m_rect.h - contentHeight) >> 1;
    // For example, a box 100 high with content 300 high gives -250.
    m_rollEnd = (m_rect.h >> 1) - contentHeight;
    UpdateSlider();
    // Clearing this lets KeepCaretVisible move the view again on the next draw.
    m_lastManualScroll = 0;
    Invalidate(nullptr);
}

int CSpriteEditBox::OnDraw(CCanvas* canvas) {
    if (!canvas) return 0;
    CFontHandle* font = GetFont();
    CFontHandle* previous = canvas->SetFont(font);
    const bool editing = IsEditing();
    // Each draw copies the current editing state into the kTextAreaEditing bit and leaves the
    // other bits as they were.
    m_editState =
        static_cast<uint8_t>((m_editState & ~kTextAreaEditing) | (editing ? kTextAreaEditing : 0));
    if (editing) {
        // A caret of -1 means the end of the displayed text.
        if (m_caret == -1) m_caret = m_format.GetDisplayLength();
        CSpriteTextArea::OnDraw(canvas);
        KeepCaretVisible();
    } else {
        // A zero move only clamps the scroll offsets into range and does not invalidate.
        ScrollBy(0, 0, 0);
        CSpriteTextArea::OnDraw(canvas);
    }

    if (m_request && m_kind != kEditKindInline && font) {
        // The dialog kinds draw their own caret and composition marks.
        GfxDevice* device = canvas->GetDevice();
        Device_SetPenColor(device, canvas->FilterColor(Device_GetTextColor(device)));
        const WChar* text = m_format.GetDisplayText();
        const int64_t length = m_format.GetDisplayLength();
        const int64_t height = font->GetHeight();
        int64_t caret = Clamp(m_caret < 0 ? length : m_caret, 0, length);
        if (m_compositionLength > 0) {
            const int64_t start = Clamp(m_compositionStart, 0, length);
            // The underline count is limited to the units that follow start, so the loop never
            // reads past the displayed text.
            const int64_t count = Clamp(m_compositionLength, 0, length - start);
            // The composition caret is relative to the caret and is clamped back into the text.
            caret = Clamp(caret + m_compositionCaret, 0, length);
            const int64_t y = m_caretOriginY + height + 1;
            int64_t left = m_caretOriginX + font->MeasureText(text, start);
            for (int64_t i = 0; i < count; ++i) {
                const int64_t right = left + font->MeasureText(text + start + i, 1);
                // An attribute of 2 draws a dotted underline; any other value, or no attribute
                // array at all, draws a solid one.
                if (m_compositionAttributes && m_compositionAttributes[i] == 2)
                    canvas->DrawDotLine(Clamp32(left), Clamp32(y), Clamp32(right), Clamp32(y));
                else
                    canvas->DrawLine(Clamp32(left), Clamp32(y), Clamp32(right), Clamp32(y));
                left = right;
            }
        }
        const WChar star = u'*';
        // For a password, every unit before the caret is measured as a '*'. For example, a caret
        // at 3 with a star 8 wide gives 24.
        const int64_t before =
            IsPassword() ? caret * font->MeasureText(&star, 1) : font->MeasureText(text, caret);
        const int64_t x = m_caretOriginX + before;
        canvas->DrawLine(Clamp32(x), Clamp32(m_caretOriginY), Clamp32(x),
                         Clamp32(m_caretOriginY + height));
    }
    // The previous font is restored before the bar is drawn, so the canvas leaves with the font it
    // came in with.
    canvas->SetFont(previous);
    DrawBar(canvas);
    return 1;
}
