// Radio groups on a scripted page: the selection at build, by tap and by
// script, refused indices, radio indices among other children, radios
// outside a group, copies and drawing.
#include "sprites/group/sprite_group.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "graphics/canvas/canvas.h"
#include "graphics/device/gfx_device.h"
#include "sprites/button/sprite_button.h"
#include "sprites/classes/sprite_class_table.h"
#include "sprites/label/sprite_label.h"
#include "support/element_page.h"
#include "support/image_compare.h"

namespace {

using testsupport::ElementAttributes;
using testsupport::ElementPage;

class GroupTest : public ::testing::Test {
protected:
    // A group at (10, 10) with radios 40 x 20 in a row (and, where kinds
    // say "l", labels between them), built as a page builds it.
    CSpriteGroup* Group(const ElementAttributes& attributes, const std::string& kinds,
                        const ElementAttributes& radioAttributes = {}) {
        ElementAttributes all{{"rect", "10,10,280,40"}, {"OnSelectChanged", "changed"}};
        all.insert(all.end(), attributes.begin(), attributes.end());
        auto* group = static_cast<CSpriteGroup*>(page.Add(&CSpriteGroup::Create, all));
        int x = 0;
        for (char kind : kinds) {
            const std::string rect = std::to_string(x) + ",0,40,20";
            ElementAttributes own{{"rect", rect.c_str()}};
            own.insert(own.end(), radioAttributes.begin(), radioAttributes.end());
            CBaseSprite* child =
                page.Add(kind == 'r' ? &CSpriteRadio::Create : &CSpriteLabel::Create, own, group);
            ElementPage::Finish(child);
            x += 50;
        }
        ElementPage::Finish(group);
        return group;
    }
    // Which radios are checked, as a text of 0 and 1.
    static std::string Checked(CSpriteGroup* group) {
        std::string checked;
        for (int64_t i = 0; i < group->GetItemCount(); ++i)
            checked += static_cast<CSpriteButton*>(group->GetItem(i))->IsChecked() ? '1' : '0';
        return checked;
    }

