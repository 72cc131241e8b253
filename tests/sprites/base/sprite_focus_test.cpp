// Focus, key routing and key navigation: who hears a key, who gains and
// loses the focus, and where keys 7 to 10 move it through rows of items.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "graphics/core/engine_state.h"
#include "sprites/base/base_sprite.h"
#include "support/fake_sprite_script.h"

namespace {

using testsupport::FakeSpriteScript;
using Strings = std::vector<std::string>;

// An item that, like a button, lets keys it does not use pass (answers 0)
// and logs every key it hears.
class CKeyItem : public CBaseSprite {
public:
    CKeyItem(CEngineState* engine, const char* name, std::vector<std::string>* log)
        : CBaseSprite(engine), log(log) {
        AllocHandlerSlots();
        SetNameKey(name);
    }
    int OnKeyDown(int64_t key) override {
        log->push_back(Name() + " down " + std::to_string(key));
        return CBaseSprite::OnKeyDown(key);
    }
    int OnKeyUp(int64_t key) override {
        log->push_back(Name() + " up " + std::to_string(key));
        return 0;
    }
    int OnKeyLongPress(int64_t key) override {
        log->push_back(Name() + " long " + std::to_string(key));
        return CBaseSprite::OnKeyLongPress(key);
    }
    std::string Name() const { return m_name->text; }
    std::vector<std::string>* log;
};

class FocusTest : public ::testing::Test {
protected:
    FocusTest() {
        root->SetNameKey("root");
        root->m_script = script.host();
        state.m_pageRoot = root.get();
    }
    CKeyItem* Item(CBaseSprite* parent, const char* name, CanvasRect r) {
        auto* item = new CKeyItem(&state, name, &log);
        parent->AddChild(item);
        item->SetRect(r.x, r.y, r.w, r.h);
        return item;
    }
    CEngineState state;
    FakeSpriteScript script;
    std::unique_ptr<CBaseSprite> root{CBaseSprite::Create(&state)};
    std::vector<std::string> log;
};

// ---- Focus ----

TEST_F(FocusTest, MovingTheFocusTellsBothSidesAndTheirAncestors) {
    CBaseSprite* group = root->AddChild(CBaseSprite::Create(&state));
    group->SetNameKey("group");
    CKeyItem* a = Item(group, "a", {0, 0, 10, 10});
    CKeyItem* b = Item(root.get(), "b", {0, 0, 10, 10});
    for (CBaseSprite* e :
         {root.get(), group, static_cast<CBaseSprite*>(a), static_cast<CBaseSprite*>(b)}) {
        e->SetHandlerName(kHandlerOnSetFocus, "set");
        e->SetHandlerName(kHandlerOnLostFocus, "lost");
    }
    CBaseSprite::SetFocus(a);
    EXPECT_EQ(script.Lines(true), (Strings{"set@a 0,0", "set@group 0,0", "set@root 0,0"}));
    EXPECT_EQ(a->m_focus, a);
    EXPECT_EQ(a->m_focusRoot, nullptr);  // the navigation knows no page here

    script.calls.clear();
    CBaseSprite::SetFocus(b);
    EXPECT_EQ(script.Lines(true), (Strings{"lost@a 0,0", "lost@group 0,0", "lost@root 0,0",
                                           "set@b 0,0", "set@root 0,0"}));
    EXPECT_EQ(CBaseSprite::HasFocus(b), 1);
    EXPECT_EQ(CBaseSprite::HasFocus(a), 0);

    // Killing the focus of an element that lacks it changes nothing.
    script.calls.clear();
    CBaseSprite::KillFocus(a);
    EXPECT_TRUE(script.calls.empty());
    CBaseSprite::KillFocus(b);
    ASSERT_EQ(script.calls.size(), 1u);
    EXPECT_EQ(script.calls[0].values,
              (std::vector<int64_t>{reinterpret_cast<intptr_t>(root.get()), 0}));
    EXPECT_EQ(root->m_focus, nullptr);
}

TEST_F(FocusTest, AFocusedElementThatGoesAwayIsForgotten) {
    // Deep in the tree, so that only the root's pointer names it.
    CBaseSprite* group = root->AddChild(CBaseSprite::Create(&state));
    CKeyItem* a = Item(group, "a", {0, 0, 10, 10});
    CBaseSprite::SetFocus(a);
    delete a;
    EXPECT_EQ(CBaseSprite::HasFocus(root.get()), 0);
    EXPECT_EQ(root->OnKeyDown(3), 0);
    CKeyItem* b = Item(root.get(), "b", {0, 0, 10, 10});
    CBaseSprite::SetFocus(b);
    EXPECT_EQ(root->m_focus, b);
}

// A root's node that a script made on its own ("layouttype" set without
// attaching it to the tree) takes the cursor as a navigation root does: from
// the first item that builds a node under the root, and from the focus. An
// item that goes away leaves no cursor behind in it either.
TEST_F(FocusTest, ANodeMadeOnItsOwnForgetsTheCursorOfAnItemThatGoesAway) {
    auto* nav = new CBaseSprite::KeyList(root.get());
    nav->flags = static_cast<uint8_t>(nav->flags | 1);
    root->m_keyList = nav;
    CKeyItem* a = Item(root.get(), "a", {0, 0, 40, 40});
    a->SetProperty("layouttype", "3", 0);
    ASSERT_EQ(nav->cursor, a->m_keyList);
    delete a;
    EXPECT_EQ(nav->cursor, nullptr);

    CKeyItem* b = Item(root.get(), "b", {0, 0, 40, 40});
    CKeyItem* c = Item(root.get(), "c", {50, 0, 40, 40});
    b->SetProperty("layouttype", "3", 0);
    c->SetProperty("layouttype", "3", 0);
    ASSERT_EQ(nav->cursor, b->m_keyList);
    CBaseSprite::SetFocus(c);
    ASSERT_EQ(nav->cursor, c->m_keyList);
    delete c;
    EXPECT_EQ(nav->cursor, nullptr);
    EXPECT_EQ(root->m_keyList, nav);
}

// ---- Key routing ----

TEST_F(FocusTest, KeysReachTheFocusedElementAndItsHandlerOnce) {
    CKeyItem* a = Item(root.get(), "a", {0, 0, 10, 10});
    a->SetHandlerName(kHandlerOnKeyDown, "keyDown");
    a->SetHandlerName(kHandlerOnKeyUp, "keyUp");
    a->SetHandlerName(kHandlerOnKeyLongPress, "keyLong");
    CBaseSprite::SetFocus(a);
    script.calls.clear();

    script.SetResult("keyDown", 0);
    EXPECT_EQ(root->OnKeyDown(4), 0);
    EXPECT_EQ(root->OnKeyLongPress(4), 1);
    EXPECT_EQ(root->OnKeyUp(4), 1);
    EXPECT_EQ(log, (Strings{"a down 4", "a long 4", "a up 4"}));
    EXPECT_EQ(script.Lines(true), (Strings{"keyDown@a 4", "keyLong@a 4", "keyUp@a 4"}));

    // Nobody takes the key-up: the element still hears it only once.
    log.clear();
    script.SetResult("keyUp", 0);
    EXPECT_EQ(root->OnKeyUp(5), 0);
    EXPECT_EQ(log, (Strings{"a up 5"}));

    // Without a focus nothing is called.
    log.clear();
    script.calls.clear();
    CBaseSprite::KillFocus(a);
    script.calls.clear();
    EXPECT_EQ(root->OnKeyDown(4), 0);
    EXPECT_EQ(root->OnKeyUp(4), 0);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(script.calls.empty());
}

TEST_F(FocusTest, AnElementThatPassesTheFocusOnLetsTheNewHolderHearTheKey) {
    // Hands the focus to another element when a key comes up.
    class CPasser : public CKeyItem {
    public:
        using CKeyItem::CKeyItem;
        int OnKeyUp(int64_t key) override {
            CKeyItem::OnKeyUp(key);
            CBaseSprite::SetFocus(next);
            return 0;
        }
        CBaseSprite* next = nullptr;
    };
    auto* a = new CPasser(&state, "a", &log);
    root->AddChild(a);
    a->next = Item(root.get(), "b", {0, 0, 10, 10});
    CBaseSprite::SetFocus(a);
    root->OnKeyUp(5);
    EXPECT_EQ(log, (Strings{"a up 5", "b up 5"}));
    EXPECT_EQ(root->m_focus, a->next);
}

// ---- Key navigation ----

// Three rows of three items under a column; the rows are 50 pixels apart
// and the items of the last row sit at other x positions.
class NavigationTest : public FocusTest {
protected:
    NavigationTest() {
        root->SetProperty("layouttype", "1", 0);
        const int64_t xs[3][3] = {{0, 100, 200}, {0, 100, 200}, {10, 90, 180}};
        for (int r = 0; r < 3; ++r) {
            CBaseSprite* row = root->AddChild(CBaseSprite::Create(&state));
            row->SetNameKey(("row" + std::to_string(r)).c_str());
            row->SetRect(0, 50 * r, 300, 40);
            row->SetProperty("layouttype", "2", 0);
            rows[r] = row;
            for (int i = 0; i < 3; ++i) {
                const std::string name = "r" + std::to_string(r) + "i" + std::to_string(i);
                items[r][i] = Item(row, name.c_str(), {xs[r][i], 0, 40, 40});
                items[r][i]->SetProperty("layouttype", "3", 0);
            }
        }
        log.clear();
        script.calls.clear();
    }
    CBaseSprite* Cursor() const {
        return root->m_keyList && root->m_keyList->cursor ? root->m_keyList->cursor->element
                                                          : nullptr;
    }
    CBaseSprite* rows[3];
    CKeyItem* items[3][3];
};

TEST_F(NavigationTest, TheTreeFollowsTheLayoutTypes) {
    CBaseSprite::KeyList* nav = root->m_keyList;
    ASSERT_NE(nav, nullptr);
    EXPECT_EQ(nav->owner, root.get());
    EXPECT_EQ(nav->Kind(), 1);
    EXPECT_EQ(nav->Level(), 0);
    CBaseSprite::KeyList* row = nav->firstChild;
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->element, rows[0]);
    EXPECT_EQ(row->Level(), 1);
    EXPECT_EQ(row->nextSibling->element, rows[1]);
    EXPECT_EQ(row->firstChild->element, items[0][0]);
    EXPECT_EQ(row->firstChild->Level(), 2);
    EXPECT_TRUE(row->firstChild->Navigable());
    // The first item became the cursor and, on the page on screen, the focus.
    EXPECT_EQ(Cursor(), items[0][0]);
    EXPECT_EQ(root->m_focus, items[0][0]);
}

