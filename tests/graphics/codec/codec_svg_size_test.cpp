// The size an SVG document's root claims, read without the renderer: each
// size it claims is the one the renderer measures for the same document
// (as written, and as the codec prepares it for the worker), and what is
// not plain enough to be sure of claims nothing.
#include "graphics/codec/codec_svg_size.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/codec/codec_svg.h"
#include "platform/base/mem.h"
#include "support/svg_in_process.h"

namespace {

// The root's start tag with the SVG namespace, left open so each case can add its own attributes.
const std::string kOpen = "<svg xmlns=\"http://www.w3.org/2000/svg\" ";

// The body goes before a fixed 4 x 4 rect, and the root is closed, so every document is
// well-formed unless the attributes break it.
std::string Sized(const std::string& attributes, const std::string& body = "") {
    return kOpen + attributes + ">" + body + "<rect width=\"4\" height=\"4\"/></svg>";
}

// What the renderer measures for the document as written and as prepared;
// the claim must be both wherever it is made.
void ExpectRendererAgrees(const std::string& name, const std::string& text, int64_t width,
                          int64_t height) {
    // Starting at -1 makes a measure that leaves the outputs untouched fail the checks rather than
    // pass by chance.
    int64_t w = -1, h = -1;
    EXPECT_TRUE(testsupport::SvgMeasuredInProcess(text, &w, &h)) << name << ": not measured";
    EXPECT_EQ(w, width) << name;
    EXPECT_EQ(h, height) << name;
    int64_t length = 0;
    // The prepared text, owned by MemPtr with its length returned separately, is what the worker
    // gets, so the claim is checked against it as well as against the original.
    MemPtr<char> prepared(SvgCodec_Prepare(text.data(), static_cast<int64_t>(text.size()),
                                           u"ORBITA:\\", &length));
    ASSERT_NE(prepared, nullptr) << name;
    w = h = -1;
    EXPECT_TRUE(testsupport::SvgMeasuredInProcess(std::string(prepared.get(), length), &w, &h))
        << name << ": prepared, not measured";
    EXPECT_EQ(w, width) << name << " (prepared)";
    EXPECT_EQ(h, height) << name << " (prepared)";
    // The prepared text claims what the text claims.
    int64_t pw = 0, ph = 0;
    // Reading the root size again from the prepared text shows that preparing keeps the root's
    // sizing attributes.
    EXPECT_TRUE(SvgCodec_RootSize(prepared.get(), length, &pw, &ph)) << name << " (prepared)";
    EXPECT_EQ(pw, width) << name << " (prepared)";
    EXPECT_EQ(ph, height) << name << " (prepared)";
}

TEST(SvgRootSize, APlainRootClaimsTheSizeTheRendererMeasures) {
    // The prologue holds a UTF-8 byte-order mark, an XML declaration, a comment, a public document
    // type and a processing instruction, all of which must be passed over to reach the root.
    const std::string prologue =
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
        "<!-- drawn by hand -->\n<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
        "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\n<?editor keep?>\n";
    struct Case {
        const char* name;
        std::string text;
        int64_t width, height;
    } cases[] = {
        {"width and height", Sized("width=\"48\" height=\"32\""), 48, 32},
        {"in px", Sized("width=\"30px\" height=\"20px\""), 30, 20},
        {"fractions", Sized("width=\"12.5\" height=\"10.49\""), 13, 10},
        {"half a pixel", Sized("width=\"0.5\" height=\"1.5\""), 1, 2},
        {"the largest side", Sized("width=\"100000\" height=\"1\""), 100000, 1},
        {"a view box alone", Sized("viewBox=\"0 0 64 48\""), 64, 48},
        {"a view box with commas and an origin", Sized("viewBox=\"-10,-5, 40 ,30.4\""), 40, 30},
        {"a view box over lines", Sized("viewBox=\"0\n0\t24\r\n24\""), 24, 24},
        {"width and height before the view box", Sized("width=\"7\" height=\"9\" viewBox=\"0 0 1 1\""),
         7, 9},
        {"a prologue", prologue + Sized("width=\"16\" height=\"8\""), 16, 8},
        {"other attributes, single quotes, an empty root",
         "<svg id='a' xmlns:xlink='http://www.w3.org/1999/xlink' version='1.1' width='5' "
         "xmlns='http://www.w3.org/2000/svg' height = '6' fill='#00ff00'/>",
         5, 6},
        {"font-style in the document", Sized("width=\"3\" height=\"4\"",
                                             "<text font-style=\"italic\"/>"),
         3, 4},
    };
    // Each case must be claimed with the expected size, and the renderer must measure the same
    // size with and without preparation.
    for (const Case& c : cases) {
        int64_t w = 0, h = 0;
        EXPECT_TRUE(SvgCodec_RootSize(c.text.data(), static_cast<int64_t>(c.text.size()), &w, &h))
            << c.name;
        EXPECT_EQ(w, c.width) << c.name;
        EXPECT_EQ(h, c.height) << c.name;
        ExpectRendererAgrees(c.name, c.text, c.width, c.height);
    }
}

// Numbers near the halves the sides are rounded at, and long ones: the
// claim is the renderer's rounding or nothing.
TEST(SvgRootSize, EveryClaimedNumberRoundsAsTheRendererRoundsIt) {
    std::vector<std::string> numbers;
    // Builds the 400 numbers 0.01 to 4.00 with two decimals. For i = 7 the parts are "0", "." and
    // "07"; for i = 250 they are "2", "." and "50".
    for (int i = 1; i <= 400; ++i)
        numbers.push_back(std::to_string(i / 100) + "." + std::to_string(100 + i % 100).substr(1));
    // Ten further numbers sit just beside a half, have many digits, or fall at or past the largest
    // side.
    for (const char* n : {"2.4999999", "2.5000001", "16777.5", "99999.49", "0.4999999", "7.0",
                          "1234567.5", "3.14159265", "0.50000001", "99999.5"})
        numbers.push_back(n);
    int claimed = 0;
    for (const std::string& n : numbers) {
        // Each number is tried as width and height, the height with px, and as both view box
        // sides, which gives 820 documents.
        for (const std::string& text :
             {Sized("width=\"" + n + "\" height=\"" + n + "px\""),
              Sized("viewBox=\"0 0 " + n + " " + n + "\"")}) {
            int64_t w = 0, h = 0;
            // Numbers that the reader declines are skipped; only a claimed size has to match the
            // renderer.
            if (!SvgCodec_RootSize(text.data(), static_cast<int64_t>(text.size()), &w, &h)) continue;
            ++claimed;
            EXPECT_EQ(w, h) << text;
            int64_t rw = -1, rh = -1;
            EXPECT_TRUE(testsupport::SvgMeasuredInProcess(text, &rw, &rh)) << text;
            EXPECT_EQ(rw, w) << text;
            EXPECT_EQ(rh, h) << text;
        }
    }
    // Most are plain.
    EXPECT_GT(claimed, 650);
}

TEST(SvgRootSize, WhatIsNotPlainClaimsNothing) {
    // A comment of kSvgRootScanBytes characters pushes the root past the bytes that the reader
    // scans.
    const std::string longComment =
        "<!--" + std::string(static_cast<size_t>(kSvgRootScanBytes), 'x') + "-->";
    std::string manyAttributes;
    // These kSvgRootMostAttributes data attributes, with xmlns, width and height, give three more
    // attributes than the bound.
    for (int i = 0; i < kSvgRootMostAttributes; ++i)
        manyAttributes += "data-" + std::to_string(i) + "=\"x\" ";
    std::string manyInstructions;
    // The loop runs kSvgRootMostPrologue + 1 times, one instruction past the bound.
    for (int i = 0; i <= kSvgRootMostPrologue; ++i) manyInstructions += "<?keep?>";
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"percentages", Sized("width=\"100%\" height=\"100%\" viewBox=\"0 0 4 4\"")},
        {"font units", Sized("width=\"2em\" height=\"2em\"")},
        {"physical units", Sized("width=\"1in\" height=\"1in\"")},
        {"upper-case px", Sized("width=\"4PX\" height=\"4PX\"")},
        {"a width alone", Sized("width=\"48\" viewBox=\"0 0 4 4\"")},
        {"a height alone", Sized("height=\"48\"")},
        {"nothing that sizes", Sized("id=\"x\"")},
        {"a style attribute", Sized("width=\"4\" height=\"4\" style=\"width:8px\"")},
        {"a style element", Sized("width=\"4\" height=\"4\"", "<style>svg{width:8px}</style>")},
        {"a prefixed style element",
         Sized("width=\"4\" height=\"4\" xmlns:s=\"http://www.w3.org/2000/svg\"", "<s:style/>")},
        {"a style sheet", "<?xml-stylesheet type=\"text/css\" href=\"data:,svg{}\"?>" +
                              Sized("width=\"4\" height=\"4\"")},
        {"an internal subset", "<!DOCTYPE svg [<!ATTLIST svg width CDATA \"9\">]>" +
                                   Sized("width=\"4\" height=\"4\"")},
        {"two document types", "<!DOCTYPE svg><!DOCTYPE svg>" + Sized("width=\"4\" height=\"4\"")},
        {"a character reference", Sized("width=\"&#52;\" height=\"4\"")},
        {"an entity elsewhere on the root", Sized("width=\"4\" height=\"4\" id=\"&a;\"")},
        {"no namespace", "<svg width=\"4\" height=\"4\"/>"},
        {"another namespace", "<svg xmlns=\"http://www.w3.org/2000/svgx\" width=\"4\" height=\"4\"/>"},
        {"a prefixed root",
         "<s:svg xmlns:s=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"/>"},
        {"a prefixed width", Sized("width=\"4\" height=\"4\" xmlns:s=\"http://www.w3.org/2000/svg\" "
                                   "s:width=\"8\"")},
        {"a repeated attribute", Sized("width=\"4\" height=\"4\" width=\"8\"")},
        {"spaces in a length", Sized("width=\" 4\" height=\"4\"")},
        {"a sign", Sized("width=\"+4\" height=\"4\"")},
        {"a negative length", Sized("width=\"-4\" height=\"4\"")},
        {"an exponent", Sized("width=\"4e1\" height=\"4\"")},
        {"a point without digits", Sized("width=\"4.\" height=\"4\"")},
        {"a point first", Sized("width=\".5\" height=\"4\"")},
        {"too many digits", Sized("width=\"12345678\" height=\"4\"")},
        {"nothing to draw", Sized("width=\"0\" height=\"4\"")},
        {"below half a pixel", Sized("width=\"0.49\" height=\"4\"")},
        {"beyond the largest side", Sized("width=\"100001\" height=\"4\"")},
        {"a view box of three", Sized("viewBox=\"0 0 4\"")},
        {"a view box of five", Sized("viewBox=\"0 0 4 4 4\"")},
        {"a view box without separators", Sized("viewBox=\"0 0 4-4\"")},
        {"a view box with two commas", Sized("viewBox=\"0,,0 4 4\"")},
        {"a view box of no width", Sized("viewBox=\"0 0 0 4\"")},
        {"a negative view box", Sized("viewBox=\"0 0 -4 4\"")},
        {"a view box with space around", Sized("viewBox=\" 0 0 4 4\"")},
        {"another encoding", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" +
                                 Sized("width=\"4\" height=\"4\"")},
        {"a declaration later", "<!-- c --><?xml version=\"1.0\"?>" + Sized("width=\"4\" height=\"4\"")},
        {"a double hyphen in a comment", "<!-- a -- b -->" + Sized("width=\"4\" height=\"4\"")},
        {"character data first", "x" + Sized("width=\"4\" height=\"4\"")},
        {"a section first", "<![CDATA[x]]>" + Sized("width=\"4\" height=\"4\"")},
        {"beyond ASCII on the root", Sized("width=\"4\" height=\"4\" id=\"\xC3\xA9\"")},
        {"a control character on the root", Sized("width=\"4\" height=\"4\" id=\"\x01\"")},
        {"an unquoted value", kOpen + "width=4 height=\"4\"/>"},
        {"attributes run together", kOpen + "width=\"4\"height=\"4\"/>"},
        {"an unterminated tag", kOpen + "width=\"4\" height=\"4\""},
        {"an unterminated value", kOpen + "width=\"4\" height=\"4"},
        {"a root past the scanned bytes", longComment + Sized("width=\"4\" height=\"4\"")},
        {"too many attributes", Sized("width=\"4\" height=\"4\" " + manyAttributes)},
        {"too much before the root", manyInstructions + Sized("width=\"4\" height=\"4\"")},
        {"another root name", "<svgx xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"/>"},
        {"a PNG", std::string("\x89PNG\r\n\x1a\n", 8)},
        {"empty", ""},
    };
    // The outputs start at 123 and 456 to show that a refusal leaves them untouched.
    for (const Case& c : cases) {
        int64_t w = 123, h = 456;
        EXPECT_FALSE(SvgCodec_RootSize(c.text.data(), static_cast<int64_t>(c.text.size()), &w, &h))
            << c.name;
        EXPECT_EQ(w, 123) << c.name;
        EXPECT_EQ(h, 456) << c.name;
    }
    // The bound on attributes is the one reached: one fewer is still plain.
    std::string fewer;
    // kSvgRootMostAttributes - 3 data attributes plus xmlns, width and height make exactly
    // kSvgRootMostAttributes, which is still claimed.
    for (int i = 0; i < kSvgRootMostAttributes - 3; ++i) fewer += "data-" + std::to_string(i) + "=\"x\" ";
    const std::string text = Sized("width=\"4\" height=\"4\" " + fewer);
    int64_t w = 0, h = 0;
    EXPECT_TRUE(SvgCodec_RootSize(text.data(), static_cast<int64_t>(text.size()), &w, &h));
}

// The reading stays within the bytes it is given: every cut of a plain
// document is read without passing its end (the sanitizer watches), and a
// cut document claims nothing (the worker's reader refuses it: a tag left
// open); the whole one claims its size.
TEST(SvgRootSize, ACutDocumentIsReadWithinItsBytes) {
    // The trailing newline lets the test cut one byte after the root without breaking the
    // document.
    const std::string text = "<?xml version=\"1.0\"?><!DOCTYPE svg><!-- c -->" +
                             Sized("width=\"48\" height=\"32\" viewBox=\"0 0 4 4\"") + "\n";
    for (size_t n = 0; n <= text.size(); ++n) {
        // The first n bytes are copied into a vector of exactly n bytes, so a read past the cut
        // leaves the buffer. An empty cut is passed as nullptr with length 0.
        std::vector<char> cut(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
        int64_t w = 0, h = 0;
        const bool claimed = SvgCodec_RootSize(cut.empty() ? nullptr : cut.data(),
                                               static_cast<int64_t>(n), &w, &h);
        // Only a cut that drops no more than the trailing newline is whole.
        const bool whole = n >= text.size() - 1;
        EXPECT_EQ(claimed, whole) << n;
        // w * 1000 + h packs both sides into one number: 48 x 32 gives 48032, from width and
        // height rather than the 4 x 4 view box.
        if (claimed) EXPECT_EQ(w * 1000 + h, 48032) << n;
        if (!whole) {
            int64_t length = 0;
            // The preparation must refuse every shorter cut too, so the codec never draws one.
            EXPECT_EQ(MemPtr<char>(SvgCodec_Prepare(cut.data(), static_cast<int64_t>(n),
                                                    u"ORBITA:\\", &length)),
                      nullptr)
                << n << ": the worker draws a cut document";
        }
    }
}

// A type declaration whose quoted literal holds a ">": the worker's reader
// ends the declaration there and reads what follows as the document, here a
// root of 2 x 5 (the literal's), while a reading that skips the literal
// finds one of 40 x 30. Such a declaration claims nothing.
TEST(SvgRootSize, ADeclarationWithAQuotedMarkupCloseClaimsNothing) {
    // A reader that ends the declaration at its first ">" finds the 2 x 5 root and then a comment
    // running to "-->". A reader that skips the quoted literal finds the 40 x 30 root instead.
    const std::string text =
        "<!DOCTYPE svg \"><svg xmlns='http://www.w3.org/2000/svg' width='2' height='5'/><!--\">"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"30\"/><!-- -->\n";
    int64_t w = 0, h = 0;
    EXPECT_FALSE(SvgCodec_RootSize(text.data(), static_cast<int64_t>(text.size()), &w, &h))
        << w << " x " << h;
    int64_t length = 0;
    MemPtr<char> prepared(SvgCodec_Prepare(text.data(), static_cast<int64_t>(text.size()),
                                           u"ORBITA:\\", &length));
    ASSERT_NE(prepared, nullptr);
    int64_t rw = 0, rh = 0;
    ASSERT_TRUE(testsupport::SvgMeasuredInProcess(std::string(prepared.get(), length), &rw, &rh));
    // 2005 packs a width of 2 and a height of 5: the worker reads the root inside the literal.
    EXPECT_EQ(rw * 1000 + rh, 2005) << "the worker reads the literal's root";
    // Literals that hold no ">" are read alike both ways.
    const std::string plain =
        "<!DOCTYPE svg SYSTEM 'a\"[b].dtd'>" +
        Sized("width=\"40\" height=\"30\"");
    // A literal that holds quotes and brackets but no ">" ends in the same place for both readers,
    // so the 40 x 30 root is claimed.
    EXPECT_TRUE(SvgCodec_RootSize(plain.data(), static_cast<int64_t>(plain.size()), &w, &h));
    ExpectRendererAgrees("plain literals", plain, 40, 30);
}

// What the worker's reader refuses is no picture of the size its root
// says: such documents claim nothing (the size is then what the worker's
// measure says, a failure), while well-formed bodies of every kind claim
// the size the renderer measures.
TEST(SvgRootSize, OnlyADocumentTheWorkerReadsClaimsItsSize) {
    // An open 48 x 48 root that each case completes or breaks.
    const std::string open = kOpen + "width=\"48\" height=\"48\">";
    const std::string rect = "<rect width=\"48\" height=\"48\" fill=\"#00ff00\"/>";
    std::string deep;
    // kSvgRootMostDepth nested groups, opened and then closed.
    for (int i = 0; i < kSvgRootMostDepth; ++i) deep += "<g>";
    for (int i = 0; i < kSvgRootMostDepth; ++i) deep += "</g>";
    const struct Broken {
        const char* name;
        std::string text;
    } broken[] = {
        {"the root left open", open + rect},
        {"an element closed out of turn", open + "<g>" + rect + "</svg>"},
        {"a reference the reader does not know", open + "<rect fill=\"&green;\"/></svg>"},
        {"a close tag of nothing", open + "</svg></g>"},
        {"a second root", open + "</svg>" + open + "</svg>"},
        {"an attribute twice", open + "<rect x=\"1\" x=\"2\"/></svg>"},
        {"a control character", open + "<desc>\x01</desc></svg>"},
        {"broken UTF-8", open + "<desc>\xC3\x28</desc></svg>"},
        {"a comment left open", open + "<!-- </svg>"},
        {"an attribute without a value", open + "<rect x/></svg>"},
        {"a character the reader refuses by number", open + "<desc>&#0;</desc></svg>"},
    };
    for (const Broken& b : broken) {
        int64_t w = 0, h = 0;
        EXPECT_FALSE(SvgCodec_RootSize(b.text.data(), static_cast<int64_t>(b.text.size()), &w, &h))
            << b.name;
        int64_t length = 0;
        // why receives the preparation's reason for refusing; only the refusal is checked.
        const char* why = nullptr;
        EXPECT_EQ(MemPtr<char>(SvgCodec_Prepare(b.text.data(), static_cast<int64_t>(b.text.size()),
                                                u"ORBITA:\\", &length, &why)),
                  nullptr)
            << b.name << ": the worker takes it";
    }
    const struct Plain {
        const char* name;
        std::string text;
    } plain[] = {
        {"nested elements, comments, sections and instructions",
         open + "<g id=\"a\"><!-- a > b --><desc><![CDATA[ <x> & ]]></desc><?keep this?>" + rect +
             "</g ></svg>\n<!-- after -->\n<?after?>"},
        {"references of markup and numbers",
         open + "<desc>&amp; &lt; &gt; &quot; &#65; &#x42;</desc><rect id=\"&#x43;&amp;\"/></svg>"},
        {"values with markup characters", open + "<rect id='a>b' class=\"c'd\"/></svg>"},
        {"characters beyond ASCII",
         open + "<desc>\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80</desc></svg>"},
        {"prefixed names", open + "<x:g xmlns:x=\"http://www.w3.org/2000/svg\"></x:g></svg>"},
        {"as deep as it reads", open + deep.substr(3, deep.size() - 7) + "</svg>"},
    };
    for (const Plain& p : plain) {
        int64_t w = 0, h = 0;
        EXPECT_TRUE(SvgCodec_RootSize(p.text.data(), static_cast<int64_t>(p.text.size()), &w, &h))
            << p.name;
        ExpectRendererAgrees(p.name, p.text, 48, 48);
    }
    // One deeper than the bound claims nothing (the worker may still read it).
    const std::string deeper = open + deep + "</svg>";
    int64_t w = 0, h = 0;
    EXPECT_FALSE(SvgCodec_RootSize(deeper.data(), static_cast<int64_t>(deeper.size()), &w, &h));
}

}  // namespace
