#pragma once
// SVG documents the SVG worker's tests share: pictures a page may well
// have, and documents that each stopped the engine (a crash, a stack
// overflow, seconds to minutes of one draw, more memory than the ceiling)
// while the renderer ran in the engine's own process.
#include <string>
#include <vector>

namespace testsupport {

struct SvgRow {
    const char* name;
    std::string document;
    // What a hostile document does to the renderer: "crash" (a panic or a
    // stack overflow), "time" (CPU time), "memory", "heavy" (time and memory
    // alike: the worker's CPU or address-space limit, whichever comes first).
    const char* kind = "";
};

// Shapes, gradients, paths, strokes, references ("use"), patterns, clips,
// masks, a filter, and a picture embedded by reference: "dot.png" beside the
// document (SvgDotPng) in the row named "embedded picture".
std::vector<SvgRow> SvgOrdinaryRows();
// A 4 x 2 PNG picture, green.
std::string SvgDotPng();
// A picture embedded as a data: address, one row for each kind the renderer
// decodes by a decoder of its own: PNG, JPEG, GIF, BMP, another SVG
// document, XPM, XBM (64 x 48, the picture at 8, 8, 40 x 32).
std::vector<SvgRow> SvgEmbeddedRows();
// The documents that stopped the engine, each at most a few megabytes.
std::vector<SvgRow> SvgHostileRows();

}  // namespace testsupport
