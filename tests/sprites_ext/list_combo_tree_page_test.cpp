// The grid list, the combo box and the tree in a page: the page loader
// builds the real classes from markup through the class table, and their
// handlers reach the page's Lua functions through the engine's script
// table: OnSelectChanged and OnSelect with their element, OnExpand with the
// element and a boolean, OnEdgeEvent with the direction.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/page/page_loader.h"
#include "platform/port/objc_bridge.h"
#include "sprites_ext/combobox/sprite_combobox.h"
#include "sprites_ext/element_classes.h"
#include "sprites_ext/grid_list/sprite_list.h"
#include "sprites_ext/listview/sprite_list_view.h"
#include "sprites_ext/tree/sprite_tree.h"
#include "sprites_ext/tree/sprite_tree_item.h"
#include "support/fake_clock.h"
#include "support/page_world.h"

namespace {

using testsupport::PageWorld;

int ScreenHeight() {
    return 480;
}

// A handle as the page's script prints it.
std::string Handle(const void* element) {
    char text[64];
    snprintf(text, sizeof text, "%.14g", static_cast<double>(reinterpret_cast<uintptr_t>(element)));
    return text;
}

class ListComboTreePageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(ElementClasses_Register(), 1);
        saved_ = ObjC();
        ObjCBridge bridge = saved_;
        bridge.GetScreenHeight = ScreenHeight;
        ObjC_Install(bridge);
    }
    void TearDown() override { ObjC_Install(saved_); }

    testsupport::FakeClock clock_;
    PageWorld world_{300, 480};
    ObjCBridge saved_;
};

TEST_F(ListComboTreePageTest, HandlersOfTheMarkupReachThePageScript) {
    world_.write("app/page.xml", R"(<root>
<header><![CDATA[
  changed = ''
  chosen = ''
  expanded = ''
  edges = ''
  function Changed(c) changed = changed .. tostring(c) .. ';' end
  function Chosen(item) chosen = chosen .. tostring(item) .. ';' end
  function Expanded(item, open)
    expanded = expanded .. tostring(item) .. ',' .. tostring(open) .. ';'
  end
  function Edge(list, direction) edges = edges .. direction return -1 end
]]></header>
<body>
  <combobox name="combo" rect="0,0,100,30" dragdown-rc="0,0,100,90" OnSelectChanged="Changed">
    <combobox-item name="r0" rect="0,0,100,30" text="a"/>
    <combobox-item name="r1" rect="0,0,100,30" text="b"/>
  </combobox>
  <tree name="tree" rect="0,100,200,200" offset="10,10">
    <treeitem name="t0" rect="0,0,100,30" autoselect="true" OnSelect="Chosen"
              OnExpand="Expanded">
      <treeitem name="t1" rect="0,0,80,30"/>
    </treeitem>
  </tree>
  <list name="grid" rect="0,320,200,100" col="2" line="1" auto-adjust="true" OnEdgeEvent="Edge">
    <list-item name="g0" rect="0,0,50,40"/>
    <list-item name="g1" rect="0,0,50,40"/>
    <list-item name="g2" rect="0,0,50,40"/>
  </list>
</body>
</root>)");
    testsupport::OwnedPage page;
    ASSERT_EQ(LoadPage(&page.root, "ORBITA:\\app\\page.xml", nullptr, nullptr, nullptr), 1);
    CBaseSprite* root = page.root;

    // The combo box: its rows went into its own list; a tap opens it, a tap
    // on the second row chooses it and closes it.
    CSpriteComboBox* combo =
        CSpriteComboBox::AsComboBox(root->FindChildByName("combo", nullptr, 1));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->GetItemCount(), 2);
    EXPECT_EQ(root->FindChildByName("r1", nullptr, 1), nullptr);
    root->OnMouseDown(50, 15);
    root->OnMouseUp(50, 15);
    ASSERT_TRUE(combo->IsOpen());
    const int64_t rowY = combo->m_rect.y + combo->GetList()->m_rect.y + 30 + 15;
    root->OnMouseDown(50, rowY);
    root->OnMouseUp(50, rowY);
    EXPECT_FALSE(combo->IsOpen());
    EXPECT_EQ(combo->m_selected, 1);
    EXPECT_EQ(PageWorld::Global(root, "changed"), Handle(combo) + ";");

    // The tree: a tap selects the item, "expand" reports the item and true.
    CSpriteTree* tree = CSpriteTree::AsTree(root->FindChildByName("tree", nullptr, 1));
    ASSERT_NE(tree, nullptr);
    CBaseSprite* t0 = root->FindChildByName("t0", nullptr, 1);
    ASSERT_NE(CSpriteTreeItem::AsTreeItem(t0), nullptr);
    EXPECT_EQ(t0->m_rect.h, 30);
    root->OnMouseDown(20, 115);
    root->OnMouseUp(20, 115);
    EXPECT_EQ(tree->GetSelectedItem(), t0);
    EXPECT_EQ(PageWorld::Global(root, "chosen"), Handle(t0) + ";");
    t0->SetProperty("expand", "true", 1);
    EXPECT_EQ(PageWorld::Global(root, "expanded"), Handle(t0) + ",true;");
    tree->Layout(0, nullptr);
    EXPECT_EQ(t0->m_rect.h, 30 + 30 + 10);

    // The grid: the items of the markup, paged by two; the left key at the
    // grid's left edge asks the page, which lets the move happen.
    CSpriteList* grid = CSpriteList::AsList(root->FindChildByName("grid", nullptr, 1));
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->GetItemCount(), 3);
    EXPECT_EQ(grid->GetItem(1)->m_rect.x, 50);
    EXPECT_FALSE(grid->GetItem(2)->m_flags & kSpriteFlagVisible);
    ASSERT_EQ(grid->SetCurItem(0), 1);
    EXPECT_EQ(grid->OnKeyUp(8), 1);  // a move takes the key
    EXPECT_EQ(grid->GetCurItem(), 1);
    EXPECT_EQ(grid->OnKeyUp(8), 1);  // the right edge: -1 is not handled, the move is made
    EXPECT_EQ(PageWorld::Global(root, "edges"), "3");
    EXPECT_EQ(grid->GetCurItem(), 2);
}

}  // namespace
