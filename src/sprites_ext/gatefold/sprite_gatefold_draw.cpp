// Drawing the gatefold's accordion. The middle picture fills the focus
// area, turned by the offset's share of the fold angle; then pairs of
// pictures are laid outward, right and left, each joined to the edge of
// what lies inside it at that edge's height, turned alternately away and
// back. Running values keep the outer edges laid so far (x without the
// offset, and height). The layout ends when both edges are past the sides.
#include <cmath>

#include "sprites/services/sprite_scale.h"
#include "sprites_ext/attribute_values.h"
#include "sprites_ext/gatefold/sprite_gatefold.h"
#include "sprites_ext/gatefold/sprite_gatefold_item.h"

namespace {

constexpr double kDegree = 3.14159265358979323846 / 180.0;

double Sin(int64_t degrees) {
    return std::sin(static_cast<double>(degrees) * kDegree);
}

double Cos(int64_t degrees) {
    return std::cos(static_cast<double>(degrees) * kDegree);
}

// One side of the layout: the last item placed there and the edge so far.
struct Side {
    int64_t last;
    double edge;    // x of the outer edge, without the offset
    double height;  // its height
    bool done;      // no further picture on this side
};

}  // namespace

int CSpriteGatefold::OnDraw(CCanvas* canvas) {
    const int64_t n = m_items.Count();
    if (m_focusW < 1 || m_focusH < 1 || n == 0) return 1;
    const int64_t mid = FirstWithImage(m_curIndex);
    if (mid < 0) return 1;

    const int64_t o = m_offset;
    const int64_t R = m_rotate;
    const int64_t M = m_moon;
    const double s = static_cast<double>(m_spacing);
    const double fH = static_cast<double>(m_focusH);
    const double depth = kDepth;

    // The middle picture. Its angle uses the focus width of the last draw;
    // the width then follows the picture's proportions.
    CSpriteGatefoldItem* middle = GetItem(mid);
    const int64_t theta0 = o * R / m_focusW;
    const double iw = static_cast<double>(middle->GetImageWidth());
    const double ih = static_cast<double>(middle->GetImageHeight());
    m_focusW = SpriteExt_Clamp(Sprite_Truncate(iw / ih * fH + 0.5), 0, kMaxLength);
    // A picture too narrow for a pixel of width leaves nothing to lay out.
    if (m_focusW < 1) return 1;
    const double fW = static_cast<double>(m_focusW);
    const double p0 = iw * (fH / ih) * Cos(theta0);
    middle->m_rect = CanvasRect{m_focusX + o, m_focusY, m_focusW, m_focusH};
    middle->m_angle = theta0;
    middle->m_alpha = 255;
    DrawThroughProtocol(middle, canvas);

    const double fx = static_cast<double>(m_focusX);
    Side right{mid, fx + fW, fH, false};
    Side left{mid, fx, fH, false};
    if (theta0 > 0) {
        right.edge = fx + p0;
        right.height = fH * depth / (depth + Sin(theta0));
    } else if (theta0 < 0) {
        left.edge = fx + fW - p0;
        left.height = fH * depth / (depth - Sin(theta0));
    }
    right.edge += s;
    left.edge -= s;

    const int64_t magnitude = o < 0 ? -o : o;
    const int64_t g = magnitude * (2 * R - 90) / m_focusW;
    const int64_t a = R - g > 45 ? R - g : 45;
    const double width = static_cast<double>(m_rect.w);
    const double oo = static_cast<double>(o);
    for (int64_t k = 1; k <= n / 2; ++k) {
        // The next pictures outward on each side.
        CSpriteGatefoldItem* items[2] = {nullptr, nullptr};
        Side* sides[2] = {&right, &left};
        for (int side = 0; side < 2; ++side) {
            Side& sd = *sides[side];
            for (int64_t t = 1; t < n && !sd.done && !items[side]; ++t) {
                const int64_t i = Carousel_WrapAll(sd.last + (side == 0 ? t : -t), n);
                if (GetItem(i)->GetImageWidth() == 0) continue;
                items[side] = GetItem(i);
                sd.last = i;
            }
            // A search that found nothing would find nothing again.
            if (!items[side]) sd.done = true;
        }
        if (!items[0] && !items[1]) break;

        int64_t angles[2];
        int64_t alphas[2] = {255 - M, 255 - M};
        if (k == 1) {
            if (o > 0) {
                const int64_t turned = R - 2 * o * (R - 45) / m_focusW;
                angles[0] = turned > 45 ? turned : 45;
                angles[1] = o * R / m_focusW - R;
            } else if (o == 0) {
                angles[0] = R;
                angles[1] = -R;
            } else {
                angles[0] = R + o * R / m_focusW;
                const int64_t turned = -R - 2 * o * (R - 45) / m_focusW;
                angles[1] = turned < -45 ? turned : -45;
            }
            // The neighbour moving into the focus area brightens.
            if (o <= 0) alphas[0] = 255 - (M + 2 * o * M / m_focusW);
            if (o >= 0) alphas[1] = 255 - (M - 2 * o * M / m_focusW);
        } else if (k % 2 == 1) {
            angles[0] = a;
            angles[1] = -a;
        } else {
            angles[0] = -a;
            angles[1] = a;
        }

        for (int side = 0; side < 2; ++side) {
            CSpriteGatefoldItem* item = items[side];
            if (!item) continue;
            Side& sd = *sides[side];
            const double w = static_cast<double>(item->GetImageWidth());
            const double h = static_cast<double>(item->GetImageHeight());
            const int64_t theta = angles[side];
            // The right side's pictures turn away (+) on odd pairs, the
            // left side's mirror it.
            const double sign = side == 0 ? 1.0 : -1.0;
            const bool halfCap = k >= 3 ? k % 2 == 1 : (k == 1 && (side == 0 ? o > 0 : o < 0));
            double pictureH, p;
            if (k % 2 == 1) {
                pictureH = sd.height;
                p = w * (pictureH / h) * Cos(theta);
                const double cap = halfCap ? fW / 2 : fW;
                if (p > cap) p = cap;
                sd.height = pictureH * depth / (depth + sign * Sin(theta));
            } else {
                pictureH = sd.height * (depth - sign * Sin(theta)) / depth;
                p = w * (pictureH / h) * Cos(theta);
                if (p > fW / 2) p = fW / 2;
                sd.height = pictureH;
            }
            const double x = side == 0 ? sd.edge + oo : sd.edge + oo - p;
            const double y = static_cast<double>(m_focusY) + (fH - pictureH) / 2;
            item->m_rect = CanvasRect{Sprite_Truncate(x), Sprite_Truncate(y), Sprite_Truncate(p),
                                      Sprite_Truncate(pictureH)};
            item->m_angle = theta;
            item->m_alpha = static_cast<int16_t>(SpriteExt_ClampAlpha(alphas[side]));
            DrawThroughProtocol(item, canvas);
            sd.edge += side == 0 ? p + s : -(p + s);
        }
        if (left.edge + oo < 0 && right.edge + oo > width) break;
    }
    return 1;
}
