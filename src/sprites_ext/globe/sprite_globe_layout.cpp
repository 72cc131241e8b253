// The globe's three layouts: points on a sphere, lanes on a curved chute,
// and a drum of stacked items.
#include <algorithm>
#include <cmath>

#include "platform/base/math.h"
#include "platform/time/clock.h"
#include "sprites/services/sprite_scale.h"
#include "sprites_ext/attribute_values.h"
#include "sprites_ext/globe/sprite_globe.h"
#include "sprites_ext/globe/sprite_globe_item.h"

namespace {

constexpr int64_t kMaxLength = int64_t{1} << 20;

// Where the items of an all-new sphere go, in this order.
const CSpriteGlobe::Point kSeed[CSpriteGlobe::kSeedPoints] = {
    {0, 0, -1},
    {0, 0, 1},
    {0, -0.901388, 0.433013},
    {0.75, 0.5, 0.433013},
    {-0.75, 0.5, 0.433013},
    {0, 1, 0},
    {0, -1, 0},
    {0.57735, -0.57735, -0.57735},
    {-0.57735, -0.57735, -0.57735},
    {-0.57735, 0.57735, -0.57735},
    {0.57735, 0.57735, -0.57735},
    {0.951057, 0.309017, 0},
    {-0.951057, 0.309017, 0},
    {0.587785, -0.809017, 0},
    {-0.587785, -0.809017, 0},
    {0, 0.901388, -0.433013},
    {0.57735, -0.57735, 0.57735},
    {-0.57735, -0.57735, 0.57735},
    {0.951057, -0.309017, 0},
    {-0.951057, -0.309017, 0},
};

// Draws of a random point (beyond a zero vector, which is always drawn
// again) before the last one is kept though it lies near another.
constexpr int kPointDraws = 3;

int64_t Bounded(int64_t value) {
    return SpriteExt_Clamp(value, -kMaxLength, kMaxLength);
}

double Length(const CSpriteGlobe::Point& p) {
    return std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
}

double Distance(const CSpriteGlobe::Point& a, const CSpriteGlobe::Point& b) {
    return Length(CSpriteGlobe::Point{a.x - b.x, a.y - b.y, a.z - b.z});
}

// A random point on the sphere of radius r.
CSpriteGlobe::Point RandomPoint(double r) {
    for (;;) {
        CSpriteGlobe::Point p{static_cast<double>(Math_Rand() % 100 - 50),
                              static_cast<double>(Math_Rand() % 100 - 50),
                              static_cast<double>(Math_Rand() % 100 - 50)};
        const double length = Length(p);
        if (length == 0) continue;
        return CSpriteGlobe::Point{p.x * r / length, p.y * r / length, p.z * r / length};
    }
}

// The band of a chute lane (four across the track).
int64_t Band(int64_t lane) {
    return lane / 25;
}

}  // namespace

// ---- Round ----

void CSpriteGlobe::LayoutRound() {
    const double r = Radius();
    if (r < 1) return;
    std::vector<CSpriteGlobeItem*> items = Items();
    const double cx = static_cast<double>(Bounded(m_rect.w) / 2);
    const double cy = static_cast<double>(Bounded(m_rect.h) / 2);

    // Placed items back onto the sphere; the others are new.
    std::vector<Point> made;
    std::vector<CSpriteGlobeItem*> fresh;
    for (CSpriteGlobeItem* item : items) {
        if (!item->IsPlaced()) {
            fresh.push_back(item);
            continue;
        }
        Point p{item->m_x, item->m_y, item->m_z};
        const double length = Length(p);
        if (std::fabs(length - r) > 0.9 && length > 0) {
            p = Point{p.x * r / length, p.y * r / length, p.z * r / length};
            item->m_x = p.x;
            item->m_y = p.y;
            item->m_z = p.z;
        }
        made.push_back(p);
    }

    if (!fresh.empty()) {
        Math_Srand(Sys_GetTickMs());
        const bool allNew = fresh.size() == items.size();
        std::vector<Point> points;
        for (size_t i = 0; i < fresh.size(); ++i) {
            Point p;
            if (allNew && i < static_cast<size_t>(kSeedPoints)) {
                p = Point{kSeed[i].x * r, kSeed[i].y * r, kSeed[i].z * r};
            } else {
                for (int draw = 1;; ++draw) {
                    p = RandomPoint(r);
                    bool near = false;
                    for (const Point& q : made) near = near || Distance(p, q) < r / 10;
                    for (const Point& q : points) near = near || Distance(p, q) < r / 10;
                    if (!near || draw >= kPointDraws) break;
                }
            }
            points.push_back(p);
        }
        // The frontmost point (smallest z) to the first new item.
        std::stable_sort(points.begin(), points.end(),
                         [](const Point& a, const Point& b) { return a.z > b.z; });
        for (size_t j = 0; j < fresh.size(); ++j) {
            const Point& p = points[fresh.size() - 1 - j];
            fresh[j]->m_x = p.x;
            fresh[j]->m_y = p.y;
            fresh[j]->m_z = p.z;
        }
    }

    // Back to front in the child list, so drawing follows depth.
    std::vector<CSpriteGlobeItem*> sorted = items;
    std::stable_sort(
        sorted.begin(), sorted.end(),
        [](const CSpriteGlobeItem* a, const CSpriteGlobeItem* b) { return a->m_z > b->m_z; });
    std::vector<CBaseSprite*> order;
    size_t next = 0;
    for (CBaseSprite* child = m_firstChild; child; child = child->m_nextSibling) {
        // Other children keep their places; the items fill theirs in order.
        const bool isItem = std::find(items.begin(), items.end(), child) != items.end();
        order.push_back(isItem ? sorted[next++] : child);
    }
    CBaseSprite* previous = nullptr;
    for (CBaseSprite* child : order) {
        child->m_prevSibling = previous;
        child->m_nextSibling = nullptr;
        if (previous)
            previous->m_nextSibling = child;
        else
            m_firstChild = child;
        previous = child;
    }

    for (CSpriteGlobeItem* item : sorted) {
        double d = (r + item->m_z) / (2 * r);
        d = d < 0 ? 0 : d > 1 ? 1 : d;
        item->SetDepth(d, m_finalScale);
        PlaceItem(item, cx + item->m_x, cy + item->m_y, true);
    }
}

