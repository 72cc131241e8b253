/*
 * Resolves the font an element draws with by walking up its parent chain. The nearest element with
 * a font record supplies the auto flag. Family, size with its kind, and style each come from the
 * nearest record that sets them, and defaults fill whatever none sets. The result is fetched from
 * the engine's font pool.
 */
#include "sprites/label/inherited_font.h"

#include "graphics/engine_state.h"
#include "graphics/font.h"
#include "graphics/font_pool.h"
#include "sprites/base_sprite.h"

CFontHandle* SpriteText_InheritedFont(CBaseSprite* element) {
    if (!element) return nullptr;
    CEngineState* engine = element->GetEngine();
    CFontPool* pool = engine ? engine->m_fontPool : nullptr;
    if (!pool) return nullptr;
    CBaseSprite* owner = element;
    while (owner && !owner->m_font) owner = owner->m_parent;
    if (!owner) {
        return pool->GetFont(Font_GetBaseName(), Font_GetDefaultSize(), Font_GetDefaultUnit(),
                             Font_GetDefaultStyle(), 1);
    }
    const WChar* family = nullptr;
    int size = 0;
    int sizeKind = 0;
    int style = 0;
    for (CBaseSprite* e = owner; e; e = e->m_parent) {
        const SpriteFont* font = e->m_font;
        if (!font) continue;
        if (!family && font->family[0]) family = font->family;
        // Size and its kind travel together, so a record with size 0 gives neither and the search
        // goes on.
        if (size == 0 && font->size != 0) {
            size = font->size;
            sizeKind = font->sizeKind;
        }
        if (style == 0 && font->style != 0) style = font->style;
    }
    if (!family) family = Font_GetBaseName();
    if (size == 0) {
        size = Font_GetDefaultSize();
        sizeKind = Font_GetDefaultUnit();
    }
    if (style == 0) style = 1;
    return pool->GetFont(family, size, sizeKind, style,
                         static_cast<uint32_t>(owner->m_font->autoFlag));
}
