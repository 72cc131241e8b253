#pragma once
// A list of settings carried in one text, "name:value;name:value", as a
// button's state entries and a combo box row's state references hold them.

class CBaseSprite;

// Sets each pair on the element through its own SetProperty (not applied),
// in order; a name without a value ends the list.
void Sprite_ApplyPropertyList(CBaseSprite* sprite, const char* text);
