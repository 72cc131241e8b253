// The list item: head and sub-items collapsed and expanded, the collapsed
// size an expanded item keeps, a head pinned to the list's edge (drawn,
// hit and reported where it shows), the drag handle, the status handler and
// the size taken from the children.
#include "sprites_ext/list_item/sprite_list_item.h"

#include <gtest/gtest.h>

#include <memory>

#include "graphics/device/gfx_device.h"
#include "sprites_ext/listview/list_fixture.h"

namespace {

using listtest::ElementAttributes;
using listtest::RectText;
using specialtest::CFillSprite;

// Each item is built as the page loader builds it: the element is created with its rect first and
// then the caller's attributes, its sub-items are added under it, and Finish runs last so the item
// lays itself out with all of them present.
class ListItemTest : public listtest::ListFixture {
protected:
    // An item w x head under parent with sub-items of the heights given
    // (or widths, for a horizontal item), built whole.
    CSpriteListItem* MakeItem(CBaseSprite* parent, int64_t w, int64_t head,
                              const std::vector<int64_t>& subs, ElementAttributes more = {}) {
        const std::string rect = RectText(0, 0, w, head);
        ElementAttributes attributes{{"rect", rect.c_str()}};
        for (const auto& a : more) attributes.push_back(a);
        auto* item =
            static_cast<CSpriteListItem*>(Add(CSpriteListItem::Create, attributes, parent));
        // The orientation is read from the created item, so a "sort" given in more decides it: a
        // horizontal item's sub-items take the head's height and their own width, a vertical one's
        // the item's width and their own height.
        const bool horizontal = item->IsHorizontal();
        for (int64_t s : subs) {
            const std::string r = horizontal ? RectText(0, 0, s, head) : RectText(0, 0, w, s);
            Add(CSpriteSubItem::Create, {{"rect", r.c_str()}}, item);
        }
        // Finishing only after the sub-items are in is what lets an item marked expanded in its
        // attributes come back already at its full size.
        Finish(item);
        return item;
    }
    // The sub-items are read from the item's own sub-item array, by position.
    CBaseSprite* Sub(CSpriteListItem* item, int64_t i) {
        return static_cast<CBaseSprite*>(item->m_subItems.GetAt(i));
    }
};

TEST_F(ListItemTest, SubItemsStackAfterTheHeadWhenExpanded) {
    CSpriteListItem* item = MakeItem(page.root(), 100, 40, {30, 50});
    // Collapsed, the item is only its head, while its sub-items are already placed below it: the
    // first at 40, the second at 40 + 30 = 70.
    EXPECT_EQ(item->m_rect.h, 40);
    ASSERT_EQ(item->m_subItems.GetSize(), 2);
    EXPECT_EQ(Sub(item, 0)->m_rect.y, 40);
    EXPECT_EQ(Sub(item, 1)->m_rect.y, 70);
    EXPECT_TRUE(item->m_flags & kSpriteFlagFrame);
    EXPECT_EQ(item->GetProperty("expand", 0).value1, 0);

    // Expanded, the height is the head plus every sub-item, 40 + 30 + 50 = 120, and the width
    // stays the head's.
    item->SetProperty("expand", "true", 1);
    EXPECT_EQ(item->m_rect.h, 120);
    EXPECT_EQ(item->m_rect.w, 100);
    EXPECT_EQ(item->GetProperty("expand", 0).value1, 1);
    item->SetExpand(0, 1);
    EXPECT_EQ(item->m_rect.h, 40);

    // Expanded from the markup, and sideways.
    CSpriteListItem* open = MakeItem(page.root(), 100, 40, {30, 50}, {{"expand", "1"}});
    EXPECT_EQ(open->m_rect.h, 120);
    CSpriteListItem* row =
        MakeItem(page.root(), 60, 20, {30, 50}, {{"sort", "Horizontal"}, {"expand", "true"}});
    // Sideways, the sub-items follow the 60-wide head along x at 60 and 60 + 30 = 90, so the width
    // becomes 60 + 30 + 50 = 140 and the height stays the head's 20.
    EXPECT_EQ(Sub(row, 0)->m_rect.x, 60);
    EXPECT_EQ(Sub(row, 1)->m_rect.x, 90);
    EXPECT_EQ(row->m_rect.w, 140);
    EXPECT_EQ(row->m_rect.h, 20);
}

TEST_F(ListItemTest, AnExpandedItemKeepsItsCollapsedSize) {
    CSpriteListItem* item = MakeItem(page.root(), 100, 40, {30, 50}, {{"expand", "true"}});
    ASSERT_EQ(item->m_rect.h, 120);
    // While expanded, a new rectangle gives the item its position, but its height stays the
    // computed 120 and the stored collapsed head keeps 40.
    item->SetRect(0, 10, 100, 200);
    EXPECT_EQ(item->m_collapsedH, 40);
    EXPECT_EQ(item->m_rect.h, 120);
    EXPECT_EQ(item->m_rect.y, 10);
    // Collapsed, a new rectangle is the new head.
    item->SetExpand(0, 1);
    item->SetRect(0, 10, 100, 60);
    EXPECT_EQ(item->m_collapsedH, 60);
    // Expanded again over the new 60-high head: 60 + 30 + 50 = 140.
    item->SetExpand(1, 1);
    EXPECT_EQ(item->m_rect.h, 140);
}

TEST_F(ListItemTest, ExpandingInsideAListMovesTheItemsAfterIt) {
    CSpriteListView* list = MakeList("0,0,100,300");
    CSpriteListItem* first = MakeItem(list, 100, 40, {30, 50});
    std::vector<CSpriteListItem*> rest = AddItems(list, {40, 40});
    Finish(list);
    // The other items stack right after the 40-high first item; when it expands to 120 they move
    // to 120 and 160, and collapsing it through the list brings the second one back to 40 + 40 =
    // 80.
    EXPECT_EQ(rest[0]->m_rect.y, 40);
    first->SetExpand(1, 1);
    EXPECT_EQ(rest[0]->m_rect.y, 120);
    EXPECT_EQ(rest[1]->m_rect.y, 160);
    list->ExpandItem(first, 0);
    EXPECT_EQ(rest[1]->m_rect.y, 80);
}

TEST_F(ListItemTest, SizeFromTheChildrenWhenNoneIsGiven) {
    auto* item = static_cast<CSpriteListItem*>(Add(CSpriteListItem::Create, {}, page.root()));
    Add(CBaseSprite::Create, {{"rect", "10,5,30,20"}}, item);
    Add(CBaseSprite::Create, {{"rect", "0,40,50,10"}}, item);
    Add(CBaseSprite::Create, {{"rect", "0,0,500,500"}, {"visible", "false"}}, item);
    Finish(item);
    // The size is the union of the visible children only: 10..40 by 5..25 joined with 0..50 by
    // 40..50 gives x 0, y 5, 50 wide and 45 high; the hidden 500 x 500 child counts for nothing.
    EXPECT_EQ(item->m_rect, (CanvasRect{0, 5, 50, 45}));
    auto* fixed = static_cast<CSpriteListItem*>(
        Add(CSpriteListItem::Create, {{"adjustbychild", "false"}}, page.root()));
    Add(CBaseSprite::Create, {{"rect", "10,5,30,20"}}, fixed);
    Finish(fixed);
    // With adjustbychild false and no rect given, the item keeps its empty rectangle.
    EXPECT_EQ(fixed->m_rect, (CanvasRect{0, 0, 0, 0}));
}

TEST_F(ListItemTest, DragHandleIsTheCollapsedSlotOnly) {
    CSpriteListItem* item = MakeItem(page.root(), 100, 40, {30, 50}, {{"expand", "true"}});
    // Without the drag property nothing is a handle; with it, only the 100 x 40 head counts, right
    // and bottom edges excluded, so 99,39 hits while 100,10, 5,40 and the sub-item area at 5,90 do
    // not.
    EXPECT_EQ(item->HitDragHandle(5, 10), 0);
    item->SetProperty("drag", "true", 0);
    EXPECT_EQ(item->HitDragHandle(5, 10), 1);
    EXPECT_EQ(item->HitDragHandle(99, 39), 1);
    EXPECT_EQ(item->HitDragHandle(5, 40), 0);
    EXPECT_EQ(item->HitDragHandle(5, 90), 0);
    EXPECT_EQ(item->HitDragHandle(100, 10), 0);
    // A pinned head carries its handle along.
    item->SetProperty("float", "true", 0);
    item->SetProperty("poker", "true", 0);
    // Pinned at 50, the handle moves with the head to 50..90, so 5,60 hits and 5,10 no longer
    // does.
    item->m_pinnedY = 50;
    EXPECT_EQ(item->HitDragHandle(5, 10), 0);
    EXPECT_EQ(item->HitDragHandle(5, 60), 1);
}

TEST_F(ListItemTest, StatusHandlerAnswer) {
    CSpriteListItem* item = MakeItem(page.root(), 100, 40, {});
    // With no handler the answer is 0; with one it is 1 unless the script returns -1, and a 0 from
    // the script still counts as 1.
    EXPECT_EQ(item->SetStatus(1), 0);  // no handler
    item->SetProperty("OnStatusChanged", "Status", 0);
    EXPECT_EQ(item->SetStatus(1), 1);
    page.script.SetResult("Status", -1);
    EXPECT_EQ(item->SetStatus(0), 0);
    page.script.SetResult("Status", 0);
    EXPECT_EQ(item->SetStatus(0), 1);
    const auto calls = CallsOf("Status");
    ASSERT_EQ(calls.size(), 3u);
    // The second call came from SetStatus(0), so its only value is the new status.
    EXPECT_EQ(calls[1], (std::vector<int64_t>{0}));
    EXPECT_EQ(page.script.calls.back().form, "SpriteInt");
}

TEST_F(ListItemTest, SubItemOperationsAnswerTheChildOperation) {
    CSpriteListItem* item = MakeItem(page.root(), 100, 40, {}, {{"expand", "true"}});
    CBaseSprite* sub = CSpriteSubItem::Create(page.state());
    sub->SetRect(0, 0, 100, 25);
    EXPECT_EQ(item->AddSubItem(sub), 1);
    // A 25-high sub-item added to the expanded 40-high item makes it 65; taking it out returns it
    // to 40.
    EXPECT_EQ(item->m_rect.h, 65);
    EXPECT_EQ(item->AddSubItem(nullptr), 0);
    std::unique_ptr<CBaseSprite> refused(CSpriteSubItem::Create(page.state()));
    // The refused insert leaves the sub-item with the unique_ptr, which deletes it at the end of
    // the test.
    EXPECT_EQ(item->InsertSubItem(-1, refused.get()), 0);
    EXPECT_EQ(item->RemoveSubItem(sub), 1);
    EXPECT_EQ(item->RemoveSubItem(sub), 0);
    EXPECT_EQ(item->m_rect.h, 40);
    // Once removed, the sub-item belongs to the test again, which deletes it.
    delete sub;
}

// A list 64 x 48 with an expanded float-and-poker item: a red head 10 high
// over a blue sub-item 90 high, then a green item.
class PinnedHeadTest : public ListItemTest {
protected:
    // Expanded, the item is 10 + 90 = 100 high, so the green item starts at 100 in the content.
    void SetUp() override {
        ListItemTest::SetUp();
        list = MakeList(RectText(0, 0, kW, kH));
        item = static_cast<CSpriteListItem*>(
            Add(CSpriteListItem::Create,
                {{"rect", "0,0,64,10"}, {"float", "true"}, {"poker", "true"}, {"expand", "true"}},
                list));
        head = AddFill(0xFFE02020, "0,0,64,10", item);
        head->SetHandlerName(kHandlerOnMouseDown, "HeadDown");
        CBaseSprite* sub = Add(CSpriteSubItem::Create, {{"rect", "0,0,64,90"}}, item);
        body = AddFill(0xFF2040E0, "0,0,64,90", sub);
        body->SetHandlerName(kHandlerOnMouseDown, "BodyDown");
        // The sub-item is finished before the item, so the item lays out with the sub-item's final
        // 90-high size.
        Finish(sub);
        Finish(item);
        AddItems(list, {40}, {0xFF20C040});
        Finish(list);
    }
    CSpriteListView* list = nullptr;
    CSpriteListItem* item = nullptr;
    CFillSprite* head = nullptr;
    CFillSprite* body = nullptr;
};

TEST_F(PinnedHeadTest, HeadStaysAtTheTopWhileTheItemScrollsAway) {
    ASSERT_EQ(item->m_rect.h, 100);
    // Scrolled by 25, the item's top is at -25; the head is pinned 25 into the item, which puts it
    // at screen rows 0..9 with the blue body below from row 10.
    list->SetContentPos(0, -25);
    Draw();
    EXPECT_EQ(item->m_pinnedY, 25);
    EXPECT_EQ(SoftAt(5, 0), 0xFFE02020u);
    EXPECT_EQ(SoftAt(5, 9), 0xFFE02020u);
    EXPECT_EQ(SoftAt(5, 10), 0xFF2040E0u);
    EXPECT_TRUE(Matches("list_pinned_head"));
    EXPECT_TRUE(DevicesAgree(2));

    // Reported where it shows, and hit there.
    int64_t x = 0, y = 0;
    head->GetScreenPos(&x, &y);
    EXPECT_EQ(y, 0);
    // The tap at 5,5 lands on the pinned head; the tap at 5,20 is at 45 in the item, which is 35
    // into the body under the 10-high head.
    page.Tap(5, 5);
    page.Tap(5, 20);
    auto calls = CallsOf("HeadDown");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], (std::vector<int64_t>{5, 5}));
    calls = CallsOf("BodyDown");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], (std::vector<int64_t>{5, 35}));

    // Something under the pinned head drawn again (the sub-item's body)
    // gets the head drawn over it once more.
    soft->ResetClip();
    // Drawing the body alone at an offset of -15 covers the head's rows in blue; the ancestor
    // overlays then draw the pinned head over them again and leave the device offset as it was
    // set.
    Device_SetOffset(soft->GetDevice(), 0, -15);
    CBaseSprite::DrawThroughProtocol(body, soft.get());
    ASSERT_EQ(SoftAt(5, 0), 0xFF2040E0u);
    EXPECT_EQ(CBaseSprite::DrawAncestorOverlays(body, soft.get()), 1);
    EXPECT_EQ(SoftAt(5, 0), 0xFFE02020u);
    EXPECT_EQ(SoftAt(5, 9), 0xFFE02020u);
    EXPECT_EQ(SoftAt(5, 10), 0xFF2040E0u);
    int64_t ox = 0, oy = 0;
    Device_GetOffset(soft->GetDevice(), &ox, &oy);
    EXPECT_EQ(oy, -15);

    // Once the whole item is above the list, nothing is pinned.
    list->SetContentPos(0, -100);
    Draw();
    EXPECT_EQ(item->m_pinnedY, 0);
    EXPECT_EQ(SoftAt(5, 0), 0xFF20C040u);
}

}  // namespace
