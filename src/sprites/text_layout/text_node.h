#pragma once
// The rich-text node tree of the rich-text editor: `CTNode` for the
// formatting and block kinds, `CTTNode` for text and `CITNode` for inline
// pictures. The editor parses its square-bracket text into a tree (rooted
// in a node of kind kTNodeRoot); the tree writes itself back with
// Serialize and is laid out, drawn and searched by one recursive walk,
// Render, whose mode the pass record chooses.
//
// Styles are handed down by value (TNodeStyle), so a node's changes reach
// only its subtree; the pass record (TNodePass) is shared by the whole walk.
// Nodes own their children. Main thread only.
//
// Nodes, their texts and their lines live in the engine's allocator, so
// what a tree holds is charged by default to the application it is made or
// laid out for (mem.h); whatever cannot be made is answered as a failure,
// never kept half made.
#include <cstdint>

#include "platform/base/base_class.h"
#include "platform/containers/array.h"
#include "platform/text/wstr.h"

class CBaseSprite;
class CBuffer;
class CCanvas;
class CEngineState;
class CTNode;
struct PlatformFont;

// Node kinds (one bit each; bit 31 belongs to the editor).
enum : uint64_t {
    kTNodeRoot = 1,
    kTNodeBold = 2,
    kTNodeItalic = 4,
    kTNodeUnderline = 8,
    kTNodeShadow = 16,
    kTNodeSize = 32,
    kTNodeFont = 64,
    kTNodeTextColor = 128,
    kTNodeShadowColor = 256,
    kTNodeBackColor = 512,
    kTNodeIndent = 1024,
    kTNodeQuote = 2048,
    kTNodeParagraph = 4096,
    kTNodeText = 8192,
    kTNodeImage = 0x4000,
    kTNodeAnchor = 0x8000,
    kTNodeRule = 0x10000,
    kTNodeBreak = 0x20000,
    kTNodeNewLine = 0x40000,
    kTNodeLink = 0x80000,
    kTNodeEditorBit = 0x80000000u,
};

// Paragraph alignment values (value 2 of a paragraph).
enum : int64_t {
    kTNodeAlignLeft = 1,
    kTNodeAlignCenter = 2,
    kTNodeAlignRight = 4,
    kTNodeAlignKeep = 8,
};

// Vertical alignment bits of TNodeStyle::align (bits 4-7; anything but
// top or middle is bottom).
enum : uint32_t {
    kTNodeAlignTop = 16,
    kTNodeAlignMiddle = 32,
    kTNodeAlignHorizontalMask = 0xF,
};

// Link flags (value 2 of a link).
enum : int64_t {
    kTNodeLinkPressed = 1,
    kTNodeLinkVisited = 2,
};

// Render modes.
enum : int {
    kTNodeDraw = 0,
    kTNodeLayout = 1,
    kTNodeFindCaret = 2,
    kTNodeFindAnchor = 3,
};

// The style handed down the tree. A colour is drawn only when its alpha
// byte is non-zero.
struct TNodeStyle {
    uint32_t bits = 0;  // kTNodeBold, kTNodeItalic, kTNodeUnderline, kTNodeShadow, kTNodeLink
    uint16_t fontSize = 0;
    uint8_t fontUnit = 0;             // 1 = points
    const WChar* fontName = nullptr;  // borrowed from the tree or the editor
    int64_t shadowX = 0, shadowY = 0;
    uint32_t textColor = 0, shadowColor = 0, backColor = 0;
    int64_t left = 0;   // left edge of the lines
    int64_t width = 0;  // available width from the left edge
    int64_t lineHeight = 0;
    uint32_t align = 0;      // low four bits: 1 left, 2 centre, 4 right; bits 4-7 vertical
    int64_t indentUnit = 0;  // pixels per indent level
};

