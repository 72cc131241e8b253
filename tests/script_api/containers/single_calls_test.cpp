// The single calls of the list, list view, panorama, scroll bar, chart and
// widget functions from a page script on real elements, and the edge cases
// of the item families that the family table does not reach.
#include <string>

#include "platform/containers/hash_table.h"
#include "script_api/binding/binding_handles.h"
#include "script_api/page_fixture.h"
#include "sprites_ext/calendar/sprite_calendar.h"
#include "sprites_ext/datepicker/sprite_data_picker.h"
#include "sprites_ext/globe/sprite_globe.h"
#include "sprites_ext/grid_list/sprite_list.h"
#include "sprites_ext/scrolling_bar_chart/sprite_chart1b.h"
#include "sprites_ext/wall/sprite_wall.h"
#include "sprites_ext/window/sprite_window.h"

namespace {

using librarytest::PageTest;

// Markup shared by every test. It has a 3 x 4 grid list with four items, and a list view of three
// 60-high items in a 100-high view, where item b holds a node and a sub-item. There is also a
// two-page panorama and a scroll bar with pos 40, max-size 100 and splider 20. The bars chart is
// preloaded with four values, the combo rows carry a 'sel' look, the tree allows multiple
// selection and holds a nested item, and the group starts with index 1 selected. The values the
// tests expect come from these attributes.
constexpr const char* kBody = R"(
  <node name='plain' rect='0,0,10,10'/>
  <list name='grid' rect='0,0,300,400' col='3' line='4' auto-adjust='true' drop-animate-delay='300'>
    <list-item name='g0' rect='0,0,100,100'/>
    <list-item name='g1' rect='0,0,100,100'/>
    <list-item name='g2' rect='0,0,100,100'/>
    <list-item name='g3' rect='0,0,100,100'/>
  </list>
  <listview name='lv' rect='0,0,200,100'>
    <list-item name='a' rect='0,0,200,60'/>
    <list-item name='b' rect='0,0,200,60'><node rect='0,0,200,30'/><sub-item rect='0,0,200,40'/></list-item>
    <list-item name='c' rect='0,0,200,60'/>
  </listview>
  <panorama name='pano' rect='0,0,200,100'>
    <panoramaitem name='p0' rect='0,0,200,100'/>
    <panoramaitem name='p1' rect='0,0,200,100'/>
  </panorama>
  <scrollbar name='bar' rect='0,0,10,100' bar='thumb' max-size='100' splider='20' pos='40'>
    <node name='thumb' rect='0,0,10,20'/>
  </scrollbar>
  <chart1 name='chart' rect='0,0,200,100'/>
  <chart1b name='bars' rect='0,0,200,100' chart-data='{10;20;30;40}' cell-bar='30,20'/>
  <button name='check' rect='0,0,20,20' mode='toggle'/>
  <wall name='wall' rect='0,0,100,100' scale='50'><node rect='0,0,20,20'/></wall>
  <window name='win' rect='0,0,100,100'/>
  <globe name='globe' rect='0,0,200,200'><globe-item text='x'/></globe>
  <calendar name='cal' rect='0,0,210,280' date='2015-1-10'/>
  <datepicker name='picker' rect='0,0,70,30' date='2015-1-10'/>
  <combobox name='combo' rect='0,0,100,30' dragdown-rc='0,0,100,90'>
    <combobox-item name='r0' rect='0,0,100,30' sel='mark'/>
    <combobox-item name='r1' rect='0,0,100,30' sel='mark'/>
  </combobox>
  <coverflowv name='cfv' rect='0,0,100,200'/>
  <tree name='tree' rect='0,0,200,200' multisel='true'>
    <treeitem name='t0' rect='0,0,100,30'/>
    <treeitem name='t1' rect='0,0,100,30'><treeitem name='t10' rect='0,0,80,30'/></treeitem>
  </tree>
  <tree name='single' rect='0,0,200,200'><treeitem name='s0' rect='0,0,100,30'/></tree>
  <group name='group' rect='0,0,200,40' selected='1'>
    <radio name='rad0' rect='0,0,20,20'/>
    <radio name='rad1' rect='0,0,20,20'/>
  </group>
)";

