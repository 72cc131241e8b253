// The grid list's pages, current item and keys, item operations and
// layouts: columns and lines never below one, paging that shows one page,
// the direction keys through the grid with the edge event, insertion at
// clamped places, and the four layouts with their references.
#include <gtest/gtest.h>

#include <memory>

#include "graphics/core/engine_state.h"
#include "sprites_ext/grid_list/grid_fixture.h"

namespace {

using gridtest::ElementAttributes;
using gridtest::GridFixture;
using gridtest::RectText;

class GridListTest : public GridFixture {};

TEST_F(GridListTest, ColumnsAndLinesBelowTwoAreOneAndPagingShowsOnePage) {
    CSpriteList* grid = MakeGrid("0,0,300,100", {{"col", "0"}, {"line", "-3"}});
    EXPECT_EQ(grid->GetColCount(), 1);
    EXPECT_EQ(grid->GetLineCount(), 1);
    EXPECT_EQ(grid->GetItemPerPage(), 1);
    ASSERT_NE(grid->m_layout, nullptr);
    EXPECT_EQ(grid->m_layout->columns, 1);

    grid->SetProperty("col", "3", 0);
    grid->SetProperty("line", "2", 0);
    EXPECT_EQ(grid->m_layout->columns, 3);
    EXPECT_EQ(grid->m_layout->rows, 2);
    std::vector<CSpriteListItem*> items = AddGridItems(grid, 10, 20, 20);
    Finish(grid);
    ASSERT_EQ(grid->GetItemCount(), 10);
    // The first page at the end of the build.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ((items[i]->m_flags & kSpriteFlagVisible) != 0, i < 6) << i;

    EXPECT_EQ(grid->SetStartItem(6), 1);
    EXPECT_EQ(grid->GetStartItem(), 6);
    for (int i = 0; i < 10; ++i) {
        const bool shown = i >= 6;
        EXPECT_EQ((items[i]->m_flags & kSpriteFlagVisible) != 0, shown) << i;
        EXPECT_EQ((items[i]->m_flags & kSpriteFlagEnable) != 0, shown) << i;
    }
}

TEST_F(GridListTest, AutoAdjustPagingRelaysTheList) {
    CSpriteList* grid =
        MakeGrid("0,0,300,100", {{"col", "2"}, {"line", "1"}, {"auto-adjust", "true"}});
    std::vector<CSpriteListItem*> items = AddGridItems(grid, 5, 40, 20);
    Finish(grid);
    EXPECT_EQ(items[1]->m_rect.x, 40);
    grid->SetStartItem(2);
    // Items 2 and 3 moved into the first slots; the rest hidden.
    EXPECT_EQ(items[2]->m_rect.x, 0);
    EXPECT_EQ(items[3]->m_rect.x, 40);
    EXPECT_FALSE(items[0]->m_flags & kSpriteFlagVisible);
    EXPECT_FALSE(items[4]->m_flags & kSpriteFlagVisible);
    EXPECT_TRUE(items[3]->m_flags & kSpriteFlagVisible);
}

class GridKeysTest : public GridFixture {
protected:
    void SetUp() override {
        GridFixture::SetUp();
        grid = MakeGrid("0,0,300,300", {{"col", "3"}, {"line", "3"}, {"OnEdgeEvent", "Edge"}});
        items = AddGridItems(grid, 10, 20, 20);
        Finish(grid);
    }
    CSpriteList* grid = nullptr;
    std::vector<CSpriteListItem*> items;
};

TEST_F(GridKeysTest, DirectionKeysMoveThroughTheGridAndAskAtItsEdges) {
    struct Case {
        int64_t from;
        int64_t key;
        int edgeAnswer;
        int64_t to;
        int result;
        std::vector<std::vector<int64_t>> edges;
    } cases[] = {
        {5, 7, -1, 4, 1, {}},      // left inside the row (a move takes the key)
        {5, 9, -1, 2, 1, {}},      // up
        {5, 10, -1, 8, 1, {}},     // down
        {5, 8, -1, 6, 1, {{3}}},   // right from the last column: the next row's first
        {3, 7, -1, 2, 1, {{2}}},   // left from the first column: the row above's last
        {7, 10, -1, 7, 0, {{1}}},  // down past the last item is refused
        {1, 9, -1, 1, 0, {{0}}},   // up from the first row is refused
        {3, 7, 0, 3, 1, {{2}}},    // an edge handler that answers 0 takes the key
        {9, 8, -1, 9, 0, {}},      // right past the last item is refused
        {4, 11, -1, 4, 0, {}},     // not a direction key
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " key " + std::to_string(c.key));
        ASSERT_EQ(grid->SetCurItem(c.from), 1);
        page.script.calls.clear();
        page.script.SetResult("Edge", c.edgeAnswer);
        EXPECT_EQ(grid->OnKeyUp(c.key), c.result);
        EXPECT_EQ(grid->GetCurItem(), c.to);
        EXPECT_EQ(CallsOf("Edge"), c.edges);
    }
}

