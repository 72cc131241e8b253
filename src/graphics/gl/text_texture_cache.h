#pragma once
// The GL renderer's cache of rendered text: at most 256 textures holding at
// most kTextTextureBytes together, each holding one text in one colour and
// font (or, for a large one, the part of its picture that shows), replaced
// least recently used. A text is rendered by the shell once and drawn from
// its texture afterwards. The bytes bound the cache whatever sizes and
// lengths pages give their texts: 256 lines of a large font as wide as a
// texture may be would otherwise hold gigabytes.
#include <cstdint>

#include "platform/text/wstr.h"

struct GfxDevice;
struct PlatformFont;

struct TextTextureEntry {
    uint32_t texture;         // GL texture name, 0 = free entry
    uint64_t stamp;           // text stamp at the last hit or fill
    WChar* text;              // owned copy of exactly the drawn units, terminated
    int64_t color;            // ARGB text colour
    PlatformFont* font;       // compared together with the id
    int16_t fontId;
    uint16_t textWidth;       // pixel size of the rendered text
    uint16_t textHeight;
    uint16_t textureWidth;    // power-of-two size when the device needs it, else 0
    uint16_t textureHeight;
    int16_t extraWidth;       // pixels added to the measured width
    uint32_t bytes;           // what the texture holds (one byte a texel)
    // The application charged for the texture and the copy of the text: the
    // one whose element drew it first.
    int32_t app;
    uint64_t charged;
    // 1 when the entry holds a part of a large text's picture: where it lies
    // in the picture and its size (the text size above, once drawn).
    uint8_t part;
    int32_t partX;
    int32_t partY;
    uint16_t partWidth;
    uint16_t partHeight;
};

constexpr int kTextTextureCount = 256;
constexpr uint64_t kTextTextureBytes = uint64_t{16} << 20;
// The largest text picture kept whole: a full table of them fits the bytes,
// so the texts a screen shows never push each other out. Of a larger
// picture (a line in a huge font is megapixels of which a screen shows a
// few rows) only the part that shows is made and kept, its edges on a grid
// of kTextPartGrid pixels of the picture, so that the part stays while its
// text moves a little against what shows.
constexpr uint64_t kTextPictureWholeBytes = kTextTextureBytes / kTextTextureCount;
constexpr int64_t kTextPartGrid = 64;
// The bytes the cache's textures hold now.
uint64_t GLDevice_TextTextureBytes();

struct TextTextureCache {
    TextTextureEntry entries[kTextTextureCount];
};

TextTextureCache* GLDevice_TextCache();

// Index of the entry for the text (length units) in the colour and font:
// found, or made by rendering the text through the shell into a free or the
// least recently used entry. A new entry is charged to the acting
// application, its picture while it is rendered and its texture and text
// for as long as it is kept; -1 for a null text, or a text whose picture or
// texture does not fit in that application's memory (nothing is made).
int GLDevice_GetTextTexture(const WChar* text, int64_t length, uint32_t color, PlatformFont* font,
                            GfxDevice* device, int64_t extraWidth);
// The entry to draw the text with at (x, y) on the device: its whole
// picture, kept whole when small enough to fit a texture (or bent), else
// the part of the picture that meets the device's clip right of device x
// `from` (at most as wide as a texture: the rest of what shows is the part
// asked for next, from where this one ends), found or made like the whole
// one. -1 when nothing of a large picture shows there, or as
// GLDevice_GetTextTexture answers.
int GLDevice_GetShownTextTexture(int64_t x, int64_t y, const WChar* text, int64_t length,
                                 uint32_t color, PlatformFont* font, GfxDevice* device,
                                 int64_t extraWidth, int64_t from = INT64_MIN);
// The entry of a text about to show: its whole picture, found or made, when
// it is kept whole; -1 for a large one, made only when it is drawn.
int GLDevice_PrepareTextTexture(const WChar* text, int64_t length, uint32_t color,
                                PlatformFont* font, GfxDevice* device, int64_t extraWidth);
// Deletes every text texture and text copy and forgets the maximum texture
// size and the power-of-two answer; the stamp keeps counting.
void GLDevice_ReleaseTextTextures();

// Draws the text's entry (GLDevice_GetShownTextTexture's) at (x, y): flat,
// or bent when the device bends text.
void GLDevice_DrawTextTexture(int64_t x, int64_t y, const WChar* text, int64_t length,
                              uint32_t color, PlatformFont* font, GfxDevice* device,
                              int64_t extraWidth);
