#pragma once
// CSpriteTextArea (tag "textarea"): a clipped box of formatted text. The
// text is the angle-bracket markup of CFormatText with emoticons stored as
// face tags; the box aligns it, limits its lines, draws an optional shadow,
// grows to the text's height ("autoextend"), rolls overlong text upwards
// on its own, and lets a long press start a copy selection whose two ends
// are dragged by handle pictures.
//
// The content offset of CScrollBar places the text inside the box. The
// edit box derives from this class and adds native text input; the caret
// fields serve it.
//
// Indexes: the caret and the selection count units of the layout's display
// text (a face tag shows as a picture and counts no unit there); the native
// caret counts units of the stored text, tags included, as the native
// editor holds it. Main thread only.
#include <cstdint>

#include "platform/text/wstr.h"
#include "sprites/text_layout/format_text.h"
#include "sprites_ext/scroll_base/scroll_bar.h"

class CFaceImagePool;
class CSpriteImage;

// Style word fields.
enum : uint32_t {
    kTextAreaShadowAlphaMask = 0xFFFF,
    kTextAreaShadowShift = 16,
    kTextAreaLoopShift = 18,
    kTextAreaRollingShift = 20,
    kTextAreaAutoExtendShift = 22,
    kTextAreaLineModeShift = 24,
    kTextAreaPasswordShift = 26,
    kTextAreaFieldMask = 3,
};

// Edit state bits.
enum : uint8_t {
    kTextAreaEditing = 0x3,
    kTextAreaCentred = 0xC,
};

class CSpriteTextArea : public CScrollBar {
    SPRITE_CLASS(CSpriteTextArea)
public:
    // Rolling waits this long at the start and steps this often.
    static constexpr uint64_t kRollStepMs = 100;
    static constexpr uint64_t kRollRestMs = 2500;
    // Probe offsets of a press that may grab a selection handle.
    static constexpr int64_t kHandleReach = 2;

    explicit CSpriteTextArea(CEngineState* engine);
    // Every attribute, the text, the layout's text and runs and copies of
    // the three pictures; no caret, selection or display text, the editing
    // bits cleared and the layout not ready.
    CSpriteTextArea(const CSpriteTextArea& source);
    CSpriteTextArea& operator=(const CSpriteTextArea&) = delete;
    ~CSpriteTextArea() override;

    // ---- Overrides of the element base ----
    // The base's, with the clip widened on the right by the width of a
    // full-width comma and no show or hide effect offsets.
    int BeginDraw(CCanvas* canvas, SpriteDrawSave* save) override;
    int OnDraw(CCanvas* canvas) override;
    void DrawContent(CCanvas* canvas) override;
    int OnMouseDown(int64_t x, int64_t y) override;
    int OnMouseUp(int64_t x, int64_t y) override;
    int OnMouseMove(int64_t x, int64_t y) override;
    int OnMouseLongPress(int64_t x, int64_t y) override;
    void OnTick(uint32_t now) override;
    int Layout(int64_t message, _tagDISPPARAMS* params) override;
    int PropertySettingFinished() override;
    void OnFontChanged(const SpriteFont* font) override;
    void UpdateTextMetrics() override;
    void SetRect(int64_t x, int64_t y, int64_t w, int64_t h) override;

    // ---- Operations of the class (the edit box overrides some) ----
    virtual void DrawSelectHandles(CCanvas* canvas);
    virtual void RelayoutText();
    // Replaces the text (null: empty), emoticons turned into face tags;
    // relayout when applying. 1 when the face-tag conversion changed the
    // text, else 0; kTextNotTaken when the text was not taken: it does not
    // fit in the page's memory, or the page's deadline stopped the set (a
    // page may hand megabytes while its code runs, and every pass over the
    // text looks at the deadline as it goes). The area, its text, layout
    // and lines, is then as it was.
    static constexpr int kTextNotTaken = -1;
    virtual int SetText(const WChar* text, int apply);
    virtual int SetCheckAllImage(const char* path);
    // A copy (Mem_Free) of what the last draw collected inside the
    // selection, or null.
    virtual WChar* GetSelectedText();

    void SelectAllText();
    void CleanSelectText();
    CBaseSprite* HitTestNode(int64_t x, int64_t y, int touchKind);
    // The display index under an element point; *nativeIndex the stored
    // text's index there.
    int64_t HitTestChar(int64_t x, int64_t y, int64_t* nativeIndex);
    bool IsOverflow() const;
    void SetMultiline(int64_t value);
    void SetPasswordMode(int64_t value);

