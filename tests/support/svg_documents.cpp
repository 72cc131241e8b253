/*
 * Builds the SVG test documents as strings in memory, reading nothing from disk. Svg wraps a body
 * in a sized root element, Hex and DataAddress make colour digits and data: addresses, and the
 * three row builders assemble ordinary, hostile and embedded-picture documents from them. Hostile
 * documents are generated by loops, so each stays modest text while forcing deep nesting, huge
 * counts or huge areas.
 */
#include "support/svg_documents.h"

#include "platform/base/mem.h"
#include "platform/text/base64.h"
#include "support/image_fixtures.h"

namespace testsupport {

namespace {

// The xlink namespace lets rows use either xlink:href or plain href; the root has no viewBox, so
// rows that need one write out their own root element.
std::string Svg(const std::string& body, int width = 64, int height = 48) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" "
           "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"" +
           std::to_string(width) + "\" height=\"" + std::to_string(height) + "\">" + body +
           "</svg>";
}

// Six lowercase hex digits of the low 24 bits, most significant first, as a #rrggbb colour needs:
// shift runs 20, 16, ... 0. Example: Hex(97) is "000061".
std::string Hex(unsigned value) {
    const char digits[] = "0123456789abcdef";
    std::string out;
    for (int shift = 20; shift >= 0; shift -= 4) out += digits[(value >> shift) & 15];
    return out;
}

// If encoding gives null, the address keeps its prefix with an empty payload; for image/png the
// result reads "data:image/png;base64,<text>".
std::string DataAddress(const char* type, const std::string& bytes) {
    MemPtr<char> encoded(Base64_Encode(bytes.data(), static_cast<int64_t>(bytes.size())));
    return std::string("data:") + type + ";base64," + (encoded ? encoded.get() : "");
}

}  // namespace

// Nothing here writes this file; the "embedded picture" row refers to it by the relative name
// dot.png, once through xlink:href and once through href.
std::string SvgDotPng() { return EncodeSolidPng(4, 2, 0, 200, 0); }

