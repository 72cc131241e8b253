// Pointer input: the speed samples, routing to the page root (after a page
// slide had its chance), the quick-swipe test on release, the finger speed,
// and the multi-touch recogniser's hand-over to the page. The hooks queue
// what they get for the frame's input turn (input_turn.cpp).
#include <cstdlib>
#include <new>

#include "engine/core/engine.h"
#include "engine/core/engine_element_ops.h"
#include "engine/input/touch_round.h"
#include "platform/containers/touch_set.h"
#include "platform/port/sys_info.h"
#include "platform/time/clock.h"
#include "sprites/base/sprite_move_trail.h"

namespace {
// A ring of five speed samples: slot n % 5 holds sample n, and m_touchCount counts the samples.
constexpr int kSamples = 5;
static_assert(kSamples == kInputSamples, "a waiting move carries as many samples as are read");

int Sign(int64_t v) {
    return (v > 0) - (v < 0);
}
}  // namespace

// Routes at once without queuing. The single sample is decoded from packed and stamped with the
// current tick.
int CEngine::OnTouchCallback(int code, int64_t packed, int64_t value) {
    const InputSample now{static_cast<int32_t>(packed & 0xFFFF),
                          static_cast<int32_t>((packed >> 16) & 0xFFFF), Sys_GetTickMs()};
    RoutePointer(code, packed, value, &now, 1);
    return 0;
}

// Gesture codes carry x and y whole. Other codes pack x in the low 16 bits of packed and y in the
// next 16. A down restarts the count so a speed never spans two touches, and downs and moves add
// their samples before the event is handled.
void CEngine::RoutePointer(int code, int64_t packed, int64_t value, const InputSample* samples,
                           int32_t count) {
    int x;
    int y;
    if (code == kGestureBegin || code == kGestureMove || code == kGestureEnd) {
        x = static_cast<int>(packed);
        y = static_cast<int>(value);
    } else {
        x = static_cast<int>(packed & 0xFFFF);
        y = static_cast<int>((packed >> 16) & 0xFFFF);
        if (code == kPointerDown) m_touchCount = 0;
        if (code == kPointerDown || code == kPointerMove) {
            for (int32_t i = 0; i < count; ++i) {
                const int slot = static_cast<int>(m_touchCount % kSamples);
                m_touchX[slot] = samples[i].x;
                m_touchY[slot] = samples[i].y;
                m_touchTime[slot] = samples[i].ms;
                ++m_touchCount;
            }
        }
    }
    OnTouch(code, x, y);
}

// A slide takes every pointer event, with x as it came. Otherwise y gains the bar height when
// m_cleanBarFlag is set and the layout flag reads 0, and unknown codes stop here before the swipe
// test.
void CEngine::OnTouch(int code, int x, int y) {
    if (m_slide) {
        TrackSlide(code, x);
        return;
    }
    if (m_cleanBarFlag && Sys_QueryLayoutFlag() == 0) y += m_cleanBarHeight;
    if (!m_pageRoot) return;
    const EngineElementOps& ops = EngineElements_Ops();
    switch (code) {
        case kPointerDown:
            m_pointerDownX = x;
            m_pointerDownY = y;
            [[fallthrough]];
        case kPointerUp:
        case kPointerMove:
        case kPointerLongPress:
        case kGestureBegin:
        case kGestureMove:
        case kGestureEnd:
            if (ops.Pointer) ops.Pointer(m_pageRoot, code, x, y);
            break;
        default:
            return;
    }
    if (code != kPointerUp) return;

    // A quick swipe: released a quarter of the shorter screen side away.
    int64_t dx = x - m_pointerDownX;
    int64_t dy = y - m_pointerDownY;
    int64_t w = m_screenRect.w;
    int64_t h = m_screenRect.h;
    int64_t d = (w < h ? w : h) >> 2;
    if (std::llabs(dx) < d && std::llabs(dy) < d) return;
    int direction;
    if (std::llabs(dx) > std::llabs(dy)) {
        direction = dx < 0 ? 3 : 4;
    } else {
        direction = dy < 0 ? 2 : 1;
    }
    _tagVARIANT argument;
    Variant_SetLong(&argument, direction);
    _tagDISPPARAMS params{1, &argument};
    PageEvent(MSG_EXCEPTIVEKEY, &params);
}