// What the walk shares.
struct TNodePass {
    int mode = kTNodeDraw;
    int wrap = 1;
    int64_t visibleTop = 0, visibleHeight = 0;    // drawing skips rows outside
    int64_t contentWidth = 0, contentHeight = 0;  // grown by the layout
    int64_t x = 0, y = 0;                         // the walk's position
    CTNode* lineStart =
        nullptr;  // the node that began the current line; in modes 2, 3 the node found
    int64_t foundX = 0, foundY = 0;
    int64_t pointX = 0, pointY = 0;    // the point a caret is sought at (mode 2)
    const char* anchorName = nullptr;  // the anchor sought (mode 3)
    int64_t caretHeight = 0;           // the caret found (mode 2)
    // Drawing only: a non-zero generation names one layout of the tree
    // with one style and wrap; while it stays the same, a subtree entered
    // at the point it was entered last time and that drew nothing inside
    // the visible rows then is passed over in one step. The caller changes
    // the generation whenever the layout, the style or the wrap changes.
    uint64_t generation = 0;
    // The rows the walk has drawn in so far (empty: top above bottom).
    int64_t drawnTop = INT64_MAX, drawnBottom = INT64_MIN;
    // Layout only. A text is measured a unit at a time, so a long one costs
    // time in proportion to its length: the measured units are told to the
    // meter (may be null), which answers true once the work must stop
    // (page code past its deadline). Then, and when a text's lines do not
    // fit in memory, the rest of the walk keeps no lines (nothing of it is
    // drawn or found) and says which of the two stopped it.
    bool (*spent)(size_t units) = nullptr;
    int64_t measured = 0;  // units not yet told to the meter
    bool outOfTime = false;
    bool outOfRoom = false;
};

class CTNode : public BaseClass {
public:
    // A node of the kind; its texts are set by the setters below.
    CTNode(uint64_t kind, CBaseSprite* owner);
    // Deletes every child and frees the node's texts.
    ~CTNode() override;
    CTNode(const CTNode&) = delete;
    CTNode& operator=(const CTNode&) = delete;

    // Appends the node's written form, its children's, then its closing
    // form. "[", "]" and "\" inside texts, names and addresses are written
    // "\[", "\]" and "\\", so the editor reads them back as text. False when
    // the buffer could not grow (what was appended is then incomplete).
    virtual bool Serialize(CBuffer* buffer);
    // Lays out (mode 1), draws (0), finds the caret at a point (2) or an
    // anchor (3). 0 when the walk found what it sought and must stop.
    // Drawing passes over what lies outside the visible rows (see
    // TNodePass::generation).
    int Render(CCanvas* canvas, const TNodeStyle& style, TNodePass* pass);
    // Mode 1 only: gives the line-start node the offset that aligns a line
    // of lineWidth pixels, and forgets the line-start node.
    void AlignLine(const TNodeStyle& style, TNodePass* pass, int64_t lineWidth);

    // ---- Tree ----
    // Appends child as the last child (unlinking nothing: a new node).
    void AppendChild(CTNode* child);
    // Inserts node before or after this one among its parent's children.
    void InsertBefore(CTNode* node);
    void InsertAfter(CTNode* node);
    // Unlinks the node from its parent and siblings (not deleted).
    void Unlink();
    uint64_t Kind() const { return m_kind & ~uint64_t{kTNodeEditorBit}; }

    // ---- Payloads ----
    // The font family (font nodes) or the text (text nodes); a copy is kept.
    // False, and the node unchanged, when the copy cannot be made.
    bool SetWideText(const WChar* text);
    bool SetWideText(const WChar* text, int64_t length);
    // The same with a text made by the engine's allocator, which the node
    // takes (and frees).
    void TakeWideText(WChar* text);
    const WChar* GetWideText() const { return m_wideText; }
    // The anchor name or the link address (UTF-8); a copy is kept. False,
    // and the node unchanged, when the copy cannot be made.
    bool SetName(const char* name);
    const char* GetName() const { return m_name; }

