// The list view's structure: items stacked end to end, the content length,
// fitting the viewport to the content, the foreground, the item operations
// and their answers, the current item, the shown items, the edge events and
// the copy; and the index the list keeps of its items, through changes made
// behind its back.
#include <gtest/gtest.h>

#include <memory>

#include "sprites/classes/sprite_class_table.h"
#include "sprites_ext/listview/list_fixture.h"

namespace {

using listtest::RectText;

// Adds a reader of item positions to the shared list fixture.
class ListViewTest : public listtest::ListFixture {
protected:
    // For each item in index order, its position along the list's axis: x for a horizontal list, y
    // for a vertical one.
    std::vector<int64_t> Positions(CSpriteListView* list) {
        std::vector<int64_t> out;
        for (int64_t i = 0; i < list->GetListItemCount(); ++i) {
            CBaseSprite* item = list->GetListItem(i);
            out.push_back(list->IsHorizontal() ? item->m_rect.x : item->m_rect.y);
        }
        return out;
    }
};

// Each case gives a viewport height, whether the viewport fits the content, and the expected
// content length and viewport height.
TEST_F(ListViewTest, ItemsStackAndTheRestIsTheContentLength) {
    struct Case {
        int64_t height;
        bool fit;
        int64_t length, viewport;
    };
    const Case cases[] = {
        {150, false, 80, 150}, {300, false, 0, 300}, {300, true, 0, 230}, {200, true, 30, 200}};
    for (const Case& c : cases) {
        CSpriteListView* list = MakeList(RectText(0, 0, 100, c.height));
        if (c.fit) list->m_flags |= kListViewFitContent;
        AddItems(list, {100, 50, 80});
        Finish(list);
        EXPECT_EQ(Positions(list), (std::vector<int64_t>{0, 100, 150})) << c.height;
        EXPECT_EQ(list->m_contentLength, c.length) << c.height;
        EXPECT_EQ(list->m_rect.h, c.viewport) << c.height;
        delete list;
    }
    // Sideways with "direction" in any case; items keep their place across.
    CSpriteListView* row = MakeList("0,0,150,60", {{"direction", "Horizontal"}});
    std::vector<CSpriteListItem*> items = AddItems(row, {100, 50, 80});
    items[1]->m_rect.y = 7;
    // Across the axis an item keeps its own y of 7; along it the items stack to 230 in 150,
    // leaving 80.
    row->Adjust();
    EXPECT_EQ(Positions(row), (std::vector<int64_t>{0, 100, 150}));
    EXPECT_EQ(items[1]->m_rect.y, 7);
    EXPECT_EQ(row->m_contentLength, 80);
}

TEST_F(ListViewTest, ForegroundIsNeitherStackedNorCounted) {
    CSpriteListView* list = MakeList("0,20,100,150", {{"foreground", "fg"}});
    CSpriteListItem* a = AddItems(list, {50})[0];
    auto* fg = static_cast<CSpriteListItem*>(
        Add(CSpriteListItem::Create, {{"name", "fg"}, {"rect", "0,5,100,30"}}, list));
    Finish(fg);
    CBaseSprite* other = Add(CBaseSprite::Create, {{"rect", "3,4,10,10"}}, list);
    CSpriteListItem* b = AddItems(list, {50})[0];
    Finish(list);
    // Neither the foreground nor the plain sprite is counted, so b is index 1 and index 2 is out
    // of range like -1.
    EXPECT_EQ(list->GetListItemCount(), 2);
    EXPECT_EQ(list->GetListItem(1), b);
    EXPECT_EQ(list->GetListItem(2), nullptr);
    EXPECT_EQ(list->GetListItem(-1), nullptr);
    EXPECT_EQ(list->GetItemIndex(fg), -1);
    EXPECT_EQ(list->GetItemIndex(b), 1);
    EXPECT_EQ(list->GetItemIndex(nullptr), -1);
    EXPECT_EQ(list->GetItemIndex(other), -1);
    // Only items are stacked, a at 0 and b after its 50; the foreground and the plain sprite keep
    // the y values they were given.
    EXPECT_EQ(a->m_rect.y, 0);
    EXPECT_EQ(b->m_rect.y, 50);
    EXPECT_EQ(fg->m_rect.y, 5);
    EXPECT_EQ(other->m_rect.y, 4);
    EXPECT_EQ(list->m_foreground, fg);
    // The foreground stays put while the content moves.
    list->SetContentPos(0, -30);
    int64_t x = 0, y = 0;
    fg->GetScreenPos(&x, &y);
    EXPECT_EQ(y, 25);
    b->GetScreenPos(&x, &y);
    EXPECT_EQ(y, 40);
    // A name that matches nothing leaves no foreground.
    list->SetProperty("foreground", "nothing", 0);
    list->Adjust();
    EXPECT_EQ(list->m_foreground, nullptr);
    // Once no child matches the foreground name, the item that was the foreground is stacked and
    // counted like the others.
    EXPECT_EQ(list->GetListItemCount(), 3);
}

// Items added one at a time to a list with a foreground go on the end of
// the stack without a restack; what scripts read afterwards (each child's
// place, the foreground, the item order) must be what a restack gives, also
// when a child was renamed, a flag set, or the foreground attribute changed
// between two adds.
TEST_F(ListViewTest, ItemsAddedToAListWithAForegroundStandAsARestackPutsThem) {
    CSpriteListView* list = MakeList("0,0,100,150", {{"foreground", "fg"}});
    std::vector<CSpriteListItem*> first = AddItems(list, {30, 30});
    auto* fg = static_cast<CSpriteListItem*>(
        Add(CSpriteListItem::Create, {{"name", "fg"}, {"rect", "0,5,100,30"}}, list));
    Finish(fg);
    Finish(list);
    ASSERT_EQ(list->m_foreground, fg);
    struct Snapshot {
        std::vector<std::pair<CBaseSprite*, int64_t>> places;
        std::vector<CBaseSprite*> items;
        CBaseSprite* foreground;
        int64_t length;
        bool operator==(const Snapshot& o) const {
            return places == o.places && items == o.items && foreground == o.foreground &&
                   length == o.length;
        }
    };
    // Records each child's y in sibling order, the items in index order, the foreground and the
    // content length, so state after AddItem can be compared with state after a full restack.
    auto snapshot = [&] {
        Snapshot out{{}, {}, list->m_foreground, list->m_contentLength};
        for (CBaseSprite* c = list->m_firstChild; c; c = c->m_nextSibling)
            out.places.push_back({c, c->m_rect.y});
        for (int64_t i = 0; i < list->GetListItemCount(); ++i)
            out.items.push_back(list->GetListItem(i));
        return out;
    };
    struct Step {
        const char* what;
        const char* newName;  // of the item added
        void (*before)(CSpriteListView* list, CSpriteListItem* fg, CSpriteListItem* early);
    };
    const Step steps[] = {
        {"plain add", nullptr, [](CSpriteListView*, CSpriteListItem*, CSpriteListItem*) {}},
        {"an early item renamed like the foreground", nullptr,
         [](CSpriteListView*, CSpriteListItem*, CSpriteListItem* early) {
             early->SetProperty("name", "fg", 0);
         }},
        {"the foreground renamed away", nullptr,
         [](CSpriteListView* list, CSpriteListItem*, CSpriteListItem*) {
             if (list->m_foreground) list->m_foreground->SetProperty("name", "plain", 0);
         }},
        {"an item hidden", nullptr,
         [](CSpriteListView*, CSpriteListItem*, CSpriteListItem* early) {
             early->SetVisible(0, 1);
         }},
        {"the new item named like the foreground", "fg",
         [](CSpriteListView*, CSpriteListItem*, CSpriteListItem*) {}},
        {"another foreground name", nullptr,
         [](CSpriteListView* list, CSpriteListItem* fg, CSpriteListItem*) {
             fg->SetProperty("name", "top", 0);
             list->Adjust();
             list->SetProperty("foreground", "top", 0);
         }},
        {"plain add again", nullptr, [](CSpriteListView*, CSpriteListItem*, CSpriteListItem*) {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Each step's change is applied before its add; the third argument is the second of the
        // first two items.
        step.before(list, fg, first[1]);
        auto* item = CSpriteListItem::Create(page.state());
        item->SetRect(0, 0, 100, 40);
        if (step.newName) item->SetProperty("name", step.newName, 0);
        // The new item is 40 long and, for one step, named like the foreground.
        ASSERT_EQ(list->AddItem(item), 1);
        const Snapshot added = snapshot();
        list->Adjust();
        // Adjust is the reference restack, and nothing it changes may differ from what AddItem
        // left.
        EXPECT_TRUE(added == snapshot());
    }
    // The last foreground was picked by its new name.
    EXPECT_EQ(list->m_foreground, fg);
}

TEST_F(ListViewTest, AttributesAndTheCopy) {
    CSpriteListView* list = MakeList("0,0,100,150", {{"antenna", "0"},
                                                     {"speed-layer", "4"},
                                                     {"limit", "true"},
                                                     {"foreground", "fg"},
                                                     {"scroll", "show"}});
    // An antenna of 0 is read back as 1.
    EXPECT_EQ(list->m_antenna, 1);
    // A speed layer of 4 gives a fling limit of 480 x 4 / 2 = 960.
    EXPECT_EQ(list->m_flingLimit, 480 * 4 / 2);
    EXPECT_TRUE(list->m_flags & kListViewLimit);
    EXPECT_EQ(list->GetHandlerSlotCount(), 45u);
    list->SetProperty("antenna", "12", 0);
    // Pointer, edge and fling state are set by hand before cloning, so the copy can be checked for
    // not taking them.
    list->m_flags |= kListViewPointerDown;
    list->m_edgeZone = kListEdgeEnd;
    list->m_flingVelocity = 900;
    // The copy keeps the attributes (antenna, speed layer, fling limit, foreground name and the
    // limit flag) but starts its runtime state over: edge zone back to the start, velocity 0, no
    // pointer down.
    std::unique_ptr<CSpriteListView> copy(static_cast<CSpriteListView*>(list->Clone()));
    ASSERT_TRUE(copy);
    EXPECT_STREQ(copy->GetTagName(), "listview");
    EXPECT_EQ(copy->m_antenna, 12);
    EXPECT_EQ(copy->m_speedLayer, 4);
    EXPECT_EQ(copy->m_flingLimit, 960);
    ASSERT_NE(copy->m_foregroundName, nullptr);
    EXPECT_STREQ(copy->m_foregroundName->text, "fg");
    EXPECT_EQ(copy->m_scrollMode, kScrollModeHidden);
    EXPECT_EQ(copy->m_edgeZone, kListEdgeStart);
    EXPECT_EQ(copy->m_flingVelocity, 0);
    EXPECT_FALSE(copy->IsPointerDown());
    EXPECT_TRUE(copy->m_flags & kListViewLimit);
}

TEST_F(ListViewTest, ItemOperationsAnswerTheChildOperation) {
    CSpriteListView* list = MakeList("0,0,100,150");
    AddItems(list, {60, 60});
    Finish(list);
    CBaseSprite* extra = CSpriteListItem::Create(page.state());
    extra->SetRect(0, 0, 100, 40);
    // The inserted 40 item goes between the two 60 items, pushing the second to 100; 160 of items
    // in 150 leaves 10.
    EXPECT_EQ(list->InsertItem(1, extra), 1);
    EXPECT_EQ(list->GetItemIndex(extra), 1);
    EXPECT_EQ(Positions(list), (std::vector<int64_t>{0, 60, 100}));
    EXPECT_EQ(list->m_contentLength, 10);
    EXPECT_EQ(list->AddItem(nullptr), 0);
    // The refused item stays owned by the unique_ptr, since the failed insert does not take it.
    std::unique_ptr<CBaseSprite> refused(CSpriteListItem::Create(page.state()));
    EXPECT_EQ(list->InsertItem(-1, refused.get()), 0);
    EXPECT_EQ(list->AddItem(list), 0);  // a list cannot hold itself
    EXPECT_EQ(list->RemoveItem(extra), 1);
    // A second removal of the same item finds nothing and returns 0.
    EXPECT_EQ(list->RemoveItem(extra), 0);
    EXPECT_EQ(list->GetListItemCount(), 2);
    // With the 40 item gone, 120 of items fit in 150, so the length drops to 0.
    EXPECT_EQ(list->m_contentLength, 0);
    // The removed item can be added again; it goes on the end as index 2.
    EXPECT_EQ(list->AddItem(extra), 1);
    EXPECT_EQ(list->GetItemIndex(extra), 2);
}

TEST_F(ListViewTest, CurrentItemChangesStatusAndComesIntoView) {
    CSpriteListView* list = MakeList("0,0,100,150");
    // Six items of 50, 300 of content in a 150 viewport, so the content can go from 0 to -150.
    std::vector<CSpriteListItem*> items = AddItems(list, {50, 50, 50, 50, 50, 50});
    for (CSpriteListItem* item : items) item->SetProperty("OnStatusChanged", "Status", 0);
    Finish(list);
    EXPECT_EQ(list->SetCurItem(4, 0), 1);
    // Item 0 was current and hears 0 as it loses the status; item 4 hears 1.
    EXPECT_EQ(ElementsOf("Status"), (std::vector<CBaseSprite*>{items[0], items[4]}));
    EXPECT_EQ(CallsOf("Status"), (std::vector<std::vector<int64_t>>{{0}, {1}}));
    EXPECT_EQ(list->GetCurItem(), 4);
    // Item 4 spans 200 to 250; with its bottom at the viewport's 150 the content is at -100.
    EXPECT_EQ(list->m_contentY, -100);  // its bottom at the viewport's bottom

    // The same index: into view again, no status calls.
    page.script.calls.clear();
    list->SetContentPos(0, 0);
    // Setting the same index again still brings the item into view.
    EXPECT_EQ(list->SetCurItem(4, 0), 1);
    EXPECT_TRUE(CallsOf("Status").empty());
    EXPECT_EQ(list->m_contentY, -100);
    // A missing index changes nothing.
    EXPECT_EQ(list->SetCurItem(6, 0), 0);
    EXPECT_EQ(list->SetCurItem(-1, 0), 0);
    EXPECT_EQ(list->GetCurItem(), 4);

    // The start item: scrolled to the top, the last page stops at the end.
    EXPECT_EQ(list->SetStartItem(2, 0, 0), 1);
    EXPECT_EQ(list->m_contentY, -100);
    // Item 5 starts at 250, but the content stops at its end of -150. With a second argument of 1
    // the item also becomes current, as the status calls show.
    EXPECT_EQ(list->SetStartItem(5, 1, 0), 1);
    EXPECT_EQ(list->m_contentY, -150);
    EXPECT_EQ(list->GetCurItem(), 5);
    EXPECT_EQ(ElementsOf("Status"), (std::vector<CBaseSprite*>{items[4], items[5]}));
    // An index past the last item still returns 1.
    EXPECT_EQ(list->SetStartItem(9, 0, 0), 1);
    // Deferred, the tick animates the way there.
    EXPECT_EQ(list->SetStartItem(0, 0, 1), 1);
    // With the third argument 1 the 150 to travel is held as a pending scroll and the content has
    // not moved yet.
    EXPECT_EQ(list->m_pendingScroll, 150);
    EXPECT_EQ(list->m_contentY, -150);
}

TEST_F(ListViewTest, ShownItemsCountOnlyVisibleItems) {
    CSpriteListView* list = MakeList("0,0,100,150");
    std::vector<CSpriteListItem*> items = AddItems(list, {50, 50, 50, 50, 50, 50});
    Finish(list);
    int64_t first = 0, last = 0;
    // At offset 0 the viewport of 150 shows items 0 to 2.
    list->GetEyeableItem(&first, &last);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 2);
    list->SetContentPos(0, -60);
    list->GetEyeableItem(&first, &last);
    // At -60 the viewport covers 60 to 210: item 1 (50 to 100) to item 4 (200 to 250).
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 4);
    items[0]->SetVisible(0, 0);
    list->GetEyeableItem(&first, &last);
    // With item 0 hidden the indexes count only the visible items, so the same items read as 0 to
    // 3.
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 3);
    list->SetContentPos(0, -5000);
    list->GetEyeableItem(&first, &last);
    // Far past the content no item is shown, and both answers are -1.
    EXPECT_EQ(first, -1);
    EXPECT_EQ(last, -1);
}

