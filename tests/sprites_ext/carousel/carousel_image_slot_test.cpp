// The carousel items' picture slot: a pending picture waits for its file,
// a default picture stands in once, and copies hold nothing until drawn.
#include "sprites_ext/carousel/carousel_image_slot.h"

#include <gtest/gtest.h>

#include <string>

#include "graphics/pixmap/pixmap_pool.h"
#include "sprites/base/base_sprite.h"
#include "support/image_env.h"

namespace {

using testsupport::ImageEnv;

class ImageSlotTest : public ::testing::Test {
protected:
    std::u16string Shown() const {
        const WChar* p = slot.ShownPath();
        return p ? std::u16string(reinterpret_cast<const char16_t*>(p)) : u"";
    }
    // A page is shown, so a missing local picture is still looked for.
    void SetUp() override { env.state.m_pageRoot = &owner; }
    void TearDown() override {
        slot.Release(&env.state);
        env.state.m_pageRoot = nullptr;
    }
    ImageEnv env;
    CBaseSprite owner{&env.state};
    CarouselImageSlot slot;
};

TEST_F(ImageSlotTest, APendingPictureWaitsForItsFile) {
    env.Put(u"MODULE:\\app\\a.png", ImageEnv::SolidPng(4, 4, 0xFFFF0000));
    EXPECT_EQ(slot.SetSource("", &owner), 0);
    EXPECT_EQ(slot.SetSource("file://a.png", &owner), 1);
    // Nothing shown yet: taken at once.
    ASSERT_NE(slot.Prepare(&env.state), nullptr);
    EXPECT_EQ(Shown(), u"MODULE:\\app\\a.png");
    // The same picture again leaves nothing pending.
    EXPECT_EQ(slot.SetSource("file://a.png", &owner), 1);
    EXPECT_EQ(slot.PendingPath(), nullptr);

    // A new one replaces the shown one only once its file is there.
    slot.SetSource("file://b.png", &owner);
    EXPECT_NE(slot.Prepare(&env.state), nullptr);
    EXPECT_EQ(Shown(), u"MODULE:\\app\\a.png");
    env.Put(u"MODULE:\\app\\b.png", ImageEnv::SolidPng(6, 4, 0xFF00FF00));
    Bitmap* bitmap = slot.Prepare(&env.state);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(Shown(), u"MODULE:\\app\\b.png");
    // The old picture went back to the cache.
    EXPECT_EQ(env.state.m_pixmapPool->FindPixmap(u"MODULE:\\app\\a.png"), nullptr);
}

TEST_F(ImageSlotTest, TheDefaultStandsInOnceAndNeverReturns) {
    env.Put(u"MODULE:\\app\\d.png", ImageEnv::SolidPng(4, 4, 0xFF808080));
    slot.SetDefault("file://d.png", &owner);
    slot.SetSource("file://late.png", &owner);
    for (int frame = 0; frame < 3; ++frame) {
        ASSERT_NE(slot.Prepare(&env.state), nullptr) << frame;
        EXPECT_EQ(Shown(), u"MODULE:\\app\\d.png");
        EXPECT_EQ(slot.DefaultPath(), nullptr);
    }
    env.Put(u"MODULE:\\app\\late.png", ImageEnv::SolidPng(4, 4, 0xFF0000FF));
    for (int frame = 0; frame < 3; ++frame) {
        ASSERT_NE(slot.Prepare(&env.state), nullptr) << frame;
        EXPECT_EQ(Shown(), u"MODULE:\\app\\late.png");
    }

    // A default set while a real picture shows does not replace it.
    slot.SetDefault("file://d.png", &owner);
    slot.Prepare(&env.state);
    EXPECT_EQ(Shown(), u"MODULE:\\app\\late.png");
}

TEST_F(ImageSlotTest, ACopyHoldsNothingYet) {
    env.Put(u"MODULE:\\app\\a.png", ImageEnv::SolidPng(4, 4, 0xFFFF0000));
    slot.SetSource("file://a.png", &owner);
    ASSERT_NE(slot.Prepare(&env.state), nullptr);
    CarouselImageSlot copy(slot);
    EXPECT_EQ(copy.Hold().pixmap, nullptr);
    ASSERT_NE(copy.Prepare(&env.state), nullptr);
    EXPECT_EQ(copy.Hold().pixmap, slot.Hold().pixmap);  // one cached picture, two holds
    copy.Release(&env.state);
}

}  // namespace
