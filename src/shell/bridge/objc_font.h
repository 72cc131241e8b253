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
// The part (x, y, partWidth x partHeight) of the picture objC_DrawTextBitmap
// makes of the text at width x height, as a coverage image of its own (rows
// of partWidth rounded up to 4 bytes, partHeight rows), pixel for pixel
// what the whole picture holds there. Only the glyphs that reach the part
// are rendered, and a large glyph only where it meets it, so a part of a
// huge picture costs what the part shows. The picture may be up to 2^30
// pixels wide (the part up to 65535 a side): a line far wider than any
// screen still has the part a screen shows. Null for a part that is empty
// or not inside the picture, a size past those bounds, or no memory.
uint8_t* objC_DrawTextBitmapPart(const char* text, int64_t width, int64_t height, void* font,
                                 int64_t x, int64_t y, int64_t partWidth, int64_t partHeight);
// What text drawing has done since the process started: the pixels of the
// pictures made and of the glyphs rendered into them, the glyphs loaded
// from their fonts to be drawn, and the units of text laid out, to be
// measured or drawn. What text costs, for tests and benchmarks.
struct ShellTextWork {
    uint64_t pixelsRasterised;
    uint64_t glyphsLoaded;
    uint64_t unitsLaidOut;
};
ShellTextWork objC_TextWork();
int objC_GetFontScale();

// Puts the font and text functions above into a bridge table.
void ObjCFont_FillBridge(ObjCBridge& table);
// Resolves every family to these font files (the first is the font, the
// others stand in for missing glyphs) instead of asking fontconfig; an empty
// list goes back to fontconfig. Fonts made earlier keep their files. Returns
// the number of files that opened as fonts.
int ObjCFont_UseFontFiles(const std::vector<std::string>& paths);
