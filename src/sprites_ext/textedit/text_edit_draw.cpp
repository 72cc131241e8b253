// The rich-text editor's walks of its document: the style they start
// from, laying out, and drawing the visible rows with the caret.
#include "graphics/canvas/canvas.h"
#include "graphics/device/gfx_device.h"
#include "graphics/font/font_handle.h"
#include "sprites/services/sprite_scale.h"
#include "sprites/services/sprite_services.h"
#include "sprites_ext/attribute_values.h"
#include "sprites_ext/textedit/sprite_text_edit.h"

TNodeStyle CSpriteTextEdit::RootStyle() {
    TNodeStyle style;
    int64_t sizeKind = 0;
    style.fontName = GetFontFamily();
    style.fontSize = SpriteExt_ClampWord(GetFontSize(&sizeKind));
    style.fontUnit = static_cast<uint8_t>(sizeKind);
    style.bits = static_cast<uint32_t>(GetFontStyle()) &
                 static_cast<uint32_t>(kTNodeBold | kTNodeItalic | kTNodeUnderline);
    style.textColor = m_color;
    style.left = 0;
    style.width = m_rect.w;
    CFontHandle* font = GetFont();
    style.lineHeight = m_lineHeight > 0 ? m_lineHeight : (font ? font->GetHeight() : 0);
    style.align = static_cast<uint32_t>(m_hAlign) | m_vAlign;
    // An indentation level is one space wide.
    style.indentUnit = font ? font->MeasureText(u" ", 1) : 0;
    return style;
}

int CSpriteTextEdit::LayoutPass(CCanvas* canvas, TNodePass* pass) {
    if (!m_root || !pass) return 1;
    const TNodeStyle style = RootStyle();
    pass->wrap = (m_flags & kTextEditWrap) ? 1 : 0;
    if (pass->mode == kTNodeLayout) {
        ++m_drawGeneration;
        // A document of megabytes set while page code runs is measured
        // against the page's deadline.
        pass->spent = SpriteServices_Get().workSpent;
    }
    if (pass->mode == kTNodeDraw) pass->generation = DrawGeneration(style, pass->wrap);
    const int result = m_root->Render(canvas, style, pass);
    if (pass->mode == kTNodeLayout) {
        m_contentWidth = pass->contentWidth;
        m_contentHeight = pass->contentHeight;
        // The height follows the text without the repaint of a new
        // rectangle: the caller repaints.
        if (m_flags & kTextEditAutoExtend) m_rect.h = m_contentHeight;
        // What the deadline left without lines is laid out at the next
        // drawing, outside page code; lines that do not fit in memory stay
        // away (the rest of the document is not drawn).
        m_layoutPending = pass->outOfTime;
    }
    return result;
}

uint64_t CSpriteTextEdit::DrawGeneration(const TNodeStyle& style, int wrap) {
    const TNodeStyle& last = m_drawnStyle;
    const WChar* family = style.fontName ? style.fontName : u"";
    // A family longer than the record holds is never taken for the same.
    const bool kept = WStr_Len(family) < kDrawnFamilyUnits;
    const bool same = kept && wrap == m_drawnWrap && style.bits == last.bits &&
                      style.fontSize == last.fontSize && style.fontUnit == last.fontUnit &&
                      style.shadowX == last.shadowX && style.shadowY == last.shadowY &&
                      style.textColor == last.textColor && style.shadowColor == last.shadowColor &&
                      style.backColor == last.backColor && style.left == last.left &&
                      style.width == last.width && style.lineHeight == last.lineHeight &&
                      style.align == last.align && style.indentUnit == last.indentUnit &&
                      WStr_Cmp(m_drawnFamily, family) == 0;
    if (!same) {
        ++m_drawGeneration;
        m_drawnStyle = style;
        if (kept) {
            WStr_Cpy(m_drawnFamily, family);
        } else {
            m_drawnFamily[0] = 0;
        }
        m_drawnWrap = wrap;
    }
    return m_drawGeneration;
}

void CSpriteTextEdit::Relayout() {
    TNodePass pass;
    pass.mode = kTNodeLayout;
    LayoutPass(nullptr, &pass);
}

CanvasRect CSpriteTextEdit::CaretRect() const {
    return CanvasRect{Sprite_Saturate(SpriteWide(m_scrollX) + m_caretX),
                      Sprite_Saturate(SpriteWide(m_scrollY) + m_caretY), 1, m_caretHeight};
}

int CSpriteTextEdit::OnDraw(CCanvas* canvas) {
    if (!canvas || !canvas->GetDevice()) return CBaseSprite::OnDraw(canvas);
    if (m_layoutPending) Relayout();
    GfxDevice* device = canvas->GetDevice();
    int64_t ox = 0, oy = 0;
    Device_GetOffset(device, &ox, &oy);
    const int64_t left = Sprite_Saturate(SpriteWide(ox) + m_scrollX);
    const int64_t top = Sprite_Saturate(SpriteWide(oy) + m_scrollY);
    Device_SetOffset(device, left, top);

    // Only the rows inside the clip are drawn; the clip is in device
    // coordinates, the rows in the document's.
    int64_t cx = 0, cy = 0, cw = 0, ch = 0;
    Device_GetClipRect(device, &cx, &cy, &cw, &ch);
    TNodePass pass;
    pass.mode = kTNodeDraw;
    pass.visibleTop = Sprite_Saturate(SpriteWide(cy) - top);
    pass.visibleHeight = ch;
    // Rules and quotation frames are drawn with the pen in the text colour.
    const uint32_t pen = Device_GetPenColor(device);
    Device_SetPenColor(device, canvas->FilterColor(m_color));
    LayoutPass(canvas, &pass);
    // The caret blinks by the tick's turns: drawn here in its half, so any
    // repaint, whatever its cause, shows it as it is.
    if (CaretShown()) {
        Device_SetPenColor(device, canvas->FilterColor(kCaretColor));
        const int32_t x = SpriteExt_ClampToInt32(m_caretX);
        canvas->DrawLine(x, SpriteExt_ClampToInt32(m_caretY), x,
                         SpriteExt_ClampToInt32(m_caretY + m_caretHeight - 1));
    }
    Device_SetPenColor(device, pen);
    CBaseSprite::OnDraw(canvas);
    Device_SetOffset(device, ox, oy);
    return 1;
}

void CSpriteTextEdit::DrawContent(CCanvas* canvas) {
    OnDraw(canvas);
}
