// The globe in motion: turning the sphere, moving the chute and the drum,
// the finger, inertia and the automatic motion.
//
// Still, then Pressed (capture; a pressed item framed and focused), then a
// drag (every move turns or scrolls at once; the press focus is lost once
// the finger moves by half the slop), then on release inertia (the velocity
// divided by 1.2 per tick until both parts are within the slop) and still
// again. Play switches to the automatic motion, which only a new press
// stops (or a zero direction).
#include <cmath>

#include "graphics/core/engine_state.h"
#include "platform/time/clock.h"
#include "sprites/services/sprite_scale.h"
#include "sprites_ext/attribute_values.h"
#include "sprites_ext/globe/sprite_globe.h"
#include "sprites_ext/globe/sprite_globe_item.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kMaxTurn = 0.2;  // radians per move at most

double Clamp(double v, double low, double high) {
    return v < low ? low : v > high ? high : v;
}

int64_t Magnitude(int64_t v) {
    return v < 0 ? -v : v;
}

// value + delta within 32 bits.
int32_t Add32(int32_t value, double delta) {
    const double sum = static_cast<double>(value) + std::trunc(delta);
    return static_cast<int32_t>(Clamp(sum, INT32_MIN, INT32_MAX));
}

}  // namespace

void CSpriteGlobe::Play(double vx, double vy) {
    if (vx != 0) m_vx = vx;
    if (vy != 0) m_vy = vy;
    m_lastTime = Sys_GetTickMs();
    m_motion = kGlobeAutomatic;
}

int CSpriteGlobe::Move(double dx, double dy) {
    switch (m_style) {
        case kGlobeChute:
            MoveChute(dx, dy);
            break;
        case kGlobeCylinder:
            MoveCylinder(dx, dy);
            break;
        default:
            MoveRound(dx, dy);
            return 1;
    }
    return std::fabs(dy) >= std::fabs(dx) ? 1 : 0;
}

void CSpriteGlobe::MoveRound(double dx, double dy) {
    const double r = Radius();
    if (r < 1) return;
    const double alpha = Clamp(dy * kPi / r, -kMaxTurn, kMaxTurn);
    const double beta = Clamp(-dx * kPi / r, -kMaxTurn, kMaxTurn);
    // Turned by beta about the axis (0, cos a, sin a), then by a about x.
    const double kx = 0, ky = std::cos(alpha), kz = std::sin(alpha);
    const double cb = std::cos(beta), sb = std::sin(beta);
    const double ca = std::cos(alpha), sa = std::sin(alpha);
    for (CSpriteGlobeItem* item : Items()) {
        const double x = item->m_x, y = item->m_y, z = item->m_z;
        const double dot = kx * x + ky * y + kz * z;
        const double cx = ky * z - kz * y;
        const double cy = kz * x - kx * z;
        const double cz = kx * y - ky * x;
        const double rx = x * cb + cx * sb + kx * dot * (1 - cb);
        const double ry = y * cb + cy * sb + ky * dot * (1 - cb);
        const double rz = z * cb + cz * sb + kz * dot * (1 - cb);
        item->m_x = rx;
        item->m_y = ry * ca - rz * sa;
        item->m_z = ry * sa + rz * ca;
    }
    Layout(0, nullptr);
}

void CSpriteGlobe::MoveChute(double, double dy) {
    std::vector<CSpriteGlobeItem*> items = Items();
    const int64_t n = static_cast<int64_t>(items.size());
    if (n == 0 || dy == 0) return;
    const double e = static_cast<double>(SpriteExt_Clamp(m_rect.h, 0, int64_t{1} << 20)) * kPi /
                     3.0 / std::sqrt(3.0);
    const double step =
        static_cast<double>(Sprite_Truncate(2 * e / static_cast<double>(n < 10 ? n : 10)) + 1);
    const bool down = dy > 0;
    int64_t head = -1;
    for (int64_t i = 0; i < n; ++i) {
        CSpriteGlobeItem* item = items[i];
        if (item->m_z == 0) continue;
        item->m_y += dy;
        if (down ? item->m_y >= e : item->m_y <= -e) {
            item->m_z = 0;
            continue;
        }
        // The head is the item nearest the edge where new ones come in.
        if (head < 0 || (down ? item->m_y < items[head]->m_y : item->m_y > items[head]->m_y))
            head = i;
    }
    double point;
    if (down) {
        point = head >= 0 ? items[head]->m_y - step : dy - e;
        if (point > dy - e + 2 * step) point = dy - e;
    } else {
        point = head >= 0 ? items[head]->m_y + step : dy + e;
        if (point < dy + e - 2 * step) point = dy + e;
    }
    // Items enter after the head (before it when moving up), wrapping.
    int64_t next = head >= 0 ? head : (down ? n - 1 : 0);
    for (int64_t entered = 0; entered < n; ++entered) {
        if (down ? point <= -e : point >= e) break;
        next = down ? (next + 1) % n : (next - 1 + n) % n;
        CSpriteGlobeItem* item = items[next];
        if (item->m_z != 0) break;
        item->m_z = 1;
        item->m_y = point;
        point += down ? -step : step;
    }
    Layout(0, nullptr);
}

void CSpriteGlobe::MoveCylinder(double, double dy) {
    m_scrollOffset = Add32(m_scrollOffset, dy);
    m_markOffset = Add32(m_markOffset, dy);
    Layout(0, nullptr);
}

