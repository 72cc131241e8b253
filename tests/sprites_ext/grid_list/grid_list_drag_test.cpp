// Dragging an item of the grid list: the hold on a drag handle lifts it
// above the page at half alpha, the release reorders the list (move, swap
// or nothing) unless OnDrop or a fixed item says no, a rest over another
// slot reorders at once with "drop-trigger", the items slide for 300 ms
// after the drop, an enclosing list view scrolls while the item is held
// past its edge, and deleting the list or the item in the middle of a drag
// leaves nothing behind.
#include <gtest/gtest.h>

#include "graphics/core/engine_state.h"
#include "sprites_ext/grid_list/grid_fixture.h"

namespace {

using gridtest::ElementAttributes;
using gridtest::GridFixture;
using gridtest::kColors;

// A 3 x 2 grid of six 18 x 18 items two pixels apart, every item a drag
// handle: slots at x 0, 20, 40 and y 0, 20.
class GridDragTest : public GridFixture {
protected:
    void Build(ElementAttributes more = {}, int fixed = -1) {
        ElementAttributes attributes{{"col", "3"},       {"line", "2"},
                                     {"offset", "2,2"},  {"auto-adjust", "true"},
                                     {"OnDrag", "Drag"}, {"OnDragging", "Dragging"},
                                     {"OnDrop", "Drop"}, {"OnDropRelease", "Released"}};
        for (const auto& a : more) attributes.push_back(a);
        grid = MakeGrid("2,2,60,40", attributes);
        for (int i = 0; i < 6; ++i) {
            ElementAttributes drag{{"drag", i == fixed ? "false" : "true"}};
            items.push_back(AddItem(grid, 18, 18, drag, kColors[i]));
            Finish(items.back());
        }
        Finish(grid);
        page.script.SetResult("Drop", 0);
    }
    // Presses item i (page coordinates of its middle) and holds until the
    // drag starts.
    void Lift(int i) {
        const CBaseSprite* item = items[i];
        Down(2 + item->m_rect.x + 9, 2 + item->m_rect.y + 9);
        for (int t = 0; t < 40 && grid->m_dragState != kGridDragMoving; ++t) Frame(20);
    }
    // The drop animation to its end.
    void Settle() {
        for (int t = 0; t < 30; ++t) Frame(20);
    }

