// Text and screen measures and the screen snapshot from page scripts.
#include <string>

#include "graphics/bitmap/bitmap.h"
#include "graphics/canvas/canvas.h"
#include "graphics/device/gfx_device.h"
#include "graphics/font/font.h"
#include "graphics/font/font_pool.h"
#include "library_fixture.h"
#include "support/fake_page.h"
#include "support/fake_text_shell.h"

namespace {

using librarytest::LibraryTest;

// Each test gets a fresh font pool installed as the engine's, so the script's measurements and
// Measure() read the same pool.
class TextMetricsTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        engine_ = CEngineState::GetInstance();
        pool_ = new CFontPool(nullptr);
        engine_->m_fontPool = pool_;
    }
    // The default size is reset to 12 because DefaultFontSize leaves it at 20. The pool is
    // detached from the engine before it is deleted, so the engine never holds a freed pool.
    void TearDown() override {
        Font_SetDefaultSize(12);
        engine_->m_fontPool = nullptr;
        delete pool_;
        LibraryTest::TearDown();
    }

    // What the pool measures, as the script should answer it.
    std::string Measure(const char16_t* text, const char16_t* family, int size, int kind) {
        // A missing font becomes "none", which no script case can answer. That makes any mismatch
        // visible.
        CFontHandle* font = pool_->GetFont(reinterpret_cast<const WChar*>(family), size, kind, 0, 1);
        if (!font) return "none";
        // The "width,height" shape matches what the script's size() helper joins, so both can be
        // compared as strings.
        return std::to_string(font->MeasureText(reinterpret_cast<const WChar*>(text), -1)) + "," +
               std::to_string(font->GetHeight());
    }

    testsupport::FakeTextShell shell_;
    CEngineState* engine_ = nullptr;
    CFontPool* pool_ = nullptr;
};

// Expected answers come from Measure on the same pool rather than fixed numbers. Two trace: with
// no family or an empty one, the family is REDIRUZEDU, at size 12 if none is given. Two: a "pt"
// suffix selects kind 1, while "20ptx" falls back to kind 0 at size 20. Extra arguments are
// ignored. A size of 0 alongside a family, or a negative size, or 70000, answers "0,0".
TEST_F(TextMetricsTest, TextSizeByArgumentCount) {
    CScript* page = NewHost();
    // Both results are concatenated, so a missing height would raise rather than pass silently.
    ASSERT_EQ(Run(page, "function size(...) local w, h = GetTextSize(...) return w .. ',' .. h end"), "");
    struct Case {
        const char* call;
        std::string want;
    } cases[] = {
        {"size('abcd')", Measure(u"abcd", u"REDIRUZEDU", 12, 0)},
        {"size('abcd', 0)", Measure(u"abcd", u"REDIRUZEDU", 12, 0)},
        {"size('abcd', 20, 'Serif')", Measure(u"abcd", u"Serif", 20, 0)},
        {"size('abcd', '20', '')", Measure(u"abcd", u"REDIRUZEDU", 20, 0)},
        {"size('abcd', '20pt', 'Serif')", Measure(u"abcd", u"Serif", 20, 1)},
        {"size('abcd', '20ptx', 'Serif')", Measure(u"abcd", u"Serif", 20, 0)},
        {"size('ab', 30, 'Serif', 'extra')", Measure(u"ab", u"Serif", 30, 0)},
        {"size('', 20, 'Serif')", Measure(u"", u"Serif", 20, 0)},
        {"size('abcd', 0, 'Serif')", "0,0"},
        {"size('abcd', -3, 'Serif')", "0,0"},
        {"size('abcd', 70000, 'Serif')", "0,0"},
    };
    for (const Case& c : cases) EXPECT_EQ(Eval(page, c.call), c.want) << c.call;
    // Without this difference the "20pt" case could not show that kind 1 was used.
    EXPECT_NE(Measure(u"abcd", u"Serif", 20, 1), Measure(u"abcd", u"Serif", 20, 0));

    // With no pool, even the default measure answers "0,0". The pool is restored before the
    // argument-error checks.
    engine_->m_fontPool = nullptr;
    EXPECT_EQ(Eval(page, "size('abcd')"), "0,0");
    engine_->m_fontPool = pool_;
    EXPECT_EQ(Run(page, R"(
        expect_error("no text", function() GetTextSize() end, "bad argument #1 to 'GetTextSize'")
        expect_error("table as size", function() GetTextSize("a", {}, "Serif") end, "bad argument #2")
        expect_error("nil family", function() GetTextSize("a", 12, nil) end, "bad argument #3")
    )"),
              "");
}

