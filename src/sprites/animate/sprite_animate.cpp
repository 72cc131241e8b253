// The frame animation and its frames.
#include "sprites/animate/sprite_animate.h"

#include <limits>

#include "graphics/core/engine_state.h"
#include "platform/time/clock.h"

namespace {

constexpr int64_t kTimeStepLimit = 80;  // values below count in 80 ms steps

// Whether start <= time < start + duration, exact for any values (no sum
// that could overflow).
bool InWindow(uint64_t time, int64_t start, int64_t duration) {
    // A zero or negative duration never shows its frame.
    if (duration <= 0) return false;
    if (start >= 0 && time < static_cast<uint64_t>(start)) return false;
    // time >= start: the difference fits in 64 unsigned bits.
    const uint64_t since = time - static_cast<uint64_t>(start);
    return since < static_cast<uint64_t>(duration);
}

}  // namespace

// Values of 80 and up pass through unchanged, while smaller ones are multiplied by 80. So 3
// becomes 240 and 79 becomes 6320, but 80 stays 80. Values below min/80 saturate at the minimum
// instead of overflowing.
int64_t SpriteAnimate_TimeValue(int64_t value) {
    if (value >= kTimeStepLimit) return value;
    constexpr int64_t kLowest = std::numeric_limits<int64_t>::min() / kTimeStepLimit;
    return value < kLowest ? std::numeric_limits<int64_t>::min() : value * kTimeStepLimit;
}

// ---- The animation ----

CSpriteAnimate::CSpriteAnimate(CEngineState* engine) : CBaseSprite(engine) {
    m_flags = kSpriteFlagVisible | kSpriteFlagActive | kSpriteFlagMushroom;
}

CSpriteAnimate::CSpriteAnimate(const CSpriteAnimate& source)
    : CBaseSprite(source),
      m_time(source.m_time),
      m_total(source.m_total),
      m_lastTick(source.m_lastTick),
      m_loop(source.m_loop) {}

CSpriteAnimate::~CSpriteAnimate() = default;

int CSpriteAnimate::BuildChildrenFinished() {
    for (CBaseSprite* child = m_firstChild; child; child = child->m_nextSibling) {
        if (!child->IsKindOf("CSpriteAnimateFrame")) continue;
        if (child->m_rect.w == 0 || child->m_rect.h == 0) {
            const CanvasRect bound = child->GetBoundRect();
            child->SetRect(bound.x, bound.y, bound.w, bound.h);
        }
        m_frames.Add(child);
    }
    // Starts the clock at the build, so the first tick adds only the time since then.
    m_lastTick = Sys_GetTickMs();
    return CBaseSprite::BuildChildrenFinished();
}

bool CSpriteAnimate::IsFrameChild(const CBaseSprite* frame) const {
    for (CBaseSprite* child = m_firstChild; child; child = child->m_nextSibling) {
        if (child == frame) return child->IsKindOf("CSpriteAnimateFrame") != 0;
    }
    return false;
}

void CSpriteAnimate::OnTick(uint32_t now) {
    const int64_t count = m_frames.GetSize();
    if (count > 0) {
        if (IsVisibleInTree()) {
            for (int64_t i = 0; i < count; ++i) {
                auto* frame = static_cast<CSpriteAnimateFrame*>(m_frames.GetAt(i));
                if (!IsFrameChild(frame)) continue;
                // Visibility is decided from the time before this tick's advance, so a frame shows
                // at the time it had when the tick began.
                frame->SetVisible(InWindow(m_time, frame->m_start, frame->m_duration) ? 1 : 0, 1);
            }
            // Clock values are 32 bits: the difference in 32 bits stays
            // right across the wrap.
            m_time += static_cast<uint32_t>(now - m_lastTick);
            // With loop and a positive total the time stays in 0..total-1. For example, total 480
            // and time 500 wrap to 20. Without loop the time keeps growing, and frames whose
            // window has passed stay hidden.
            if (m_loop && m_total > 0) m_time %= static_cast<uint64_t>(m_total);
        }
        // Time spent hidden does not count.
        m_lastTick = now;
    }
    // The base tick runs on every call, with or without frames.
    CBaseSprite::OnTick(now);
}

SPRITE_CLASS_DEFINE(CSpriteAnimate, CBaseSprite, "animate")

const SpritePropertyEntry CSpriteAnimate::kPropertyTable[] = {
    {"loop", kSpriteKindBool, SpriteAccessor(&CSpriteAnimate::SetProperty_Loop), 0},
    {"delay", kSpriteKindInt, SpriteAccessor(&CSpriteAnimate::SetProperty_Delay), 0},
    {nullptr, 0, SpritePropertyAccessor(), 0},
};

int CSpriteAnimate::SetProperty_Loop(int64_t value, int) {
    m_loop = value != 0;
    return 1;
}

int CSpriteAnimate::SetProperty_Delay(int64_t value, int) {
    // The animation's "delay" sets its total length in the same units as a frame's times.
    m_total = SpriteAnimate_TimeValue(value);
    return 1;
}

// ---- The frame ----

CSpriteAnimateFrame::CSpriteAnimateFrame(CEngineState* engine) : CBaseSprite(engine) {
    m_flags = kSpriteFlagVisible;
}

SPRITE_CLASS_DEFINE(CSpriteAnimateFrame, CBaseSprite, "animate-frame")

const SpritePropertyEntry CSpriteAnimateFrame::kPropertyTable[] = {
    {"start", kSpriteKindInt, SpriteAccessor(&CSpriteAnimateFrame::SetProperty_Start), 0},
    {"delay", kSpriteKindInt, SpriteAccessor(&CSpriteAnimateFrame::SetProperty_Delay), 0},
    {nullptr, 0, SpritePropertyAccessor(), 0},
};

int CSpriteAnimateFrame::SetProperty_Start(int64_t value, int) {
    m_start = SpriteAnimate_TimeValue(value);
    return 1;
}

int CSpriteAnimateFrame::SetProperty_Delay(int64_t value, int) {
    m_duration = SpriteAnimate_TimeValue(value);
    return 1;
}
