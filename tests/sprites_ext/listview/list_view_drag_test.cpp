// Dragging an item to another place in its list: the 600 ms hold on a drag
// handle lifts it (OnDrag) and draws it at half alpha over the list, a move
// beyond the touch slop before that scrolls instead, the release drops it
// (OnDrop) before the first item at or below it, the tick scrolls while it
// touches an edge, and neither deleting the list nor the item mid-drag
// leaves anything dangling.
#include <gtest/gtest.h>

#include <algorithm>

#include "graphics/core/engine_state.h"
#include "sprites_ext/listview/list_fixture.h"

namespace {

const uint32_t kColors[8] = {0xFFE04040, 0xFF40E040, 0xFF4040E0, 0xFFE0E040,
                             0xFF40E0E0, 0xFFE040E0, 0xFFA0A0A0, 0xFF806040};

// A list filling the 64 x 48 page with eight items 16 high, each a drag
// handle filled with its colour: 80 to scroll.
class ListDragTest : public listtest::ListFixture {
protected:
    void SetUp() override {
        ListFixture::SetUp();
        list = MakeList("0,0,64,48", {{"OnDrag", "Drag"}, {"OnDrop", "Drop"}});
        for (uint32_t color : kColors) {
            CSpriteListItem* item = AddItem(list, kW, 16, {{"drag", "true"}}, color);
            Finish(item);
            items.push_back(item);
        }
        Finish(list);
    }
    // Scrolls item i to 16 in the viewport (as far as the list goes),
    // presses on its handle and holds until it lifts.
    void Lift(int i) {
        CBaseSprite* item = list->GetListItem(i);
        ASSERT_NE(item, nullptr);
        const int64_t offset =
            std::max<int64_t>(-list->m_contentLength, std::min<int64_t>(0, 16 - item->m_rect.y));
        list->SetContentPos(0, offset);
        Down(10, item->m_rect.y + offset + 4);
        for (int t = 0; t < 40 && !list->IsItemDragRunning(); ++t) Frame(20);
    }
    bool IsChild(CBaseSprite* element) const {
        for (CBaseSprite* c = list->m_firstChild; c; c = c->m_nextSibling)
            if (c == element) return true;
        return false;
    }