TEST_F(ListViewTest, StartEdgeReportsEveryPixelOrEachChangeOnce) {
    for (bool perPixel : {true, false}) {
        page.script.calls.clear();
        CSpriteListView* list = MakeList("0,0,100,150");
        // The same edge handler is tried as OnOverHead, which reports every pixel, and as
        // OnOverStart, which reports each change once.
        list->SetProperty(perPixel ? "OnOverHead" : "OnOverStart", "Edge", 0);
        list->SetProperty("OnAtStart", "AtStart", 0);
        list->SetProperty("OnAtBody", "AtBody", 0);
        AddItems(list, {100, 100, 100});
        Finish(list);
        list->Layout(0, nullptr);
        // Past the start each move of 2 gains only 1, so five moves leave the content at 5.
        for (int i = 0; i < 5; ++i) list->MoveList(0, 2, kListMoveInvalidate, 0, nullptr, 0);
        EXPECT_EQ(list->m_contentY, 5);
        if (perPixel) {
            EXPECT_EQ(CallsOf("Edge"),
                      (std::vector<std::vector<int64_t>>{{0}, {1}, {2}, {3}, {4}, {5}}));
            EXPECT_TRUE(CallsOf("AtStart").empty());
        } else {
            EXPECT_EQ(CallsOf("Edge").size(), 1u);
            EXPECT_EQ(CallsOf("AtStart").size(), 1u);  // the first layout
        }
        // Back over the start into the body.
        list->MoveList(0, -30, kListMoveInvalidate, 0, nullptr, 0);
        EXPECT_EQ(list->m_edgeZone, kListEdgeBody);
        // The body event comes only in the per-change mode.
        EXPECT_EQ(CallsOf("AtBody").size(), perPixel ? 0u : 1u);
        delete list;
    }
}

