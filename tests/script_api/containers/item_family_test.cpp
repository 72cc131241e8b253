// The item family of every container class from a page script, on real
// containers built from markup: one table of families, each run through the
// same shapes (count, item, add, insert, remove with and without free,
// clear, load from a template and from a markup file, current, adjust,
// index), then every function once with handle 0, with an element of
// another class and with an item of another container.
#include <string>

#include "script_api/page_fixture.h"

namespace {

using librarytest::PageTest;

// Two containers of each class (the second holds the "other" item), a
// plain element, a template with two children.
constexpr const char* kBody = R"(
  <node name='plain' rect='0,0,10,10'/>
  <node name='tmpl'><label name='title' text='t'/><node name='extra'/></node>
  <list name='list' rect='0,0,200,100' col='2' line='2'/>
  <list name='list2' rect='0,0,200,100'/>
  <listview name='lv' rect='0,0,200,300'/>
  <listview name='lv2' rect='0,0,200,300'/>
  <list-item name='li' rect='0,0,200,40'/>
  <list-item name='li2' rect='0,0,200,40'/>
  <panorama name='pano' rect='0,0,200,100'/>
  <panorama name='pano2' rect='0,0,200,100'/>
  <gallery name='gal' rect='0,0,200,100'/>
  <gallery name='gal2' rect='0,0,200,100'/>
  <gatefold name='gf' rect='0,0,200,100'/>
  <gatefold name='gf2' rect='0,0,200,100'/>
  <coverflow name='cf' rect='0,0,200,100'/>
  <coverflow name='cf2' rect='0,0,200,100'/>
  <coverflowv name='cfv' rect='0,0,100,200'/>
  <coverflowv name='cfv2' rect='0,0,100,200'/>
  <combobox name='combo' rect='0,0,100,30' dragdown-rc='0,0,100,90'/>
  <combobox name='combo2' rect='0,0,100,30' dragdown-rc='0,0,100,90'/>
  <globe name='globe' rect='0,0,200,200'/>
  <globe name='globe2' rect='0,0,200,200'/>
  <group name='group' rect='0,0,200,40'/>
  <group name='group2' rect='0,0,200,40'/>
  <tree name='tree' rect='0,0,200,200'/>
  <tree name='tree2' rect='0,0,200,200'/>
)";

// The families. Each row names its containers and item tag and gives each
// shape as a function (c = container, it = item), or nil where the family
// has no such function; fail holds the failure values that differ from
// the usual 0 and -1 (true: nil).
constexpr const char* kFamilies = R"LUA(
local function children(c)
  local n = 0
  while GetChildSprite(c, n) ~= 0 do n = n + 1 end
  return n