// find looks a name up below the current scene. alive counts a handle as live while GetSpriteLevel
// gives 0 or more, so a deleted element reads false.
constexpr const char* kFind = R"LUA(
function find(name) return FindChildSprite(GetCurScene(), name) end
function alive(h) return GetSpriteLevel(h) >= 0 end
)LUA";

// Each test gets a fresh page with the helpers loaded. Find gives the C++ side the same elements
// the script sees, for checks of fields the script API cannot read back.
class SingleCallsTest : public PageTest {
protected:
    // kFind must run before the test scripts, which all call find.
    void SetUp() override {
        WritePage("home", kBody);
        ASSERT_EQ(Navigation()->Navigate(Url("home").c_str(), 0, 1), 1);
        home_ = Current();
        ASSERT_NE(home_, nullptr);
        ASSERT_EQ(Run(home_, kFind), "");
    }
    // The cast is not checked, so T must be the class of the element that name has in kBody.
    template <class T>
    T* Find(const char* name) {
        return static_cast<T*>(home_->FindChildByName(name, nullptr, 1));
    }
    CBaseSprite* home_ = nullptr;
};

TEST_F(SingleCallsTest, GridListPagingAndKeyLinks) {
    EXPECT_EQ(Run(home_, R"(
        local grid, plain = find("grid"), find("plain")
        check{
          {"columns", function() return SpriteList_GetColCount(grid) end, {3}},
          {"lines", function() return SpriteList_GetLineCount(grid) end, {4}},
          {"per page", function() return SpriteList_GetItemPerPage(grid) end, {12}},
          {"per page of a plain element", function() return SpriteList_GetItemPerPage(plain) end, {0}},
          {"page count of none", function() return SpriteList_GetPrePageItemCount(0) end, {0}},
          {"start", function() return SpriteList_GetStartItem(grid) end, {0}},
          {"set start", function() return SpriteList_SetStartItem(grid, 2) end, {n = 0}},
          {"start moved", function() return SpriteList_GetStartItem(grid) end, {2}},
          {"set start of a plain element", function() return SpriteList_SetStartItem(plain, 5) end, {n = 0}},
          {"key link of none", function() return Sprite_AddKeyListOut(0, grid) end, {0}},
          {"key link without nodes", function() return Sprite_AddKeyListOut(grid, plain) end, {0}},
          {"key link forged", function() return Sprite_AddKeyListOut(grid, 4096) end, {0}},
        }
        expect_error("start without index", function() SpriteList_SetStartItem(grid) end, "bad argument #2")
    )"),
              "");
}

