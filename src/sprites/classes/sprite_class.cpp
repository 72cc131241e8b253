/*
 * Finishes each newly made element for the class factories, deleting any that cannot be completed.
 */
#include "sprites/classes/sprite_class.h"

#include "sprites/base/base_sprite.h"

CBaseSprite* SpriteClass_Finish(CBaseSprite* element) {
    if (element && (!element->IsWhole() || !element->AllocHandlerSlots())) {
        delete element;
        return nullptr;
    }
    return element;
}
