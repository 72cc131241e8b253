// A page of markup that uses every special element, built by the page
// loader through the class table once the start-up registration ran: each
// tag makes its own class with its attributes, and a pattern drawn on the
// lock reaches the page's script.
#include <gtest/gtest.h>

#include <string>

#include "engine/page/page_loader.h"
#include "sprites/base/base_sprite.h"
#include "sprites/classes/sprite_class_table.h"
#include "sprites_ext/blur/sprite_gaussian.h"
#include "sprites_ext/element_classes.h"
#include "sprites_ext/pattern_lock/sprite_maze_lock.h"
#include "sprites_ext/sector_clip/sprite_clip.h"
#include "sprites_ext/shadow/sprite_shadow.h"
#include "sprites_ext/status_indicator/sprite_signal_and_battery.h"
#include "sprites_ext/video_surface/sprite_surface.h"
#include "sprites_ext/wall/sprite_wall.h"
#include "sprites_ext/window/sprite_window.h"
#include "support/page_world.h"

namespace {

using testsupport::PageWorld;

// Each test first registers the special element classes, and registration must report 1. The world
// is a 300x480 page.
class SpecialPageTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(ElementClasses_Register(), 1); }
    // Looks up a named element in the page and checks its class. It fails without stopping the
    // test and returns null when the name is absent or the class differs, so the caller's
    // ASSERT_NE ends the test before a wrong cast is used.
    template <class T>
    T* Child(CBaseSprite* root, const char* name, const char* className) {
        CBaseSprite* e = root->FindChildByName(name, nullptr, 1);
        EXPECT_NE(e, nullptr) << name;
        if (!e) return nullptr;
        EXPECT_TRUE(e->IsKindOf(className)) << name;
        return e->IsKindOf(className) ? static_cast<T*>(e) : nullptr;
    }
    PageWorld world_{300, 480};
};