TEST_F(GridKeysTest, TheCurrentItemsStatusAndItsDefaultFocusNamedGrandchild) {
    page.script.SetResult("Edge", -1);
    for (CSpriteListItem* item : items) item->SetProperty("OnStatusChanged", "Status", 0);
    CBaseSprite* holder = Add(CBaseSprite::Create, {{"rect", "0,0,10,10"}}, items[4]);
    CBaseSprite* deep = Add(CBaseSprite::Create, {{"name", "deep"}, {"rect", "0,0,5,5"}}, holder);
    items[4]->SetProperty("defaultFocusName", "deep", 0);
    ASSERT_EQ(grid->SetCurItem(5), 1);
    page.script.calls.clear();
    // Key left: item 4 becomes current and its grandchild takes the focus.
    EXPECT_EQ(grid->OnKeyUp(7), 1);
    EXPECT_EQ(grid->GetCurItem(), 4);
    EXPECT_EQ(CBaseSprite::HasFocus(deep), 1);
    EXPECT_EQ(ElementsOf("Status"), (std::vector<CBaseSprite*>{items[5], items[4]}));
    EXPECT_EQ(CallsOf("Status"), (std::vector<std::vector<int64_t>>{{0}, {1}}));
    // Making the same item current again changes nothing.
    page.script.calls.clear();
    EXPECT_EQ(grid->SetCurItem(4), 1);
    EXPECT_TRUE(CallsOf("Status").empty());
    EXPECT_EQ(grid->SetCurItem(10), 0);
    // A name that is nowhere gives 0; an item without a name takes the
    // focus itself, which makes it current.
    items[4]->SetProperty("defaultFocusName", "nowhere", 0);
    EXPECT_EQ(grid->FocusCurItem(), 0);
    grid->SetCurItem(2);
    EXPECT_EQ(grid->FocusCurItem(), 0);
    EXPECT_EQ(CBaseSprite::HasFocus(items[2]), 1);
    CBaseSprite::SetFocus(items[7]);
    EXPECT_EQ(grid->GetCurItem(), 7);
}

