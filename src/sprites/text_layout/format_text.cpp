// CFormatText: construction, copies, settings, selection and the caret's
// blinking. Parsing, layout, drawing and hit tests have files of their own.
#include "sprites/text_layout/format_text.h"

#include "graphics/core/engine_state.h"
#include "graphics/font/font_handle.h"
#include "platform/base/mem.h"
#include "platform/base/work_meter.h"
#include "platform/text/metered_text.h"
#include "platform/text/str.h"
#include "platform/time/clock.h"
#include "sprites/base/base_sprite.h"
#include "sprites/services/sprite_services.h"

namespace {

// These are the starting grow amounts handed to the buffers; the segment buffer's amount is 64
// records converted to bytes.
constexpr int64_t kPointerGrowStep = 128;
constexpr int64_t kSegmentGrowRecords = 64;
constexpr int64_t kTextGrowStep = 256;

// A copy of an inline element, parent kept: Clone copies an image element
// as an image element and any other as a plain element.
CBaseSprite* CopyElement(CBaseSprite* element) {
    if (!element) return nullptr;
    CBaseSprite* copy = element->Clone();
    // The copy is hung under the source's parent, so a copied run's element sits in the same tree
    // as the original's until SetOwner moves it.
    if (copy) copy->SetParent(element->m_parent);
    return copy;
}

// A stopping engine deletes every element it knows, inline ones included;
// one it has deleted already is not deleted again.
void DeleteElement(CBaseSprite* element, CEngineState* engine) {
    // Without an engine there is no live-element list to ask, so the element is deleted unchecked.
    if (element && (!engine || engine->IsLiveSprite(element))) delete element;
}

}  // namespace

// ---- CFormat ----

CFormatText::CFormat::CFormat() = default;

// Every field is copied except the inline element, which is cloned, so two runs never own the same
// element and each destructor deletes only its own.
CFormatText::CFormat::CFormat(const CFormat& other)
    : BaseClass(),
      start(other.start),
      color(other.color),
      pressedColor(other.pressedColor),
      selectedColor(other.selectedColor),
      style(other.style),
      element(CopyElement(other.element)),
      tagLength(other.tagLength),
      tagPosition(other.tagPosition),
      engine(other.engine) {}

CFormatText::CFormat& CFormatText::CFormat::operator=(const CFormat& other) {
    if (this == &other) return *this;
    // The clone is made first, and the old element is deleted while engine still holds the old
    // value, so the live check asks the engine that knew the old element.
    CBaseSprite* copy = CopyElement(other.element);
    DeleteElement(element, engine);
    start = other.start;
    color = other.color;
    pressedColor = other.pressedColor;
    selectedColor = other.selectedColor;
    style = other.style;
    element = copy;
    tagLength = other.tagLength;
    tagPosition = other.tagPosition;
    engine = other.engine;
    return *this;
}

CFormatText::CFormat::~CFormat() {
    DeleteElement(element, engine);
    element = nullptr;
}

// ---- CFormatText ----

namespace {

// A copy of a layout's source, charged in its m_charge, never by default too.
WChar* UnchargedCopy(const WChar* source) {
    // The guard spans only the duplicate call; the copy's size enters m_charge afterwards as
    // m_sourceBytes.
    MemNoCharge counted;
    return WStr_Dup(source);
}

}  // namespace

CFormatText::CFormatText(CBaseSprite* owner, uint32_t color)
    : m_owner(owner),
      m_color(color),
      m_text(kTextGrowStep),
      m_runs(kPointerGrowStep),
      m_segments(sizeof(FormatSegment), kSegmentGrowRecords * sizeof(FormatSegment)) {
    // What the layout holds is charged in m_charge (HeldBytes), never by
    // default too (mem.h): its buffers are nobody's blocks as they grow.
    MemNoCharge counted;
    // Two zero bytes, one WChar terminator, make GetDisplayText an empty terminated string before
    // any text is set.
    m_text.ZeroPad(2);
}

