// Character data reaches the SVG renderer as nothing: text elements draw no
// characters, and a picture with text, however much and in whatever fonts,
// loads and draws its shapes exactly as the library draws the same
// document written without its text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/codec/codec_svg.h"
#include "graphics/codec/svg_worker_client.h"
#include "platform/base/host_notes.h"
#include "platform/base/mem.h"
#include "support/svg_in_process.h"
#include "support/vfs_root.h"

namespace {

using testsupport::SvgBitmap;

// Builds the root element with the SVG and xlink namespaces declared, so that the xlink:href
// references in the cases resolve. The size defaults to 200 by 60, the size the shapes and the
// expected renderer output assume.
std::string Svg(const std::string& body, int width = 200, int height = 60) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" "
           "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"" +
           std::to_string(width) + "\" height=\"" + std::to_string(height) + "\">" + body +
           "</svg>";
}

// n characters of prose: words of five letters and a space.
std::string Words(int64_t n) {
    // Every sixth character is a space, so the words are "abcde" repeated. For example, n = 8
    // gives "abcde ab". The result is exactly n bytes.
    std::string out;
    for (int64_t i = 0; i < n; ++i) out += i % 6 == 5 ? ' ' : static_cast<char>('a' + i % 6);
    return out;
}

// n Chinese characters (three bytes each).
std::string Chinese(int64_t n) {
    // Cycles through four three-byte sequences, so the result is 3 * n bytes long.
    std::string out;
    const char* characters[] = {"\xE4\xB8\xAD", "\xE6\x96\x87", "\xE6\xA0\x87", "\xE9\xA2\x98"};
    for (int64_t i = 0; i < n; ++i) out += characters[i % 4];
    return out;
}

// What the host was told while a test ran.
std::vector<std::string>& Notes() {
    // Shared by every test in this file. SetUp clears it, so each test sees only the notes sent
    // while it ran.
    static std::vector<std::string> notes;
    return notes;
}
// The watch installed by SetUp. It copies each note, so the list holds no pointer into the host's
// text.
void Keep(const char* text) { Notes().push_back(text); }

// One picture with text: the document as a page has it, and the same
// document written without any character data.
struct Case {
    const char* name;
    // Both hold whole documents built by Svg. The second is what the renderer's output is compared
    // against.
    std::string withText, without;
    // Whether the library draws the text in reasonable time in this
    // process (to show that there was text to leave out).
    bool drawableWithText;
};

// Its text written by text(on): with on, the characters; without, none.
template <class Body>
Case Make(const char* name, Body body, bool drawable = true) {
    // Calls body twice, once for each version, so the two documents differ only where body tests
    // its argument.
    return Case{name, Svg(body(true)), Svg(body(false)), drawable};
}

class SvgText : public ::testing::Test {
protected:
    // The old notes are forgotten before Keep is installed, and the list is cleared afterwards.
    // Only notes raised during the test body count.
    void SetUp() override {
        HostNotes_Forget();
        previous_ = HostNotes_SetWatch(Keep);
        Notes().clear();
    }
    // Restores whatever watch was installed before, so Keep does not outlive the fixture.
    void TearDown() override { HostNotes_SetWatch(previous_); }
    // Backs the "ORBITA:\\" drive the test opens its file from.
    testsupport::VfsRoot root_;
    HostNoteWatch previous_ = nullptr;
};

