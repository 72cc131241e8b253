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

    // Graphics. The paint bracket and Flip do nothing without a shell;
    // DrawTextBitmap answers null (no image): a new zero-filled 8-bit
    // coverage image, rows of the width rounded up to 4 bytes, top row first,
    // the text centred; the caller frees it with Mem_Free.
    void* (*BeginPaint)(void* bracket, const void* area) = nullptr;
    void (*EndPaint)(void* bracket, const void* area) = nullptr;
    void (*Flip)(int64_t x, int64_t y, int64_t w, int64_t h) = nullptr;
    uint8_t* (*DrawTextBitmap)(const char* utf8, int64_t width, int64_t height,
                               void* font) = nullptr;

    // Fonts and text. A font is an opaque handle the shell makes and frees;
    // widths and heights are whole pixels of UTF-16 units set on one line.
    void* (*FontCreate)(int pixelSize, const char* familyUtf8) = nullptr;
    void (*FontRelease)(void* font) = nullptr;
    int (*GetTextWidth)(void* font, const char16_t* text, int count) = nullptr;
    int (*GetTextHeight)(void* font, const char16_t* text, int count) = nullptr;
    int (*GetFontScale)() = nullptr;
};

// The installed table; never null.
const ObjCBridge& ObjC();
// Installs a table; entries left null fall back to the fixed answers.
void ObjC_Install(const ObjCBridge& table);
// Back to the fixed answers (tests).
void ObjC_Reset();
