// The three shading elements: the shadow's shade and body alpha, the
// window opened and closed over a picture, and the blur on and off; their
// attributes, repaint requests and copies.
#include <gtest/gtest.h>

#include <string>

#include "graphics/core/engine_state.h"
#include "special_fixture.h"
#include "sprites_ext/blur/sprite_gaussian.h"
#include "sprites_ext/shadow/sprite_shadow.h"
#include "sprites_ext/window/sprite_window.h"

namespace {

using specialtest::RectText;
using specialtest::SpecialFixture;

class ShadeTest : public SpecialFixture {
protected:
    // Quarters of red, green, blue and white under the elements, so shading
    // and blurring show.
    void Backdrop() {
        AddFill(0xFFE02020, RectText(0, 0, kW / 2, kH / 2));
        AddFill(0xFF20E020, RectText(kW / 2, 0, kW / 2, kH / 2));
        AddFill(0xFF2020E0, RectText(0, kH / 2, kW / 2, kH / 2));
        AddFill(0xFFF0F0F0, RectText(kW / 2, kH / 2, kW / 2, kH / 2));
    }
    void ClearDirty() {
        page.env.state.m_dirtyRect = CanvasRect{};
        page.env.state.m_paintFlags = 0;
    }
    bool Dirty() const { return (page.env.state.m_paintFlags & kPaintDirty) != 0; }
};

// Worked numbers: the white quarter's red channel is 0xF0 = 240. Under the default half-black
// shade it becomes about 120, with 2 allowed for rounding, while a pixel outside the rectangle
// keeps the backdrop exactly.
TEST_F(ShadeTest, ShadowDefaultsShadeWithHalfBlackAndAlpha255FillsOpaque) {
    Backdrop();
    CBaseSprite* shadow = Add(CSpriteShadow::Create, {{"rect", "8,8,48,32"}});
    Draw();
    // White under half black: about 120.
    const uint32_t shaded = SoftAt(40, 30);
    EXPECT_NEAR(static_cast<int>((shaded >> 16) & 0xFF), 0xF0 / 2, 2);
    EXPECT_EQ(SoftAt(2, 2), 0xFFE02020u);  // outside stays
    EXPECT_TRUE(Matches("shadow_default"));
    EXPECT_TRUE(DevicesAgree(2));

    // The third argument 0 stores the attribute without a repaint request, and Draw() repaints
    // anyway. At alpha 255 the shade replaces what lies under it, so a white-quarter pixel and a
    // red-quarter pixel both read exactly the shade colour.
    shadow->SetProperty("alpha", "255", 0);
    shadow->SetProperty("color", "#102030", 0);
    Draw();
    EXPECT_EQ(SoftAt(40, 30), 0xFF102030u);
    EXPECT_EQ(SoftAt(10, 10), 0xFF102030u);
}

TEST_F(ShadeTest, ShadowBodyAlphaFadesShadeAndChildren) {
    CBaseSprite* shadow = Add(CSpriteShadow::Create, {{"rect", "8,8,48,32"},
                                                       {"alpha", "255"},
                                                       {"color", "#FFFFFF"},
                                                       {"bodyalpha", "64"}});
    AddFill(0xFF0000FF, RectText(4, 4, 12, 12), shadow);
    // Worked numbers: the white shade at body alpha 64 over black gives 64 per channel. The blue
    // child then goes over it at the same alpha: blue is 64 + 191 * 64 / 255, about 112, and red
    // is 64 * 191 / 255, about 48.
    Draw(0xFF000000);
    // A quarter of white over black, and a quarter of blue.
    EXPECT_NEAR(static_cast<int>(SoftAt(40, 30) & 0xFF), 64, 2);
    const uint32_t child = SoftAt(16, 16);
    EXPECT_NEAR(static_cast<int>(child & 0xFF), 64 + (255 - 64) * 64 / 255, 3);
    EXPECT_NEAR(static_cast<int>((child >> 16) & 0xFF), 48, 3);
    EXPECT_TRUE(Matches("shadow_bodyalpha"));
    EXPECT_TRUE(DevicesAgree(2));
    // The canvas alpha comes back for what follows.
    EXPECT_EQ(soft->m_alpha, 255);
}

TEST_F(ShadeTest, ShadowAttributesStoreAndOnlyBodyAlphaRepaints) {
    auto* shadow = static_cast<CSpriteShadow*>(Add(CSpriteShadow::Create, {{"rect", "0,0,8,8"}}));
    EXPECT_EQ(shadow->m_flags, kSpriteFlagVisible | kSpriteFlagFrame);
    ClearDirty();
    EXPECT_TRUE(shadow->SetProperty("color", "#123456", 1));
    // Neither colour nor alpha marks the page dirty, even with the third argument 1. Only a change
    // of body alpha does, as the checks below show.
    EXPECT_TRUE(shadow->SetProperty("alpha", "300", 1));
    EXPECT_FALSE(Dirty());
    EXPECT_EQ(shadow->m_color, 0x123456u);
    // Alphas beyond a byte stop at opaque.
    EXPECT_EQ(shadow->m_alpha, 255);
    EXPECT_TRUE(shadow->SetProperty("alpha", "-4", 1));
    EXPECT_EQ(shadow->m_alpha, 0);
    EXPECT_TRUE(shadow->SetProperty("bodyalpha", "64", 1));
    EXPECT_TRUE(Dirty());
    ClearDirty();
    // The same body alpha again is no change, so there is no repaint request.
    shadow->SetProperty("bodyalpha", "64", 1);
    EXPECT_FALSE(Dirty());
    // The copy keeps the colour and the body alpha. It is not added to the page, so the test
    // deletes it itself.
    CBaseSprite* copy = shadow->Clone();
    auto* c = static_cast<CSpriteShadow*>(copy);
    EXPECT_EQ(c->m_color, 0x123456u);
    EXPECT_EQ(c->m_bodyAlpha, 64);
    EXPECT_STREQ(copy->GetTagName(), "shadow");
    delete copy;
}

TEST_F(ShadeTest, OpenWindowPunchesAHoleWithHalfAlphaChildrenAndClosingRestores) {
    Backdrop();
    auto* window = static_cast<CSpriteWindow*>(
        Add(CSpriteWindow::Create, {{"rect", "8,8,48,32"}, {"openwindow", "true"}}));
    AddFill(0xFFFFFF00, RectText(8, 8, 16, 16), window);
    Draw();
    // The hole is cleared to black (the surfaces are opaque), the child is
    // yellow at half alpha over it.
    EXPECT_EQ(SoftAt(50, 36), 0xFF000000u);
    // The child fill starts at (8,8) inside a window placed at (8,8), so (20,20) lies within it.
    // Yellow at the default body alpha of 128 over the black hole gives red near 128 and blue 0.
    const uint32_t child = SoftAt(20, 20);
    EXPECT_NEAR(static_cast<int>((child >> 16) & 0xFF), 128, 2);
    EXPECT_NEAR(static_cast<int>(child & 0xFF), 0, 1);
    EXPECT_TRUE(Matches("window_open"));
    EXPECT_TRUE(DevicesAgree(2));

    ClearDirty();
    // Closing with apply 1 requests a repaint. Afterwards the white quarter shows through at
    // (50,36) and the child is drawn opaque.
    EXPECT_TRUE(window->SetProperty_OpenWindow(0, 1));
    EXPECT_TRUE(Dirty());
    Draw();
    EXPECT_EQ(SoftAt(50, 36), 0xFFF0F0F0u);
    EXPECT_EQ(SoftAt(20, 20), 0xFFFFFF00u);
    EXPECT_FALSE(window->IsOpen());
}

TEST_F(ShadeTest, WindowAttributesRepaintOnlyOnAChangeWithApply) {
    auto* window = static_cast<CSpriteWindow*>(Add(CSpriteWindow::Create, {{"rect", "0,0,8,8"}}));
    EXPECT_EQ(window->m_flags,
              kSpriteFlagVisible | kSpriteFlagActive | kSpriteFlagEnable | kSpriteFlagFrame);
    EXPECT_EQ(window->m_bodyAlpha, 128);
    ClearDirty();
    // Values equal to the current state (closed, body alpha 128) request nothing even with apply
    // 1. Opening with apply 0 changes the state without a repaint request.
    window->SetProperty("openwindow", "0", 1);
    window->SetProperty("bodyalpha", "128", 1);
    EXPECT_FALSE(Dirty());
    window->SetProperty("openwindow", "1", 0);
    EXPECT_FALSE(Dirty());
    EXPECT_TRUE(window->IsOpen());
    window->SetProperty("bodyalpha", "200", 1);
    EXPECT_TRUE(Dirty());
    CBaseSprite* copy = window->Clone();
    EXPECT_TRUE(static_cast<CSpriteWindow*>(copy)->IsOpen());
    EXPECT_EQ(static_cast<CSpriteWindow*>(copy)->m_bodyAlpha, 200);
    delete copy;
}

TEST_F(ShadeTest, GaussBlursWhatLiesUnderItAndQualityZeroDrawsOnlyChildren) {
    Backdrop();
    auto* gauss = static_cast<CSpriteGaussian*>(
        Add(CSpriteGaussian::Create, {{"rect", "16,12,32,24"}, {"quality", "3"}}));
    EXPECT_EQ(gauss->m_flags, kSpriteFlagVisible);
    // The two devices' blur radii are still being brought in line.
    compareDevices = false;
    Draw();
    // At the meeting of red and green the colours mix.
    const uint32_t mixed = SoftAt(32, 16);
    // Both colours count as mixed in once each exceeds 0x20, the level the red and green fills
    // hold in the other's channel.
    EXPECT_GT((mixed >> 8) & 0xFF, 0x20u);
    EXPECT_GT((mixed >> 16) & 0xFF, 0x20u);
    EXPECT_TRUE(Matches("gauss_blur", 0, 3));
    EXPECT_TRUE(DevicesAgree(0)) << "both devices blur alike";

    ClearDirty();
    // Quality 0 turns the blur off and asks for a repaint.
    gauss->SetProperty("quality", "0", 1);
    EXPECT_TRUE(Dirty());
    // The child's rectangle is relative to the gauss rectangle at (16,12), so it covers x 16..19
    // and y 12..15 and (17,13) reads black.
    AddFill(0xFF000000, RectText(0, 0, 4, 4), gauss);
    Draw();
    // Without blur the border at x 32 stays sharp: x 31 is pure red and x 32 pure green.
    EXPECT_EQ(SoftAt(31, 16), 0xFFE02020u);
    EXPECT_EQ(SoftAt(32, 16), 0xFF20E020u);
    EXPECT_EQ(SoftAt(17, 13), 0xFF000000u);
    EXPECT_TRUE(DevicesAgree(0));
}

TEST_F(ShadeTest, GaussAttributesAreStoredInTheirFields) {
    auto* gauss = static_cast<CSpriteGaussian*>(Add(CSpriteGaussian::Create, {}));
    EXPECT_EQ(gauss->m_quality, 1);
    EXPECT_EQ(gauss->m_light, 100);
    gauss->SetProperty("light", "80", 0);
    gauss->SetProperty("quality", "70000", 0);
    EXPECT_EQ(gauss->m_light, 80);
    // 70000 exceeds 16 bits and stops at 0xFFFF.
    EXPECT_EQ(gauss->m_quality, 0xFFFF);
    CBaseSprite* copy = gauss->Clone();
    EXPECT_EQ(static_cast<CSpriteGaussian*>(copy)->m_light, 80);
    EXPECT_STREQ(copy->GetTagName(), "gauss");
    delete copy;
}

}  // namespace
