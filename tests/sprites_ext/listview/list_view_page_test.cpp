// Lists in a page: the page loader builds the real classes from markup
// through the class table, the list's handlers reach the page's Lua
// functions (OnMoveList with its three values), and the headless runner
// flings a list by an input script against a reference picture.
#include <gtest/gtest.h>

#include <string>

#include "engine/page/page_loader.h"
#include "graphics/core/engine_state.h"
#include "shell/headless/headless_runner.h"
#include "sprites_ext/element_classes.h"
#include "sprites_ext/list_item/sprite_list_item.h"
#include "sprites_ext/list_item/sprite_sub_item.h"
#include "sprites_ext/listview/sprite_list_view.h"
#include "sprites_ext/scrollbar/sprite_scroll_bar.h"
#include "support/fake_clock.h"
#include "support/image_compare.h"
#include "support/image_env.h"
#include "support/launcher_harness.h"
#include "support/page_world.h"
#include "support/shell_home.h"

namespace {

using testsupport::PageWorld;

// Each test starts with the element classes registered; the assertion stops the test before any
// markup is loaded if registration does not return 1.
class ListPageTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(ElementClasses_Register(), 1); }
    testsupport::FakeClock clock_;
    // A 300 by 480 page world that holds the files the page loader reads.
    PageWorld world_{300, 480};
};

TEST_F(ListPageTest, MarkupBuildsTheListsAndTheirHandlersReachThePage) {
    world_.write("app/page.xml", R"(<root>
<header><![CDATA[
  moved = ''
  status = ''
  pages = 0
  function Moved(list, d, o, tick) moved = moved .. d .. ',' .. o .. ',' .. tick .. ';' end
  function Status(item, s) status = status .. s end
  function Up(bar) pages = pages + 1 return 1 end
]]></header>
<body>
  <listview name="list" rect="0,0,200,100" foreground="fg" OnMoveList="Moved">
    <list-item name="a" rect="0,0,200,60" OnStatusChanged="Status"/>
    <list-item name="b" rect="0,0,200,60" expand="true">
      <node rect="0,0,200,30"/>
      <sub-item rect="0,0,200,40"/>
    </list-item>
    <list-item name="c" rect="0,0,200,60"/>
    <node name="fg" rect="0,0,200,10"/>
  </listview>
  <scrollbar name="bar" rect="210,0,10,100" bar="thumb" max-size="100" splider="20" pos="40"
             OnPageUp="Up">
    <node name="thumb" rect="0,0,10,20"/>
  </scrollbar>
</body>
</root>)");
    testsupport::OwnedPage page;
    // The file written above as app/page.xml is loaded through its ORBITA: path; LoadPage returns
    // 1 once the tree is built into page.root.
    ASSERT_EQ(LoadPage(&page.root, "ORBITA:\\app\\page.xml", nullptr, nullptr, nullptr), 1);
    CBaseSprite* root = page.root;
    CBaseSprite* listElement = root->FindChildByName("list", nullptr, 1);
    ASSERT_NE(listElement, nullptr);
    ASSERT_TRUE(listElement->IsKindOf("CSpriteListView"));
    auto* list = static_cast<CSpriteListView*>(listElement);
    EXPECT_EQ(list->GetClassInfo(), &CSpriteListView::kClassNode);
    // Only the three list-item tags count; the "fg" node is named as the foreground and is not an
    // item.
    EXPECT_EQ(list->GetListItemCount(), 3);
    CBaseSprite* b = root->FindChildByName("b", nullptr, 1);
    ASSERT_NE(CSpriteListItem::AsListItem(b), nullptr);
    // Worked layout: a is 60 tall at 0; b is expanded, so it is its own 60 plus the 40 of its
    // sub-item, 100 tall at 60; c sits at 60 + 100 = 160.
    EXPECT_EQ(b->m_rect.y, 60);
    EXPECT_EQ(b->m_rect.h, 100);
    EXPECT_EQ(root->FindChildByName("c", nullptr, 1)->m_rect.y, 160);
    // The items stack to 60 + 100 + 60 = 220 against a viewport of 100, which leaves 120 to
    // scroll.
    EXPECT_EQ(list->m_contentLength, 120);
    EXPECT_NE(b->FindChildByClass("CSpriteSubItem", nullptr, 0), nullptr);

    // A drag up: the content follows, and the page hears of it.
    root->OnMouseDown(100, 90);
    clock_.advance(16);
    // A press at 90 and a move to 50 drag the content 40 up, one fake frame apart.
    root->OnMouseMove(100, 50);
    clock_.advance(16);
    root->OnMouseUp(100, 50);
    EXPECT_EQ(list->m_contentY, -40);
    // Moved was called once, with the delta, the content offset after the move, and a third value
    // of 0.
    EXPECT_EQ(PageWorld::Global(root, "moved"), "-40,-40,0;");
    // Item 0 starts as the current item; moving to index 2 makes a lose that status, so its Status
    // handler adds "0". Only a has a handler.
    EXPECT_EQ(list->SetCurItem(2, 0), 1);
    EXPECT_EQ(PageWorld::Global(root, "status"), "0");

    CBaseSprite* bar = root->FindChildByName("bar", nullptr, 1);
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->IsKindOf("CSpriteScrollBar"));
    // The thumb sits at y 40 in the bar, so a press at y 10 lands above it, on the track.
    EXPECT_EQ(root->FindChildByName("thumb", nullptr, 1)->m_rect.y, 40);
    root->OnMouseDown(215, 10);
    root->OnMouseUp(215, 10);
    // The press and release above the thumb count as one page up, so Up ran exactly once.
    EXPECT_EQ(PageWorld::Global(root, "pages"), "1");
}