TEST_F(GridListTest, ItemOperationsKeepTheCurrentIndexOnItsItem) {
    CSpriteList* grid = MakeGrid("0,0,300,100", {{"col", "4"}, {"current", "2"}});
    std::vector<CSpriteListItem*> items = AddGridItems(grid, 4, 20, 20);
    Finish(grid);
    ASSERT_EQ(grid->GetCurItem(), 2);
    auto* extra = static_cast<CSpriteListItem*>(CSpriteListItem::Create(page.state()));
    grid->AddChild(extra);
    EXPECT_EQ(grid->InsertItem(-1, extra), 0);
    EXPECT_EQ(grid->GetItemIndex(extra), -1);
    EXPECT_EQ(grid->InsertItem(100, extra), 1);
    EXPECT_EQ(grid->GetItemIndex(extra), 4);
    EXPECT_EQ(grid->GetItemCount(), 5);
    EXPECT_EQ(grid->InsertItem(0, extra), 0);  // listed once only
    EXPECT_EQ(grid->RemoveItem(extra), 1);
    EXPECT_EQ(grid->InsertItem(1, extra), 1);
    EXPECT_EQ(grid->GetCurItem(), 3);
    EXPECT_EQ(grid->GetItem(3), items[2]);
    EXPECT_EQ(grid->RemoveItem(items[0]), 1);
    EXPECT_EQ(grid->GetCurItem(), 2);
    EXPECT_EQ(grid->GetItem(2), items[2]);
    EXPECT_EQ(grid->GetItem(-1), nullptr);
    EXPECT_EQ(grid->GetItem(4), nullptr);
    EXPECT_EQ(grid->GetItemIndex(nullptr), -1);
    // Only the list's own children leave through it.
    CBaseSprite* stranger = Add(CSpriteListItem::Create, {{"rect", "0,0,5,5"}});
    EXPECT_EQ(grid->RemoveItem(stranger), 0);
    EXPECT_EQ(grid->RemoveItem(nullptr), 0);
    std::unique_ptr<CBaseSprite> plain(CBaseSprite::Create(page.state()));
    EXPECT_EQ(grid->AddListItem(plain.get()), 0);
    // An item deleted while listed leaves the array at once.
    delete items[3];
    EXPECT_EQ(grid->GetItemCount(), 3);
    EXPECT_EQ(grid->GetItemIndex(items[2]), 2);
    EXPECT_EQ(grid->GetCurItem(), 2);
}

// Clearing takes every item the list owns out of the array and the
// children at once; what is left must be what removing them one at a time,
// from the last to the first, leaves.
TEST_F(GridListTest, ClearingAtOnceLeavesWhatRemovingOneAtATimeLeaves) {
    for (int current : {-1, 0, 3, 6, 8}) {
        struct Made {
            CSpriteList* grid;
            std::vector<CBaseSprite*> elements;  // in the order made
            std::vector<CBaseSprite*> removed;
        } ways[2];
        for (int way = 0; way < 2; ++way) {
            Made& m = ways[way];
            CBaseSprite* holder = Add(CBaseSprite::Create, {{"rect", "0,0,5,5"}});
            m.grid = MakeGrid("0,0,300,100", {{"col", "3"}, {"line", "2"}});
            for (CSpriteListItem* item : AddGridItems(m.grid, 4, 20, 20)) m.elements.push_back(item);
            // An item held but not owned, a child item that is not listed,
            // a child that is no item.
            CBaseSprite* held = Add(CSpriteListItem::Create, {{"rect", "0,0,20,20"}}, holder);
            CBaseSprite* unlisted = CSpriteListItem::Create(page.state());
            CBaseSprite* plain = Add(CBaseSprite::Create, {{"rect", "0,0,5,5"}}, m.grid);
            Finish(m.grid);
            m.grid->InsertItem(2, held);
            m.grid->AddChild(unlisted);
            for (CSpriteListItem* item : AddGridItems(m.grid, 3, 20, 20)) {
                m.grid->AddListItem(item);
                m.elements.push_back(item);
            }
            for (CBaseSprite* e : {held, unlisted, plain}) m.elements.push_back(e);
            m.grid->SetCurItem(current);
            m.grid->m_current = current;
            CSpriteList::SetDraggedItem(CSpriteListItem::AsListItem(m.grid->GetItem(5)));
            if (way == 0) {
                m.grid->RemoveAllItems(&m.removed);
            } else {
                for (int64_t i = m.grid->GetItemCount() - 1; i >= 0; --i) {
                    CBaseSprite* item = m.grid->GetItem(i);
                    if (!m.grid->RemoveItem(item)) continue;
                    m.grid->RemoveChild(item);
                    m.removed.push_back(item);
                }
            }
            EXPECT_EQ(CSpriteList::GetDraggedItem(), nullptr);
        }
        const auto named = [](const Made& m, const CBaseSprite* e) {
            for (size_t i = 0; i < m.elements.size(); ++i)
                if (m.elements[i] == e) return static_cast<int64_t>(i);
            return int64_t{-1};
        };
        const auto listing = [&](const Made& m) {
            std::vector<int64_t> out;
            for (int64_t i = 0; i < m.grid->GetItemCount(); ++i)
                out.push_back(named(m, m.grid->GetItem(i)));
            out.push_back(-9);
            for (CBaseSprite* c = m.grid->m_firstChild; c; c = c->m_nextSibling)
                out.push_back(named(m, c));
            out.push_back(-9);
            for (CBaseSprite* e : m.removed) out.push_back(named(m, e));
            out.push_back(-9);
            for (CBaseSprite* e : m.removed) out.push_back(e->m_parent ? 1 : 0);
            out.push_back(-9);
            out.push_back(m.grid->GetCurItem());
            return out;
        };
        EXPECT_EQ(listing(ways[0]), listing(ways[1])) << "current " << current;
        EXPECT_EQ(ways[0].grid->GetItemCount(), 1) << "current " << current;
        for (Made& m : ways) {
            for (CBaseSprite* e : m.removed) delete e;
            delete m.grid;
        }
    }
}

