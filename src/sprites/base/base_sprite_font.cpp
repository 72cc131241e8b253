// Fonts: an element's font record sets what it names and inherits the rest
// from its ancestors, so a group's "font-size" reaches every label inside
// it that does not set its own.
#include "graphics/core/engine_state.h"
#include "graphics/font/font.h"
#include "graphics/font/font_pool.h"
#include "sprites/base/base_sprite.h"

namespace {

// Where nothing up the tree gives a style, text is plain.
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
    return Font_GetBaseName();
}

int64_t CBaseSprite::GetFontSize(int64_t* sizeKind) {
    for (CBaseSprite* e = this; e; e = e->m_parent) {
        if (e->m_font && e->m_font->size) {
            if (sizeKind) *sizeKind = e->m_font->sizeKind;
            return e->m_font->size;
        }
    }
    // The engine-wide default (12 pixels unless a script changed it).
    if (sizeKind) *sizeKind = Font_GetDefaultUnit();
    return Font_GetDefaultSize();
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
    // Without any record the engine's default font is asked for with its
    // own style (0), as pages have always got it.
    if (!owner)
        return pool->GetFont(Font_GetBaseName(), Font_GetDefaultSize(), Font_GetDefaultUnit(),
                             Font_GetDefaultStyle(), 1);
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