// A snapshot records the grid's layout. After a new item is inserted at index 2 and Adjust runs,
// play returns true only for the grid with a live snapshot. The C++ side then reads the snapshot's
// hash table directly to see which items it names.
TEST_F(SingleCallsTest, LayoutSnapshotsPlayOnlyWhatMovedAndReleaseOnlyTheirOwn) {
    // ASSERT, because the C++ checks below read snap and newItem from this script.
    ASSERT_EQ(Run(home_, R"(
        grid = find("grid")
        snap = LayoutSnapshot(grid)
        check{
          {"snapshot of a plain element", function() return LayoutSnapshot(find("plain")) end, {0}},
          {"snapshot", function() return snap ~= 0 end, {true}},
        }
        -- A new item in front: the first three shift, g3 too.
        local item = CreateSprite("list-item")
        SetSpriteRect(item, 0, 0, 100, 100)
        SpriteList_InsertListItem(grid, 2, item)
        SpriteList_Adjust(grid)
        newItem = item
        check{
          {"play", function() return LayoutPlay(grid, snap) end, {true}},
          {"play of a plain element", function() return LayoutPlay(find("plain"), snap) end, {false}},
          {"play of a forged snapshot", function() return LayoutPlay(grid, 4096) end, {false}},
          {"play of none", function() return LayoutPlay(grid, 0) end, {false}},
        }
    )"),
              "");
    // Items 0 and 1 stayed: the snapshot no longer names them; the new item
    // fades in, the ones after it slide.
    const double handle = std::stod(Eval(home_, "string.format('%.0f', snap)"));
    // The script number is the table's address. It is formatted with %.0f so that the whole
    // integer comes back as text without an exponent, then turned back into a pointer.
    auto* table = reinterpret_cast<CHashTable*>(static_cast<uintptr_t>(handle));
    // The address must be a live layout handle before Lookup touches the table.
    ASSERT_TRUE(ScriptHandles_IsLive(kHandleLayout, table));
    // The insert at index 2 leaves g0 and g1 in place, so they have no record; g2 moves to index 3
    // and has one.
    EXPECT_EQ(table->Lookup(Find<CBaseSprite>("g0")), nullptr);
    EXPECT_EQ(table->Lookup(Find<CBaseSprite>("g1")), nullptr);
    EXPECT_NE(table->Lookup(Find<CBaseSprite>("g2")), nullptr);
    // The new item's address is fetched the same way as the snapshot's.
    const double added = std::stod(Eval(home_, "string.format('%.0f', newItem)"));
    auto* record = static_cast<GridLayoutRecord*>(
        table->Lookup(reinterpret_cast<CBaseSprite*>(static_cast<uintptr_t>(added))));
    ASSERT_NE(record, nullptr);
    // The inserted item, which did not exist when the snapshot was taken, has a record of kind -1.
    EXPECT_EQ(record->kind, -1);

    // Releases of 4096, 0 and snap + 8 must leave snap alone, so play still returns true. The
    // first release of snap ends it, and the script must go on without error after releasing it a
    // second time. The new snapshot `kept` is left unreleased.
    EXPECT_EQ(Run(home_, R"(
        LayoutRelease(4096)
        LayoutRelease(0)
        LayoutRelease(snap + 8)
        expect("still held", LayoutPlay(grid, snap), true)
        LayoutRelease(snap)
        expect("released", LayoutPlay(grid, snap), false)
        LayoutRelease(snap)
        kept = LayoutSnapshot(grid)
    )"),
              "");
    // The released table is no longer live. The count of 1 is the snapshot `kept`, which stays
    // with the page's state.
    EXPECT_FALSE(ScriptHandles_IsLive(kHandleLayout, table));
    // The snapshot still held goes with the page's state (LeakSanitizer
    // watches the rest).
    EXPECT_EQ(ScriptHandles_Count(kHandleLayout), 1);
}

// Three 60-high items in a 100-high view put rows 0 to 60 and 60 to 120 in sight at offset 0, so
// the visible items are 0 and 1. MoveList returns the move it applied, -30, while SetContentPos
// sets the offset outright to -60 and SetStartItem(0) brings it back to 0. A snapshot path that
// leaves the CACHE root, a host path or a name of over 300 characters gives 0.
TEST_F(SingleCallsTest, ListViewScrolling) {
    EXPECT_EQ(Run(home_, R"(
        local lv, plain = find("lv"), find("plain")
        check{
          {"eyeable of a plain element", function() return SpriteListView_GetEyeableItem(plain) end, {-1, -1}},
          {"eyeable", function() return SpriteListView_GetEyeableItem(lv) end, {0, 1}},
          {"offset", function() return SpriteListView_GetOffset(lv) end, {0, 0}},
          {"offset of none", function() return SpriteListView_GetOffset(0) end, {0, 0}},
          {"move", function() return SpriteListView_MoveList(lv, 0, -30) end, {-30}},
          {"moved", function() return SpriteListView_GetOffset(lv) end, {0, -30}},
          {"move of a plain element", function() return SpriteListView_MoveList(plain, 0, -30) end, {0}},
          {"content pos", function() return SpriteListView_SetContentPos(lv, 0, -60) end, {n = 0}},
          {"at the content pos", function() return SpriteListView_GetOffset(lv) end, {0, -60}},
          {"start item", function() return SpriteListView_SetStartItem(lv, 0) end, {n = 0}},
          {"back at the start", function() return SpriteListView_GetOffset(lv) end, {0, 0}},
          {"current", function() return SpriteListView_SetCurItem(lv, 2) end, {n = 0}},
          {"current index", function() return SpriteListView_GetCurItem(lv) end, {2}},
          {"expand", function() return SpriteListView_ExpandItem(lv, find("b"), false) end, {n = 0}},
          {"expand a plain element", function() return SpriteListView_ExpandItem(lv, plain) end, {n = 0}},
          {"snapshot of a plain element", function() return SpriteListView_SaveViewSnapshot(plain, "CACHE:\\a.png") end, {0}},
          {"snapshot out of the root", function() return SpriteListView_SaveViewSnapshot(lv, "CACHE:\\..\\..\\a.png") end, {0}},
          {"snapshot to a host path", function() return SpriteListView_SaveViewSnapshot(lv, "/tmp/a.png") end, {0}},
          {"snapshot over-long", function() return SpriteListView_SaveViewSnapshot(lv, "CACHE:\\" .. string.rep("x", 300) .. ".png") end, {0}},
        }
        expect_error("move without dy", function() SpriteListView_MoveList(lv, 0) end, "bad argument #3")
    )"),
              "");
}