// ---- The finger ----

int CSpriteGlobe::OnMouseDown(int64_t x, int64_t y) {
    if (CBaseSprite::OnMouseDown(x, y)) return 1;
    if (x < 0 || y < 0 || x >= m_rect.w || y >= m_rect.h) return 0;
    m_vx = m_vy = 0;
    m_moved = 0;
    m_motion = kGlobeStill;
    m_pressX = m_lastX = x;
    m_pressY = m_lastY = y;
    m_lastTime = Sys_GetTickMs();
    if (!m_capturedChild) SetCapture(this);
    if (m_style != kGlobeCylinder) {
        CSpriteGlobeItem* hit = nullptr;
        for (CSpriteGlobeItem* item : Items()) {
            const CanvasRect& r = item->m_rect;
            if ((item->m_flags & kSpriteFlagEnable) && x >= r.x && x < r.x + r.w && y >= r.y &&
                y < r.y + r.h)
                hit = item;  // the last one is on top
        }
        m_current = hit;
        if (hit) hit->FireFocus();
        Invalidate(nullptr);
    }
    return 1;
}

int CSpriteGlobe::OnMouseMove(int64_t x, int64_t y) {
    if (CBaseSprite::OnMouseMove(x, y)) return 1;
    if (!IsTailCapture(this) || (x == m_lastX && y == m_lastY)) return 0;
    const int64_t dx = Sprite_Saturate(SpriteWide(x) - m_lastX);
    const int64_t dy = Sprite_Saturate(SpriteWide(y) - m_lastY);
    m_lastX = x;
    m_lastY = y;
    CEngineState* engine = m_engine;
    const int result = Move(static_cast<double>(dx), static_cast<double>(dy));
    if (!m_moved) {
        const int64_t half = Slop() / 2;
        const bool still = Magnitude(dx) < half && Magnitude(dy) < half &&
                           Magnitude(x - m_pressX) < half && Magnitude(y - m_pressY) < half;
        m_moved = still ? 0 : 1;
        if (m_moved && m_style != kGlobeCylinder && m_current) {
            CSpriteGlobeItem* current = m_current;
            m_current = nullptr;
            if (IsChild(current)) current->FireLostFocus();
            if (engine && !engine->IsLiveSprite(this)) return result;
        }
    }
    const uint32_t now = Sys_GetTickMs();
    double dt = static_cast<double>(now - m_lastTime);
    if (dt < 10) dt = 10;
    m_vx = static_cast<double>(dx) * 1000 / dt;
    m_vy = static_cast<double>(dy) * 1000 / dt;
    m_lastTime = now;
    return result;
}

int CSpriteGlobe::OnMouseUp(int64_t x, int64_t y) {
    const uint32_t now = Sys_GetTickMs();
    const double limit = static_cast<double>(Slop() * 10);
    if (now - m_lastTime > kStillMs || (std::fabs(m_vx) <= limit && std::fabs(m_vy) <= limit))
        m_vx = m_vy = 0;
    const int taken = CBaseSprite::OnMouseUp(x, y);
    if (!IsTailCapture(this)) return taken;
    // The capture goes in any case: kept, it would swallow every later event.
    ReleaseCapture(this);
    if (taken) return 1;
    if (m_style != kGlobeCylinder) {
        CSpriteGlobeItem* current = m_current;
        if (IsChild(current)) {
            CEngineState* engine = m_engine;
            current->FireSelect();
            if (engine && !engine->IsLiveSprite(this)) return 1;
            Invalidate(nullptr);
            if (IsChild(current)) current->FireLostFocus();
            if (engine && !engine->IsLiveSprite(this)) return 1;
        }
        m_current = nullptr;
    }
    if (m_motion == kGlobeStill && (m_vx != 0 || m_vy != 0)) m_motion = kGlobeInertia;
    return 1;
}

// ---- Inertia and automatic motion ----

void CSpriteGlobe::OnTick(uint32_t now) {
    if (now == m_lastTime || m_motion == kGlobeStill) return;
    const double dt = static_cast<double>(now - m_lastTime);
    const double slop = static_cast<double>(Slop());
    if (m_motion == kGlobeInertia) {
        Move(dt * m_vx / 1000, dt * m_vy / 1000);
        m_vx /= 1.2;
        m_vy /= 1.2;
        if (std::fabs(m_vx) <= slop && std::fabs(m_vy) <= slop) m_motion = kGlobeStill;
    } else if (m_style == kGlobeRound) {
        if (m_vx == 0 && m_vy == 0) {
            m_motion = kGlobeStill;
        } else {
            // A fixed turn per tick whose direction drifts by half a degree.
            const double w = static_cast<double>(m_rect.w), h = static_cast<double>(m_rect.h);
            const double length = std::sqrt(w * w + h * h) / 180;
            const double phi = std::atan2(m_vy, m_vx);
            Move(length * std::cos(phi), length * std::sin(phi));
            const double drift = phi + 0.5 * kPi / 180;
            m_vx = length * std::cos(drift);
            m_vy = length * std::sin(drift);
        }
    } else if (m_vy == 0) {
        m_motion = kGlobeStill;
    } else {
        // The full height every 3.5 seconds.
        const double distance = dt * static_cast<double>(m_rect.h) / 3500;
        Move(0, m_vy > 0 ? distance : -distance);
    }
    m_lastTime = now;
}
