#pragma once
// What the SVG worker does with a request's document before the renderer
// is given it (svg_wire.h, svg_prepare.h): the document prepared with the
// pictures the request carries, or the list of the pictures it names when
// it carries none and the document names some. Built into the worker, and
// into the engine's graphics library for the fuzz target that reads it as
// the worker does; the engine never calls it on its own pictures.
#include <cstddef>
#include <cstdint>
#include <string>

#include "graphics/codec/svg_prepare.h"

enum class SvgWorkerPrepared {
    kReady,          // out: the text the renderer is given
    kNeedsPictures,  // out: the list of the pictures it names (svg_wire.h's entries)
    kRefused,        // why says why (kNoMemory too)
};

// pictures (picturesBytes) must be svg_wire.h's entries, found well formed
// (SvgWire_ReadRequest did); withPictures says whether the request carries
// them.
SvgWorkerPrepared SvgWorkerDocument_Prepare(const char* document, size_t documentBytes,
                                            bool withPictures, const char* pictures,
                                            size_t picturesBytes, std::string* out,
                                            SvgRefusal* why);

// What the renderer is given for a request.
enum class SvgWorkerUse {
    kDrawing,  // the document with its pictures written in
    // Its own size only: every picture reference dropped (refused as the
    // drawing would be), since the size does not depend on them.
    kSize,
};
// The same, the renderer's text handed over as a block of its own
// (*text, *textBytes; Mem_Free) and the list into list: the text of a
// document with large pictures is megabytes, made once.
SvgWorkerPrepared SvgWorkerDocument_PrepareFor(SvgWorkerUse use, const char* document,
                                               size_t documentBytes, bool withPictures,
                                               const char* pictures, size_t picturesBytes,
                                               char** text, int64_t* textBytes, std::string* list,
                                               SvgRefusal* why);