TEST_F(ListViewTest, MoveListReportsEachMoveWithItsDelta) {
    CSpriteListView* list = MakeList("0,0,100,150", {{"OnMoveList", "Moved"}});
    AddItems(list, {100, 100, 100});
    Finish(list);
    // MoveList returns the move it applied, and the content range here is 0 to -150. With the
    // fourth argument 1 a move of -400 stops at the end, -110 from -40; at the end a further -10
    // applies nothing.
    EXPECT_EQ(list->MoveList(0, -40, kListMoveInvalidate, 1, nullptr, 1), -40);
    EXPECT_EQ(list->MoveList(0, -400, kListMoveInvalidate, 1, nullptr, 0), -110);  // clamped
    EXPECT_EQ(list->MoveList(0, -10, kListMoveInvalidate, 1, nullptr, 0), 0);
    // With the fourth argument 0 the content may pass the end, but each move there counts half, so
    // -40 gives -20 to -170.
    EXPECT_EQ(list->MoveList(0, -40, kListMoveInvalidate, 0, nullptr, 0),
              -20);  // half past the end
    EXPECT_EQ(list->MoveList(0, 60, kListMoveInvalidate, 0, nullptr, 0), 60);
    // The move that applied nothing has no call; each call carries the applied delta, the new
    // offset and the last argument passed to MoveList.
    EXPECT_EQ(CallsOf("Moved"),
              (std::vector<std::vector<int64_t>>{
                  {-40, -40, 1}, {-110, -150, 0}, {-20, -170, 0}, {60, -110, 0}}));
    // The last call to the page was of the form "Params".
    EXPECT_EQ(page.script.calls.back().form, "Params");
    // A move across the axis is no move.
    EXPECT_EQ(list->MoveList(30, 0, kListMoveInvalidate, 0, nullptr, 0), 0);
}

