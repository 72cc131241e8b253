// The combo box: its list sized by "dragdown-rc" and shrunk to short
// content, opened below the button or above it near the screen's bottom
// (never above the top), rows chosen by a tap and not by a drag, the list
// closed by a tap anywhere else with OnSelectChanged every time, rows marked
// by child names or by attribute lists, keys swallowed, copies that own
// their own list, and the pictures of the open list below and above.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "graphics/core/engine_state.h"
#include "platform/port/objc_bridge.h"
#include "sprites/label/sprite_label.h"
#include "sprites_ext/combobox/sprite_combobox.h"
#include "sprites_ext/combobox/sprite_combobox_item.h"
#include "sprites_ext/listview/list_fixture.h"

namespace {

using listtest::RectText;

std::string RectText(const CanvasRect& r) {
    return RectText(r.x, r.y, r.w, r.h);
}
using testsupport::ElementAttributes;

int g_screenHeight = 480;
int ScreenHeight() {
    return g_screenHeight;
}

class ComboBoxTest : public listtest::ListFixture {
protected:
    void SetUp() override {
        ListFixture::SetUp();
        saved_ = ObjC();
        ObjCBridge bridge = saved_;
        bridge.GetScreenHeight = ScreenHeight;
        ObjC_Install(bridge);
        g_screenHeight = 480;
    }
    void TearDown() override {
        ObjC_Install(saved_);
        ListFixture::TearDown();
    }

    CSpriteComboBox* MakeCombo(const std::string& rect, ElementAttributes more = {}) {
        ElementAttributes attributes{
            {"name", "combo"}, {"rect", rect.c_str()}, {"OnSelectChanged", "Changed"}};
        for (const auto& a : more) attributes.push_back(a);
        return static_cast<CSpriteComboBox*>(Add(CSpriteComboBox::Create, attributes));
    }
    CSpriteComboBoxItem* AddRow(CBaseSprite* combo, int64_t w, int64_t h,
                                ElementAttributes more = {}) {
        const std::string rect = RectText(0, 0, w, h);
        ElementAttributes attributes{{"rect", rect.c_str()}};
        for (const auto& a : more) attributes.push_back(a);
        auto* row =
            static_cast<CSpriteComboBoxItem*>(Add(CSpriteComboBoxItem::Create, attributes, combo));
        return row;
    }
    // A combo box with n rows of 200 x 40, built whole.
    CSpriteComboBox* Build(const std::string& rect, int n, ElementAttributes more = {}) {
        CSpriteComboBox* combo = MakeCombo(rect, more);
        for (int i = 0; i < n; ++i) {
            rows.push_back(AddRow(combo, 200, 40));
            Finish(rows.back());
        }
        Finish(combo);
        return combo;
    }
    void Tap(int64_t x, int64_t y) {
        Down(x, y);
        Up(x, y);
    }

