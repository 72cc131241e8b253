// The text area: construction, copies, attributes and the text itself.
#include "sprites_ext/textarea/sprite_text_area.h"

#include <initializer_list>

#include "graphics/core/engine_state.h"
#include "graphics/face/face_tags.h"
#include "platform/base/mem.h"
#include "platform/base/work_meter.h"
#include "platform/text/metered_text.h"
#include "platform/text/str.h"
#include "sprites/image/sprite_image.h"
#include "sprites/label/sprite_text.h"
#include "sprites/services/sprite_scale.h"
#include "sprites/services/sprite_services.h"

namespace {

// A copy of an area's text, charged with its others (m_textCharge), never by
// default too (mem.h).
WChar* UnchargedCopy(const WChar* text) {
    // The guard lives only for the duplication, so the copy is made uncharged and is charged by
    // SpriteText_ChargeCopy in the copy constructor.
    MemNoCharge counted;
    return WStr_Dup(text);
}

// Style word at construction: shadow alpha 255, rolling on, multi-line.
constexpr uint32_t kDefaultStyle =
    255u | (1u << kTextAreaRollingShift) | (1u << kTextAreaLineModeShift);

// Each image is cloned into a separate child; a null result for a non-null source is what the copy
// constructor reports as a missing part.
CSpriteImage* CopyImage(const CSpriteImage* image) {
    if (!image) return nullptr;
    return static_cast<CSpriteImage*>(const_cast<CSpriteImage*>(image)->Clone());
}

}  // namespace

SPRITE_CLASS_DEFINE(CSpriteTextArea, CScrollBar, "textarea")

const SpritePropertyEntry CSpriteTextArea::kPropertyTable[] = {
    {"text", kSpriteKindWText, SpriteAccessor(&CSpriteTextArea::SetProperty_Text), 0},
    {"color", kSpriteKindColor, SpriteAccessor(&CSpriteTextArea::SetProperty_Color), 0},
    {"line-height", kSpriteKindScaled, SpriteAccessor(&CSpriteTextArea::SetProperty_LineHeight), 0},
    {"line-dis", kSpriteKindFloat, SpriteAccessor(&CSpriteTextArea::SetProperty_LineDis), 0},
    {"top", kSpriteKindScaled, SpriteAccessor(&CSpriteTextArea::SetProperty_Top), 0},
    {"step", kSpriteKindInt, SpriteAccessor(&CSpriteTextArea::SetProperty_Step), 0},
    {"maxlines", kSpriteKindInt, SpriteAccessor(&CSpriteTextArea::SetProperty_MaxLines), 0},
    {"loop", kSpriteKindBool, SpriteAccessor(&CSpriteTextArea::SetProperty_Loop), 0},
    {"right2left", kSpriteKindBool, SpriteAccessor(&CSpriteTextArea::SetProperty_RightToLeft), 0},
    {"autoextend", kSpriteKindBool, SpriteAccessor(&CSpriteTextArea::SetProperty_AutoExtend), 0},
    {"minheight", kSpriteKindScaled, SpriteAccessor(&CSpriteTextArea::SetProperty_MinHeight), 0},
    {"v-center", kSpriteKindBool, SpriteAccessor(&CSpriteTextArea::SetProperty_VCenter), 0},
    {"v-align", kSpriteKindText, SpriteAccessor(&CSpriteTextArea::SetProperty_VAlign), 0},
    {"h-align", kSpriteKindText, SpriteAccessor(&CSpriteTextArea::SetProperty_HAlign), 0},
    {"shadow", kSpriteKindBool, SpriteAccessor(&CSpriteTextArea::SetProperty_Shadow), 0},
    {"shadow-color", kSpriteKindColor, SpriteAccessor(&CSpriteTextArea::SetProperty_ShadowColor),
     0},
    {"shadow-alpha", kSpriteKindInt, SpriteAccessor(&CSpriteTextArea::SetProperty_ShadowAlpha), 0},
    {"shadow-offset", kSpriteKindPointRaw,
     SpriteAccessor(&CSpriteTextArea::SetProperty_ShadowOffset), 0},
    {"copy_paste", kSpriteKindBool, SpriteAccessor(&CSpriteTextArea::SetProperty_CopyPaste), 0},
    {"src_checkall", kSpriteKindText, SpriteAccessor(&CSpriteTextArea::SetProperty_SrcCheckAll), 0},
    {"rect_checkall", kSpriteKindRect, SpriteAccessor(&CSpriteTextArea::SetProperty_RectCheckAll),
     0},
    {"src_startpoint", kSpriteKindText, SpriteAccessor(&CSpriteTextArea::SetProperty_SrcStartPoint),
     0},
    {"src_endpoint", kSpriteKindText, SpriteAccessor(&CSpriteTextArea::SetProperty_SrcEndPoint), 0},
    {"text", kSpriteKindWText, SpriteAccessor(&CSpriteTextArea::GetProperty_Text), 1},
    {nullptr, 0, SpritePropertyAccessor(), 0},
};

