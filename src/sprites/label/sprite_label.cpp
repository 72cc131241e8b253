// The label: text metrics, sizing, the attribute table and drawing.
#include "sprites/label/sprite_label.h"

#include "graphics/canvas/canvas.h"
#include "graphics/device/gfx_device.h"
#include "graphics/font/font_handle.h"
#include "platform/base/mem.h"

namespace {

// Replaces only the masked bits; bits of value shifted past the mask are dropped. For example,
// mask 0x300, shift 8 and value 6 set bit 9 only.
void SetBits(uint32_t* word, uint32_t mask, uint32_t shift, uint32_t value) {
    *word = (*word & ~mask) | ((value << shift) & mask);
}

}  // namespace

// ---- Construction ----

CSpriteLabel::CSpriteLabel(CEngineState* engine) : CBaseSprite(engine) {
    m_flags = kSpriteFlagVisible | kSpriteFlagFrame;
}

CSpriteLabel::CSpriteLabel(const CSpriteLabel& source)
    : CBaseSprite(source),
      m_color(source.m_color),
      m_shadowX(source.m_shadowX),
      m_shadowY(source.m_shadowY),
      m_shadowColor(source.m_shadowColor),
      m_textWidth(source.m_textWidth),
      m_textHeight(source.m_textHeight),
      m_visibleLength(source.m_visibleLength),
      m_postfixX(source.m_postfixX),
      m_style(source.m_style) {
    {
        MemNoCharge counted;  // in m_textCharge below
        if (source.m_text) m_text = WStr_Dup(source.m_text);
        if (source.m_postfix) m_postfix = WStr_Dup(source.m_postfix);
    }
    // The one-line length is kept only when there is a text. The line cut is not copied, so it
    // starts at the line's start.
    if (m_text) m_oneLineLength = source.m_oneLineLength;
    // The duplicates, made uncharged above, are charged to this label here.
    SpriteText_ChargeCopy(this, m_text);
    SpriteText_ChargeCopy(this, m_postfix);
}

CSpriteLabel::~CSpriteLabel() {
    Mem_Free(m_text);
    Mem_Free(m_postfix);
}

// ---- Metrics and size ----

void CSpriteLabel::UpdateTextMetrics() {
    // Measures the whole stored text. Clearing the fit makes the next postfix draw measure it
    // again.
    SpriteText_Measure(GetFont(), m_text, &m_textWidth, &m_textHeight);
    m_visibleLength = -1;
    CBaseSprite::UpdateTextMetrics();
}

void CSpriteLabel::SetRect(int64_t x, int64_t y, int64_t w, int64_t h) {
    // With auto-extend on, the width never drops below the text's width, whatever the caller asks.
    if (AutoExtend() && w < m_textWidth) w = m_textWidth;
    // What fits before a postfix follows the width alone: a label moved
    // every frame keeps its fit, which for a long line in a wide box is
    // measured over what the box holds.
    if (w != m_rect.w) m_visibleLength = -1;
    CBaseSprite::SetRect(x, y, w, h);
}

void CSpriteLabel::ExtendToText() {
    if (AutoExtend() && m_rect.w < m_textWidth) SetRect(m_rect.x, m_rect.y, m_textWidth, m_rect.h);
}

// Breaks are overwritten with spaces in the buffer once, and the length is cached until the text
// changes: "ab\ncd" becomes "ab cd", length 5.
int64_t CSpriteLabel::OneLineText() {
    if (!m_text) return 0;
    if (m_oneLineLength >= 0) return m_oneLineLength;
    WChar* c = m_text;
    for (; *c; ++c) {
        if (*c == u'\n' || *c == u'\r') *c = u' ';
    }
    m_oneLineLength = c - m_text;
    return m_oneLineLength;
}

int64_t CSpriteLabel::SkippedUnits(GfxDevice* device, CFontHandle* font, int64_t length,
                                   int64_t x, int64_t* width) {
    *width = 0;
    // The text's x is moved into device space by the origin, then set against the clip's left
    // edge. A device that reports neither gives 0 units and width 0.
    int64_t originX = 0, originY = 0, clipX = 0, clipY = 0, clipW = 0, clipH = 0;
    if (!Device_GetOffset(device, &originX, &originY) ||
        !Device_GetClipRect(device, &clipX, &clipY, &clipW, &clipH))
        return 0;
    return m_lineCut.Find(font, m_text, length, x + originX, clipX, width);
}

// Stores the aligned text offsets, worked out from the box size and the measured text size.
void CSpriteLabel::AlignText() {
    SpriteText_AlignOffsets(HAlign(), VAlign(), m_rect.w, m_rect.h, m_textWidth, m_textHeight,
                            &m_textX, &m_textY);
}

int CSpriteLabel::PropertySettingFinished() {
    UpdateTextMetrics();
    // A zero width or height makes the box take the text's size in both.
    if (m_rect.w == 0 || m_rect.h == 0) SetRect(m_rect.x, m_rect.y, m_textWidth, m_textHeight);
    AlignText();
    return CBaseSprite::PropertySettingFinished();
}