    std::vector<CSpriteComboBoxItem*> rows;

private:
    ObjCBridge saved_;
};

TEST_F(ComboBoxTest, TheRowsMoveIntoAnOwnedListThatFitsShortContent) {
    CSpriteComboBox* combo = Build("10,10,100,30", 4, {{"dragdown-rc", "0,0,200,300"}});
    CSpriteListView* list = combo->GetList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(combo->m_firstChild, nullptr);
    EXPECT_EQ(list->m_parent, combo);
    EXPECT_EQ(combo->GetItemCount(), 4);
    EXPECT_EQ(combo->GetItem(2), rows[2]);
    EXPECT_EQ(combo->GetItemIndex(rows[3]), 3);
    EXPECT_EQ(rows[0]->m_owner, combo);
    EXPECT_EQ(list->m_rect.h, 160);
    EXPECT_EQ(list->m_rect.w, 200);
    EXPECT_FALSE(list->m_flags & kSpriteFlagVisible);
    EXPECT_TRUE(list->m_flags & kListViewLimit);
    // Rows without references still keep their state: row 0 ("selected"
    // 0) is the chosen one.
    EXPECT_EQ(combo->GetCurItem(), rows[0]);

    Tap(20, 20);
    ASSERT_TRUE(combo->IsOpen());
    EXPECT_EQ(page.root()->m_popupOwner, combo);
    EXPECT_EQ(list->m_rect.x, 0);
    EXPECT_EQ(list->m_rect.y, 30);  // right below the button
    EXPECT_TRUE(list->m_flags & kSpriteFlagVisible);
}

TEST_F(ComboBoxTest, ALongListKeepsTheDropHeightAndScrolls) {
    page.env.Put(u"MODULE:\\app\\slider.png", testsupport::ImageEnv::SolidPng(4, 6, 0xFFF0F0F0));
    CSpriteComboBox* combo =
        Build("10,10,100,30", 10,
              {{"dragdown-rc", "0,0,200,300"}, {"scrollbar", "MODULE:\\app\\slider.png,1,2"}});
    CSpriteListView* list = combo->GetList();
    EXPECT_EQ(list->m_rect.h, 300);
    EXPECT_EQ(list->m_contentLength, 100);
    EXPECT_EQ(list->m_scrollMode, kScrollModeShown);
    ASSERT_NE(list->m_barPaths[kBarSlider], nullptr);
    // A drag inside the open list scrolls it; lifting chooses nothing.
    Tap(20, 20);
    ASSERT_TRUE(combo->IsOpen());
    page.script.calls.clear();
    Down(60, 10 + 30 + 50);  // row 1
    EXPECT_EQ(combo->GetCurItem(), rows[1]);  // the pressed row shows as selected
    Move(60, 50);
    EXPECT_EQ(list->m_contentY, -40);
    Up(60, 50);
    EXPECT_TRUE(combo->IsOpen());
    EXPECT_EQ(combo->m_selected, 0);
    EXPECT_EQ(page.Calls("Changed"), 0);
    // A tap on a row chooses it and closes the list.
    Tap(60, 10 + 30 + 90);  // row 3 of the scrolled list
    EXPECT_FALSE(combo->IsOpen());
    EXPECT_EQ(combo->m_selected, 3);
    EXPECT_EQ(page.Calls("Changed"), 1);
    EXPECT_EQ(page.root()->m_popupOwner, nullptr);
    EXPECT_EQ(CBaseSprite::HasFocus(combo), 1);
}

TEST_F(ComboBoxTest, NearTheBottomTheListOpensAboveButNeverAboveTheTop) {
    struct Case {
        const char* rect;
        int rows;
        int64_t y;  // relative to the combo box
    } cases[] = {
        {"10,100,100,30", 4, 30},     // room below
        {"10,400,100,30", 4, -160},   // above: 400 + 30 + 160 > 480
        {"10,200,100,30", 10, -200},  // 300 high: stops at the screen's top
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rect);
        rows.clear();
        CSpriteComboBox* combo = Build(c.rect, c.rows, {{"dragdown-rc", "0,0,200,300"}});
        combo->SetState(kButtonPressed);
        ASSERT_TRUE(combo->IsOpen());
        EXPECT_EQ(combo->GetList()->m_rect.y, c.y);
        combo->SetState(kButtonNormal);
        delete combo;
    }
}

TEST_F(ComboBoxTest, ATapOutsideClosesAndEveryCloseIsReported) {
    CSpriteComboBox* combo = Build("10,10,100,30", 4, {{"dragdown-rc", "0,0,200,300"}});
    combo->SetProperty("selected", "2", 1);
    Tap(20, 20);
    ASSERT_TRUE(combo->IsOpen());
    EXPECT_EQ(CBaseSprite::GetTailCaptureSprite(page.root()), combo);
    Tap(280, 400);
    EXPECT_FALSE(combo->IsOpen());
    EXPECT_EQ(combo->m_selected, 2);
    EXPECT_EQ(page.Calls("Changed"), 1);
    EXPECT_EQ(ElementsOf("Changed"), (std::vector<CBaseSprite*>{combo}));
    // Open and closed again on the button itself.
    Tap(20, 20);
    Tap(20, 20);
    EXPECT_FALSE(combo->IsOpen());
    EXPECT_EQ(page.Calls("Changed"), 2);
    // A row let go outside itself chooses nothing, and the open list keeps
    // the capture for the next tap.
    Tap(20, 20);
    Down(60, 60);
    Up(60, 300);
    EXPECT_TRUE(combo->IsOpen());
    EXPECT_EQ(CBaseSprite::GetTailCaptureSprite(page.root()), combo);
    Tap(280, 400);
    EXPECT_FALSE(combo->IsOpen());
    EXPECT_EQ(page.Calls("Changed"), 3);
}

