#include "graphics/codec/codec_svg_text.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <librsvg/rsvg.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "graphics/bitmap/bitmap.h"
#include "graphics/codec/codec_svg.h"
#include "graphics/codec/image_codec.h"
#include "graphics/codec/svg_library.h"
#include "platform/base/mem.h"
#include "support/image_compare.h"
#include "support/native_memory.h"
#include "support/vfs_root.h"

namespace {

struct BitmapDeleter {
    void operator()(Bitmap* b) const { Bitmap_Destroy(b); }
};
using BitmapPtr = std::unique_ptr<Bitmap, BitmapDeleter>;

std::string Svg(const std::string& body, int width = 200, int height = 60) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" "
           "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"" +
           std::to_string(width) + "\" height=\"" + std::to_string(height) + "\">" + body +
           "</svg>";
}

// n characters of prose: words of five letters and a space.
std::string Words(int64_t n) {
    std::string out;
    for (int64_t i = 0; i < n; ++i) out += i % 6 == 5 ? ' ' : static_cast<char>('a' + i % 6);
    return out;
}

std::string Text(const std::string& content) {
    return "<text x=\"2\" y=\"20\">" + content + "</text>";
}

// What the renderer would lay out of each document, table by table: the
// counts name characters, not bytes, and only text elements count.
TEST(SvgTextMeasure, CountsWhatTextElementsLayOut) {
    const std::string paragraph = Words(400);
    struct Case {
        const char* name;
        std::string document;
        SvgTextVerdict verdict;
        int64_t total, longestElement, longestRun;
    } cases[] = {
        {"label", Svg(Text("Hello world")), SvgTextVerdict::kWithinBounds, 11, 11, 5},
        {"spans, references, character data",
         Svg(Text("a <tspan>b&amp;c</tspan>&#x4E2D;&#20013;<![CDATA[<x>]]>") +
             "<svg:text>\xE4\xB8\xAD\xE6\x96\x87</svg:text>"),
         SvgTextVerdict::kWithinBounds, 12, 10, 8},
        {"outside text elements",
         Svg("<title>" + Words(9000) + "</title><style>" + std::string(5000, 'x') +
             "</style><mytext>" + std::string(5000, 'y') + "</mytext><!-- " +
             std::string(5000, 'z') + " --><text/>" + Text("ok")),
         SvgTextVerdict::kWithinBounds, 2, 2, 2},
        {"comment inside text", Svg(Text("a<!-- " + std::string(2000, 'z') + " -->b")),
         SvgTextVerdict::kWithinBounds, 2, 2, 2},
        {"paragraph", Svg(Text(paragraph)), SvgTextVerdict::kWithinBounds, 400, 400, 5},
        {"word at the bound", Svg(Text(std::string(kSvgMaxTextRun, 'w'))),
         SvgTextVerdict::kWithinBounds, kSvgMaxTextRun, kSvgMaxTextRun, kSvgMaxTextRun},
        {"word past the bound", Svg(Text(std::string(kSvgMaxTextRun + 1, 'w'))),
         SvgTextVerdict::kTooMuchText, kSvgMaxTextRun + 1, kSvgMaxTextRun + 1, kSvgMaxTextRun + 1},
        {"word broken by a character reference",
         Svg(Text(std::string(1000, 'w') + "&#32;" + std::string(1000, 'w'))),
         SvgTextVerdict::kWithinBounds, 2001, 2001, 1000},
        {"element past the bound", Svg(Text(Words(kSvgMaxElementText + 1))),
         SvgTextVerdict::kTooMuchText, kSvgMaxElementText + 1, kSvgMaxElementText + 1, 5},
        {"document past the bound",
         Svg(Text(Words(4000)) + Text(Words(4000)) + Text(Words(4000)) + Text(Words(4000)) +
             Text(Words(4000))),
         SvgTextVerdict::kTooMuchText, kSvgMaxDocumentText + 1, 4000, 5},
        {"undeclared entity, no subset", Svg(Text("a&nbsp;b")), SvgTextVerdict::kWithinBounds, 3, 3,
         3},
        {"entity the renderer would expand",
         "<!DOCTYPE svg [<!ENTITY % p \"x\"><!ENTITY e \"x\">]>" + Svg(Text("&e;")),
         SvgTextVerdict::kUnmeasurable, 0, 0, 0},
        {"entity the renderer would expand, in an attribute",
         "<!DOCTYPE svg [<!ENTITY % p \"x\"><!ENTITY e \"x\">]>" +
             Svg("<g id=\"&e;\">" + Text("a &lt; b") + "</g>"),
         SvgTextVerdict::kUnmeasurable, 0, 0, 0},
        {"subset whose entities are never named",
         "<!DOCTYPE svg [<!ATTLIST svg a CDATA \"x\">]>" + Svg(Text("a &lt; b")),
         SvgTextVerdict::kWithinBounds, 5, 5, 1},
    };
    for (const Case& c : cases) {
        SvgTextMeasure m;
        EXPECT_EQ(SvgText_Measure(c.document, &m), c.verdict) << c.name;
        EXPECT_EQ(m.total, c.total) << c.name;
        EXPECT_EQ(m.longestElement, c.longestElement) << c.name;
        EXPECT_EQ(m.longestRun, c.longestRun) << c.name;
    }
}

