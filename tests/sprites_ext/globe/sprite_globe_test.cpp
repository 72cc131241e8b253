// The globe: the sphere's first points and the depth styling, turning it by
// the finger, inertia that a resting finger prevents, the chute's stream,
// the drum's current item and ruler, the 32-bit scroll positions, and the
// layouts drawn on both devices.
#include "sprites_ext/globe/sprite_globe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "sprites_ext/carousel/carousel_fixture.h"
#include "sprites_ext/globe/sprite_globe_item.h"
#include "sprites_ext/special_fixture.h"

namespace {

using carouseltest::CarouselFixture;
using testsupport::ElementAttributes;

constexpr double kPi = 3.14159265358979323846;

class GlobeTest : public CarouselFixture {
protected:
    CSpriteGlobe* Make(int items, const ElementAttributes& extra = {},
                       const ElementAttributes& itemExtra = {}) {
        ElementAttributes attributes = {{"rect", "0,0,300,300"}, {"final-scale", "50"}};
        attributes.insert(attributes.end(), extra.begin(), extra.end());
        ElementAttributes item = {{"text", "tag"},
                                  {"normal-font-size", "20"},
                                  {"normal-color", "#FF0000"},
                                  {"final-color", "#0000FF"},
                                  {"OnSelect", "Select"},
                                  {"OnFocus", "Focus"},
                                  {"OnLostFocus", "Lost"}};
        item.insert(item.end(), itemExtra.begin(), itemExtra.end());
        return static_cast<CSpriteGlobe*>(
            Build(CSpriteGlobe::Create, attributes, CSpriteGlobeItem::Create, Named(items, item)));
    }
    static CSpriteGlobeItem* Child(CSpriteGlobe* g, const char* name) {
        return static_cast<CSpriteGlobeItem*>(g->FindChildByName(name, nullptr, 0));
    }
    static double Norm(const CSpriteGlobeItem* item) {
        return std::sqrt(item->m_x * item->m_x + item->m_y * item->m_y + item->m_z * item->m_z);
    }
};

TEST_F(GlobeTest, ThreeNewItemsTakeTheFirstPointsFrontToBack) {
    CSpriteGlobe* g = Make(3);
    const double r = 0.9 * 150;
    EXPECT_DOUBLE_EQ(g->Radius(), r);
    CSpriteGlobeItem* front = Child(g, "i0");
    CSpriteGlobeItem* middle = Child(g, "i1");
    CSpriteGlobeItem* back = Child(g, "i2");
    EXPECT_NEAR(front->m_z, -r, 1e-9);
    EXPECT_NEAR(middle->m_y, -0.901388 * r, 1e-6);
    EXPECT_NEAR(middle->m_z, 0.433013 * r, 1e-6);
    EXPECT_NEAR(back->m_z, r, 1e-9);
    // Drawn back to front.
    EXPECT_EQ(g->m_firstChild, back);
    EXPECT_EQ(back->m_nextSibling, middle);
    EXPECT_EQ(middle->m_nextSibling, front);
    // The front in the normal colour and size, the back in the final colour
    // and half the size (a final scale of 50, worked out in floating point).
    EXPECT_EQ(front->m_color, 0xFF0000u);
    ASSERT_NE(front->m_font, nullptr);
    EXPECT_EQ(front->m_font->size, 20);
    EXPECT_EQ(back->m_color, 0x0000FEu);  // (final - normal) * 255 >> 8
    EXPECT_EQ(back->m_font->size, 10);
    // Centred on its point, widened to its text.
    EXPECT_EQ(front->m_rect.w, front->m_textWidth + 4);
    EXPECT_NEAR(static_cast<double>(front->m_rect.x + front->m_rect.w / 2), 150, 1);
}

TEST_F(GlobeTest, AttributesAndSizes) {
    CSpriteGlobe* g = Make(0, {{"final-scale", "150"}, {"style", "Cylinder"}});
    EXPECT_EQ(g->m_finalScale, 100);
    EXPECT_EQ(g->m_style, kGlobeRound);  // style names are exact
    g->SetProperty("style", "chute", 0);
    EXPECT_EQ(g->m_style, kGlobeChute);
    g->SetProperty("final-scale", "-3", 0);
    EXPECT_EQ(g->m_finalScale, 0);
    // A final scale of 0 shrinks the back toward size 1, never 0.
    auto* item = static_cast<CSpriteGlobeItem*>(CSpriteGlobeItem::Create(page.state()));
    g->AddChild(item);
    item->SetProperty("normal-font-size", "30", 0);
    item->SetDepth(1.0, 0);
    EXPECT_EQ(item->m_font->size, 1);
    item->SetDepth(0.5, 80);
    EXPECT_EQ(item->m_font->size, 27);
    SpritePropertyValue size = item->GetProperty("normal-font-size", 0);
    EXPECT_EQ(size.value1, 30);
}

TEST_F(GlobeTest, DraggingTurnsTheSphereAtMostAFifthOfARadianAMove) {
    CSpriteGlobe* g = Make(12);
    const double r = g->Radius();
    CSpriteGlobeItem* item = Child(g, "i0");
    const double x0 = item->m_x, z0 = item->m_z;
    Press(150, 20);
    Move(150 + static_cast<int64_t>(r / kPi) + 1, 20);
    // Turned about the vertical axis by 0.2 radians.
    const double turned = std::atan2(item->m_x, -item->m_z) - std::atan2(x0, -z0);
    EXPECT_NEAR(std::fabs(turned), 0.2, 1e-6);
    Move(120, 60);
    Move(90, 130);
    // Turns keep every point on the sphere (the seed points are unit
    // vectors to six places).
    for (int i = 0; i < 12; ++i) {
        std::string name = "i" + std::to_string(i);
        EXPECT_NEAR(Norm(Child(g, name.c_str())), r, 1e-3) << name;
    }
    // Still back to front.
    for (CBaseSprite* c = g->m_firstChild; c && c->m_nextSibling; c = c->m_nextSibling)
        EXPECT_GE(static_cast<CSpriteGlobeItem*>(c)->m_z,
                  static_cast<CSpriteGlobeItem*>(c->m_nextSibling)->m_z);
    Release(90, 130);
}

TEST_F(GlobeTest, APressFramesAndSelectsTheItem) {
    CSpriteGlobe* g = Make(3);
    CSpriteGlobeItem* front = Child(g, "i0");
    const CanvasRect r = front->m_rect;
    page.script.calls.clear();
    page.Tap(r.x + r.w / 2, r.y + r.h / 2);
    EXPECT_EQ(CallsOf("Focus"), std::vector<CBaseSprite*>{front});
    EXPECT_EQ(CallsOf("Select"), std::vector<CBaseSprite*>{front});
    EXPECT_EQ(CallsOf("Lost"), std::vector<CBaseSprite*>{front});
    EXPECT_EQ(g->Current(), nullptr);
    // A drag loses the press focus and selects nothing.
    page.script.calls.clear();
    Press(r.x + r.w / 2, r.y + r.h / 2);
    Move(r.x + r.w / 2 + 30, r.y + r.h / 2);
    EXPECT_EQ(CallsOf("Lost").size(), 1u);
    Release(r.x + r.w / 2 + 30, r.y + r.h / 2);
    EXPECT_TRUE(CallsOf("Select").empty());
}

TEST_F(GlobeTest, InertiaOnlyAfterAQuickRelease) {
    CSpriteGlobe* g = Make(5);
    Press(150, 150);
    Move(170, 150);
    Tick(80);  // the finger rests
    Release(170, 150);
    EXPECT_EQ(g->m_motion, kGlobeStill);

    Press(150, 150);
    Move(170, 150);
    Release(170, 150);
    EXPECT_EQ(g->m_motion, kGlobeInertia);
    const double before = Child(g, "i0")->m_x;
    Tick();
    EXPECT_NE(Child(g, "i0")->m_x, before);
    EXPECT_TRUE(TickUntil([&] { return g->m_motion == kGlobeStill; }));
    // A press stops an automatic motion.
    g->Play(1, 1);
    EXPECT_EQ(g->m_motion, kGlobeAutomatic);
    Tick();
    Press(150, 150);
    EXPECT_EQ(g->m_motion, kGlobeStill);
    Release(150, 150);
}

TEST_F(GlobeTest, TheChuteStreamsItemsThroughItsTrack) {
    CSpriteGlobe* g = Make(6, {{"style", "chute"}, {"rect", "0,0,300,600"}});
    for (CBaseSprite* c = g->m_firstChild; c; c = c->m_nextSibling) {
        auto* item = static_cast<CSpriteGlobeItem*>(c);
        EXPECT_EQ(item->m_flags & kSpriteFlagVisible, 0u);  // nothing until the first move
        EXPECT_GE(item->m_x, 1);
        EXPECT_LE(item->m_x, 99);
        EXPECT_GE(std::fabs(item->m_x - 50), 6);
    }
    g->Play(0, 1);
    for (int i = 0; i < 40; ++i) Tick();
    int shown = 0;
    const double e = 600 * kPi / 3 / std::sqrt(3.0);
    for (CBaseSprite* c = g->m_firstChild; c; c = c->m_nextSibling) {
        auto* item = static_cast<CSpriteGlobeItem*>(c);
        if (item->m_z == 0) continue;
        ++shown;
        EXPECT_NE(item->m_flags & kSpriteFlagVisible, 0u);
        EXPECT_GT(item->m_y, -e);
        EXPECT_LT(item->m_y, e);
    }
    EXPECT_GT(shown, 0);
}

TEST_F(GlobeTest, TheDrumsCurrentItemIsOnTheMiddleLine) {
    CSpriteGlobe* g = Make(5, {{"style", "cylinder"}}, {{"rect", "0,0,100,40"}});
    CSpriteGlobeItem* first = Child(g, "i0");
    ASSERT_EQ(g->Current(), first);
    EXPECT_EQ(first->m_rect.y, 150 - 20);
    EXPECT_EQ(CallsOf("Focus"), std::vector<CBaseSprite*>{first});
    // The items stack below and above it, wrapping.
    EXPECT_EQ(Child(g, "i1")->m_rect.y, 170);
    EXPECT_EQ(Child(g, "i4")->m_rect.y, 90);
    // Dragging down by the height of the item above makes it current.
    Press(150, 150);
    Move(150, 190);
    CSpriteGlobeItem* above = Child(g, "i4");
    EXPECT_EQ(g->Current(), above);
    EXPECT_EQ(above->m_rect.y, 130);
    EXPECT_EQ(CallsOf("Lost"), std::vector<CBaseSprite*>{first});
    EXPECT_EQ(CallsOf("Focus").back(), above);
    Release(150, 190);
    // Far beyond a 16-bit range, the positions stay in step.
    g->MoveCylinder(0, 70000);
    EXPECT_EQ(g->m_markOffset, 40 + 70000);
    EXPECT_GE(g->m_scrollOffset, 0);
    EXPECT_LT(g->m_scrollOffset, 200);
    EXPECT_EQ(g->m_scrollOffset, (40 + 70000) % 200);
}

TEST_F(GlobeTest, ADrumOfNoHeightLaysOutWithoutDividing) {
    CSpriteGlobe* g = Make(3, {{"style", "cylinder"}}, {{"rect", "0,0,100,0"}, {"text", ""}});
    g->MoveCylinder(0, 25);
    EXPECT_EQ(g->m_scrollOffset, 25);
    EXPECT_NE(g->Current(), nullptr);
    // A globe with no children or no room lays out nothing.
    CSpriteGlobe* empty = Make(0);
    empty->MoveRound(10, 10);
    empty->Play(1, 0);
    Tick();
}

// ---- On screen ----

class GlobeDrawTest : public specialtest::SpecialFixture {
protected:
    CSpriteGlobe* MakeGlobe(const char* style) {
        auto* g =
            static_cast<CSpriteGlobe*>(Add(CSpriteGlobe::Create, {{"rect", "0,0,64,48"},
                                                                  {"style", style},
                                                                  {"final-scale", "60"},
                                                                  {"mark-color", "#FFD040"}}));
        static const char* const kTexts[4] = {"ab", "cd", "ef", "gh"};
        for (const char* text : kTexts)
            Add(CSpriteGlobeItem::Create,
                {{"text", text},
                 {"rect", "0,0,20,10"},
                 {"normal-font-size", "10"},
                 {"normal-color", "#FFFFFF"},
                 {"final-color", "#406080"}},
                g);
        testsupport::ElementPage::Finish(g);
        return g;
    }
};

TEST_F(GlobeDrawTest, RoundWithAPressedItem) {
    CSpriteGlobe* g = MakeGlobe("round");
    // The frontmost item (last in the child list) as if pressed.
    for (CBaseSprite* c = g->m_firstChild; c; c = c->m_nextSibling)
        g->m_current = static_cast<CSpriteGlobeItem*>(c);
    Draw();
    EXPECT_TRUE(Matches("globe_round", 0, 8));
}

TEST_F(GlobeDrawTest, DrumWithItsRuler) {
    CSpriteGlobe* g = MakeGlobe("cylinder");
    g->MoveCylinder(0, 3);
    // The drum's labels are bent text, which only the GL path bends.
    compareDevices = false;
    Draw();
    EXPECT_TRUE(Matches("globe_cylinder", 0, 8));
}

}  // namespace