TEST_F(ComboBoxTest, SelectedIsNeverNegativeAndKeysAreSwallowed) {
    CSpriteComboBox* combo = Build("10,10,100,30", 3);
    combo->SetProperty("selected", "1", 1);
    combo->SetProperty("selected", "-1", 1);
    EXPECT_EQ(combo->m_selected, 1);
    CBaseSprite::SetFocus(combo);
    EXPECT_EQ(combo->OnKeyDown(3), 1);
    EXPECT_EQ(combo->OnKeyUp(3), 1);
    EXPECT_FALSE(combo->IsOpen());
}

TEST_F(ComboBoxTest, RowsAreMarkedByChildNamesOrByAttributeLists) {
    CSpriteComboBox* combo = MakeCombo("10,10,100,30", {{"dragdown-rc", "0,0,200,300"}});
    for (int i = 0; i < 3; ++i) {
        CSpriteComboBoxItem* row = AddRow(combo, 200, 40,
                                          {{"text", "ab"},
                                           {"normal", "color:#000000;"},
                                           {"sel", "color:#FF0000;"},
                                           {"disp", "node:d"}});
        Add(CBaseSprite::Create, {{"name", "d"}, {"rect", "0,0,5,5"}}, row);
        Finish(row);
        rows.push_back(row);
    }
    Finish(combo);
    ASSERT_NE(rows[1]->m_label, nullptr);
    EXPECT_EQ(rows[0]->m_itemState, kComboItemSelected);  // selected 0 at the build's end
    EXPECT_EQ(rows[0]->m_label->m_color, 0xFF0000u);
    EXPECT_EQ(rows[1]->m_label->m_color, 0x000000u);
    EXPECT_EQ(combo->SetCurItem(1), 1);
    EXPECT_EQ(combo->GetCurItem(), rows[1]);
    EXPECT_EQ(rows[1]->m_label->m_color, 0xFF0000u);
    EXPECT_EQ(rows[0]->m_label->m_color, 0x000000u);
    CBaseSprite* d = rows[1]->FindChildByName("d", nullptr, 0);
    EXPECT_FALSE(d->m_flags & kSpriteFlagVisible);
    // Drawn in the button, the chosen row shows its "disp" child, then
    // goes back to its own state.
    combo->SetProperty("selected", "1", 1);
    rows[1]->SetItemState(kComboItemShown);
    EXPECT_TRUE(d->m_flags & kSpriteFlagVisible);
    rows[1]->SetItemState(kComboItemSelected);
    EXPECT_FALSE(d->m_flags & kSpriteFlagVisible);
    // The settings of a state that is left are not undone by themselves.
    rows[2]->SetProperty("normal", "rect:0,0,200,40", 0);
    combo->SetCurItem(2);
    combo->SetCurItem(0);
    EXPECT_EQ(rows[2]->m_label->m_color, 0xFF0000u);
}

