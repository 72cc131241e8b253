#pragma once
// CSpriteTextEdit (tag "textedit"): a box of rich text written in square-
// bracket tags ("[b]bold[/b]", "[tc=#ff0000]red[/tc]", "[image=40,40,a.png]",
// "[url=page.xml]link[/url]"). The text is parsed into a tree of rich-text
// nodes (CTNode, text_layout), which lays itself out, draws itself, finds
// the caret under a point and finds anchors; the element keeps the tree,
// scrolls it by dragging, rolls text that is taller than the box, follows
// links (a "#name" address scrolls to the anchor of that name, any other
// calls the page's OnUrl), shows a blinking caret in its "edit" model and
// inserts more tagged text at the caret.
//
// Downloaded text is bounded where it would cost stack: at most
// kMaxOpenTags tags are open at once in the whole document (deeper opening
// tags stay text), so every recursive walk of the tree stays shallow.
// "\[", "\]" and "\\" read as the literal characters, as the tree writes
// them back. Main thread only.
//
// What the document holds (its nodes, texts and lines) and what reading or
// splicing it makes on the way is made by the engine's allocator, charged
// by default to the application the element works for (mem.h), and given
// back as it goes, with the element at the latest. A text set or inserted
// while page code runs asks for room first, and is read and laid out
// against the page's deadline. A text that does not fit, or that the
// deadline stops, changes nothing: the setter and the insertion answer 0.
#include <cstdint>

#include "sprites/base/base_sprite.h"
#include "sprites/classes/sprite_class.h"
#include "sprites/text_layout/text_node.h"

enum : int {
    kTextEditHandlerOnUrl = kSpriteBaseHandlerCount,  // 33
    kTextEditHandlerCount = 34,
};

// Element flags of the editor.
enum : uint32_t {
    kTextEditMov = 0x10000,         // drags scroll the text
    kTextEditAutoExtend = 0x20000,  // the height follows the laid-out text
    kTextEditWrap = 0x80000,        // lines wrap at the element's width
    kTextEditPressed = 0x10000000,  // between a touch down and up
};

// Models ("model" attribute).
enum : int64_t { kTextEditModelText = 0, kTextEditModelEdit = 1, kTextEditModelOther = 2 };

// Roll modes and phases.
enum : int64_t {
    kTextEditRollNone = 0,
    kTextEditRollAuto = 1,  // once, stops at the end
    kTextEditRollLoop = 2,  // rests at both ends, starts again
    kTextEditPhaseRolling = 0,
    kTextEditPhaseAtTop = 1,
    kTextEditPhaseAtEnd = 2,
};

// Drag axes.
enum : int64_t { kTextEditAxisNone = 0, kTextEditAxisX = 1, kTextEditAxisY = 2 };

class CSpriteTextEdit : public CBaseSprite {
    SPRITE_CLASS(CSpriteTextEdit)
public:
    // At most this many tags are open at once anywhere in the document.
    static constexpr int64_t kMaxOpenTags = 64;
    // Timing, in milliseconds.
    static constexpr uint32_t kCaretBlinkMs = 500;
    static constexpr int64_t kRollIntervalMs = 99;  // a roll step needs more than this
    static constexpr int64_t kRestAtTopMs = 2500;
    static constexpr int64_t kRestAtEndMs = 2000;
    static constexpr uint32_t kCaretColor = 0xFF808080;

    // Visible, active, enabled and clipping, "mov" and "wrap" on; an empty
    // document.
    explicit CSpriteTextEdit(CEngineState* engine);
    // The settings, the content size and the document (written out and read
    // back into a tree of the copy's own); no caret, caret node or pressed
    // link, scrolled to the top, not pressed, not rolling.
    CSpriteTextEdit(const CSpriteTextEdit& source);
    CSpriteTextEdit& operator=(const CSpriteTextEdit&) = delete;
    // Deletes the document (its picture elements with it), then the base.
    ~CSpriteTextEdit() override;

