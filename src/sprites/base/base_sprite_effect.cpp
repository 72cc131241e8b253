// Show, hide and move effects. An effect shifts the element's drawing by an
// offset that an easing curve moves over its duration; each frame's OnTick
// steps it, the page's "OnEffect" handler hears its progress, and at the
// end the element takes its final state (hidden after a hide effect, moved
// for good after a move effect).
#include "graphics/core/engine_state.h"
#include "platform/base/mem.h"
#include "platform/text/str.h"
#include "platform/time/clock.h"
#include "sprites/base/base_sprite.h"
#include "sprites/base/sprite_effect_curves.h"
#include "sprites/services/sprite_scale.h"

namespace {

// An effect runs while its state is one of the effect indices below kSpriteEffectIdle; a null
// record never runs.
bool Running(const SpriteEffectRecord* effect) {
    return effect && effect->state >= kSpriteEffectShow && effect->state < kSpriteEffectIdle;
}

// Milliseconds from start to now on the 32-bit clock, across its wrap; a
// start in the future counts as 0.
int64_t Elapsed(uint32_t now, int64_t start) {
    // The difference is taken in 32 bits and read as signed, so the wrap is crossed: a start of
    // 0xFFFFFFF0 and a now of 0x10 give 32.
    const auto diff = static_cast<int32_t>(now - static_cast<uint32_t>(start));
    return diff > 0 ? diff : 0;
}

// Any nonzero saved value sets the frame flag again; zero clears it.
void RestoreFrameFlag(uint32_t* flags, int32_t saved) {
    if (saved)
        *flags |= kSpriteFlagFrame;
    else
        *flags &= ~kSpriteFlagFrame;
}

bool IsSeparator(char c) {
    return c == ' ' || c == ',';
}

}  // namespace

// Fills the show or hide setting from up to five words split by spaces or commas: direction,
// curve, duration, distance, then clipping. A fourth word that is not a number sets clipping
// instead. Unknown names and missing words keep the earlier values.
int CBaseSprite::ParseEffect(const char* text, int index) {
    if (!text || index < 0 || index > 1) return 0;
    if (!m_effect) m_effect = SpriteEffect_New();
    // A record, once there, makes the element's own extent unknown, so the cached extent has to be
    // marked out of date.
    StaleDrawnExtent();
    // Ticks are asked for only when the record could be made.
    AskForTicks(kTickForEffect, m_effect != nullptr);
    if (!m_effect) return 0;
    // The walk below writes terminators into the text, so it works on a copy.
    MemPtr<char> copy(Str_Dup(text));
    if (!copy) return 0;
    SpriteEffectSetting& setting = m_effect->settings[index];
    char* cursor = copy.get();
    for (int token = 0; token < 5; ++token) {
        while (*cursor && IsSeparator(*cursor)) ++cursor;
        if (!*cursor) break;
        char* word = cursor;
        while (*cursor && !IsSeparator(*cursor)) ++cursor;
        // Ends the word and steps past the separator that ended it.
        if (*cursor) *cursor++ = 0;
        // The fourth word's "true" and "false" match in any case; the fifth word clears clipping
        // off unless it is exactly "true".
        switch (token) {
            case 0: {
                const int direction = SpriteEffect_DirectionFromName(word);
                if (direction >= 0) setting.direction = direction;
                break;
            }
            case 1: {
                const int curve = SpriteEffect_CurveFromName(word);
                if (curve >= 0) setting.curve = curve;
                break;
            }
            case 2:
                setting.duration = Str_ToL(word, nullptr, 10);
                break;
            case 3:
                if (word[0] >= '0' && word[0] <= '9')
                    setting.distance = Str_ToL(word, nullptr, 10);
                else if (Str_ICmp(word, "true") == 0)
                    setting.noClip = 1;
                else if (Str_ICmp(word, "false") == 0)
                    setting.noClip = 0;
                break;
            default:
                if (Str_Cmp(word, "true") == 0)
                    setting.noClip |= 1;
                else
                    setting.noClip = 0;
                break;
        }
    }
    return 1;
}

// Plays a move at once with the element left unclipped. An unknown direction name gives direction
// 0, so the running effect is dropped and nothing new starts.
void CBaseSprite::PlayEffect(const char* direction, const char* curve, int64_t duration,
                             int64_t distance) {
    if (!direction || !curve) return;
    if (!m_effect) m_effect = SpriteEffect_New();
    StaleDrawnExtent();
    AskForTicks(kTickForEffect, m_effect != nullptr);
    if (!m_effect) return;
    // Dropping the running effect first sets the state to idle, so StartEffect saves the clipping
    // anew.
    AbandonEffect();
    SpriteEffectSetting& setting = m_effect->settings[kSpriteEffectMove];
    const int d = SpriteEffect_DirectionFromName(direction);
    const int c = SpriteEffect_CurveFromName(curve);
    setting.direction = d >= 0 ? d : 0;
    setting.curve = c >= 0 ? c : 0;
    setting.duration = duration;
    setting.distance = distance;
    setting.noClip = 1;
    StartEffect(kSpriteEffectMove);
}