TEST_F(SvgText, PicturesWithTextLoadAndDrawTheirShapes) {
    // Both shapes appear in every case except the marker-and-pattern one. Together they give the
    // painted area checked below.
    const std::string shapes =
        "<rect x=\"10\" y=\"10\" width=\"60\" height=\"30\" fill=\"#36c\"/>"
        "<circle cx=\"150\" cy=\"30\" r=\"20\" fill=\"#c63\" stroke=\"#000\"/>";
    const std::vector<Case> cases = {
        Make("a chart of 2,000 short labels",
             [&](bool on) {
                 std::string labels = shapes;
                 // Lays the labels out on a grid of 40 columns and 50 rows. For example, i = 41
                 // gives x = 5, y = 3 and the text "Q2".
                 for (int i = 0; i < 2000; ++i)
                     labels += "<text x=\"" + std::to_string(i % 40 * 5) + "\" y=\"" +
                               std::to_string(2 + i / 40) + "\" font-size=\"2\">" +
                               (on ? "Q" + std::to_string(i % 4 + 1) : "") + "</text>";
                 return labels;
             }),
        Make("one text element of 5,509 characters",
             [&](bool on) {
                 return shapes + "<text x=\"0\" y=\"30\" font-size=\"4\">" +
                        (on ? Words(5509) : "") + "</text>";
             }),
        Make("a paragraph of 1,320 Chinese characters",
             [&](bool on) {
                 return shapes + "<text x=\"0\" y=\"30\" font-size=\"6\">" +
                        (on ? Chinese(1320) : "") + "</text>";
             }),
        Make("4,000 characters in 2,000 spans, each its own font",
             [&](bool on) {
                 std::string spans = shapes + "<text x=\"0\" y=\"20\" font-size=\"5\">";
                 // Each span names a different font family. Drawing the text version in process is
                 // not attempted, so drawableWithText is false.
                 for (int i = 0; i < 2000; ++i)
                     spans += "<tspan font-family=\"Font " + std::to_string(i) + "\">" +
                              (on ? std::string("ab") : "") + "</tspan>";
                 return spans + "</text>";
             },
             false),
        Make("text inside markers along a path and a pattern over the picture",
             [&](bool on) {
                 std::string path = "M0 0";
                 // Builds a path of 400 line segments. marker-mid puts the text-bearing marker on
                 // every interior vertex, so the marker's text would be drawn hundreds of times.
                 for (int i = 1; i <= 400; ++i)
                     path += " L" + std::to_string(i % 200) + " " + std::to_string(i % 60);
                 const std::string t = on ? Words(200) : "";
                 return "<defs><marker id=\"m\" markerWidth=\"4\" markerHeight=\"4\">"
                        "<circle cx=\"2\" cy=\"2\" r=\"2\" fill=\"#0a0\"/><text font-size=\"3\">" +
                        t +
                        "</text></marker><pattern id=\"p\" width=\"10\" height=\"10\" "
                        "patternUnits=\"userSpaceOnUse\"><rect width=\"5\" height=\"5\" "
                        "fill=\"#a0a\"/><text y=\"8\" font-size=\"3\">" +
                        t + "</text></pattern></defs><rect width=\"200\" height=\"60\" "
                            "fill=\"url(#p)\"/><path d=\"" +
                        path + "\" stroke=\"#000\" fill=\"none\" marker-mid=\"url(#m)\"/>";
             },
             false),
        Make("copies of a text through references, and spans naming other text",
             [&](bool on) {
                 std::string body = shapes + "<defs><text id=\"t\" y=\"20\">" +
                                    (on ? Words(300) : "") + "</text></defs><desc id=\"d\">" +
                                    (on ? Words(300) : "") + "</desc>";
                 // Ten copies of the defined text, plus a tref that pulls in the characters of the
                 // desc element.
                 for (int i = 0; i < 10; ++i) body += "<use xlink:href=\"#t\"/>";
                 return body + "<text y=\"40\"><tref xlink:href=\"#d\"/></text>";
             }),
        Make("character data sections, comments and instructions",
             [&](bool on) {
                 // The text-free version also drops the comment and the processing instruction,
                 // not just the characters inside text.
                 return shapes + (on ? "<!-- a comment --><?xml-stylesheet href=\"s.css\"?>" : "") +
                        "<text x=\"5\" y=\"50\">" +
                        (on ? "<![CDATA[x < y & z]]> and &amp; &#x4E2D;" : "") + "</text>";
             }),
        Make("a style sheet given as text",
             [&](bool on) {
                 // With the sheet, the rect would turn green and the circle half transparent. The
                 // empty style element in the text-free version therefore shows that the sheet's
                 // text is ignored.
                 return "<style>" + std::string(on ? "rect { fill: #0c0 } circle { opacity: .5 }" : "") +
                        "</style>" + shapes;
             }),
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        root_.write("text.svg", c.withText);
        // The document is opened from the file through the codec, the same path a page takes,
        // rather than drawn in process.
        SvgDocument* document = SvgCodec_Open(u"ORBITA:\\text.svg");
        ASSERT_NE(document, nullptr);
        SvgBitmap have(SvgCodec_Render(document, 0, 0, 0));
        // The document is closed before the comparison. have owns the rendered bitmap on its own.
        SvgCodec_Close(document);
        SvgBitmap want = testsupport::SvgDrawnInProcess(c.without);
        ASSERT_NE(have, nullptr);
        ASSERT_NE(want, nullptr);
        // Requiring more than 1000 painted pixels keeps the equality check below from passing on
        // two blank bitmaps.
        EXPECT_GT(testsupport::SvgPaintedPixels(want.get()), 1000) << "the shapes draw";
        EXPECT_TRUE(testsupport::SvgSamePixels(have.get(), want.get()));
        if (c.drawableWithText) {
            // The library would have drawn something else: there was text
            // (or a sheet) to leave out.
            SvgBitmap asWritten = testsupport::SvgDrawnInProcess(c.withText);
            ASSERT_NE(asWritten, nullptr);
            // Drawn in process with its text, the picture must differ from the text-free drawing.
            // This shows the matching renderer output came from leaving something out.
            EXPECT_FALSE(testsupport::SvgSamePixels(asWritten.get(), want.get()));
        }
    }
    // Notes().front() is evaluated only when the expectation fails, which is when at least one
    // note exists.
    EXPECT_TRUE(Notes().empty()) << Notes().front();
}