// ShowNavigation returns 0 until a panel is set; SetNavigationL makes the panel a child of p0, and
// then it returns 1. The scene is an ancestor of p0, and passing it to SetNavigationR must leave
// p0 under pano. The plain element and handle 0 give -1. The scroll bar reads back its markup
// values of 40, 100 and 20.
TEST_F(SingleCallsTest, PanoramaNavigationAndScrollBar) {
    EXPECT_EQ(Run(home_, R"(
        local p0, plain = find("p0"), find("plain")
        local panel = CreateSprite("node")
        SetSpriteRect(panel, 0, 0, 50, 100)
        check{
          {"navigation", function() return SpritePanoramaItem_CurNavigation(p0) end, {0}},
          {"navigation of a plain element", function() return SpritePanoramaItem_CurNavigation(plain) end, {-1}},
          {"show without a panel", function() return SpritePanoramaItem_ShowNavigation(p0, 1) end, {0}},
          {"show of a plain element", function() return SpritePanoramaItem_ShowNavigation(plain, 1) end, {-1}},
          {"set left", function() return SpritePanoramaItem_SetNavigationL(p0, panel) end, {n = 0}},
          {"panel is a child", function() return GetParentSprite(panel) end, {p0}},
          {"show with a panel", function() return SpritePanoramaItem_ShowNavigation(p0, 1) end, {1}},
          {"an ancestor is no panel", function() return SpritePanoramaItem_SetNavigationR(p0, GetCurScene()) end, {n = 0}},
          {"page still placed", function() return GetParentSprite(p0) end, {find("pano")}},
          {"reset", function() return SpritePanoramaItem_ResetNavigation(p0) end, {n = 0}},
          {"auto", function() return SpritePanoramaItem_IsNavigationAuto(p0) end, {0}},
          {"auto of none", function() return SpritePanoramaItem_IsNavigationAuto(0) end, {-1}},
          {"pos", function() return SpriteScrollBar_GetPos(find("bar")) end, {40}},
          {"max", function() return SpriteScrollBar_GetMaxSize(find("bar")) end, {100}},
          {"page size", function() return SpriteScrollBar_GetSplider(find("bar")) end, {20}},
          {"pos of a plain element", function() return SpriteScrollBar_GetPos(plain) end, {0}},
          {"adjust", function() return SpriteScrollBar_Adjust(find("bar")) end, {n = 0}},
          {"current page", function() return SpritePanorama_GetCurItem(find("pano")) end, {0}},
        }
    )"),
              "");
}

