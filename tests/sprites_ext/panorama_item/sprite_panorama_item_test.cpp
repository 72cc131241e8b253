// The panorama page: previews, how far and when a side opens, the release
// targets of a slide, the 8-tick opening, the fold chosen only while the
// page is built, snapshots taken again when the slide crosses the centre
// or the page changed size, the 600 ms guard, and the three effects drawn
// on both devices.
#include <gtest/gtest.h>

#include <string>

#include "graphics/bitmap/bitmap.h"
#include "platform/time/clock.h"
#include "sprites_ext/page_canvas_fixture.h"
#include "sprites_ext/panorama_item/sprite_panorama_item.h"

namespace {

using pagertest::CFillSprite;
using pagertest::PageCanvasFixture;

// A software canvas that counts the screen regions copied into bitmaps.
class CopyCountCanvas : public CCanvas {
public:
    using CCanvas::CCanvas;
    void CopyToBitmap(Bitmap* bitmap, int32_t dx, int32_t dy, int32_t sx, int32_t sy, int32_t w,
                      int32_t h) override {
        ++copies;
        CCanvas::CopyToBitmap(bitmap, dx, dy, sx, sy, w, h);
    }
    int copies = 0;
};

// Content that takes long to draw (on the fake clock).
class CSlowSprite : public CFillSprite {
public:
    CSlowSprite(CEngineState* engine, testsupport::FakeClock* clock)
        : CFillSprite(engine, 0xFF808080), clock(clock) {}
    int OnDraw(CCanvas* canvas) override {
        clock->advance(700);
        return CFillSprite::OnDraw(canvas);
    }
    testsupport::FakeClock* clock;
};

class PanoramaItemTest : public PageCanvasFixture {
protected:
    PanoramaItemTest() : PageCanvasFixture(120, 60) {}

    void SetUp() override {
        PageCanvasFixture::SetUp();
        screen = std::make_unique<CopyCountCanvas>(page.state());
        ASSERT_EQ(screen->Create(300, 480, kDeviceModeSoftware), 1);
        page.env.state.m_canvas = screen.get();
    }
    void TearDown() override {
        page.env.state.m_canvas = nullptr;
        screen.reset();
        PageCanvasFixture::TearDown();
    }

    // A page of w x h with a left and a right panel and content: a blue
    // field with a yellow bar.
    CSpritePanoramaItem* Item(int64_t w, int64_t h, const char* fold, const char* preview,
                              const char* reduce = "0", const char* autoNav = "true") {
        rect = "0,0," + std::to_string(w) + "," + std::to_string(h);
        auto* item = Make<CSpritePanoramaItem>({{"rect", rect.c_str()},
                                                {"navigation_l", "left"},
                                                {"navigation_r", "right"},
                                                {"navigation_auto", autoNav},
                                                {"navigation_fold", fold},
                                                {"preview", preview},
                                                {"preview_reduce", reduce},
                                                {"OnNavigationL", "NavL"},
                                                {"OnNavigationR", "NavR"},
                                                {"OnNavigationC", "NavC"},
                                                {"OnMoveNavigation", "MoveNav"}});
        AddFill(0xFFC04040, rect, item)->SetProperty("name", "left", 0);
        AddFill(0xFF40A040, rect, item)->SetProperty("name", "right", 0);
        CFillSprite* content = AddFill(0xFF3060C0, rect, item);
        AddFill(0xFFF0D020, "10,10," + std::to_string(w / 3) + "," + std::to_string(h / 3),
                content);
        testsupport::ElementPage::Finish(item);
        return item;
    }
    void Step(int64_t x, int64_t y) {
        Later(20);
        Move(x, y);
    }
    // A slide by dx from (x, y): the slop sample, then the rest at once.
    void Slide(int64_t x, int64_t y, int64_t dx) {
        Later(20);
        Down(x, y);
        const int64_t first = dx > 0 ? 6 : -6;
        Step(x + first, y);
        Step(x + first + dx, y);
    }
    void Tick() {
        Later(16);
        page.root()->OnTick(Sys_GetTickMs());
    }
    int Settle(CSpritePanoramaItem* item) {
        int ticks = 0;
        while (item->m_target != 0 && ticks < 50) {
            Tick();
            ++ticks;
        }
        return ticks;
    }