CFormatText::CFormatText(const CFormatText& other)
    : m_lastBlinkTime(other.m_lastBlinkTime),
      m_lastInputTime(other.m_lastInputTime),
      m_owner(other.m_owner),
      m_align(other.m_align),
      m_font(other.m_font),
      m_color(other.m_color),
      m_contentHeight(other.m_contentHeight),
      m_lineHeight(other.m_lineHeight),
      m_layoutWidth(other.m_layoutWidth),
      m_rightAnchored(other.m_rightAnchored),
      m_textWidth(other.m_textWidth),
      m_shadow(other.m_shadow),
      m_shadowX(other.m_shadowX),
      m_shadowY(other.m_shadowY),
      m_shadowColor(other.m_shadowColor),
      m_caretIndex(other.m_caretIndex),
      m_drawWidth(other.m_drawWidth),
      m_caretOn(other.m_caretOn),
      m_showLast(other.m_showLast),
      m_multiLine(other.m_multiLine),
      m_password(other.m_password),
      m_markup(other.m_markup),
      m_source(other.m_source ? UnchargedCopy(other.m_source) : nullptr),
      m_scrollOffset(other.m_scrollOffset),
      m_lineLimit(other.m_lineLimit),
      m_selectionEnabled(other.m_selectionEnabled),
      m_selStart(other.m_selStart),
      m_selEnd(other.m_selEnd),
      m_paragraphSpacing(other.m_paragraphSpacing),
      m_lineCount(other.m_lineCount),
      m_text(kTextGrowStep),
      m_runs(kPointerGrowStep),
      m_segments(sizeof(FormatSegment), kSegmentGrowRecords * sizeof(FormatSegment)) {
    // The copy shares the font pointer, so it takes its own hold, which the destructor drops.
    CFontHandle::Hold(m_font);
    MemNoCharge counted;  // in m_charge
    // The source path plus its terminator, counted in bytes; a 5-unit path takes 6 WChar.
    m_sourceBytes = m_source ? (static_cast<uint64_t>(WStr_Len(m_source)) + 1) * sizeof(WChar) : 0;
    // The copy holds as much as its source: charged as it is made, and a
    // copy that does not fit is left empty.
    if (!m_charge.Set(m_sourceBytes) ||
        !GrowCharged(&m_text, other.m_text.GetLength() + 2) ||
        !GrowCharged(&m_runs, other.m_runs.GetSize() * static_cast<int64_t>(sizeof(CFormat*)),
                     static_cast<uint64_t>(other.m_runs.GetSize()) * sizeof(CFormat))) {
        // Whatever was partly charged or taken is let go, leaving a blank layout with the refusal
        // flag cleared, so the copy can still take new text later.
        DropRefused();
        return;
    }
    // The text buffer was grown to the source's byte length plus two, so Append and the pad fit
    // within what was charged.
    m_text.Append(other.m_text);
    m_text.ZeroPad(2);
    for (int64_t i = 0; i < other.m_runs.GetSize(); ++i) {
        // Each run is copied with its element cloned.
        CFormat* run = new CFormat(*other.GetRun(i));
        if (!run) continue;
        // An answer of zero or less means the pointer was not stored, so the run is deleted rather
        // than leaked.
        if (m_runs.Add(run) <= 0) delete run;
    }
    // The charge is brought in line with what is actually held once all copies are made.
    m_charge.Set(HeldBytes());
}

// Runs go first with their inline elements, then the font hold, the source and the selected text.
CFormatText::~CFormatText() {
    ClearRuns();
    CFontHandle::Drop(m_font);
    m_font = nullptr;
    m_source = static_cast<WChar*>(Mem_Free(m_source));
    m_selectedText = static_cast<WChar*>(Mem_Free(m_selectedText));
}

void CFormatText::ClearRuns() {
    // Runs are deleted from the last one down; Clear then empties the pointer list, which would
    // otherwise keep freed pointers.
    for (int64_t i = m_runs.GetSize(); i > 0; --i) delete GetRun(i - 1);
    m_runs.Clear();
    ClearSegments();
}

