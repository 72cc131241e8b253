// The lyric view's drag: the lines follow the finger within their range,
// and after a drag that moved them the page hears which line it left at
// the fixed height.
#include "graphics/core/engine_state.h"
#include "platform/time/clock.h"
#include "sprites/services/sprite_scale.h"
#include "sprites_ext/lyric/sprite_lyric.h"

int CSpriteLyric::OnMouseDown(int64_t x, int64_t y) {
    if (CScrollBar::OnMouseDown(x, y)) return 1;
    m_lastTouchX = x;
    m_lastTouchY = y;
    m_lastTouchTime = Sys_GetTickMs();
    // Each press starts a new drag: nothing dragged, nothing moved yet.
    m_draggedLine = kNoLine;
    m_dragMoved = false;
    SetCapture(this);
    return 0;
}

int CSpriteLyric::OnMouseMove(int64_t x, int64_t y) {
    CEngineState* engine = m_engine;
    CScrollBar::OnMouseMove(x, y);
    if (engine && !engine->IsLiveSprite(this)) return 0;
    if (!IsTailCapture(this) || y == m_lastTouchY) return 0;
    const uint32_t now = Sys_GetTickMs();
    if (static_cast<int32_t>(now - m_lastTouchTime) <= 0) return 0;
    const int64_t dy = Sprite_Saturate(SpriteWide(y) - m_lastTouchY);
    m_lastTouchX = x;
    m_lastTouchY = y;
    m_lastTouchTime = now;
    // Down only while the first line is above its start, up only while
    // the last line is still below the element's top.
    const LyricLine* last = Line(LineCount() - 1);
    const bool down = dy > 0 && m_position < 0;
    const bool up = dy < 0 && last && Sprite_Saturate(SpriteWide(last->top) + m_position) > 0;
    if (down || up) {
        m_position = Sprite_Saturate(SpriteWide(m_position) + dy);
        m_dragMoved = true;
    }
    m_draggedLine = m_lineHeight > 0
                        ? Sprite_Saturate((SpriteWide(m_offset) - m_position) / m_lineHeight)
                        : kNoLine;
    Invalidate(nullptr);
    return 0;
}

int CSpriteLyric::OnMouseUp(int64_t x, int64_t y) {
    CEngineState* engine = m_engine;
    if (IsTailCapture(this)) ReleaseCapture(this);
    // A tap moved nothing: only a drag tells the page of a line.
    if (m_dragMoved) {
        m_dragMoved = false;
        FireCurLineChanged();
        if (engine && !engine->IsLiveSprite(this)) return 1;
    }
    return CScrollBar::OnMouseUp(x, y);
}

int CSpriteLyric::FireCurLineChanged() {
    if (!GetHandlerName(kLyricHandlerOnCurLineChanged)) return 0;
    const LyricLine* line = Line(m_draggedLine);
    return CallHandlerInt(kLyricHandlerOnCurLineChanged, line ? line->time : 0, 0);
}
