// The wall: its scaled rectangle, the children laid out at that scale, the
// springy zoom and the mirror.
#include "sprites_ext/wall/sprite_wall.h"

#include "graphics/core/engine_state.h"
#include "platform/time/clock.h"
#include "sprites/act/tween.h"
#include "sprites/base/sprite_rect.h"
#include "sprites/services/sprite_scale.h"

namespace {

// Where a side of the scaled rectangle goes along one axis: 0 keeps the
// near edge, 1 centres, 2 keeps the far edge.
int64_t Place(int64_t base, int64_t baseSize, int64_t size, int how) {
    switch (how) {
        case 0:
            return base;
        case 2:
            return Sprite_Saturate(SpriteWide(base) + baseSize - size);
        default:
            return Sprite_Truncate(static_cast<double>(base) + static_cast<double>(baseSize) / 2 -
                                   static_cast<double>(size) / 2);
    }
}

}  // namespace

CSpriteWall::CSpriteWall(CEngineState* engine) : CBaseSprite(engine) {
    m_flags = kSpriteFlagVisible | kSpriteFlagActive | kSpriteFlagEnable;
}

int CSpriteWall::GetHandlerCount() {
    return kWallHandlerCount;
}

void CSpriteWall::SetRect(int64_t x, int64_t y, int64_t w, int64_t h) {
    CBaseSprite::SetRect(x, y, w, h);
    m_base = CanvasRect{x, y, w, h};
}

void CSpriteWall::OnScaleChanged(int) {
    ApplyScale();
}

void CSpriteWall::ApplyScale() {
    double f = static_cast<double>(m_scale) / 100.0;
    // The zoom grows from half the scale to the scale, overshooting on the
    // way; once it has run its course the factor is the scale itself.
    if (m_animStart != 0 && m_elapsed < m_duration)
        f *= 0.5 + TweenEase(kTweenBack, kTweenEaseOut, m_elapsed, 0, 0.5, m_duration);

    const int64_t w = Sprite_Truncate(static_cast<double>(m_base.w) * f + 0.5);
    const int64_t h = Sprite_Truncate(static_cast<double>(m_base.h) * f + 0.5);
    // Codes 1-9 name the points row by row; 0 is the centre.
    int across = 1, down = 1;
    if (m_anchor >= 1 && m_anchor <= kMaxAnchor) {
        across = (m_anchor - 1) % 3;
        down = (m_anchor - 1) / 3;
    }
    const CanvasRect next{Place(m_base.x, m_base.w, w, across), Place(m_base.y, m_base.h, h, down),
                          w, h};
    m_rect = next;

    // The children are laid out as if the whole page were f times larger.
    const float scale = Sprite_GetScale();
    const float designW = Sprite_GetDesignWidth();
    const float designH = Sprite_GetDesignHeight();
    Sprite_SetScale(static_cast<float>(scale * f));
    Sprite_SetDesignSize(static_cast<float>(designW / f), static_cast<float>(designH / f));
    CBaseSprite::OnScaleChanged(1);
    Sprite_SetScale(scale);
    Sprite_SetDesignSize(designW, designH);

    const CanvasRect dirty = SpriteRect_IsEmpty(next) ? m_base : SpriteRect_Union(m_base, next);
    Invalidate(&dirty);
}

void CSpriteWall::Animate(int64_t duration) {
    const uint32_t now = Sys_GetTickMs();
    // 0 means no animation, so a start at tick 0 is recorded one later.
    m_animStart = now != 0 ? now : 1;
    m_duration = static_cast<uint16_t>(duration < 0 ? 0 : duration > kMaxDuration ? kMaxDuration
                                                                                  : duration);
    m_elapsed = 0;
    ApplyScale();
}

void CSpriteWall::Flip() {
    const SpriteWide width = m_designRect.w;
    for (CBaseSprite* child = m_firstChild; child; child = child->m_nextSibling) {
        CanvasRect& d = child->m_designRect;
        d.x = Sprite_Saturate(width - d.x - d.w);
    }
    ApplyScale();
}

void CSpriteWall::OnTick(uint32_t now) {
    if (m_animStart != 0) {
        // A stall longer than the field holds counts as the whole duration.
        const uint32_t run = now - m_animStart;
        const uint16_t elapsed = static_cast<uint16_t>(run > kMaxDuration ? kMaxDuration : run);
        if (elapsed != m_elapsed) {
            m_elapsed = elapsed;
            ApplyScale();
        }
        if (m_elapsed >= m_duration) {
            m_animStart = 0;
            m_duration = 0;
            m_elapsed = 0;
            // The handler may free the wall: then its tick ends here.
            CEngineState* engine = m_engine;
            CallHandlerSprite(kHandlerOnAnimateEnd, 1);
            if (engine && !engine->IsLiveSprite(this)) return;
        }
    }
    CBaseSprite::OnTick(now);
}

// ---- Attributes ----

SPRITE_CLASS_DEFINE(CSpriteWall, CBaseSprite, "wall")

const SpritePropertyEntry CSpriteWall::kPropertyTable[] = {
    {"scale", kSpriteKindInt, SpriteAccessor(&CSpriteWall::SetProperty_Scale), 0},
    {"scale-from", kSpriteKindInt, SpriteAccessor(&CSpriteWall::SetProperty_ScaleFrom), 0},
    {"OnAnimateEnd", kSpriteKindText, SpriteAccessor(&CSpriteWall::SetProperty_OnAnimateEnd), 0},
    {nullptr, 0, SpritePropertyAccessor(), 0},
};

int CSpriteWall::SetProperty_Scale(int64_t value, int apply) {
    // Out of range values are taken and ignored.
    if (value < kMinScale || value > kMaxScale) return 1;
    if (value == m_scale) return 1;
    m_scale = static_cast<uint16_t>(value);
    if (apply) ApplyScale();
    return 1;
}

int CSpriteWall::SetProperty_ScaleFrom(int64_t value, int apply) {
    if (value < 0 || value > kMaxAnchor) return 1;
    if (value == m_anchor) return 1;
    m_anchor = static_cast<uint8_t>(value);
    if (apply) ApplyScale();
    return 1;
}

int CSpriteWall::SetProperty_OnAnimateEnd(const char* text, int) {
    return SetHandlerName(kHandlerOnAnimateEnd, text);
}
