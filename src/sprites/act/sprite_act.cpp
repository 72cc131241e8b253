// The animation base: timing, easing, status and the notifications every
// kind shares; the plain kind's step and end.
#include "sprites/act/sprite_act.h"

#include "graphics/core/engine_state.h"
#include "platform/base/mem.h"
#include "platform/component/variant.h"
#include "platform/text/str.h"
#include "platform/time/clock.h"
#include "sprites/act/tween.h"
#include "sprites/base/base_sprite.h"
#include "sprites/services/sprite_script.h"

namespace {

// The engine of an animation: the given one, else its target's.
CEngineState* EngineOf(CEngineState* engine, CBaseSprite* target) {
    if (engine) return engine;
    return target ? target->GetEngine() : nullptr;
}

// Null and empty both count as no callback.
bool HasText(const char* text) {
    return text && text[0];
}

// A clock value that went back by less than this is taken as a clock set
// back (nothing to account); more than this as the 32-bit tick wrapping.
constexpr uint32_t kWrapDistance = 0x90000000u;

}  // namespace

CSpriteAct::CSpriteAct(CEngineState* engine, CBaseSprite* target)
    : CBaseObject(EngineOf(engine, target)), m_target(target), m_lastTick(Sys_GetTickMs()) {}

CSpriteAct::~CSpriteAct() {
    Mem_Free(m_endCallback);
    Mem_Free(m_stepCallback);
}

void CSpriteAct::SetStatus(int status) {
    // Only bits 8-15 change, and only the low byte of status is kept: status 3 writes 0x0300
    // there.
    m_state = (m_state & ~kActStatusMask) | (static_cast<uint32_t>(status & 0xFF) << kActStatusShift);
}

void CSpriteAct::SetKind(int kind) {
    m_state = (m_state & ~kActKindMask) | (static_cast<uint32_t>(kind & 0xFF) << kActKindShift);
}

bool CSpriteAct::SetCallback(int64_t userValue, const char* endCallback, const char* stepCallback) {
    // Both copies first: one refused leaves the animation as it was.
    char* end = endCallback ? Str_Dup(endCallback) : nullptr;
    char* step = stepCallback ? Str_Dup(stepCallback) : nullptr;
    if ((endCallback && !end) || (stepCallback && !step)) {
        Mem_Free(end);
        Mem_Free(step);
        return false;
    }
    // The user value changes only once both copies exist.
    m_userValue = userValue;
    Mem_Free(m_endCallback);
    Mem_Free(m_stepCallback);
    m_endCallback = end;
    m_stepCallback = step;
    return true;
}

void CSpriteAct::SetTween(int64_t type, int64_t mode, int64_t clamp) {
    // type fills bits 0-7 and mode bits 24-27, so a mode of 0x13 is stored as 3.
    if (type >= 0) m_state = (m_state & ~kActTweenTypeMask) | static_cast<uint32_t>(type & 0xFF);
    if (mode >= 0)
        m_state = (m_state & ~kActEaseModeMask) |
                  (static_cast<uint32_t>(mode & 0xF) << kActEaseModeShift);
    if (clamp >= 0) {
        if (clamp)
            m_state |= kActClamp;
        else
            m_state &= ~kActClamp;
    }
}

int CSpriteAct::Pause() {
    if (GetStatus() != kActRunning) return 0;
    // What ran up to now counts; Advance never accounts past the duration,
    // so a long pause cannot push the animation beyond its end.
    m_elapsed += Advance(Sys_GetTickMs());
    SetStatus(kActPaused);
    return 1;
}

int CSpriteAct::Resume() {
    if (GetStatus() != kActPaused) return 0;
    SetStatus(kActRunning);
    // The clock restarts here, so the paused span is never accounted.
    m_lastTick = Sys_GetTickMs();
    return 1;
}

int64_t CSpriteAct::Advance(uint32_t now) {
    // A clock value of 0 counts as 1.
    const uint32_t n = now ? now : 1;
    const uint32_t last = m_lastTick;
    // Example: last 5000, now 4000: back by 1000, well under the wrap distance, so nothing is
    // accounted and the last tick stays at 5000.
    if (n < last && last - n < kWrapDistance) return 0;  // the clock went back
    // Across the wrap the distance is counted from 0xFFFFFFFF.
    const int64_t reached = n >= last ? int64_t{n} : int64_t{n} + 0xFFFFFFFFLL;
    // The same tick seen twice accounts nothing.
    if (reached == int64_t{last}) return 0;
    m_lastTick = n;
    int64_t step = reached - last;
    const int64_t room = m_duration - m_elapsed;
    // Example: duration 1000, elapsed 950, step 80 gives 50; once elapsed reaches the duration
    // every step is 0.
    if (step > room) step = room > 0 ? room : 0;
    return step;
}

