#include "sprites/label/sprite_text.h"

#include "platform/str.h"

int SpriteText_ParseHAlign(const char* text, uint32_t* code) {
    if (!text || !text[0]) return 0;
    if (Str_ICmp(text, "center") == 0)
        *code = kTextAlignCenter;
    else if (Str_ICmp(text, "left") == 0)
        *code = kTextAlignLeft;
    else if (Str_ICmp(text, "right") == 0)
        *code = kTextAlignRight;
    return 1;
}

int SpriteText_ParseVAlign(const char* text, uint32_t* code) {
    if (!text || !text[0]) return 0;
    if (Str_ICmp(text, "center") == 0)
        *code = kTextAlignCenter;
    else if (Str_ICmp(text, "top") == 0)
        *code = kTextAlignTop;
    else if (Str_ICmp(text, "bottom") == 0)
        *code = kTextAlignBottom;
    return 1;
}

int64_t SpriteText_AlignX(uint32_t hAlign, int64_t width, int64_t textWidth) {
    if (hAlign == kTextAlignCenter) return (width - textWidth - 1) / 2;
    if (hAlign == kTextAlignRight) return width - textWidth;
    return 0;
}

int64_t SpriteText_AlignY(uint32_t vAlign, int64_t height, int64_t textHeight) {
    if (vAlign == kTextAlignCenter) return (height - textHeight) / 2;
    if (vAlign == kTextAlignBottom) return height - textHeight;
    return 0;
}