// ---- Chute ----

void CSpriteGlobe::LayoutChute() {
    const int64_t halfW = Bounded(m_rect.w) / 2;
    const int64_t halfH = Bounded(m_rect.h) / 2;
    if (halfW < 1 || halfH < 1) return;
    const double R = 2.0 * static_cast<double>(halfH) / std::sqrt(3.0);
    int64_t previousLanes[2] = {0, 0};  // the previous child's, then the one before
    int placed = 0;
    for (CSpriteGlobeItem* item : Items()) {
        if (item->m_x == 0) {
            // A lane in another band than the two before, well apart from
            // the last one and off the middle of the track.
            int64_t lane = 0;
            for (int draw = 0; draw < 1000; ++draw) {
                lane = Math_Rand() % 99 + 1;
                bool fits = lane - 1 - 49 >= 6 || lane - 1 - 49 <= -6;
                for (int i = 0; i < placed && i < 2 && fits; ++i)
                    fits = Band(lane) != Band(previousLanes[i]);
                if (placed > 0 && fits) fits = std::llabs(lane - previousLanes[0]) >= 34;
                if (fits) break;
            }
            item->m_x = static_cast<double>(lane);
        }
        previousLanes[1] = previousLanes[0];
        previousLanes[0] = static_cast<int64_t>(item->m_x);
        ++placed;

        if (item->m_z == 0) {
            item->SetVisible(0, 1);
            continue;
        }
        item->SetVisible(1, 1);
        const double v = R * std::sin(item->m_y / R);
        double d = std::fabs(v) / static_cast<double>(halfH);
        if (d > 1) d = 1;
        item->SetDepth(d, m_finalScale);
        const double offset =
            Sprite_Truncate(static_cast<double>(halfW) * (1 - 0.6 * d) * (item->m_x - 50) / 51);
        PlaceItem(item, offset + static_cast<double>(halfW), static_cast<double>(halfH) + v, false);
    }
}

// ---- Cylinder ----

void CSpriteGlobe::LayoutCylinder() {
    const int64_t h2 = Bounded(m_rect.h) / 2;
    if (h2 < 1) return;
    std::vector<CSpriteGlobeItem*> items = Items();
    const int64_t n = static_cast<int64_t>(items.size());
    std::vector<int64_t> start(static_cast<size_t>(n));
    int64_t total = 0;
    for (int64_t i = 0; i < n; ++i) {
        start[i] = total;
        total += Bounded(items[i]->m_rect.h);
    }
    int64_t o = m_scrollOffset;
    const int64_t firstHalf = Bounded(items[0]->m_rect.h) / 2;
    // At a total height of 0 there is nothing to wrap around.
    if (total > 0) {
        if (o > total || o < -total) o %= total;
        if (o < 0) o += total;
        m_scrollOffset = static_cast<int32_t>(o);
        // Within half the first item of rest the first item is the one on
        // the middle line: the drum is a whole turn further on there.
        if (o - firstHalf <= 0) o += total;
    }
    int64_t c = 0;
    for (int64_t i = 0; i < n; ++i) {
        if (start[i] + o - firstHalf <= total) c = i;
    }
    m_current = items[c];
    const bool bent = BentText();
    auto style = [this, bent](CSpriteGlobeItem* item, double t) {
        if (t >= 1) return;
        item->SetDepth(std::sqrt(t), bent ? 0.0 : t, m_finalScale);
    };
    auto place = [](CSpriteGlobeItem* item, int64_t y) {
        item->SetRect(item->m_rect.x, y, item->m_rect.w, item->m_rect.h);
    };
    const double half = static_cast<double>(h2);

    const int64_t yc = h2 + start[c] + o - total - firstHalf;
    style(items[c], 0);
    place(items[c], yc);
    // Below the middle item, each at the bottom of the one before.
    int64_t bottom = yc + items[c]->m_rect.h;
    for (int64_t i = 1; i <= (n + 1) / 2; ++i) {
        CSpriteGlobeItem* item = items[(c + i) % n];
        if (item == items[c]) continue;
        const double t = std::max(0.0, (static_cast<double>(bottom) - half) / half);
        style(item, t);
        place(item, bottom);
        bottom += item->m_rect.h;
    }
    // Above it, each ending at the top of the one before; an item placed
    // by both passes ends above.
    int64_t top = yc;
    for (int64_t i = 1; i <= n - (n + 1) / 2; ++i) {
        CSpriteGlobeItem* item = items[((c - i) % n + n) % n];
        if (item == items[c]) continue;
        top -= item->m_rect.h;
        const double t = std::max(0.0, (half - static_cast<double>(top + item->m_rect.h)) / half);
        style(item, t);
        place(item, top);
    }
}