double CSpriteAct::Ease(int64_t t, double from, double to) const {
    // At or past the end the result is exactly to, and at 0 exactly from, without calling the
    // tween.
    if (t >= m_duration) return to;
    if (t == 0 || from == to) return from;
    double v = TweenEase(GetTweenType(), GetEaseMode(), static_cast<double>(t), from, to - from,
                         static_cast<double>(m_duration));
    // Clamping keeps an overshooting tween between the two ends: from 10 to 0, a value of -2
    // becomes 0.
    if (IsClamped()) {
        const double low = from < to ? from : to;
        const double high = from < to ? to : from;
        if (v < low) v = low;
        if (v > high) v = high;
    }
    return v;
}

bool CSpriteAct::TargetAlive() const {
    if (!m_target) return false;
    // Without an engine there is no live set to check, so any set target counts as alive.
    return !m_engine || m_engine->IsLiveSprite(m_target);
}

bool CSpriteAct::CheckTarget() {
    // A null target passes, and the animation steps on without notifications.
    if (m_target && !TargetAlive()) {
        SetStatus(kActEnded);
        return false;
    }
    return true;
}

int64_t CSpriteAct::AccountStep(uint32_t now, bool zeroStarts) {
    const int64_t step = Advance(now);
    // Example: with duration 0 the step is 0 but elapsed 0 is not below 0, so the step goes on and
    // CheckEnd ends it at once.
    if (step == 0 && !(zeroStarts && m_elapsed == 0) && m_elapsed < m_duration) return -1;
    m_elapsed += step;
    return step;
}

void CSpriteAct::NotifyStep() {
    if (!TargetAlive()) return;
    CScript* host = m_target->GetScriptContext();
    const SpriteScriptOps& ops = SpriteScript_Ops();
    if (HasText(m_stepCallback) && host && ops.callVariant) {
        _tagVARIANT values[4];
        Variant_SetObject(&values[0], this);
        Variant_SetLong(&values[1], m_userValue);
        Variant_SetLong(&values[2], m_elapsed);
        Variant_SetLong(&values[3], m_duration);
        _tagDISPPARAMS params{4, values};
        // The scope is held only for the script call.
        CBaseSprite::HandlerScope running(m_target);
        ops.callVariant(host, m_stepCallback, &params);
    }
    // The callback may have removed the target from the page.
    if (TargetAlive()) m_target->OnActStep(this, m_elapsed, m_duration);
}

void CSpriteAct::NotifyEnd(int64_t flag) {
    if (!TargetAlive()) return;
    CScript* host = m_target->GetScriptContext();
    const SpriteScriptOps& ops = SpriteScript_Ops();
    if (HasText(m_endCallback) && host && ops.callVariant) {
        _tagVARIANT values[3];
        Variant_SetObject(&values[0], this);
        Variant_SetLong(&values[1], m_userValue);
        // The flag reaches script as a boolean: any non-zero flag is true.
        Variant_SetBool(&values[2], flag != 0);
        _tagDISPPARAMS params{3, values};
        CBaseSprite::HandlerScope running(m_target);
        ops.callVariant(host, m_endCallback, &params);
    }
    if (TargetAlive()) m_target->OnActFinished(this, flag);
}

void CSpriteAct::CheckEnd() {
    // The status check keeps the end from being notified twice.
    if (m_elapsed >= m_duration && GetStatus() != kActEnded) {
        SetStatus(kActEnded);
        NotifyEnd(0);
    }
}

int CSpriteAct::Step(uint32_t now) {
    if (!CheckTarget()) return 0;
    if (GetStatus() != kActRunning) return 0;
    // No time passed: still running, so 1 without notifications.
    if (AccountStep(now, true) < 0) return 1;
    NotifyStep();
    CheckEnd();
    return 1;
}

// The plain kind has no value to set.
void CSpriteAct::ApplyAt(int64_t) {}

int CSpriteAct::StepEased(uint32_t now) {
    if (!CheckTarget()) return 0;
    if (GetStatus() != kActRunning) return 0;
    if (AccountStep(now, true) < 0) return 1;
    ApplyAt(m_elapsed);
    NotifyStep();
    CheckEnd();
    return 1;
}

int CSpriteAct::EndEased(int64_t flag) {
    // 0 when already ended, so a second End notifies nothing.
    if (GetStatus() == kActEnded) return 0;
    SetStatus(kActEnded);
    // Flag 0 sets the final value before the end is notified, and only while the target is alive;
    // any other flag leaves the value where it stands.
    if (flag == 0 && TargetAlive()) ApplyAt(m_duration);
    NotifyEnd(flag);
    return 1;
}

int CSpriteAct::End(int64_t flag) {
    if (GetStatus() == kActEnded) return 0;
    SetStatus(kActEnded);
    NotifyEnd(flag);
    return 1;
}