TEST_F(NavigationTest, KeysMoveAlongRowsAndToTheNearestItemOfTheNextRow) {
    CBaseSprite::SetFocus(items[1][1]);
    EXPECT_EQ(Cursor(), items[1][1]);

    // Row below: of x 10, 90 and 180 the nearest to 100 is 90.
    EXPECT_EQ(root->OnKeyUp(10), 0);
    EXPECT_EQ(Cursor(), items[2][1]);
    EXPECT_EQ(root->m_focus, items[2][1]);
    EXPECT_EQ(root->m_keyList->previousCursor->element, items[1][1]);
    // The item heard the key once before the move.
    EXPECT_EQ(log, (Strings{"r1i1 up 10"}));

    root->OnKeyUp(8);
    EXPECT_EQ(Cursor(), items[2][2]);
    // The end of a row and the last row stop the cursor.
    root->OnKeyUp(8);
    EXPECT_EQ(Cursor(), items[2][2]);
    root->OnKeyUp(10);
    EXPECT_EQ(Cursor(), items[2][2]);

    // Row above from x 180: of 0, 100 and 200 the nearest is 200.
    root->OnKeyUp(9);
    EXPECT_EQ(Cursor(), items[1][2]);
    root->OnKeyUp(7);
    EXPECT_EQ(Cursor(), items[1][1]);
    root->OnKeyUp(9);
    EXPECT_EQ(Cursor(), items[0][1]);
    root->OnKeyUp(9);
    EXPECT_EQ(Cursor(), items[0][1]);
}

