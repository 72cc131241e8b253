#pragma once
// Pictures of the chart elements: a picture held through the image cache in
// a slot (the path shown, and a newer path waiting for its file to exist),
// the "path,top,middle" reference texts that name a bar picture with its cap
// heights, and the three-slice drawing of a bar picture whose top and bottom
// caps keep their height while the middle stretches. Shared by the bar and
// line chart and the scrolling bar chart. Main thread only.
#include <cstdint>

#include "graphics/pixmap/pixmap_pool.h"
#include "platform/text/wstr.h"

class CBaseSprite;
class CCanvas;
class CEngineState;
struct Bitmap;

struct ChartImageSlot {
    CPixmapObserver observer;
    WChar* current = nullptr;  // owned; the path the held picture belongs to
    WChar* pending = nullptr;  // owned; a newer path whose file may not exist yet
};

// A picture reference split into its path and up to two trailing integers.
// The path is everything before the first comma ("data:" addresses keep the
// comma in front of their payload); each integer is present or not.
struct ChartImageReference {
    char* path = nullptr;  // from Mem_Alloc; the caller frees it
    int64_t numbers[2] = {0, 0};
    int count = 0;  // how many integers followed the path (0..2)
};

// Splits text; false for a null text or when memory runs out.
bool ChartImage_ParseReference(const char* text, ChartImageReference* out);

// A new reference for the slot: the resolved path waits as the pending one
// (a reference that resolves to nothing, or to the path shown, leaves the
// slot as it is). Whether a new path was taken.
bool ChartImage_SetPath(CBaseSprite* owner, ChartImageSlot* slot, const char* path);
// Whether the slot names a picture (shown or waiting).
inline bool ChartImage_HasPath(const ChartImageSlot& slot) {
    return slot.current || slot.pending;
}
// Copies the paths, not the hold on the picture.
void ChartImage_CopyPaths(ChartImageSlot* to, const ChartImageSlot& from);
// Gives back the held picture and frees the paths.
void ChartImage_Release(CEngineState* engine, ChartImageSlot* slot);
// Adopts a pending path whose file exists (or any while none is shown),
// holds the picture in the cache and loads its pixels when missing: the
// bitmap to draw, or null while there is none.
Bitmap* ChartImage_Load(CEngineState* engine, ChartImageSlot* slot);

// Cap heights against a picture of height d: a top cap that leaves no room
// becomes 0; unless top + middle leave a bottom cap with a non-zero middle,
// the middle takes the rest (no bottom cap).
void ChartImage_NormaliseCaps(int64_t d, int64_t* top, int64_t* middle);

// The picture in three slices into the column (x, y, a, b): its top cap
// (cut to the column's height), its middle stretched over what the caps
// leave, and its bottom cap at the column's foot (cut to what the top cap
// leaves). Each slice takes the picture's full width, at alpha 255. The caps
// must be normalised.
void ChartImage_DrawThreeSlice(CCanvas* canvas, Bitmap* image, int64_t top, int64_t middle,
                               int64_t x, int64_t y, int64_t a, int64_t b);