CSpriteTextArea::CSpriteTextArea(CEngineState* engine)
    : CScrollBar(engine), m_format(this, 0), m_style(kDefaultStyle) {
    m_flags = kSpriteFlagVisible | kSpriteFlagActive | kSpriteFlagEnable | kSpriteFlagFrame;
    // A failed allocation does not stop the constructor; it sets m_partMissing.
    m_text = WStr_Dup(u"");
    // Its text is never null: without it the area is not made.
    if (!m_text) m_partMissing = true;
}

// The edit state keeps only the centred bit, and the images are cloned rather than shared, because
// the destructor deletes them per area.
CSpriteTextArea::CSpriteTextArea(const CSpriteTextArea& source)
    : CScrollBar(source),
      m_text(UnchargedCopy(source.m_text ? source.m_text : u"")),
      m_top(source.m_top),
      m_copyPaste(source.m_copyPaste),
      m_format(source.m_format),
      m_step(source.m_step),
      m_lineHeight(source.m_lineHeight),
      m_lineSpacing(source.m_lineSpacing),
      m_lineCount(source.m_lineCount),
      m_rollEnd(source.m_rollEnd),
      m_maxLines(source.m_maxLines),
      m_shadowX(source.m_shadowX),
      m_shadowY(source.m_shadowY),
      m_shadowColor(source.m_shadowColor),
      m_style(source.m_style),
      m_minHeight(source.m_minHeight),
      m_checkAllImage(CopyImage(source.m_checkAllImage)),
      m_startImage(CopyImage(source.m_startImage)),
      m_endImage(CopyImage(source.m_endImage)),
      m_editState(static_cast<uint8_t>(source.m_editState & kTextAreaCentred)) {
    // The format was copied from the source's, so its owner is set to this area, and selection is
    // switched off and emptied.
    m_format.SetOwner(this);
    m_format.EnableSelection(0);
    m_format.SetSelection(0, 0);
    // The uncharged copy made in the initializer list is charged to this area here.
    SpriteText_ChargeCopy(this, m_text);
    for (CSpriteImage* image : {m_checkAllImage, m_startImage, m_endImage})
        if (image) image->SetParent(this);
    // A null text, or an image that failed to clone, marks the copy as missing a part; images that
    // did clone are still owned and freed by the destructor.
    if (!m_text || (source.m_checkAllImage && !m_checkAllImage) ||
        (source.m_startImage && !m_startImage) || (source.m_endImage && !m_endImage))
        m_partMissing = true;
}

CSpriteTextArea::~CSpriteTextArea() {
    Mem_Free(m_text);
    Mem_Free(m_displayText);
    Mem_Free(m_cutText);
    m_text = m_displayText = m_cutText = nullptr;
    delete m_checkAllImage;
    delete m_startImage;
    delete m_endImage;
    m_checkAllImage = m_startImage = m_endImage = nullptr;
}