// Each row exercises one family of features at the default 64 x 48 size, and none sets a kind.
std::vector<SvgRow> SvgOrdinaryRows() {
    return {
        {"shapes",
         Svg("<rect x=\"4\" y=\"4\" width=\"20\" height=\"14\" fill=\"#c00\"/>"
             "<circle cx=\"40\" cy=\"20\" r=\"12\" fill=\"#06c\" fill-opacity=\".6\"/>"
             "<ellipse cx=\"20\" cy=\"36\" rx=\"16\" ry=\"6\" fill=\"none\" stroke=\"#000\"/>"
             "<polygon points=\"50,40 62,46 44,46\" fill=\"#fc0\"/>"
             "<line x1=\"0\" y1=\"47\" x2=\"64\" y2=\"30\" stroke=\"#393\" stroke-width=\"2\"/>")},
        {"gradients",
         Svg("<defs><linearGradient id=\"l\" x2=\"1\" y2=\"1\"><stop offset=\"0\" "
             "stop-color=\"#f00\"/><stop offset=\".5\" stop-color=\"#ff0\" stop-opacity=\".5\"/>"
             "<stop offset=\"1\" stop-color=\"#00f\"/></linearGradient><radialGradient id=\"r\" "
             "cx=\".3\" cy=\".3\" r=\".7\" spreadMethod=\"reflect\"><stop offset=\"0\" "
             "stop-color=\"#fff\"/><stop offset=\"1\" stop-color=\"#063\"/></radialGradient></defs>"
             "<rect width=\"64\" height=\"24\" fill=\"url(#l)\"/><circle cx=\"32\" cy=\"34\" "
             "r=\"13\" fill=\"url(#r)\"/>")},
        {"paths",
         Svg("<path d=\"M4 40 C 10 4, 30 4, 34 24 S 58 44, 60 8\" fill=\"none\" stroke=\"#309\" "
             "stroke-width=\"3\" stroke-linecap=\"round\" stroke-dasharray=\"6 3\"/>"
             "<path d=\"M8 8 h12 v12 h-12 z M30 30 a10 6 30 1 0 20 0 z\" fill=\"#f60\" "
             "fill-rule=\"evenodd\" stroke=\"#000\" stroke-linejoin=\"bevel\"/>"
             "<polyline points=\"2,46 12,30 22,44 32,28\" fill=\"none\" stroke=\"#0aa\"/>")},
        {"embedded picture",
         Svg("<rect width=\"64\" height=\"48\" fill=\"#eee\"/><image x=\"8\" y=\"8\" "
             "width=\"40\" height=\"20\" xlink:href=\"dot.png\" preserveAspectRatio=\"none\"/>"
             "<image x=\"30\" y=\"30\" width=\"16\" height=\"8\" href=\"dot.png\" "
             "opacity=\".5\"/>")},
        {"references",
         Svg("<defs><g id=\"star\"><path d=\"M5 0 L6 4 L10 4 L7 6 L8 10 L5 8 L2 10 L3 6 L0 4 "
             "L4 4 Z\" fill=\"#d90\" stroke=\"#630\" stroke-width=\".5\"/></g></defs>"
             "<use xlink:href=\"#star\" x=\"2\" y=\"2\"/><use xlink:href=\"#star\" x=\"20\" "
             "y=\"12\" transform=\"scale(1.5)\"/><use href=\"#star\" x=\"40\" y=\"30\" "
             "transform=\"rotate(15 45 35)\"/>")},
        {"pattern, clip and mask",
         Svg("<defs><pattern id=\"p\" width=\"8\" height=\"8\" patternUnits=\"userSpaceOnUse\">"
             "<rect width=\"4\" height=\"4\" fill=\"#900\"/><circle cx=\"6\" cy=\"6\" r=\"2\" "
             "fill=\"#090\"/></pattern><clipPath id=\"c\"><circle cx=\"20\" cy=\"24\" "
             "r=\"18\"/></clipPath><mask id=\"m\"><rect width=\"64\" height=\"48\" "
             "fill=\"#fff\"/><circle cx=\"48\" cy=\"24\" r=\"8\" fill=\"#000\"/></mask></defs>"
             "<rect width=\"40\" height=\"48\" fill=\"url(#p)\" clip-path=\"url(#c)\"/>"
             "<rect x=\"32\" width=\"32\" height=\"48\" fill=\"#369\" mask=\"url(#m)\"/>")},
        {"blurred shadow and a view box",
         "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 32 24\" width=\"64\" "
         "height=\"48\"><defs><filter id=\"s\" x=\"-20%\" y=\"-20%\" width=\"140%\" "
         "height=\"140%\"><feGaussianBlur stdDeviation=\"1.5\"/><feOffset dx=\"1\" dy=\"1\"/>"
         "</filter></defs><rect x=\"6\" y=\"6\" width=\"16\" height=\"10\" fill=\"#000\" "
         "filter=\"url(#s)\"/><rect x=\"5\" y=\"5\" width=\"16\" height=\"10\" rx=\"2\" "
         "fill=\"#4a4\" opacity=\".9\" transform=\"skewX(-8)\"/></svg>"},
    };
}