// Returns displacement times 1024 over elapsed ms: 60 px in 30 ms gives 2048. From five samples
// on, with no turn back, it spans the newest three, since (n+2) % 5 is the slot of sample n-3.
// Fewer than two samples give 0.
int CEngine::GetTouchSpeed(int axis) {
    int64_t n = m_touchCount;
    if (n < 2) return 0;
    const int64_t* position = axis == 1 ? m_touchX : m_touchY;
    int end = static_cast<int>((n - 1) % kSamples);
    int start = n < kSamples ? 0 : static_cast<int>(n % kSamples);
    if (n > 2) {
        int prev = static_cast<int>((n - 2) % kSamples);
        int overall = Sign(position[end] - position[start]);
        int last = Sign(position[end] - position[prev]);
        if (overall * last < 0) {
            // The finger turned back at the last sample: that sample is not
            // part of the movement being measured.
            end = prev;
        } else if (n > 4) {
            start = static_cast<int>((n + 2) % kSamples);
        }
    }
    // Unsigned 32-bit subtraction keeps a clock wrap short, and equal times count as 10 ms.
    int64_t t = static_cast<uint32_t>(m_touchTime[end] - m_touchTime[start]);
    if (t == 0) t = 10;
    return static_cast<int>((position[end] - position[start]) * 1024 / t);
}

// Each trail point's id holds its arrival time. Every point becomes a speed sample and is
// rewritten as a path point, with p copied out before path[i] is written. The event then routes
// once with its own last sample while the scope lends the path.
void CEngine::RoutePointerPath(InputEvent& event, InputBlock& trail) {
    static_assert(sizeof(SpriteTrailPoint) == sizeof(TouchPoint),
                  "a trail becomes the elements' path where it lies");
    const int64_t steps = trail.Steps(1);
    auto* path = static_cast<SpriteTrailPoint*>(trail.Data());
    for (int64_t i = 0; i < steps; ++i) {
        const TouchPoint p = trail.Points()[i];
        // Each position is a speed sample, as it would have been alone.
        const int slot = static_cast<int>(m_touchCount % kSamples);
        m_touchX[slot] = p.x;
        m_touchY[slot] = p.y;
        m_touchTime[slot] = static_cast<uint32_t>(p.id);
        ++m_touchCount;
        new (&path[i]) SpriteTrailPoint{p.x, p.y, static_cast<uint32_t>(p.id)};
    }
    const InputSample own =
        event.samples > 0
            ? event.sample[event.samples - 1]
            : InputSample{static_cast<int32_t>(event.a & 0xFFFF),
                          static_cast<int32_t>((event.a >> 16) & 0xFFFF), Sys_GetTickMs()};
    SpriteMoveTrailScope scope(path, steps, own.x, own.y, own.ms);
    RoutePointer(event.code, event.a, event.b, &own, 1);
}

void CEngine::OnMultiTouch(TouchSet* set) {
    OnMultiTouchPath(set, nullptr, 0);
}

// trail holds steps rows of set->count points, each fed as its own set under set's head; only one
// to ten fingers fit. If the final set changed too little but a step did, the page gets the
// recogniser's current set, clamped to ten points.
void CEngine::OnMultiTouchPath(TouchSet* set, const TouchPoint* trail, int64_t steps) {
    if (!set) return;
    if (!m_touchRound) m_touchRound = new CTouchRound(this);
    if (!m_touchRound) return;
    // The recogniser follows every step the set took; the page hears the
    // set (or, when its last step changed too little to tell, where the
    // steps before it left the fingers).
    bool changed = false;
    const int64_t width = set->count;
    for (int64_t s = 0; trail && s < steps && width > 0 && width <= kTouchTracks; ++s) {
        TouchSetStorage step;
        step.head = *set;
        for (int64_t i = 0; i < width; ++i) step.points[i] = trail[s * width + i];
        if (m_touchRound->OnTouch(&step.head)) changed = true;
    }
    TouchSet* output = m_touchRound->OnTouch(set);
    TouchSetStorage last;
    if (!output && changed) {
        const TouchSet* current = m_touchRound->CurrentSet();
        last.head = *current;
        const int64_t n = current->count < 0 ? 0 : current->count > kTouchTracks ? kTouchTracks : current->count;
        last.head.count = n;
        for (int64_t i = 0; i < n; ++i) last.points[i] = current->Points()[i];
        output = &last.head;
    }
    if (!output || !m_pageRoot) return;
    const EngineElementOps& ops = EngineElements_Ops();
    if (ops.TouchEvent) ops.TouchEvent(m_pageRoot, output);
    // The gesture hook runs when the set is empty or its single finger comes with kind kPointerUp.
    bool lastFingerLifted = set->count == 0 || (set->count == 1 && set->kind == kPointerUp);
    if (lastFingerLifted && m_pageRoot && ops.Gesture) ops.Gesture(m_pageRoot);
}

int Engine_PointerHook(void* user, int code, int64_t a, int64_t b) {
    if (user) static_cast<CEngine*>(user)->QueuePointer(code, a, b);
    return 0;
}

int CEngine::OnMultiTouchCallback(TouchSet* set) {
    OnMultiTouch(set);
    return 0;
}

// a carries the touch set's address. QueueTouches copies the set and its points, so the set only
// needs to outlive this call.
int Engine_MultiTouchHook(void* user, int, int64_t a, int64_t) {
    if (user) static_cast<CEngine*>(user)->QueueTouches(reinterpret_cast<const TouchSet*>(a));
    return 0;
}