// The whole engine headless: a list flung by the input script comes to rest
// where the reference shows it.
class ListFlingRunTest : public ::testing::Test {
protected:
    // The run makes every engine state a full engine from then on; later
    // tests of this program make plain ones.
    void TearDown() override { CEngineState::SetFactory(nullptr); }

    // The shell home and temporary root give the headless run its folders; the options describe a
    // 64 by 96 screen, the size of the page's body.
    testsupport::ShellHome shell_;
    testsupport::TempRoot dir_;
    LauncherOptions options_ = testsupport::HeadlessOptions(dir_, 64, 96);
};

// Builds a page with 30 items of 20 each, 600 long in a 96 viewport, so a fling has room to travel
// and stop short of the end.
std::string FlingPage() {
    std::string page = R"(<root><body rect="0,0,64,96">
<listview name="list" rect="0,0,64,96" scroll="show"
          scrollbar_slider="ORBITA:\framework\slider.png,1,2">)";
    for (int i = 0; i < 30; ++i) {
        // The pictures cycle a, b, c by index, so consecutive items differ and a shift of the
        // content shows in the shots.
        const char* picture = i % 3 == 0 ? "a" : i % 3 == 1 ? "b" : "c";
        page +=
            "<list-item rect=\"0,0,64,20\"><image rect=\"2,2,56,16\" style=\"maxsize\" "
            "src=\"ORBITA:\\framework\\" +
            std::string(picture) + ".png\"/></list-item>";
    }
    return page + "</listview></body></root>";
}

TEST_F(ListFlingRunTest, AFlungListComesToRestWhereTheReferenceShowsIt) {
    // The bundle holds the page as vivozi.xml and the solid 4 by 4 pictures it names, plus a 4 by
    // 6 slider picture.
    options_.bundle = testsupport::MakeBundle(
        dir_, {{"vivozi.xml", FlingPage()},
               {"a.png", testsupport::ImageEnv::SolidPng(4, 4, 0xFFD04040)},
               {"b.png", testsupport::ImageEnv::SolidPng(4, 4, 0xFF40B040)},
               {"c.png", testsupport::ImageEnv::SolidPng(4, 4, 0xFF4060D0)},
               {"slider.png", testsupport::ImageEnv::SolidPng(4, 6, 0xFFF0F0F0)}});
    // Three ticks settle the page before the first shot; the finger then goes from 80 to 40 in
    // steps of 10, 15 and 15, one tick apart, so it is still moving when it lifts. One tick later
    // and 90 ticks later the next two shots are taken.
    dir_.write("script.txt",
               "tick 3\n"
               "shot start.png\n"
               "down 30 80\ntick\nmove 30 70\ntick\nmove 30 55\ntick\nmove 30 40\ntick\n"
               "up 30 40\n"
               "tick 1\nshot released.png\n"
               "tick 90\nshot rest.png\n");
    options_.script = dir_.file("script.txt");
    HeadlessReport report;
    std::string error;
    // Headless_Run returns 0 on success and fills error otherwise; the message is streamed so a
    // failed run shows why.
    ASSERT_EQ(Headless_Run(options_, &report, &error), 0) << error;
    // One shot per "shot" line of the script.
    ASSERT_EQ(report.shots.size(), 3u);
    testsupport::RgbaImage start, released, rest;
    ASSERT_TRUE(testsupport::LoadPngRgba(dir_.file("shots/start.png"), &start, &error)) << error;
    ASSERT_TRUE(testsupport::LoadPngRgba(dir_.file("shots/released.png"), &released, &error));
    ASSERT_TRUE(testsupport::LoadPngRgba(dir_.file("shots/rest.png"), &rest, &error)) << error;
    // The row stride is 64 pixels of 4 bytes, and the last argument is the tolerance passed to the
    // comparison.
    EXPECT_TRUE(testsupport::MatchesReference("sprites_ext/list_fling_start.png",
                                              start.pixels.data(), 64, 96, 64 * 4, 2));
    // The content went on after the finger left it, then stopped.
    EXPECT_FALSE(testsupport::ImagesMatch(released.pixels.data(), 64 * 4, rest.pixels.data(),
                                          64 * 4, 64, 96, 2));
    EXPECT_TRUE(testsupport::MatchesReference("sprites_ext/list_fling_rest.png", rest.pixels.data(),
                                              64, 96, 64 * 4, 2));
}

}  // namespace
