// The clears that let go of every item at once (the combo box's and the
// tree's) from a page script: the delete list ends as queuing each item as
// it is unlinked would leave it (the combo box's rows last to first, the
// tree's items in child order), an item that is on the list already is not
// listed twice, and nothing is queued when the script keeps the items.
#include <string>
#include <vector>

#include "engine/script/script.h"
#include "platform/containers/array.h"
#include "script_api/page_fixture.h"
#include "sprites_ext/combobox/sprite_combobox.h"

namespace {

using librarytest::PageTest;

constexpr const char* kBody = R"(
  <combobox name='combo' rect='0,0,100,30' dragdown-rc='0,0,100,90'>
    <combobox-item name='r0' rect='0,0,100,30'/>
    <combobox-item name='r1' rect='0,0,100,30'/>
    <combobox-item name='r2' rect='0,0,100,30'/>
    <combobox-item name='r3' rect='0,0,100,30'/>
  </combobox>
  <tree name='tree' rect='0,0,200,200'>
    <treeitem name='t0' rect='0,0,100,30'/>
    <node name='other' rect='0,0,10,10'/>
    <treeitem name='t1' rect='0,0,100,30'/>
    <treeitem name='t2' rect='0,0,100,30'/>
  </tree>
)";

class BatchedClearTest : public PageTest {
protected:
    void SetUp() override {
        WritePage("home", kBody);
        ASSERT_EQ(Navigation()->Navigate(Url("home").c_str(), 0, 1), 1);
        home_ = Current();
        ASSERT_NE(home_, nullptr);
        list_ = CScript::GetDeleteList();
        ASSERT_NE(list_, nullptr);
        first_ = list_->GetSize();
    }

    CBaseSprite* Named(const char* name) { return home_->FindChildByName(name, nullptr, 1); }
    // What was queued since the test began, in order.
    std::vector<CBaseSprite*> Queued() const {
        std::vector<CBaseSprite*> queued;
        for (int64_t i = first_; i < list_->GetSize(); ++i)
            queued.push_back(static_cast<CBaseSprite*>(list_->GetAt(i)));
        return queued;
    }

    CBaseSprite* home_ = nullptr;
    CPtrArray* list_ = nullptr;
    int64_t first_ = 0;
};

TEST_F(BatchedClearTest, TheComboBoxQueuesItsRowsLastToFirst) {
    auto* combo = static_cast<CSpriteComboBox*>(Named("combo"));
    ASSERT_NE(combo, nullptr);
    std::vector<CBaseSprite*> rows;
    for (int64_t i = 0; i < combo->GetItemCount(); ++i) rows.push_back(combo->GetItem(i));
    ASSERT_EQ(rows.size(), 4u);
    ASSERT_EQ(Run(home_, R"(
      local c = FindChildSprite(GetCurScene(), "combo")
      expect("count", SpriteCombobox_GetItemCount(c), 4)
      expect("clear", SpriteCombobox_ClearItem(c), 0)
      expect("count after", SpriteCombobox_GetItemCount(c), 0)
    )"),
              "");
    EXPECT_EQ(Queued(), (std::vector<CBaseSprite*>{rows[3], rows[2], rows[1], rows[0]}));
    for (CBaseSprite* row : rows) EXPECT_EQ(row->m_parent, nullptr);
}

TEST_F(BatchedClearTest, TheTreeQueuesItsItemsInChildOrderOnceEach) {
    CBaseSprite* t0 = Named("t0");
    CBaseSprite* t1 = Named("t1");
    CBaseSprite* t2 = Named("t2");
    ASSERT_TRUE(t0 && t1 && t2);
    // t1 goes on the list with its removal, and back into the tree, where
    // the clear finds it again: listed once.
    ASSERT_EQ(Run(home_, R"(
      local tree = FindChildSprite(GetCurScene(), "tree")
      local t1 = FindChildSprite(tree, "t1")
      RemoveChildSprite(tree, t1)
      AddChildSprite(tree, t1)
      expect("clear", SpriteTree_ClearTreeItem(tree), 1)
      expect("count after", SpriteTree_GetTreeItemCount(tree), 0)
      expect("other stays", FindChildSprite(tree, "other") ~= 0, true)
    )"),
              "");
    EXPECT_EQ(Queued(), (std::vector<CBaseSprite*>{t1, t0, t2}));
}

TEST_F(BatchedClearTest, KeptItemsAreNotQueued) {
    auto* combo = static_cast<CSpriteComboBox*>(Named("combo"));
    ASSERT_NE(combo, nullptr);
    std::vector<CBaseSprite*> kept = {Named("t0"), Named("t1"), Named("t2")};
    for (int64_t i = 0; i < combo->GetItemCount(); ++i) kept.push_back(combo->GetItem(i));
    ASSERT_EQ(Run(home_, R"(
      local tree = FindChildSprite(GetCurScene(), "tree")
      local combo = FindChildSprite(GetCurScene(), "combo")
      expect("tree", SpriteTree_ClearTreeItem(tree, false), 1)
      expect("combo", SpriteCombobox_ClearItem(combo, false), 0)
      expect("tree count", SpriteTree_GetTreeItemCount(tree), 0)
      expect("combo count", SpriteCombobox_GetItemCount(combo), 0)
    )"),
              "");
    EXPECT_TRUE(Queued().empty());
    // The script kept them: they are the test's to free.
    for (CBaseSprite* item : kept) {
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->m_parent, nullptr);
        delete item;
    }
}

}  // namespace