void CFormatText::ClearSegments() {
    m_segments.Clear();
}

// The segment buffer is grown through the charge first. On refusal the segment is dropped and
// m_refused stays set, so every later growth fails too.
void CFormatText::AddSegment(const FormatSegment& segment) {
    const int64_t needed = (m_segments.GetSize() + 1) * static_cast<int64_t>(sizeof(FormatSegment));
    if (!GrowCharged(&m_segments, needed)) return;
    m_segments.Add(&segment);
}

// Capacities are counted rather than lengths, since reserved space is held even when unused. Each
// run counts a whole CFormat besides its pointer slot.
uint64_t CFormatText::HeldBytes() const {
    return m_sourceBytes + static_cast<uint64_t>(m_text.GetCapacity()) +
           static_cast<uint64_t>(m_runs.GetCapacity()) +
           static_cast<uint64_t>(m_runs.GetSize()) * sizeof(CFormat) +
           static_cast<uint64_t>(m_segments.GetCapacity());
}

// The charge is taken before reserving, so a refused charge leaves the buffer untouched. extra
// charges memory beyond the buffer itself (the copy constructor passes the run records it will
// make). Once refused, every call fails until SetText or DropRefused clears m_refused.
bool CFormatText::GrowCharged(CBuffer* buffer, int64_t needed, uint64_t extra) {
    if (m_refused) return false;
    const int64_t capacity = buffer->GetCapacity();
    if (needed <= capacity && extra == 0) return true;
    // As the buffer would grow on its own: to twice its size at least.
    const int64_t next = needed <= capacity ? capacity : (needed > 2 * capacity ? needed : 2 * capacity);
    // Set receives the whole holding plus the growth, not an increment.
    if (!m_charge.Set(HeldBytes() + static_cast<uint64_t>(next - capacity) + extra)) {
        m_refused = true;
        return false;
    }
    MemNoCharge counted;  // in m_charge, just taken
    // A failed Reserve gives back the charge taken for it and marks the layout refused.
    if (next > capacity && !buffer->Reserve(next)) {
        m_charge.Set(HeldBytes());
        m_refused = true;
        return false;
    }
    return true;
}

// Empties the layout to a blank terminated text with no runs, source or segments, and clears the
// refusal so the next SetText starts fresh. The charge falls to what the empty buffers still
// reserve.
void CFormatText::DropRefused() {
    ClearRuns();
    m_text.Clear();
    m_text.ZeroPad(2);
    m_source = static_cast<WChar*>(Mem_Free(m_source));
    m_sourceBytes = 0;
    m_refused = false;
    m_charge.Set(HeldBytes());
}

const FormatSegment* CFormatText::GetSegment(int64_t i) const {
    return static_cast<const FormatSegment*>(m_segments.ElementAt(i));
}

const WChar* CFormatText::GetDisplayText() const {
    return reinterpret_cast<const WChar*>(m_text.GetData());
}

// The buffer's length is in bytes; this converts it to WChar units.
int64_t CFormatText::GetDisplayLength() const {
    return m_text.GetLength() / static_cast<int64_t>(sizeof(WChar));
}

// The scroll offset is clamped into 0..length, so an offset past a shrunken text gives an empty
// tail; 10 units with offset 14 give length 0.
const WChar* CFormatText::Visible(int64_t* length) const {
    const int64_t total = GetDisplayLength();
    int64_t offset = m_scrollOffset < 0 ? 0 : m_scrollOffset;
    if (offset > total) offset = total;
    if (length) *length = total - offset;
    const WChar* text = GetDisplayText();
    // A layout with no buffer data yet gives an empty literal, never null.
    return text ? text + offset : u"";
}