TEST_F(ComboBoxTest, RowOperationsSetAndClearTheOwner) {
    CSpriteComboBox* combo = Build("10,10,100,30", 2, {{"dragdown-rc", "0,0,200,300"}});
    auto* row = static_cast<CSpriteComboBoxItem*>(CSpriteComboBoxItem::Create(page.state()));
    row->SetRect(0, 0, 200, 40);
    EXPECT_EQ(combo->InsertItem(0, row), 1);
    EXPECT_EQ(row->m_owner, combo);
    EXPECT_EQ(combo->GetItem(0), row);
    // The list shrank to two rows; it grows again with its rectangle.
    EXPECT_EQ(combo->GetList()->m_rect.h, 80);
    EXPECT_EQ(combo->UpdateListRect(), 1);
    EXPECT_EQ(combo->GetList()->m_rect.h, 120);
    EXPECT_EQ(combo->RemoveItem(row), 1);
    EXPECT_EQ(row->m_owner, nullptr);
    EXPECT_EQ(combo->GetItemCount(), 2);
    EXPECT_EQ(combo->AddItem(nullptr), 0);
    EXPECT_EQ(combo->AddItem(row), 1);
    EXPECT_EQ(combo->GetItemIndex(row), 2);
    combo->m_dropRect = CanvasRect{0, 0, 150, 60};
    EXPECT_EQ(combo->UpdateListRect(), 1);
    EXPECT_EQ(combo->GetList()->m_rect.w, 150);
    EXPECT_EQ(combo->GetList()->m_rect.h, 60);
    EXPECT_EQ(row->Owner(), combo);
    // A row taken out of its box chooses nothing, whatever it remembers.
    combo->RemoveItem(row);
    Add(CBaseSprite::Create, {{"rect", "0,0,1,1"}})->AddChild(row);
    row->m_owner = combo;
    EXPECT_EQ(row->Owner(), nullptr);
}

// Taking every row out at once ends where removing them one by one, last to
// first, ends: the same rows in the same order, unowned and unlinked at the
// same places, and the list (a short one shrinks to its rows) of the same
// size and content length, with the child that is no row left in it.
TEST_F(ComboBoxTest, RemovingAllRowsAtOnceEndsAsRemovingEachRowDoes) {
    struct Shape {
        const char* drop;
        int rows;
    };
    for (const Shape& shape : {Shape{"0,0,200,300", 3}, Shape{"0,0,200,100", 6}}) {
        SCOPED_TRACE(shape.drop);
        CSpriteComboBox* combos[2] = {};
        std::vector<CSpriteComboBoxItem*> built[2];
        for (int k = 0; k < 2; ++k) {
            rows.clear();
            combos[k] = Build("10,10,100,30", shape.rows, {{"dragdown-rc", shape.drop}});
            built[k] = rows;
            combos[k]->GetList()->AddChild(Add(CBaseSprite::Create, {{"rect", "0,0,5,5"}}));
            // One row out of its stacked place, as a script may put it.
            built[k][1]->SetRect(7, 9, 200, 40);
        }
        std::vector<CBaseSprite*> one;
        for (int64_t i = combos[0]->GetItemCount() - 1; i >= 0; --i) {
            CBaseSprite* row = combos[0]->GetItem(i);
            if (!row) continue;
            EXPECT_EQ(combos[0]->RemoveItem(row), 1);
            one.push_back(row);
        }
        std::vector<CBaseSprite*> all;
        combos[1]->RemoveAllItems(&all);
        ASSERT_EQ(one.size(), all.size());
        for (size_t i = 0; i < one.size(); ++i) {
            SCOPED_TRACE(i);
            // The same place in the original order.
            EXPECT_EQ(all[i], built[1][shape.rows - 1 - i]);
            EXPECT_EQ(one[i], built[0][shape.rows - 1 - i]);
            EXPECT_EQ(all[i]->m_parent, nullptr);
            EXPECT_EQ(static_cast<CSpriteComboBoxItem*>(all[i])->m_owner, nullptr);
            EXPECT_EQ(RectText(all[i]->m_rect), RectText(one[i]->m_rect));
        }
        CSpriteListView* lists[2] = {combos[0]->GetList(), combos[1]->GetList()};
        EXPECT_EQ(RectText(lists[1]->m_rect), RectText(lists[0]->m_rect));
        EXPECT_EQ(lists[1]->m_contentLength, lists[0]->m_contentLength);
        EXPECT_EQ(combos[1]->GetItemCount(), combos[0]->GetItemCount());
        EXPECT_EQ(combos[1]->GetItemCount(), 1);
        EXPECT_EQ(combos[1]->GetItem(0), nullptr);
        EXPECT_EQ(combos[1]->GetCurItem(), nullptr);
        // The rows are out of every tree now: the test frees them.
        for (CBaseSprite* row : one) delete row;
        for (CBaseSprite* row : all) delete row;
    }
}

