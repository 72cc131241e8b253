// The tree's drawing: the content moved by the scroll offset, each item's
// content moved by its own offset, and the connecting lines from an
// expanded item to its child items, tiled from the line pictures or drawn
// as light grey bars.
#include <vector>

#include "graphics/bitmap/bitmap.h"
#include "graphics/canvas/canvas.h"
#include "graphics/device/gfx_device.h"
#include "graphics/pixmap/pixmap.h"
#include "sprites/services/sprite_scale.h"
#include "sprites_ext/tree/sprite_tree.h"
#include "sprites_ext/tree/sprite_tree_item.h"

namespace {

// Widens a to SpriteWide before adding b and hands the sum to Sprite_Saturate for the int64_t
// result. Every offset and anchor sum in this file goes through it.
int64_t Add(int64_t a, int64_t b) {
    return Sprite_Saturate(SpriteWide(a) + b);
}

// Pins a wide value to the int32_t range the canvas calls here are given. For example, 3000000000
// becomes 2147483647 instead of wrapping.
int32_t Clamp32(SpriteWide v) {
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

}  // namespace

// ---- Tree ----

CPixmap* CSpriteTree::LineImage(int slot) {
    // Returns null when the slot has no path. The pixmap is made on first use, and its bitmap is
    // loaded only while it has none, so a load that failed is tried again on the next call. A
    // pixmap comes back only once it holds a bitmap.
    if (!m_linePaths[slot]) return nullptr;
    if (!m_lineImages[slot]) m_lineImages[slot] = new CPixmap(m_engine);
    CPixmap* image = m_lineImages[slot];
    // Not made at the ceiling: the lines are drawn once it is.
    if (!image) return nullptr;
    if (!image->GetBitmap()) image->Load(m_linePaths[slot], 0, 0, 0);
    return image->GetBitmap() ? image : nullptr;
}

int CSpriteTree::OnDraw(CCanvas* canvas) {
    if (!canvas) return 1;
    // DrawLine only reads m_lineImages and never loads, so both line pictures are fetched here
    // before any item draws its lines.
    LineImage(kTreeLineH);
    LineImage(kTreeLineV);
    GfxDevice* device = canvas->GetDevice();
    int64_t ox = 0, oy = 0;
    // The scroll offset is added to the device offset for the whole subtree and restored
    // afterwards, so anything drawn after the tree is not shifted.
    Device_GetOffset(device, &ox, &oy);
    Device_SetOffset(device, Add(ox, m_scrollX), Add(oy, m_scrollY));
    CBaseSprite::OnDraw(canvas);
    Device_SetOffset(device, ox, oy);
    return 1;
}

// The ends may come in either order. The line is lw thick and centred on across.
void CSpriteTree::DrawLine(CCanvas* canvas, bool vertical, int64_t along1, int64_t along2,
                           int64_t across) {
    const int64_t lw = m_scaledLineWidth;
    // A width of zero or less draws nothing, with or without a picture.
    if (lw <= 0) return;
    const SpriteWide from = along1 < along2 ? along1 : along2;
    const SpriteWide to = along1 < along2 ? along2 : along1;
    if (to == from) return;
    // With across 40 and lw 3, side is 39, so the bar covers 39 to 41.
    const SpriteWide side = SpriteWide(across) - lw / 2;
    CPixmap* image = m_lineImages[vertical ? kTreeLineV : kTreeLineH];
    Bitmap* bitmap = image ? image->GetBitmap() : nullptr;
    // Without a picture, the line is a solid kTreeLineColor rectangle.
    if (!bitmap) {
        if (vertical)
            canvas->FillRect(Clamp32(side), Clamp32(from), Clamp32(lw), Clamp32(to - from),
                             kTreeLineColor);
        else
            canvas->FillRect(Clamp32(from), Clamp32(side), Clamp32(to - from), Clamp32(lw),
                             kTreeLineColor);
        return;
    }
    // Pieces of the picture's own length along the line, the last one cut;
    // only the pieces inside the clip are drawn, so a long line costs no
    // more than the screen it covers.
    const SpriteWide piece = vertical ? bitmap->height : bitmap->width;
    // The picture's cross side is stretched to lw, whatever its own thickness.
    const SpriteWide thickness = vertical ? bitmap->width : bitmap->height;
    if (piece <= 0 || thickness <= 0) return;
    GfxDevice* device = canvas->GetDevice();
    int64_t ox = 0, oy = 0, cx = 0, cy = 0, cw = 0, ch = 0;
    Device_GetOffset(device, &ox, &oy);
    Device_GetClipRect(device, &cx, &cy, &cw, &ch);
    // The clip is turned into the offset-free coordinates the line uses by subtracting the device
    // offset.
    const SpriteWide clipFrom = vertical ? SpriteWide(cy) - oy : SpriteWide(cx) - ox;
    const SpriteWide clipTo = clipFrom + (vertical ? ch : cw);
    SpriteWide start = from;
    // The start is snapped to a whole number of pieces from the line's start, so the tiles line up
    // as if drawn from there. With from 10, clipFrom 95 and piece 20, start is 10 + 80 = 90.
    if (clipFrom > from) start = from + (clipFrom - from) / piece * piece;
    const SpriteWide end = to < clipTo ? to : clipTo;
    for (SpriteWide at = start; at < end; at += piece) {
        // The last piece takes as many source pixels as screen pixels, so it is cut, not squeezed.
        // With to 105 and at 90, both lengths are 15.
        const SpriteWide length = to - at < piece ? to - at : piece;
        if (vertical)
            canvas->StretchImage(bitmap, Clamp32(side), Clamp32(at), Clamp32(lw), Clamp32(length),
                                 0, 0, Clamp32(thickness), Clamp32(length), 255);
        else
            canvas->StretchImage(bitmap, Clamp32(at), Clamp32(side), Clamp32(length), Clamp32(lw),
                                 0, 0, Clamp32(length), Clamp32(thickness), 255);
    }
}

// ---- Item ----

void CSpriteTreeItem::ChildAnchor(const CSpriteTreeItem* child, int direction, int64_t* x,
                                  int64_t* y) const {
    *x = Add(child->m_rect.x, child->m_offsetX);
    *y = Add(child->m_rect.y, child->m_offsetY);
    // The anchor is the child's rect origin plus its offset. In vertical trees it is moved to the
    // middle of the head's width; otherwise it is moved to the middle of the head's height.
    if (direction == kTreeVertical)
        *x = Add(*x, child->m_headW / 2);
    else
        *y = Add(*y, child->m_headH / 2);
}

// Coordinates are in the item's own drawing space, which OnDraw has already shifted by the item's
// offset. Collapsed items and items without tree-item children draw no lines.
void CSpriteTreeItem::DrawLines(CCanvas* canvas, CSpriteTree* tree) {
    if (!IsExpanded()) return;
    std::vector<const CSpriteTreeItem*> items;
    for (CBaseSprite* c = m_firstChild; c; c = c->m_nextSibling) {
        if (const CSpriteTreeItem* item = AsTreeItem(c)) items.push_back(item);
    }
    if (items.empty()) return;
    const int direction = tree->Direction();
    const int64_t gx = tree->m_scaledGapX, gy = tree->m_scaledGapY;
    int64_t ax = 0, ay = 0;
    // The parent's anchor is the right-middle of its head for horizontal trees, the bottom-centre
    // for vertical ones, and otherwise the bottom edge at half the horizontal gap.
    switch (direction) {
        case kTreeHorizontal:
            ax = m_headW;
            ay = m_headH / 2;
            break;
        case kTreeVertical:
            ax = m_headW / 2;
            ay = m_headH;
            break;
        default:
            ax = gx / 2;
            ay = m_headH;
            break;
    }
    std::vector<int64_t> cx, cy;
    for (const CSpriteTreeItem* item : items) {
        int64_t x = 0, y = 0;
        ChildAnchor(item, direction, &x, &y);
        cx.push_back(x);
        cy.push_back(y);
    }
    const size_t n = items.size();
    switch (direction) {
        case kTreeHorizontal:
            // A single child gets one straight line across the gap, not one to its anchor. With ax
            // 100 and gx 40, it runs from 100 to 140.
            if (n == 1) {
                tree->DrawLine(canvas, false, ax, Add(ax, gx), ay);
                break;
            }
            {
                // The stub ends halfway into the gap (100 + 20 = 120 in the example above). A
                // branch runs from there to each child, and a bar at the stub joins the first
                // child's level to the last one's.
                const int64_t stub = Add(ax, gx / 2);
                tree->DrawLine(canvas, false, ax, stub, ay);
                for (size_t i = 0; i < n; ++i) tree->DrawLine(canvas, false, stub, cx[i], cy[i]);
                tree->DrawLine(canvas, true, cy.front(), cy.back(), stub);
            }
            break;
        case kTreeVertical:
            if (n == 1) {
                tree->DrawLine(canvas, true, ay, Add(ay, gy), ax);
                break;
            }
            {
                const int64_t stub = Add(ay, gy / 2);
                tree->DrawLine(canvas, true, ay, stub, ax);
                for (size_t i = 0; i < n; ++i) tree->DrawLine(canvas, true, stub, cy[i], cx[i]);
                tree->DrawLine(canvas, false, cx.front(), cx.back(), stub);
            }
            break;
        default:
            // Each child gets a horizontal line from ax at its own level, and one vertical line
            // runs from the head's bottom down to the last child.
            for (size_t i = 0; i < n; ++i) tree->DrawLine(canvas, false, ax, cx[i], cy[i]);
            tree->DrawLine(canvas, true, ay, cy.back(), ax);
            break;
    }
}

int CSpriteTreeItem::OnDraw(CCanvas* canvas) {
    if (!canvas) return 1;
    GfxDevice* device = canvas->GetDevice();
    int64_t ox = 0, oy = 0;
    Device_GetOffset(device, &ox, &oy);
    Device_SetOffset(device, Add(ox, m_offsetX), Add(oy, m_offsetY));
    // Lines come before the base draw, so the heads and children paint over them. Without a tree,
    // no lines are drawn.
    if (CSpriteTree* tree = Tree()) DrawLines(canvas, tree);
    CBaseSprite::OnDraw(canvas);
    Device_SetOffset(device, ox, oy);
    return 1;
}
