// The image editor's clip handles: which one a press takes, how a drag
// moves the clip, and the picture scrolling under a clip held at the edge.
#include "sprites/base/sprite_rect.h"
#include "sprites/image_editor/sprite_image_editor.h"
#include "sprites/services/sprite_scale.h"

namespace {

// Half-open: low counts, high does not.
bool Within(int64_t v, int64_t low, int64_t high) {
    return v >= low && v < high;
}

// Index 0 to 3 reads x, y, w, h; any other index reads h.
int64_t Get(const CanvasRect& r, int i) {
    return i == 0 ? r.x : i == 1 ? r.y : i == 2 ? r.w : r.h;
}

}  // namespace

// Earlier tests win where bands overlap. With clip {10, 10, 100, 50} and touch area 8, the point
// (108, 58) takes the corner. With proportions kept the corner is off, and the same point falls to
// the right edge.
int CSpriteImageEditor::HandleAt(int64_t x, int64_t y) const {
    const int64_t t = m_touchArea;
    const int64_t left = m_clip[0], top = m_clip[1];
    const int64_t right = left + m_clip[2], bottom = top + m_clip[3];
    const bool keepsSize = m_clipKeep && m_clipSize[0] >= 1 && m_clipSize[1] >= 1;
    if (!keepsSize && Within(x, right - t, right + t) && Within(y, bottom - t, bottom + t))
        return kClipHandleCorner;
    if (Within(y, top, bottom) && Within(x, left - t, left + t)) return kClipHandleLeft;
    if (Within(x, left, right) && Within(y, top - t, top + t)) return kClipHandleTop;
    if (Within(y, top, bottom) && Within(x, right - t, right + t)) return kClipHandleRight;
    if (Within(x, left, right) && Within(y, bottom - t, bottom + t)) return kClipHandleBottom;
    if (Within(x, left, right) && Within(y, top, bottom)) return kClipHandleMove;
    return kClipHandleNone;
}

int CSpriteImageEditor::OnMouseDown(int64_t x, int64_t y) {
    // Cleared first so a press with the clip closed leaves no stale handle.
    m_handle = kClipHandleNone;
    const int taken = CSpriteImage::OnMouseDown(x, y);
    if (!m_clipOpen) return taken;
    m_handle = HandleAt(x, y);
    m_dragX = x;
    m_dragY = y;
    // Captured whenever the clip is open, even when the press is off every handle.
    SetCapture(this);
    return m_handle != kClipHandleNone ? 1 : taken;
}

int CSpriteImageEditor::OnMouseUp(int64_t x, int64_t y) {
    // Clearing the handle ends both dragging and OnTick's edge scrolling.
    m_handle = kClipHandleNone;
    if (IsTailCapture(this)) ReleaseCapture(this);
    return CSpriteImage::OnMouseUp(x, y);
}

int CSpriteImageEditor::OnMouseMove(int64_t x, int64_t y) {
    const int taken = CSpriteImage::OnMouseMove(x, y);
    if (!m_clipOpen || m_handle == kClipHandleNone) return taken;
    DragClip(x, y);
    // After DragClip, so the zoom centre is the clip's new middle.
    m_zoomCentre[0] = static_cast<double>(m_clip[0]) + static_cast<double>(m_clip[2]) / 2.0;
    m_zoomCentre[1] = static_cast<double>(m_clip[1]) + static_cast<double>(m_clip[3]) / 2.0;
    // DragClip measures from here, so each move applies only the change since the last one.
    m_dragX = x;
    m_dragY = y;
    Invalidate(nullptr);
    return 1;
}

void CSpriteImageEditor::DragClip(int64_t x, int64_t y) {
    CanvasRect d, s;
    GetDisplayRect(&d, &s);
    // Clip bounds: the display rectangle cut to the editor's own box.
    const CanvasRect area = SpriteRect_Intersect(d, CanvasRect{0, 0, m_rect.w, m_rect.h});
    switch (m_handle) {
        case kClipHandleLeft:
        case kClipHandleRight:
            DragEdges(x, y, true, area);
            break;
        case kClipHandleTop:
        case kClipHandleBottom:
            DragEdges(x, y, false, area);
            break;
        case kClipHandleMove: {
            // Moved by the finger's movement and held inside the picture.
            const int64_t moved[2] = {Sprite_Saturate(SpriteWide(x) - m_dragX),
                                      Sprite_Saturate(SpriteWide(y) - m_dragY)};
            // The far edge is clamped before the start, so a clip longer than the area sits at the
            // area's start. With area 0 to 200, start 180, width 40 and a move of 10, the start
            // 190 overruns and becomes 160.
            for (int a = 0; a < 2; ++a) {
                int64_t v = Sprite_Saturate(SpriteWide(m_clip[a]) + moved[a]);
                const int64_t low = Get(area, a), high = Get(area, a) + Get(area, a + 2);
                if (v + m_clip[a + 2] > high) v = high - m_clip[a + 2];
                if (v < low) v = low;
                m_clip[a] = v;
            }
            break;
        }
        case kClipHandleCorner: {
            if (m_clipKeep && m_clipSize[0] >= 1 && m_clipSize[1] >= 1) break;
            const int64_t m = MinClipSide();
            const int64_t w = Sprite_Saturate(SpriteWide(m_clip[2]) + x - m_dragX);
            const int64_t h = Sprite_Saturate(SpriteWide(m_clip[3]) + y - m_dragY);
            m_clip[2] = w > m ? w : m;
            m_clip[3] = h > m ? h : m;
            CutClip(area);
            break;
        }
        default:
            break;
    }
}