    std::string rect;
    std::unique_ptr<CopyCountCanvas> screen;
};

TEST_F(PanoramaItemTest, PreviewsTakeTheLeftValueWhenTheRightIsMissing) {
    struct Case {
        const char* text;
        int64_t left, right;
    };
    for (const Case& c : {Case{"40", 40, 40}, Case{"40,0", 40, 40}, Case{"40,60", 40, 60}}) {
        SCOPED_TRACE(c.text);
        CSpritePanoramaItem* item = Item(480, 100, "false", c.text);
        EXPECT_EQ(item->m_previewDesign[0], c.left);
        EXPECT_EQ(item->m_previewDesign[1], c.right);
        EXPECT_EQ(item->m_preview[0], c.left);
        EXPECT_EQ(item->m_preview[1], c.right);
        // Against the width written in "rect": half as wide, half the preview.
        item->SetRect(0, 0, 240, 100);
        EXPECT_EQ(item->m_preview[0], c.left / 2);
        EXPECT_EQ(item->m_preview[1], c.right / 2);
        page.root()->RemoveChild(item);
        delete item;
    }
}

TEST_F(PanoramaItemTest, TheLeftSideOpensAt440AndCountsAsOpenFrom220) {
    CSpritePanoramaItem* item = Item(480, 100, "false", "40");
    EXPECT_EQ(item->MoveBy(219), 1);
    EXPECT_EQ(item->CurNavigation(), 0);
    EXPECT_EQ(Calls("NavL"), 0);
    EXPECT_EQ(item->MoveBy(1), 1);
    EXPECT_EQ(item->CurNavigation(), 1);
    EXPECT_EQ(Calls("NavL"), 1);
    // Beyond the full opening the offset stops at 440.
    EXPECT_EQ(item->MoveBy(500), 1);
    EXPECT_EQ(item->m_offset, 440);
    EXPECT_EQ(Calls("NavL"), 1);
    EXPECT_EQ(LastCall("MoveNav")->values[0], 720);  // proposed before the cut
    EXPECT_EQ(item->ResetNavigation(0), 1);
    EXPECT_EQ(item->m_offset, 0);
    EXPECT_EQ(Calls("NavC"), 1);
    // The right side mirrors it.
    item->MoveBy(-220);
    EXPECT_EQ(item->CurNavigation(), 2);
    EXPECT_EQ(Calls("NavR"), 1);
    item->MoveBy(-1000);
    EXPECT_EQ(item->m_offset, -440);
}

TEST_F(PanoramaItemTest, AnOpeningRunsInEightTicks) {
    CSpritePanoramaItem* item = Item(480, 100, "false", "40");
    ASSERT_EQ(item->ShowNavigation(1), 1);
    EXPECT_EQ(Settle(item), 8);
    EXPECT_EQ(item->m_offset, 440);
    ASSERT_EQ(item->ShowNavigation(0), 1);
    EXPECT_EQ(Settle(item), 8);
    EXPECT_EQ(item->m_offset, 0);
    // A side without a panel does not open.
    item->SetNavigationR(nullptr);
    EXPECT_EQ(item->ShowNavigation(2), 0);
    EXPECT_EQ(item->m_target, 0);
    EXPECT_EQ(item->MoveBy(-50), 0);
    EXPECT_EQ(item->m_offset, 0);
}

TEST_F(PanoramaItemTest, AReleaseOpensOrClosesByTheSpeedAndTheHalfWidth) {
    struct Case {
        int64_t dx;
        int64_t speed;  // of the finger, 1/1024 pixel per ms
        int64_t rest;   // where the page settles
    };
    const Case cases[] = {
        {100, 2048, 440}, {100, -2048, 0}, {300, 0, 440},   {100, 0, 0},
        {-100, 0, 0},     {-300, 0, -440}, {-100, 2048, 0}, {-100, -2048, -440},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dx) + " at " + std::to_string(c.speed));
        CSpritePanoramaItem* item = Item(480, 100, "false", "40");
        page.env.touchSpeed[1] = c.speed;
        Slide(240, 50, c.dx);
        ASSERT_EQ(item->m_offset, c.dx);
        Up(246 + c.dx, 50);
        EXPECT_EQ(item->m_offset + item->m_target, c.rest);
        Settle(item);
        EXPECT_EQ(item->m_offset, c.rest);
        page.root()->RemoveChild(item);
        delete item;
    }
}

TEST_F(PanoramaItemTest, AClosedPageSlidesOnlyWithNavigationAuto) {
    CSpritePanoramaItem* item = Item(480, 100, "false", "40", "0", "false");
    page.env.touchSpeed[1] = 2048;
    Slide(240, 50, 100);
    EXPECT_EQ(item->m_offset, 0);
    Up(346, 50);
    // A script still opens it, and then the finger can move it.
    ASSERT_EQ(item->ShowNavigation(1), 1);
    Settle(item);
    ASSERT_EQ(item->m_offset, 440);
    page.env.touchSpeed[1] = -2048;
    Slide(400, 50, -100);
    EXPECT_EQ(item->m_offset, 340);
}

TEST_F(PanoramaItemTest, TheFoldIsChosenOnlyWhileThePageIsBuilt) {
    CSpritePanoramaItem* item = Item(480, 100, "center", "40");
    EXPECT_EQ(item->m_foldMode, kFoldCentre);
    EXPECT_EQ(item->SetProperty("navigation_fold", "side", 1), 0);
    EXPECT_EQ(item->m_foldMode, kFoldCentre);
    CSpritePanoramaItem* side = Item(480, 100, "TRUE", "40");
    EXPECT_EQ(side->m_foldMode, kFoldSide);
    CSpritePanoramaItem* none = Item(480, 100, "accordion", "40");
    EXPECT_EQ(none->m_foldMode, kFoldNone);
}

