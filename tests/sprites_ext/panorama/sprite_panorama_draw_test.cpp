// The panorama drawn on both devices in the middle of a drag: the tiled
// background at a quarter of the page speed, the pages under the drag
// alpha, and the foreground on top.
#include <gtest/gtest.h>

#include <string>

#include "sprites_ext/panorama/panorama_fixture.h"
#include "support/image_env.h"

namespace {

using pagertest::PanoramaFixture;
using testsupport::ImageEnv;

class PanoramaDrawTest : public PanoramaFixture {};

TEST_F(PanoramaDrawTest, MidDragWithBackgroundAndForeground) {
    page.env.Put(u"MODULE:\\bg.png", ImageEnv::PatternPng(16, 12));
    auto* p = Make<CSpritePanorama>({{"rect", "0,0,120,60"},
                                     {"background", "file://bg.png"},
                                     {"alpha", "160"},
                                     {"foreground", "fg"},
                                     {"OnMovePanorama", "Moved"}});
    const uint32_t colours[3] = {0xFF3060C0, 0xFFC04040, 0xFF40A040};
    for (int i = 0; i < 3; ++i) {
        CBaseSprite* item = page.Add(&CSpritePanoramaItem::Create, {{"rect", "0,0,100,60"}}, p);
        // Each page: a band of its colour, the background showing above.
        AddFill(colours[i], "6,20,88,30", item);
        testsupport::ElementPage::Finish(item);
    }
    CBaseSprite* fg =
        page.Add(&CSpritePanoramaItem::Create, {{"rect", "4,4,24,10"}, {"name", "fg"}}, p);
    AddFill(0xFFF0D020, "0,0,24,10", fg);
    testsupport::ElementPage::Finish(fg);
    testsupport::ElementPage::Finish(p);
    ASSERT_EQ(p->GetItemCount(), 3);
    ASSERT_EQ(p->m_foreground, fg);

    Drag(60, 30, -6, 6);
    ASSERT_EQ(p->m_dragState, 1);
    ASSERT_EQ(p->Position(), -30);
    EXPECT_EQ(LastMove(), -30);
    Draw();
    EXPECT_TRUE(Matches("panorama_drag", 0, 8));
    // The foreground stays where it is; the second page's band has come
    // into view at 100 - 30.
    EXPECT_EQ(SoftAt(10, 8), 0xFFF0D020u);
    const uint32_t band = SoftAt(80, 40);
    EXPECT_GT((band >> 16) & 0xFF, band & 0xFF);  // reddish under the alpha
    Up(30, 30);
}

}  // namespace