    // ---- Parsing (text_edit_parse.cpp) ----
    // The node of one complete tag ("[" name ["=" parameters] "]") and its
    // kind: a known opening tag gives a new node (an image node with its
    // picture element made); a closing tag "[/name]" gives no node and
    // kTNodeEditorBit | the named kind (the bit alone for an unknown name);
    // anything else gives no node and kind 0.
    static CTNode* ParseTag(CBaseSprite* owner, const char* tagText, uint64_t* kind);
    // Appends the content of the tagged UTF-8 text to the parent's
    // children, opening at most kMaxOpenTags - (the parent's depth) tags at
    // once. 1 when a node was made, 0 when none was; -1, and nothing
    // appended, when what it makes does not fit in memory or the running
    // page's deadline stopped the reading.
    static int ParseInto(CBaseSprite* owner, CTNode* parent, const char* text);
    // The same with the limit of open tags given.
    static int ParseIntoLimited(CBaseSprite* owner, CTNode* parent, const char* text,
                                int64_t maxOpenTags);
    // How many container nodes lie between the node and its root (a root
    // has depth 0).
    static int64_t Depth(const CTNode* node);

    // ---- Editing (text_edit_insert.cpp) ----
    // Splices the parsed text into the document at the caret (at the end
    // without a caret), lays out and repaints. 1 when the text was taken,
    // 0 when it gave no node, is longer than kMaxInsertBytes, or it and the
    // copy its splice makes do not fit in memory (nothing changes then).
    // Takes time in proportion to the document's length.
    int InsertText(const char* text);
    static constexpr int64_t kMaxInsertBytes = int64_t{4} << 20;
    // Replaces the whole document by the parsed text; the caret and the
    // pressed link, which pointed into the old tree, are forgotten. The new
    // document is read beside the old one: false, and the old one kept,
    // when it does not fit (ParseInto).
    bool ReplaceDocument(const char* text);
    // Back to the top, without a relayout or repaint.
    void Reset();

    // ---- Layout and drawing (text_edit_draw.cpp) ----
    // One walk of the document: the pass's mode picks laying out (results
    // into the content size; with autoextend the height follows), drawing,
    // finding the caret at (pointX, pointY) or finding the anchor named by
    // anchorName, all in content coordinates. The walk's answer (0 when it
    // found what it sought).
    int LayoutPass(CCanvas* canvas, TNodePass* pass);
    // The style the walk starts from: the inherited font, the element's
    // width, line height, alignment and colour.
    TNodeStyle RootStyle();
    // Lays out again (mode 1).
    void Relayout();

    // ---- Overrides of the element base ----
    int OnDraw(CCanvas* canvas) override;
    void DrawContent(CCanvas* canvas) override;
    int OnMouseDown(int64_t x, int64_t y) override;
    int OnMouseUp(int64_t x, int64_t y) override;
    int OnMouseMove(int64_t x, int64_t y) override;
    // The caret's blink and the rolling, then the base tick.
    void OnTick(uint32_t now) override;
    // Back to the top, laid out again and repainted; 1.
    int Layout(int64_t message, _tagDISPPARAMS* params) override;
    int PropertySettingFinished() override;
    void OnFontChanged(const SpriteFont* font) override;
    void OnCaptureLost(CBaseSprite* newHolder) override;
    int GetHandlerCount() override;

    // ---- Attributes ----
    int SetProperty_Text(const char* text, int apply);
    int SetProperty_Model(const char* text, int apply);
    int SetProperty_Color(int64_t value, int apply);
    int SetProperty_LineHeight(int64_t value, int apply);
    int SetProperty_Top(int64_t value, int apply);
    int SetProperty_Step(int64_t value, int apply);
    int SetProperty_Roll(const char* text, int apply);
    int SetProperty_Autoextend(int64_t value, int apply);
    int SetProperty_Mov(int64_t value, int apply);
    int SetProperty_Wrap(int64_t value, int apply);
    int SetProperty_HAlign(const char* text, int apply);
    int SetProperty_VAlign(const char* text, int apply);
    int SetProperty_OnUrl(const char* text, int apply);
    // The document as tagged UTF-8 text (a new copy), or null when empty.
    char* GetProperty_Text(int flag);

