#pragma once
// The third-party SVG renderer's own work: a document parsed, its size, and
// its drawing at a size into pixels. The SVG worker (svg_worker_main.cpp)
// does this for the engine in a process of its own under the system's
// limits; the engine never calls these on a page's document in its own
// process (its tests and benchmarks do, to hold the worker's pixels against
// the library's own). Only the renderer and the standard library are used
// here, so that the worker is built without the engine's libraries.
#include <cstddef>
#include <cstdint>

struct _RsvgHandle;

// The document as the renderer reads it, or null when it does not take it.
// No base address is given: the renderer loads nothing the document names.
_RsvgHandle* SvgRaster_Parse(const char* data, size_t length);
void SvgRaster_Free(_RsvgHandle* handle);
// The document's size in whole pixels: its width and height when they are
// absolute lengths, else its view box; false when it has neither, or a side
// rounds below 1 or reaches a billion.
bool SvgRaster_Size(_RsvgHandle* handle, int64_t* width, int64_t* height);
// Draws the document, whose own size is docWidth x docHeight, scaled to
// width x height into rgba (width x height x 4 bytes, rows top first), on
// transparent white (bytes 255, 255, 255, 0): each pixel's bytes read red,
// green, blue, alpha, premultiplied as the renderer leaves them. A document
// that fails part-way keeps what was drawn before. false when no drawing
// surface could be made over rgba.
bool SvgRaster_Draw(_RsvgHandle* handle, int64_t docWidth, int64_t docHeight, int width,
                    int height, uint8_t* rgba);