// The index the list keeps follows changes it is not told about.
TEST_F(ListViewTest, ItemsAddedMovedOrDeletedBehindItsBack) {
    CSpriteListView* list = MakeList(RectText(0, 0, kW, kH));
    std::vector<CSpriteListItem*> items =
        AddItems(list, {20, 20, 20}, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF});
    Finish(list);
    Draw();
    // Items 0 to 2 fill rows 0 to 60, 20 each, so row 25 is the green item 1.
    EXPECT_EQ(SoftAt(1, 25), 0xFF00FF00u);
    // Added through the element base: counted, drawn where it is.
    CSpriteListItem* added = AddItem(list, kW, 8, {}, 0xFFFFFF00);
    Finish(added);
    added->SetRect(0, 40, kW, 8);
    EXPECT_EQ(list->GetListItemCount(), 4);
    Draw();
    EXPECT_EQ(SoftAt(1, 44), 0xFFFFFF00u);
    // Moved by a script: drawn at the new place.
    items[1]->SetRect(0, 200, kW, 20);
    Draw();
    // With item 1 moved to 200, row 25 shows the backdrop colour instead of green.
    EXPECT_EQ(SoftAt(1, 25), 0xFF404040u);
    // Deleted outright: never touched again.
    delete items[0];
    Draw();
    Frame();
    EXPECT_EQ(list->GetListItemCount(), 3);
    EXPECT_EQ(SoftAt(1, 5), 0xFF404040u);
    page.Tap(5, 5);
    list->Adjust();
    EXPECT_EQ(list->GetListItem(0), items[1]);
    // After the restack the moved item 1 is first and back at 0.
    EXPECT_EQ(items[1]->m_rect.y, 0);
}