void CSpriteTextArea::SetStyleField(uint32_t shift, uint32_t value) {
    // Only the field at shift is rewritten: the value is cut to kTextAreaFieldMask, and every
    // other field keeps its bits.
    m_style = (m_style & ~(kTextAreaFieldMask << shift)) | ((value & kTextAreaFieldMask) << shift);
}

const CFaceImagePool* CSpriteTextArea::Faces() const {
    return m_engine ? m_engine->m_faceImages : nullptr;
}

// Returns kTextNotTaken when conversion stops, memory runs out, the charge does not fit or the
// relayout stops. Otherwise it returns 1 when face tags were converted and 0 for a plain copy; a
// null text sets an empty one.
int CSpriteTextArea::SetText(const WChar* text, int apply) {
    const WorkMeter* meter = SpriteServices_WorkMeter();
    WChar* next = nullptr;
    int converted = 0;
    {
        MemNoCharge counted;  // in m_textCharge below (SpriteText_ChargeCopy)
        if (text) {
            bool stopped = false;
            next = FaceTags_FromText(text, Faces(), meter, &stopped);
            // A conversion stopped by the work meter is refused outright, with no fallback to a
            // plain copy.
            if (stopped) return kTextNotTaken;
            converted = next != nullptr;
            // When FaceTags_FromText gives null, the text is copied as it is, under the same work
            // meter.
            if (!next) next = WStr_NDupMetered(text, WStr_Len(text), meter);
        } else {
            next = WStr_Dup(u"");
        }
    }
    if (!next) return kTextNotTaken;
    // The text counts against the page's ceiling, the old one with it until
    // the new one is taken, and so does its layout, which can hold many
    // times the text; one that does not fit leaves the area as it was.
    if (!SpriteText_ChargeCopy(this, next)) {
        Mem_Free(next);
        return kTextNotTaken;
    }
    // The layout is rebuilt before m_text is swapped, so on a refusal only the new copy's charge
    // is given back and the area keeps its old text and layout.
    if (!ReplaceLayoutText(next, apply)) {
        // Recharging from the new text to nothing takes back what SpriteText_ChargeCopy just
        // added.
        SpriteText_Recharge(this, next, nullptr);
        Mem_Free(next);
        return kTextNotTaken;
    }
    SpriteText_Recharge(this, m_text, nullptr);
    Mem_Free(m_text);
    m_text = next;
    return converted;
}

// Returns false when SetText refuses or, with apply, when the relayout was stopped; the layout and
// line height are then as they were before.
bool CSpriteTextArea::ReplaceLayoutText(const WChar* source, int apply) {
    // The new text is built in the layout's place while the old one waits
    // aside, so that a stopped set trades it back instead of building the
    // old text again (which a spent deadline would stop too).
    CFormatText previous(this, m_format.m_color);
    m_format.ExchangeContent(&previous);
    // The line height is saved so that a refusal restores it along with the content.
    const int64_t lineHeight = m_lineHeight;
    bool taken = m_format.SetText(source);
    // Without apply, the parsed text is taken as it is and laid out later, for example by
    // PropertySettingFinished.
    if (taken && apply) {
        RelayoutText();
        taken = !m_format.Stopped();
    }
    if (!taken) {
        m_format.ExchangeContent(&previous);
        m_lineHeight = lineHeight;
    }
    return taken;
}