end
local function fam(t) return t end
families = {
  fam{name = "grid list", a = "list", b = "list2", tag = "list-item",
    count = SpriteList_GetListItemCount, item = SpriteList_GetListItem,
    add = SpriteList_AddListItem, insert = SpriteList_InsertListItem,
    remove = SpriteList_RemoveListItem, clear = SpriteList_ClearListItem, cleared = 0,
    load = SpriteList_LoadListItem, setcur = SpriteList_SetCurItem, getcur = SpriteList_GetCurItem,
    adjust = SpriteList_Adjust, index = function(c, it) return SpriteListItem_GetIndex(it) end},
  fam{name = "list view", a = "lv", b = "lv2", tag = "list-item",
    count = SpriteListView_GetListItemCount, item = SpriteListView_GetListItem,
    add = SpriteListView_AddListItem, insert = SpriteListView_InsertListItem,
    remove = SpriteListView_RemoveListItem, clear = SpriteListView_ClearListItem, cleared = 1,
    load = SpriteListView_LoadListItem, setcur = SpriteListView_SetCurItem,
    getcur = SpriteListView_GetCurItem, adjust = SpriteListView_Adjust,
    index = function(c, it) return SpriteListViewItem_GetIndex(it) end},
  fam{name = "sub-items", a = "li", b = "li2", tag = "sub-item", count = children,
    add = SpriteListViewItem_AddSubItem, insert = SpriteListViewItem_InsertSubItem,
    remove = SpriteListViewItem_RemoveSubItem, load = SpriteListViewItem_LoadSubItem},
  fam{name = "panorama", a = "pano", b = "pano2", tag = "panoramaitem",
    count = SpritePanorama_GetItemCount, item = SpritePanorama_GetItem,
    add = SpritePanorama_AddItem, insert = SpritePanorama_InsertItem,
    remove = SpritePanorama_RemoveItem, clear = SpritePanorama_ClearItem, cleared = 1,
    load = SpritePanorama_LoadItem,
    setcur = function(c, i) return SpritePanorama_SetCurItem(c, i, false) end,
    getcur = SpritePanorama_GetCurItem, adjust = SpritePanorama_Adjust,
    index = function(c, it) return SpritePanoramaItem_GetIndex(it) end},
  fam{name = "gallery", a = "gal", b = "gal2", tag = "gallery-item",
    count = SpriteGallery_GetGalleryItemCount, item = SpriteGallery_GetGalleryItem,
    add = SpriteGallery_AddGalleryItem, insert = SpriteGallery_InsertGalleryItem,
    remove = SpriteGallery_RemoveGalleryItem, clear = SpriteGallery_RemoveAllGalleryItem, cleared = 1,
    load = SpriteGallery_LoadGalleryItem, setcur = SpriteGallery_SetCurItem,
    getcur = SpriteGallery_GetCurItem, adjust = SpriteGallery_Adjust,
    index = function(c, it) return SpriteGalleryItem_GetIndex(it) end},
  fam{name = "gatefold", a = "gf", b = "gf2", tag = "gf-item",
    count = SpriteGatefold_GetItemCount, item = SpriteGatefold_GetItem,
    add = SpriteGatefold_AddItem, insert = SpriteGatefold_InsertItem,
    remove = SpriteGatefold_RemoveItem, clear = SpriteGatefold_RemoveAllItem, cleared = 1,
    load = SpriteGatefold_LoadItem, setcur = SpriteGatefold_SetCurItem,
    getcur = SpriteGatefold_GetCurItem, adjust = SpriteGatefold_Adjust,
    index = function(c, it) return SpriteGatefoldItem_GetIndex(it) end},
  fam{name = "cover flow", a = "cf", b = "cf2", tag = "coverflow-item",
    count = SpriteCoverflow_GetItemCount, item = SpriteCoverflow_GetItem,
    add = SpriteCoverflow_AddItem, insert = SpriteCoverflow_InsertItem,
    remove = SpriteCoverflow_RemoveItem, clear = SpriteCoverflow_RemoveAllItem, cleared = 1,
    load = SpriteCoverflow_LoadItem, setcur = SpriteCoverflow_SetCurItem,
    getcur = SpriteCoverflow_GetCurItem, adjust = SpriteCoverflow_Adjust,
    index = function(c, it) return SpriteCoverflowItem_GetIndex(it) end},
  fam{name = "vertical cover flow", a = "cfv", b = "cfv2", tag = "coverflowv-item",
    count = SpriteCoverflowV_GetItemCount, item = SpriteCoverflowV_GetItem,
    add = SpriteCoverflowV_AddItem, insert = SpriteCoverflowV_InsertItem,
    remove = SpriteCoverflowV_RemoveItem, clear = SpriteCoverflowV_RemoveAllItem, cleared = 1,
    load = SpriteCoverflowV_LoadItem, setcur = SpriteCoverflowV_SetCurItem,
    getcur = SpriteCoverflowV_GetCurItem, adjust = SpriteCoverflowV_Adjust,
    index = function(c, it) return SpriteCoverflowVItem_GetIndex(it) end},
  fam{name = "combo box", a = "combo", b = "combo2", tag = "combobox-item",
    count = SpriteCombobox_GetItemCount, add = SpriteCombobox_AddItem,
    insert = SpriteCombobox_InsertItem, remove = SpriteCombobox_RemoveItem,
    clear = SpriteCombobox_ClearItem, cleared = 0, load = SpriteCombobox_LoadItem,
    setcur = SpriteCombobox_SetCurItem,
    -- The current row as an index, through the row's handle.
    getcur = function(c)
      local row = SpriteCombobox_GetCurItem(c)
      if row == nil then return nil end
      return SpriteCombobox_GetItemIndex(c, row)
    end,
    index = SpriteCombobox_GetItemIndex, fail = {index = true, getcur = true},
    -- A row takes the selected state only when it has a look for it.
    prep = function(it) SetSpriteProperty(it, "sel", "mark") end},
  fam{name = "globe", a = "globe", b = "globe2", tag = "globe-item", count = children,
    load = SpriteGlobe_LoadItem},
  fam{name = "radio group", a = "group", b = "group2", tag = "radio",
    count = SpriteGroup_GetItemCount, item = SpriteGroup_GetItem, load = SpriteGroup_LoadRadio,
    adjust = SpriteGroup_Adjust, fail = {count = true, item = true}},
  fam{name = "tree", a = "tree", b = "tree2", tag = "treeitem",
    count = SpriteTree_GetTreeItemCount, item = SpriteTree_GetTreeItem,
    clear = SpriteTree_ClearTreeItem, cleared = 1, load = SpriteTree_LoadTreeItem,
    adjust = SpriteTree_Adjust},
}
function find(name) return FindChildSprite(GetCurScene(), name) end
function alive(h) return GetSpriteLevel(h) >= 0 end
function failure(f, shape, usual)
  if f.fail and f.fail[shape] then return nil end
  return usual
