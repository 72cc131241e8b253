#pragma once
// The small records an element owns beside its fields: the font record, the
// effect record, the box record, the layout record, and the save record that
// brackets one element's drawing. Each is a plain block from the engine
// allocator, made on demand and freed with its element; the functions below
// make, copy and free them so every owner does it the same way.
#include <cstdint>

#include "platform/text/wstr.h"

// ---- Font record ----
// Units of the family, terminator included.
constexpr int kSpriteFontFamilyUnits = 32;

// Font style bits (0 = inherit).
enum : uint8_t {
    kSpriteFontPlain = 1,
    kSpriteFontBold = 2,
    kSpriteFontItalic = 4,
    kSpriteFontUnderline = 8,
};

struct SpriteFont {
    uint16_t size;                         // 0 = inherit
    uint8_t sizeKind;                      // handed to the font pool as the size unit
    uint8_t style;                         // kSpriteFont* bits, 0 = inherit
    WChar family[kSpriteFontFamilyUnits];  // empty = inherit
    int32_t autoFlag;                      // 1 when created
};

// A zeroed record with the auto flag 1; null when out of memory.
SpriteFont* SpriteFont_New();
// A copy of the record (null for null or out of memory).
SpriteFont* SpriteFont_Dup(const SpriteFont* font);
void SpriteFont_Free(SpriteFont* font);
// Copies the family, cut to the units the record holds and always
// terminated; a null family empties it. count < 0: up to the terminator.
void SpriteFont_SetFamily(SpriteFont* font, const WChar* family, int64_t count);

// ---- Effect record ----
enum : int64_t {
    kSpriteEffectShow = 0,
    kSpriteEffectHide = 1,
    kSpriteEffectMove = 2,
    kSpriteEffectIdle = 3,  // also the state value while nothing runs
};

struct SpriteEffectSetting {
    int64_t direction;       // 0 none, 1 left, 2 right, 3 top, 4 bottom, 5 deflate, 6 inflate
    int64_t curve;           // easing curve index
    int64_t duration;        // milliseconds
    int64_t distance;        // page units
    int64_t noClip;          // 1: the element is not clipped while the effect runs
    int64_t scaledDistance;  // pixels
};

struct SpriteEffectRecord {
    int64_t state;         // kSpriteEffect*: the running effect, or idle
    int32_t savedFrame;    // the element's frame flag when the effect started
    int32_t savedVisible;  // and its visible flag
    int64_t xOffset;       // current displacement of the element's drawing
    int64_t yOffset;
    int64_t startTime;                // clock milliseconds when the running effect started
    SpriteEffectSetting settings[3];  // show, hide, move
};

// A zeroed record in the idle state; null when out of memory.
SpriteEffectRecord* SpriteEffect_New();
// What a copied element gets: a new idle record with the show and hide
// settings of the source and no move settings (null for null).
SpriteEffectRecord* SpriteEffect_CopyForClone(const SpriteEffectRecord* source);
void SpriteEffect_Free(SpriteEffectRecord* effect);

// ---- Box record ----
enum : uint8_t {
    kSpriteBoxPixels = 0,
    kSpriteBoxPercent = 1,
    kSpriteBoxScreen = 2,  // "ce": of the smaller screen side
    kSpriteBoxParent = 3,  // "cp": of the smaller parent side
    kSpriteBoxAbsent = 4,
};

// Value order: left, top, width, height, right, bottom.
struct SpriteBoxRecord {
    int64_t values[6];     // units 1-3 stored multiplied by 512
    int64_t* accumulator;  // remainder accumulator during one computation, or null
    uint8_t units[6];
    int64_t parentExtent;  // scratch values of one computation
    int64_t screenSide;
    int64_t parentSide;
};

// A record with every value 0 and absent; null when out of memory.
SpriteBoxRecord* SpriteBox_New();
// A copy without the accumulator (null for null).
SpriteBoxRecord* SpriteBox_Dup(const SpriteBoxRecord* box);
void SpriteBox_Free(SpriteBoxRecord* box);

// ---- Layout record ----
// Margin and padding order: top, right, bottom, left.
struct SpriteLayoutRecord {
    char* type;       // owned layout-type text, or null
    int64_t columns;  // 1 when created
    int64_t rows;     // 1 when created
    int64_t margins[4];
    int64_t paddings[4];
};

SpriteLayoutRecord* SpriteLayout_New();
// A copy with its own type text (null for null).
SpriteLayoutRecord* SpriteLayout_Dup(const SpriteLayoutRecord* layout);
// Frees the type text and the record.
void SpriteLayout_Free(SpriteLayoutRecord* layout);

// ---- Draw save record ----
// Filled by BeginDraw, consumed by EndDraw: the canvas origin before the
// element, then (frame elements only) the clip before the element.
struct SpriteDrawSave {
    int64_t originX;
    int64_t originY;
    int64_t clipX;
    int64_t clipY;
    int64_t clipW;
    int64_t clipH;
};
