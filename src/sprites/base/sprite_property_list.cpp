#include "sprites/base/sprite_property_list.h"

#include "platform/base/mem.h"
#include "platform/text/str.h"
#include "sprites/base/base_sprite.h"

void Sprite_ApplyPropertyList(CBaseSprite* sprite, const char* text) {
    // On a copy: the setters may replace the entry that holds the text.
    MemPtr<char> copy(Str_Dup(text));
    if (!copy) return;
    char* cursor = copy.get();
    while (*cursor) {
        char* name = cursor;
        char* colon = name;
        while (*colon && *colon != ':') ++colon;
        if (!*colon) return;  // a name without a value ends the list
        *colon = 0;
        char* value = colon + 1;
        char* end = value;
        while (*end && *end != ';') ++end;
        const bool last = *end == 0;
        *end = 0;
        sprite->SetProperty(name, value, 0);
        if (last) return;
        cursor = end + 1;
    }
}
