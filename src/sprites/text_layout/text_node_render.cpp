// The rich-text nodes' one recursive walk: lay out (mode 1), draw (0),
// find the caret under a point (2) or an anchor (3).
#include "graphics/canvas/canvas.h"
#include "graphics/core/engine_state.h"
#include "graphics/device/gfx_device.h"
#include "graphics/font/font.h"
#include "graphics/font/font_handle.h"
#include "graphics/font/font_pool.h"
#include "platform/text/str.h"
#include "sprites/base/base_sprite.h"
#include "sprites/text_layout/text_node.h"

namespace {

constexpr uint32_t kVisitedLinkColor = 0xFF800080;
constexpr uint32_t kPressedLinkBackground = 0x800080C0;

// The canvas takes 32-bit coordinates, so 64-bit positions saturate instead of wrapping:
// 3000000000 becomes INT32_MAX.
int32_t Clamp32(int64_t v) {
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

int64_t Max(int64_t a, int64_t b) {
    return a > b ? a : b;
}

// The alpha byte is the top byte of the ARGB value; zero there means the colour is unset and
// nothing is drawn with it.
bool HasAlpha(uint32_t argb) {
    return (argb >> 24) != 0;
}

// The top of a box of the height inside a line, by the vertical bits.
int64_t BoxTop(const TNodeStyle& style, int64_t y, int64_t height) {
    // Only bits 4 to 7 count. With a line height of 20 and a box height of 12, middle gives y + 4,
    // and bottom (the default) gives y + 8.
    const uint32_t vertical = style.align & 0xF0;
    if (vertical == kTNodeAlignTop) return y;
    if (vertical == kTNodeAlignMiddle) return y + (style.lineHeight - height) / 2;
    return y + style.lineHeight - height;
}

// Whether rows [top, bottom) meet the visible range.
bool RowsVisible(const TNodePass* pass, int64_t top, int64_t bottom) {
    // Both ends are compared inclusively, so a box that just touches the edge of the visible range
    // counts as visible.
    return top <= pass->visibleTop + pass->visibleHeight && bottom >= pass->visibleTop;
}

void GrowContent(TNodePass* pass, int64_t right, int64_t bottom) {
    pass->contentWidth = Max(pass->contentWidth, right);
    pass->contentHeight = Max(pass->contentHeight, bottom);
}

CFontPool* PoolOf(CBaseSprite* owner) {
    CEngineState* engine = owner ? owner->GetEngine() : CEngineState::PeekInstance();
    return engine ? engine->m_fontPool : nullptr;
}

// Indent's Close uses this list: when its last child is one of these kinds, the walk already
// stands at the start of a line.
bool EndsLine(uint64_t kind) {
    return kind == kTNodeQuote || kind == kTNodeParagraph || kind == kTNodeRule ||
           kind == kTNodeBreak;
}

}  // namespace

// ---- CTNode ----

void CTNode::AlignLine(const TNodeStyle& style, TNodePass* pass, int64_t lineWidth) {
    // Works only in layout mode and only when a node began the current line; otherwise there is
    // nothing to store the offset in.
    if (pass->mode != kTNodeLayout || !pass->lineStart) return;
    // Right alignment takes all the free space and centre takes half. With width 300 and a line of
    // 200, that is 100 or 50. A line wider than the width gives a negative value, clamped to 0.
    const int64_t free = style.width - lineWidth;
    int64_t offset = 0;
    if (style.align & kTNodeAlignRight) {
        offset = free;
    } else if (style.align & kTNodeAlignCenter) {
        offset = free >> 1;
    }
    if (offset < 0) offset = 0;
    CTNode* node = pass->lineStart;
    // For a text node, the piece that began the current line is its last piece at this moment.
    if (node->Kind() == kTNodeText) {
        auto* text = static_cast<CTTNode*>(node);
        if (text->GetLineCount() > 0) text->GetLine(text->GetLineCount() - 1)->xOffset = offset;
    } else if (node->Kind() == kTNodeImage) {
        static_cast<CITNode*>(node)->m_xOffset = offset;
    }
    // Cleared so that a later end of line does not align the same line again.
    pass->lineStart = nullptr;
}

void CTNode::EndLine(const TNodeStyle& style, TNodePass* pass) {
    // The line's width is how far x has moved from the left edge.
    AlignLine(style, pass, pass->x - style.left);
    pass->x = style.left;
    pass->y += style.lineHeight;
}

// Keeps the union of the drawn rows; the empty state has top above bottom, so the first call sets
// both.
void CTNode::DrawnRows(TNodePass* pass, int64_t top, int64_t bottom) {
    if (top < pass->drawnTop) pass->drawnTop = top;
    if (bottom > pass->drawnBottom) pass->drawnBottom = bottom;
}

int CTNode::Render(CCanvas* canvas, const TNodeStyle& style, TNodePass* pass) {
    // Without a pass there is nothing to do; 1 lets the caller's walk go on.
    if (!pass) return 1;
    // Skipping applies only to drawing with a non-zero generation; layout and both searches always
    // walk the whole subtree.
    if (pass->mode != kTNodeDraw || pass->generation == 0) return RenderNode(canvas, style, pass);
    // A long document draws one screen: the subtrees outside it cost one
    // step each, not a walk with its font lookups.
    DrawRecord& record = m_drawRecord;
    // The skip needs the same generation and the same entry point, with the rows drawn last time
    // all outside the visible range. An empty record (top INT64_MAX, bottom INT64_MIN) is never
    // visible, so a subtree that drew nothing is skipped.
    if (record.generation == pass->generation && record.inX == pass->x && record.inY == pass->y &&
        !RowsVisible(pass, record.top, record.bottom)) {
        pass->x = record.outX;
        pass->y = record.outY;
        DrawnRows(pass, record.top, record.bottom);
        return 1;
    }
    // The outer rows are put aside so that drawnTop and drawnBottom measure only this subtree for
    // its record; they are merged back afterwards.
    const int64_t outerTop = pass->drawnTop;
    const int64_t outerBottom = pass->drawnBottom;
    pass->drawnTop = INT64_MAX;
    pass->drawnBottom = INT64_MIN;
    const int64_t inX = pass->x;
    const int64_t inY = pass->y;
    const int result = RenderNode(canvas, style, pass);
    // The record is stored after every full drawing, visible or not, so the same subtree can be
    // skipped once it is scrolled out of view.
    record =
        DrawRecord{pass->generation, inX, inY, pass->x, pass->y, pass->drawnTop, pass->drawnBottom};
    if (outerTop < pass->drawnTop) pass->drawnTop = outerTop;
    if (outerBottom > pass->drawnBottom) pass->drawnBottom = outerBottom;
    return result;
}

int CTNode::RenderNode(CCanvas* canvas, const TNodeStyle& style, TNodePass* pass) {
    // The children get a local copy of the style, so changes made by Open reach only this subtree;
    // Close receives both the outer and the local style.
    TNodeStyle local = style;
    int64_t quoteTop = 0;
    // Open answers 0 only when an anchor search matches this node; the walk then stops without
    // calling Close.
    if (!Open(canvas, &local, pass, &quoteTop)) return 0;
    for (CTNode* child = m_firstChild; child; child = child->m_nextSibling) {
        // A child's 0 is passed up through every ancestor, and their Close steps are skipped.
        if (!child->Render(canvas, local, pass)) return 0;
    }
    Close(canvas, style, local, pass, quoteTop);
    return 1;
}

int CTNode::Open(CCanvas* canvas, TNodeStyle* style, TNodePass* pass, int64_t* quoteTop) {
    const uint64_t kind = Kind();
    switch (kind) {
        case kTNodeBold:
        case kTNodeItalic:
        case kTNodeUnderline:
            // The kind values double as style bits, so bold (2) sets bit value 2.
            style->bits |= static_cast<uint32_t>(kind);
            break;
        case kTNodeShadow:
            style->bits |= kTNodeShadow;
            style->shadowX = m_value1;
            style->shadowY = m_value2;
            break;
        case kTNodeSize:
            // A size whose low 16 bits are zero keeps the inherited size; for example, 65536
            // counts as zero.
            if ((m_value1 & 0xFFFF) != 0) {
                style->fontSize = static_cast<uint16_t>(m_value1);
                style->fontUnit = static_cast<uint8_t>(m_value2);
            }
            break;
        case kTNodeFont:
            // An empty family name keeps the inherited font.
            if (m_wideText && m_wideText[0]) style->fontName = m_wideText;
            break;
        case kTNodeTextColor:
            style->textColor = static_cast<uint32_t>(m_value1);
            break;
        case kTNodeShadowColor:
            style->shadowColor = static_cast<uint32_t>(m_value1);
            break;
        case kTNodeBackColor:
            style->backColor = static_cast<uint32_t>(m_value1);
            break;
        case kTNodeIndent: {
            // With indentUnit 20 and level 2, the step is 40. x moves in only at the start of a
            // line, so a line already under way stays as it is; the lines after it start 40
            // further in and are 40 narrower.
            const int64_t step = m_value1 * style->indentUnit;
            if (pass->x == style->left) pass->x = style->left + step;
            style->left += step;
            style->width -= step;
            break;
        }
        case kTNodeQuote: {
            AlignLine(*style, pass, pass->x - style->left);
            // A quote that is the first child of another quote gets a small gap: a quarter of the
            // line, at least 2. Otherwise the gap is a full line: with a line height of 20, that
            // is 5 or 20.
            const bool nested =
                m_parent && m_parent->Kind() == kTNodeQuote && m_parent->m_firstChild == this;
            const int64_t gap = nested ? Max(2, style->lineHeight / 4) : style->lineHeight;
            // The quoted lines are indented by one unit on each side.
            style->left += style->indentUnit;
            style->width -= 2 * style->indentUnit;
            pass->x = style->left;
            // The frame drawn at the quote's end starts here, three pixels
            // above the quoted lines.
            *quoteTop = pass->y + gap;
            pass->y += gap + 3;
            break;
        }
        case kTNodeParagraph:
            // The current line ends before the paragraph's height is applied, so that line keeps
            // the outer height.
            EndLine(*style, pass);
            style->lineHeight = m_value1;
            // A paragraph's alignment replaces the horizontal bits; "keep"
            // leaves them.
            if (!(m_value2 & kTNodeAlignKeep)) {
                // For example, align 0x21 (middle, left) with value 2 set to kTNodeAlignRight
                // becomes 0x24.
                style->align = (style->align & ~uint32_t{kTNodeAlignHorizontalMask}) |
                               static_cast<uint32_t>(m_value2 & kTNodeAlignHorizontalMask);
            }
            break;
        case kTNodeBreak:
        case kTNodeNewLine:
            EndLine(*style, pass);
            break;
        case kTNodeRule: {
            AlignLine(*style, pass, pass->x - style->left);
            // A rule directly after another rule skips the extra line, so a run of rules is spaced
            // by the gaps alone.
            if (!(m_prevSibling && m_prevSibling->Kind() == kTNodeRule))
                pass->y += style->lineHeight;
            pass->x = style->left;
            // With a line height of 20 the gap is 5 above and 5 below the rule; below a height of
            // 8 it is 2.
            const int64_t gap = style->lineHeight < 8 ? 2 : style->lineHeight / 4;
            pass->y += gap;
            // The rule's row counts as drawn even without a canvas, so the subtree's draw record
            // includes it.
            if (pass->mode == kTNodeDraw) DrawnRows(pass, pass->y, pass->y);
            if (pass->mode == kTNodeDraw && canvas) {
                canvas->DrawLine(Clamp32(style->left), Clamp32(pass->y),
                                 Clamp32(style->left + style->width), Clamp32(pass->y));
            }
            pass->y += gap;
            break;
        }
        case kTNodeLink:
            style->bits |= static_cast<uint32_t>(kTNodeLink);
            // Link flags override the colours inherited from outer nodes; nodes inside the link
            // may still set their own.
            if (m_value2 & kTNodeLinkVisited) style->textColor = kVisitedLinkColor;
            if (m_value2 & kTNodeLinkPressed) style->backColor = kPressedLinkBackground;
            break;
        case kTNodeAnchor:
            // Anchor names are compared case-insensitively. On a match the position is recorded,
            // lineStart holds the anchor node, and 0 ends the walk.
            if (pass->mode == kTNodeFindAnchor && pass->anchorName && m_name &&
                Str_ICmp(pass->anchorName, m_name) == 0) {
                pass->lineStart = this;
                pass->foundX = pass->x;
                pass->foundY = pass->y;
                return 0;
            }
            break;
        default:
            break;
    }
    return 1;
}

void CTNode::Close(CCanvas* canvas, const TNodeStyle& outer, const TNodeStyle& style,
                   TNodePass* pass, int64_t quoteTop) {
    switch (Kind()) {
        case kTNodeRoot:
            if (pass->mode == kTNodeLayout) {
                // The root's Close aligns the last line and makes the content height reach at
                // least the walk's final y.
                AlignLine(style, pass, pass->x - style.left);
                pass->contentHeight = Max(pass->contentHeight, pass->y);
            }
            break;
        case kTNodeIndent: {
            const CTNode* last = m_firstChild;
            while (last && last->m_nextSibling) last = last->m_nextSibling;
            // The last child left x at the indented left edge; subtracting the step moves it back
            // to the outer edge. With unit 20 and level 2, x goes from left + 40 to left.
            if (last && EndsLine(last->Kind())) pass->x -= m_value1 * outer.indentUnit;
            break;
        }
        case kTNodeQuote: {
            AlignLine(style, pass, pass->x - style.left);
            // With a line height of 20, d is 2 and bottom is y + 24.
            const int64_t d = style.lineHeight < 8 ? 2 : style.lineHeight / 8;
            const int64_t bottom = pass->y + style.lineHeight + 2 * d;
            // The frame spans from quoteTop to bottom - d, and the walk continues at bottom, d
            // rows below the frame.
            if (pass->mode == kTNodeDraw) DrawnRows(pass, quoteTop, bottom - d);
            if (pass->mode == kTNodeDraw && canvas) {
                CanvasRect frame;
                // style.left is one unit in from the outer left, so the frame starts half a unit
                // in and, being one unit narrower than the outer width, leaves half a unit on each
                // side.
                frame.x = style.left - outer.indentUnit / 2;
                frame.y = quoteTop;
                frame.w = outer.width - outer.indentUnit;
                frame.h = bottom - d - quoteTop;
                canvas->DrawRect(&frame);
            }
            // After a quote the walk starts a new line at the outer left edge.
            pass->x = outer.left;
            pass->y = bottom;
            break;
        }
        case kTNodeParagraph:
            // An empty paragraph does not end a second line after the one Open already ended.
            if (m_firstChild) EndLine(style, pass);
            break;
        default:
            break;
    }
}

// ---- CTTNode ----

bool CTTNode::AddLine(const TNodeLine& line) {
    // The storage doubles: a long text's many lines cost time in proportion
    // to their number, where growing by the fixed step copied them all again
    // for every few lines.
    const int64_t needed = m_lines.GetLength() + static_cast<int64_t>(sizeof line);
    // Lengths are in bytes. For example, at a capacity of 960 and a length of 960, needed is 984,
    // so 1920 is reserved.
    const int64_t capacity = m_lines.GetCapacity();
    if (needed > capacity && !m_lines.Reserve(needed > 2 * capacity ? needed : 2 * capacity))
        return false;
    // Add answers a negative value on failure.
    return m_lines.Add(&line) >= 0;
}

void CTTNode::BuildLines(const TNodeStyle& style, TNodePass* pass, PlatformFont* font) {
    // Units measured between two looks at the meter.
    constexpr int64_t kMeasuredPerLook = 8192;
    // The pieces are rebuilt from scratch on every layout.
    m_lines.Clear();
    // Once the pass is stopped, this text keeps no pieces, so it is neither drawn nor found.
    if (pass->outOfTime || pass->outOfRoom) return;
    const WChar* text = m_wideText ? m_wideText : u"";
    const int64_t length = WStr_Len(text);
    const int64_t left = style.left;
    // A text that starts at the left edge begins a line itself, so it is the node to align.
    const bool startedAtLeft = pass->x == left;
    if (startedAtLeft) pass->lineStart = this;
    int64_t x = pass->x;
    int64_t collected = 0;  // width of the current piece
    int64_t start = 0;
    bool first = true;
    for (int64_t i = 0; i < length; ++i) {
        const WChar c = text[i];
        // A newline has no width; it forces the current piece to end below.
        const int64_t w = c == u'\n' ? 0 : Font_TextWidth(font, &c, 1);
        // A unit too wide for an empty line stays on it rather than
        // leaving an empty line above it.
        const bool wraps =
            pass->wrap && left + style.width < x + collected + w && (collected > 0 || x > left);
        if (c == u'\n' || wraps) {
            // The piece ends before unit i, so it holds i - start units; a newline unit becomes
            // the first unit of the next piece, with width 0.
            if (!AddLine(TNodeLine{0, collected, i - start})) {
                pass->outOfRoom = true;
                m_lines.Clear();
                return;
            }
            // The first piece shares its line with whatever came before it, so the whole line is
            // measured from the left edge and the pending line start, possibly another node, is
            // aligned.
            if (first) {
                AlignLine(style, pass, x + collected - left);
            } else {
                int64_t offset = 0;
                if (style.align & kTNodeAlignRight) {
                    offset = style.width - collected;
                } else if (style.align & kTNodeAlignCenter) {
                    offset = (style.width - collected) / 2;
                }
                // Later pieces fill their line from the left edge, so their offset is computed
                // here; a piece wider than the width gets 0.
                GetLine(GetLineCount() - 1)->xOffset = offset > 0 ? offset : 0;
            }
            first = false;
            start = i;
            x = left;
            collected = 0;
        }
        collected += w;
        // The meter is told the count every 8192 units. The remainder stays in pass->measured and
        // carries over into the next text's count.
        if (++pass->measured >= kMeasuredPerLook) {
            // Without a meter the work never stops for time.
            const bool stop = pass->spent && pass->spent(static_cast<size_t>(pass->measured));
            pass->measured = 0;
            if (stop) {
                pass->outOfTime = true;
                m_lines.Clear();
                return;
            }
        }
    }
    // The last piece is always added, even when empty, so an empty text still has one piece of
    // width 0.
    if (!AddLine(TNodeLine{0, collected, length - start})) {
        pass->outOfRoom = true;
        m_lines.Clear();
        return;
    }
    // The last piece began a line if any wrap happened, or if the text started at the left edge;
    // otherwise the earlier line start stays pending.
    if (!first || startedAtLeft) pass->lineStart = this;
}

int CTTNode::RenderNode(CCanvas* canvas, const TNodeStyle& style, TNodePass* pass) {
    GfxDevice* device = canvas ? canvas->GetDevice() : nullptr;
    // The device's font and text colour are saved and restored at the end, so this node's font
    // does not carry over to later nodes.
    PlatformFont* savedFont = device ? Device_GetFont(device) : nullptr;
    const uint32_t savedColor = device ? Device_GetTextColor(device) : 0;
    PlatformFont* font = savedFont;
    CFontHandle* handle = nullptr;
    // The node uses its own font only when the style names both a family and a size; otherwise it
    // uses the device's current font.
    if (style.fontName && style.fontSize) {
        if (CFontPool* pool = PoolOf(m_owner)) {
            const uint32_t faces = style.bits & (kTNodeBold | kTNodeItalic | kTNodeUnderline);
            // The bold, italic and underline bits are passed as faces; when none is set, 1 is
            // passed.
            handle = pool->GetFont(style.fontName, style.fontSize, style.fontUnit,
                                   faces ? static_cast<int>(faces) : 1, 1);
        }
        if (handle) {
            CFontHandle::Hold(handle);
            font = handle->GetHandle();
            if (device) Device_SetFont(device, font);
        }
    }
    // With no font at all, the node is passed over: it neither lays out nor moves the walk.
    if (!font) {
        CFontHandle::Drop(handle);
        return 1;
    }

    // Only layout rebuilds the pieces; drawing and both searches use those from the last layout.
    if (pass->mode == kTNodeLayout) BuildLines(style, pass, font);
    const WChar* text = m_wideText ? m_wideText : u"";
    const int64_t fontHeight = Font_LineHeight(font);
    const int64_t lineHeight = style.lineHeight;
    int result = 1;
    int64_t start = 0;
    for (int64_t k = 0; k < GetLineCount() && result; ++k) {
        const TNodeLine* piece = GetLine(k);
        const WChar* units = text + start;
        // The first piece continues the line wherever the walk stands; each later piece starts a
        // new line.
        bool lineStart = pass->x == style.left;
        if (k > 0) {
            pass->x = style.left;
            pass->y += lineHeight;
            lineStart = true;
        }
        // Alignment offsets are applied only when drawing or finding the caret; layout measures
        // without them.
        if (lineStart && (pass->mode == kTNodeDraw || pass->mode == kTNodeFindCaret))
            pass->x += piece->xOffset;
        const int64_t x = pass->x;
        const int64_t y = pass->y;
        const int64_t top = BoxTop(style, y, fontHeight);

        // The rows are recorded for every piece, visible or not, so the subtree's draw record is
        // complete.
        if (pass->mode == kTNodeDraw) DrawnRows(pass, y, y + lineHeight);
        if (pass->mode == kTNodeLayout) {
            // The content grows to the piece's right edge and to the lower of the line bottom and
            // the glyph box bottom.
            GrowContent(pass, x + piece->width, Max(y + lineHeight, top + fontHeight));
        } else if (pass->mode == kTNodeDraw && canvas && RowsVisible(pass, y, y + lineHeight)) {
            if (HasAlpha(style.backColor)) {
                // The fill starts one row below the line top, so the backgrounds of adjacent lines
                // stay one row apart.
                canvas->FillRect(Clamp32(x), Clamp32(y + 1), Clamp32(piece->width),
                                 Clamp32(lineHeight - 1), style.backColor);
            }
            if ((style.bits & kTNodeShadow) && (style.shadowX || style.shadowY)) {
                // A shadow colour of zero falls back to the text colour.
                const uint32_t shadow = style.shadowColor ? style.shadowColor : style.textColor;
                if (HasAlpha(shadow)) {
                    Device_SetTextColor(device, canvas->FilterColor(shadow));
                    canvas->DrawText(Clamp32(x + style.shadowX), Clamp32(top + style.shadowY),
                                     units, piece->count, 0);
                }
            }
            if (HasAlpha(style.textColor)) {
                const uint32_t color = canvas->FilterColor(style.textColor);
                Device_SetTextColor(device, color);
                canvas->DrawText(Clamp32(x), Clamp32(top), units, piece->count, 0);
                // The shell's fonts have no bold or underlined faces: bold
                // is drawn twice a pixel apart, underlines are lines.
                if (style.bits & kTNodeBold)
                    canvas->DrawText(Clamp32(x + 1), Clamp32(top), units, piece->count, 0);
                if ((style.bits & kTNodeUnderline) && piece->width > 0) {
                    // The pen colour is borrowed for the underline and restored after it.
                    const uint32_t pen = Device_GetPenColor(device);
                    Device_SetPenColor(device, color);
                    canvas->DrawLine(Clamp32(x), Clamp32(top + fontHeight),
                                     Clamp32(x + piece->width), Clamp32(top + fontHeight));
                    Device_SetPenColor(device, pen);
                }
            }
        } else if (pass->mode == kTNodeFindCaret) {
            // The point may fall in the line's rows or in the glyph box's rows, which can extend
            // past the line when the font is taller than the line.
            const bool inRows = (pass->pointY >= y && pass->pointY < y + lineHeight) ||
                                (pass->pointY >= top && pass->pointY < top + fontHeight);
            if (inRows && pass->pointX >= x && pass->pointX < x + piece->width) {
                // Before the first unit whose middle lies right of the point.
                int64_t ux = x;
                int64_t j = 0;
                for (; j < piece->count; ++j) {
                    const WChar c = units[j];
                    const int64_t w = c == u'\n' ? 0 : Font_TextWidth(font, &c, 1);
                    // With 10-pixel units from x 0 and the point at 14: the first middle, 5, is
                    // not past it, but the second, 15, is, so j is 1 and the caret goes at 10.
                    if (ux + w / 2 > pass->pointX) break;
                    ux += w;
                }
                // The caret offset counts units from the start of the whole text, not from the
                // piece.
                m_caretOffset = start + j;
                pass->lineStart = this;
                pass->foundX = ux;
                pass->foundY = y + 2;
                // The caret starts two rows below the line top and is three rows shorter than the
                // line.
                pass->caretHeight = lineHeight - 3;
                result = 0;
            }
        }
        // Every mode advances by the piece width, so the walk's position matches the layout.
        pass->x += piece->width;
        start += piece->count;
    }

    if (device) {
        Device_SetTextColor(device, savedColor);
        Device_SetFont(device, savedFont);
    }
    CFontHandle::Drop(handle);
    return result;
}

// ---- CITNode ----

int CITNode::RenderNode(CCanvas* canvas, const TNodeStyle& style, TNodePass* pass) {
    const int64_t w = m_value1;
    const int64_t h = m_value2;
    // An image with no width or no height takes no space and is passed over.
    if (w <= 0 || h <= 0) return 1;
    // An image at the left edge begins a line. One that would cross the right edge while wrapping
    // ends the line first and then begins the next one.
    if (pass->x == style.left) {
        if (pass->mode == kTNodeLayout) pass->lineStart = this;
    } else if (pass->wrap && style.left + style.width < pass->x + w) {
        EndLine(style, pass);
        if (pass->mode == kTNodeLayout) pass->lineStart = this;
    }
    const bool lineStart = pass->x == style.left;
    if (lineStart && (pass->mode == kTNodeDraw || pass->mode == kTNodeFindCaret))
        pass->x += m_xOffset;
    const int64_t x = pass->x;
    const int64_t y = pass->y;
    const int64_t top = BoxTop(style, y, h);

    if (pass->mode == kTNodeLayout) {
        GrowContent(pass, x + w, Max(y + style.lineHeight, top + h));
    } else if (pass->mode == kTNodeDraw) {
        DrawnRows(pass, top, top + h);
        if (m_image && canvas && RowsVisible(pass, top, top + h)) {
            // The element is moved to the walk's current position before each drawing.
            m_image->m_rect.x = x;
            m_image->m_rect.y = top;
            CBaseSprite::DrawThroughProtocol(m_image, canvas);
        }
    } else if (pass->mode == kTNodeFindCaret) {
        const bool inRows = (pass->pointY >= y && pass->pointY < y + style.lineHeight) ||
                            (pass->pointY >= top && pass->pointY < top + h);
        if (inRows && pass->pointX >= x && pass->pointX < x + w) {
            // A point in the left half puts the caret before the image (0), in the right half
            // after it (1). With w 40 at x 100, a point at 125 gives 1 and a caret at 140.
            m_caretOffset = pass->pointX >= x + w / 2 ? 1 : 0;
            pass->lineStart = this;
            pass->foundX = m_caretOffset ? x + w : x;
            pass->foundY = y + 2;
            pass->caretHeight = style.lineHeight - 3;
            return 0;
        }
    }
    pass->x += w;
    return 1;
}
