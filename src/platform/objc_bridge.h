#pragma once
// The road from the engine to the device: the shell's objC_ bridge functions,
// reached through a table that the shell installs at start-up (the platform
// layer cannot link upwards). Until a shell installs one, every entry answers
// the fixed value a device without that feature would give, so the engine and
// its tests run without a shell.
#include <cstdint>

struct ObjCBridge {
    // UTF-8 path of the application root folder, without a trailing separator.
    const char* (*GetDocumentPath)();

    // Fonts and text. A font is an opaque handle the shell makes and frees;
    // widths and heights are whole pixels of UTF-16 units set on one line.
    void* (*FontCreate)(int pixelSize, const char* familyUtf8);
    void (*FontRelease)(void* font);
    int (*GetTextWidth)(void* font, const char16_t* text, int count);
    int (*GetTextHeight)(void* font, const char16_t* text, int count);
    // New zeroed 8-bit coverage image (Mem_Alloc; the caller Mem_Frees it):
    // rows of the width rounded up to 4 bytes, top row first; null when none.
    uint8_t* (*DrawTextBitmap)(const char* textUtf8, int width, int height, void* font);
    int (*GetFontScale)();
};

// The installed table; never null.
const ObjCBridge& ObjC();
// Installs a table; entries left null fall back to the fixed answers.
void ObjC_Install(const ObjCBridge& table);
// Back to the fixed answers (tests).
void ObjC_Reset();