TEST_F(ComboBoxTest, ACopyOwnsAListOfItsOwn) {
    CSpriteComboBox* combo = Build("10,10,100,30", 3, {{"dragdown-rc", "0,0,200,300"}});
    combo->SetProperty("selected", "2", 1);
    CBaseSprite* copy = CBaseSprite::CloneTree(combo, page.root());
    auto* twin = CSpriteComboBox::AsComboBox(copy);
    ASSERT_NE(twin, nullptr);
    ASSERT_NE(twin->GetList(), nullptr);
    EXPECT_NE(twin->GetList(), combo->GetList());
    EXPECT_EQ(twin->m_firstChild, nullptr);
    EXPECT_EQ(twin->GetList()->m_parent, twin);
    EXPECT_EQ(twin->GetItemCount(), 3);
    EXPECT_EQ(twin->m_selected, 2);
    for (int i = 0; i < 3; ++i) {
        auto* row = CSpriteComboBoxItem::AsComboBoxItem(twin->GetItem(i));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->m_owner, twin);
    }
    // Chosen through the copy, the copy closes.
    twin->SetState(kButtonPressed);
    twin->ChooseItem(CSpriteComboBoxItem::AsComboBoxItem(twin->GetItem(1)));
    EXPECT_EQ(twin->m_selected, 1);
    EXPECT_EQ(combo->m_selected, 2);
    delete copy;
    delete combo;
}

// ---- Pictures ----

class ComboBoxPictureTest : public ComboBoxTest {
protected:
    // A 40 x 10 button over a grey fill, three rows of 40 x 10 in their
    // colours; row 1 shows a white block in its "disp" state.
    CSpriteComboBox* BuildSmall(const std::string& rect) {
        CSpriteComboBox* combo = MakeCombo(rect, {{"dragdown-rc", "0,0,40,40"}, {"selected", "1"}});
        AddFill(0xFF808080, "0,0,40,10", combo);
        const uint32_t colors[3] = {0xFFE04040, 0xFF40E040, 0xFF4040E0};
        for (int i = 0; i < 3; ++i) {
            CSpriteComboBoxItem* row = AddRow(combo, 40, 10, {{"normal", "n"}, {"disp", "d"}});
            CBaseSprite* normal = AddFill(colors[i], "0,0,40,10", row);
            normal->SetNameKey("n");
            CBaseSprite* shown = AddFill(0xFFF0F0F0, "4,2,32,6", row);
            shown->SetNameKey("d");
            Finish(row);
        }
        Finish(combo);
        return combo;
    }
};

TEST_F(ComboBoxPictureTest, OpenBelowAndAboveWithTheChosenRowInTheButton) {
    g_screenHeight = kH;
    struct Case {
        const char* rect;
        const char* reference;
    } cases[] = {{"4,4,40,10", "combobox_open_below"}, {"20,34,40,10", "combobox_open_above"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reference);
        CSpriteComboBox* combo = BuildSmall(c.rect);
        combo->SetState(kButtonPressed);
        ASSERT_TRUE(combo->IsOpen());
        DrawOn(soft.get());
        page.root()->DrawPopupOf(soft.get());
        if (glCanvas) {
            DrawOn(glCanvas.get());
            page.root()->DrawPopupOf(glCanvas.get());
        }
        EXPECT_TRUE(Matches(c.reference));
        EXPECT_TRUE(DevicesAgree(0));
        combo->SetState(kButtonNormal);
        delete combo;
    }
}

}  // namespace
