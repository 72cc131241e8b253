// The sector clip: its angle attributes, where the sector goes for each
// image style, and what it draws (nothing with a sweep of 0, never its
// children).
#include "sprites_ext/sector_clip/sprite_clip.h"

#include <gtest/gtest.h>

#include <string>

#include "sprites_ext/special_fixture.h"
#include "support/image_env.h"

namespace {

using specialtest::RectText;
using specialtest::SpecialFixture;
using testsupport::ImageEnv;

// Before each test, two generated PNGs are put into the page's files: a 24x20 pattern and an 80x20
// wide one, which the tests below name in their src attributes.
class ClipTest : public SpecialFixture {
protected:
    void SetUp() override {
        SpecialFixture::SetUp();
        page.env.Put(u"MODULE:\\app\\pattern.png", ImageEnv::PatternPng(24, 20));
        page.env.Put(u"MODULE:\\app\\wide.png", ImageEnv::PatternPng(80, 20));
    }
    CSpriteClip* MakeClip(const testsupport::ElementAttributes& attributes) {
        return static_cast<CSpriteClip*>(Add(CSpriteClip::Create, attributes));
    }
};

// A start angle is reduced into 0..359, so 450 becomes 90, -90 becomes 270 and -720 becomes 0;
// even a start far past the 32-bit range ends up in that range. A sweep keeps its sign within a
// full turn, but a sweep beyond a turn in either direction, such as -400, is stored as 360.
TEST_F(ClipTest, AnglesAreNormalised) {
    CSpriteClip* clip = MakeClip({});
    struct Case {
        const char* start;
        int32_t stored;
    };
    for (const Case& c : {Case{"450", 90}, Case{"-90", 270}, Case{"359", 359}, Case{"360", 0},
                          Case{"-720", 0}, Case{"-9223372036854775807", 353}}) {
        SCOPED_TRACE(c.start);
        EXPECT_TRUE(clip->SetProperty("start-angle", c.start, 0));
        EXPECT_EQ(clip->m_startAngle, c.stored);
    }
    struct Sweep {
        const char* sweep;
        int32_t stored;
    };
    for (const Sweep& c : {Sweep{"-400", 360}, Sweep{"-180", -180}, Sweep{"359", 359},
                           Sweep{"-359", -359}, Sweep{"360", 360}, Sweep{"0", 0}}) {
        SCOPED_TRACE(c.sweep);
        EXPECT_TRUE(clip->SetProperty("sweep-angle", c.sweep, 0));
        EXPECT_EQ(clip->m_sweepAngle, c.stored);
    }
}

// The clip answers to its image base class but has image pre-scaling off. Clone copies both angles
// and the image style, and the test deletes the copy itself.
TEST_F(ClipTest, IsAnImageWithoutPreScalingThatCopiesItsAngles) {
    CSpriteClip* clip = MakeClip({{"start-angle", "30"}, {"sweep-angle", "-120"}});
    EXPECT_TRUE(clip->IsKindOf("CSpriteImage"));
    EXPECT_TRUE(clip->IsKindOf("CSpriteClip"));
    EXPECT_FALSE(clip->HasState(kImagePreScale));
    EXPECT_EQ(clip->m_flags,
              kSpriteFlagVisible | kSpriteFlagActive | kSpriteFlagEnable | kSpriteFlagFrame);
    // The image's own attributes still apply.
    EXPECT_TRUE(clip->SetProperty("style", "maxsize", 0));
    EXPECT_EQ(clip->GetStyle(), kImageStyleMaxSize);
    CBaseSprite* copy = clip->Clone();
    auto* c = static_cast<CSpriteClip*>(copy);
    EXPECT_EQ(c->m_startAngle, 30);
    EXPECT_EQ(c->m_sweepAngle, -120);
    EXPECT_FALSE(c->HasState(kImagePreScale));
    EXPECT_EQ(c->GetStyle(), kImageStyleMaxSize);
    EXPECT_STREQ(copy->GetTagName(), "clip");
    delete copy;
}

// An 80x20 picture in a 40x30 element. Any other style stretches it to 40x30. With maxsize the
// scale is min(40/80, 30/20) = 0.5, giving 40x10 centred at y = (30-10)/2 = 10. With minsize the
// scale is max(0.5, 1.5) = 1.5, giving 120x30 centred at x = (40-120)/2 = -40.
TEST_F(ClipTest, DestinationFollowsTheStyle) {
    CSpriteClip* clip = MakeClip({{"rect", "0,0,40,30"}});
    const CanvasRect wide{0, 0, 80, 20};
    CanvasRect d{};
    ASSERT_TRUE(clip->SectorDestination(wide, &d));
    EXPECT_EQ(d.x, 0);
    EXPECT_EQ(d.w, 40);
    EXPECT_EQ(d.h, 30);  // any other style fills the element
    clip->SetProperty("style", "maxsize", 0);
    ASSERT_TRUE(clip->SectorDestination(wide, &d));
    EXPECT_EQ(d.x, 0);
    EXPECT_EQ(d.y, 10);
    EXPECT_EQ(d.w, 40);
    EXPECT_EQ(d.h, 10);
    clip->SetProperty("style", "minsize", 0);
    ASSERT_TRUE(clip->SectorDestination(wide, &d));
    EXPECT_EQ(d.x, -40);
    EXPECT_EQ(d.y, 0);
    EXPECT_EQ(d.w, 120);
    EXPECT_EQ(d.h, 30);
    // A fitting style has nothing to fit an empty picture to.
    EXPECT_FALSE(clip->SectorDestination(CanvasRect{0, 0, 0, 20}, &d));
}

// One quarter sector goes from 0 through +90 on the stretched pattern. The other starts at 180 and
// sweeps back 135 degrees on the wide picture fitted with maxsize, so a negative sweep is drawn
// too. The software image must match exactly and the GL one within 3.
TEST_F(ClipTest, QuarterSectorsDrawOnEachDevice) {
    MakeClip({{"rect", "4,4,40,40"},
              {"src", "file://pattern.png"},
              {"start-angle", "0"},
              {"sweep-angle", "90"}});
    MakeClip({{"rect", "22,8,40,30"},
              {"src", "file://wide.png"},
              {"style", "maxsize"},
              {"start-angle", "180"},
              {"sweep-angle", "-135"}});
    // Software counts the pixels lying on the straight sides of a sector as
    // inside it, the GL fan leaves them out: one column and one row of the
    // quarter sector, 36 pixels here.
    unmatchedAllowed = 48;
    Draw();
    EXPECT_TRUE(Matches("clip_sectors", 0, 3));
}

// With a sweep of 0, every pixel stays the black background, including the square where the white
// child would be (page pixels 4 to 13).
TEST_F(ClipTest, SweepZeroDrawsNothingAndChildrenNeverDraw) {
    CSpriteClip* clip =
        MakeClip({{"rect", "4,4,40,40"}, {"src", "file://pattern.png"}, {"sweep-angle", "0"}});
    AddFill(0xFFFFFFFF, RectText(0, 0, 10, 10), clip);
    Draw(0xFF000000);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) ASSERT_EQ(SoftAt(x, y), 0xFF000000u) << x << "," << y;
    // The whole circle draws the picture but still not the child.
    clip->SetProperty("sweep-angle", "360", 1);
    // At 360, (30,30) inside the element shows the picture. (5,5) lies inside the child's square,
    // and it still is not white.
    Draw(0xFF000000);
    EXPECT_NE(SoftAt(30, 30), 0xFF000000u);
    EXPECT_NE(SoftAt(5, 5), 0xFFFFFFFFu);
}

// Drawn over black at body alpha 128, the red byte (p[0], as SoftAt reads it) comes to about half
// the red of the full-alpha drawing, within 2.
TEST_F(ClipTest, BodyAlphaFadesTheSectorAndIsPutBack) {
    MakeClip({{"rect", "0,0,40,40"}, {"src", "file://pattern.png"}, {"bodyalpha", "128"}});
    Draw(0xFF000000);
    const std::vector<uint8_t> faded = SoftPixels();
    page.root()->m_firstChild->SetProperty("bodyalpha", "255", 1);
    Draw(0xFF000000);
    const uint32_t full = SoftAt(20, 20);
    const uint8_t* p = faded.data() + (20 * kW + 20) * 4;
    EXPECT_NEAR(p[0], ((full >> 16) & 0xFF) / 2, 2);
    EXPECT_EQ(soft->m_alpha, 255);
}

// A src naming no file leaves the element's centre at the background colour.
TEST_F(ClipTest, MissingPictureDrawsNothing) {
    MakeClip({{"rect", "0,0,40,40"}, {"src", "file://missing.png"}});
    Draw(0xFF000000);
    EXPECT_EQ(SoftAt(20, 20), 0xFF000000u);
}

}  // namespace