// Both edges of one axis move together: dragging one edge out by d moves
// the other out by d too, so the clip keeps its centre.
void CSpriteImageEditor::DragEdges(int64_t x, int64_t y, bool horizontal, const CanvasRect& area) {
    const int a = horizontal ? 0 : 1, b = 1 - a;
    // The low edge (left, top) or the high one (right, bottom).
    const bool low = m_handle == kClipHandleLeft || m_handle == kClipHandleTop;
    const int64_t point = horizontal ? x : y, drag = horizontal ? m_dragX : m_dragY;
    // Positive when the pointer moves into the clip. Dragging the right edge from 200 to 210 gives
    // -10, so the size grows by 20 and the start moves 10 left.
    const SpriteWide moved = low ? SpriteWide(point) - drag : SpriteWide(drag) - point;
    const int64_t m = MinClipSide();
    const SpriteWide size = m_clip[a + 2];
    const SpriteWide fresh = size - 2 * moved;
    if (fresh < m) {
        // The start goes to the old centre less 1.5 touch areas: start 100, size 20 and touch area
        // 8 give 110 - 12 = 98.
        m_clip[a] = Sprite_Saturate(((size + 2 * SpriteWide(m_clip[a])) >> 1) -
                                    ((3 * SpriteWide(m_touchArea)) >> 1));
        m_clip[a + 2] = m;
    } else {
        // Left handle, start 100, size 80, pointer moved from 100 to 110: start 110, size 60, and
        // the centre stays at 140.
        m_clip[a] = Sprite_Saturate(m_clip[a] + moved);
        m_clip[a + 2] = Sprite_Saturate(fresh);
    }
    CutClip(area);
    const int64_t keepA = m_clipSize[a], keepB = m_clipSize[b];
    // Needs both kept sizes to be at least 1, which also rules out dividing by zero below.
    if (!m_clipKeep || keepA < 1 || keepB < 1) return;
    // The other side follows the proportion of the clip size.
    const SpriteWide other = SpriteWide(m_clip[a + 2]) * keepB / keepA;
    const int64_t areaB = Get(area, b), roomB = Get(area, b + 2);
    if (other > roomB) {
        m_clip[b] = areaB;
        m_clip[b + 2] = roomB;
        const int64_t along = Sprite_Saturate(SpriteWide(roomB) * keepA / keepB);
        // The dragged edge stays for the low handles, the far one for the high.
        if (!low) m_clip[a] = Sprite_Saturate(SpriteWide(m_clip[a]) + m_clip[a + 2] - along);
        m_clip[a + 2] = along;
    } else {
        const auto length = static_cast<int64_t>(other);
        // Centred on the old span, then held in the area, with the start winning over the far
        // edge.
        int64_t v = Sprite_Saturate(m_clip[b] + (SpriteWide(m_clip[b + 2]) - length) / 2);
        if (v + length > areaB + roomB) v = areaB + roomB - length;
        if (v < areaB) v = areaB;
        m_clip[b] = v;
        m_clip[b + 2] = length;
    }
    CutClip(area);
}

// This applies while the clip is being moved and touches an edge of the box along an axis where it
// is narrower than the shown picture. The picture then shifts by 1/32 of the box (at least 1), or
// just enough to bring its edge to the box's edge. Width 320 gives a step of 10, so a d.x of -25,
// -5 or 0 shifts by 10, 5 or 0.
void CSpriteImageEditor::OnTick(uint32_t now) {
    CanvasRect d, s;
    if (m_clipOpen && m_handle == kClipHandleMove && GetDisplayRect(&d, &s)) {
        const int64_t W = m_rect.w, H = m_rect.h;
        const int64_t stepX = W >> 5 > 1 ? W >> 5 : 1, stepY = H >> 5 > 1 ? H >> 5 : 1;
        double dx = 0, dy = 0;
        if (m_clip[2] < d.w) {
            if (m_clip[0] < 1) {
                dx = static_cast<double>(d.x + stepX >= 1 ? -d.x : stepX);
            } else if (m_clip[0] + m_clip[2] >= W) {
                const int64_t right = d.x + d.w;
                dx = static_cast<double>(right - stepX < W ? W - right : -stepX);
            }
        }
        if (m_clip[3] < d.h) {
            if (m_clip[1] < 1) {
                dy = static_cast<double>(d.y + stepY >= 1 ? -d.y : stepY);
            } else if (m_clip[1] + m_clip[3] >= H) {
                const int64_t bottom = d.y + d.h;
                dy = static_cast<double>(bottom - stepY < H ? H - bottom : -stepY);
            }
        }
        if (dx != 0 || dy != 0) {
            ShiftZoomBox(dx, dy, d);
            Invalidate(nullptr);
        }
    }
    CSpriteImage::OnTick(now);
}