// Run i spans from its start to the next run's start, or to the visible end for the last run. The
// span is shifted by the scroll offset and clamped into 0..visibleLength, with end never before
// begin. With offset 3, starts 2 and 9 and visible length 20, run 0 gives 0..6 and run 1 gives
// 6..20. i must be a valid run index.
void CFormatText::RunRange(int64_t i, int64_t visibleLength, int64_t* begin, int64_t* end) const {
    const int64_t offset = m_scrollOffset < 0 ? 0 : m_scrollOffset;
    int64_t b = GetRun(i)->start - offset;
    int64_t e = i + 1 < m_runs.GetSize() ? GetRun(i + 1)->start - offset : visibleLength;
    if (b < 0) b = 0;
    if (e > visibleLength) e = visibleLength;
    if (b > visibleLength) b = visibleLength;
    if (e < b) e = b;
    *begin = b;
    *end = e;
}

// With no font or no units the result is 0, and the font is never called.
int64_t CFormatText::Measure(const WChar* text, int64_t count) const {
    return m_font && count > 0 ? m_font->MeasureText(text, count) : 0;
}

int64_t CFormatText::FontHeight() const {
    return m_font ? m_font->GetHeight() : 0;
}

void CFormatText::SetOwner(CBaseSprite* owner) {
    m_owner = owner;
    for (int64_t i = 0; i < m_runs.GetSize(); ++i) {
        // Inline elements are reparented with the layout, so they follow a change of owner.
        if (CBaseSprite* element = GetRun(i)->element) element->SetParent(owner);
    }
}

void CFormatText::SetTextColor(uint32_t color) {
    m_color = color;
}

void CFormatText::SetFont(CFontHandle* font) {
    // The new font is held before the old one is dropped.
    if (font != m_font) {
        CFontHandle::Hold(font);
        CFontHandle::Drop(m_font);
        m_font = font;
    }
    // Segments are cleared even when the font is unchanged, so none measured with an earlier font
    // remain.
    ClearSegments();
}

void CFormatText::SetAlign(const char* keyword) {
    // Keywords are compared ignoring case; a null, empty or unknown keyword leaves the alignment
    // as it was.
    if (!keyword || !keyword[0]) return;
    if (Str_ICmp(keyword, "center") == 0) {
        m_align = kFormatAlignCenter;
    } else if (Str_ICmp(keyword, "left") == 0) {
        m_align = kFormatAlignLeft;
    } else if (Str_ICmp(keyword, "right") == 0) {
        m_align = kFormatAlignRight;
    }
}

bool CFormatText::SetText(const WChar* source) {
    // Null text is accepted and changes nothing.
    if (!source) return true;
    // The refusal flag, the stop flag and the meter count are reset, so an earlier refusal does
    // not block this text.
    m_refused = false;
    m_stopped = false;
    m_unmetered = 0;
    // The copy first: the new text may be the old one. It is charged in the
    // place of the old one before it is made, and made a piece at a time,
    // metered: a copy that does not fit or that the deadline stops leaves
    // the layout as it was.
    const int64_t units = WStr_Len(source);
    const uint64_t bytes = (static_cast<uint64_t>(units) + 1) * sizeof(WChar);
    // The requested charge swaps the old source's bytes for the new ones. With 100 bytes held, of
    // which 20 are the source, a 10-unit text asks for 80 + 22 = 102. A refused charge returns
    // before anything changes.
    if (!m_charge.Set(HeldBytes() - m_sourceBytes + bytes)) return false;
    // Each step of the copy reports its count of units done to Metered on this layout.
    const WorkMeter meter{[](void* self, uint64_t done, int64_t) {
                              return static_cast<CFormatText*>(self)->Metered(
                                  static_cast<int64_t>(done));
                          },
                          this};
    WChar* copy = nullptr;
    {
        MemNoCharge counted;  // in m_charge, just taken
        copy = WStr_NDupMetered(source, units, &meter);
    }
    // A copy that the meter stopped keeps the old text and runs, and the charge returns to what
    // they hold.
    if (!copy && m_stopped) {
        // Metered set the refusal along with the stop; it is cleared here so later growth is not
        // refused.
        m_refused = false;
        m_charge.Set(HeldBytes());
        return false;
    }
    ClearRuns();
    m_text.Clear();
    m_text.ZeroPad(2);
    Mem_Free(m_source);
    m_source = copy;
    m_sourceBytes = copy ? bytes : 0;
    m_charge.Set(HeldBytes());
    Parse();
    // A refusal during Parse (m_refused) empties the layout through DropRefused and answers false.
    if (!m_refused) return true;
    DropRefused();
    return false;
}

