// Fonts: an element's font record sets what it names and inherits the rest
// from its ancestors, so a group's "font-size" reaches every label inside
// it that does not set its own.
#include "graphics/engine_state.h"
#include "graphics/font_pool.h"
#include "sprites/base_sprite.h"

namespace {

// The family used when no record on the way up names one.
const WChar kDefaultFamily[] = {'R', 'E', 'D', 'I', 'R', 'U', 'Z', 'E', 'D', 'U', 0};
constexpr int64_t kDefaultSize = 12;
constexpr int64_t kDefaultStyle = kSpriteFontPlain;

CBaseSprite* NearestWithFont(CBaseSprite* element) {
    for (CBaseSprite* e = element; e; e = e->m_parent) {
        if (e->m_font) return e;
    }
    return nullptr;
}

}  // namespace

const WChar* CBaseSprite::GetFontFamily() {
    for (CBaseSprite* e = this; e; e = e->m_parent) {
        if (e->m_font && e->m_font->family[0]) return e->m_font->family;
    }
    return kDefaultFamily;
}

int64_t CBaseSprite::GetFontSize(int64_t* sizeKind) {
    for (CBaseSprite* e = this; e; e = e->m_parent) {
        if (e->m_font && e->m_font->size) {
            if (sizeKind) *sizeKind = e->m_font->sizeKind;
            return e->m_font->size;
        }
    }
    if (sizeKind) *sizeKind = 0;
    return kDefaultSize;
}

int64_t CBaseSprite::GetFontStyle() {
    for (CBaseSprite* e = this; e; e = e->m_parent) {
        if (e->m_font && e->m_font->style) return e->m_font->style;
    }
    return kDefaultStyle;
}

int64_t CBaseSprite::GetFontAuto() {
    CBaseSprite* owner = NearestWithFont(this);
    return owner ? owner->m_font->autoFlag : 1;
}

CFontHandle* CBaseSprite::GetFont() {
    CFontPool* pool = m_engine ? m_engine->m_fontPool : nullptr;
    if (!pool) return nullptr;
    CBaseSprite* owner = NearestWithFont(this);
    // Without any record the pool's plain default is asked for with style 0,
    // as pages have always got it.
    if (!owner) return pool->GetFont(kDefaultFamily, static_cast<int>(kDefaultSize), 0, 0, 1);
    int64_t kind = 0;
    const int64_t size = owner->GetFontSize(&kind);
    return pool->GetFont(owner->GetFontFamily(), static_cast<int>(size), static_cast<int>(kind),
                         static_cast<int>(owner->GetFontStyle()),
                         static_cast<uint32_t>(owner->m_font->autoFlag));
}

void CBaseSprite::SetFont(const SpriteFont* font) {
    if (!font) return;
    SpriteFont* own = EnsureFont();
    if (!own) return;
    *own = *font;
    own->family[kSpriteFontFamilyUnits - 1] = 0;
    OnFontChanged(own);
    Invalidate(nullptr);
}

void CBaseSprite::OnFontChanged(const SpriteFont* font) {
    for (CBaseSprite* child = m_firstChild; child; child = child->m_nextSibling)
        child->OnFontChanged(font);
}

void CBaseSprite::UpdateTextMetrics() {
    for (CBaseSprite* child = m_firstChild; child; child = child->m_nextSibling)
        child->UpdateTextMetrics();
}