// The bars chart starts with 10, 20, 30 and 40. Appending 50 gives 5 values, and InsertData(bars,
// 60, 99) past the end appends 60 at index 5, giving 6. InsertData(bars, 5, 0) puts 5 at index 0,
// giving 7, and RemoveData(bars, 0) takes it out again, giving 6. So index 6 is out of range and
// reads 0. TrimData(1, 3) leaves 3 values, a reversed range returns 0, and a cur pos of 2 returns
// 1 while 99 returns 0.
TEST_F(SingleCallsTest, Charts) {
    EXPECT_EQ(Run(home_, R"(
        local chart, bars, plain = find("chart"), find("bars"), find("plain")
        check{
          {"label without a value", function() return SpriteChart1_AddData(chart, 0, nil, "x") end, {n = 0}},
          {"value", function() return SpriteChart1_AddData(chart, 0, 2.5) end, {n = 0}},
          {"x label", function() return SpriteChart1_AddData(chart, 2, nil, "jan") end, {n = 0}},
          {"on a plain element", function() return SpriteChart1_AddData(plain, 0, 1) end, {n = 0}},
          {"animate", function() return SpriteChart1_Animate(chart, 200) end, {n = 0}},
          {"adjust", function() return SpriteChart1_Adjust(chart) end, {n = 0}},
          {"count", function() return SpriteChart1b_GetDataCount(bars) end, {4}},
          {"append", function() return SpriteChart1b_AddData(bars, 50) end, {n = 0}},
          {"insert past the end", function() return SpriteChart1b_InsertData(bars, 60, 99) end, {n = 0}},
          {"appended", function() return SpriteChart1b_GetData(bars, 5) end, {60}},
          {"insert", function() return SpriteChart1b_InsertData(bars, 5, 0) end, {n = 0}},
          {"inserted", function() return SpriteChart1b_GetData(bars, 0) end, {5}},
          {"remove", function() return SpriteChart1b_RemoveData(bars, 0) end, {n = 0}},
          {"count after", function() return SpriteChart1b_GetDataCount(bars) end, {6}},
          {"out of range", function() return SpriteChart1b_GetData(bars, 6) end, {0}},
          {"position", function() return SpriteChart1b_SetCurPos(bars, 2) end, {1}},
          {"clamped position", function() return SpriteChart1b_SetCurPos(bars, 99) end, {0}},
          {"trim", function() return SpriteChart1b_TrimData(bars, 1, 3) end, {1}},
          {"trimmed", function() return SpriteChart1b_GetDataCount(bars) end, {3}},
          {"bad trim", function() return SpriteChart1b_TrimData(bars, 2, 1) end, {0}},
          {"clamps of a plain element", function() return SpriteChart1b_GetClampPos(plain) end, {0, 0}},
          {"count of a plain element", function() return SpriteChart1b_GetDataCount(plain) end, {0}},
          {"clear", function() return SpriteChart1b_ClearData(bars) end, {n = 0}},
          {"cleared", function() return SpriteChart1b_GetDataCount(bars) end, {0}},
          {"clear values", function() return SpriteChart1_ClearData(chart, 0) end, {n = 0}},
        }
        expect_error("value left out", function() SpriteChart1_AddData(chart, 0) end, "bad argument #3")
        expect_error("text value", function() SpriteChart1_AddData(chart, 0, "x") end, "bad argument #3")
    )"),
              "");
    // The clear made by the script shows on the C++ object too.
    EXPECT_EQ(Find<CSpriteChart1b>("bars")->GetDataCount(), 0);
}

