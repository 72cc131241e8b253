#include "graphics/codec/codec_svg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "graphics/bitmap/bitmap.h"
#include "graphics/codec/codec_svg_pictures.h"
#include "graphics/codec/svg_wire.h"
#include "graphics/core/app_ledger.h"
#include "platform/base/mem.h"
#include "platform/component/component.h"
#include "platform/zip/mirror_image.h"
#include "support/codec_caller.h"
#include "support/image_compare.h"
#include "support/image_fixtures.h"
#include "support/vfs_root.h"

namespace {

struct BitmapDeleter {
    void operator()(Bitmap* b) const { Bitmap_Destroy(b); }
};
using BitmapPtr = std::unique_ptr<Bitmap, BitmapDeleter>;
struct DocumentDeleter {
    void operator()(SvgDocument* d) const { SvgCodec_Close(d); }
};
using DocumentPtr = std::unique_ptr<SvgDocument, DocumentDeleter>;

std::string Svg(int width, int height, const std::string& body) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" "
           "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"" +
           std::to_string(width) + "\" height=\"" + std::to_string(height) + "\">" + body +
           "</svg>";
}

std::string Png(int width, int height, uint8_t r, uint8_t g, uint8_t b) {
    return testsupport::EncodeSolidPng(width, height, r, g, b);
}

std::string Bytes(const Bitmap* b, int64_t x, int64_t y) {
    const uint8_t* p = b->pixels + y * Bitmap_Stride(b) + x * 4;
    return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + "," +
           std::to_string(p[3]);
}

class SvgTest : public ::testing::Test {
protected:
    DocumentPtr Open(const std::string& name, const std::string& text) {
        root_.write(name, text);
        std::u16string path = u"ORBITA:\\" + testsupport::Wide(name);
        for (char16_t& c : path)
            if (c == '/') c = '\\';
        return DocumentPtr(SvgCodec_Open(path.c_str()));
    }
    testsupport::VfsRoot root_;
};

TEST_F(SvgTest, SizesAndFitModes) {
    DocumentPtr doc = Open("fit.svg", Svg(100, 50, "<rect width=\"100\" height=\"50\" fill=\"red\"/>"));
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->width, 100);
    EXPECT_EQ(doc->height, 50);
    struct Case {
        int width, height, fit;
        int64_t expectW, expectH;
    } cases[] = {
        {40, 40, kFitContain, 40, 20}, {40, 40, kFitCover, 80, 40},
        {40, 40, kFitStretch, 40, 40}, {40, 40, 9, 40, 40},  // other fits stretch too
        {0, 40, kFitContain, 100, 50}, {40, 0, kFitCover, 100, 50},
        {40, 40, 0, 100, 50},          {30, 90, kFitContain, 30, 15},
    };
    for (const Case& c : cases) {
        BitmapPtr bitmap(SvgCodec_Render(doc.get(), c.width, c.height, c.fit));
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(bitmap->width, c.expectW) << c.width << "x" << c.height << " fit " << c.fit;
        EXPECT_EQ(bitmap->height, c.expectH) << c.width << "x" << c.height << " fit " << c.fit;
        EXPECT_EQ(Bytes(bitmap.get(), bitmap->width - 1, bitmap->height - 1), "255,0,0,255");
    }
    EXPECT_EQ(SvgCodec_Render(doc.get(), 20000, 20000, kFitStretch), nullptr);  // beyond the limits
    EXPECT_EQ(SvgCodec_Render(doc.get(), 1, 1, kFitContain), nullptr);          // 1 x 0
}

