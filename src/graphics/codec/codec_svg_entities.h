#pragma once
// The entities an SVG document declares in its own document type (an
// internal subset, as some drawing programs write for their name spaces and
// styles), expanded here so that what the renderer draws is what the
// pre-check counts: given the document with its entities already expanded
// and no declarations left, the renderer expands nothing by itself, and
// elements that entities would multiply are all there to be counted.
#include <string>
#include <string_view>

enum class SvgSubset {
    kNone,         // no internal subset: nothing to expand
    kExpanded,     // out holds the document without its type declaration, expanded
    kUnsupported,  // declarations or references this reading does not take
    kTooLarge,     // the expansion passes kSvgMaxDocumentBytes
    kMalformed,    // the prolog or the subset cannot be read to its end: no document
};

// Expands the general entities of the document's internal subset (internal
// ones; character references in their values resolved as they are
// declared) in its content and attribute values, and leaves the type
// declaration out. Parameter entities, external entities and attribute
// defaults are not taken (kUnsupported): their effect on the drawing cannot
// be reproduced here. A comment, processing instruction, literal or
// declaration of the prolog or the subset that is not closed ends the
// reading as no document (kMalformed): every step of the reading moves on.
SvgSubset SvgEntities_Expand(std::string_view text, std::string* out);
