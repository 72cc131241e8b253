#pragma once
// CSpriteSubItem (tag "sub-item"): the expandable tail of a list item. It
// has no attributes and no behaviour of its own; it exists so that a list
// item can tell its sub-items (stacked after the head along the item's
// direction, shown while the item is expanded) from its head children by
// class. It clips its children.
#include "sprites/base/base_sprite.h"
#include "sprites/classes/sprite_class.h"

class CSpriteSubItem : public CBaseSprite {
    SPRITE_CLASS(CSpriteSubItem)
public:
    // Flags visible, active, enable and frame.
    explicit CSpriteSubItem(CEngineState* engine);
    CSpriteSubItem(const CSpriteSubItem& source) = default;
};