// Gathers units and tells workSpent only once kMeterUnits have built up, so a long copy asks the
// page meter rarely. True means go on. After a stop, every later step answers false at once.
// Without a workSpent entry the work never stops.
bool CFormatText::Metered(int64_t units) {
    if (m_stopped) return false;
    m_unmetered += units;
    if (m_unmetered < kMeterUnits) return true;
    const auto spent = SpriteServices_Get().workSpent;
    const auto told = static_cast<size_t>(m_unmetered);
    m_unmetered = 0;
    if (!spent || !spent(told)) return true;
    m_stopped = true;
    m_refused = true;
    return false;
}

// Swaps only the content and its measures: source, display text, runs, segments, charge and five
// size fields. Font, colours, caret, selection, scroll and owner stay with each layout. The inline
// elements' parents are not changed here.
void CFormatText::ExchangeContent(CFormatText* other) {
    if (!other || other == this) return;
    WChar* source = m_source;
    m_source = other->m_source;
    other->m_source = source;
    const uint64_t sourceBytes = m_sourceBytes;
    m_sourceBytes = other->m_sourceBytes;
    other->m_sourceBytes = sourceBytes;
    m_text.Exchange(&other->m_text);
    m_runs.Exchange(&other->m_runs);
    m_segments.Exchange(&other->m_segments);
    // The charges move with the content, so each layout's charge matches what it now holds.
    m_charge.Exchange(&other->m_charge);
    int64_t* const measures[] = {&m_contentHeight, &m_lineHeight, &m_layoutWidth, &m_textWidth,
                                 &m_lineCount};
    int64_t* const others[] = {&other->m_contentHeight, &other->m_lineHeight,
                               &other->m_layoutWidth, &other->m_textWidth, &other->m_lineCount};
    for (size_t i = 0; i < sizeof measures / sizeof measures[0]; ++i) {
        const int64_t value = *measures[i];
        *measures[i] = *others[i];
        *others[i] = value;
    }
}

void CFormatText::SetCaretBlink(int flag) {
    // A non-zero flag records now as the last input, which BlinkCaret uses to keep a password's
    // last character shown. Zero stores 0, so the reveal window is long past.
    m_lastInputTime = flag ? Sys_GetTickMs() : 0;
}

int CFormatText::BlinkCaret(uint64_t now) {
    // The caret toggles at most once per kBlinkMs and only while a caret index is set; the answer
    // is 1 when it toggled.
    if (now - m_lastBlinkTime < kBlinkMs || m_caretIndex < 0) return 0;
    m_showLast = (now - m_lastInputTime <= kRevealMs && m_password) ? 1 : 0;
    m_lastBlinkTime = now;
    m_caretOn = !m_caretOn;
    return 1;
}

// Switching selection on or off always empties the current selection.
void CFormatText::EnableSelection(int64_t flag) {
    m_selectionEnabled = flag;
    m_selStart = 0;
    m_selEnd = 0;
}

void CFormatText::SelectAll(int64_t* start, int64_t* end) {
    // The selection counts display units, so it ends at the display text's
    // end (the source text is longer by its tags).
    m_selStart = 0;
    m_selEnd = GetDisplayLength();
    if (start) *start = m_selStart;
    if (end) *end = m_selEnd;
}

// The values are stored as given, neither clamped nor ordered.
void CFormatText::SetSelection(int64_t start, int64_t end) {
    m_selStart = start;
    m_selEnd = end;
}

// Answers a fresh copy, or null when no selected text is kept.
WChar* CFormatText::GetSelectedText() const {
    return m_selectedText ? WStr_Dup(m_selectedText) : nullptr;
}