void CSpriteLabel::OnFontChanged(const SpriteFont* font) {
    // Metrics come first because ExtendToText and AlignText both read the new text size.
    UpdateTextMetrics();
    ExtendToText();
    AlignText();
    Invalidate(nullptr);
    CBaseSprite::OnFontChanged(font);
}

// ---- Drawing ----

int CSpriteLabel::OnDraw(CCanvas* canvas) {
    if (!m_text || !canvas) return CBaseSprite::OnDraw(canvas);
    // Shown on one line: breaks become spaces in the stored text itself.
    const int64_t length = OneLineText();
    CFontHandle* font = GetFont();
    if (!font) return CBaseSprite::OnDraw(canvas);
    // Postfix mode applies only with a non-empty postfix on a box narrower than the text.
    const bool postfixMode = m_postfix && m_postfix[0] && m_rect.w < m_textWidth;
    CFontHandle* oldFont = canvas->SetFont(font);

    // Left-aligned in postfix mode, so the postfix follows the kept part directly.
    const int64_t x = postfixMode ? 0 : SpriteText_AlignX(HAlign(), m_rect.w, m_textWidth);
    const int64_t y = SpriteText_AlignY(VAlign(), m_rect.h, m_textHeight);
    if (postfixMode && m_visibleLength < 0) {
        // A label narrower than its postfix keeps no characters of the text
        // and shows the postfix alone; the fit never goes below nothing.
        int64_t room = m_rect.w - font->MeasureText(m_postfix, -1);
        if (room < 0) room = 0;
        // Measured once per change of width, text or postfix. A width of 100 and a postfix of 20
        // leave room 80: the characters that fit in 80 are kept, and the postfix is drawn at their
        // width.
        m_visibleLength = font->FitChars(room, m_text, length);
        if (m_visibleLength < 0) m_visibleLength = 0;
        if (m_visibleLength > length) m_visibleLength = length;
        m_postfixX = font->MeasureText(m_text, m_visibleLength);
    }
    // The whole text is drawn by its length, which the device need not
    // find again by walking it.
    const int64_t visible = m_visibleLength >= 0 ? m_visibleLength : length;
    // The postfix shows only when some text remains past the kept part.
    const bool cut = postfixMode && visible >= 0 && m_text[visible] != 0;

    GfxDevice* device = canvas->GetDevice();
    // A line far along which the label has moved is drawn from a place
    // before which nothing of it shows, for the text and its shadow alike.
    int64_t skippedWidth = 0;
    // With a shadow to the right, the shadow's start is used. The larger x gives an earlier place,
    // which still hides nothing of the text.
    const int64_t skipped = SkippedUnits(device, font, length,
                                         ShadowOn() && m_shadowX > 0 ? x + m_shadowX : x,
                                         &skippedWidth);
    if (ShadowOn()) {
        // Alpha is the style's low 8 bits, and 0 counts as opaque.
        uint32_t alpha = m_style & kLabelShadowAlphaMask;
        if (alpha == 0) alpha = 255;
        Device_SetTextColor(device,
                            canvas->FilterColor((alpha << 24) | (m_shadowColor & 0xFFFFFF)));
        const int64_t sx = m_shadowX + x;
        const int64_t sy = m_shadowY + y;
        // Drawn from the cut at its exact pen, so the glyphs stand where the whole line puts them.
        // Nothing is drawn when the cut lies at or past the end of the kept part.
        if (visible > skipped)
            canvas->DrawText(static_cast<int32_t>(sx + skippedWidth), static_cast<int32_t>(sy),
                             m_text + skipped, visible - skipped, 0);
        if (cut)
            canvas->DrawText(static_cast<int32_t>(sx + m_postfixX), static_cast<int32_t>(sy),
                             m_postfix, -1, 0);
    }
    // The text is drawn after its shadow, so it lies over it.
    Device_SetTextColor(device, canvas->FilterColor(m_color));
    if (visible > skipped)
        canvas->DrawText(static_cast<int32_t>(x + skippedWidth), static_cast<int32_t>(y),
                         m_text + skipped, visible - skipped, 0);
    if (cut)
        canvas->DrawText(static_cast<int32_t>(x + m_postfixX), static_cast<int32_t>(y), m_postfix,
                         -1, 0);

    // The canvas font is restored only when there was one.
    if (oldFont) canvas->SetFont(oldFont);
    return CBaseSprite::OnDraw(canvas);
}

void CSpriteLabel::DrawContent(CCanvas* canvas) {
    OnDraw(canvas);
}

// ---- Attributes ----

SPRITE_CLASS_DEFINE(CSpriteLabel, CBaseSprite, "label")