// The first call creates the image child above the text, at (0, -75) with size 156x85, Sudoku
// insets of 20 and style "sudoku-auto"; later calls only change its source.
int CSpriteTextArea::SetCheckAllImage(const char* path) {
    if (!m_checkAllImage) {
        auto* image = static_cast<CSpriteImage*>(CSpriteImage::Create(m_engine));
        // If creation fails, the attribute is refused and no image is kept.
        if (!image) return 0;
        image->SetParent(this);
        image->m_flags &= ~kSpriteFlagFrame;
        image->m_rect = CanvasRect{0, -75, 156, 85};
        const int64_t insets[4] = {20, 20, 20, 20};
        image->SetProperty_Sudoku(insets, 0);
        image->SetProperty_Style("sudoku-auto", 0);
        m_checkAllImage = image;
    }
    // The source is always set with apply 1, whatever apply the attribute call had.
    return m_checkAllImage->SetProperty_Src(path, 1);
}

// An existing image is reused. Otherwise a 24x42 image is created at x through SetDesignRect with
// style "autosize"; the start handle uses x 0 and the end handle x 30.
CSpriteImage* CSpriteTextArea::EnsureHandleImage(CSpriteImage** slot, int64_t x) {
    if (*slot) return *slot;
    auto* image = static_cast<CSpriteImage*>(CSpriteImage::Create(m_engine));
    if (!image) return nullptr;
    image->SetParent(this);
    image->m_flags &= ~kSpriteFlagFrame;
    const int64_t rect[4] = {x, 0, 24, 42};
    image->SetDesignRect(rect);
    image->SetProperty_Style("autosize", 0);
    *slot = image;
    return image;
}

// ---- Attributes ----

int CSpriteTextArea::SetProperty_Text(const WChar* text, int apply, int64_t) {
    // A text not taken is refused: the area keeps its own.
    return SetText(text, apply) == kTextNotTaken ? 0 : 1;
}

int CSpriteTextArea::SetProperty_Color(int64_t value, int apply) {
    // The old colour is kept so that a refused reparse restores colour and layout together and the
    // call returns 0.
    const uint32_t previous = m_format.m_color;
    m_format.SetTextColor(static_cast<uint32_t>(value));
    // Runs without a colour tag take the new colour: the text is parsed
    // again, and a parse that is not taken keeps the old colour too.
    if (ReplaceLayoutText(m_text, apply)) return 1;
    m_format.SetTextColor(previous);
    return 0;
}

int CSpriteTextArea::SetProperty_LineHeight(int64_t value, int apply) {
    // An equal value returns without a relayout; with apply 0 the new height waits for the next
    // relayout.
    if (value == m_lineHeight) return 1;
    m_lineHeight = value;
    if (apply) RelayoutText();
    return 1;
}

int CSpriteTextArea::SetProperty_LineDis(float value, int apply) {
    // The float is compared exactly, so any change, however small, is stored.
    if (value == m_lineSpacing) return 1;
    m_lineSpacing = value;
    if (apply) RelayoutText();
    return 1;
}

// Sets both the resting top and the content offset m_contentY, and relays out with apply even when
// the value is unchanged.
int CSpriteTextArea::SetProperty_Top(int64_t value, int apply) {
    m_top = value;
    m_contentY = value;
    if (apply) RelayoutText();
    return 1;
}

int CSpriteTextArea::SetProperty_Step(int64_t value, int) {
    m_step = value;
    // A positive step pulls a negative content offset up to 0; a step of 0 or below leaves the
    // offset as it is.
    if (value > 0 && m_contentY < 0) m_contentY = 0;
    return 1;
}

int CSpriteTextArea::SetProperty_MaxLines(int64_t value, int apply) {
    if (value == m_maxLines) return 1;
    m_maxLines = value;
    if (apply) RelayoutText();
    return 1;
}

int CSpriteTextArea::SetProperty_Loop(int64_t value, int) {
    // Loop, autoextend and shadow are stored only as style fields; they trigger no relayout or
    // repaint here.
    SetStyleField(kTextAreaLoopShift, static_cast<uint32_t>(value));
    return 1;
}

int CSpriteTextArea::SetProperty_RightToLeft(int64_t value, int) {
    // Only the format's anchoring flag changes, with no relayout, so it shows once the text is
    // laid out again.
    m_format.m_rightAnchored = value ? 1 : 0;
    return 1;
}

