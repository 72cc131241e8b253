// The scroll base: the "scroll" modes, the bar pictures with their slice
// lengths, the slider's length and place for a content length and offset,
// the three-slice tiling in drawing order, and a copy's hidden bar.
#include "sprites_ext/scroll_base/scroll_bar.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "graphics/canvas/canvas.h"
#include "graphics/pixmap/pixmap.h"
#include "sprites_ext/listview/list_fixture.h"

namespace {

using listtest::StripePng;

class ScrollBarTest : public listtest::ListFixture {
protected:
    void SetUp() override {
        ListFixture::SetUp();
        bar = static_cast<CScrollBar*>(Add(CScrollBar::Create, {{"rect", "0,0,30,400"}}));
        page.env.Put(u"MODULE:\\app\\slider.png",
                     testsupport::ImageEnv::SolidPng(8, 20, 0xFF00FF00));
    }
    CScrollBar* bar = nullptr;
};

TEST_F(ScrollBarTest, ScrollModesFromTheAttribute) {
    struct Case {
        int32_t before;
        const char* value;
        int32_t after;
    };
    const Case cases[] = {
        {kScrollModeHidden, "show", kScrollModeShown},
        {kScrollModeHidden, "Show", kScrollModeShown},
        {kScrollModeHidden, "AUTO", kScrollModeAutoHidden},
        {kScrollModeAutoShown, "AUTO", kScrollModeAutoShown},  // a showing bar keeps showing
        {kScrollModeShown, "auto", kScrollModeAutoHidden},
        {kScrollModeShown, "none", kScrollModeHidden},
        {kScrollModeAutoShown, "", kScrollModeHidden},
    };
    for (const Case& c : cases) {
        bar->m_scrollMode = c.before;
        EXPECT_EQ(bar->SetProperty("scroll", c.value, 0), 1);
        EXPECT_EQ(bar->m_scrollMode, c.after) << c.value;
    }
}

TEST_F(ScrollBarTest, SliderLengthAndPlaceFollowTheContent) {
    ASSERT_EQ(bar->SetProperty("scrollbar_slider", "MODULE:\\app\\slider.png", 0), 1);
    ASSERT_NE(bar->m_barImages[kBarSlider], nullptr);
    ASSERT_NE(bar->m_barImages[kBarSlider]->GetBitmap(), nullptr);
    bar->m_contentLength = 600;
    struct Case {
        int64_t offset, position;
    };
    // 380 x 400 / 1000 = 152 long, travelling 248.
    const Case cases[] = {{0, 0}, {-300, 124}, {-600, 248}, {-900, 248}, {50, 0}};
    for (const Case& c : cases) {
        bar->m_contentY = c.offset;
        bar->UpdateSlider();
        EXPECT_EQ(bar->m_barGeometry[kBarSlider].length, 152);
        EXPECT_EQ(bar->m_trackLength, 248);
        EXPECT_EQ(bar->m_barGeometry[kBarSlider].position, c.position) << c.offset;
    }
    // A short content keeps the picture's own length.
    bar->m_contentLength = 20000;
    bar->m_contentY = 0;
    bar->UpdateSlider();
    EXPECT_EQ(bar->m_barGeometry[kBarSlider].length, 20);
    EXPECT_EQ(bar->m_trackLength, 380);
}

TEST_F(ScrollBarTest, NoTrackHidesTheBarInEveryMode) {
    bar->SetProperty("scrollbar_slider", "MODULE:\\app\\slider.png", 0);
    bar->SetProperty("scroll", "show", 0);
    bar->m_contentLength = 0;
    bar->UpdateSlider();
    EXPECT_EQ(bar->m_trackLength, 0);
    EXPECT_EQ(bar->IsBarShown(), 0);
    // An element shorter than the slider picture has no track either.
    bar->m_contentLength = 100;
    bar->m_rect.h = 15;
    bar->UpdateSlider();
    EXPECT_EQ(bar->m_trackLength, 0);
    EXPECT_EQ(bar->m_barGeometry[kBarSlider].position, 0);
    EXPECT_EQ(bar->IsBarShown(), 0);
}

TEST_F(ScrollBarTest, PicturesKeepTheirSlicesAndAnUnresolvedPathKeepsThePicture) {
    EXPECT_EQ(bar->SetProperty("scrollbar_body", "MODULE:\\app\\slider.png,4,2", 0), 1);
    EXPECT_EQ(bar->m_barGeometry[kBarBody].head, 4);
    EXPECT_EQ(bar->m_barGeometry[kBarBody].middle, 2);
    CPixmap* image = bar->m_barImages[kBarBody];
    ASSERT_NE(image, nullptr);
    // No second and third piece: the slices stay; an empty path keeps the
    // picture while new slices count.
    EXPECT_EQ(bar->SetProperty("scrollbar_body", "MODULE:\\app\\slider.png,7", 0), 1);
    EXPECT_EQ(bar->m_barGeometry[kBarBody].head, 4);
    EXPECT_EQ(bar->SetProperty("scrollbar_body", ",1,3", 0), 1);
    EXPECT_EQ(bar->m_barImages[kBarBody], image);
    EXPECT_EQ(bar->m_barGeometry[kBarBody].head, 1);
    EXPECT_EQ(bar->m_barGeometry[kBarBody].middle, 3);
}

TEST_F(ScrollBarTest, SlicesInDrawingOrder) {
    struct Case {
        int64_t size, head, middle, length;
        std::vector<ScrollBarSlice> slices;
    };
    const Case cases[] = {
        // Head rows 0..3, rows 4..5 three times and row 4 once, tail 6..9.
        {10, 4, 2, 15, {{0, 0, 4}, {4, 4, 2}, {6, 4, 2}, {8, 4, 2}, {10, 4, 1}, {11, 6, 4}}},
        // A middle running past the picture ends with it.
        {10, 6, 9, 12, {{0, 0, 6}, {6, 6, 4}, {10, 6, 2}}},
        // Unusable slices: the whole picture is the middle.
        {10, 10, 2, 25, {{0, 0, 10}, {10, 0, 10}, {20, 0, 5}}},
        {10, 2, 0, 12, {{0, 0, 10}, {10, 0, 2}}},
        {10, -1, 2, 10, {{0, 0, 10}}},
        // A length shorter than head and tail still draws both.
        {10, 4, 2, 5, {{0, 0, 4}, {4, 6, 4}}},
    };
    for (const Case& c : cases) {
        std::vector<ScrollBarSlice> out(64);
        const int64_t n = CScrollBar::Slice(c.size, c.head, c.middle, c.length, INT64_MIN,
                                            INT64_MAX, out.data(), 64);
        ASSERT_EQ(n, static_cast<int64_t>(c.slices.size())) << c.head << "," << c.middle;
        for (int64_t i = 0; i < n; ++i) {
            EXPECT_EQ(out[i].at, c.slices[i].at) << i;
            EXPECT_EQ(out[i].from, c.slices[i].from) << i;
            EXPECT_EQ(out[i].length, c.slices[i].length) << i;
        }
    }
    // A bar far longer than what shows costs only the slices that show.
    std::vector<ScrollBarSlice> out(8);
    const int64_t n = CScrollBar::Slice(10, 4, 2, INT64_MAX / 2, 1000000, 1000010, out.data(), 8);
    EXPECT_LE(n, 7);
    EXPECT_GE(n, 5);
    EXPECT_LE(out[0].at, 1000000);
}

TEST_F(ScrollBarTest, BodyIsDrawnInThreeSlicesAtTheFarEdge) {
    // Ten rows of distinct colours, one pixel wide.
    std::vector<uint32_t> rows;
    for (uint32_t i = 0; i < 10; ++i) rows.push_back(0xFF000000 | (i * 20 + 10) << 16 | 0x40);
    page.env.Put(u"MODULE:\\app\\body.png", StripePng(rows, 1, true));
    auto* element = static_cast<CScrollBar*>(Add(CScrollBar::Create, {{"rect", "10,5,20,30"}}));
    element->SetProperty("scrollbar_body", "MODULE:\\app\\body.png,4,2", 0);
    element->SetProperty("scrollbar_slider", "MODULE:\\app\\slider.png", 0);
    element->SetProperty("scroll", "show", 0);
    element->m_rect.h = 30;
    element->m_contentLength = 10;
    element->UpdateSlider();
    element->m_barGeometry[kBarBody].length = 15;   // the body over 15 rows
    element->m_barGeometry[kBarSlider].length = 0;  // only the body shows
    DrawOn(soft.get());
    soft->m_alpha = 255;
    Device_SetOffset(soft->GetDevice(), 10, 5);
    element->DrawBar(soft.get());
    const int expected[15] = {0, 1, 2, 3, 4, 5, 4, 5, 4, 5, 4, 6, 7, 8, 9};
    for (int y = 0; y < 15; ++y) {
        const uint32_t pixel = SoftAt(10 + 20 - 1, 5 + y);
        EXPECT_EQ(pixel, rows[static_cast<size_t>(expected[y])]) << "row " << y;
    }
    // Nothing left of the picture's column.
    EXPECT_EQ(SoftAt(10 + 20 - 2, 5), 0xFF404040u);
}

TEST_F(ScrollBarTest, CopyHasItsBarHiddenUntilScrollIsSetAgain) {
    bar->SetProperty("scrollbar_slider", "MODULE:\\app\\slider.png,2,3", 0);
    bar->SetProperty("scroll", "show", 0);
    bar->m_contentY = -40;
    bar->m_contentLength = 600;
    bar->UpdateSlider();
    std::unique_ptr<CScrollBar> copy(static_cast<CScrollBar*>(bar->Clone()));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->m_scrollMode, kScrollModeHidden);
    EXPECT_EQ(copy->m_contentLength, 0);
    EXPECT_EQ(copy->m_trackLength, 0);
    EXPECT_EQ(copy->m_contentY, -40);
    EXPECT_EQ(copy->m_barImages[kBarSlider], nullptr);
    ASSERT_NE(copy->m_barPaths[kBarSlider], nullptr);
    EXPECT_NE(copy->m_barPaths[kBarSlider], bar->m_barPaths[kBarSlider]);
    EXPECT_EQ(copy->m_barGeometry[kBarSlider].head, 2);
    EXPECT_EQ(copy->m_barGeometry[kBarSlider].length, 152);
    EXPECT_EQ(copy->IsBarShown(), 0);
}

}  // namespace