TEST_F(SvgTest, TransparentWhiteBackgroundAndByteOrder) {
    DocumentPtr doc = Open("bg.svg", Svg(4, 2,
                                         "<rect x=\"0\" width=\"1\" height=\"2\" fill=\"#ff0000\"/>"
                                         "<rect x=\"1\" width=\"1\" height=\"2\" fill=\"#00ff00\"/>"
                                         "<rect x=\"2\" width=\"1\" height=\"2\" fill=\"#0000ff\"/>"));
    ASSERT_NE(doc, nullptr);
    BitmapPtr bitmap(SvgCodec_Render(doc.get(), 0, 0, 0));
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(Bytes(bitmap.get(), 0, 1), "255,0,0,255");
    EXPECT_EQ(Bytes(bitmap.get(), 1, 1), "0,255,0,255");
    EXPECT_EQ(Bytes(bitmap.get(), 2, 1), "0,0,255,255");
    EXPECT_EQ(Bytes(bitmap.get(), 3, 0), "255,255,255,0");
    EXPECT_EQ(bitmap->hasAlpha, 1);

    DocumentPtr full = Open("full.svg", Svg(3, 3, "<rect width=\"3\" height=\"3\" fill=\"#102030\"/>"));
    ASSERT_NE(full, nullptr);
    bitmap.reset(SvgCodec_Render(full.get(), 0, 0, 0));
    EXPECT_EQ(bitmap->hasAlpha, 0);
    EXPECT_EQ(Bytes(bitmap.get(), 1, 1), "16,32,48,255");
}