// The kind of each row tells the test which limit of the worker should stop it; all rows but the
// last use a 64 x 48 canvas.
std::vector<SvgRow> SvgHostileRows() {
    std::vector<SvgRow> rows;
    // A convolution of order 21 whose kernel the library's matrix type
    // rejects with a panic.
    std::string kernel;
    // 441 ones separated by single spaces, 21 x 21 as order 21 requires; only the first has no
    // leading space.
    for (int i = 0; i < 441; ++i) kernel += i ? " 1" : "1";
    rows.push_back({"feConvolveMatrix of order 21",
                    Svg("<filter id=\"c\"><feConvolveMatrix order=\"21\" kernelMatrix=\"" + kernel +
                        "\"/></filter><rect width=\"64\" height=\"48\" fill=\"#c00\" "
                        "filter=\"url(#c)\"/>"),
                    "crash"});
    // Chains of 1,000 references, each level naming the one before.
    const int levels = 1000;
    // Level 0 of each chain refers to nothing; the loop adds levels 1 to 999, each naming the one
    // before, and the document's element names level 999, so resolving it walks 1,000 levels.
    std::string masks = "<defs><mask id=\"m0\"><rect width=\"64\" height=\"48\" fill=\"#fff\"/></mask>";
    std::string patterns =
        "<defs><pattern id=\"p0\" width=\"8\" height=\"8\" patternUnits=\"userSpaceOnUse\">"
        "<rect width=\"4\" height=\"4\"/></pattern>";
    std::string markers = "<defs><marker id=\"k0\"><rect width=\"2\" height=\"2\"/></marker>";
    // This chain has no filter at level 0: rect e0 is a plain 8 x 8 square that ends it.
    std::string images = "<defs><rect id=\"e0\" width=\"8\" height=\"8\"/>";
    for (int i = 1; i < levels; ++i) {
        const std::string n = std::to_string(i), before = std::to_string(i - 1);
        masks += "<mask id=\"m" + n + "\"><rect width=\"64\" height=\"48\" fill=\"#fff\" "
                 "mask=\"url(#m" + before + ")\"/></mask>";
        patterns += "<pattern id=\"p" + n + "\" width=\"8\" height=\"8\" "
                    "patternUnits=\"userSpaceOnUse\"><rect width=\"8\" height=\"8\" "
                    "fill=\"url(#p" + before + ")\"/></pattern>";
        markers += "<marker id=\"k" + n + "\"><path d=\"M0 0L2 2\" stroke=\"#000\" "
                   "marker-start=\"url(#k" + before + ")\"/></marker>";
        // Level i adds filter fi, whose feImage draws element e(i-1), and rect ei filtered by fi,
        // so drawing e999 draws e998 through its filter, and so on down to e0.
        images += "<filter id=\"f" + n + "\"><feImage xlink:href=\"#e" + before +
                  "\"/></filter><rect id=\"e" + n + "\" width=\"8\" height=\"8\" "
                  "filter=\"url(#f" + n + ")\"/>";
    }
    const std::string last = std::to_string(levels - 1);
    rows.push_back({"a mask chain 1,000 deep",
                    Svg(masks + "</defs><rect width=\"64\" height=\"48\" mask=\"url(#m" + last + ")\"/>"),
                    "crash"});
    rows.push_back({"a pattern chain 1,000 deep",
                    Svg(patterns + "</defs><rect width=\"64\" height=\"48\" fill=\"url(#p" + last + ")\"/>"),
                    "crash"});
    rows.push_back({"a marker chain 1,000 deep",
                    Svg(markers + "</defs><path d=\"M1 1L60 40\" stroke=\"#000\" marker-start=\"url(#k" +
                        last + ")\"/>"),
                    "crash"});
    // A use of the top rect starts this chain, where the other three start from an element's mask,
    // fill or marker-start.
    rows.push_back({"an feImage chain 1,000 deep",
                    Svg(images + "</defs><use xlink:href=\"#e" + last + "\"/>"), "crash"});
    rows.push_back({"feTurbulence of 100,000 octaves",
                    Svg("<filter id=\"t\"><feTurbulence baseFrequency=\"0.05\" "
                        "numOctaves=\"100000\"/></filter><rect width=\"64\" height=\"48\" "
                        "filter=\"url(#t)\"/>"),
                    "time"});
    // Each dash costs time and memory alike: on a quiet machine 10^7 units
    // drew within the worker's second of CPU, so the line is ten times
    // longer (some 5 s and 1 GB in one process), and whichever limit the
    // worker meets first ends it.
    rows.push_back({"a dashed line 10^8 units long",
                    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"48\" "
                    "viewBox=\"0 0 100000000 48\"><line x1=\"0\" y1=\"24\" x2=\"100000000\" "
                    "y2=\"24\" stroke=\"#000\" stroke-width=\"20\" stroke-dasharray=\"1 1\"/>"
                    "</svg>",
                    "heavy"});
    // Offsets run from 0.000000 to 0.999990 in steps of 0.00001, written with std::to_string's six
    // decimals, so each offset is distinct and rising. Colours are Hex(i * 97); the largest, for i
    // = 99999, is 9,699,903, which fits in 24 bits, so no colour wraps.
    std::string stops = "<linearGradient id=\"g\">";
    for (int i = 0; i < 100000; ++i)
        stops += "<stop offset=\"" + std::to_string(i / 100000.0) + "\" stop-color=\"#" +
                 Hex(static_cast<unsigned>(i) * 97u) + "\"/>";
    rows.push_back({"100,000 gradient stops",
                    Svg(stops + "</linearGradient><rect width=\"64\" height=\"48\" fill=\"url(#g)\"/>"),
                    "time"});
    // Vertices take x = i mod 64 and y = 7i mod 48, so every point lies inside the 64 x 48 canvas;
    // 7i peaks at 2,799,993, far inside int's range.
    std::string path = "M0 0";
    for (int i = 0; i < 400000; ++i)
        path += " L" + std::to_string(i % 64) + " " + std::to_string(i * 7 % 48);
    rows.push_back({"a path of 400,000 segments",
                    Svg("<path d=\"" + path + "\" stroke=\"#000\" fill=\"none\"/>"), "time"});
    // All rectangles share the one blur filter; x up to 59 and y up to 43 keep every 4 x 4 square
    // on the canvas.
    std::string blurred = "<filter id=\"b\"><feGaussianBlur stdDeviation=\"2\"/></filter>";
    for (int i = 0; i < 100000; ++i)
        blurred += "<rect x=\"" + std::to_string(i % 60) + "\" y=\"" + std::to_string(i * 7 % 44) +
                   "\" width=\"4\" height=\"4\" filter=\"url(#b)\"/>";
    rows.push_back({"100,000 blurred rectangles", Svg(blurred), "time"});
    // The only row with a root larger than the default: at 8192 x 4096 the blurred rectangle
    // covers 33,554,432 pixels.
    rows.push_back({"an 8192 x 4096 document with one blur",
                    Svg("<filter id=\"b\"><feGaussianBlur stdDeviation=\"20\"/></filter>"
                        "<rect width=\"8192\" height=\"4096\" fill=\"#c00\" filter=\"url(#b)\"/>",
                        8192, 4096),
                    "memory"});
    return rows;
}

