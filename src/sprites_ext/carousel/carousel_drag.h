#pragma once
// Redrawing a carousel at once while a finger drags it, on the software
// renderer: at the start of the drag the page behind the carousel is
// captured into a bitmap of the carousel's size, and every move then draws
// only the carousel's screen rectangle (the captured background, the
// carousel, the overlays of its ancestors) and flushes that rectangle,
// instead of repainting the page. In GL mode, or without the engine's screen
// canvas, a move only invalidates and the next frame repaints.
#include <cstdint>

class CBaseSprite;
struct Bitmap;

// Makes the bitmap when needed (the screen canvas's format, the element's
// size) and fills it with what lies behind the element. Nothing in GL mode
// or without the engine's screen canvas.
void CarouselDrag_CaptureBackground(CBaseSprite* element, Bitmap** background);
// Frees the bitmap and sets it to null.
void CarouselDrag_FreeBackground(Bitmap** background);
// Draws the element now over its captured background, its screen position
// being (originX, originY): the device origin is there when its OnDraw
// runs. Without a background (GL mode, no capture) it invalidates instead.
void CarouselDrag_DrawNow(CBaseSprite* element, Bitmap* background, int64_t originX,
                          int64_t originY);