TEST_F(NavigationTest, KeysOutsideNavigationModeMoveNothing) {
    state.m_keyNavMode = 0;
    root->OnKeyUp(8);
    EXPECT_EQ(Cursor(), items[0][0]);
    state.m_keyNavMode = 1;
    root->OnKeyUp(8);
    EXPECT_EQ(Cursor(), items[0][1]);
}

TEST_F(NavigationTest, WithoutAFocusTheFirstItemBecomesTheCursor) {
    CBaseSprite::KillFocus(items[0][0]);
    EXPECT_EQ(Cursor(), nullptr);
    root->OnKeyUp(8);
    EXPECT_EQ(Cursor(), items[0][1]);
}

TEST_F(NavigationTest, AnItemThatGoesAwayLeavesNoCursorBehind) {
    CBaseSprite::SetFocus(items[1][1]);
    rows[1]->RemoveChild(items[1][1]);
    delete items[1][1];
    EXPECT_EQ(root->m_keyList->cursor, nullptr);
    // The next key finds the first item again.
    root->OnKeyUp(10);
    EXPECT_EQ(Cursor(), items[1][0]);
    // A whole row going away unhooks its items from the tree.
    root->RemoveChild(rows[2]);
    delete rows[2];
    root->OnKeyUp(10);
    EXPECT_EQ(Cursor(), items[1][0]);
}

TEST_F(NavigationTest, ALayoutTypeClearedLaterStillTakesItsNodeAlong) {
    items[0][2]->SetProperty("layouttype", "0", 0);
    EXPECT_EQ(items[0][2]->GetKeyNavKind(), 0);
    CBaseSprite::SetFocus(items[0][1]);
    rows[0]->RemoveChild(items[0][2]);
    delete items[0][2];
    // The row ends at the second item now.
    root->OnKeyUp(8);
    EXPECT_EQ(Cursor(), items[0][1]);
}

}  // namespace
