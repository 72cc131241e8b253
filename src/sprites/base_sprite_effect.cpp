// Show, hide and move effects. The element base keeps the effect record and
// reports progress to the page's "OnEffect" handler; parsing the effect
// attributes and running the effects replace the neutral bodies below.
#include "sprites/base_sprite.h"

int CBaseSprite::ParseEffect(const char* text, int index) {
    if (!text || index < 0 || index > 1) return 0;
    if (!m_effect) m_effect = SpriteEffect_New();
    return m_effect ? 1 : 0;
}

void CBaseSprite::StartEffect(int64_t) {}

void CBaseSprite::StepEffect(uint32_t) {}

void CBaseSprite::EndEffect() {}

void CBaseSprite::CallOnEffect(int64_t index, int64_t percent) {
    CallHandlerInt3(kHandlerOnEffect, index, percent, 1);
}

int CBaseSprite::SetProperty_EffectIn(const char* text, int) {
    if (!text || !text[0]) return 0;
    return ParseEffect(text, kSpriteEffectShow);
}

int CBaseSprite::SetProperty_EffectOut(const char* text, int) {
    if (!text || !text[0]) return 0;
    return ParseEffect(text, kSpriteEffectHide);
}