end
loaded = {}
function Loaded(c, it, i) loaded[#loaded + 1] = i; if i == 2 then return 0 end end
)LUA";

// Shapes on the first container of each family; items made here are kept
// in globals for the checks after the script tick.
constexpr const char* kShapes = R"LUA(
for _, f in ipairs(families) do
  local c, other = find(f.a), find(f.b)
  local L = f.name .. ": "
  expect(L .. "containers", c ~= 0 and other ~= 0, true)
  if f.add then
    local it, it2 = CreateSprite(f.tag), CreateSprite(f.tag)
    if f.prep then f.prep(it); f.prep(it2) end
    expect(L .. "add", f.add(c, it) ~= 0, true)
    expect(L .. "count after add", f.count(c), 1)
    if f.item then expect(L .. "item 0", f.item(c, 0), it) end
    expect(L .. "insert", f.insert(c, 0, it2) ~= 0, true)
    expect(L .. "count after insert", f.count(c), 2)
    if f.item then expect(L .. "inserted first", f.item(c, 0), it2) end
    if f.index then
      expect(L .. "index", f.index(c, it), 1)
      expect(L .. "index of the first", f.index(c, it2), 0)
    end
    if f.setcur then
      f.setcur(c, 1)
      expect(L .. "current", f.getcur(c), 1)
    end
    expect(L .. "remove kept", f.remove(c, it2, false) ~= 0, true)
    expect(L .. "remove", f.remove(c, it) ~= 0, true)
    expect(L .. "count after remove", f.count(c), 0)
    kept[f.name], freed[f.name] = it2, it
  end
  -- From a template, from a markup file, and stopped by the callback.
  local before = f.count(c)
  f.load(c, find("tmpl"), 2)
  expect(L .. "from a template", f.count(c), before + 2)
  if f.item then
    expect(L .. "template copied", GetSpriteName(GetFirstChildSprite(f.item(c, before))), "title")
  end
  f.load(c, "ORBITA:\\item.xml", 1)
  expect(L .. "from a file", f.count(c), before + 3)
  if f.item then
    expect(L .. "file built", GetSpriteName(GetFirstChildSprite(f.item(c, before + 2))), "fromfile")
  end
  f.load(c, "ORBITA:\\missing.xml", 1)
  f.load(c, find("tmpl"), 0)
  f.load(c, 0, 3)
  expect(L .. "nothing from a missing file, count 0 or no template", f.count(c), before + 3)
  loaded = {}
  f.load(c, find("tmpl"), 5, "Loaded")
  expect(L .. "callback stops after index 2", f.count(c), before + 6)
  expect(L .. "callback indexes", loaded, {0, 1, 2})
  if f.adjust then f.adjust(c) end
  if f.clear then
    local last = f.item and f.item(c, 0)
    expect(L .. "clear", f.clear(c), f.cleared)
    expect(L .. "count after clear", f.count(c), 0)
    cleared[f.name] = last
  end
end
)LUA";

