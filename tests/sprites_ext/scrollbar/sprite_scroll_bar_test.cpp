// The scroll bar element: the thumb found by name anywhere below it, placed
// by position, whole and page sizes (or hidden), taps before and after it
// as page-up and page-down, and the copy finding its own thumb.
#include "sprites_ext/scrollbar/sprite_scroll_bar.h"

#include <gtest/gtest.h>

#include <memory>

#include "sprites_ext/special_fixture.h"

namespace {

using specialtest::CFillSprite;
using specialtest::SpecialFixture;

// A bar 10 x 200 at (50, 100) over a page 300 x 480, with a track and a
// thumb 40 high inside a holder (a grandchild).
class ScrollBarElementTest : public SpecialFixture {
protected:
    // Sizes the screen and the page root to 300 x 480 before building the default bar at (50,
    // 100), so the bar spans page rows 100 to 299.
    void SetUp() override {
        SpecialFixture::SetUp();
        page.env.state.m_screenRect = CanvasRect{0, 0, 300, 480};
        page.root()->m_rect = CanvasRect{0, 0, 300, 480};
        bar = Build("50,100,10,200", "thumb");
    }
    // Builds a bar with position 40, whole size 100 and page size 20, then a track fill, a holder
    // of the same size and a named thumb fill inside the holder. Extra attributes go after the
    // defaults, which lets a test give its own position.
    CSpriteScrollBar* Build(const char* rect, const char* thumbName,
                            testsupport::ElementAttributes more = {}, int64_t w = 10,
                            int64_t h = 200, int64_t thumbH = 40) {
        testsupport::ElementAttributes attributes{
            {"rect", rect}, {"bar", thumbName}, {"max-size", "100"},   {"splider", "20"},
            {"pos", "40"},  {"OnPageUp", "Up"}, {"OnPageDown", "Down"}};
        for (const auto& a : more) attributes.push_back(a);
        auto* made = static_cast<CSpriteScrollBar*>(Add(CSpriteScrollBar::Create, attributes));
        const std::string track = specialtest::RectText(0, 0, w, h);
        AddFill(0xFF303030, track, made);
        CBaseSprite* holder = Add(CBaseSprite::Create, {{"rect", track.c_str()}}, made);
        thumb = AddFill(0xFFE0E0E0, specialtest::RectText(0, 0, w, thumbH), holder);
        // The thumb is a grandchild of the bar, so the bar has to search below its direct children
        // to find it by this name.
        thumb->SetProperty("name", "thumb", 0);
        // The holder is finished before the bar, so the thumb already sits in the tree when the
        // bar looks for it.
        testsupport::ElementPage::Finish(holder);
        testsupport::ElementPage::Finish(made);
        return made;
    }
    int Calls(const char* function) const { return page.Calls(function); }