    CSpriteListView* list = nullptr;
    std::vector<CSpriteListItem*> items;
};

TEST_F(ListDragTest, HoldingAHandleLiftsTheItemHalfOpaqueFiveLower) {
    Down(10, 20);
    EXPECT_EQ(CSpriteListView::GetDraggedItem(), items[1]);
    Frame(300);
    Frame(280);
    EXPECT_FALSE(list->IsItemDragRunning());
    EXPECT_TRUE(IsChild(items[1]));
    Frame(20);
    ASSERT_TRUE(list->IsItemDragRunning());
    EXPECT_EQ(ElementsOf("Drag"), (std::vector<CBaseSprite*>{items[1]}));
    EXPECT_FALSE(IsChild(items[1]));
    EXPECT_EQ(items[1]->m_parent, list);
    EXPECT_EQ(list->GetListItemCount(), 7);
    EXPECT_EQ(list->GetListItem(1), items[2]);
    EXPECT_EQ(items[2]->m_rect.y, 16);
    EXPECT_EQ(list->m_draggedY, 21);
    Draw();
    EXPECT_TRUE(Matches("list_lifted_item", 1, 3));
    EXPECT_TRUE(DevicesAgree(3));
    // Half of the lifted item's green over the blue item now in its place.
    const uint32_t mixed = SoftAt(1, 22);
    EXPECT_NEAR(static_cast<int>((mixed >> 8) & 0xFF), (0xE0 + 0x40) / 2, 2);
    EXPECT_NEAR(static_cast<int>(mixed & 0xFF), (0x40 + 0xE0) / 2, 2);
    EXPECT_EQ(SoftAt(1, 20), kColors[2]);
    Up(10, 20);
}

TEST_F(ListDragTest, DropGoesBeforeTheFirstItemAtOrBelowIt) {
    Lift(1);
    Move(10, 30);  // the item 10 lower, the content 3 up
    EXPECT_EQ(list->m_draggedY, 31);
    EXPECT_EQ(list->m_contentY, -3);
    Up(10, 30);
    EXPECT_EQ(ElementsOf("Drop"), (std::vector<CBaseSprite*>{items[1]}));
    EXPECT_EQ(CSpriteListView::GetDraggedItem(), nullptr);
    EXPECT_TRUE(IsChild(items[1]));
    // 31 + 3 = 34 in the content: before the item that starts at 48.
    EXPECT_EQ(list->GetItemIndex(items[1]), 3);
    EXPECT_EQ(list->GetItemIndex(items[4]), 4);
    EXPECT_EQ(items[1]->m_rect.y, 48);

    struct Case {
        int item;
        int64_t to;
        int64_t index;
    };
    const Case cases[] = {{5, -300, 0}, {2, 400, 7}};
    for (const Case& c : cases) {
        CBaseSprite* moved = list->GetListItem(c.item);
        list->SetContentPos(0, 0);
        Lift(c.item);
        ASSERT_TRUE(list->IsItemDragRunning());
        Move(10, c.to);
        Up(10, c.to);
        EXPECT_EQ(list->GetItemIndex(moved), c.index) << c.item;
    }
    EXPECT_EQ(list->GetListItemCount(), 8);
}

TEST_F(ListDragTest, AMoveBeyondTheSlopScrollsAndCancelsTheHold) {
    Down(10, 40);
    ASSERT_EQ(CSpriteListView::GetDraggedItem(), items[2]);
    Move(10, 20);
    EXPECT_EQ(CSpriteListView::GetDraggedItem(), nullptr);
    EXPECT_EQ(list->m_contentY, -20);
    for (int t = 0; t < 40; ++t) Frame(20);
    EXPECT_TRUE(ElementsOf("Drag").empty());
    EXPECT_TRUE(IsChild(items[2]));
    Up(10, 20);
    EXPECT_TRUE(ElementsOf("Drop").empty());
}

TEST_F(ListDragTest, TickScrollsWhileTheItemTouchesAnEdge) {
    Lift(2);
    Move(10, 60);  // the item at 61: its bottom past the viewport's
    const int64_t before = list->m_contentY;
    Frame(16);
    EXPECT_EQ(list->m_contentY, before - 5);  // 16 / 4 is below 5
    Frame(16);
    EXPECT_EQ(list->m_contentY, before - 10);
    Up(10, 60);
}

TEST_F(ListDragTest, ListDeletedWhileItsItemIsLiftedTakesTheItem) {
    Lift(1);
    ASSERT_TRUE(list->IsItemDragRunning());
    CSpriteListItem* lifted = items[1];
    delete list;
    list = nullptr;
    EXPECT_EQ(CSpriteListView::GetDraggedItem(), nullptr);
    EXPECT_FALSE(page.env.state.IsLiveSprite(lifted));
    Frame(16);
    Move(10, 40);
    Up(10, 40);
    Draw();
}

TEST_F(ListDragTest, DeletingTheDraggedItemClearsIt) {
    for (bool lifted : {false, true}) {
        CSpriteListItem* item =
            list->GetListItem(1) ? static_cast<CSpriteListItem*>(list->GetListItem(1)) : nullptr;
        ASSERT_NE(item, nullptr);
        if (lifted)
            Lift(1);
        else
            Down(10, 20);
        ASSERT_EQ(CSpriteListView::GetDraggedItem(), item);
        delete item;
        EXPECT_EQ(CSpriteListView::GetDraggedItem(), nullptr);
        Frame(16);
        Move(10, 30);
        Draw();
        Up(10, 30);
        EXPECT_EQ(list->GetListItemCount(), lifted ? 6 : 7);
    }
}

}  // namespace
