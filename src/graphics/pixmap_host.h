#pragma once
// What pixmaps and the image cache need of the engine that owns them. The
// engine lives in a higher layer, so it hands graphics this record (filled in
// at start-up and kept current) instead of graphics reaching up for it.
#include <cstdint>

#include "platform/wstr.h"

class CPixmapMan;

struct PixmapHost {
    // The set of live pixmaps, or null before the engine made it.
    CPixmapMan* liveImages;
    // Colour filter applied to every image read (0 for none; low 24 bits
    // 0xFFFFFF for grey, otherwise a hue).
    uint32_t colorize;
    // The active level table of channel 0 R, 1 G, 2 B, or null; may be null.
    const uint8_t* (*GetLevelLUT)(PixmapHost* host, int channel);
    // Stores the low and high level colours and rebuilds the tables; may be null.
    void (*SetColorLevels)(PixmapHost* host, uint32_t low, uint32_t high);
    // Asks for a full repaint (the engine's paint flags |= 5); may be null.
    void (*RequestFullRepaint)(PixmapHost* host);
    // The engine's own data, for the callbacks.
    void* user;
};

// Maps a "file://" path into the current application's folder (1, the
// result in out) or answers 0 for other paths; installed by the page runtime.
using PixmapPathMapper = int (*)(const WChar* path, WChar* out, int64_t capacity);
void Pixmap_SetPathMapper(PixmapPathMapper mapper);
PixmapPathMapper Pixmap_GetPathMapper();