    // The document as tagged UTF-8 text (a new copy; empty text for an
    // empty document), or null when out of memory.
    char* WriteDocument() const;
    CTNode* GetRoot() const { return m_root; }
    bool IsPressed() const { return (m_flags & kTextEditPressed) != 0; }
    bool CaretShown() const { return m_caretHeight > 0 && m_caretBlinkOn; }

    // ---- Fields, in record order ----
    uint32_t m_color = 0xFF000000;  // default text colour
    int64_t m_top = 0;              // "top", stored negated; nothing else reads it
    uint16_t m_hAlign = kTNodeAlignLeft;
    uint8_t m_vAlign = 64;  // 16 top, 32 centre, 64 bottom
    int64_t m_model = kTextEditModelText;
    int64_t m_lineHeight = 0;  // 0: the font height
    int64_t m_step = 2;        // pixels rolled per step
    int64_t m_rollPhase = kTextEditPhaseRolling;
    int64_t m_rollMode = kTextEditRollNone;
    int64_t m_lastRollTime = 0;  // on m_tickNow's scale; in the future while resting
    int64_t m_lastTouchX = 0;
    int64_t m_lastTouchY = 0;
    int64_t m_scrollX = 0;  // content offset, 0 or negative
    int64_t m_scrollY = 0;
    CTNode* m_root = nullptr;         // owned, kind kTNodeRoot
    CTNode* m_caretNode = nullptr;    // a node of the tree, or null
    CTNode* m_pressedLink = nullptr;  // a link node of the tree, or null
    int64_t m_caretX = 0;             // content coordinates
    int64_t m_caretY = 0;
    uint32_t m_lastCaretDrawTime = 0;
    int64_t m_caretHeight = 0;  // 0: no caret
    int64_t m_contentWidth = 0;
    int64_t m_contentHeight = 0;
    int64_t m_dragAxis = kTextEditAxisNone;
    bool m_caretBlinkOn = false;   // the caret's half of the blink
    bool m_layoutPending = false;  // a copy not laid out yet
    // The tick extended to 64 bits (the rolling's clock) and the 32-bit
    // tick it was last moved by.
    int64_t m_tickNow = 0;
    uint32_t m_tickLast = 0;
    // Names the document's current layout for the drawing walk, which
    // passes over the parts of it that lie outside the screen; changed by
    // every layout, every new document and every drawing whose style or
    // wrap differs from the last one's.
    uint64_t m_drawGeneration = 1;
    TNodeStyle m_drawnStyle;
    static constexpr int64_t kDrawnFamilyUnits = 64;
    WChar m_drawnFamily[kDrawnFamilyUnits] = {};
    int m_drawnWrap = -1;

private:
    // Asks for room for the bytes the document is about to take (the
    // collection and release of kept pages that an allocation never asks
    // for): whether they fit the acting application now.
    static bool RoomFor(uint64_t bytes);
    // The wide units of the first bytes of the text, counted a piece at a
    // time against the running page's deadline: -1 when it stopped them.
    static int64_t WideUnits(const char* text, int64_t bytes);
    // Follows a released link: scrolls to an anchor or calls OnUrl. False
    // when the handler deleted the element.
    bool FollowLink(const char* address);
    // Scrolls so that the named anchor is at the top; whether it exists.
    bool ScrollToAnchor(const char* name);
    // The caret's one-pixel column, in the element's coordinates.
    CanvasRect CaretRect() const;
    // The generation for a drawing walk with the style and wrap.
    uint64_t DrawGeneration(const TNodeStyle& style, int wrap);
    // One step of the rolling at now (m_tickNow's scale).
    void Roll(int64_t now);
};
