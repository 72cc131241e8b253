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
//   without an internal subset (and without a ">" in a quoted literal: the
//   worker's reader ends a declaration at its first ">");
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
//   precision) or exactly;
// - the rest of the document is one the worker's XML reader takes as that
//   root's content, plainly: characters XML allows, references only of
//   "&amp;", "&lt;", "&gt;", "&quot;" and characters' numbers, every
//   element closed in turn (at most kSvgRootMostDepth deep, each with at
//   most kSvgRootMostBodyAttributes quoted, distinct attributes), no
//   declaration inside it, and nothing after it but white space, comments
//   and instructions. A document the worker refuses is no picture of any
//   size: a size claimed for it would be a picture that never shows.
// Anything else claims nothing: the caller measures the document instead.
// The document may still fail in the worker for other reasons (what it
// draws, what its references or pictures come to), as any picture may.
//
// The reading is bounded: at most kSvgRootScanBytes from the start for the
// prologue and the root's start tag, at most kSvgRootMostAttributes
// attributes and kSvgRootMostPrologue comments, instructions and
// declarations before it. The rest of the document is read once, in order,
// with the names of the open elements kept (kSvgRootMostDepth of them), and
// once more by the search for style elements.
#include <cstdint>

constexpr int64_t kSvgRootScanBytes = int64_t{64} << 10;
constexpr int kSvgRootMostAttributes = 256;
constexpr int kSvgRootMostPrologue = 64;
constexpr int64_t kSvgRootMostSide = 100000;
constexpr int kSvgRootMostDepth = 128;
constexpr int kSvgRootMostBodyAttributes = 64;

// True with the size in whole pixels when the root claims one as above;
// false (width and height left as they were) otherwise. text need not end
// with a 0 byte.
bool SvgCodec_RootSize(const char* text, int64_t length, int64_t* width, int64_t* height);