TEST_F(SvgTest, DocumentsWithoutSizeOrSenseGiveNoHandle) {
    struct Case {
        const char* name;
        std::string text;
        bool opens;
    } cases[] = {
        {"zero size", Svg(0, 0, ""), false},
        {"zero height", Svg(10, 0, ""), false},
        {"relative size", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100%\"/>", false},
        {"view box only",
         "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 30 20\"><rect width=\"30\" "
         "height=\"20\"/></svg>",
         true},
        {"not XML", "<svg <<", false},
        {"not SVG", "<html/>", false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        DocumentPtr doc = Open("d.svg", c.text);
        EXPECT_EQ(doc != nullptr, c.opens) << c.name;
        if (doc) {
            BitmapPtr bitmap(SvgCodec_Render(doc.get(), 0, 0, 0));
            ASSERT_NE(bitmap, nullptr);
            EXPECT_EQ(bitmap->width, 30);
            EXPECT_EQ(bitmap->height, 20);
        }
    }
    EXPECT_EQ(SvgCodec_Open(u"ORBITA:\\missing.svg"), nullptr);
    EXPECT_EQ(SvgCodec_Render(nullptr, 1, 1, 1), nullptr);
}

// The pixel where the embedded picture would be drawn.
std::string PictureAt(SvgTest* test, DocumentPtr doc) {
    (void)test;
    if (!doc) return "no document";
    BitmapPtr bitmap(SvgCodec_Render(doc.get(), 0, 0, 0));
    return bitmap ? Bytes(bitmap.get(), 2, 1) : "no bitmap";
}

TEST_F(SvgTest, PicturesAreReadFromTheDocumentsFolderOnly) {
    root_.write("pics/dot.png", Png(2, 2, 0, 200, 0));
    root_.write("pics/sub/deep.png", Png(2, 2, 0, 0, 200));
    root_.write("secret.png", Png(2, 2, 200, 0, 0));
    root_.write("pics/fake.png", "not a picture");
    auto image = [](const std::string& attribute, const std::string& reference) {
        return Svg(4, 2, "<image " + attribute + "=\"" + reference +
                             "\" x=\"0\" y=\"0\" width=\"4\" height=\"2\"/>");
    };
    const std::string clear = "255,255,255,0";
    struct Case {
        const char* name;
        std::string text;
        std::string pixel;
    } cases[] = {
        {"href", image("href", "dot.png"), "0,200,0,255"},
        {"xlink:href", image("xlink:href", "dot.png"), "0,200,0,255"},
        {"sub-folder", image("href", "sub/deep.png"), "0,0,200,255"},
        {"sub-folder, backslash", image("href", "sub\\deep.png"), "0,0,200,255"},
        {"parent folder", image("href", "../secret.png"), clear},
        {"parent inside", image("href", "sub/../../secret.png"), clear},
        {"absolute host path", image("href", root_.file("secret.png")), clear},
        {"file address", image("href", "file://" + root_.file("secret.png")), clear},
        {"drive path", image("href", "ORBITA:\\secret.png"), clear},
        {"not a PNG", image("href", "fake.png"), clear},
        {"missing", image("href", "none.png"), clear},
        {"too long", image("href", std::string(300, 'a') + ".png"), clear},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PictureAt(this, Open("pics/p.svg", c.text)), c.pixel) << c.name;

    // A data: address stays as written.
    std::string inlineText = image("href", "data:image/png;base64,");
    EXPECT_EQ(PictureAt(this, Open("pics/q.svg", inlineText)), clear);
}

TEST_F(SvgTest, PicturesInsidePackagesAndTheComponent) {
    root_.write("dot.png", Png(4, 2, 0, 200, 0));
    root_.write("doc.svg", Svg(4, 2, "<image href=\"dot.png\" width=\"4\" height=\"2\"/>"));
    ASSERT_EQ(testsupport::RunPython(root_, R"(
import zipfile
with zipfile.ZipFile('pkg.zip', 'w') as z:
    z.write('dot.png', 'pics/dot.png')
    z.write('doc.svg', 'pics/Doc.SVG')
)"),
              0);
    ASSERT_EQ(MirrorImage_Install(u"ORBITA:\\pkg.zip", nullptr, u"ORBITA:\\fw\\", 1, 0), 1);

    ASSERT_EQ(Component_Init(), 1);
    ASSERT_EQ(RegisterSvgPlugin(), 1);
    testsupport::CodecCaller codec(u"SvgPlugin");
    for (const char16_t* path : {u"x.svgz", u"svg", u"x.png"})
        EXPECT_EQ(codec.CallWithPath(u"types_of_support", path).llVal, 0);
    const char16_t* path = u"ORBITA:\\fw\\pics\\Doc.SVG";
    EXPECT_EQ(codec.CallWithPath(u"types_of_support", path).llVal, 1);
    _tagVARIANT answer = codec.CallWithPath(u"open_image", path);
    ASSERT_EQ(answer.type, kVarObject);
    void* image = answer.byref;
    ASSERT_NE(image, nullptr);

    // Width, height and fit count only when all three come as type 2.
    struct Case {
        int64_t count;
        bool typed;
        int64_t expectW;
    } cases[] = {{6, true, 8}, {6, false, 4}, {5, true, 4}};
    for (const Case& c : cases) {
        Bitmap* frame = nullptr;
        int64_t info = 0;
        std::vector<_tagVARIANT> six(6);
        Variant_SetObject(&six[0], image);
        Variant_SetObject(&six[1], &frame);
        Variant_SetObject(&six[2], &info);
        Variant_SetInt(&six[3], 8);
        Variant_SetInt(&six[4], 8);
        Variant_SetInt(&six[5], kFitContain);
        if (!c.typed) Variant_SetLong(&six[5], kFitContain);
        six.resize(static_cast<size_t>(c.count));
        // The drawing is made aside: asked for, it is being made until the
        // worker's answer came, then handed over.
        int64_t made = codec.Call(u"make_pixmap", six).llVal;
        EXPECT_EQ(made, kCodecFramePending);
        for (int turns = 0; made == kCodecFramePending && turns < 1000; ++turns) {
            ASSERT_TRUE(ImageCodec_WaitAside(nullptr));
            made = codec.Call(u"make_pixmap", six).llVal;
        }
        EXPECT_EQ(made, 1);
        BitmapPtr hold(frame);
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->width, c.expectW);
        EXPECT_EQ(info, -1);
        EXPECT_EQ(Bytes(frame, 1, 1), "0,200,0,255");
    }
    EXPECT_EQ(codec.CallWithObject(u"close_image", image).llVal, 1);
    EXPECT_EQ(codec.CallWithObject(u"close_image", nullptr).llVal, 1);  // ignored
    Component_Shutdown();
}

}  // namespace