// An item may be named by several grid lists' arrays (held by one, owned by
// another): whichever way it leaves them, its deletion leaves none naming it.
TEST_F(GridListTest, AnItemInSeveralArraysIsForgottenByEach) {
    CSpriteList* a = MakeGrid("0,0,300,100", {{"col", "4"}});
    CSpriteList* b = MakeGrid("0,0,300,100", {{"col", "4"}});
    Finish(a);
    Finish(b);
    CBaseSprite* holder = Add(CBaseSprite::Create, {{"rect", "0,0,5,5"}});
    const auto make = [&] {
        return Add(CSpriteListItem::Create, {{"rect", "0,0,20,20"}}, holder);
    };
    // Held by both, owned by a: deleted outright.
    CBaseSprite* x = make();
    EXPECT_EQ(a->AddListItem(x), 1);
    a->AddChild(x);
    EXPECT_EQ(b->InsertItem(0, x), 1);
    EXPECT_EQ(b->AddListItem(x), 0);  // listed once only
    // Held by both, then taken out of a and deleted.
    CBaseSprite* y = make();
    EXPECT_EQ(a->AddListItem(y), 1);
    a->AddChild(y);
    EXPECT_EQ(b->AddListItem(y), 1);
    // Held by a list that is deleted first, then by another.
    CBaseSprite* z = make();
    CSpriteList* c = MakeGrid("0,0,300,100");
    Finish(c);
    EXPECT_EQ(c->AddListItem(z), 1);
    EXPECT_EQ(b->AddListItem(z), 1);
    EXPECT_EQ(a->InsertItem(0, z), 1);
    EXPECT_EQ(b->GetItemCount(), 3);
    delete x;
    EXPECT_EQ(a->GetItemCount(), 2);
    EXPECT_EQ(b->GetItemCount(), 2);
    EXPECT_EQ(a->RemoveItem(y), 1);
    EXPECT_EQ(a->AddListItem(y), 1);  // back after leaving
    EXPECT_EQ(a->RemoveItem(y), 1);
    delete y;
    EXPECT_EQ(b->GetItemCount(), 1);
    EXPECT_EQ(b->GetItem(0), z);
    delete c;
    delete z;
    EXPECT_EQ(a->GetItemCount(), 0);
    EXPECT_EQ(b->GetItemCount(), 0);
}