// How a hostile document ended in a process of its own.
struct Outcome {
    bool ended = false;   // within the safety deadline
    bool opened = false;  // the codec gave a document (and then drew it)
    uint64_t peak = 0;    // the most native memory held above what was held before
};

// Opens the document through the codec as a page's picture would be, and
// draws it when it opens, in a child process: a renderer that takes minutes
// is killed at the safety deadline instead of holding the test.
Outcome OpenAndDraw(const char16_t* path) {
    int fds[2];
    if (pipe(fds) != 0) return Outcome();
    pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        Outcome out;
        const uint64_t before = testsupport::NativeBytesInUse();
        std::atomic<bool> done{false};
        std::atomic<uint64_t> peak{before};
        std::thread sampler([&] {
            while (!done.load()) {
                uint64_t now = testsupport::NativeBytesInUse();
                if (now > peak.load()) peak.store(now);
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
        SvgDocument* document = SvgCodec_Open(path);
        out.opened = document != nullptr;
        if (document) {
            Bitmap_Destroy(SvgCodec_Render(document, 64, 64, kFitContain));
            SvgCodec_Close(document);
        }
        done.store(true);
        sampler.join();
        out.ended = true;
        out.peak = peak.load() - before;
        ssize_t written = write(fds[1], &out, sizeof out);
        _exit(written == static_cast<ssize_t>(sizeof out) ? 0 : 1);
    }
    close(fds[1]);
    Outcome out;
    if (child < 0) {
        close(fds[0]);
        return out;
    }
    pollfd wait{fds[0], POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int ready = 0;
    while (ready == 0 && std::chrono::steady_clock::now() < deadline) {
        ready = poll(&wait, 1, 1000);
        if (ready < 0 && errno == EINTR) ready = 0;
    }
    if (ready <= 0 || read(fds[0], &out, sizeof out) != static_cast<ssize_t>(sizeof out)) {
        out = Outcome();
        kill(child, SIGKILL);
    }
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return out;
}

class SvgHostileText : public ::testing::Test {
protected:
    const char16_t* Write(const std::string& text) {
        root_.write("hostile.svg", text);
        return u"ORBITA:\\hostile.svg";
    }
    testsupport::VfsRoot root_;
};

// Documents whose text would hold the renderer for minutes: each is refused
// as a broken picture is, within the deadline and far below 256 MB, by the
// pre-check on the text the renderer would have been given.
TEST_F(SvgHostileText, RefusedBeforeTheRendererLaysOutTheText) {
    // 2 MB of text from entities in a file of about 100 KB, with no reference
    // element in it.
    std::string entityMade = "<!DOCTYPE svg [<!ENTITY w \"" + Words(102) + "\">]>";
    std::string references;
    for (int i = 0; i < 20000; ++i) references += "&w;";
    entityMade += Svg(Text(references));
    // A text element named by references, each copy laid out anew.
    std::string copies = "<defs>" + Text(Words(3000)).replace(5, 0, " id=\"t\"") + "</defs>";
    for (int i = 0; i < 10; ++i) copies += "<use xlink:href=\"#t\"/>";
    // Text spans that draw the character data of another element.
    std::string spans = "<desc id=\"d\">" + Words(3000) + "</desc><text y=\"20\">";
    for (int i = 0; i < 10; ++i) spans += "<tref xlink:href=\"#d\"/>";
    spans += "</text>";
    struct Case {
        const char* name;
        std::string document;
        // The answer of the text measure for what reaches it; refused by the
        // reference count instead when within bounds.
        SvgTextVerdict verdict;
    } cases[] = {
        {"1 MB of prose in one element", Svg(Text(Words(1 << 20))), SvgTextVerdict::kTooMuchText},
        {"1 MB of prose in labels",
         [] {
             std::string labels;
             for (int i = 0; i < (1 << 20) / 64; ++i) labels += Text(Words(64));
             return Svg(labels);
         }(),
         SvgTextVerdict::kTooMuchText},
        {"a 20 KB word", Svg(Text(std::string(20 << 10, 'W'))), SvgTextVerdict::kTooMuchText},
        {"2 MB of entity-made text", entityMade, SvgTextVerdict::kTooMuchText},
        {"copies through references", Svg(copies), SvgTextVerdict::kWithinBounds},
        {"spans naming other text", Svg(spans), SvgTextVerdict::kWithinBounds},
    };
    EXPECT_GT(cases[3].document.size(), 50000u);
    EXPECT_LT(cases[3].document.size(), 110000u);
    for (const Case& c : cases) {
        // What the pre-checks answer for the document the renderer would get.
        int64_t length = 0;
        MemPtr<char> rewritten(SvgCodec_InlinePictures(
            c.document.data(), static_cast<int64_t>(c.document.size()), u"ORBITA:\\", &length));
        if (c.verdict == SvgTextVerdict::kWithinBounds) {
            EXPECT_EQ(length, -1) << c.name;
            EXPECT_EQ(SvgText_Measure(c.document, nullptr), c.verdict) << c.name;
        } else {
            std::string_view given = rewritten ? std::string_view(rewritten.get(), length)
                                               : std::string_view(c.document);
            SvgTextMeasure m;
            EXPECT_EQ(SvgText_Measure(given, &m), c.verdict) << c.name;
            EXPECT_TRUE(m.longestElement > kSvgMaxElementText || m.total > kSvgMaxDocumentText ||
                        m.longestRun > kSvgMaxTextRun)
                << c.name;
        }

        Outcome out = OpenAndDraw(Write(c.document));
        EXPECT_TRUE(out.ended) << c.name << ": still running at the deadline";
        EXPECT_FALSE(out.opened) << c.name;
        EXPECT_LT(out.peak, uint64_t{256} << 20) << c.name << ": " << (out.peak >> 20) << " MB";
    }
}

// The document drawn by the library itself from the text as written, as the
// codec composes it: onto transparent white, at the document's own size.
BitmapPtr DrawnByTheLibrary(const std::string& text, int64_t width, int64_t height) {
    if (!SvgLibrary_Load()) return nullptr;
    GError* error = nullptr;
    RsvgHandle* handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(text.data()),
                                                   text.size(), &error);
    if (error) g_error_free(error);
    if (!handle) return nullptr;
    cairo_surface_t* surface = cairo_image_surface_create(
        CAIRO_FORMAT_ARGB32, static_cast<int>(width), static_cast<int>(height));
    uint8_t* pixels = cairo_image_surface_get_data(surface);
    int64_t stride = cairo_image_surface_get_stride(surface);
    for (int64_t y = 0; y < height; ++y)
        for (int64_t x = 0; x < width; ++x)
            reinterpret_cast<uint32_t*>(pixels + y * stride)[x] = 0x00FFFFFFu;
    cairo_surface_mark_dirty(surface);
    cairo_t* cr = cairo_create(surface);
    RsvgRectangle viewport{0, 0, static_cast<double>(width), static_cast<double>(height)};
    rsvg_handle_render_document(handle, cr, &viewport, &error);
    if (error) g_error_free(error);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    Bitmap* bitmap = nullptr;
    SvgCodec_ToBitmap(&bitmap, pixels, stride, width, height);
    cairo_surface_destroy(surface);
    g_object_unref(handle);
    return BitmapPtr(bitmap);
}

int64_t Painted(const Bitmap* b) {
    int64_t n = 0;
    for (int64_t y = 0; y < b->height; ++y)
        for (int64_t x = 0; x < b->width; ++x)
            n += b->pixels[y * Bitmap_Stride(b) + x * 4 + 3] != 0;
    return n;
}

// Pictures with ordinary text (labels, captions, a paragraph, spans, text
// in Chinese, entities of a drawing program's export) draw exactly as the
// library draws them from the document as written.
TEST(SvgOrdinaryText, DrawsAsTheLibraryDrawsTheDocument) {
    testsupport::VfsRoot root;
    std::string labels;
    for (int i = 0; i < 40; ++i)
        labels += "<text x=\"" + std::to_string(i % 8 * 25) + "\" y=\"" +
                  std::to_string(10 + i / 8 * 10) + "\" font-size=\"8\">Q" + std::to_string(i) +
                  " 2024</text>";
    struct Case {
        const char* name;
        std::string document;
    } cases[] = {
        {"labels", Svg(labels)},
        {"caption",
         Svg("<rect width=\"200\" height=\"40\" fill=\"#36c\"/>"
             "<text x=\"100\" y=\"54\" text-anchor=\"middle\" font-size=\"10\">Figure 3: "
             "rainfall by month &amp; region</text>")},
        {"paragraph", Svg("<text x=\"0\" y=\"12\" font-size=\"6\">" + Words(400) + "</text>")},
        {"long paragraph",
         Svg("<text x=\"0\" y=\"30\" font-size=\"4\">" + Words(1500) + "</text>")},
        {"lines in spans",
         Svg("<text font-size=\"9\"><tspan x=\"2\" y=\"12\">" + Words(90) +
             "</tspan><tspan x=\"2\" y=\"24\" font-weight=\"bold\">" + Words(90) +
             "</tspan><tspan x=\"2\" y=\"36\">http://example.com/a/rather/long/address/for/"
             "a/caption</tspan></text>")},
        {"Chinese", Svg(Text("\xE4\xB8\xAD\xE6\x96\x87\xE6\xA0\x87\xE9\xA2\x98 &#x4E2D;"))},
        {"declared entities",
         "<!DOCTYPE svg [<!ENTITY co \"Example &amp; Co.\"><!ENTITY st0 \"fill:#C80000\">]>" +
             Svg("<text x=\"4\" y=\"30\" style=\"&st0;\">&co; &#169; 2024</text>")},
    };
    for (const Case& c : cases) {
        root.write("ordinary.svg", c.document);
        SvgDocument* document = SvgCodec_Open(u"ORBITA:\\ordinary.svg");
        ASSERT_NE(document, nullptr) << c.name;
        BitmapPtr have(SvgCodec_Render(document, 0, 0, 0));
        SvgCodec_Close(document);
        BitmapPtr want = DrawnByTheLibrary(c.document, 200, 60);
        ASSERT_NE(have, nullptr) << c.name;
        ASSERT_NE(want, nullptr) << c.name;
        EXPECT_GT(Painted(want.get()), 20) << c.name << ": the reference draws its text";
        ASSERT_EQ(have->width, want->width) << c.name;
        ASSERT_EQ(have->height, want->height) << c.name;
        EXPECT_TRUE(testsupport::ImagesMatch(want->pixels, Bitmap_Stride(want.get()), have->pixels,
                                             Bitmap_Stride(have.get()), want->width, want->height,
                                             0))
            << c.name;
    }
}

}  // namespace