    CSpriteList* grid = nullptr;
    std::vector<CSpriteListItem*> items;
};

TEST_F(GridDragTest, TheHoldLiftsTheItemAfterTheTrigger) {
    Build();
    Down(11, 11);
    EXPECT_EQ(CSpriteList::GetDraggedItem(), items[0]);
    EXPECT_EQ(grid->m_dragState, kGridDragArmed);
    Frame(300);
    Frame(300);
    EXPECT_EQ(grid->m_dragState, kGridDragArmed);  // 600 is not past the trigger yet
    Frame(16);
    EXPECT_EQ(grid->m_dragState, kGridDragMoving);
    EXPECT_EQ(page.root()->m_popupOwner, grid);
    EXPECT_EQ(CBaseSprite::GetTailCaptureSprite(page.root()), grid);
    EXPECT_EQ(grid->m_draggedX, 5);
    EXPECT_EQ(grid->m_draggedY, 5);
    EXPECT_EQ(ElementsOf("Drag"), (std::vector<CBaseSprite*>{items[0]}));
    // The handler saw the item at the dragged position; afterwards it is
    // back in its slot.
    EXPECT_EQ(items[0]->m_rect.x, 0);
    Move(21, 16);
    EXPECT_EQ(grid->m_draggedX, 15);
    EXPECT_EQ(grid->m_draggedY, 10);
    EXPECT_EQ(CallsOf("Dragging").size(), 1u);
    Up(21, 16);
}

TEST_F(GridDragTest, MovementOrAReleaseBeforeTheTriggerLiftsNothing) {
    Build();
    Down(11, 11);
    Move(11, 30);  // beyond the slop of 10
    EXPECT_EQ(CSpriteList::GetDraggedItem(), nullptr);
    for (int t = 0; t < 40; ++t) Frame(20);
    EXPECT_EQ(grid->m_dragState, kGridDragIdle);
    Up(11, 30);

    Down(11, 11);
    Up(11, 11);
    for (int t = 0; t < 40; ++t) Frame(20);
    EXPECT_EQ(grid->m_dragState, kGridDragIdle);
    EXPECT_TRUE(ElementsOf("Drag").empty());

    // Not on a handle: nothing is armed.
    delete grid;
    items.clear();
    Build({}, 0);
    Down(11, 11);
    EXPECT_EQ(CSpriteList::GetDraggedItem(), nullptr);
    Up(11, 11);
}

TEST_F(GridDragTest, DropModesReorderOnRelease) {
    struct Case {
        const char* mode;
        std::vector<int64_t> order;
    } cases[] = {
        {"move", {1, 2, 3, 4, 0, 5}},
        {"swap", {4, 1, 2, 3, 0, 5}},
        {"void", {0, 1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        delete grid;
        items.clear();
        page.script.calls.clear();
        Build({{"drop-mode", c.mode}});
        Lift(0);
        ASSERT_EQ(grid->m_dragState, kGridDragMoving);
        Move(31, 31);  // over the slot of item 4
        // "drop-trigger" 0: nothing happens while the finger rests.
        for (int t = 0; t < 10; ++t) Frame(100);
        EXPECT_EQ(Order(grid, items), (std::vector<int64_t>{0, 1, 2, 3, 4, 5}));
        Up(31, 31);
        EXPECT_EQ(Order(grid, items), c.order);
        const bool reorders = std::string(c.mode) != "void";
        EXPECT_EQ(CallsOf("Drop"), reorders ? std::vector<std::vector<int64_t>>{{4}}
                                            : std::vector<std::vector<int64_t>>{});
        EXPECT_EQ(ElementsOf("Released"), (std::vector<CBaseSprite*>{items[0]}));
        // The list laid out anew: item 0 sits in its new slot.
        const int64_t slot = reorders ? 20 : 0;
        EXPECT_EQ(items[0]->m_rect.x, slot);
        EXPECT_EQ(items[0]->m_rect.y, slot);
        Settle();
        EXPECT_EQ(grid->m_dragState, kGridDragIdle);
        EXPECT_EQ(CSpriteList::GetDraggedItem(), nullptr);
        EXPECT_EQ(page.root()->m_popupOwner, nullptr);
    }
}

TEST_F(GridDragTest, OnDropWithoutAnswerOrAFixedItemKeepsTheOrder) {
    Build();
    page.script.SetResult("Drop", 1);  // a handler that returns nothing counts as 1
    Lift(0);
    Move(31, 31);
    Up(31, 31);
    EXPECT_EQ(CallsOf("Drop").size(), 1u);
    EXPECT_EQ(Order(grid, items), (std::vector<int64_t>{0, 1, 2, 3, 4, 5}));
    Settle();

    // Item 2 lies between the dragged item and its target and may not move.
    delete grid;
    items.clear();
    page.script.calls.clear();
    Build({}, 2);
    Lift(0);
    Move(31, 31);
    Up(31, 31);
    EXPECT_TRUE(CallsOf("Drop").empty());
    EXPECT_EQ(Order(grid, items), (std::vector<int64_t>{0, 1, 2, 3, 4, 5}));
    Settle();
    // A swap only asks the two it exchanges.
    grid->SetProperty("drop-mode", "swap", 0);
    Lift(0);
    Move(31, 31);
    Up(31, 31);
    EXPECT_EQ(Order(grid, items), (std::vector<int64_t>{4, 1, 2, 3, 0, 5}));
}

TEST_F(GridDragTest, RestingOverASlotReordersAfterTheDropTrigger) {
    Build({{"drop-trigger", "800"}});
    Lift(0);
    Move(31, 31);
    Frame(16);  // the movement starts the rest
    for (int t = 0; t < 7; ++t) Frame(100);
    EXPECT_EQ(Order(grid, items), (std::vector<int64_t>{0, 1, 2, 3, 4, 5}));
    Frame(120);
    EXPECT_EQ(grid->m_dragState, kGridDragReordered);
    EXPECT_EQ(Order(grid, items), (std::vector<int64_t>{1, 2, 3, 4, 0, 5}));
    EXPECT_EQ(CallsOf("Drop").size(), 1u);
    // The release drops without reordering again.
    Up(31, 31);
    EXPECT_EQ(CallsOf("Drop").size(), 1u);
    EXPECT_EQ(Order(grid, items), (std::vector<int64_t>{1, 2, 3, 4, 0, 5}));
}

TEST_F(GridDragTest, ItemsSlideToTheirSlotsForThreeHundredMilliseconds) {
    Build();
    Lift(0);
    Move(31, 31);
    Up(31, 31);
    ASSERT_EQ(grid->m_dragState, kGridDragDropping);
    // Item 1 moved from (20, 0) to (0, 0): halfway after 150 ms.
    Frame(150);
    Draw();
    EXPECT_EQ(SoftAt(2 + 10 + 1, 2 + 9), kColors[1]);
    EXPECT_NE(SoftAt(2 + 0 + 1, 2 + 9), kColors[1]);
    // The dropped item slides from the release point (dragged 25, 25) to
    // its slot (20, 20) at half alpha, above the page.
    page.root()->DrawPopupOf(soft.get());
    const uint32_t mixed = SoftAt(2 + 23 + 17, 2 + 23 + 17);
    EXPECT_NEAR(static_cast<int>((mixed >> 16) & 0xFF), (0xE0 + 0x40) / 2, 3);
    EXPECT_EQ(page.root()->m_popupOwner, grid);
    Frame(160);
    EXPECT_EQ(grid->m_dragState, kGridDragIdle);
    EXPECT_EQ(grid->m_animation.GetCount(), 0);
    EXPECT_EQ(page.root()->m_popupOwner, nullptr);
    Draw();
    EXPECT_EQ(SoftAt(2 + 1, 2 + 9), kColors[1]);
    EXPECT_EQ(SoftAt(2 + 21, 2 + 21), kColors[0]);
}

TEST_F(GridDragTest, TheDraggedItemIsDrawnAboveThePageAtHalfAlpha) {
    Build();
    Lift(4);
    Move(2 + 20 + 9 - 12, 2 + 20 + 9 - 14);
    DrawWithPopup();
    EXPECT_TRUE(Matches("grid_dragged_item", 1, 3));
    EXPECT_TRUE(DevicesAgree(3));
    Up(17, 17);
}

TEST_F(GridDragTest, DeletingTheListOrTheItemInTheMiddleOfADragLeavesNothingBehind) {
    Build();
    Lift(0);
    Move(25, 25);
    delete grid;
    grid = nullptr;
    EXPECT_EQ(CSpriteList::GetDraggedItem(), nullptr);
    EXPECT_EQ(page.root()->m_popupOwner, nullptr);
    EXPECT_EQ(page.root()->m_capturedChild, nullptr);
    Move(30, 30);
    Frame(100);
    Up(30, 30);
    DrawWithPopup();

    items.clear();
    Build();
    Lift(1);
    Move(25, 25);
    delete items[1];
    EXPECT_EQ(CSpriteList::GetDraggedItem(), nullptr);
    EXPECT_EQ(grid->GetItemCount(), 5);
    Frame(16);
    EXPECT_EQ(grid->m_dragState, kGridDragIdle);
    EXPECT_EQ(page.root()->m_popupOwner, nullptr);
    Move(28, 28);
    Up(28, 28);
    DrawWithPopup();
}

// A grid inside a vertical list view scrolls the view while the dragged
// item is held past the view's bottom edge.
TEST_F(GridDragTest, AnEnclosingListViewScrollsUnderAHeldItem) {
    CSpriteListView* view = MakeList("0,0,64,48");
    CSpriteListItem* row = AddItem(view, 64, 200);
    grid = MakeGrid("0,0,64,200", {{"col", "3"}, {"line", "6"}, {"offset", "2,2"}}, row);
    for (int i = 0; i < 18; ++i) {
        items.push_back(AddItem(grid, 18, 18, {{"drag", "true"}}, kColors[i % 10]));
        Finish(items.back());
    }
    Finish(grid);
    Finish(row);
    Finish(view);
    ASSERT_EQ(view->m_contentLength, 152);
    grid->Layout(0, nullptr);
    Lift(3);  // at (0, 20)
    ASSERT_EQ(grid->m_dragState, kGridDragMoving);
    Move(9, 60);  // the item 29 lower: its bottom at 25 + 29 + 18 > 48
    int64_t before = view->m_contentY;
    for (int t = 0; t < 5; ++t) {
        Frame(16);
        const int64_t step = before - view->m_contentY;
        EXPECT_GE(step, 5) << t;
        EXPECT_LE(step, 20) << t;
        EXPECT_EQ(grid->m_dragState, kGridDragScrolling);
        before = view->m_contentY;
    }
    // The item stays under the finger: its place in the grid went down
    // with the scroll.
    int64_t sx = 0, sy = 0;
    grid->GetScreenPos(&sx, &sy);
    EXPECT_LT(sy, 0);
    EXPECT_EQ(sy + grid->m_draggedY, 25 + 29);
    Move(9, 20);
    Frame(16);
    EXPECT_EQ(grid->m_dragState, kGridDragMoving);
    Up(9, 20);
}

}  // namespace