    ElementPage page;
};

TEST_F(GroupTest, ANewGroupAndItsClass) {
    std::unique_ptr<CBaseSprite> group(CSpriteGroup::Create(page.state()));
    EXPECT_EQ(group->m_flags, 0x25u);
    EXPECT_EQ(group->GetHandlerSlotCount(), 34u);
    EXPECT_EQ(static_cast<CSpriteGroup*>(group.get())->m_selected, 0);
    ASSERT_EQ(BuildSpriteClassTables(), 1);
    std::unique_ptr<CBaseSprite> byTag(CreateSpriteByTag("group", page.state()));
    EXPECT_STREQ(byTag->GetTagName(), "group");
    EXPECT_EQ(byTag->GetClassInfo(), &CSpriteGroup::kClassNode);
    FreeSpriteClassTables();
}

TEST_F(GroupTest, TheBuildChecksTheSelectedRadioAndReportsItOnce) {
    CSpriteGroup* group = Group({{"selected", "1"}}, "rrr");
    EXPECT_EQ(Checked(group), "010");
    EXPECT_EQ(page.Calls("changed"), 1);
    // A radio's own "selected" gives way to the group's index; the radio
    // at the index was checked already, so nothing is reported.
    CSpriteGroup* second =
        Group({{"selected", "2"}, {"rect", "10,60,280,40"}}, "rrr", {{"selected", "true"}});
    EXPECT_EQ(Checked(second), "001");
    EXPECT_EQ(page.Calls("changed"), 1);
    // An index past the last radio checks none and reports nothing.
    CSpriteGroup* past = Group({{"selected", "7"}, {"rect", "10,120,280,40"}}, "rr");
    EXPECT_EQ(Checked(past), "00");
    EXPECT_EQ(page.Calls("changed"), 1);
}

TEST_F(GroupTest, TappingARadioSelectsItAndTheSelectedOneStays) {
    CSpriteGroup* group = Group({}, "rrr");
    EXPECT_EQ(Checked(group), "100");
    EXPECT_EQ(page.Calls("changed"), 1);
    page.Tap(10 + 5, 15);  // the checked, selected radio
    EXPECT_EQ(Checked(group), "100");
    EXPECT_EQ(page.Calls("changed"), 1);
    page.Tap(10 + 105, 15);  // the third
    EXPECT_EQ(Checked(group), "001");
    EXPECT_EQ(group->m_selected, 2);
    EXPECT_EQ(page.Calls("changed"), 2);
    ASSERT_FALSE(page.script.calls.empty());
    EXPECT_EQ(page.script.calls.back().element, group);
    // Unchecking the selected radio directly is refused.
    EXPECT_EQ(static_cast<CSpriteButton*>(group->GetItem(2))->SetState(kButtonNormal), 0);
    EXPECT_EQ(Checked(group), "001");
}

TEST_F(GroupTest, NegativeIndicesAreRefused) {
    CSpriteGroup* group = Group({{"selected", "1"}}, "rrr");
    EXPECT_EQ(group->SetProperty("selected", "-1", 1), 0);
    EXPECT_EQ(group->m_selected, 1);
    EXPECT_EQ(group->Select(-3), 0);
    EXPECT_EQ(group->m_selected, 1);
    EXPECT_EQ(Checked(group), "010");
    EXPECT_EQ(page.Calls("changed"), 1);
    // A script's new index updates the radios at once and reports once.
    EXPECT_EQ(group->SetProperty("selected", "0", 1), 1);
    EXPECT_EQ(Checked(group), "100");
    EXPECT_EQ(page.Calls("changed"), 2);
    // While building, the index is only stored until the radios follow it.
    EXPECT_EQ(group->SetProperty("selected", "2", 0), 1);
    EXPECT_EQ(Checked(group), "100");
    group->UpdateRadios();
    EXPECT_EQ(Checked(group), "001");
    EXPECT_EQ(page.Calls("changed"), 3);
    // Selecting the checked radio again reports once more.
    EXPECT_EQ(group->Select(2), 1);
    EXPECT_EQ(page.Calls("changed"), 4);
}

TEST_F(GroupTest, OtherChildrenDoNotCount) {
    CSpriteGroup* group = Group({{"selected", "1"}}, "lrlr");
    EXPECT_EQ(group->GetItemCount(), 2);
    EXPECT_EQ(Checked(group), "01");
    CBaseSprite* first = group->GetItem(0);
    CBaseSprite* second = group->GetItem(1);
    EXPECT_EQ(first, group->m_firstChild->m_nextSibling);
    EXPECT_EQ(group->IndexOf(second), 1);
    EXPECT_EQ(group->IndexOf(group->m_firstChild), -1);  // a label
    EXPECT_EQ(group->IndexOf(nullptr), -1);
    EXPECT_EQ(group->GetItem(2), nullptr);
    EXPECT_EQ(group->GetItem(-1), nullptr);
}

TEST_F(GroupTest, ARadioOutsideAGroupKeepsItsState) {
    auto* radio = static_cast<CSpriteButton*>(
        page.Add(&CSpriteRadio::Create, {{"rect", "0,100,40,20"}, {"selected", "true"}}));
    ElementPage::Finish(radio);
    EXPECT_TRUE(radio->IsChecked());  // set while building
    page.Tap(5, 105);
    EXPECT_TRUE(radio->IsChecked());
    EXPECT_EQ(radio->SetState(kButtonNormal), 1);
    EXPECT_TRUE(radio->IsChecked());
}

TEST_F(GroupTest, ACopyKeepsTheIndex) {
    CSpriteGroup* group = Group({{"selected", "1"}}, "rrr");
    auto* copy = static_cast<CSpriteGroup*>(CBaseSprite::CloneTree(group, page.root()));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->m_selected, 1);
    EXPECT_EQ(copy->GetItemCount(), 3);
    EXPECT_EQ(Checked(copy), "010");
}

TEST_F(GroupTest, RadiosDrawTheirStates) {
    CCanvas canvas(page.state());
    canvas.Create(96, 24, kDeviceModeSoftware);
    canvas.ClearRect(0, 0, 96, 24);
    CSpriteGroup* group =
        Group({{"selected", "1"}, {"rect", "2,2,96,24"}}, "rr",
              {{"text", "o"}, {"normal", "color:#808080"}, {"checked", "color:#FFFF00"}});
    CBaseSprite::DrawThroughProtocol(group, &canvas);
    EXPECT_TRUE(testsupport::MatchesReference("sprites/radios.png", canvas.GetDevice()->pixels, 96,
                                              24, 96 * 4, 8));
}

}  // namespace