// A calendar date comes back as formatted text. A plain element or handle 0 gives a single nil,
// and both function names return the same text. The effects of the wall, window and globe calls
// are not read back by the script, so they are checked on the C++ objects below.
TEST_F(SingleCallsTest, WidgetCalls) {
    EXPECT_EQ(Run(home_, R"(
        local plain = find("plain")
        check{
          {"not checked", function() return SpriteButton_IsChecked(find("check")) end, {false}},
          {"checked of a plain element", function() return SpriteButton_IsChecked(plain) end, {false}},
          {"wall animate 0", function() return SpriteWall_Animate(find("wall"), 0) end, {n = 0}},
          {"window open", function() return SpriteWindow_Open(find("win")) end, {n = 0}},
          {"globe play", function() return SpriteGlobe_Play(find("globe"), 30, 0) end, {n = 0}},
          {"calendar date", function() return SpriteCalendar_GetSelDate(find("cal")) end, {"2015年1月10日"}},
          {"calendar of a plain element", function() return SpriteCalendar_GetSelDate(plain) end, {nil, n = 1}},
          {"calendar alias", function() return SpriteCalendar_GetSelData(find("cal")) end, {"2015年1月10日"}},
          {"picker of a plain element", function() return SpriteDataPicker_GetSelData(plain) end, {nil, n = 1}},
          {"picker of none", function() return SpriteDatePicker_GetSelDate(0) end, {nil, n = 1}},
        }
        expect_error("globe speed text", function() SpriteGlobe_Play(find("globe"), "a", 0) end, "bad argument #2")
    )"),
              "");
    // Animate(0) set the wall's duration to 0, Open opened the window, and Play(30, 0) set the
    // globe's x speed to 30.
    auto* wall = Find<CSpriteWall>("wall");
    EXPECT_EQ(wall->m_duration, 0);
    EXPECT_TRUE(Find<CSpriteWindow>("win")->IsOpen());
    EXPECT_EQ(Find<CSpriteGlobe>("globe")->m_vx, 30);

    // The user picks a day on the picker's calendar; the script reads it
    // under both names.
    auto* picker = Find<CSpriteDataPicker>("picker");
    // The popup is shown, its calendar set to 29 February 2016 and the choice confirmed, in that
    // order, before the script reads the date.
    picker->ShowPopup(1);
    picker->GetCalendar()->SetDate(2016, 2, 29);
    picker->OnDateChosen();
    EXPECT_EQ(Run(home_, R"(
        check{
          {"picked", function() return SpriteDatePicker_GetSelDate(find("picker")) end, {"2016年2月29日"}},
          {"picked, other name", function() return SpriteDataPicker_GetSelData(find("picker")) end, {"2016年2月29日"}},
        }
    )"),
              "");
    // Animate(400) is called before Flip; afterwards the duration field holds 400 and the window
    // is closed.
    EXPECT_EQ(Run(home_, R"(
        SpriteWall_Animate(find("wall"), 400)
        SpriteWall_Flip(find("wall"))
        SpriteWindow_Close(find("win"))
    )"),
              "");
    EXPECT_EQ(wall->m_duration, 400);
    EXPECT_FALSE(Find<CSpriteWindow>("win")->IsOpen());
}

