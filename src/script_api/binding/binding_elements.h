#pragma once
// Class checks of the script functions bound to one element class.
#include "sprites/base/base_sprite.h"

// The element as the class of that name, or null. The class is tested by
// name over the element's class chain, and the object's own type is checked
// too: a stand-in for a class still to come can carry a real class's name in
// its chain without being that class.
template <class T>
T* Binding_As(CBaseSprite* element, const char* className) {
    if (!element || !element->IsKindOf(className)) return nullptr;
    return dynamic_cast<T*>(element);
}