// Every function with handle 0, an element of another class, and an item
// of the second container: failure values, and nothing removed or queued.
constexpr const char* kFailures = R"LUA(
for _, f in ipairs(families) do
  local c, other, plain = find(f.a), find(f.b), find("plain")
  local L = f.name .. ": "
  f.load(other, find("tmpl"), 1)
  local foreign = f.item and f.item(other, 0) or GetChildSprite(other, 0)
  if f.name == "combo box" then foreign = nil end
  if f.add and not foreign then
    foreign = CreateSprite(f.tag)
    expect(L .. "foreign added", f.add(other, foreign) ~= 0, true)
  end
  others[f.name] = foreign
  local before = f.count(other)
  for _, target in ipairs({0, plain}) do
    local T = L .. (target == 0 and "handle 0: " or "other class: ")
    expect(T .. "count", f.count(target), failure(f, "count", 0))
    if f.item then expect(T .. "item", f.item(target, 0), failure(f, "item", 0)) end
    if f.add then
      local spare = CreateSprite(f.tag)
      expect(T .. "add", f.add(target, spare), 0)
      expect(T .. "insert", f.insert(target, 0, spare), 0)
      expect(T .. "remove", f.remove(target, foreign), 0)
      FreeSprite(spare)
    end
    if f.getcur then expect(T .. "current", f.getcur(target), failure(f, "getcur", 0)) end
    if f.setcur then f.setcur(target, 0) end
    if f.index then expect(T .. "index", f.index(c, target), failure(f, "index", -1)) end
    f.load(target, find("tmpl"), 1)
    if f.adjust then f.adjust(target) end
  end
  if f.add then
    -- An element of another class as the item.
    expect(L .. "add another class", f.add(c, plain), 0)
    expect(L .. "insert another class", f.insert(c, 0, plain), 0)
    expect(L .. "remove another class", f.remove(c, plain), 0)
    -- The other container's item.
    expect(L .. "remove a foreign item", f.remove(c, foreign), 0)
    expect(L .. "foreign item stays", f.count(other), before)
  end
  if f.index and f.name == "combo box" then
    expect(L .. "index of a foreign row", f.index(c, foreign or 0), nil)
  end
end
)LUA";

// Every test starts on a freshly navigated "home" page whose script state already holds the family
// table and the find, alive, failure and Loaded helpers. The test bodies then only run shape
// scripts and check the results across script ticks.
class ItemFamilyTest : public PageTest {
protected:
    // The order matters: the markup and item.xml are written before navigation, and the family
    // table runs before any test script. The shape script loads "ORBITA:\\item.xml", and every
    // script iterates `families`.
    void SetUp() override {
        WritePage("home", kBody);
        // The file's body is one label named 'fromfile'. The file-load shape counts one new item
        // for a load with count 1 and expects the first child of that item to carry this name.
        world_.write("item.xml", "<root><body><label name='fromfile' text='f'/></body></root>");
        // A result of 1 means the page was built; ASSERT ends SetUp there, so no Run is made on a
        // page that does not exist.
        ASSERT_EQ(Navigation()->Navigate(Url("home").c_str(), 0, 1), 1);
        home_ = Current();
        ASSERT_NE(home_, nullptr);
        // The appended line creates the five global tables the scripts fill: kept, freed and
        // cleared by kShapes, others by kFailures, back by the take-back test. Without them the
        // scripts would index nil. Run returns the collected failure text, so "" means every
        // expect passed.
        ASSERT_EQ(Run(home_, std::string(kFamilies) +
                                 "kept, freed, cleared, others, back = {}, {}, {}, {}, {}"),
                  "");
    }
    // Root of the navigated page, set in SetUp and handed to every Run.
    CBaseSprite* home_ = nullptr;
};

// kShapes also traces the load counts. With before items, a template load of 2 gives before + 2,
// and a file load of 1 gives before + 3. A missing file, a count of 0 and template 0 add nothing.
// The callback load of 5 gives before + 6, because Loaded returns 0 at index 2 and so stops after
// indexes 0, 1 and 2.
TEST_F(ItemFamilyTest, EveryShapeOnEveryContainer) {
    EXPECT_EQ(Run(home_, kShapes), "");
    // Deleting removed and cleared items waits for the script tick. The life checks therefore run
    // in a second script after it.
    world_.Tick();
    // Items removed with free false must survive the tick. Items removed plainly, and the first
    // item before a clear, must be dead. The kept items were only detached, so the script frees
    // them itself at the end.
    EXPECT_EQ(Run(home_, R"(
        for name, it in pairs(kept) do expect(name .. ": kept item alive", alive(it), true) end
        for name, it in pairs(freed) do expect(name .. ": removed item deleted", alive(it), false) end
        for name, it in pairs(cleared) do expect(name .. ": cleared item deleted", alive(it), false) end
        for _, it in pairs(kept) do FreeSprite(it) end
    )"),
              "");
}

