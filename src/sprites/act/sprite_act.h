#pragma once
// Property animations. A CSpriteAct moves something of its target element
// over a duration: the plain kind only calls script callbacks at every step
// and at its end; the number, colour and rectangle kinds ease a value from
// one end to the other; the text kind sets a text once its delay is over.
// Each animation belongs to the controller of its page (CSpriteActCtrl),
// which steps it every frame and destroys it once it has ended.
//
// Time comes from Sys_GetTickMs: a step accounts the milliseconds since the
// last one, never beyond the duration, so a clock that jumps back adds
// nothing and a paused animation accounts nothing until it is resumed.
//
// An animation whose target is no longer in the engine's live-element set
// ends silently at its next step (no callbacks, no element hooks).
// Main thread only.
#include <cstdint>

#include "graphics/core/base_object.h"

class CBaseSprite;

// The state word.
enum : uint32_t {
    kActTweenTypeMask = 0xFFu,  // bits 0-7
    kActStatusShift = 8,        // bits 8-15
    kActStatusMask = 0xFF00u,
    kActKindShift = 16,  // bits 16-23
    kActKindMask = 0xFF0000u,
    kActEaseModeShift = 24,  // bits 24-27
    kActEaseModeMask = 0x0F000000u,
    kActClamp = 0x10000000u,  // bit 28
};

enum : int {
    kActRunning = 0,
    kActPaused = 1,
    kActEnded = 2,
};

enum : int {
    kActKindPlain = 0,
    kActKindNumber = 1,
    kActKindColor = 2,
    kActKindRect = 3,
    kActKindText = 4,
};

class CSpriteAct : public CBaseObject {
public:
    // Running, no callbacks, duration 0, last tick now.
    CSpriteAct(CEngineState* engine, CBaseSprite* target);
    ~CSpriteAct() override;
    CSpriteAct(const CSpriteAct&) = delete;
    CSpriteAct& operator=(const CSpriteAct&) = delete;

    // One step at the clock value now: 0 when the target died (the
    // animation has ended) or the animation is not running, else 1.
    virtual int Step(uint32_t now);
    // Ends the animation: flag 0 jumps to the final value, any other flag
    // stops where the animation stands. Notifies the end (callbacks with
    // the flag, then the target's OnActFinished). 0 when it had ended.
    virtual int End(int64_t flag);

    // The user value and both callback names (copied; null clears one).
    // false, and nothing changed, when a copy cannot be made.
    bool SetCallback(int64_t userValue, const char* endCallback, const char* stepCallback);
    // Negative values keep the current setting; the mode keeps its low 4
    // bits, the clamp is on for any non-zero value.
    void SetTween(int64_t type, int64_t mode, int64_t clamp);
    void SetDuration(int64_t ms) { m_duration = ms; }
    // Running -> paused, accounting the time up to now; 0 unless running.
    int Pause();
    // Paused -> running from now on; 0 unless paused.
    int Resume();

    // The milliseconds to account at now (see sprite_act.cpp); moves the
    // last tick forward.
    int64_t Advance(uint32_t now);
    // The value between from and to at elapsed time t along the tween.
    double Ease(int64_t t, double from, double to) const;

    int GetStatus() const { return static_cast<int>((m_state & kActStatusMask) >> kActStatusShift); }
    int GetKind() const { return static_cast<int>((m_state & kActKindMask) >> kActKindShift); }
    int64_t GetTweenType() const { return m_state & kActTweenTypeMask; }
    int64_t GetEaseMode() const { return (m_state & kActEaseModeMask) >> kActEaseModeShift; }
    bool IsClamped() const { return (m_state & kActClamp) != 0; }
    CBaseSprite* GetTarget() const { return m_target; }
    int64_t GetElapsed() const { return m_elapsed; }
    int64_t GetDuration() const { return m_duration; }
    int64_t GetUserValue() const { return m_userValue; }

    // ---- Fields, in record order ----
    CBaseSprite* m_target;
    int64_t m_userValue = 0;
    char* m_endCallback = nullptr;   // owned, or null
    char* m_stepCallback = nullptr;  // owned, or null
    uint32_t m_lastTick;
    int64_t m_elapsed = 0;
    int64_t m_duration = 0;
    uint32_t m_state = 0;

protected:
    void SetStatus(int status);
    void SetKind(int kind);
    // Whether the target is set and still alive.
    bool TargetAlive() const;
    // The check at the start of every step: a target that died ends the
    // animation silently. False when the step must not go on.
    bool CheckTarget();
    // Advance and account: the step to take, or -1 when this step does
    // nothing. A step of 0 goes on when nothing was accounted yet and
    // zeroStarts is set, or when the whole duration has been accounted (a
    // pause or a delay of 0 would otherwise leave the end unreached).
    int64_t AccountStep(uint32_t now, bool zeroStarts);
    // The step callback and the target's OnActStep.
    void NotifyStep();
    // The end callback and the target's OnActFinished.
    void NotifyEnd(int64_t flag);
    // After a step: ends (flag 0) once the duration has been accounted.
    void CheckEnd();
    // The kinds that ease a value: a step applies the value at the elapsed
    // time, an end with flag 0 the final value, both through ApplyAt.
    int StepEased(uint32_t now);
    int EndEased(int64_t flag);
    // Sets the target's value at time t; the plain kind has none.
    virtual void ApplyAt(int64_t t);
};

// Eases a number property; its value goes to the target as "%f" text.
class CSpriteActNumber : public CSpriteAct {
public:
    CSpriteActNumber(CEngineState* engine, CBaseSprite* target, const char* property, double from,
                     double to);
    ~CSpriteActNumber() override;
    int Step(uint32_t now) override;
    int End(int64_t flag) override;

    char* m_property;  // owned, or null
    double m_from;
    double m_to;

protected:
    void ApplyAt(int64_t t) override;
};

// Eases each channel of an ARGB colour; the value goes as "#%x" text.
class CSpriteActColor : public CSpriteAct {
public:
    CSpriteActColor(CEngineState* engine, CBaseSprite* target, const char* property,
                    uint32_t from, uint32_t to);
    ~CSpriteActColor() override;
    int Step(uint32_t now) override;
    int End(int64_t flag) override;

    // The colour between the two at time t.
    uint32_t ColorAt(int64_t t) const;

    char* m_property;  // owned, or null
    int64_t m_from;    // 32-bit ARGB
    int64_t m_to;

protected:
    void ApplyAt(int64_t t) override;
};

// Eases the target's rectangle in page units through its "rect" setter.
class CSpriteActRect : public CSpriteAct {
public:
    CSpriteActRect(CEngineState* engine, CBaseSprite* target, const int64_t from[4],
                   const int64_t to[4]);
    int Step(uint32_t now) override;
    int End(int64_t flag) override;

    int64_t m_from[4];  // x, y, w, h
    int64_t m_to[4];

protected:
    void ApplyAt(int64_t t) override;
};

// Sets a text property once the duration (the delay) is over.
class CSpriteActString : public CSpriteAct {
public:
    CSpriteActString(CEngineState* engine, CBaseSprite* target, const char* property,
                     const char* value);
    ~CSpriteActString() override;
    int Step(uint32_t now) override;
    int End(int64_t flag) override;

    char* m_property;  // owned, or null
    char* m_value;     // owned, or null

private:
    void Apply();
};