    uint64_t m_kind;
    // Kind-dependent numbers: shadow dx, dy; size and unit; colours; indent
    // level; paragraph line height and alignment; image width and height;
    // link flags in value 2.
    int64_t m_value1 = 0;
    int64_t m_value2 = 0;
    CBaseSprite* m_owner;
    CTNode* m_parent = nullptr;
    CTNode* m_firstChild = nullptr;
    CTNode* m_nextSibling = nullptr;
    CTNode* m_prevSibling = nullptr;
    int64_t m_caretOffset = 0;  // unit index in a text node; 0 before, 1 after an image

protected:
    // The node's own part of Render: the walk of the node and its subtree.
    virtual int RenderNode(CCanvas* canvas, const TNodeStyle& style, TNodePass* pass);
    // Adds rows [top, bottom] to those the drawing walk has drawn in.
    static void DrawnRows(TNodePass* pass, int64_t top, int64_t bottom);
    // The pieces of RenderNode around the children.
    int Open(CCanvas* canvas, TNodeStyle* style, TNodePass* pass, int64_t* quoteTop);
    void Close(CCanvas* canvas, const TNodeStyle& outer, const TNodeStyle& style, TNodePass* pass,
               int64_t quoteTop);
    // Ends the current line: aligned, back at the left edge, one line lower.
    void EndLine(const TNodeStyle& style, TNodePass* pass);

    WChar* m_wideText = nullptr;  // owned
    char* m_name = nullptr;       // owned

private:
    // Where the last drawing of this generation entered and left the
    // subtree, and the rows it drew in.
    struct DrawRecord {
        uint64_t generation = 0;
        int64_t inX = 0, inY = 0, outX = 0, outY = 0;
        int64_t top = INT64_MAX, bottom = INT64_MIN;
    };
    DrawRecord m_drawRecord;
};

// One piece of a text node on one line.
struct TNodeLine {
    int64_t xOffset;  // alignment offset when the piece starts a line
    int64_t width;
    int64_t count;  // units
};

class CTTNode : public CTNode {
public:
    // A text node without a text yet (TakeWideText gives it one).
    explicit CTTNode(CBaseSprite* owner);
    // With a copy of the text: its GetWideText is null when the copy could
    // not be made.
    CTTNode(CBaseSprite* owner, const char* utf8);
    CTTNode(CBaseSprite* owner, const WChar* text);
    ~CTTNode() override;

    int64_t GetLineCount() const { return m_lines.GetSize(); }
    TNodeLine* GetLine(int64_t i) const { return static_cast<TNodeLine*>(m_lines.ElementAt(i)); }

protected:
    int RenderNode(CCanvas* canvas, const TNodeStyle& style, TNodePass* pass) override;

private:
    // Mode 1: breaks the text into pieces for the style's width; no pieces
    // once the pass was stopped (TNodePass::spent).
    void BuildLines(const TNodeStyle& style, TNodePass* pass, PlatformFont* font);
    bool AddLine(const TNodeLine& line);

    CArray m_lines;  // TNodeLine, one per piece
};

class CITNode : public CTNode {
public:
    // A picture node of width x height showing the source (UTF-8); its
    // GetSource is null when the copy could not be made.
    CITNode(CBaseSprite* owner, int64_t width, int64_t height, const char* source);
    // Frees the source and deletes the image element.
    ~CITNode() override;

    bool Serialize(CBuffer* buffer) override;
    // Makes the image element: parented to the owner, rectangle
    // (0, 0, width, height), "style" "autosize", "src" the source, then its
    // end-of-build hooks. 1, or 0 when it could not be made.
    int CreateImageSprite();

    const char* GetSource() const { return m_source; }
    CBaseSprite* GetImage() const { return m_image; }

    int64_t m_xOffset = 0;

protected:
    int RenderNode(CCanvas* canvas, const TNodeStyle& style, TNodePass* pass) override;

private:
    char* m_source = nullptr;               // owned
    CBaseSprite* m_image = nullptr;         // owned
    CEngineState* m_imageEngine = nullptr;  // asked whether the image still lives
};
