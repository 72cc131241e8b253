// Drawing the vertical cover flow. While the row is shifted by b, each
// position is scaled and moved toward the place of its neighbour; every
// outer position is then cut where its inner neighbour covers it, leaving a
// 5-pixel seam, and near positions never pass their far ones. Positions are
// drawn from the back: far below, far above, below, above, middle.
#include "graphics/canvas/canvas.h"
#include "sprites/services/sprite_scale.h"
#include "sprites_ext/vertical_coverflow/sprite_coverflow_v.h"
#include "sprites_ext/vertical_coverflow/sprite_coverflow_v_item.h"

namespace {

constexpr int64_t kSeam = 5;

int64_t Bottom(const CanvasRect& r) {
    return r.y + r.h;
}

// Cuts r at the top so that it starts at top, keeping its bottom.
void CutTop(CanvasRect* r, int64_t top) {
    const int64_t bottom = Bottom(*r);
    r->y = top;
    r->h = bottom - top;
}

}  // namespace

CanvasRect CSpriteCoverflowV::InterpolatePosition(int k, int64_t a, int64_t b) const {
    const Position& p = m_positions[k];
    CanvasRect r{p.x, p.y, p.w, p.h};
    if (b == 0 || a < 1) return r;
    const double f = static_cast<double>(b) / static_cast<double>(a);
    const double w = static_cast<double>(p.w);
    const double h = static_cast<double>(p.h);
    double sw = 1.0, sh = 1.0;
    bool keepBottom = false;  // the bottom edge stays (moved by b where noted)
    int64_t shift = 0;
    switch (k) {
        case 0:
            if (b > 0) {
                sw = sh = 1.0 - 0.125 * f;
                keepBottom = true;
                shift = b;
            } else {
                sw = 1.0 + 0.125 * f;
                sh = 1.0 + f * ((p.h != 0 ? static_cast<double>(p.ear) / h : 0.0) + 0.12);
                shift = b;
            }
            break;
        case 1:
            sw = sh = 1.0 + f / 6.0;
            shift = b;
            break;
        case 2:
            sw = sh = 1.0 - f / 6.0;
            keepBottom = true;
            shift = b;
            break;
        case 3:
            if (b > 0) sw = sh = 1.0 + 0.25 * f;
            break;
        default:
            if (b < 0) {
                sw = sh = 1.0 - 0.25 * f;
                keepBottom = true;
            }
            break;
    }
    const int64_t nw = Sprite_Truncate(w * sw);
    const int64_t nh = Sprite_Truncate(h * sh);
    r.x = p.x + p.w / 2 - nw / 2;
    r.y = keepBottom ? p.y + shift + p.h - nh : p.y + shift;
    r.w = nw;
    r.h = nh;
    return r;
}

int64_t CSpriteCoverflowV::CentreHeight(int64_t a, int64_t b) const {
    const int64_t h = m_positions[0].h;
    if (b == 0 || a < 1) return h;
    const double f = static_cast<double>(b < 0 ? -b : b) / static_cast<double>(a);
    return Sprite_Truncate(static_cast<double>(h) * (1.0 - 0.125 * f));
}

int CSpriteCoverflowV::OnDraw(CCanvas* canvas) {
    PruneItems();
    const int64_t a = m_step / 2;
    const int64_t b = m_offset;
    CanvasRect full[kPositions];
    CanvasRect shown[kPositions];
    for (int k = 0; k < kPositions; ++k) full[k] = shown[k] = InterpolatePosition(k, a, b);
    full[0].h = CentreHeight(a, b);

    CanvasRect* v = shown;
    CanvasRect* f = full;
    if (v[1].y < v[3].y) v[1].y = f[1].y = v[3].y;
    if (Bottom(v[1]) > v[0].y + kSeam) v[1].h = v[0].y + kSeam - v[1].y;
    if (Bottom(v[2]) > Bottom(v[4])) v[2].y = f[2].y = Bottom(v[4]) - v[2].h;
    if (v[2].y < Bottom(v[0]) - kSeam) CutTop(&v[2], Bottom(v[0]) - kSeam);
    if (Bottom(v[3]) > v[1].y + kSeam) v[3].h = v[1].y + kSeam - v[3].y;
    if (v[4].y < Bottom(v[2]) - kSeam) CutTop(&v[4], Bottom(v[2]) - kSeam);

    CCanvas* offscreen = Offscreen();
    const bool live = m_velocity == 0 && m_offset == 0 && !m_dragging;
    for (int k = kPositions - 1; k >= 0; --k) {
        CSpriteCoverflowVItem* item = m_positions[k].item;
        if (!item) continue;
        m_drawing = 1;
        item->SetRect(v[k].x, v[k].y, v[k].w, v[k].h);
        SpriteDrawSave save{};
        if (item->BeginDraw(canvas, &save)) {
            if (k == 0 && live) {
                item->OnDraw(canvas);
            } else {
                const CanvasRect inside{f[k].x - v[k].x, f[k].y - v[k].y, f[k].w, f[k].h};
                item->DrawPixmap(canvas, inside, offscreen);
            }
            item->EndDraw(canvas, &save);
        }
        m_drawing = 0;
    }
    return 1;
}

void CSpriteCoverflowV::RefreshItemPixmaps() {
    PruneItems();
    for (int64_t i = 0; i < m_items.Count(); ++i) {
        CSpriteCoverflowVItem* item = GetItem(i);
        bool placed = false;
        for (const Position& p : m_positions) placed = placed || p.item == item;
        if (!placed) item->DropPixmap();
    }
    if (CSpriteCoverflowVItem* middle = m_positions[0].item) middle->RenderToPixmap(Offscreen());
}