// Only indices 0 to 2 start, and a direction of 0 marks a setting that is not set.
void CBaseSprite::StartEffect(int64_t index) {
    SpriteEffectRecord* effect = m_effect;
    if (!effect || index < 0 || index > 2) return;
    const SpriteEffectSetting& setting = effect->settings[index];
    if (setting.direction == 0) return;
    // An effect that replaces a running one keeps the clipping the element
    // had before either began; the visibility is taken anew.
    if (!Running(effect)) effect->savedFrame = static_cast<int32_t>(m_flags & kSpriteFlagFrame);
    effect->savedVisible = static_cast<int32_t>(m_flags & kSpriteFlagVisible);
    effect->xOffset = 0;
    effect->yOffset = 0;
    effect->state = index;
    effect->startTime = Sys_GetTickMs();
    // For example, a distance of 40 at a scale of 1.5 gives 60.
    effect->settings[index].scaledDistance =
        Sprite_Truncate(static_cast<float>(setting.distance) * Sprite_GetScale());
    if (setting.noClip == 0)
        m_flags |= kSpriteFlagFrame;
    else
        m_flags &= ~kSpriteFlagFrame;
    // An element on its way out stays drawn until the effect ends.
    if (index == kSpriteEffectHide && !(m_flags & kSpriteFlagVisible)) {
        m_flags |= kSpriteFlagVisible;
        NoticeToParent();
    }
    // The first step runs at the start time, so the offsets take their starting values before the
    // next frame draws.
    StepEffect(static_cast<uint32_t>(effect->startTime));
}

void CBaseSprite::StepEffect(uint32_t now) {
    SpriteEffectRecord* effect = m_effect;
    if (!Running(effect)) return;
    const int64_t k = effect->state;
    const SpriteEffectSetting& setting = effect->settings[k];
    const int64_t elapsed = Elapsed(now, effect->startTime);
    const int64_t d = setting.duration;
    const bool finished = d < 1 || elapsed >= d;

    // When finished, the full scaled distance is used, so a move ends exactly that far away.
    int64_t displacement = setting.scaledDistance;
    if (!finished) {
        const int curve = static_cast<int>(setting.curve);
        const auto t = static_cast<float>(elapsed);
        const auto span = static_cast<float>(d);
        float g;
        // Move effects take the first curve and turn it round for curves from 5 up. Show uses the
        // first curve and hide the second, both turned round for curves up to 4.
        if (k == kSpriteEffectMove) {
            g = SpriteEffect_CurveFirst(curve, t, span);
            if (curve >= 5) g = 1.0f - g;
        } else {
            g = k == kSpriteEffectShow ? SpriteEffect_CurveFirst(curve, t, span)
                                       : SpriteEffect_CurveSecond(curve, t, span);
            if (curve <= 4) g = 1.0f - g;
        }
        displacement = Sprite_Truncate(g * static_cast<float>(setting.scaledDistance));
    }
    // Directions 1 and 2 shift left and right, 3 and 4 up and down; any other direction leaves the
    // offsets as they are.
    switch (setting.direction) {
        case 1:
            effect->xOffset = -displacement;
            break;
        case 2:
            effect->xOffset = displacement;
            break;
        case 3:
            effect->yOffset = -displacement;
            break;
        case 4:
            effect->yOffset = displacement;
            break;
        default:
            break;
    }
    if (finished) {
        // The effect is ended before the handler hears 100, so the handler sees the element's
        // final flags and position.
        EndEffect();
        CallOnEffect(k, 100);
        return;
    }
    // For example, 150 ms into a 300 ms effect reports 50; d is at least 1 here.
    CallOnEffect(k, elapsed * 100 / d);
    if (m_engine) m_engine->RequestFullRepaint();
}

// Ends a running effect in its final state. Hiding leaves the element hidden only if it was hidden
// at the start, and a move adds its offsets to the rectangle for good.
void CBaseSprite::EndEffect() {
    SpriteEffectRecord* effect = m_effect;
    if (!Running(effect)) return;
    RestoreFrameFlag(&m_flags, effect->savedFrame);
    if (effect->state == kSpriteEffectHide && !effect->savedVisible) m_flags &= ~kSpriteFlagVisible;
    if (effect->state == kSpriteEffectMove) {
        m_rect.x = Sprite_Saturate(SpriteWide(m_rect.x) + effect->xOffset);
        m_rect.y = Sprite_Saturate(SpriteWide(m_rect.y) + effect->yOffset);
        const float s = Sprite_GetScale();
        // The design position is the screen position divided by the scale, for example 60 at 1.5
        // gives 40. It is left as it was when the scale is not positive.
        if (s > 0) {
            m_designRect.x = Sprite_Truncate(static_cast<float>(m_rect.x) / s);
            m_designRect.y = Sprite_Truncate(static_cast<float>(m_rect.y) / s);
        }
    }
    effect->xOffset = 0;
    effect->yOffset = 0;
    effect->state = kSpriteEffectIdle;
    Invalidate(nullptr);
}

// Unlike EndEffect, a dropped move leaves the rectangle where it was. The offsets and state are
// reset even when nothing runs.
void CBaseSprite::AbandonEffect() {
    SpriteEffectRecord* effect = m_effect;
    if (!effect) return;
    if (Running(effect)) {
        RestoreFrameFlag(&m_flags, effect->savedFrame);
        if (effect->state == kSpriteEffectHide && !effect->savedVisible)
            m_flags &= ~kSpriteFlagVisible;
        Invalidate(nullptr);
    }
    effect->xOffset = 0;
    effect->yOffset = 0;
    effect->state = kSpriteEffectIdle;
}

void CBaseSprite::CallOnEffect(int64_t index, int64_t percent) {
    CallHandlerInt3(kHandlerOnEffect, index, percent, 1);
}

// Empty text is turned away before ParseEffect, so no record is made for it.
int CBaseSprite::SetProperty_EffectIn(const char* text, int) {
    if (!text || !text[0]) return 0;
    return ParseEffect(text, kSpriteEffectShow);
}

int CBaseSprite::SetProperty_EffectOut(const char* text, int) {
    if (!text || !text[0]) return 0;
    return ParseEffect(text, kSpriteEffectHide);
}