int CSpriteTextArea::SetProperty_AutoExtend(int64_t value, int) {
    SetStyleField(kTextAreaAutoExtendShift, static_cast<uint32_t>(value));
    return 1;
}

int CSpriteTextArea::SetProperty_MinHeight(int64_t value, int apply) {
    if (value == m_minHeight) return 1;
    m_minHeight = value;
    if (apply) RelayoutText();
    return 1;
}

int CSpriteTextArea::SetProperty_VCenter(int64_t value, int apply) {
    // Any nonzero value sets the centred bit; if the bit is unchanged, the call returns without a
    // relayout.
    const uint8_t bits = value ? kTextAreaCentred : 0;
    if ((m_editState & kTextAreaCentred) == bits) return 1;
    m_editState = static_cast<uint8_t>((m_editState & ~kTextAreaCentred) | bits);
    if (apply) RelayoutText();
    return 1;
}

int CSpriteTextArea::SetProperty_VAlign(const char* text, int apply) {
    if (!text || !text[0]) return 0;
    // Only "center", in any case, sets centring; other non-empty values leave the bit as it was,
    // while the relayout still runs with apply.
    if (Str_ICmp(text, "center") == 0) m_editState |= kTextAreaCentred;
    if (apply) RelayoutText();
    return 1;
}

int CSpriteTextArea::SetProperty_HAlign(const char* text, int apply) {
    // The text goes to SetAlign unchecked, and the attribute always reports success.
    m_format.SetAlign(text);
    if (apply) RelayoutText();
    return 1;
}

int CSpriteTextArea::SetProperty_Shadow(int64_t value, int) {
    SetStyleField(kTextAreaShadowShift, static_cast<uint32_t>(value));
    return 1;
}

int CSpriteTextArea::SetProperty_ShadowColor(int64_t value, int) {
    // Only the RGB bytes are kept; the shadow's alpha is held in the style word's bits under
    // kTextAreaShadowAlphaMask.
    m_shadowColor = static_cast<uint32_t>(value) & 0xFFFFFF;
    return 1;
}

int CSpriteTextArea::SetProperty_ShadowAlpha(int64_t value, int) {
    m_style = (m_style & ~kTextAreaShadowAlphaMask) |
              (static_cast<uint32_t>(value) & kTextAreaShadowAlphaMask);
    return 1;
}

int CSpriteTextArea::SetProperty_ShadowOffset(const int64_t* values, int) {
    // A null pair is refused and leaves the offset as it was.
    if (!values) return 0;
    m_shadowX = values[0];
    m_shadowY = values[1];
    return 1;
}

int CSpriteTextArea::SetProperty_CopyPaste(int64_t value, int) {
    m_copyPaste = value ? 1 : 0;
    return 1;
}

int CSpriteTextArea::SetProperty_SrcCheckAll(const char* text, int) {
    return SetCheckAllImage(text);
}

// When no image exists yet, one is created with insets of 5 and no source, unlike the 20 used by
// SetCheckAllImage, so whichever of "rect_checkall" and "src_checkall" comes first decides the
// insets.
int CSpriteTextArea::SetProperty_RectCheckAll(const int64_t* values, int) {
    if (!values) return 0;
    if (!m_checkAllImage) {
        auto* image = static_cast<CSpriteImage*>(CSpriteImage::Create(m_engine));
        if (!image) return 0;
        image->SetParent(this);
        image->m_flags &= ~kSpriteFlagFrame;
        const int64_t insets[4] = {5, 5, 5, 5};
        image->SetProperty_Sudoku(insets, 0);
        image->SetProperty_Style("sudoku-auto", 0);
        m_checkAllImage = image;
    }
    m_checkAllImage->SetDesignRect(values);
    return 1;
}

int CSpriteTextArea::SetProperty_SrcStartPoint(const char* text, int) {
    CSpriteImage* image = EnsureHandleImage(&m_startImage, 0);
    return image ? image->SetProperty_Src(text, 1) : 0;
}