TEST_F(TextMetricsTest, DefaultFontSize) {
    CScript* page = NewHost();
    // Flags are cleared first, so the repaint bit checked at the end can only have come from
    // SetFontSize(20).
    engine_->m_paintFlags = 0;
    EXPECT_EQ(Run(page, R"(
        SetFontSize(20)
        expect("measured in the new size", {GetTextSize("ab")}, {GetTextSize("ab", 20, "")})
        SetFontSize(0)
        SetFontSize(-4)
        SetFontSize(70000)
        expect("other sizes change nothing", {GetTextSize("ab")}, {GetTextSize("ab", 20, "")})
        expect_error("nil size", function() SetFontSize(nil) end, "bad argument #1 to 'SetFontSize'")
    )"),
              "");
    EXPECT_EQ(Font_GetDefaultSize(), 20);
    EXPECT_EQ(engine_->m_paintFlags & kPaintFullRepaint, kPaintFullRepaint);
}

// The second argument alone differs in the traced effect. Both (0, 1) and (1, 0) show m_outline
// following it, and one argument is refused.
TEST_F(TextMetricsTest, CanvasLogSwitchesTheOutline) {
    CScript* page = NewHost();
    EXPECT_EQ(Run(page, "CanvasLog(0, 1)"), "");
    EXPECT_EQ(engine_->m_outline, 1);
    EXPECT_EQ(Run(page, "CanvasLog(1, 0)"), "");
    EXPECT_EQ(engine_->m_outline, 0);
    EXPECT_EQ(Run(page, "expect_error('one flag', function() CanvasLog(1) end, 'bad argument #2')"), "");
}

TEST_F(TextMetricsTest, ScreenSize) {
    EXPECT_EQ(Eval(NewHost(), "table.concat({GetScreenSize()}, ',')"), "480,780");
}

// Before any canvas exists the snapshot answers 0. A 40 by 30 software canvas and the fake page
// root are then installed.
TEST_F(TextMetricsTest, SnapshotOfThePage) {
    CScript* page = NewHost();
    constexpr int kW = 40, kH = 30;
    testsupport::FakePage fake(kW, kH, 0xFF00FF00);
    EXPECT_EQ(Eval(page, "SnapshotAsPng('ORBITA:\\\\shot.png')"), "0");  // no screen canvas yet

    engine_->m_screenRect = CanvasRect{0, 0, kW, kH};
    engine_->m_pageRoot = fake.rootHandle();
    auto* canvas = new CCanvas(engine_);
    ASSERT_EQ(canvas->Create(kW, kH, kDeviceModeSoftware), 1);
    engine_->m_canvas = canvas;
    // "old" is not a PNG, so the load succeeding below proves the snapshot overwrote it.
    root_.write("shot.png", "old");
    EXPECT_EQ(Eval(page, "SnapshotAsPng('ORBITA:\\\\shot.png')"), "1");
    Bitmap* saved = Bitmap_LoadPng(u"ORBITA:\\shot.png");
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->width, kW);
    Bitmap_Destroy(saved);

    // Paused painting: the old file is gone and nothing is written.
    engine_->m_paintFlags |= kPaintPaused;
    EXPECT_EQ(Eval(page, "SnapshotAsPng('ORBITA:\\\\shot.png')"), "0");
    EXPECT_FALSE(root_.exists("shot.png"));
    engine_->m_paintFlags = 0;
    struct Case {
        const char* call;
        const char* want;
    } refused[] = {
        {"SnapshotAsPng('')", "0"},
        {"SnapshotAsPng('ORBITA:\\\\' .. string.rep('p', 260))", "0"},
        {"SnapshotAsPng('ORBITA:\\\\framework\\\\shot.png')", "0"},
        {"SnapshotAsPng('ORBITA:\\\\..\\\\shot.png')", "0"},
    };
    // An empty path, one over 260 characters, one under framework and one climbing with .. each
    // answer 0.
    for (const Case& c : refused) EXPECT_EQ(Eval(page, c.call), c.want) << c.call;
    EXPECT_FALSE(root_.exists("framework/shot.png"));
    EXPECT_EQ(Run(page, "expect_error('no path', function() SnapshotAsPng() end, 'bad argument #1')"), "");

    // The canvas and page root are detached before the canvas is deleted, so the engine holds no
    // freed canvas.
    engine_->m_canvas = nullptr;
    engine_->m_pageRoot = nullptr;
    delete canvas;
}

}  // namespace
