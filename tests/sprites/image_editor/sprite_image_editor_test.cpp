// The image editor: its effect keywords, where the picture shows while
// viewing and clipping, the clip's handles, cropping (also of a source
// rectangle), turning, zooming and the edge scrolling, edits that survive a
// reload of the same source, the merge picture, saves and where they may
// go, copies, and the clip overlay and a turned crop on both devices.
#include "sprites/image_editor/sprite_image_editor.h"

#include <gtest/gtest.h>

#include <string>

#include "graphics/pixmap/pixmap.h"
#include "sprites/image_tools_fixture.h"

namespace {

using imagetools::BitmapAt;
using imagetools::ImageToolFixture;
using testsupport::ElementAttributes;
using testsupport::ImageEnv;

::testing::AssertionResult SameRect(const CanvasRect& r, int64_t x, int64_t y, int64_t w,
                                    int64_t h) {
    if (r.x == x && r.y == y && r.w == w && r.h == h) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "(" << r.x << ", " << r.y << ", " << r.w << ", " << r.h << ")";
}

class ImageEditorTest : public ImageToolFixture {
protected:
    void SetUp() override {
        ImageToolFixture::SetUp();
        Put("wide.png", ImageEnv::PatternPng(400, 200));
        Put("small.png", ImageEnv::PatternPng(40, 20));
        Put("tiny.png", ImageEnv::PatternPng(48, 24));
        Put("even.png", ImageEnv::PatternPng(300, 200));
    }
    CSpriteImageEditor* AddEditor(const std::string& rect, const char* picture,
                                  ElementAttributes more = {}) {
        const std::string src = std::string("file://") + picture;
        ElementAttributes attributes = {{"rect", rect.c_str()}, {"src", src.c_str()}};
        for (const auto& a : more) attributes.push_back(a);
        return static_cast<CSpriteImageEditor*>(Add(CSpriteImageEditor::Create, attributes));
    }
    static CanvasRect Display(CSpriteImageEditor* editor) {
        CanvasRect d, s;
        editor->GetDisplayRect(&d, &s);
        return d;
    }
    // The pattern picture's pixel, read by the engine's own loader.
    uint32_t PictureAt(const char16_t* path, int64_t x, int64_t y) {
        CPixmap picture(nullptr);
        EXPECT_EQ(picture.Load(path, 0, 0, 0), 1);
        return picture.GetBitmap() ? BitmapAt(picture.GetBitmap(), x, y) : 0;
    }
    void Drag(int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
        page.Press(x1, y1);
        page.root()->OnMouseMove(x2, y2);
        page.Release(x2, y2);
    }
};

TEST_F(ImageEditorTest, FilterKeywordsGiveTheirEffectCodes) {
    struct Case {
        const char* text;
        uint32_t code;
    };
    const Case cases[] = {
        {"fuzzy", 12u | (12u << 16)},
        {"fuzzy3", 12u | (3u << 16)},
        {"FUZZY300", 12u | (44u << 16)},
        {"fuzzyx", 12u | (12u << 16)},
        {"Gray", 3},
        {"normal", 1},
        {"DarkGauss", 11},
        {"tewlin", 9},
        {"sepia", 0},
        {"fuzz", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CSpriteImageEditor::ParseEffect(c.text), c.code) << c.text;

    CSpriteImageEditor* editor = AddEditor("0,0,200,100", "wide.png");
    EXPECT_EQ(editor->SetProperty("filter", "", 1), 0);
    ASSERT_EQ(editor->SetProperty("filter", "Gray", 1), 1);
    CanvasRect s;
    CPixmap* shown = editor->GetPixmap(&s);
    ASSERT_EQ(shown, editor->m_result);
    EXPECT_TRUE(SameRect(s, 0, 0, 400, 200));
    const uint32_t p = BitmapAt(shown->GetBitmap(), 300, 50);
    EXPECT_EQ((p >> 16) & 0xFF, (p >> 8) & 0xFF);
    EXPECT_EQ((p >> 8) & 0xFF, p & 0xFF);
    // An unknown keyword is no effect: the grey result goes, the source's
    // own colours show again.
    editor->SetProperty("filter", "sepia", 1);
    EXPECT_EQ(editor->m_result, nullptr);
    shown = editor->GetPixmap(&s);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(BitmapAt(shown->GetBitmap(), 300, 50), PictureAt(u"MODULE:\\app\\wide.png", 300, 50));
}

TEST_F(ImageEditorTest, APictureShowsAtMostAtItsSizeUntilClippingEnlargesIt) {
    CSpriteImageEditor* wide = AddEditor("0,0,200,100", "wide.png");
    EXPECT_TRUE(SameRect(Display(wide), 0, 0, 200, 100));
    wide->StartClip();
    EXPECT_TRUE(SameRect(wide->GetClip(), 20, 10, 160, 80));

    CSpriteImageEditor* small = AddEditor("0,0,200,100", "small.png");
    EXPECT_TRUE(SameRect(Display(small), 80, 40, 40, 20));
    small->StartClip();
    EXPECT_TRUE(SameRect(Display(small), 20, 10, 160, 80));
    EXPECT_TRUE(SameRect(small->GetClip(), 36, 18, 128, 64));
    small->CancelClip();
    EXPECT_FALSE(small->IsClipOpen());
    EXPECT_TRUE(SameRect(Display(small), 80, 40, 40, 20));
    EXPECT_EQ(small->m_working, nullptr);
}

TEST_F(ImageEditorTest, TheDisplayRectangleFollowsStyleAndTurn) {
    struct Case {
        const char* style;
        const char* rotate;
        CanvasRect display;  // all 0: none
    };
    // A 40 x 20 picture in a 100 x 80 element.
    const Case cases[] = {
        {"normal", "0", {0, 0, 40, 20}},     {"normal", "360", {30, 30, 40, 20}},
        {"normal", "90", {40, 20, 20, 40}},  {"normal", "180", {30, 30, 40, 20}},
        {"normal", "-90", {40, 20, 20, 40}}, {"normal", "45", {0, 0, 0, 0}},
        {"maxsize", "0", {30, 30, 40, 20}},  {"maxsize", "270", {40, 20, 20, 40}},
        {"maxsize", "30", {0, 0, 0, 0}},     {"center", "0", {30, 30, 40, 20}},
        {"tile", "0", {0, 0, 100, 80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.style) + " " + c.rotate);
        CSpriteImageEditor* editor =
            AddEditor("0,0,100,80", "small.png", {{"style", c.style}, {"rotate", c.rotate}});
        CanvasRect d, s;
        CPixmap* picture = editor->GetDisplayRect(&d, &s);
        EXPECT_EQ(picture != nullptr, c.display.w != 0);
        EXPECT_TRUE(SameRect(d, c.display.x, c.display.y, c.display.w, c.display.h));
        EXPECT_TRUE(SameRect(s, 0, 0, 40, 20));
    }
}

TEST_F(ImageEditorTest, AClipSizeSetLiveKeepsTheClipsCentre) {
    CSpriteImageEditor* editor = AddEditor("0,0,200,100", "wide.png");
    editor->StartClip();
    EXPECT_TRUE(SameRect(editor->GetClip(), 20, 10, 160, 80));
    editor->SetProperty("clip-size", "60,40", 1);
    EXPECT_TRUE(SameRect(editor->GetClip(), 70, 30, 60, 40));
    editor->SetProperty("clip-size", "400,40", 1);  // cut to the picture
    EXPECT_TRUE(SameRect(editor->GetClip(), 0, 30, 200, 40));
    editor->CancelClip();
    editor->StartClip();  // a new clip takes the size, centred
    EXPECT_TRUE(SameRect(editor->GetClip(), 0, 30, 200, 40));
}

TEST_F(ImageEditorTest, EdgeHandlesMoveBothSidesAndNeverGoBelowTheMinimum) {
    CSpriteImageEditor* editor = AddEditor("0,0,200,100", "wide.png");
    EXPECT_EQ(editor->MinClipSide(), 24);
    editor->StartClip();
    Drag(180, 50, 185, 50);  // the right edge out by 5: the left one too
    EXPECT_TRUE(SameRect(editor->GetClip(), 15, 10, 170, 80));
    Drag(185, 50, 100, 50);  // far past the centre: m wide around it
    EXPECT_TRUE(SameRect(editor->GetClip(), 88, 10, 24, 80));
    Drag(100, 10, 100, 60);  // the top edge down past the centre
    EXPECT_TRUE(SameRect(editor->GetClip(), 88, 38, 24, 24));
    // Dragged from the middle, the clip moves and stays on the picture.
    Drag(100, 50, -50, 200);
    EXPECT_TRUE(SameRect(editor->GetClip(), 0, 76, 24, 24));
    // The corner grows it, and never shrinks it below m.
    Drag(24, 99, 64, 60);
    EXPECT_TRUE(SameRect(editor->GetClip(), 0, 76, 64, 24));
}

TEST_F(ImageEditorTest, AKeptProportionHoldsWhileDraggingAndTheCornerDoesNothing) {
    CSpriteImageEditor* editor =
        AddEditor("0,0,300,200", "even.png", {{"clip-size", "150,100"}, {"clip-keep", "true"}});
    editor->StartClip();
    EXPECT_TRUE(SameRect(editor->GetClip(), 75, 50, 150, 100));
    Drag(150, 100, 75, 100);  // moved to the picture's left edge
    EXPECT_TRUE(SameRect(editor->GetClip(), 0, 50, 150, 100));
    Drag(150, 100, 180, 100);  // the right edge out: 3:2 kept, the left edge stays
    EXPECT_TRUE(SameRect(editor->GetClip(), 0, 40, 180, 120));
    Drag(180, 160, 250, 190);  // the corner is no handle while the proportion is kept
    EXPECT_TRUE(SameRect(editor->GetClip(), 0, 40, 180, 120));
    // Taller than the picture allows: its full height, the dragged edge kept.
    Drag(0, 100, -150, 100);
    EXPECT_TRUE(SameRect(editor->GetClip(), 0, 0, 300, 200));
}

TEST_F(ImageEditorTest, EndClipCropsThePictureInItsOwnPixels) {
    CSpriteImageEditor* editor = AddEditor("0,0,200,100", "wide.png", {{"filter", "gray"}});
    editor->SetProperty("filter", "normal", 1);
    editor->StartClip();
    editor->EndClip();
    EXPECT_FALSE(editor->IsClipOpen());
    EXPECT_EQ(editor->m_effect, 1u);
    ASSERT_NE(editor->m_working, nullptr);
    const Bitmap* crop = editor->m_working->GetBitmap();
    ASSERT_EQ(crop->width, 320);  // shown at half size: twice the clip
    ASSERT_EQ(crop->height, 160);
    EXPECT_EQ(BitmapAt(crop, 0, 0), PictureAt(u"MODULE:\\app\\wide.png", 40, 20));
    CanvasRect s;
    EXPECT_EQ(editor->GetPixmap(&s), editor->m_result);
    EXPECT_TRUE(SameRect(s, 0, 0, 320, 160));

    // From a source rectangle, the crop lies inside that rectangle.
    CSpriteImageEditor* part = AddEditor("0,0,200,100", "wide.png", {{"src_rect", "50,0,50,100"}});
    EXPECT_TRUE(SameRect(Display(part), 50, 0, 100, 100));
    part->StartClip();
    EXPECT_TRUE(SameRect(part->GetClip(), 60, 10, 80, 80));
    part->EndClip();
    ASSERT_NE(part->m_working, nullptr);
    crop = part->m_working->GetBitmap();
    EXPECT_EQ(crop->width, 160);
    EXPECT_EQ(BitmapAt(crop, 0, 0), PictureAt(u"MODULE:\\app\\wide.png", 220, 20));
}

TEST_F(ImageEditorTest, RotateTurnsTheShownPartOnly) {
    CSpriteImageEditor* editor = AddEditor("0,0,200,100", "small.png", {{"src_rect", "0,0,50,50"}});
    editor->Rotate(45);
    EXPECT_EQ(editor->m_result, nullptr);
    editor->Rotate(90);
    ASSERT_NE(editor->m_result, nullptr);
    EXPECT_EQ(editor->m_result->GetBitmap()->width, 10);
    EXPECT_EQ(editor->m_result->GetBitmap()->height, 20);
    EXPECT_EQ(editor->m_working->GetBitmap()->width, 10);
    editor->Rotate(-90);
    EXPECT_EQ(BitmapAt(editor->m_result->GetBitmap(), 19, 9),
              PictureAt(u"MODULE:\\app\\small.png", 19, 9));
    // A later effect keeps the turn.
    editor->Rotate(270);
    editor->SetProperty("filter", "gray", 1);
    CanvasRect s;
    editor->GetPixmap(&s);
    EXPECT_TRUE(SameRect(s, 0, 0, 10, 20));
}

TEST_F(ImageEditorTest, ZoomKeepsItsLimits) {
    CSpriteImageEditor* tiny = AddEditor("0,0,200,100", "tiny.png");
    EXPECT_TRUE(SameRect(Display(tiny), 76, 38, 48, 24));
    tiny->Zoom(0.5);  // 24 pixels high already: no smaller
    EXPECT_FALSE(tiny->HasZoomBox());

    CSpriteImageEditor* wide = AddEditor("0,0,200,100", "wide.png");
    wide->Zoom(4.0);  // while viewing, never beyond the picture's own size
    EXPECT_TRUE(SameRect(Display(wide), -100, -50, 400, 200));
    wide->Zoom(2.0);
    EXPECT_TRUE(SameRect(Display(wide), -100, -50, 400, 200));
    wide->Zoom(0.5);  // back to the element, then smaller around its centre
    EXPECT_TRUE(SameRect(Display(wide), 0, 0, 200, 100));
    wide->Zoom(0.5);
    EXPECT_TRUE(SameRect(Display(wide), 50, 25, 100, 50));
    wide->StartClip();  // a clip starts from the fitted picture
    EXPECT_TRUE(SameRect(Display(wide), 0, 0, 200, 100));
    wide->Zoom(2.0);
    EXPECT_TRUE(SameRect(Display(wide), -100, -50, 400, 200));
    wide->Zoom(10.0);  // up to four times
    EXPECT_TRUE(SameRect(Display(wide), -700, -350, 1600, 800));
}

TEST_F(ImageEditorTest, AClipHeldAtTheEdgeScrollsThePictureUnderIt) {
    CSpriteImageEditor* editor = AddEditor("0,0,200,100", "wide.png");
    editor->StartClip();
    editor->Zoom(2.0);
    page.Press(100, 50);
    page.root()->OnMouseMove(80, 50);
    EXPECT_TRUE(SameRect(editor->GetClip(), 0, 10, 160, 80));
    page.Tick(16);
    EXPECT_EQ(Display(editor).x, -94);  // a thirty-second of the width a tick
    for (int i = 0; i < 20; ++i) page.Tick(16);
    EXPECT_EQ(Display(editor).x, 0);  // until the picture's edge arrives
    page.Release(80, 50);
    page.Tick(16);
    EXPECT_EQ(Display(editor).x, 0);
}

TEST_F(ImageEditorTest, AReloadOfTheSameSourceKeepsTheEditAndANewSourceDropsIt) {
    CSpriteImageEditor* editor = AddEditor("0,0,200,100", "wide.png");
    editor->StartClip();
    editor->EndClip();
    ASSERT_NE(editor->m_working, nullptr);
    editor->RefreshImage(0);  // the cache reads the same file again
    CanvasRect s;
    ASSERT_NE(editor->GetPixmap(&s), nullptr);
    EXPECT_TRUE(SameRect(s, 0, 0, 320, 160));
    EXPECT_NE(editor->m_working, nullptr);

    editor->SetProperty("src", "file://small.png", 1);
    ASSERT_NE(editor->GetPixmap(&s), nullptr);
    EXPECT_TRUE(SameRect(s, 0, 0, 40, 20));  // the whole new picture, not the old crop
    ASSERT_NE(editor->m_working, nullptr);
    EXPECT_EQ(editor->m_working->GetBitmap()->width, 40);
}

TEST_F(ImageEditorTest, TheFailurePictureStandsInUnedited) {
    Put("fail.png", ImageEnv::SolidPng(6, 4, 0xFFFF0000));
    Put("broken.png", "not a picture");
    CSpriteImage::SetFailureImage(page.state(), "file://fail.png");
    CSpriteImageEditor* editor = AddEditor("0,0,200,100", "broken.png", {{"filter", "gray"}});
    CanvasRect s;
    CPixmap* shown = editor->GetPixmap(&s);
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(SameRect(s, 0, 0, 6, 4));
    EXPECT_EQ(BitmapAt(shown->GetBitmap(), 0, 0), 0xFFFF0000u);
    editor->Rotate(90);
    EXPECT_EQ(editor->m_working, nullptr);
    EXPECT_EQ(editor->m_result, nullptr);
}

TEST_F(ImageEditorTest, TheMergePictureIsBlendedInAndBecomesPartOfACrop) {
    Put("over.png", ImageEnv::SolidPng(10, 10, 0xFFFF0000));
    CSpriteImageEditor* editor =
        AddEditor("0,0,200,100", "wide.png", {{"merge", "file://over.png"}});
    CanvasRect s;
    ASSERT_EQ(editor->GetPixmap(&s), editor->m_result);
    EXPECT_GE((BitmapAt(editor->m_result->GetBitmap(), 100, 100) >> 16) & 0xFF, 250u);
    editor->StartClip();
    editor->EndClip();
    EXPECT_EQ(editor->m_mergePath, nullptr);
    editor->GetPixmap(&s);
    EXPECT_GE((BitmapAt(editor->m_result->GetBitmap(), 5, 5) >> 16) & 0xFF, 250u);
}

TEST_F(ImageEditorTest, SavesReadBackAndGoOnlyWhereAPageMayWrite) {
    CSpriteImageEditor* none = AddEditor("0,0,200,100", "missing.png");
    EXPECT_EQ(none->SaveAsPng(u"file://none.png"), 0);

    CSpriteImageEditor* editor = AddEditor("0,0,200,100", "wide.png");
    editor->StartClip();
    editor->EndClip();
    ASSERT_EQ(editor->SaveAsPng(u"file://crop.png"), 1);
    ASSERT_EQ(editor->SaveAsJpeg(u"DOWNLOAD:\\crop.jpg"), 1);
    CPixmap png(nullptr), jpeg(nullptr);
    ASSERT_EQ(png.Load(u"MODULE:\\app\\crop.png", 0, 0, 0), 1);
    ASSERT_EQ(jpeg.Load(u"DOWNLOAD:\\crop.jpg", 0, 0, 0), 1);
    EXPECT_EQ(png.GetBitmap()->width, 320);
    EXPECT_EQ(BitmapAt(png.GetBitmap(), 0, 0), PictureAt(u"MODULE:\\app\\wide.png", 40, 20));
    EXPECT_EQ(jpeg.GetBitmap()->height, 160);

    // Anywhere a page may write, the camera's folder among them; never over
    // the engine's own files or out of the root.
    page.env.Put(u"ORBITA:\\photos\\.keep", "");
    EXPECT_EQ(editor->SaveAsPng(u"ORBITA:\\photos\\crop.png"), 1);
    EXPECT_EQ(editor->SaveAsJpeg(u"ORBITA:\\photos\\crop.jpg"), 1);
    page.env.Put(u"MODULE:\\agentdef.xml", ImageEnv::SolidPng(3, 3, 0xFF123456));
    for (const char16_t* path : {u"file://../../x.png", u"ORBITA:\\framework\\x.png",
                                 u"ORBITA:\\framework.dat", u"MODULE:\\agentdef.xml"}) {
        EXPECT_EQ(editor->SaveAsPng(path), 0) << testsupport::Narrow(path);
        EXPECT_EQ(editor->SaveAsJpeg(path), 0) << testsupport::Narrow(path);
    }
    EXPECT_EQ(PictureAt(u"MODULE:\\agentdef.xml", 0, 0), 0xFF123456u);
    EXPECT_FALSE(page.env.Exists(u"ORBITA:\\framework.dat"));
}

TEST_F(ImageEditorTest, ACopyTakesTheSettingsButNoPicturesOrClip) {
    CSpriteImageEditor* editor = AddEditor("0,0,200,100", "wide.png",
                                           {{"filter", "fuzzy5"},
                                            {"merge", "file://small.png"},
                                            {"touch-area", "12"},
                                            {"clip-keep", "1"},
                                            {"clip-size", "40,20"}});
    editor->StartClip();
    CanvasRect s;
    editor->GetPixmap(&s);
    auto* copy = static_cast<CSpriteImageEditor*>(editor->Clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->m_effect, editor->m_effect);
    EXPECT_EQ(copy->m_touchArea, 12);
    EXPECT_TRUE(copy->m_clipKeep);
    EXPECT_NE(copy->m_mergePath, nullptr);
    EXPECT_EQ(copy->m_result, nullptr);
    EXPECT_FALSE(copy->IsClipOpen());
    EXPECT_EQ(copy->m_clipSize[0], 0);
    page.root()->RemoveChild(editor);
    delete editor;
    page.root()->AddChild(copy);
    EXPECT_NE(copy->GetPixmap(&s), nullptr);
    EXPECT_EQ(copy->SetProperty("touch-area", "-1", 1), 0);
}

TEST_F(ImageEditorTest, TheClipOverlayOnBothDevices) {
    CSpriteImageEditor* editor = AddEditor("2,2,60,44", "wide.png", {{"touch-area", "3"}});
    editor->StartClip();
    Draw();
    // The 320 x 160 picture shrinks to a fifth: GL reads four texels per
    // pixel where software averages the whole footprint, so the fine checker
    // aliases on GL and blurs in software; the two are not compared here.
    compareDevices = false;
    EXPECT_TRUE(MatchesRef("image_editor_clip", 0, 3));
}

TEST_F(ImageEditorTest, ATurnedCropOnBothDevices) {
    CSpriteImageEditor* editor = AddEditor("2,2,60,44", "small.png");
    editor->StartClip();
    editor->EndClip();
    editor->Rotate(90);
    Draw();
    EXPECT_TRUE(MatchesRef("image_editor_turned_crop"));
    EXPECT_TRUE(DevicesAgree(2));
}

}  // namespace
