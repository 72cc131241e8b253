#pragma once
// The text an SVG document gives the renderer to lay out, measured before
// the renderer sees the document. Its text layout costs far more than
// linear time in the length of one text element (a long word most of all),
// and it cannot be interrupted once it runs: a document is refused on what
// it holds, never stopped part-way. The bounds leave labels, captions and
// paragraphs of a few hundred characters as they are.
#include <cstdint>
#include <string_view>

// Most characters (code points, white space included) one text element may
// hold, with its spans; most in all text elements of a document together,
// copies drawn through references counted; and the longest run of them
// without white space.
constexpr int64_t kSvgMaxElementText = 4096;
constexpr int64_t kSvgMaxDocumentText = 16384;
constexpr int64_t kSvgMaxTextRun = 1024;

enum class SvgTextVerdict {
    kWithinBounds,
    kTooMuchText,   // one of the bounds above is passed
    kUnmeasurable,  // the renderer would expand entities the document declares
                    // in a way not read here, so what it lays out is unknown
};

// What was counted: up to where a bound was first passed.
struct SvgTextMeasure {
    int64_t longestElement = 0;
    int64_t total = 0;
    int64_t longestRun = 0;
};

// Measures the character data (character references and the predefined
// entities counting one character each; character data sections counted
// too) inside every element named "text" (with any prefix) of document,
// exactly the bytes the renderer will be given. Reads only within the
// view and keeps no state per nesting level.
SvgTextVerdict SvgText_Measure(std::string_view document, SvgTextMeasure* measure);
// Code points in a UTF-8 text (bytes that do not continue a sequence).
int64_t SvgText_Characters(std::string_view text);