TEST_F(GridListTest, DropModeTextsAreExactAndTimingsAreKept) {
    CSpriteList* grid = MakeGrid("0,0,300,100");
    EXPECT_EQ(grid->m_dropMode, kGridDropMove);
    EXPECT_EQ(grid->SetProperty("drop-mode", "swap", 0), 1);
    EXPECT_EQ(grid->m_dropMode, kGridDropSwap);
    for (const char* refused : {"Swap", "", "move ", "MOVE"}) {
        EXPECT_EQ(grid->SetProperty("drop-mode", refused, 0), 0) << refused;
        EXPECT_EQ(grid->m_dropMode, kGridDropSwap);
    }
    EXPECT_EQ(grid->SetProperty("drop-mode", "void", 0), 1);
    EXPECT_EQ(grid->m_dropMode, kGridDropVoid);
    grid->SetProperty("drag-trigger", "250", 0);
    grid->SetProperty("drop-trigger", "-5", 0);
    grid->SetProperty("drop-animate-delay", "99999999", 0);
    grid->SetProperty("offset", "7,3", 0);
    EXPECT_EQ(grid->m_dragTrigger, 250);
    EXPECT_EQ(grid->m_dropTrigger, 0);
    EXPECT_EQ(grid->m_dropAnimateDelay, 65535);
    EXPECT_EQ(grid->m_gapX, 7);
    EXPECT_EQ(grid->m_gapY, 3);

    grid->SetProperty("drag-bcopy", "true", 0);
    grid->SetProperty("no-adjust", "true", 0);
    std::unique_ptr<CBaseSprite> copy(grid->Clone());
    auto* list = CSpriteList::AsList(copy.get());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->m_dropMode, kGridDropVoid);
    EXPECT_EQ(list->m_dragTrigger, 250);
    EXPECT_EQ(list->m_gapX, 7);
    EXPECT_EQ(list->m_dragCopy, 1);
    EXPECT_EQ(list->m_noAdjust, 1);
    EXPECT_EQ(list->GetItemCount(), 0);
    EXPECT_EQ(list->m_dragState, kGridDragIdle);
}

// ---- Layouts ----

class GridLayoutTest : public GridFixture {
protected:
    // A list of the given type, each item w x h, laid out.
    std::vector<CSpriteListItem*> Build(const char* type, const std::string& rect, int n, int64_t w,
                                        int64_t h, ElementAttributes more = {}) {
        ElementAttributes attributes{{"type", type}};
        for (const auto& a : more) attributes.push_back(a);
        grid = MakeGrid(rect, attributes);
        std::vector<CSpriteListItem*> items = AddGridItems(grid, n, w, h);
        Finish(grid);
        grid->Layout(0, nullptr);
        return items;
    }
    static bool Shown(const CBaseSprite* item) {
        return (item->m_flags & kSpriteFlagVisible) && (item->m_flags & kSpriteFlagEnable);
    }
    CSpriteList* grid = nullptr;
};

TEST_F(GridLayoutTest, GridRowsOfColumnsWithGaps) {
    std::vector<CSpriteListItem*> items =
        Build("grid", "0,0,330,110", 8, 100, 50, {{"col", "3"}, {"line", "2"}, {"offset", "10,5"}});
    const int64_t x[] = {0, 110, 220, 0, 110, 220};
    const int64_t y[] = {0, 0, 0, 55, 55, 55};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(items[i]->m_rect.x, x[i]) << i;
        EXPECT_EQ(items[i]->m_rect.y, y[i]) << i;
        EXPECT_TRUE(Shown(items[i])) << i;
    }
    EXPECT_FALSE(Shown(items[6]));
    EXPECT_FALSE(Shown(items[7]));
    // From a later start the items before it are hidden too.
    grid->SetProperty("start", "3", 1);
    grid->Layout(0, nullptr);
    EXPECT_FALSE(Shown(items[2]));
    EXPECT_EQ(items[3]->m_rect.x, 0);
    EXPECT_EQ(items[7]->m_rect.y, 55);
    EXPECT_TRUE(Shown(items[7]));
}