int CSpriteTextArea::SetProperty_SrcEndPoint(const char* text, int) {
    CSpriteImage* image = EnsureHandleImage(&m_endImage, 30);
    return image ? image->SetProperty_Src(text, 1) : 0;
}

// Tags are turned back into text on every read. The result is kept in m_displayText, so the
// returned pointer stays valid until the next read or destruction; m_text is returned when the
// conversion gives null.
const WChar* CSpriteTextArea::GetProperty_Text(int) {
    Mem_Free(m_displayText);
    m_displayText = FaceTags_ToText(m_text, Faces());
    return m_displayText ? m_displayText : m_text;
}

// ---- Build and geometry ----

int CSpriteTextArea::PropertySettingFinished() {
    // m_layoutReady gates the relayouts in OnFontChanged and SetRect, so nothing is laid out until
    // every attribute has been set.
    m_layoutReady = 1;
    RelayoutText();
    return CBaseSprite::PropertySettingFinished();
}

void CSpriteTextArea::OnFontChanged(const SpriteFont* font) {
    if (m_layoutReady) RelayoutText();
    CBaseSprite::OnFontChanged(font);
}

void CSpriteTextArea::UpdateTextMetrics() {
    // The line height is kept in pixels of the scale it was set at: it
    // follows the scale change, and the text is laid out again with the
    // fonts made for the new scale.
    const float previous = m_engine ? m_engine->m_previousScale : 0.0f;
    // Without a positive previous scale nothing changes, which also avoids dividing by zero.
    // Example: a line height of 20 going from scale 1.0 to 1.5 becomes 30.
    if (!(previous > 0.0f)) return;
    const double ratio = static_cast<double>(Sprite_GetScale()) / static_cast<double>(previous);
    m_lineHeight = Sprite_Truncate(static_cast<double>(m_lineHeight) * ratio);
    RelayoutText();
}

void CSpriteTextArea::SetRect(int64_t x, int64_t y, int64_t w, int64_t h) {
    // The base rectangle is set first, so that the relayout sees the new size.
    CBaseSprite::SetRect(x, y, w, h);
    if (m_layoutReady) RelayoutText();
}

// Nothing is laid out here and success is reported; the text is laid out through RelayoutText
// instead.
int CSpriteTextArea::Layout(int64_t, _tagDISPPARAMS*) {
    return 1;
}

// Example: height 100, line height 24 and 5 lines give 100 < 120, so the text overflows. The
// product is taken in SpriteWide.
bool CSpriteTextArea::IsOverflow() const {
    return static_cast<SpriteWide>(m_rect.h) <
           static_cast<SpriteWide>(m_lineHeight) * static_cast<SpriteWide>(m_lineCount);
}

void CSpriteTextArea::SetMultiline(int64_t value) {
    SetStyleField(kTextAreaLineModeShift, static_cast<uint32_t>(value));
    // The style keeps the masked value, and the format keeps only its low two bits.
    m_format.m_multiLine = static_cast<int32_t>(value & 3);
}

void CSpriteTextArea::SetPasswordMode(int64_t value) {
    SetStyleField(kTextAreaPasswordShift, static_cast<uint32_t>(value));
    m_format.m_password = value ? 1 : 0;
    // Password mode forces a single line in the format, while the style's line mode field keeps
    // its value.
    if (value) m_format.m_multiLine = 0;
}

// Example: a height of 100 and content 60 high give (100 - 60) >> 1 = 20; content taller than the
// area gives a negative offset.
int64_t CSpriteTextArea::RestingOffset() const {
    if (m_editState & kTextAreaCentred) {
        return static_cast<int64_t>(
            Sprite_Saturate((static_cast<SpriteWide>(m_rect.h) - m_format.m_contentHeight) >> 1));
    }
    return m_top;
}
