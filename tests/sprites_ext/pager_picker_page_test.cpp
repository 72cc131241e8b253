// A page of markup with a panorama of three pages (one with a left panel), a
// calendar and a date picker, built by the page loader: the page's Lua
// handlers hear OnMovePanorama, OnNavigationL and OnSelectChanged through
// the engine's own script table, and OnJoinItem's answer is read as a
// whole element handle: the page it names takes the drag, a number that
// names no element is refused.
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/page/page_loader.h"
#include "engine/script/script.h"
#include "platform/time/clock.h"
#include "sprites/base/base_sprite.h"
#include "sprites_ext/calendar/sprite_calendar.h"
#include "sprites_ext/datepicker/sprite_data_picker.h"
#include "sprites_ext/element_classes.h"
#include "sprites_ext/panorama/sprite_panorama.h"
#include "sprites_ext/panorama_item/sprite_panorama_item.h"
#include "support/fake_clock.h"
#include "support/page_world.h"

namespace {

using testsupport::PageWorld;

class PagerPickerPage : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(ElementClasses_Register(), 1);
        world.write("app/page.xml", R"(<root>
<header><![CDATA[
  moves = ''
  navs = ''
  chosen = ''
  joins = 0
  answerPage = true
  function Moved(p, position) moves = moves .. position .. ';' end
  function NavL(item) navs = navs .. 'L;' end
  function Chosen(element) chosen = chosen .. 'c;' end
  function Picked(element) chosen = chosen .. 'p;' end
  function Join(p, item)
    joins = joins + 1
    if answerPage then return item end
    return 12345
  end
]]></header>
<body>
  <panorama name="pano" rect="0,0,200,100" OnMovePanorama="Moved" OnJoinItem="Join">
    <panoramaitem name="first" rect="0,0,200,100" navigation_l="panel" preview="40"
                  navigation_auto="true" OnNavigationL="NavL">
      <node name="panel" rect="0,0,200,100"/>
    </panoramaitem>
    <panoramaitem name="second" rect="0,0,200,100"/>
    <panoramaitem name="third" rect="0,0,200,100"/>
  </panorama>
  <calendar name="cal" rect="0,120,210,280" date="2015-1-10" OnSelectChanged="Chosen"/>
  <datepicker name="picker" rect="220,120,70,30" date="2015-1-10" OnSelectChanged="Picked"/>
</body>
</root>)");
        ASSERT_EQ(LoadPage(&page.root, "ORBITA:\\app\\page.xml", nullptr, nullptr, nullptr), 1);
        ASSERT_NE(page.root, nullptr);
        pano = static_cast<CSpritePanorama*>(page.root->FindChildByName("pano", nullptr, 1));
        ASSERT_NE(pano, nullptr);
        ASSERT_TRUE(pano->IsKindOf("CSpritePanorama"));
    }
    void Step(int64_t x, int64_t y) {
        clock.advance(20);
        page.root->OnMouseMove(x, y);
    }
    void Tick() {
        clock.advance(16);
        page.root->OnTick(Sys_GetTickMs());
    }
    std::string Global(const char* name) { return PageWorld::Global(page.root, name); }

    testsupport::FakeClock clock;
    PageWorld world{300, 480};
    testsupport::OwnedPage page;
    CSpritePanorama* pano = nullptr;
};

TEST_F(PagerPickerPage, HandlersHearMovesNavigationAndChosenDays) {
    ASSERT_EQ(pano->GetItemCount(), 3);
    auto* first = static_cast<CSpritePanoramaItem*>(pano->GetItem(0));
    ASSERT_NE(first->m_leftPanel, nullptr);
    EXPECT_EQ(first->m_preview[0], 40);

    // The first page opens its panel: OnNavigationL once it is half open.
    ASSERT_EQ(first->ShowNavigation(1), 1);
    for (int i = 0; i < 10; ++i) Tick();
    EXPECT_EQ(first->m_offset, 160);
    EXPECT_EQ(Global("navs"), "L;");

    pano->SetCurItem(1, 0);
    EXPECT_EQ(Global("moves"), "-200;");

    // A tapped day of the calendar (January 2015 begins in column 4; the
    // 14th stands in column 3 of the third week).
    auto* calendar = static_cast<CSpriteCalendar*>(page.root->FindChildByName("cal", nullptr, 1));
    ASSERT_NE(calendar, nullptr);
    const int64_t x = 3 * 30 + 15, y = 120 + 40 + 3 * 34 + 17;
    page.root->OnMouseDown(x, y);
    page.root->OnMouseUp(x, y);
    EXPECT_EQ(calendar->m_day, 14);
    EXPECT_EQ(Global("chosen"), "c;");

    // The picker reports to the page, its calendar does not.
    auto* picker =
        static_cast<CSpriteDataPicker*>(page.root->FindChildByName("picker", nullptr, 1));
    ASSERT_NE(picker, nullptr);
    picker->ShowPopup(1);
    picker->OnDateChosen();
    EXPECT_EQ(Global("chosen"), "c;p;");
}

TEST_F(PagerPickerPage, OnJoinItemsAnswerIsAWholeHandleOfALiveElement) {
    CBaseSprite* second = pano->GetItem(1);
    for (bool answerPage : {false, true}) {
        SCOPED_TRACE(answerPage);
        // Set the script's answer, and stand on the second page.
        CScript* host = page.root->GetScriptContext();
        ASSERT_NE(host, nullptr);
        const char* answer = nullptr;
        host->LoadScript(answerPage ? "answerPage = true" : "answerPage = false", &answer);
        pano->m_position[0] = -200;
        pano->m_snapRemainder[0] = 0;
        pano->m_curPage = 1;
        clock.advance(20);
        page.root->OnMouseDown(100, 50);
        Step(94, 50);
        Step(88, 50);
        ASSERT_EQ(pano->Position(), -206);
        Step(128, 50);
        if (answerPage) {
            EXPECT_EQ(Global("joins"), "2");
            EXPECT_EQ(pano->Position(), -200);
            EXPECT_EQ(pano->m_capturedChild, second);
        } else {
            EXPECT_EQ(Global("joins"), "1");
            EXPECT_EQ(pano->Position(), -166);
        }
        page.root->OnMouseUp(128, 50);
        CBaseSprite::ReleaseCapture(pano);
    }
}

}  // namespace
