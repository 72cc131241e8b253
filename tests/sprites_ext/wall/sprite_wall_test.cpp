// The wall: its scaled rectangle for every anchor, the children laid out at
// the scale, ignored values, the springy zoom over time and the mirror.
#include "sprites_ext/wall/sprite_wall.h"

#include <gtest/gtest.h>

#include <string>

#include "graphics/core/engine_state.h"
#include "platform/time/clock.h"
#include "sprites/services/sprite_scale.h"
#include "sprites/services/sprite_script.h"
#include "sprites_ext/special_fixture.h"

namespace {

using specialtest::RectText;
using specialtest::SpecialFixture;

class WallTest : public SpecialFixture {
protected:
    void SetUp() override {
        SpecialFixture::SetUp();
        page.env.state.m_screenRect = CanvasRect{0, 0, 300, 480};
        page.root()->m_rect = CanvasRect{0, 0, 300, 480};
        wall = static_cast<CSpriteWall*>(
            Add(CSpriteWall::Create, {{"name", "wall"}, {"rect", "0,0,200,100"}}));
        child = Add(CBaseSprite::Create, {{"name", "child"}, {"rect", "20,10,40,30"}}, wall);
    }
    CSpriteWall* wall = nullptr;
    CBaseSprite* child = nullptr;
};

TEST_F(WallTest, ScaleSetsTheAnchoredRectangleAndLaysTheChildrenOutAtThatScale) {
    struct Case {
        const char* anchor;
        CanvasRect rect;
    };
    const Case cases[] = {
        {"0", {50, 25, 100, 50}},  {"1", {0, 0, 100, 50}},    {"2", {50, 0, 100, 50}},
        {"3", {100, 0, 100, 50}},  {"4", {0, 25, 100, 50}},   {"5", {50, 25, 100, 50}},
        {"6", {100, 25, 100, 50}}, {"7", {0, 50, 100, 50}},   {"8", {50, 50, 100, 50}},
        {"9", {100, 50, 100, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.anchor);
        wall->SetProperty("scale", "100", 1);
        wall->SetProperty("scale-from", c.anchor, 1);
        wall->SetProperty("scale", "50", 1);
        EXPECT_EQ(wall->m_rect.x, c.rect.x);
        EXPECT_EQ(wall->m_rect.y, c.rect.y);
        EXPECT_EQ(wall->m_rect.w, c.rect.w);
        EXPECT_EQ(wall->m_rect.h, c.rect.h);
        // The child at half its page size, inside the scaled wall.
        EXPECT_EQ(child->m_rect.x, 10);
        EXPECT_EQ(child->m_rect.y, 5);
        EXPECT_EQ(child->m_rect.w, 20);
        EXPECT_EQ(child->m_rect.h, 15);
        // The base rectangle stays what the page gave.
        EXPECT_EQ(wall->m_base.w, 200);
        EXPECT_EQ(wall->m_base.h, 100);
    }
    // The page's scale and design size come back after the relayout.
    EXPECT_FLOAT_EQ(Sprite_GetScale(), 1.0f);
    EXPECT_FLOAT_EQ(Sprite_GetDesignWidth(), 480.0f);
    EXPECT_FLOAT_EQ(Sprite_GetDesignHeight(), 800.0f);
}

TEST_F(WallTest, ValuesOutsideTheirRangesAreIgnored) {
    wall->SetProperty("scale", "50", 1);
    wall->SetProperty("scale-from", "9", 1);
    for (const char* value : {"0", "20000", "-5"}) wall->SetProperty("scale", value, 1);
    for (const char* value : {"12", "-1"}) wall->SetProperty("scale-from", value, 1);
    EXPECT_EQ(wall->m_scale, 50);
    EXPECT_EQ(wall->m_anchor, 9);
    EXPECT_EQ(wall->m_rect.x, 100);
    EXPECT_EQ(wall->m_rect.w, 100);
}

TEST_F(WallTest, ScaleWithoutApplyWaitsAndSetRectTakesANewBase) {
    wall->SetProperty("scale", "200", 0);
    EXPECT_EQ(wall->m_rect.w, 200);  // stored only
    wall->SetRect(10, 10, 100, 60);
    EXPECT_EQ(wall->m_base.x, 10);
    EXPECT_EQ(wall->m_base.w, 100);
    wall->OnScaleChanged(1);
    // Centred on the new base at twice its size.
    EXPECT_EQ(wall->m_rect.x, -40);
    EXPECT_EQ(wall->m_rect.y, -20);
    EXPECT_EQ(wall->m_rect.w, 200);
    EXPECT_EQ(wall->m_rect.h, 120);
    EXPECT_EQ(child->m_rect.w, 80);
}

TEST_F(WallTest, AnimationGrowsFromHalfOvershootsAndEndsOnceWithTheHandler) {
    wall->SetProperty("OnAnimateEnd", "Ended", 0);
    wall->Animate(400);
    EXPECT_TRUE(wall->IsAnimating());
    // Elapsed 0: half the scale.
    EXPECT_EQ(wall->m_rect.w, 100);
    int64_t widest = 0;
    page.Tick(16);
    EXPECT_LT(wall->m_rect.w, 140);
    for (int i = 0; i < 30 && wall->IsAnimating(); ++i) {
        page.Tick(16);
        if (wall->m_rect.w > widest) widest = wall->m_rect.w;
    }
    EXPECT_GT(widest, 200);  // the spring overshoots the scale
    EXPECT_FALSE(wall->IsAnimating());
    EXPECT_EQ(wall->m_rect.w, 200);
    EXPECT_EQ(child->m_rect.w, 40);
    EXPECT_EQ(page.Calls("Ended"), 1);
    page.Tick(16);
    page.Tick(500);
    EXPECT_EQ(page.Calls("Ended"), 1);
}

TEST_F(WallTest, AStalledClockEndsTheAnimationInsteadOfWrapping) {
    wall->Animate(400);
    // A frame that comes 70 s late counts as past the end, not as 4.5 s in.
    page.Tick(70000);
    EXPECT_FALSE(wall->IsAnimating());
    EXPECT_EQ(wall->m_rect.w, 200);
    // Durations beyond the 16-bit field stop at its end.
    wall->Animate(100000);
    EXPECT_EQ(wall->m_duration, CSpriteWall::kMaxDuration);
}

int g_childTicks = 0;

// A script whose "Free" deletes the element it is called for.
int FreeingCall(CScript*, const char* function, CBaseSprite* element) {
    if (std::string(function) == "Free") {
        delete element;
    } else {
        ++g_childTicks;
    }
    return 1;
}

TEST_F(WallTest, AHandlerThatFreesTheWallEndsItsTick) {
    CBaseSprite* grandChild = Add(CBaseSprite::Create, {{"rect", "0,0,1,1"}}, child);
    grandChild->SetProperty("OnTick", "ChildTick", 0);
    wall->SetProperty("OnAnimateEnd", "Free", 0);
    const SpriteScriptOps saved = SpriteScript_Ops();
    SpriteScriptOps ops = saved;
    ops.callSprite = &FreeingCall;
    SpriteScript_SetOps(&ops);
    g_childTicks = 0;
    wall->Animate(10);
    page.env.clock.advance(20);
    CSpriteWall* doomed = wall;
    wall = nullptr;
    // The wall's own tick, as its parent would call it.
    doomed->OnTick(Sys_GetTickMs());
    SpriteScript_SetOps(&saved);
    // Nothing of the freed wall ticked on, and it left its parent.
    EXPECT_EQ(g_childTicks, 0);
    EXPECT_EQ(page.root()->m_firstChild, nullptr);
}

TEST_F(WallTest, FlipMirrorsTheChildrenAndTwiceRestoresThem) {
    CBaseSprite* second = Add(CBaseSprite::Create, {{"rect", "150,0,30,20"}}, wall);
    wall->Flip();
    EXPECT_EQ(child->m_rect.x, 200 - 20 - 40);
    EXPECT_EQ(second->m_rect.x, 200 - 150 - 30);
    wall->Flip();
    EXPECT_EQ(child->m_rect.x, 20);
    EXPECT_EQ(second->m_rect.x, 150);
}

TEST_F(WallTest, CloneKeepsTheScaleAnchorAndBase) {
    wall->SetProperty("scale-from", "3", 1);
    wall->SetProperty("scale", "25", 1);
    CBaseSprite* copy = wall->Clone();
    ASSERT_NE(copy, nullptr);
    auto* w = static_cast<CSpriteWall*>(copy);
    EXPECT_EQ(w->m_scale, 25);
    EXPECT_EQ(w->m_anchor, 3);
    EXPECT_EQ(w->m_base.w, 200);
    EXPECT_STREQ(copy->GetTagName(), "wall");
    EXPECT_TRUE(copy->IsKindOf("CSpriteWall"));
    EXPECT_EQ(copy->GetHandlerCount(), kWallHandlerCount);
    delete copy;
}

TEST_F(WallTest, ScaledWallDrawsItsChildrenAtTheScale) {
    page.env.state.m_screenRect = CanvasRect{0, 0, kW, kH};
    page.root()->m_rect = CanvasRect{0, 0, kW, kH};
    page.root()->RemoveChild(wall);
    delete wall;
    wall = static_cast<CSpriteWall*>(Add(CSpriteWall::Create, {{"rect", "4,4,56,40"}}));
    AddFill(0xFFC04020, RectText(0, 0, 56, 40), wall);
    AddFill(0xFF2080E0, RectText(8, 8, 20, 12), wall);
    wall->SetProperty("scale-from", "7", 1);
    wall->SetProperty("scale", "50", 1);
    Draw();
    EXPECT_TRUE(Matches("wall_half"));
    EXPECT_TRUE(DevicesAgree(0));
}

}  // namespace
