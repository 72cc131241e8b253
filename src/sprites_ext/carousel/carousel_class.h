#pragma once
// Class tests of the carousels: an element is taken as an item class only
// when that class's own node is in its class chain. A class name alone is
// not enough to cast on: stand-ins and other classes may answer it.
#include "sprites/base/base_sprite.h"

template <class T>
T* Carousel_As(CBaseSprite* element) {
    if (!element) return nullptr;
    for (const SpriteClassNode* node = element->GetClassInfo(); node; node = node->parent) {
        if (node == &T::kClassNode) return static_cast<T*>(element);
    }
    return nullptr;
}

// Whether an item may join owner's row: it is not owner itself nor one of
// its ancestors (the parent chain would loop).
bool Carousel_CanHold(CBaseSprite* owner, const CBaseSprite* item);
// Makes owner the parent of an item kept outside the child list: the item
// first leaves the child list of its old parent, when that parent is still
// alive (a removed item keeps a parent pointer that may have died), so no
// tree deletes it besides its carousel.
void Carousel_Adopt(CBaseSprite* owner, CBaseSprite* item);