TEST_F(GridLayoutTest, LineFlowStopsAtTheBottom) {
    std::vector<CSpriteListItem*> items = Build("line", "0,0,250,120", 6, 100, 50);
    const int64_t x[] = {0, 100, 0, 100};
    const int64_t y[] = {0, 0, 50, 50};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(items[i]->m_rect.x, x[i]) << i;
        EXPECT_EQ(items[i]->m_rect.y, y[i]) << i;
    }
    EXPECT_FALSE(Shown(items[4]));
    EXPECT_FALSE(Shown(items[5]));
    // A row is as high as the tallest item so far, and stays so.
    items[1]->SetRect(items[1]->m_rect.x, 0, 100, 60);
    grid->Layout(0, nullptr);
    EXPECT_EQ(items[2]->m_rect.y, 60);
    EXPECT_FALSE(Shown(items[4]));
}

TEST_F(GridLayoutTest, FallowSpreadsRowsAndCountsThePage) {
    std::vector<CSpriteListItem*> items = Build("fallow", "0,0,320,120", 8, 100, 50);
    const int64_t x[] = {5, 110, 215, 5, 110, 215};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(items[i]->m_rect.x, x[i]) << i;
    EXPECT_EQ(items[3]->m_rect.y, 50);
    EXPECT_FALSE(Shown(items[6]));
    EXPECT_EQ(grid->GetPrePageItemCount(), 6);

    // Without a height limit every item is placed; the last row of two
    // shares what is left of its width.
    Build("fallow2", "0,0,320,10", 8, 100, 50);
    EXPECT_EQ(grid->GetPrePageItemCount(), 0);
    CBaseSprite* last = grid->GetItem(7);
    EXPECT_TRUE(Shown(last));
    EXPECT_EQ(last->m_rect.y, 100);
    EXPECT_EQ(last->m_rect.x, 100 + 2 * 40);  // (320 - 200) / 3 = 40
    EXPECT_EQ(grid->GetItem(6)->m_rect.x, 40);
}

TEST_F(GridLayoutTest, UnknownTypesHideEverythingAndWideItemsEndTheFlow) {
    std::vector<CSpriteListItem*> items = Build("spiral", "0,0,320,120", 3, 100, 50);
    for (CSpriteListItem* item : items) EXPECT_FALSE(Shown(item));
    // An item wider than the list ends a flow instead of starting row
    // after row for it.
    items = Build("line", "0,0,50,120", 3, 100, 0);
    for (CSpriteListItem* item : items) EXPECT_FALSE(Shown(item));
    items = Build("fallow2", "0,0,50,120", 2, 100, 0);
    EXPECT_FALSE(Shown(items[0]));
}

TEST_F(GridLayoutTest, NoAdjustLeavesItemsAndExtendStyleGrowsTheList) {
    std::vector<CSpriteListItem*> items =
        Build("grid", "0,0,50,20", 3, 30, 20, {{"col", "3"}, {"extendstyle", "0033"}});
    EXPECT_EQ(grid->m_rect.w, 90);
    EXPECT_EQ(grid->m_rect.h, 20);
    items[2]->SetRect(7, 7, 30, 20);
    grid->SetProperty("no-adjust", "true", 0);
    grid->Layout(0, nullptr);
    EXPECT_EQ(items[2]->m_rect.x, 7);
}

TEST_F(GridLayoutTest, LayoutReferences) {
    struct Case {
        const char* type;
        const char* reference;
        int64_t w;
        ElementAttributes more;
    } cases[] = {
        {"grid", "grid_layout_grid", 14, {{"col", "3"}, {"line", "2"}, {"offset", "4,3"}}},
        {"line", "grid_layout_line", 14, {{"offset", "2,2"}}},
        // Three to a row, 12 left over: moved right by 3, 6 and 9.
        {"fallow", "grid_layout_fallow", 16, {{"offset", "0,2"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        delete grid;
        Build(c.type, RectText(2, 2, 60, 44), 9, c.w, 12, c.more);
        Draw();
        EXPECT_TRUE(Matches(c.reference));
        EXPECT_TRUE(DevicesAgree(0));
    }
}

}  // namespace
