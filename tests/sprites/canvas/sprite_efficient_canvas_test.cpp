// The free-hand canvas: its brush, the diameter at the page scale, the
// thinning of moves, dabs at the edges, flattened and plain saves, where a
// page may save, copies, and a stroke on both devices.
#include "sprites/canvas/sprite_efficient_canvas.h"

#include <gtest/gtest.h>

#include <string>

#include "graphics/pixmap/pixmap.h"
#include "platform/base/mem.h"
#include "platform/files/file.h"
#include "sprites/image_tools_fixture.h"

namespace {

using imagetools::AlphaAt;
using imagetools::BitmapAt;
using imagetools::ImageToolFixture;

// A dab is blended in at alpha 255, which the blend rounds to 254 of 256.
constexpr int kInked = 250;

bool Dark(uint32_t argb) {
    return (argb >> 24) == 0xFF && ((argb >> 16) & 0xFF) <= 8 && ((argb >> 8) & 0xFF) <= 8 &&
           (argb & 0xFF) <= 8;
}

class CanvasTest : public ImageToolFixture {
protected:
    CSpriteEfficientCanvas* AddCanvas(const std::string& rect, const char* diameter = "10",
                                      const char* color = "#000000") {
        return static_cast<CSpriteEfficientCanvas*>(
            Add(CSpriteEfficientCanvas::Create,
                {{"rect", rect.c_str()}, {"brush-diameter", diameter}, {"color", color}}));
    }
    const Bitmap* Drawing(CSpriteEfficientCanvas* canvas) {
        return canvas->m_drawing ? canvas->m_drawing->GetBitmap() : nullptr;
    }
    // A short stroke: press, one move 20 ms later, release.
    void Stroke(int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
        page.Press(x1, y1);
        page.env.clock.advance(20);
        page.root()->OnMouseMove(x2, y2);
        page.Release(x2, y2);
    }
};

TEST_F(CanvasTest, WithoutAttributesItIsAWhiteRectangleAndAZeroBrushDrawsNothing) {
    auto* canvas = static_cast<CSpriteEfficientCanvas*>(
        Add(CSpriteEfficientCanvas::Create, {{"rect", "4,4,30,20"}}));
    Draw();
    EXPECT_EQ(SoftAt(10, 10), 0xFFFFFFFFu);
    EXPECT_EQ(GlAt(10, 10), 0xFFFFFFFFu);
    page.Press(10, 10);
    ASSERT_NE(Drawing(canvas), nullptr);
    EXPECT_EQ(canvas->m_painter->m_brush->GetBitmap(), nullptr);
    EXPECT_EQ(AlphaAt(Drawing(canvas), 6, 6), 0);
    page.Release(10, 10);
}

TEST_F(CanvasTest, TheBrushIsOpaqueWithinTwoThirdsOfItsRadiusAndGoneBeyondIt) {
    CSpriteEfficientCanvas* canvas = AddCanvas("0,0,40,30", "10", "#2080FF");
    canvas->CreatePainter();
    const Bitmap* brush = canvas->m_painter->m_brush->GetBitmap();
    ASSERT_NE(brush, nullptr);
    ASSERT_EQ(brush->width, 10);
    ASSERT_EQ(brush->height, 10);
    EXPECT_EQ(BitmapAt(brush, 5, 5), 0xFF2080FFu);
    for (int d : {0, 1, 2, 3}) EXPECT_EQ(AlphaAt(brush, 5 + d, 5), 255) << d;  // within 3.33
    EXPECT_GT(AlphaAt(brush, 9, 5), 0);                                        // 4: fading
    EXPECT_LT(AlphaAt(brush, 9, 5), 255);
    EXPECT_EQ(AlphaAt(brush, 5, 0), 0);  // 5: gone
    EXPECT_EQ(AlphaAt(brush, 0, 0), 0);  // the corners
    EXPECT_EQ(AlphaAt(brush, 9, 9), 0);
    // A new pen colour set live rebuilds the brush.
    canvas->SetProperty("color", "#FF0000", 1);
    EXPECT_EQ(BitmapAt(canvas->m_painter->m_brush->GetBitmap(), 5, 5), 0xFFFF0000u);
}

TEST_F(CanvasTest, ASmallDiameterAtASmallScaleStaysOneAfterSetRect) {
    Sprite_SetScale(0.4f);
    CSpriteEfficientCanvas* canvas = AddCanvas("0,0,40,30", "1");
    canvas->SetProperty("brush-diameter", "2", 0);
    canvas->SetProperty("brush-diameter", "1", 0);
    EXPECT_EQ(canvas->m_diameter, 0);  // trunc(0.4 + 0.5)
    canvas->SetRect(0, 0, 40, 30);
    EXPECT_EQ(canvas->m_diameter, 1);
}

TEST_F(CanvasTest, MovesWithinHalfTheDiameterAndTenMsAreLeftOut) {
    CSpriteEfficientCanvas* canvas = AddCanvas("0,0,60,40");
    page.Press(10, 10);
    EXPECT_GE(AlphaAt(Drawing(canvas), 10, 10), kInked);
    page.env.clock.advance(10);
    page.root()->OnMouseMove(14, 10);
    EXPECT_EQ(canvas->m_painter->m_lastX, 10);
    EXPECT_EQ(AlphaAt(Drawing(canvas), 18, 10), 0);
    page.env.clock.advance(1);
    page.root()->OnMouseMove(14, 10);
    EXPECT_EQ(canvas->m_painter->m_lastX, 14);
    EXPECT_GE(AlphaAt(Drawing(canvas), 17, 10), kInked);
    // The release stamps at its own point.
    page.Release(40, 30);
    EXPECT_GE(AlphaAt(Drawing(canvas), 40, 30), kInked);
    EXPECT_EQ(page.root()->m_capturedChild, nullptr);
}

TEST_F(CanvasTest, ADabOverTheEdgeKeepsItsPlace) {
    CSpriteEfficientCanvas* canvas = AddCanvas("0,0,40,30");
    page.Press(1, 15);
    page.Release(1, 15);
    const Bitmap* drawing = Drawing(canvas);
    EXPECT_GE(AlphaAt(drawing, 1, 15), kInked);
    EXPECT_GE(AlphaAt(drawing, 0, 15), kInked);
    // Five pixels right of the centre is past the radius: untouched.
    EXPECT_EQ(AlphaAt(drawing, 7, 15), 0);
    page.Press(39, 29);
    page.Release(39, 29);
    EXPECT_GE(AlphaAt(drawing, 39, 29), kInked);
    EXPECT_EQ(AlphaAt(drawing, 33, 29), 0);
}

TEST_F(CanvasTest, SavesFlattenedOrTransparentAndNothingAfterAReset) {
    CSpriteEfficientCanvas* canvas = AddCanvas("0,0,40,30", "10");
    EXPECT_EQ(canvas->SaveAsPng(u"file://none.png", 1), 0);  // no drawing yet
    Stroke(10, 10, 30, 10);
    ASSERT_EQ(canvas->SaveAsPng(u"file://flat.png", 1), 1);
    ASSERT_EQ(canvas->SaveAsPng(u"DOWNLOAD:\\plain.png", 0), 1);
    ASSERT_EQ(canvas->SaveAsJpeg(u"file://flat.jpg", 1), 1);

    CPixmap flat(nullptr), plain(nullptr), jpeg(nullptr);
    ASSERT_EQ(flat.Load(u"MODULE:\\app\\flat.png", 0, 0, 0), 1);
    ASSERT_EQ(plain.Load(u"DOWNLOAD:\\plain.png", 0, 0, 0), 1);
    ASSERT_EQ(jpeg.Load(u"MODULE:\\app\\flat.jpg", 0, 0, 0), 1);
    EXPECT_TRUE(Dark(BitmapAt(flat.GetBitmap(), 10, 10)));
    EXPECT_EQ(BitmapAt(flat.GetBitmap(), 20, 25), 0xFFFFFFFFu);
    EXPECT_GE(AlphaAt(plain.GetBitmap(), 10, 10), kInked);
    EXPECT_EQ(AlphaAt(plain.GetBitmap(), 20, 25), 0);
    EXPECT_EQ(jpeg.GetBitmap()->width, 40);
    EXPECT_LT(BitmapAt(jpeg.GetBitmap(), 30, 10) & 0xFF, 40u);
    EXPECT_GT(BitmapAt(jpeg.GetBitmap(), 20, 25) & 0xFF, 215u);

    canvas->ResetCanvas();
    EXPECT_EQ(canvas->SaveAsPng(u"file://again.png", 0), 0);
    EXPECT_FALSE(page.env.Exists(u"MODULE:\\app\\again.png"));
    page.Press(5, 5);
    page.Release(5, 5);
    EXPECT_EQ(canvas->SaveAsPng(u"file://again.png", 0), 1);
}

TEST_F(CanvasTest, SavesGoWhereAPageMayWriteButNotOverTheEnginesFiles) {
    CSpriteEfficientCanvas* canvas = AddCanvas("0,0,20,20");
    Stroke(5, 5, 15, 15);
    page.env.Put(u"MODULE:\\comrepository.xml", "kept");
    const char16_t* refused[] = {
        u"file://../../x.png",
        u"MODULE:\\comrepository.xml",
        u"MODULE:\\app\\..\\x.png",
        u"ORBITA:\\framework\\x.png",
        u"ORBITA:\\framework.dat",
        u"DOWNLOAD:\\..\\x.png",
        u"MODULE:\\",
        u"/tmp/x.png",
        u"",
    };
    for (const char16_t* path : refused) {
        SCOPED_TRACE(testsupport::Narrow(path));
        EXPECT_EQ(canvas->SaveAsPng(path, 1), 0);
    }
    EXPECT_FALSE(page.env.Exists(u"ORBITA:\\framework.dat"));
    char* bytes = nullptr;
    EXPECT_EQ(File_ReadAll(u"MODULE:\\comrepository.xml", &bytes), 4);
    Mem_Free(bytes);
    page.env.Put(u"ORBITA:\\photos\\.keep", "");
    page.env.Put(u"MODULE:\\other\\.keep", "");
    const char16_t* taken[] = {u"file://a.png",      u"MODULE:\\app\\b.png",   u"USERDATA:\\c.png",
                               u"CACHE:\\d.png",     u"DOWNLOAD:\\e.png",      u"ORBITA:\\f.png",
                               u"ORBITA:\\photos\\g.png", u"MODULE:\\other\\h.png"};
    for (const char16_t* path : taken) {
        SCOPED_TRACE(testsupport::Narrow(path));
        EXPECT_EQ(canvas->SaveAsPng(path, 0), 1);
        EXPECT_TRUE(page.env.Exists(WStr_NICmp(path, u"file://", 7) == 0 ? u"MODULE:\\app\\a.png"
                                                                          : path));
    }
}

TEST_F(CanvasTest, ACopyIsAPlainElement) {
    CSpriteEfficientCanvas* canvas = AddCanvas("0,0,20,20");
    Stroke(5, 5, 15, 15);
    CBaseSprite* copy = canvas->Clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->GetTagName(), "node");
    EXPECT_EQ(copy->IsKindOf("CSpriteEfficientCanvas"), 0);
    EXPECT_EQ(copy->m_rect.w, 20);
    delete copy;
}

TEST_F(CanvasTest, AStrokeOnBothDevices) {
    AddCanvas("4,4,56,40", "8", "#C02040")->SetProperty("bg-color", "#F0F0E0", 0);
    Draw();  // the empty drawing is on GL first, so the strokes must replace it
    page.Press(10, 10);
    for (int i = 1; i <= 8; ++i) {
        page.env.clock.advance(12);
        page.root()->OnMouseMove(10 + i * 5, 10 + i * 3);
    }
    page.Release(50, 36);
    Draw();
    EXPECT_TRUE(MatchesRef("canvas_stroke"));
    EXPECT_TRUE(DevicesAgree(2));
}

}  // namespace