// What a list shows and answers after a step: its items with their
// indexes and rectangles, the content length and the viewport, the slider,
// the shown items, the children the index singles out, and the pixels.
// Elements are named by the order they were made in.
struct ListState {
    // items holds the index of each list item in the order the elements were made; indexes holds
    // each made element's answer to GetItemIndex, or -2 once it is deleted.
    std::vector<int64_t> items, indexes;
    std::vector<std::string> rects;
    int64_t contentLength = 0, track = 0, sliderAt = 0, sliderLength = 0, first = 0, last = 0;
    // Made-order numbers of the near child and the mushroom items from the list's index, -1 when
    // none.
    int64_t nearChild = -1;
    std::vector<int64_t> mushrooms;
    std::string viewport;
    std::vector<uint8_t> pixels;
    bool operator==(const ListState& o) const {
        return items == o.items && indexes == o.indexes && rects == o.rects &&
               contentLength == o.contentLength && track == o.track && sliderAt == o.sliderAt &&
               sliderLength == o.sliderLength && first == o.first && last == o.last &&
               nearChild == o.nearChild && mushrooms == o.mushrooms && viewport == o.viewport &&
               pixels == o.pixels;
    }
};

// A rectangle as the same "x,y,w,h" text the tests use in markup.
std::string Text(const CanvasRect& r) {
    return RectText(r.x, r.y, r.w, r.h);
}

