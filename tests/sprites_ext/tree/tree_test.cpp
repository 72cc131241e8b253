// The tree: items laid out in each of the three directions with their heads
// centred over or beside their children, state children that follow the
// press, the selection, the expansion and enabling, single and multiple
// selection by taps with OnSelect, a deleted selection never reported, the
// content dragged inside the tree only as far as it is larger than the
// tree (OnMoveTree), and the connecting lines drawn from pictures or as
// grey bars.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "graphics/core/engine_state.h"
#include "platform/containers/array.h"
#include "sprites/services/sprite_scale.h"
#include "sprites_ext/listview/list_fixture.h"
#include "sprites_ext/tree/sprite_tree.h"
#include "sprites_ext/tree/sprite_tree_item.h"

namespace {

using listtest::RectText;
using listtest::StripePng;
using testsupport::ElementAttributes;

class TreeTest : public listtest::ListFixture {
protected:
    void TearDown() override {
        Sprite_ResetScale();
        ListFixture::TearDown();
    }
    CSpriteTree* MakeTree(const std::string& rect, ElementAttributes more = {}) {
        ElementAttributes attributes{{"name", "tree"}, {"rect", rect.c_str()}};
        for (const auto& a : more) attributes.push_back(a);
        return static_cast<CSpriteTree*>(Add(CSpriteTree::Create, attributes));
    }
    // An item of w x h under parent; with a fill colour its head is filled.
    CSpriteTreeItem* MakeItem(CBaseSprite* parent, int64_t w, int64_t h,
                              ElementAttributes more = {}, uint32_t fill = 0) {
        const std::string rect = RectText(0, 0, w, h);
        ElementAttributes attributes{{"rect", rect.c_str()}};
        for (const auto& a : more) attributes.push_back(a);
        auto* item =
            static_cast<CSpriteTreeItem*>(Add(CSpriteTreeItem::Create, attributes, parent));
        if (fill) AddFill(fill, rect, item);
        return item;
    }
    // A head w x h, expanded, with children of the given sizes; built whole.
    CSpriteTreeItem* Family(CBaseSprite* parent, int64_t w, int64_t h,
                            const std::vector<std::pair<int64_t, int64_t>>& children,
                            uint32_t fill = 0) {
        CSpriteTreeItem* head = MakeItem(parent, w, h, {{"expand", "true"}}, fill);
        for (const auto& size : children)
            Finish(MakeItem(head, size.first, size.second, {}, fill ? fill ^ 0x00FFFF00 : 0));
        Finish(head);
        return head;
    }
};

TEST_F(TreeTest, NormalDirectionIndentsTheChildrenUnderTheHead) {
    CSpriteTree* tree = MakeTree("0,0,300,300", {{"offset", "10,10"}});
    CSpriteTreeItem* head = Family(tree, 100, 30, {{80, 30}, {80, 30}});
    CSpriteTreeItem* second = Family(tree, 50, 20, {});
    Finish(tree);
    EXPECT_EQ(head->m_rect.w, 100);
    EXPECT_EQ(head->m_rect.h, 110);
    auto* first = static_cast<CSpriteTreeItem*>(head->m_firstChild);
    auto* next = static_cast<CSpriteTreeItem*>(first->m_nextSibling);
    EXPECT_EQ(first->m_rect.x, 10);
    EXPECT_EQ(first->m_rect.y, 40);
    EXPECT_EQ(next->m_rect.x, 10);
    EXPECT_EQ(next->m_rect.y, 80);
    // Top-level items stack with the gap; the content counts one gap more.
    EXPECT_EQ(second->m_rect.y, 120);
    EXPECT_EQ(tree->m_contentW, 100);
    EXPECT_EQ(tree->m_contentH, 150);

    head->SetProperty("expand", "false", 1);
    tree->Layout(0, nullptr);
    EXPECT_EQ(head->m_rect.w, 100);
    EXPECT_EQ(head->m_rect.h, 30);
    EXPECT_EQ(first->m_rect.y, 40);  // kept, clipped away
    EXPECT_EQ(second->m_rect.y, 40);

    // Gaps are page units, turned into pixels by the next layout.
    Sprite_SetScale(1.5f);
    tree->SetProperty("offset", "10,5", 1);
    tree->Layout(0, nullptr);
    EXPECT_EQ(tree->m_scaledGapX, 15);
    EXPECT_EQ(tree->m_scaledGapY, 8);
}

TEST_F(TreeTest, HorizontalAndVerticalCentreTheHeadOnItsChildren) {
    CSpriteTree* tree = MakeTree("0,0,300,300", {{"offset", "10,10"}, {"direction", "vertical"}});
    CSpriteTreeItem* head = Family(tree, 60, 20, {{40, 20}, {40, 20}, {40, 20}});
    Finish(tree);
    EXPECT_EQ(head->m_rect.w, 140);
    EXPECT_EQ(head->m_rect.h, 50);
    EXPECT_EQ(head->m_offsetX, 40);
    EXPECT_EQ(head->m_offsetY, 0);
    const int64_t xs[] = {-40, 10, 60};
    int i = 0;
    for (CBaseSprite* c = head->m_firstChild; c; c = c->m_nextSibling, ++i) {
        EXPECT_EQ(c->m_rect.x, xs[i]) << i;
        EXPECT_EQ(c->m_rect.y, 30) << i;
    }
    // Drawn moved by the head's offset, the first child starts at the
    // tree's left edge.
    int64_t sx = 0, sy = 0;
    head->m_firstChild->GetScreenPos(&sx, &sy);
    EXPECT_EQ(sx, 0);

    // "Vertical" is no direction: the comparison is exact.
    EXPECT_EQ(tree->SetProperty("direction", "Vertical", 1), 0);
    EXPECT_EQ(tree->Direction(), kTreeVertical);
    EXPECT_EQ(tree->SetProperty("direction", "horizontal", 1), 1);
    tree->Layout(0, nullptr);
    // Beside the head: c = 3 x 20 + 2 x 10 = 80 against a head of 20.
    EXPECT_EQ(head->m_rect.w, 60 + 10 + 40);
    EXPECT_EQ(head->m_rect.h, 80);
    EXPECT_EQ(head->m_offsetX, 0);
    EXPECT_EQ(head->m_offsetY, 30);
    EXPECT_EQ(head->m_firstChild->m_rect.x, 70);
    EXPECT_EQ(head->m_firstChild->m_rect.y, -30);
}

TEST_F(TreeTest, StateChildrenFollowPressSelectionExpansionAndEnabling) {
    CSpriteTree* tree = MakeTree("0,0,300,300", {{"multisel", "true"}});
    CSpriteTreeItem* item = MakeItem(tree, 100, 30,
                                     {{"normal", "n"},
                                      {"sel", "node:s"},
                                      {"disabled", "d"},
                                      {"open", "o"},
                                      {"close", "c"},
                                      {"autoselect", "true"},
                                      {"OnExpand", "Expanded"}});
    std::map<std::string, CBaseSprite*> kids;
    for (const char* name : {"n", "s", "d", "o", "c"})
        kids[name] = Add(CBaseSprite::Create, {{"name", name}, {"rect", "0,0,10,10"}}, item);
    Finish(item);
    Finish(tree);
    auto shown = [&]() {
        std::string out;
        for (const char* name : {"n", "s", "d", "o", "c"})
            if (kids[name]->m_flags & kSpriteFlagVisible) out += name;
        return out;
    };
    EXPECT_EQ(shown(), "nc");
    Down(10, 10);
    EXPECT_EQ(shown(), "sc");
    Up(10, 10);
    EXPECT_TRUE(item->IsSelected());
    EXPECT_EQ(shown(), "sc");
    item->SetProperty("expand", "true", 1);
    EXPECT_EQ(shown(), "so");
    EXPECT_EQ(page.script.calls.back().form, "SpriteBool");
    EXPECT_EQ(CallsOf("Expanded"), (std::vector<std::vector<int64_t>>{{1}}));
    EXPECT_EQ(item->GetProperty("expand", 0).value1, 1);
    item->SetProperty("expand", "true", 1);  // no change, no call
    item->SetProperty("expand", "false", 1);
    EXPECT_EQ(CallsOf("Expanded"), (std::vector<std::vector<int64_t>>{{1}, {0}}));
    item->SetEnable(0);
    EXPECT_EQ(shown(), "dc");
    item->SetEnable(1);
    EXPECT_EQ(item->Select(0), 1);
    EXPECT_EQ(shown(), "nc");
    // Without a tree nothing is selected.
    std::unique_ptr<CBaseSprite> loose(CSpriteTreeItem::Create(page.state()));
    EXPECT_EQ(static_cast<CSpriteTreeItem*>(loose.get())->Select(1), 0);
}

class TreeSelectTest : public TreeTest {
protected:
    void Build(const char* multi) {
        tree = MakeTree("0,0,300,300", {{"offset", "0,10"}, {"multisel", multi}});
        for (int i = 0; i < 3; ++i) {
            items.push_back(
                MakeItem(tree, 100, 30, {{"autoselect", "true"}, {"OnSelect", "Chosen"}}));
            Finish(items.back());
        }
        Finish(tree);
    }
    // A tap on the head of item i.
    void TapItem(int i) {
        const int64_t y = items[i]->m_rect.y + 15;
        Down(50, y);
        Up(50, y);
    }
    CSpriteTree* tree = nullptr;
    std::vector<CSpriteTreeItem*> items;
};

TEST_F(TreeSelectTest, SingleSelectionTogglesAndMoves) {
    Build("false");
    TapItem(0);
    EXPECT_EQ(tree->GetSelectedItem(), items[0]);
    EXPECT_EQ(ElementsOf("Chosen"), (std::vector<CBaseSprite*>{items[0]}));
    TapItem(0);
    EXPECT_EQ(tree->GetSelectedItem(), nullptr);
    EXPECT_FALSE(items[0]->IsSelected());
    EXPECT_EQ(page.Calls("Chosen"), 1);
    TapItem(0);
    TapItem(2);
    EXPECT_EQ(tree->GetSelectedItem(), items[2]);
    EXPECT_FALSE(items[0]->IsSelected());
    EXPECT_EQ(ElementsOf("Chosen"), (std::vector<CBaseSprite*>{items[0], items[0], items[2]}));
    // A release away from the head does not select.
    Down(50, items[1]->m_rect.y + 15);
    Up(250, 250);
    EXPECT_FALSE(items[1]->IsSelected());
    // An item of another tree is not taken.
    CSpriteTree* other = MakeTree("0,0,10,10");
    CSpriteTreeItem* stranger = MakeItem(other, 10, 10);
    tree->SelectItem(stranger, 1);
    EXPECT_FALSE(stranger->IsSelected());
    tree->SelectItem(nullptr, 1);
}

TEST_F(TreeSelectTest, MultipleSelectionListsEverySelectedItemInTreeOrder) {
    Build("true");
    TapItem(2);
    TapItem(0);
    EXPECT_TRUE(items[2]->IsSelected());
    EXPECT_EQ(page.Calls("Chosen"), 2);
    CPtrArray list(128);
    list.Add(tree);  // emptied first
    tree->GetSelectedItems(&list);
    ASSERT_EQ(list.GetSize(), 2);
    EXPECT_EQ(list.GetAt(0), items[0]);
    EXPECT_EQ(list.GetAt(1), items[2]);
    TapItem(2);
    EXPECT_EQ(page.Calls("Chosen"), 2);  // deselecting calls nothing
    tree->GetSelectedItems(&list);
    EXPECT_EQ(list.GetSize(), 1);
}

TEST_F(TreeSelectTest, ADeletedSelectionIsNotReported) {
    Build("false");
    TapItem(1);
    ASSERT_EQ(tree->GetSelectedItem(), items[1]);
    delete items[1];
    EXPECT_EQ(tree->GetSelectedItem(), nullptr);
    // Taken out of the tree first, then deleted: the live-element check
    // still keeps it from being reported.
    TapItem(2);
    ASSERT_EQ(tree->GetSelectedItem(), items[2]);
    tree->RemoveChild(items[2]);
    delete items[2];
    EXPECT_EQ(tree->GetSelectedItem(), nullptr);
    TapItem(0);
    EXPECT_EQ(tree->GetSelectedItem(), items[0]);
}

TEST_F(TreeTest, TheContentMovesOnlyAsFarAsItIsLargerThanTheTree) {
    CSpriteTree* tree = MakeTree("0,0,300,300", {{"offset", "10,10"}, {"OnMoveTree", "Moved"}});
    Family(tree, 100, 30, {{80, 30}, {80, 30}});
    Finish(tree);
    // A small tree cannot be dragged and leaves the move to its parent.
    Down(200, 200);
    EXPECT_EQ(page.root()->OnMouseMove(200, 170), 0);
    EXPECT_EQ(tree->m_scrollY, 0);
    Up(200, 170);
    EXPECT_TRUE(CallsOf("Moved").empty());

    tree->SetRect(0, 0, 60, 60);
    tree->Layout(0, nullptr);
    Down(30, 50);
    EXPECT_EQ(page.root()->OnMouseMove(30, 48), 0);  // within the slop
    // The drag starts from where the finger was last seen.
    EXPECT_EQ(page.root()->OnMouseMove(30, 20), 1);
    EXPECT_EQ(tree->m_scrollY, -28);
    EXPECT_EQ(CallsOf("Moved"), (std::vector<std::vector<int64_t>>{{0, -28}}));
    // Left as far as the content goes (100 - 60), never right of 0.
    EXPECT_EQ(page.root()->OnMouseMove(-100, 19), 1);
    EXPECT_EQ(tree->m_scrollX, -40);
    EXPECT_EQ(page.root()->OnMouseMove(200, 19), 1);
    EXPECT_EQ(tree->m_scrollX, 0);
    EXPECT_EQ(page.root()->OnMouseMove(200, 100), 1);
    EXPECT_EQ(tree->m_scrollY, 0);
    // Down past the top: the move goes nowhere, the answer is 0.
    EXPECT_EQ(page.root()->OnMouseMove(200, 150), 0);
    EXPECT_EQ(tree->m_scrollY, 0);
    Up(200, 150);
    EXPECT_FALSE(tree->IsPressed());
    EXPECT_EQ(CBaseSprite::GetTailCaptureSprite(page.root()), nullptr);
}

TEST_F(TreeTest, AScrolledTreeReportsItsItemsWhereTheyAreDrawn) {
    CSpriteTree* tree = MakeTree("0,0,60,60", {{"offset", "10,10"}});
    CSpriteTreeItem* head = Family(tree, 100, 30, {{80, 30}, {80, 30}});
    Finish(tree);
    tree->ScrollBy(-20, -25, nullptr, nullptr);
    int64_t sx = 0, sy = 0;
    head->m_firstChild->GetScreenPos(&sx, &sy);
    EXPECT_EQ(sx, 10 - 20);
    EXPECT_EQ(sy, 40 - 25);
}

// ---- Pictures ----

class TreePictureTest : public TreeTest {
protected:
    void SetUp() override {
        TreeTest::SetUp();
        page.env.Put(u"MODULE:\\app\\h.png",
                     StripePng({0xFF20C0C0, 0xFF20C0C0, 0xFFC02080, 0xFFC02080}, 2, false));
        page.env.Put(u"MODULE:\\app\\v.png",
                     StripePng({0xFFE0A020, 0xFFE0A020, 0xFF2040E0, 0xFF2040E0}, 2, true));
    }
};

TEST_F(TreePictureTest, LinesInEachDirection) {
    struct Case {
        const char* direction;
        const char* offset;
        bool pictures;
        const char* reference;
    } cases[] = {
        {"normal", "6,3", false, "tree_normal_grey"},
        {"horizontal", "8,4", true, "tree_horizontal_pictures"},
        {"vertical", "6,8", false, "tree_vertical_grey"},
        {"vertical", "6,8", true, "tree_vertical_pictures"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reference);
        ElementAttributes attributes{
            {"direction", c.direction}, {"offset", c.offset}, {"leading-width", "2"}};
        if (c.pictures) {
            attributes.push_back({"h-leading", "MODULE:\\app\\h.png"});
            attributes.push_back({"v-leading", "MODULE:\\app\\v.png"});
        }
        CSpriteTree* tree = MakeTree(RectText(2, 2, 60, 44), attributes);
        CSpriteTreeItem* root = MakeItem(tree, 16, 6, {{"expand", "true"}}, 0xFFE04040);
        const uint32_t colors[3] = {0xFF40E040, 0xFF4040E0, 0xFFE0E040};
        for (int i = 0; i < 3; ++i) {
            CSpriteTreeItem* child = MakeItem(root, 10, 6, {{"expand", "true"}}, colors[i]);
            if (i == 1) Finish(MakeItem(child, 8, 6, {}, 0xFFE0E0E0));
            Finish(child);
        }
        Finish(root);
        Finish(tree);
        Draw();
        EXPECT_TRUE(Matches(c.reference));
        EXPECT_TRUE(DevicesAgree(0));
        delete tree;
    }
}

}  // namespace