const SpritePropertyEntry CSpriteLabel::kPropertyTable[] = {
    {"text", kSpriteKindWText, SpriteAccessor(&CSpriteLabel::SetProperty_Text), 0},
    {"autoextend", kSpriteKindBool, SpriteAccessor(&CSpriteLabel::SetProperty_Autoextend), 0},
    {"postfix", kSpriteKindWText, SpriteAccessor(&CSpriteLabel::SetProperty_Postfix), 0},
    {"h-align", kSpriteKindText, SpriteAccessor(&CSpriteLabel::SetProperty_HAlign), 0},
    {"v-align", kSpriteKindText, SpriteAccessor(&CSpriteLabel::SetProperty_VAlign), 0},
    {"color", kSpriteKindColor, SpriteAccessor(&CSpriteLabel::SetProperty_Color), 0},
    {"shadow", kSpriteKindBool, SpriteAccessor(&CSpriteLabel::SetProperty_Shadow), 0},
    {"shadow-color", kSpriteKindColor, SpriteAccessor(&CSpriteLabel::SetProperty_ShadowColor), 0},
    {"shadow-alpha", kSpriteKindInt, SpriteAccessor(&CSpriteLabel::SetProperty_ShadowAlpha), 0},
    {"shadow-offset", kSpriteKindPointRaw, SpriteAccessor(&CSpriteLabel::SetProperty_ShadowOffset),
     0},
    {"text", kSpriteKindWText, SpriteAccessor(&CSpriteLabel::GetProperty_Text), 1},
    {nullptr, 0, SpritePropertyAccessor(), 0},
};

// A script's change shows at the next paint; while a page is built the
// whole page is painted anyway.
void CSpriteLabel::Repaint(int apply) {
    if (apply) Invalidate(nullptr);
}

int CSpriteLabel::SetProperty_Text(const WChar* text, int apply, int64_t length) {
    // On failure nothing changes. Otherwise the one-line length and the line cut are reset for the
    // new text before it is measured.
    if (!SpriteText_Replace(this, &m_text, text, length)) return 0;
    m_oneLineLength = -1;
    m_lineCut.Reset();
    UpdateTextMetrics();
    ExtendToText();
    Repaint(apply);
    return 1;
}

int CSpriteLabel::SetProperty_Autoextend(int64_t value, int apply) {
    SetBits(&m_style, kLabelAutoExtendMask, kLabelAutoExtendShift, value ? 1 : 0);
    // Turning auto-extend on widens the box to the text at once; turning it off leaves the width
    // as it is.
    ExtendToText();
    Repaint(apply);
    return 1;
}

int CSpriteLabel::SetProperty_Postfix(const WChar* text, int apply, int64_t length) {
    if (!SpriteText_Replace(this, &m_postfix, text, length)) return 0;
    // A new postfix changes the room left, so the fit is measured again.
    m_visibleLength = -1;
    Repaint(apply);
    return 1;
}

int CSpriteLabel::SetProperty_HAlign(const char* text, int apply) {
    // A failed parse returns 0 before any bit changes.
    uint32_t code = HAlign();
    if (!SpriteText_ParseHAlign(text, &code)) return 0;
    SetBits(&m_style, kLabelHAlignMask, kLabelHAlignShift, code);
    m_visibleLength = -1;
    Repaint(apply);
    return 1;
}

int CSpriteLabel::SetProperty_VAlign(const char* text, int apply) {
    uint32_t code = VAlign();
    if (!SpriteText_ParseVAlign(text, &code)) return 0;
    SetBits(&m_style, kLabelVAlignMask, kLabelVAlignShift, code);
    Repaint(apply);
    return 1;
}

int CSpriteLabel::SetProperty_Color(int64_t value, int apply) {
    m_color = static_cast<uint32_t>(value);
    Repaint(apply);
    return 1;
}

int CSpriteLabel::SetProperty_Shadow(int64_t value, int apply) {
    SetBits(&m_style, kLabelShadowMask, kLabelShadowShift, value ? 1 : 0);
    Repaint(apply);
    return 1;
}

int CSpriteLabel::SetProperty_ShadowColor(int64_t value, int apply) {
    m_shadowColor = static_cast<uint32_t>(value);
    Repaint(apply);
    return 1;
}

int CSpriteLabel::SetProperty_ShadowAlpha(int64_t value, int apply) {
    // Kept in the low 8 bits: 300 stores 44, and a stored 0 later draws opaque.
    SetBits(&m_style, kLabelShadowAlphaMask, 0, static_cast<uint32_t>(value) & 0xFF);
    Repaint(apply);
    return 1;
}

int CSpriteLabel::SetProperty_ShadowOffset(const int64_t* values, int apply) {
    // Null values are refused with 0 and no change.
    if (!values) return 0;
    m_shadowX = values[0];
    m_shadowY = values[1];
    Repaint(apply);
    return 1;
}

const WChar* CSpriteLabel::GetProperty_Text(int) {
    // Returns the stored text, whose breaks have already become spaces once the label has drawn.
    return m_text;
}