// Adding items one at a time puts each on the end of the stack the last
// restack made; clearing takes the items out and restacks once. Every step
// must leave what a restack after each single change (as items were added
// and cleared before) leaves.
TEST_F(ListViewTest, AppendingAndClearingLeaveWhatARestackPerChangeLeaves) {
    // An 8 pixel slider with coloured ends, so the slider's place and length show in the pixels as
    // well as in its numbers.
    std::vector<uint32_t> slider(8, 0xFFF0F0F0);
    slider[0] = slider[7] = 0xFFC08000;
    page.env.Put(u"MODULE:\\app\\slider.png", listtest::StripePng(slider, 4, true));
    struct Run {
        std::vector<CBaseSprite*> made;
        std::vector<ListState> states;
    };
    // An element's number in the order the run made it, or -1 for anything the run did not make,
    // such as null.
    const auto id = [](const Run& run, const CBaseSprite* e) -> int64_t {
        for (size_t i = 0; i < run.made.size(); ++i)
            if (run.made[i] == e) return static_cast<int64_t>(i);
        return -1;
    };
    const auto stateOf = [&](CSpriteListView* list, const Run& run) {
        ListState s;
        for (int64_t i = 0; i < list->GetListItemCount(); ++i)
            s.items.push_back(id(run, list->GetListItem(i)));
        for (CBaseSprite* e : run.made) {
            // Deleted elements are only compared by address and never dereferenced; they read as
            // -2 and "gone".
            const bool live = page.state()->IsLiveSprite(e);
            s.indexes.push_back(live ? list->GetItemIndex(e) : -2);
            s.rects.push_back(live ? Text(e->m_rect) : "gone");
        }
        s.contentLength = list->m_contentLength;
        s.track = list->m_trackLength;
        s.sliderAt = list->m_barGeometry[kBarSlider].position;
        s.sliderLength = list->m_barGeometry[kBarSlider].length;
        list->GetEyeableItem(&s.first, &s.last);
        s.viewport = Text(list->m_rect);
        // The index fields and the pixels are read after the draw.
        Draw();
        s.nearChild = id(run, list->m_index.nearChild);
        for (size_t i : list->m_index.mushroomItems)
            s.mushrooms.push_back(id(run, list->m_index.items[i].child));
        s.pixels = SoftPixels();
        return s;
    };
    // Each new item takes the next colour, and both ways reset it, so the same item gets the same
    // colour in both runs and the pixels compare.
    uint32_t color = 0xFF102030;
    // A new item of the given length along the axis, filled.
    const auto newItem = [&](Run& run, CSpriteListView* list,
                             int64_t length) -> CSpriteListItem* {
        auto* item = static_cast<CSpriteListItem*>(CSpriteListItem::Create(page.state()));
        const bool horizontal = list->IsHorizontal();
        // Across the axis an item is 40 wide in a vertical list or 30 tall in a horizontal one.
        const int64_t w = horizontal ? length : 40, h = horizontal ? 30 : length;
        item->SetRect(0, 0, w, h);
        color += 0x00231507;
        // The fill is inset by one pixel on each side, so item edges show in the pixels.
        AddFill(color, RectText(1, 1, w - 2, h - 2), item);
        Finish(item);
        run.made.push_back(item);
        return item;
    };
    // Each step is one or more changes, the list looked at after the last.
    const std::vector<std::vector<std::string>> kSteps = {
        {"add 9"}, {"add 14", "add 6"}, {"insert 1 at 1"}, {"add 11"},
        {"remove the second", "add 7"}, {"no item"}, {"add 12"},
        {"resize the first", "add 8"}, {"delete the third", "add 13"}, {"near and mushroom"},
        {"add 5"}, {"delete the last", "add 9"}, {"add 3", "delete the last", "add 4"},
        {"scroll", "add 30"}, {"add 20"}, {"clear"}, {"add 10", "add 16"}, {"clear", "clear"},
        {"add 4"}};
    for (bool horizontal : {false, true}) {
        for (bool fit : {false, true}) {
            Run runs[2];
            for (int way = 0; way < 2; ++way) {
                // way 0 appends and clears in one step; way 1 restacks after
                // each single change.
                Run& run = runs[way];
                color = 0xFF102030;
                listtest::ElementAttributes attributes{{"scroll", "show"},
                                             {"scrollbar_slider", "MODULE:\\app\\slider.png,1,6"}};
                if (horizontal) attributes.push_back({"direction", "horizontal"});
                CSpriteListView* list = MakeList(RectText(2, 3, 50, 40), attributes);
                if (fit) list->m_flags |= kListViewFitContent;
                Finish(list);
                // Way 0 uses AddItem, which puts the item on the end of the stack; way 1 adds a
                // plain child and restacks at once, the reference result.
                const auto add = [&](CBaseSprite* item) {
                    if (way == 0) {
                        EXPECT_EQ(list->AddItem(item), 1);
                    } else {
                        EXPECT_NE(list->AddChild(item), nullptr);
                        list->Adjust();
                    }
                };
                const auto liveItem = [&](int64_t n) -> CBaseSprite* {
                    return list->GetListItem(n);
                };
                for (const std::vector<std::string>& step : kSteps) {
                    for (const std::string& s : step) {
                    if (s.rfind("add ", 0) == 0) {
                        add(newItem(run, list, std::stoll(s.substr(4))));
                    } else if (s == "insert 1 at 1") {
                        list->InsertItem(1, newItem(run, list, 10));
                    } else if (s == "remove the second") {
                        // The item is taken out through the list and then freed.
                        CBaseSprite* second = liveItem(1);
                        list->RemoveItem(second);
                        delete second;
                    } else if (s == "no item") {
                        // A fill that is not a list item, added straight to the list; it is
                        // recorded so its index (-1) and rectangle are compared too.
                        CBaseSprite* fill = AddFill(0xFF00FFFF, RectText(4, 4, 5, 5), list);
                        run.made.push_back(fill);
                    } else if (s == "resize the first") {
                        CBaseSprite* first = liveItem(0);
                        // Grown by 3 each way behind the list's back, with no restack.
                        first->SetRect(first->m_rect.x, first->m_rect.y, first->m_rect.w + 3,
                                       first->m_rect.h + 3);
                    } else if (s == "delete the third") {
                        // Freed without telling the list.
                        delete liveItem(2);
                    } else if (s == "near and mushroom") {
                        CSpriteListItem* item = newItem(run, list, 6);
                        // The near and mushroom item gives the index entries to report.
                        item->SetNear(1);
                        item->m_flags |= kSpriteFlagMushroom;
                        add(item);
                    } else if (s == "delete the last") {
                        delete liveItem(list->GetListItemCount() - 1);
                    } else if (s == "scroll") {
                        list->MoveList(horizontal ? -15 : 0, horizontal ? 0 : -15,
                                       kListMoveInvalidate, 1, nullptr, 0);
                    } else if (s == "clear") {
                        // Way 0 takes all items out in one call, which hands back what it removed
                        // for freeing; way 1 removes the list items one by one and leaves other
                        // children.
                        if (way == 0) {
                            std::vector<CBaseSprite*> removed;
                            list->RemoveAllItems(&removed);
                            for (CBaseSprite* e : removed) delete e;
                        } else {
                            for (CBaseSprite* c = list->m_firstChild; c;) {
                                // The next sibling is read first, since removing and freeing c
                                // unlinks it.
                                CBaseSprite* next = c->m_nextSibling;
                                if (CSpriteListItem::AsListItem(c)) {
                                    list->RemoveItem(c);
                                    delete c;
                                }
                                c = next;
                            }
                        }
                    }
                    }
                    // One state per step, taken after the step's last change.
                    run.states.push_back(stateOf(list, run));
                }
                delete list;
            }
            // Both ways ran the same steps and so must hold the same number of states.
            ASSERT_EQ(runs[0].states.size(), runs[1].states.size());
            for (size_t i = 0; i < runs[0].states.size(); ++i) {
                EXPECT_TRUE(runs[0].states[i] == runs[1].states[i])
                    << (horizontal ? "horizontal" : "vertical") << (fit ? ", fitting" : "")
                    << ", after step " << i << " (" << kSteps[i].front() << "...)";
            }
        }
    }
}