// The vertical cover flow refuses a coverflow-item, so its count stays 0. The combo's current
// value is a row handle, which GetItemIndex turns into 0 and then 1. The group gives nil for the
// plain element and for index 2 past its two radios, and selected='1' reads back as 1.
// SetItemSelected takes true or 1, and GetAllSelected collects t0 and the nested t10. The
// single-select tree reads 0 until s0 is selected. The horizontal item was never added, so the
// script frees it.
TEST_F(SingleCallsTest, FamilyEdgeCases) {
    EXPECT_EQ(Run(home_, R"(
        local plain = find("plain")
        local cfv, horizontal = find("cfv"), CreateSprite("coverflow-item")
        check{
          {"vertical cover flow refuses a horizontal item", function() return SpriteCoverflowV_AddItem(cfv, horizontal) end, {0}},
          {"unchanged", function() return SpriteCoverflowV_GetItemCount(cfv) end, {0}},
          {"combo current before", function() return SpriteCombobox_GetItemIndex(find("combo"), SpriteCombobox_GetCurItem(find("combo"))) end, {0}},
          {"combo current of a plain element", function() return SpriteCombobox_GetCurItem(plain) end, {nil, n = 1}},
          {"combo select", function() return SpriteCombobox_SetCurItem(find("combo"), 1) end, {n = 0}},
          {"combo current is a handle", function() return SpriteCombobox_GetItemIndex(find("combo"), SpriteCombobox_GetCurItem(find("combo"))) end, {1}},
          {"combo rows", function() return SpriteCombobox_GetItemCount(find("combo")) end, {2}},
          {"group count of a plain element", function() return SpriteGroup_GetItemCount(plain) end, {nil, n = 1}},
          {"group count", function() return SpriteGroup_GetItemCount(find("group")) end, {2}},
          {"group checked", function() return SpriteGroup_GetCheckedIndex(find("group")) end, {1}},
          {"group item", function() return SpriteGroup_GetItem(find("group"), 0) end, {find("rad0")}},
          {"group item past the end", function() return SpriteGroup_GetItem(find("group"), 2) end, {nil, n = 1}},
          {"clear tree items of a plain element", function() return SpriteTree_ClearTreeItem(plain) end, {1}},
          {"select", function() return SpriteTree_SetItemSelected(find("t0"), true) end, {true}},
          {"select a nested one", function() return SpriteTree_SetItemSelected(find("t10"), 1) end, {true}},
          {"select a plain element", function() return SpriteTree_SetItemSelected(plain, true) end, {false}},
          {"all selected from 1", function() return SpriteTree_GetAllSelected(find("tree")) end, {{find("t0"), find("t10")}}},
          {"all selected of a plain element", function() return SpriteTree_GetAllSelected(plain) end, {{}}},
          {"none selected", function() return SpriteTree_GetSelectedItem(find("single")) end, {0}},
          {"select in a single-select tree", function() return SpriteTree_SetItemSelected(find("s0"), true) end, {true}},
          {"selected", function() return SpriteTree_GetSelectedItem(find("single")) end, {find("s0")}},
          {"selected of a plain element", function() return SpriteTree_GetSelectedItem(plain) end, {0}},
          {"tree item count", function() return SpriteTree_GetTreeItemCount(find("tree")) end, {2}},
          {"tree item", function() return SpriteTree_GetTreeItem(find("t1"), 0) end, {find("t10")}},
          {"tree item past the end", function() return SpriteTree_GetTreeItem(find("t1"), 1) end, {0}},
        }
        expect_error("select without a flag", function() SpriteTree_SetItemSelected(find("t0")) end, "bad argument #2")
        FreeSprite(horizontal)
    )"),
              "");
}

// A load callback may free the container or the item: the loop ends there,
// and nothing it made is left behind (LeakSanitizer and AddressSanitizer
// watch).
TEST_F(SingleCallsTest, LoadCallbacksThatFreeWhatTheLoopHolds) {
    // Freeing the container in the callback stops the cover flow, list view and combo loops after
    // the first call. Freeing the item in the grid's callback also stops after one call, and the
    // grid keeps its four items. A callback name with no function behind it does not stop the
    // load: 2 radios + 3 loaded = 5.
    EXPECT_EQ(Run(home_, R"(
        made = 0
        function FreeContainer(c, item, i) made = made + 1; FreeSprite(c) end
        function FreeItem(c, item, i) made = made + 1; FreeSprite(item) end
        local tmpl = find("plain")
        SpriteCoverflowV_LoadItem(find("cfv"), tmpl, 4, "FreeContainer")
        expect("cover flow gone", alive(find("cfv")), false)
        expect("one call", made, 1)
        made = 0
        SpriteList_LoadListItem(find("grid"), tmpl, 4, "FreeItem")
        expect("one call for the item", made, 1)
        expect("grid kept its items", SpriteList_GetListItemCount(find("grid")), 4)
        made = 0
        SpriteListView_LoadListItem(find("lv"), tmpl, 4, "FreeContainer")
        expect("list view gone", alive(find("lv")), false)
        made = 0
        SpriteCombobox_LoadItem(find("combo"), tmpl, 3, "FreeContainer")
        expect("combo gone", alive(find("combo")), false)
        expect("one call for the combo", made, 1)
        made = 0
        SpriteGroup_LoadRadio(find("group"), tmpl, 3, "Missing")
        expect("a missing callback goes on", SpriteGroup_GetItemCount(find("group")), 5)
    )"),
              "");
    // The tick runs the deletions the callbacks queued, so the sanitizers see them within this
    // test.
    world_.Tick();
}

}  // namespace
