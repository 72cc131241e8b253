#pragma once
// What the device needs to know about a font to render text: its line
// height, the width of a text in it, and the shell font behind it. The font
// family fills this table when it starts; until then no font measures
// anything and the device renders no text.
#include <cstdint>

#include "platform/text/wstr.h"

struct PlatformFont;

struct DeviceFontAccess {
    int64_t (*LineHeight)(PlatformFont* font);
    int64_t (*TextWidth)(PlatformFont* font, const WChar* text, int64_t count);
    void* (*ShellFont)(PlatformFont* font);
};

// Installs the table (copied); entries left null answer 0 or null.
void Device_SetFontAccess(const DeviceFontAccess& access);
const DeviceFontAccess& Device_FontAccess();