// The combo box item, made from its tag as the page loader makes it, is a
// list item: the list counts and stacks it and takes it for an item.
TEST_F(ListViewTest, AComboBoxItemMadeFromItsTagIsAListItem) {
    CSpriteListView* list = MakeList("0,0,100,150", {{"OnMoveList", "Moved"}});
    CBaseSprite* row = nullptr;
    // Searches the class table for the "combobox-item" tag and makes the element with that entry's
    // factory; if no entry matches, row stays null and the assertion fails.
    for (int i = 0; i < kSpriteClassCount; ++i) {
        const SpriteClassTableEntry* entry = SpriteClassTable_At(i);
        if (std::string(entry->tag) == "combobox-item") row = entry->factory(page.state());
    }
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(row->IsKindOf("CSpriteListItem"));
    EXPECT_EQ(static_cast<CBaseSprite*>(CSpriteListItem::AsListItem(row)), row);
    row->SetRect(0, 0, 100, 40);
    EXPECT_EQ(list->AddItem(row), 1);
    std::vector<CSpriteListItem*> items = AddItems(list, {50});
    items[0]->SetProperty("OnStatusChanged", "Status", 0);
    Finish(list);
    EXPECT_EQ(list->GetListItemCount(), 2);
    EXPECT_EQ(list->GetItemIndex(row), 0);
    // The combo box item counts as index 0, 40 long, so the next item stacks at 40.
    EXPECT_EQ(items[0]->m_rect.y, 40);
    // Only the second item has a status handler; it hears 1 as it becomes current and 0 as the
    // combo box item takes over.
    EXPECT_EQ(list->SetCurItem(1, 0), 1);
    EXPECT_EQ(list->SetCurItem(0, 0), 1);
    EXPECT_EQ(CallsOf("Status"), (std::vector<std::vector<int64_t>>{{1}, {0}}));
    // Expanding the combo box item and tapping inside it must leave no item being dragged after
    // the draw.
    list->ExpandItem(row, 1);
    page.Tap(10, 10);
    Draw();
    EXPECT_EQ(CSpriteListView::GetDraggedItem(), nullptr);
}

}  // namespace
