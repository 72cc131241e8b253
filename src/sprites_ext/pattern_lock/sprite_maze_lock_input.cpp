// The pattern lock's gesture: a press, the cells a drag passes, the release.
#include <cmath>

#include "sprites/base/sprite_move_trail.h"
#include "sprites_ext/pattern_lock/sprite_maze_lock.h"

int CSpriteMazeLock::MiddleCell(int a, int b) {
    if (a == b || a < 0 || b < 0) return -1;
    const int ra = a / 3, rb = b / 3, ca = a % 3, cb = b % 3;
    // Two steps apart on an axis is an even distance; one step is odd.
    if (std::abs(ra - rb) % 2 != 0 || std::abs(ca - cb) % 2 != 0) return -1;
    return ((ra + rb) >> 1) * 3 + ((ca + cb) >> 1);
}

bool CSpriteMazeLock::CellHolds(int cell, int64_t x, int64_t y) const {
    const double dx = static_cast<double>(x) - m_centres[cell][0];
    const double dy = static_cast<double>(y) - m_centres[cell][1];
    return std::sqrt(dx * dx + dy * dy) < m_scaledTouchArea;
}

int CSpriteMazeLock::HitCell(int64_t x, int64_t y) const {
    for (int c = 0; c < kCells; ++c) {
        if (CellHolds(c, x, y)) return c;
    }
    return -1;
}

bool CSpriteMazeLock::IsVisited(int cell) const {
    for (int i = 0; i < m_visitCount; ++i) {
        if (m_visit[i] == cell) return true;
    }
    return false;
}

void CSpriteMazeLock::Visit(int cell) {
    if (m_visitCount >= kCells || cell < 0 || cell >= kCells) return;
    m_visit[m_visitCount++] = static_cast<uint8_t>(cell);
}

void CSpriteMazeLock::PatternText(char out[kCells + 1]) const {
    int n = 0;
    for (; n < m_visitCount && n < kCells; ++n) out[n] = static_cast<char>('0' + m_visit[n]);
    out[n] = 0;
}

int CSpriteMazeLock::OnMouseDown(int64_t x, int64_t y) {
    if (CBaseSprite::OnMouseDown(x, y)) return 1;
    SetCapture(this);
    m_pressed = 1;
    m_visitCount = 0;
    m_pointer[0] = x;
    m_pointer[1] = y;
    const int cell = HitCell(x, y);
    if (cell >= 0) Visit(cell);
    Invalidate(nullptr);
    // The press is the lock's even between the cells.
    return 1;
}

void CSpriteMazeLock::Pass(int64_t x, int64_t y) {
    m_pointer[0] = x;
    m_pointer[1] = y;
    for (int c = 0; c < kCells; ++c) {
        if (IsVisited(c) || !CellHolds(c, x, y)) continue;
        if (m_visitCount == 0) {
            Visit(c);
            return;
        }
        const int middle = MiddleCell(c, m_visit[m_visitCount - 1]);
        if (middle < 0) {
            Visit(c);
            return;
        }
        // A cell on the way that was visited already blocks the jump.
        if (IsVisited(middle)) continue;
        Visit(middle);
        Visit(c);
        return;
    }
}

int CSpriteMazeLock::OnMouseMove(int64_t x, int64_t y) {
    if (CBaseSprite::OnMouseMove(x, y)) return 1;
    if (!IsTailCapture(this)) return 0;
    // A move that took the place of others passes where they went first.
    SpriteTrailPoint p;
    for (int64_t i = 0; SpriteMoveTrail_At(i, x, y, &p); ++i) Pass(p.x, p.y);
    Pass(x, y);
    // The trailing band follows the finger whether or not a cell was taken.
    Invalidate(nullptr);
    return 1;
}

int CSpriteMazeLock::OnMouseUp(int64_t x, int64_t y) {
    if (CBaseSprite::OnMouseUp(x, y)) return 1;
    m_pressed = 0;
    Invalidate(nullptr);
    if (!IsTailCapture(this)) return 0;
    ReleaseCapture(this);
    FireComplete();
    return 1;
}

void CSpriteMazeLock::OnCaptureLost(CBaseSprite*) {
    if (!m_pressed) return;
    m_pressed = 0;
    Invalidate(nullptr);
}

int CSpriteMazeLock::FireComplete() {
    if (m_visitCount == 0) return 0;
    char pattern[kCells + 1];
    PatternText(pattern);
    if (!GetHandlerName(kHandlerOnComplete) || !GetScriptContext()) return 0;
    return CallHandlerEventName(kHandlerOnComplete, pattern, 0);
}