namespace {

TEST_F(SvgTest, RewritingKeepsTheDocumentAndDropsWhatItRefuses) {
    root_.write("pics/dot.png", Png(1, 1, 1, 2, 3));
    std::string text = Svg(4, 2, "<text x=\"0\" y=\"1\">a &amp; b</text>"
                                 "<image href=\"dot.png\"/><svg:image href=\"../x.png\"/>");
    int64_t length = 0;
    MemPtr<char> out(SvgCodec_Prepare(text.c_str(), static_cast<int64_t>(text.size()),
                                      u"ORBITA:\\pics\\", &length));
    ASSERT_NE(out, nullptr);
    std::string result(out.get(), length);
    for (char& c : result)
        if (c == '\n') c = ' ';  // the writer may break long tags between attributes
    EXPECT_NE(result.find("<image href=\"data:image/png;base64,iVBORw0KGgo"), std::string::npos)
        << result;
    EXPECT_NE(result.find("<svg:image />"), std::string::npos) << result;
    // The text element stays, without its characters.
    EXPECT_NE(result.find("<text x=\"0\" y=\"1\" />"), std::string::npos) << result;
    EXPECT_EQ(result.find("a &amp; b"), std::string::npos) << result;

    // Nothing to rewrite: the renderer gets the elements as written.
    std::string plain = Svg(1, 1, "<rect/>");
    out.reset(SvgCodec_Prepare(plain.c_str(), plain.size(), u"ORBITA:\\", &length));
    ASSERT_NE(out, nullptr);
    EXPECT_NE(std::string(out.get(), length).find("<rect />"), std::string::npos);

    // A document with a type declaration our reading does not expand still
    // loads; the renderer, given no base address and no file of its own,
    // loads no picture it names by itself either.
    root_.write("secret.png", Png(4, 2, 200, 0, 0));
    std::string odd = "<!DOCTYPE svg [ <!ENTITY e \"x\"> ]>" +
                      Svg(4, 2, "<image href=\"file://" + root_.file("secret.png") +
                                    "\" width=\"4\" height=\"2\"/><image href=\"../secret.png\" "
                                    "width=\"4\" height=\"2\"/>");
    DocumentPtr doc = Open("pics/odd.svg", odd);
    ASSERT_NE(doc, nullptr);
    BitmapPtr bitmap(SvgCodec_Render(doc.get(), 0, 0, 0));
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(Bytes(bitmap.get(), 2, 1), "255,255,255,0");
}

// The text handed in need not end with a 0 byte: the reading stays within
// its length (the sanitizer sees any byte read past it).
TEST_F(SvgTest, RewritingReadsOnlyTheTextsLength) {
    root_.write("pics/dot.png", Png(1, 1, 1, 2, 3));
    for (const std::string& body : {std::string("<rect/>"), std::string("<image href=\"dot.png\"/>")}) {
        const std::string text = Svg(4, 2, body);
        std::unique_ptr<char[]> exact(new char[text.size()]);
        std::memcpy(exact.get(), text.data(), text.size());
        int64_t length = 0;
        MemPtr<char> out(SvgCodec_Prepare(exact.get(), static_cast<int64_t>(text.size()),
                                          u"ORBITA:\\pics\\", &length));
        ASSERT_NE(out, nullptr) << body;
        EXPECT_EQ(std::string(out.get(), length).find("data:image/png") != std::string::npos,
                  body != "<rect/>")
            << body;
    }
}

// Many elements naming one large picture: a few still draw it, a hundred
// are more than one image may cost, and the document is refused.
TEST_F(SvgTest, ManyCopiesOfALargePictureAreRefused) {
    // A picture of about 300 KB: a small PNG and bytes after its end.
    root_.write("pics/big.png", Png(4, 2, 0, 200, 0) + std::string(300 * 1024, 'x'));
    auto many = [](int count) {
        std::string body;
        for (int i = 0; i < count; ++i) body += "<image href=\"big.png\" width=\"4\" height=\"2\"/>";
        return Svg(4, 2, body);
    };
    EXPECT_EQ(PictureAt(this, Open("pics/few.svg", many(3))), "0,200,0,255");
    EXPECT_EQ(Open("pics/many.svg", many(100)), nullptr);
    int64_t length = 0;
    const std::string text = many(100);
    EXPECT_EQ(SvgCodec_Prepare(text.data(), static_cast<int64_t>(text.size()),
                               u"ORBITA:\\pics\\", &length),
              nullptr);
}

// References of references multiply what is drawn: a document whose copies
// stay under the bound draws, one whose nesting adds more is refused, and so
// is one our reader cannot count.
TEST_F(SvgTest, NestedReferencesBeyondTheBoundAreRefused) {
    auto nested = [](int levels, int fanOut) {
        std::string body = "<defs><rect id=\"l0\" width=\"4\" height=\"2\" fill=\"#00c800\"/>";
        for (int level = 1; level <= levels; ++level) {
            body += "<g id=\"l" + std::to_string(level) + "\">";
            for (int i = 0; i < fanOut; ++i)
                body += "<use xlink:href=\"#l" + std::to_string(level - 1) + "\"/>";
            body += "</g>";
        }
        return Svg(4, 2, body + "</defs><use href=\"#l" + std::to_string(levels) + "\"/>");
    };
    // 10 x 10 x 10 copies: drawn.
    EXPECT_EQ(PictureAt(this, Open("small.svg", nested(3, 10))), "0,200,0,255");
    // 10^5 copies from a document of a few KB: refused.
    const std::string hostile = nested(5, 10);
    EXPECT_LT(hostile.size(), 3000u);
    EXPECT_EQ(Open("nested.svg", hostile), nullptr);
    // A reference to itself or in a ring draws nothing more and is no cost.
    EXPECT_NE(Open("ring.svg", Svg(4, 2, "<g id=\"a\"><use href=\"#b\"/></g>"
                                         "<g id=\"b\"><use href=\"#a\"/></g><use href=\"#a\"/>")),
              nullptr);
    // The same references in a document our reader does not load (it knows
    // no entities of a document's own) cannot be counted: refused too, while
    // such a document without references still draws.
    std::string withEntity = hostile;
    withEntity.replace(withEntity.find("<defs>"), 6, "<title>&e;</title><defs>");
    EXPECT_EQ(Open("dtd.svg", "<!DOCTYPE svg [ <!ENTITY e \"x\"> ]>" + withEntity), nullptr);
    EXPECT_EQ(PictureAt(this, Open("plain.svg", "<!DOCTYPE svg [ <!ENTITY e \"x\"> ]>" +
                                                    Svg(4, 2, "<title>&e;</title><rect width=\"4\" "
                                                              "height=\"2\" fill=\"#00c800\"/>"))),
              "0,200,0,255");
}

// A drawing program's export style: a document type whose internal subset
// declares entities (name spaces, styles, even markup), and references
// ("use"). It renders as the same document written out without the
// declaration; the references that entities multiply are counted as
// expanded, and an expansion past the bound refuses the document.
TEST_F(SvgTest, DeclaredEntitiesWithReferencesRenderAsTheirExpansion) {
    const std::string subset =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<!-- exported -->\n"
        "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
        "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\" [\n"
        "\t<!ENTITY ns_svg \"http://www.w3.org/2000/svg\">\n"
        "\t<!ENTITY ns_xlink \"http://www.w3.org/1999/xlink\">\n"
        "\t<!ENTITY st0 \"fill:#00C800;stroke:#&#48;000C8;stroke-width:2\">\n"
        "\t<!ENTITY label 'say \"hi\"'>\n"
        "\t<!ENTITY dot \"<circle cx='3' cy='3' r='2' fill='#C80000'/>\">\n"
        "]>\n";
    auto body = [](const std::string& ns, const std::string& xlink, const std::string& style,
                   const std::string& label, const std::string& dot) {
        return "<svg xmlns=\"" + ns + "\" xmlns:xlink=\"" + xlink +
               "\" width=\"24\" height=\"12\"><defs><rect id=\"r\" width=\"6\" height=\"6\" "
               "style=\"" +
               style +
               "\"/><g id=\"two\"><use xlink:href=\"#r\"/><use "
               "xlink:href=\"#r\" x=\"8\"/>" +
               dot + "</g></defs><title>" + label +
               "</title><use xlink:href=\"#two\" x=\"1\" y=\"1\"/><use href=\"#two\" x=\"8\" "
               "y=\"5\"/></svg>";
    };
    const std::string declared =
        subset + body("&ns_svg;", "&ns_xlink;", "&st0;", "&label;", "&dot;");
    const std::string plain =
        body("http://www.w3.org/2000/svg", "http://www.w3.org/1999/xlink",
             "fill:#00C800;stroke:#0000C8;stroke-width:2", "say &quot;hi&quot;",
             "<circle cx='3' cy='3' r='2' fill='#C80000'/>");
    DocumentPtr expected = Open("plain.svg", plain);
    DocumentPtr got = Open("declared.svg", declared);
    ASSERT_NE(expected, nullptr);
    ASSERT_NE(got, nullptr);
    for (int64_t side : {0, 48}) {
        BitmapPtr want(SvgCodec_Render(expected.get(), side, side / 2, side ? 1 : 0));
        BitmapPtr have(SvgCodec_Render(got.get(), side, side / 2, side ? 1 : 0));
        ASSERT_NE(want, nullptr);
        ASSERT_NE(have, nullptr);
        ASSERT_EQ(have->width, want->width);
        // Drawn at all: the references' green, the blue stroke, the red dot.
        EXPECT_EQ(Bytes(want.get(), want->width * 12 / 24, want->height * 3 / 12), "0,200,0,255");
        EXPECT_EQ(Bytes(want.get(), want->width * 4 / 24, want->height * 4 / 12), "200,0,0,255");
        EXPECT_TRUE(testsupport::ImagesMatch(want->pixels, Bitmap_Stride(want.get()), have->pixels,
                                             Bitmap_Stride(have.get()), want->width, want->height,
                                             0));
    }

    // An entity that multiplies references: 10 x 10 x 10 x 10 of them, each
    // drawing a group of ten, from a few hundred bytes; refused as the same
    // references written out would be.
    std::string fanOut = "<!DOCTYPE svg [<!ENTITY u0 \"<use href='#r'/>\">";
    for (int level = 1; level <= 4; ++level) {
        fanOut += "<!ENTITY u" + std::to_string(level) + " \"";
        for (int i = 0; i < 10; ++i) fanOut += "&u" + std::to_string(level - 1) + ";";
        fanOut += "\">";
    }
    std::string group = "<g id=\"r\">";
    for (int i = 0; i < 10; ++i) group += "<rect/>";
    fanOut += "]>" + Svg(4, 2, group + "</g>&u4;");
    EXPECT_LT(fanOut.size(), 1000u);
    EXPECT_EQ(Open("fan.svg", fanOut), nullptr);
    // Entities that expand past the bound (with a reference): refused.
    std::string laughs = "<!DOCTYPE svg [<!ENTITY l0 \"laugh\">";
    for (int level = 1; level <= 9; ++level) {
        laughs += "<!ENTITY l" + std::to_string(level) + " \"";
        for (int i = 0; i < 10; ++i) laughs += "&l" + std::to_string(level - 1) + ";";
        laughs += "\">";
    }
    laughs += "]>" + Svg(4, 2, "<rect id=\"r\"/><use href=\"#r\"/><title>&l9;</title>");
    EXPECT_EQ(Open("laughs.svg", laughs), nullptr);
    int64_t length = 0;
    EXPECT_EQ(SvgCodec_Prepare(laughs.data(), static_cast<int64_t>(laughs.size()), u"ORBITA:\\",
                               &length),
              nullptr);
}

// Each different picture a document names is a file looked for on its
// behalf: a document may name as many as kSvgMaxPictureReferences; one that
// names more is refused, told why, before any is looked for.
TEST_F(SvgTest, DocumentsNamingTooManyPicturesAreRefused) {
    root_.write("pics/dot.png", Png(4, 2, 0, 200, 0));
    auto naming = [](int64_t count) {
        std::string body = "<image href=\"dot.png\" width=\"4\" height=\"2\"/>";
        for (int64_t i = 1; i < count; ++i)
            body += "<image href=\"n" + std::to_string(i) + ".png\"/><image href=\"n" +
                    std::to_string(i) + ".png\"/>";
        return Svg(4, 2, body);
    };
    EXPECT_EQ(PictureAt(this, Open("pics/most.svg", naming(kSvgMaxPictureReferences))),
              "0,200,0,255");
    EXPECT_EQ(Open("pics/more.svg", naming(kSvgMaxPictureReferences + 1)), nullptr);
    const std::string text = naming(kSvgMaxPictureReferences + 1);
    int64_t length = 0;
    const char* why = nullptr;
    EXPECT_EQ(SvgCodec_Prepare(text.data(), static_cast<int64_t>(text.size()), u"ORBITA:\\pics\\",
                               &length, &why),
              nullptr);
    EXPECT_STREQ(why, "it names more than 1024 pictures by reference");
}

// The pictures the worker says a document names are read by the engine for
// it as the engine's own reading would: within the document's folder, PNG
// pictures only, whatever the list holds (the worker may have gone wrong);
// and the reading is bounded: pictures past what may be written in refuse
// the document before more is read.
TEST_F(SvgTest, PicturesAreReadForTheWorkerWithinTheFolderAndTheBound) {
    const std::string dot = Png(2, 2, 0, 200, 0), deep = Png(2, 2, 0, 0, 200);
    root_.write("pics/dot.png", dot);
    root_.write("pics/sub/deep.png", deep);
    root_.write("secret.png", Png(2, 2, 200, 0, 0));
    root_.write("pics/fake.png", "not a picture");
    auto list = [](const std::vector<std::string>& references) {
        std::string out;
        for (const std::string& r : references) SvgWire_AppendReference(&out, r.data(), r.size());
        return out;
    };
    struct Seen {
        std::vector<std::string> references;
        std::vector<std::string> pictures;  // "" when not there
    };
    auto read = [](const std::string& names, Seen* seen) {
        char* pictures = nullptr;
        int64_t bytes = 0;
        const SvgPicturesRead answer = SvgCodec_ReadPictures(
            u"ORBITA:\\pics\\", reinterpret_cast<const uint8_t*>(names.data()),
            static_cast<int64_t>(names.size()), &pictures, &bytes);
        MemPtr<char> hold(pictures);
        if (answer == SvgPicturesRead::kRead)
            EXPECT_TRUE(SvgWire_ForEachPicture(
                reinterpret_cast<const uint8_t*>(pictures), static_cast<size_t>(bytes),
                [](void* user, const char* reference, size_t referenceBytes, bool there,
                   const uint8_t* picture, size_t pictureBytes) {
                    auto* s = static_cast<Seen*>(user);
                    s->references.emplace_back(reference, referenceBytes);
                    s->pictures.push_back(
                        there ? std::string(reinterpret_cast<const char*>(picture), pictureBytes)
                              : std::string());
                    return true;
                },
                seen));
        return answer;
    };
    Seen seen;
    const std::vector<std::string> asked = {"dot.png", "../secret.png", "sub/deep.png",
                                            "sub\\..\\..\\secret.png", "fake.png",
                                            "missing.png", "/secret.png"};
    ASSERT_EQ(read(list(asked), &seen), SvgPicturesRead::kRead);
    EXPECT_EQ(seen.references, asked);
    EXPECT_EQ(seen.pictures, (std::vector<std::string>{dot, "", deep, "", "", "", ""}));

    // Two pictures of 7 MB each pass what may be written in: refused, the
    // second never read whole.
    const std::string large = Png(2, 2, 1, 2, 3) + std::string(7 << 20, 'x');
    root_.write("pics/a.png", large);
    root_.write("pics/b.png", large);
    Seen none;
    EXPECT_EQ(read(list({"a.png", "b.png"}), &none), SvgPicturesRead::kTooMuch);
    EXPECT_EQ(read(list({"a.png"}), &none), SvgPicturesRead::kRead);
}

// A picture a document names inside a package is read for the job's
// application: the bytes the entry's first open keeps for its reads are
// that application's while they are kept, whatever the frame loop was doing
// when it read them (it works for no application of its own).
TEST_F(SvgTest, APackagedPictureIsKeptForTheJobsApplication) {
    root_.write("dot.png", Png(2, 2, 0, 200, 0));
    ASSERT_EQ(testsupport::RunZipScript(root_, R"(
with zipfile.ZipFile('pics.zip', 'w') as z:
    z.write('dot.png', 'dot.png')
)"),
              0);
    ASSERT_EQ(MirrorImage_Install(u"ORBITA:\\pics.zip", nullptr, u"ORBITA:\\pics", 1, 0), 1);
    static std::vector<int32_t> keptFor;
    keptFor.clear();
    MirrorImageChargeHooks hooks{};
    hooks.take = [](uint64_t, int32_t* owner) {
        *owner = -1;
        return true;
    };
    hooks.give = [](int32_t, uint64_t) {};
    hooks.keep = [](uint64_t, int32_t* owner) {
        *owner = AppLedger_Acting();
        keptFor.push_back(*owner);
        return true;
    };
    MirrorImage_SetChargeHooks(hooks);
    std::string list;
    SvgWire_AppendReference(&list, "dot.png", 7);
    const int32_t app = 3;
    SvgPictureReading* reading =
        SvgPictures_Begin(u"ORBITA:\\pics\\", reinterpret_cast<const uint8_t*>(list.data()),
                          static_cast<int64_t>(list.size()), app);
    ASSERT_NE(reading, nullptr);
    for (int steps = 0; steps < 8 && SvgPictures_Step(reading) == SvgPicturesStep::kMore; ++steps) {
    }
    SvgPictures_End(reading);
    MirrorImage_SetChargeHooks(MirrorImageChargeHooks{});
    MirrorImage_ReleaseAll();
    EXPECT_EQ(keptFor, std::vector<int32_t>{app});
}

TEST(SvgFolder, UpToTheLastSeparator) {
    struct Case {
        const char16_t* path;
        const char16_t* folder;
    } cases[] = {
        {u"ORBITA:\\a\\b.svg", u"ORBITA:\\a\\"},
        {u"ORBITA:\\a/b\\c.svg", u"ORBITA:\\a/b\\"},
        {u"KTMEM://7", u"KTMEM://"},
        {u"b.svg", u""},
        {u"/b.svg", u""},  // the first unit is not searched
    };
    for (const Case& c : cases) {
        WChar folder[64];
        SvgCodec_Folder(c.path, folder, 64);
        EXPECT_EQ(std::u16string(folder), c.folder);
    }
    WChar tiny[4];
    SvgCodec_Folder(u"ORBITA:\\a\\b.svg", tiny, 4);
    EXPECT_EQ(tiny[0], 0);  // does not fit: no folder, never a cut one
}

}  // namespace