// Each picture travels inside the document as a data: address, so unlike the dot.png row these
// need no file beside the document.
std::vector<SvgRow> SvgEmbeddedRows() {
    const std::string inner =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\">"
        "<rect width=\"8\" height=\"4\" fill=\"#c80000\"/><circle cx=\"4\" cy=\"6\" r=\"2\" "
        "fill=\"#0000c8\"/></svg>";
    GifSpec gif;
    gif.width = 4;
    gif.height = 4;
    gif.frames = {GifWhole(4, {1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 0, 0, 3, 3, 0, 0})};
    // Two colours in quarters, and a bitmap of stripes: the decoders of both
    // read their picture back from a temporary file.
    const std::string xpm =
        "/* XPM */\nstatic char *quarters[] = {\n\"4 4 2 1\",\n\"  c #C80000\",\n"
        "\". c #0000C8\",\n\"  ..\",\n\"  ..\",\n\"..  \",\n\"..  \"};\n";
    // Both #define names share the stripes_ prefix the bits array uses, as the XBM format ties
    // width, height and bits together by that prefix.
    const std::string xbm =
        "#define stripes_width 8\n#define stripes_height 8\nstatic unsigned char "
        "stripes_bits[] = {\n  0x0f, 0x0f, 0x0f, 0x0f, 0xf0, 0xf0, 0xf0, 0xf0 };\n";
    // Each pair is a MIME type and the bytes behind it; the order must match names below, which is
    // read with the same index i.
    const std::vector<std::pair<const char*, std::string>> pictures = {
        {"image/png", EncodeSolidPng(4, 4, 0, 200, 0)},
        {"image/jpeg", EncodeSolidJpeg(8, 8, 0, 0, 200)},
        {"image/gif", EncodeGif(gif)},
        {"image/bmp", EncodeSolidBmp(4, 4, 200, 100, 0)},
        {"image/svg+xml", inner},
        {"image/x-xpixmap", xpm},
        {"image/x-xbitmap", xbm},
    };
    // Seven names for the seven pictures; a picture added above needs its name added here at the
    // same place.
    const char* names[] = {"an embedded PNG picture", "an embedded JPEG picture",
                           "an embedded GIF picture", "an embedded BMP picture",
                           "an embedded SVG document", "an embedded XPM picture",
                           "an embedded XBM picture"};
    std::vector<SvgRow> rows;
    for (size_t i = 0; i < pictures.size(); ++i)
        rows.push_back({names[i],
                        Svg("<rect width=\"64\" height=\"48\" fill=\"#eee\"/><image x=\"8\" "
                            "y=\"8\" width=\"40\" height=\"32\" preserveAspectRatio=\"none\" "
                            "xlink:href=\"" +
                            DataAddress(pictures[i].first, pictures[i].second) + "\"/>")});
    return rows;
}

}  // namespace testsupport
