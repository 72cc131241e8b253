#pragma once
// The shell's fonts and text on FreeType: fonts made by family name and pixel
// size, text measured as glyph advances plus kerning, and text drawn into
// 8-bit coverage images. A character the family's font lacks is taken from
// the next font that has it, so Chinese sits next to Latin in one line.
//
// A unit is a character (no surrogate pairing), control characters take no
// room, and a character no font has shows the font's missing-glyph box.
#include <cstdint>
#include <string>
#include <vector>

struct ObjCBridge;

// A font of the family at the pixel size; a family the machine lacks gives
// the default family at that size. Never null.
void* objC_FontCreate(int size, const char* name);
void objC_FontRelease(void* font);
// Width in whole pixels (truncated) of the units set on one line.
int objC_GetTextWidth(void* font, const char16_t* text, int count);
// Height in whole pixels of one line holding the units.
int objC_GetTextHeight(void* font, const char16_t* text, int count);
// A new zeroed coverage image (Mem_Alloc; the caller Mem_Frees it) of rows of
// the width rounded up to 4 bytes, height rows, top row first, with the text
// centred in the width on one line; null for a size below 1 or no memory.
uint8_t* objC_DrawTextBitmap(const char* text, int64_t width, int64_t height, void* font);
int objC_GetFontScale();

// Puts the font and text functions above into a bridge table.
void ObjCFont_FillBridge(ObjCBridge& table);
// Resolves every family to these font files (the first is the font, the
// others stand in for missing glyphs) instead of asking fontconfig; an empty
// list goes back to fontconfig. Fonts made earlier keep their files. Returns
// the number of files that opened as fonts.
int ObjCFont_UseFontFiles(const std::vector<std::string>& paths);
