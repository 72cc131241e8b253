#pragma once
// The size an SVG document gives itself, read from the bytes of its root
// element without the renderer: a page that asks for a picture's size as it
// sets it gets it at once, while the drawing is still made aside.
//
// Only what is plain enough to be sure of is claimed, so that a claimed size
// is always the one the SVG worker measures for the same document (its width
// and height when both are absolute lengths, else its view box, each
// rounded to whole pixels):
// - the document starts with its root element, before which there may be
//   a byte order mark, the XML declaration, comments, processing
//   instructions other than style sheets and a document type declaration
//   without an internal subset;
// - the root is an unprefixed "svg" element in the SVG namespace (its
//   default namespace declared on it), its attributes well formed, none
//   repeated, none holding a reference ("&") or "<";
// - its "width" and "height" are both plain numbers of pixels ("48",
//   "12.5", "30px": digits, an optional fraction, an optional "px"), or both
//   absent with a "viewBox" of four plain numbers (the last two positive)
//   separated by white space or a comma;
// - it has no "style" attribute, and nothing in the document may style it
//   (no style element, no style sheet instruction);
// - each side rounds to at least 1 and at most kSvgRootMostSide pixels, the
//   same whole number whether read as the renderer reads numbers (single
//   precision) or exactly.
// Anything else claims nothing: the caller measures the document instead.
// The root's attributes say nothing about the rest of the document, which
// the renderer may still refuse.
//
// The reading is bounded: at most kSvgRootScanBytes from the start for the
// prologue and the root's start tag, at most kSvgRootMostAttributes
// attributes and kSvgRootMostPrologue comments, instructions and
// declarations before it; nothing nests there. The search for style
// elements reads the document once.
#include <cstdint>

constexpr int64_t kSvgRootScanBytes = int64_t{64} << 10;
constexpr int kSvgRootMostAttributes = 256;
constexpr int kSvgRootMostPrologue = 64;
constexpr int64_t kSvgRootMostSide = 100000;

// True with the size in whole pixels when the root claims one as above;
// false (width and height left as they were) otherwise. text need not end
// with a 0 byte.
bool SvgCodec_RootSize(const char* text, int64_t length, int64_t* width, int64_t* height);