    // ---- Reading the state ----
    uint32_t StyleField(uint32_t shift) const { return (m_style >> shift) & kTextAreaFieldMask; }
    void SetStyleField(uint32_t shift, uint32_t value);
    bool IsPassword() const { return StyleField(kTextAreaPasswordShift) != 0; }
    bool IsMultiLine() const { return StyleField(kTextAreaLineModeShift) != 0; }
    int64_t TextLength() const { return WStr_Len(m_text); }
    // Stored-text index of a display index, and back, through the layout's
    // runs (tags and escapes skipped); both clamped to their texts.
    int64_t DisplayToSource(int64_t display) const;
    int64_t SourceToDisplay(int64_t source) const;
    // The stored index right behind display unit display - 1, before any
    // tag that follows it (the end of a range of units).
    int64_t DisplayEndToSource(int64_t display) const;
    // A new stored text (Mem_Free) without the tag whose units strictly
    // contain the stored index, or null when no tag does. Works from the
    // runs, so a single-line layout (which makes no segments) finds tags too.
    WChar* RemoveTagAt(int64_t source) const;
    // The emoticon table of the element's engine, or null.
    const CFaceImagePool* Faces() const;
    // The vertical offset the text rests at: centred, or "top".
    int64_t RestingOffset() const;

    // ---- Attributes ----
    int SetProperty_Text(const WChar* text, int apply, int64_t length);
    int SetProperty_Color(int64_t value, int apply);
    int SetProperty_LineHeight(int64_t value, int apply);
    int SetProperty_LineDis(float value, int apply);
    int SetProperty_Top(int64_t value, int apply);
    int SetProperty_Step(int64_t value, int apply);
    int SetProperty_MaxLines(int64_t value, int apply);
    int SetProperty_Loop(int64_t value, int apply);
    int SetProperty_RightToLeft(int64_t value, int apply);
    int SetProperty_AutoExtend(int64_t value, int apply);
    int SetProperty_MinHeight(int64_t value, int apply);
    int SetProperty_VCenter(int64_t value, int apply);
    int SetProperty_VAlign(const char* text, int apply);
    int SetProperty_HAlign(const char* text, int apply);
    int SetProperty_Shadow(int64_t value, int apply);
    int SetProperty_ShadowColor(int64_t value, int apply);
    int SetProperty_ShadowAlpha(int64_t value, int apply);
    int SetProperty_ShadowOffset(const int64_t* values, int apply);
    int SetProperty_CopyPaste(int64_t value, int apply);
    int SetProperty_SrcCheckAll(const char* text, int apply);
    int SetProperty_RectCheckAll(const int64_t* values, int apply);
    int SetProperty_SrcStartPoint(const char* text, int apply);
    int SetProperty_SrcEndPoint(const char* text, int apply);
    const WChar* GetProperty_Text(int flag);

    // ---- Fields, in record order ----
    int64_t m_caret = -1;
    int64_t m_nativeCaret = -1;
    WChar* m_text = nullptr;         // owned, never null after construction
    WChar* m_displayText = nullptr;  // owned, the last getter result
    int64_t m_top = 0;
    int32_t m_selecting = 0;
    int64_t m_selStart = 0;
    int64_t m_selEnd = 0;
    int64_t m_handleDrag = 0;  // 0 none, 1 start handle, 2 end handle
    WChar* m_cutText = nullptr;
    int32_t m_longPressed = 0;
    int32_t m_copyPaste = 0;
    CFormatText m_format;
    int64_t m_step = 0;
    int64_t m_lineHeight = 0;
    float m_lineSpacing = 1.5f;
    int64_t m_lineCount = 0;
    int64_t m_rollEnd = 0;
    int64_t m_rollPause = 0;
    uint64_t m_lastRollTime = 0;
    int64_t m_maxLines = -1;
    int64_t m_shadowX = 1;
    int64_t m_shadowY = 1;
    uint32_t m_shadowColor = 0;
    uint32_t m_style;
    int64_t m_minHeight = 0;
    CSpriteImage* m_checkAllImage = nullptr;
    CSpriteImage* m_startImage = nullptr;
    CSpriteImage* m_endImage = nullptr;
    uint8_t m_editState = 0;
    int32_t m_layoutReady = 0;

protected:
    // Gives the layout a new source (parsed again: the text colour may have
    // changed) and, when applying, lays the area out again. A source the
    // layout cannot hold, or whose parse or layout the page's deadline
    // stops, is not taken: the layout gets its old text, runs and lines
    // back and the area is as it was. Whether it was taken.
    bool ReplaceLayoutText(const WChar* source, int apply);
    // The shadow rule, the layout's draw at the content offset with the
    // caret while editing.
    void DrawText(CCanvas* canvas);
    // A handle picture made on first use: design rect, "autosize", no clip.
    CSpriteImage* EnsureHandleImage(CSpriteImage** slot, int64_t x);
    // The selection handle a press near (x, y) grabs, as the press rule
    // probes it; the drag already recorded when none.
    void ProbeHandles(int64_t x, int64_t y);
    // A handle dragged to (x, y): the selection follows, ends swapped when
    // they cross.
    void DragHandle(int64_t x, int64_t y);
    // Starts the selection at the unit under (x, y).
    void StartSelection(int64_t x, int64_t y);
    // One rolling step at now when due; whether the offset moved.
    bool Roll(uint64_t now, bool overflow);
};