TEST_F(SpecialPageTest, EveryTagBuildsItsClassWithItsAttributes) {
    // Several attributes are out of range on purpose: sweep-angle -400, start-angle -90,
    // band-alpha 300 and a non-numeric number-degree. The script's Done appends each text it gets
    // plus ';' to the global pattern and returns 1.
    world_.write("app/page.xml", R"(<root>
<header><![CDATA[
  pattern = ''
  function Done(lock, text) pattern = pattern .. text .. ';' return 1 end
]]></header>
<body>
  <wall name="wall" rect="0,0,200,100" scale="50" scale-from="9">
    <node name="inner" rect="20,10,40,30"/>
  </wall>
  <shadow name="shadow" rect="0,100,50,50" color="#112233" alpha="200" bodyalpha="90"/>
  <window name="window" rect="50,100,50,50" openwindow="true" bodyalpha="60"/>
  <gauss name="gauss" rect="100,100,50,50" quality="2" light="80"/>
  <clip name="clip" rect="150,100,50,50" start-angle="-90" sweep-angle="-400"/>
  <battery-signal name="status" rect="0,150,100,20" number-degree="a" position-time="4,2"/>
  <surface name="surface" rect="100,150,100,60" style="Center"/>
  <mazelock name="lock" rect="0,220,240,240" cell-size="60,60" band-alpha="300"
            visit="048" OnComplete="Done"/>
</body>
</root>)");
    testsupport::OwnedPage page;
    // The loader reads the file written above through the ORBITA: path and must return 1. The root
    // it builds belongs to the OwnedPage.
    ASSERT_EQ(LoadPage(&page.root, "ORBITA:\\app\\page.xml", nullptr, nullptr, nullptr), 1);
    CBaseSprite* root = page.root;
    ASSERT_NE(root, nullptr);

    auto* wall = Child<CSpriteWall>(root, "wall", "CSpriteWall");
    ASSERT_NE(wall, nullptr);
    // scale-from is kept in m_anchor.
    EXPECT_EQ(wall->m_scale, 50);
    EXPECT_EQ(wall->m_anchor, 9);
    auto* shadow = Child<CSpriteShadow>(root, "shadow", "CSpriteShadow");
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(shadow->m_color, 0x112233u);
    EXPECT_EQ(shadow->m_alpha, 200);
    EXPECT_EQ(shadow->m_bodyAlpha, 90);
    auto* window = Child<CSpriteWindow>(root, "window", "CSpriteWindow");
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->IsOpen());
    EXPECT_EQ(window->m_bodyAlpha, 60);
    auto* gauss = Child<CSpriteGaussian>(root, "gauss", "CSpriteGaussian");
    ASSERT_NE(gauss, nullptr);
    EXPECT_EQ(gauss->m_quality, 2);
    EXPECT_EQ(gauss->m_light, 80);
    // The clip is checked against its base class name. It stores -90 as 270 and -400 as a full
    // 360, as the clip tests show.
    auto* clip = Child<CSpriteClip>(root, "clip", "CSpriteImage");
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->m_startAngle, 270);
    EXPECT_EQ(clip->m_sweepAngle, 360);
    // A non-numeric number-degree leaves 10 steps. The first number of position-time, 4, is kept.
    auto* status = Child<CSpriteSignalAndBattery>(root, "status", "CSpriteSignalAndBattery");
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->m_steps, 10);
    EXPECT_EQ(status->m_timePos[0], 4);
    auto* surface = Child<CSpriteSurface>(root, "surface", "CSpriteSurface");
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->m_style, kSurfaceStyleCenter);
    // band-alpha 300 ends up as 44, which is 300 - 256, the value kept in a byte. The three digits
    // of visit give a count of 3.
    auto* lock = Child<CSpriteMazeLock>(root, "lock", "CSpriteMazeLock");
    ASSERT_NE(lock, nullptr);
    EXPECT_EQ(lock->m_bandAlpha, 44);
    EXPECT_EQ(lock->m_visitCount, 3);
    // The end of the attributes laid the cells out.
    EXPECT_EQ(lock->m_centres[8][0], 210);

    // A drag across the lock's top row reaches the page's function.
    root->OnMouseDown(30, 250);
    // The drag stays at y 250, 30 pixels below the lock's top edge, and goes from x 30 to 210. The
    // lock passes "012" to Done, which leaves "012;" in the script's global.
    root->OnMouseMove(210, 250);
    root->OnMouseUp(210, 250);
    EXPECT_EQ(PageWorld::Global(root, "pattern"), "012;");
}

// For each special tag, the test builds an element through the tag's class table row and checks
// its tag, its class and a clone of it. The test owns and deletes both the element and the copy.
TEST_F(SpecialPageTest, RegistrationReplacesTheStandIns) {
    const char* const tags[] = {"wall",  "shadow",         "window",  "gauss",
                                "clip",  "battery-signal", "surface", "mazelock"};
    for (const char* tag : tags) {
        const SpriteClassTableEntry* row = nullptr;
        // The whole table is scanned, so if a tag appears in more than one row, the last row wins.
        for (int i = 0; i < kSpriteClassCount; ++i) {
            const SpriteClassTableEntry* r = SpriteClassTable_At(i);
            if (std::string(r->tag) == tag) row = r;
        }
        ASSERT_NE(row, nullptr) << tag;
        CBaseSprite* element = row->factory(world_.engine());
        ASSERT_NE(element, nullptr) << tag;
        EXPECT_STREQ(element->GetTagName(), tag);
        EXPECT_TRUE(element->IsKindOf(row->className)) << tag;
        // Stand-ins answer the class name too, but only the real classes
        // copy as themselves with their own tag.
        CBaseSprite* copy = element->Clone();
        ASSERT_NE(copy, nullptr);
        EXPECT_STREQ(copy->GetTagName(), tag);
        // A copy must share the element's class info, and that info must carry a non-null table.
        EXPECT_EQ(copy->GetClassInfo(), element->GetClassInfo());
        EXPECT_NE(element->GetClassInfo()->info->table, nullptr) << tag;
        delete copy;
        delete element;
    }
}

}  // namespace
