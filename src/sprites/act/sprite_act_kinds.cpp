// The animation kinds that change their target: number, colour, rectangle
// and delayed text.
#include "platform/base/mem.h"
#include "platform/text/str.h"
#include "sprites/act/sprite_act.h"
#include "sprites/base/base_sprite.h"

namespace {

// Null stays null, so a missing property or value becomes a null field. ApplyAt and Apply then
// return without touching the target.
char* DupOrNull(const char* text) {
    return text ? Str_Dup(text) : nullptr;
}

// "%f" of any double fits: at most 309 integer digits, a sign, a point and
// six decimals.
constexpr int kNumberTextBytes = 400;

// Shifts and keeps one byte: for 0x11223344, shift 16 gives 0x22.
uint32_t Channel(int64_t color, int shift) {
    return static_cast<uint32_t>(color >> shift) & 0xFF;
}

}  // namespace

// ---- Number ----

CSpriteActNumber::CSpriteActNumber(CEngineState* engine, CBaseSprite* target,
                                   const char* property, double from, double to)
    : CSpriteAct(engine, target), m_property(DupOrNull(property)), m_from(from), m_to(to) {
    SetKind(kActKindNumber);
}

CSpriteActNumber::~CSpriteActNumber() {
    Mem_Free(m_property);
}

void CSpriteActNumber::ApplyAt(int64_t t) {
    if (!m_target || !m_property) return;
    char text[kNumberTextBytes];
    Str_NFormat(text, sizeof text, "%f", Ease(t, m_from, m_to));
    m_target->Invalidate(nullptr);
    m_target->SetProperty(m_property, text, 1);
}

int CSpriteActNumber::Step(uint32_t now) {
    return StepEased(now);
}

int CSpriteActNumber::End(int64_t flag) {
    return EndEased(flag);
}

// ---- Colour ----

CSpriteActColor::CSpriteActColor(CEngineState* engine, CBaseSprite* target, const char* property,
                                 uint32_t from, uint32_t to)
    : CSpriteAct(engine, target), m_property(DupOrNull(property)), m_from(from), m_to(to) {
    SetKind(kActKindColor);
    // Only the colour kind adds kActClamp to its state; the number and rectangle kinds leave it
    // unset.
    m_state |= kActClamp;
}

CSpriteActColor::~CSpriteActColor() {
    Mem_Free(m_property);
}

// Eases each of the four bytes separately, from shift 24 down to 0, between the matching bytes of
// the two colours. For example, going from 0xFF to 0x00 in the low byte, a linear halfway point
// gives 127.5, which truncates to 127.
uint32_t CSpriteActColor::ColorAt(int64_t t) const {
    uint32_t color = 0;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const double v = Ease(t, Channel(m_from, shift), Channel(m_to, shift));
        // An unclamped curve may overshoot: only the low byte is kept.
        color |= (static_cast<uint32_t>(static_cast<int64_t>(v)) & 0xFF) << shift;
    }
    return color;
}

void CSpriteActColor::ApplyAt(int64_t t) {
    if (!m_target || !m_property) return;
    char text[16];
    // %x prints no leading zeros, so 0x0000FF00 becomes "#ff00". Sixteen bytes hold the '#', up to
    // eight digits and the terminator.
    Str_NFormat(text, sizeof text, "#%x", ColorAt(t));
    m_target->Invalidate(nullptr);
    m_target->SetProperty(m_property, text, 1);
}

int CSpriteActColor::Step(uint32_t now) {
    return StepEased(now);
}

int CSpriteActColor::End(int64_t flag) {
    return EndEased(flag);
}

// ---- Rectangle ----

CSpriteActRect::CSpriteActRect(CEngineState* engine, CBaseSprite* target, const int64_t from[4],
                               const int64_t to[4])
    : CSpriteAct(engine, target) {
    SetKind(kActKindRect);
    for (int i = 0; i < 4; ++i) {
        // A null from or to array counts as four zeros.
        m_from[i] = from ? from[i] : 0;
        m_to[i] = to ? to[i] : 0;
    }
}

// Each of the four values is eased on its own and truncated toward zero before the whole rectangle
// is passed on in one call.
void CSpriteActRect::ApplyAt(int64_t t) {
    if (!m_target) return;
    int64_t rect[4];
    for (int i = 0; i < 4; ++i) {
        const double v = Ease(t, static_cast<double>(m_from[i]), static_cast<double>(m_to[i]));
        // Eased values stay near the two ends (overshooting curves by a
        // fraction of the change), far inside the 64-bit range.
        rect[i] = static_cast<int64_t>(v);
    }
    m_target->Invalidate(nullptr);
    m_target->SetDesignRect(rect);
}

int CSpriteActRect::Step(uint32_t now) {
    return StepEased(now);
}

int CSpriteActRect::End(int64_t flag) {
    return EndEased(flag);
}

// ---- Text ----

CSpriteActString::CSpriteActString(CEngineState* engine, CBaseSprite* target,
                                   const char* property, const char* value)
    : CSpriteAct(engine, target), m_property(DupOrNull(property)), m_value(DupOrNull(value)) {
    SetKind(kActKindText);
}

CSpriteActString::~CSpriteActString() {
    Mem_Free(m_property);
    Mem_Free(m_value);
}

void CSpriteActString::Apply() {
    if (!m_target || !m_property || !m_value) return;
    m_target->Invalidate(nullptr);
    m_target->SetProperty(m_property, m_value, 1);
}

int CSpriteActString::Step(uint32_t now) {
    // Returns 0 once the target is gone or the animation is not running, and 1 for every other
    // step.
    if (!CheckTarget()) return 0;
    if (GetStatus() != kActRunning) return 0;
    // No step notifications: the text waits out its delay, then is set once.
    if (AccountStep(now, false) < 0) return 1;
    if (m_elapsed < m_duration) return 1;
    // The status becomes ended before Apply and NotifyEnd, so an End call made from their
    // callbacks returns 0 and does not set the text or notify a second time.
    SetStatus(kActEnded);
    Apply();
    NotifyEnd(0);
    return 1;
}

int CSpriteActString::End(int64_t flag) {
    if (GetStatus() == kActEnded) return 0;
    SetStatus(kActEnded);
    // Only flag 0 sets the text, and only while the target is alive. Other flags end without
    // changing the target; a second End returns 0.
    if (flag == 0 && TargetAlive()) Apply();
    NotifyEnd(flag);
    return 1;
}