// What the renderer is given holds elements and attributes only, whatever
// the document held besides.
TEST_F(SvgText, TheRendererIsGivenElementsAndAttributesOnly) {
    // The prologue holds an XML declaration, a comment, a stylesheet instruction and a doctype.
    // None of them appear in the expected output.
    const std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- made by hand -->\n"
        "<?xml-stylesheet href=\"look.css\" type=\"text/css\"?>\n"
        "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
        "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\n" +
        Svg("\n  <title>A title</title>\n  <style><![CDATA[rect{fill:red}]]></style>\n"
            "  <text x=\"1\" y=\"2\">Hello <tspan>there</tspan> &amp; &#169;</text>\n"
            "  <script>alert(1)</script><rect width=\"3\" height=\"4\"/>\n");
    int64_t length = 0;
    // Returns an owned buffer and reports its byte count through length. The buffer is not used as
    // a terminated string.
    MemPtr<char> out(SvgCodec_Prepare(text.data(), static_cast<int64_t>(text.size()),
                                      u"ORBITA:\\", &length));
    ASSERT_NE(out, nullptr);
    std::string given(out.get(), static_cast<size_t>(length));
    // Newlines are turned into spaces so that the expected string can be written on one line. The
    // trailing space in it stands for the final newline.
    for (char& c : given)
        if (c == '\n') c = ' ';
    // Prologue, text, CDATA and entities are gone. Every element that held only characters is
    // written self-closed, with its attributes kept. tspan survives as an empty child, and script
    // is kept as an empty element.
    EXPECT_EQ(given,
              "<svg xmlns=\"http://www.w3.org/2000/svg\" "
              "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"200\" height=\"60\">"
              "<title /><style /><text x=\"1\" y=\"2\"><tspan /></text><script />"
              "<rect width=\"3\" height=\"4\" /></svg> ");
}

}  // namespace