// Each family function is called with handle 0, with the plain element and with the second
// container's item. Each call must return its failure value, or nil where the family's fail table
// says so, and must change nothing.
TEST_F(ItemFamilyTest, FailuresTouchNothing) {
    EXPECT_EQ(Run(home_, kFailures), "");
    // If a failing call had queued the foreign item or the plain element for deletion, the tick
    // would delete it and the check after it would see it dead.
    world_.Tick();
    // The combo box row is set to nil in kFailures, so `others` holds no entry for that family and
    // pairs skips it.
    EXPECT_EQ(Run(home_, R"(
        for name, it in pairs(others) do expect(name .. ": foreign item alive", alive(it), true) end
        expect("plain alive", alive(find("plain")), true)
    )"),
              "");
}

// An item removed for deletion and taken back before the script tick stays
// alive in its container.
TEST_F(ItemFamilyTest, AnItemTakenBackBeforeTheTickIsNotDeleted) {
    // For each family with add, one new item is added, removed for deletion (free left out) and
    // added again, all before any tick.
    EXPECT_EQ(Run(home_, R"(
        for _, f in ipairs(families) do
          if f.add then
            local c, it = find(f.a), CreateSprite(f.tag)
            if f.prep then f.prep(it) end
            f.add(c, it)
            expect(f.name .. ": removed", f.remove(c, it) ~= 0, true)
            expect(f.name .. ": taken back", f.add(c, it) ~= 0, true)
            back[f.name] = it
          end
        end
    )"),
              "");
    // The tick runs the queued deletions; the item added back must no longer be among them.
    world_.Tick();
    // Each test gets a new page from SetUp, so the item taken back is the only item of the first
    // container and the count is 1.
    EXPECT_EQ(Run(home_, R"(
        for _, f in ipairs(families) do
          local it = back[f.name]
          if it then
            expect(f.name .. ": alive", alive(it), true)
            expect(f.name .. ": held", f.count(find(f.a)), 1)
          end
        end
    )"),
              "");
}

// A clear of many items, each with a child: at the tick every item and
// child is gone (their handles refused) but for the one taken back, which
// stays with its child. Items added and removed after it, at addresses the
// tick freed, are deleted at the next tick again.
TEST_F(ItemFamilyTest, AClearOfManyItemsDeletesEachWithItsChildren) {
    // Only the grid list and the list view get sixty items, each with one label child, so the
    // check can show that children die with their item. Item 30 is added back after the clear and
    // before the tick.
    EXPECT_EQ(Run(home_, R"(
        many = {}
        for _, f in ipairs(families) do
          if f.name == "list view" or f.name == "grid list" then
            local c = find(f.a)
            local items, labels = {}, {}
            for i = 1, 60 do
              local it = CreateSprite(f.tag)
              local label = CreateSprite("label")
              AddChildSprite(it, label)
              f.add(c, it)
              items[i], labels[i] = it, label
            end
            f.clear(c)
            expect(f.name .. ": taken back", f.add(c, items[30]) ~= 0, true)
            many[f.name] = {f = f, items = items, labels = labels}
          end
        end
    )"),
              "");
    world_.Tick();
    // After the tick, item 30 and its label live and the other 59 pairs are dead, with a count of
    // 1. Then 20 new items are added and the odd-numbered ones (1, 3, ..., 19) are removed for
    // deletion. These may sit at addresses the first tick freed, so deletion records left over
    // from the first batch would show here.
    EXPECT_EQ(Run(home_, R"(
        for name, m in pairs(many) do
          for i = 1, 60 do
            local kept = i == 30
            expect(name .. ": item " .. i, alive(m.items[i]), kept)
            expect(name .. ": its label " .. i, alive(m.labels[i]), kept)
          end
          expect(name .. ": held", m.f.count(find(m.f.a)), 1)
          m.later = {}
          for i = 1, 20 do
            local it = CreateSprite(m.f.tag)
            m.f.add(find(m.f.a), it)
            m.later[i] = it
          end
          for i = 1, 20, 2 do m.f.remove(find(m.f.a), m.later[i]) end
        end
    )"),
              "");
    world_.Tick();
    // The count of 11 is the kept item 30 plus the ten even-numbered later items (2, 4, ..., 20);
    // the ten odd ones must be dead after the second tick.
    EXPECT_EQ(Run(home_, R"(
        for name, m in pairs(many) do
          for i = 1, 20 do
            expect(name .. ": later item " .. i, alive(m.later[i]), i % 2 == 0)
          end
          expect(name .. ": held later", m.f.count(find(m.f.a)), 11)
        end
    )"),
              "");
}

}  // namespace
