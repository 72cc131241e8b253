#pragma once
// Fonts made by the shell, wrapped in a small record that caches the line
// height; the process-wide base font name and default font size.
//
// Every function here accepts a null font: it measures as 0 and draws
// nothing, which is what a font that could not be made must do.
#include <cstdint>

#include "platform/text/wstr.h"

struct PlatformFont {
    uint16_t id;           // from a wrapping process-wide counter; text textures key on it
    int16_t size;          // pixel size asked of the shell (0 became 20)
    uint8_t style;         // kept for the pool key; the shell is not told
    void* platformFont;    // the shell's handle (objC_FontCreate)
    int64_t lineHeight;    // 0 until first asked, then the height of "L"
};

// A new font of the family (UTF-16) at a pixel size; size 0 means 20. Null
// only when the record cannot be allocated.
PlatformFont* Font_Create(const WChar* name, int size, int style);
// Releases the shell font and frees the record; null-safe.
void Font_Free(PlatformFont* font);
int Font_GetSize(const PlatformFont* font);
// Width in pixels of the first count units (negative: the whole string).
int64_t Font_TextWidth(const PlatformFont* font, const WChar* text, int64_t count);
// Height of one line, asked of the shell once per font.
int64_t Font_LineHeight(PlatformFont* font);

// The family used where nothing up an element's tree names one: at most 31
// units, initially "REDIRUZEDU".
const WChar* Font_GetBaseName();
void Font_SetBaseName(const WChar* name);

// The font used where nothing up an element's tree gives a size: 12 pixels,
// unit 0, style 0 at start; scripts change the size.
uint16_t Font_GetDefaultSize();
void Font_SetDefaultSize(uint16_t size);
uint8_t Font_GetDefaultUnit();
uint8_t Font_GetDefaultStyle();

// The page scale factor that scaled pixel sizes are multiplied by. The layer
// that owns the factor installs a function answering it; until then it is 1.
void Font_SetPageScaleSource(float (*source)());
float Font_GetPageScale();