    CSpriteScrollBar* bar = nullptr;
    // Each call to Build replaces this pointer, so it holds the thumb of the most recent bar.
    CFillSprite* thumb = nullptr;
};

TEST_F(ScrollBarElementTest, ThumbPlacedByPositionOrHidden) {
    ASSERT_EQ(bar->Thumb(), thumb);
    // 40 x (200 - 40) / (100 - 20) = 80.
    EXPECT_EQ(thumb->m_rect.y, 80);
    EXPECT_EQ(thumb->m_rect.x, 0);
    EXPECT_EQ(thumb->m_rect.h, 40);
    EXPECT_TRUE(thumb->m_flags & kSpriteFlagVisible);
    struct Case {
        const char* pos;
        const char* max;
        const char* page;
        bool shown;
        int64_t y;
    };
    // A page size of 0, a page size equal to or above the whole size, and a whole size of 0 all
    // hide and disable the thumb. A position of 100 gives 100 x 160 / 80 = 200.
    const Case cases[] = {
        {"0", "100", "20", true, 0},     {"80", "100", "20", true, 160},
        {"100", "100", "20", true, 200},  // not limited: past the track's end
        {"-5", "100", "20", true, 0},    {"40", "100", "0", false, 0},
        {"40", "100", "100", false, 0},  {"40", "0", "0", false, 0},
        {"40", "100", "150", false, 0},
    };
    for (const Case& c : cases) {
        bar->SetProperty("pos", c.pos, 1);
        bar->SetProperty("max-size", c.max, 1);
        bar->SetProperty("splider", c.page, 1);
        EXPECT_EQ(bar->Adjust(), 1);
        EXPECT_EQ((thumb->m_flags & kSpriteFlagVisible) != 0, c.shown) << c.pos << " " << c.page;
        EXPECT_EQ((thumb->m_flags & kSpriteFlagEnable) != 0, c.shown);
        if (c.shown) EXPECT_EQ(thumb->m_rect.y, c.y) << c.pos;
    }
    EXPECT_EQ(bar->GetPos(), 40);
    EXPECT_EQ(bar->GetMaxSize(), 100);
    // A negative position reads back as 0, while the page size of 150 left by the last case is
    // kept above the whole size.
    bar->SetProperty("pos", "-5", 0);
    EXPECT_EQ(bar->GetPos(), 0);
    EXPECT_EQ(bar->GetSplider(), 150);

    // Sideways.
    bar->SetProperty("style", "HORZ", 0);
    bar->SetProperty("splider", "20", 0);
    bar->SetProperty("pos", "40", 0);
    // Sideways, the width is used instead of the height: 40 x (90 - 10) / (100 - 20) = 40.
    bar->m_rect.w = 90;
    thumb->m_rect.w = 10;
    EXPECT_EQ(bar->Adjust(), 1);
    EXPECT_EQ(thumb->m_rect.x, 40);
    // An unrecognised style value does not make the bar vertical again.
    bar->SetProperty("style", "diagonal", 0);
    EXPECT_FALSE(bar->IsVertical());
}

TEST_F(ScrollBarElementTest, TapsBeforeTheThumbPageUpOthersPageDown) {
    // The thumb spans page rows 180 to 219, so row 150 lies before it.
    page.Tap(55, 100 + 50);
    EXPECT_EQ(Calls("Up"), 1);
    // A tap on the thumb itself counts as page-down, which is why two Down calls are expected
    // below.
    page.Tap(55, 100 + 80);  // on the thumb
    page.Tap(55, 100 + 150);
    EXPECT_EQ(Calls("Down"), 2);
    EXPECT_EQ(Calls("Up"), 1);
    EXPECT_EQ(page.script.calls.back().element, bar);
    EXPECT_EQ(page.script.calls.back().form, "Sprite");
}

TEST_F(ScrollBarElementTest, WithoutAThumbTapsAnswerNothing) {
    CFillSprite* own = thumb;
    // A second bar whose thumb name matches nothing; the member thumb now belongs to it, and own
    // keeps the first bar's thumb.
    CSpriteScrollBar* lost = Build("100,100,10,200", "nobody");
    EXPECT_EQ(lost->Thumb(), nullptr);
    EXPECT_EQ(lost->Adjust(), 0);
    EXPECT_EQ(lost->OnMouseUp(5, 5), 0);
    EXPECT_EQ(Calls("Up") + Calls("Down"), 0);
    // A thumb deleted later is forgotten, not touched.
    delete own;
    EXPECT_EQ(bar->Thumb(), nullptr);
    EXPECT_EQ(bar->Adjust(), 0);
    EXPECT_EQ(bar->OnMouseUp(5, 5), 0);
}

TEST_F(ScrollBarElementTest, CopyFindsItsOwnThumbAfterItsBuild) {
    // The copy goes under the root and must find the thumb in its own copied subtree, placed again
    // at 80.
    CBaseSprite* copy = CBaseSprite::CloneTree(bar, page.root());
    ASSERT_NE(copy, nullptr);
    auto* copied = static_cast<CSpriteScrollBar*>(copy);
    ASSERT_NE(copied->Thumb(), nullptr);
    EXPECT_NE(copied->Thumb(), thumb);
    EXPECT_EQ(copied->GetPos(), 40);
    EXPECT_EQ(copied->Thumb()->m_rect.y, 80);
    EXPECT_EQ(copied->GetHandlerSlotCount(), 35u);
}

TEST_F(ScrollBarElementTest, ThumbOnBothDevices) {
    // 60 x 30 / 80 = 22.5, and the expected 22 shows that the result is truncated.
    CSpriteScrollBar* small = Build("20,4,8,40", "thumb", {{"pos", "60"}}, 8, 40, 10);
    // 60 x (40 - 10) / (100 - 20) = 22.
    EXPECT_EQ(small->Thumb(), thumb);
    EXPECT_EQ(thumb->m_rect.y, 22);
    Draw();
    EXPECT_TRUE(Matches("scrollbar_thumb"));
    EXPECT_TRUE(DevicesAgree(0));
}

}  // namespace
