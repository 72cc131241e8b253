/*
 * Registers the sub-item class under its tag with an empty attribute table, and gives each new
 * sub-item its fixed flags.
 */
#include "sprites_ext/list_item/sprite_sub_item.h"

SPRITE_CLASS_DEFINE(CSpriteSubItem, CBaseSprite, "sub-item")

const SpritePropertyEntry CSpriteSubItem::kPropertyTable[] = {
    {nullptr, 0, SpritePropertyAccessor(), 0},
};

CSpriteSubItem::CSpriteSubItem(CEngineState* engine) : CBaseSprite(engine) {
    m_flags = kSpriteFlagVisible | kSpriteFlagActive | kSpriteFlagEnable | kSpriteFlagFrame;
}