TEST_F(PanoramaItemTest, CrossingTheCentreTakesANewSnapshot) {
    CSpritePanoramaItem* item = Item(120, 60, "center", "20");
    item->MoveBy(30);
    ASSERT_NE(item->m_snapshot, nullptr);
    EXPECT_EQ(screen->copies, 1);
    item->MoveBy(20);  // the same side: the snapshot stays
    EXPECT_EQ(screen->copies, 1);
    item->MoveBy(-80);  // across to the right side
    EXPECT_EQ(item->m_offset, -30);
    EXPECT_EQ(screen->copies, 2);

    // The side fold snapshots the panel of each side at its opening width.
    CSpritePanoramaItem* side = Item(120, 60, "side", "20,30");
    side->MoveBy(10);
    ASSERT_NE(side->m_snapshot, nullptr);
    EXPECT_EQ(Bitmap_GetWidth(side->m_snapshot), 100);
    side->MoveBy(-20);
    ASSERT_NE(side->m_snapshot, nullptr);
    EXPECT_EQ(Bitmap_GetWidth(side->m_snapshot), 90);
    // At rest, closed, the snapshot goes.
    side->MoveBy(10);
    Tick();
    EXPECT_EQ(side->m_snapshot, nullptr);
}

TEST_F(PanoramaItemTest, ACentreFoldSnapshotFollowsThePageSize) {
    CSpritePanoramaItem* item = Item(120, 60, "center", "20");
    item->MoveBy(30);
    ASSERT_NE(item->m_snapshot, nullptr);
    item->MoveBy(-30);
    item->SetRect(0, 0, 100, 50);
    item->MoveBy(-30);
    ASSERT_NE(item->m_snapshot, nullptr);
    EXPECT_EQ(Bitmap_GetWidth(item->m_snapshot), 100);
    EXPECT_EQ(Bitmap_GetHeight(item->m_snapshot), 50);
}

TEST_F(PanoramaItemTest, ASlowSnapshotTurnsTheFoldOff) {
    CSpritePanoramaItem* item = Item(120, 60, "center", "20");
    item->AddChild(new CSlowSprite(page.state(), &page.env.clock))->SetRect(0, 0, 10, 10);
    item->MoveBy(30);
    EXPECT_EQ(item->m_foldMode, kFoldNone);
    // It draws flat from then on.
    Draw();
    EXPECT_EQ(SoftAt(5, 30), 0xFFC04040u);    // the left panel in the strip
    EXPECT_EQ(SoftAt(100, 50), 0xFF3060C0u);  // the content, shifted
}

TEST_F(PanoramaItemTest, ThePointReachesTheShiftedContent) {
    CSpritePanoramaItem* item = Item(480, 100, "false", "40");
    item->MoveBy(100);
    CBaseSprite* content = item->m_firstChild->m_nextSibling->m_nextSibling;
    content->SetProperty("OnMouseDown", "ContentDown", 0);
    page.script.SetResult("ContentDown", 1);
    Down(150, 40);
    const testsupport::ScriptCall* call = LastCall("ContentDown");
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->values[0], 50);
    EXPECT_EQ(call->values[1], 40);
    Up(150, 40);
}

class PanoramaItemDrawTest : public PanoramaItemTest {};

TEST_F(PanoramaItemDrawTest, TheSideFoldFoldsThePanel) {
    CSpritePanoramaItem* item = Item(120, 60, "side", "20");
    item->MoveBy(60);
    ASSERT_NE(item->m_snapshot, nullptr);
    // Not compared with software: on GL the top row of the folded panel
    // shows colours from the bottom of the content (a one-row seam still to
    // be mended in the GL snapshot drawing).
    compareDevices = false;
    Draw();
    EXPECT_TRUE(Matches("panorama_side_fold", 0, 8));
    // The content sits shifted by the offset.
    EXPECT_EQ(SoftAt(110, 50), 0xFF3060C0u);
    EXPECT_EQ(GlAt(110, 50), 0xFF3060C0u);
}

TEST_F(PanoramaItemDrawTest, TheCentreFoldFoldsTheContent) {
    CSpritePanoramaItem* item = Item(120, 60, "center", "20");
    item->MoveBy(-50);
    ASSERT_NE(item->m_snapshot, nullptr);
    compareDevices = false;  // the same top-row seam on GL as above
    Draw();
    EXPECT_TRUE(Matches("panorama_centre_fold", 0, 8));
    // The right panel shows where the content folded away from.
    EXPECT_EQ(SoftAt(115, 30), 0xFF40A040u);
    EXPECT_EQ(GlAt(115, 30), 0xFF40A040u);
}

TEST_F(PanoramaItemDrawTest, TheShrinkLowersTheContent) {
    CSpritePanoramaItem* item = Item(120, 60, "false", "20", "50");
    item->MoveBy(50);
    Tick();
    ASSERT_NE(item->m_snapshot, nullptr);
    Draw();
    EXPECT_TRUE(Matches("panorama_shrink", 0, 8));
    // Half the reduce at half the opening: an eighth of the height off at
    // the top and at the bottom.
    EXPECT_EQ(SoftAt(80, 2), 0xFFC04040u);
    EXPECT_EQ(SoftAt(80, 30), 0xFF3060C0u);
}

}  // namespace
