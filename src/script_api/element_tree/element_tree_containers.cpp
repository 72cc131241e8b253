// Element tree functions for the item families of the combo box, the globe
// and the radio group.
#include <vector>

#include "script_api/binding/binding.h"
#include "script_api/binding/binding_elements.h"
#include "script_api/containers/item_family.h"
#include "script_api/element_tree/element_tree_functions.h"
#include "sprites/button/sprite_button.h"
#include "sprites/group/sprite_group.h"
#include "sprites_ext/combobox/sprite_combobox.h"
#include "sprites_ext/combobox/sprite_combobox_item.h"
#include "sprites_ext/globe/sprite_globe.h"
#include "sprites_ext/globe/sprite_globe_item.h"
#include "sprites_ext/listview/sprite_list_view.h"

namespace elementtree {

namespace {

CSpriteComboBox* ArgCombo(lua_State* L) {
    return Binding_As<CSpriteComboBox>(Arg_Element(L, 1), "CSpriteComboBox");
}

CSpriteComboBoxItem* AsRow(CBaseSprite* e) {
    return Binding_As<CSpriteComboBoxItem>(e, "CSpriteComboBoxItem");
}

CSpriteGroup* ArgGroup(lua_State* L) {
    return Binding_As<CSpriteGroup>(Arg_Element(L, 1), "CSpriteGroup");
}

int PushInteger(lua_State* L, int64_t value) {
    lua_pushinteger(L, static_cast<lua_Integer>(value));
    return 1;
}

// A row the combo box took is no longer to be deleted.
int Taken(CBaseSprite* row, int result) {
    if (result) itemfamily::Unqueue(row);
    return result;
}

// Whether the row is one of the combo box's own rows.
bool HoldsRow(CSpriteComboBox* combo, CBaseSprite* row) {
    return combo->GetList() && row->m_parent == combo->GetList() && combo->GetItemIndex(row) >= 0;
}

// Out of the combo box's list; queued when free. 1 when it was a row of
// this combo box (the class operation itself accepts any element).
int RemoveRow(CSpriteComboBox* combo, CBaseSprite* row, bool free) {
    if (!HoldsRow(combo, row) || !combo->RemoveItem(row)) return 0;
    if (free) itemfamily::QueueDelete(row);
    return 1;
}

CBaseSprite* MakeRow(CBaseSprite* container) {
    return CSpriteComboBoxItem::Create(container->GetEngine());
}

int AddRow(CBaseSprite* container, CBaseSprite* row) {
    return static_cast<CSpriteComboBox*>(container)->AddItem(row);
}

void UpdateList(CBaseSprite* container) {
    static_cast<CSpriteComboBox*>(container)->UpdateListRect();
}

const itemfamily::LoadSteps kLoadRows = {
    MakeRow, itemfamily::Attach::kNone, AddRow, false, nullptr, nullptr, UpdateList,
};

CBaseSprite* MakeGlobeItem(CBaseSprite* container) {
    return CSpriteGlobeItem::Create(container->GetEngine());
}

int AppendChild(CBaseSprite* container, CBaseSprite* item) {
    return container->AddChild(item) ? 1 : 0;
}

const itemfamily::LoadSteps kLoadGlobeItems = {
    MakeGlobeItem, itemfamily::Attach::kNone, AppendChild, false, nullptr, nullptr, nullptr,
};

CBaseSprite* MakeRadio(CBaseSprite* container) {
    return CSpriteRadio::Create(container->GetEngine());
}

const itemfamily::LoadSteps kLoadRadios = {
    MakeRadio, itemfamily::Attach::kChild, nullptr, false, nullptr, nullptr, nullptr,
};

}  // namespace

// ---- Combo box ----

int ComboGetItemCount(lua_State* L) {
    CSpriteComboBox* combo = ArgCombo(L);
    return PushInteger(L, combo ? combo->GetItemCount() : 0);
}

// combo box, row -> index, nil when either check fails or the row is not
// the combo box's
int ComboGetItemIndex(lua_State* L) {
    CSpriteComboBox* combo = ArgCombo(L);
    CSpriteComboBoxItem* row = AsRow(Arg_Element(L, 2));
    int64_t index = combo && row ? combo->GetItemIndex(row) : -1;
    if (index < 0) {
        lua_pushnil(L);
        return 1;
    }
    return PushInteger(L, index);
}

int ComboAddItem(lua_State* L) {
    CSpriteComboBox* combo = ArgCombo(L);
    CSpriteComboBoxItem* row = AsRow(Arg_Element(L, 2));
    return PushInteger(L, Taken(row, combo && row ? combo->AddItem(row) : 0));
}

int ComboInsertItem(lua_State* L) {
    CSpriteComboBox* combo = ArgCombo(L);
    int64_t index = Arg_Integer(L, 2);
    CSpriteComboBoxItem* row = AsRow(Arg_Element(L, 3));
    return PushInteger(L, Taken(row, combo && row ? combo->InsertItem(index, row) : 0));
}

// combo box, row [, free = true]
int ComboRemoveItem(lua_State* L) {
    CSpriteComboBox* combo = ArgCombo(L);
    CSpriteComboBoxItem* row = AsRow(Arg_Element(L, 2));
    bool free = Arg_OptFlag(L, 3, true);
    return PushInteger(L, combo && row ? RemoveRow(combo, row, free) : 0);
}

// combo box [, free = true] -> 0
int ComboClearItem(lua_State* L) {
    CSpriteComboBox* combo = ArgCombo(L);
    bool free = Arg_OptFlag(L, 2, true);
    if (combo) {
        // Every row at once, last to first, as RemoveRow on each would.
        std::vector<CBaseSprite*> rows;
        combo->RemoveAllItems(&rows);
        if (free) itemfamily::QueueDeleteAll(rows.data(), static_cast<int64_t>(rows.size()));
        combo->UpdateListRect();
    }
    return PushInteger(L, 0);
}

int ComboLoadItem(lua_State* L) {
    return itemfamily::Load(L, ArgCombo(L), kLoadRows);
}

int ComboSetCurItem(lua_State* L) {
    CSpriteComboBox* combo = ArgCombo(L);
    int64_t index = Arg_Integer(L, 2);
    if (combo) combo->SetCurItem(index);
    return 0;
}

// combo box -> the selected row's handle, nil when none
int ComboGetCurItem(lua_State* L) {
    CSpriteComboBox* combo = ArgCombo(L);
    CBaseSprite* row = combo ? combo->GetCurItem() : nullptr;
    if (row)
        Push_Handle(L, row);
    else
        lua_pushnil(L);
    return 1;
}

// ---- Globe ----

int GlobeLoadItem(lua_State* L) {
    return itemfamily::Load(L, Binding_As<CSpriteGlobe>(Arg_Element(L, 1), "CSpriteGlobe"),
                            kLoadGlobeItems);
}

// ---- Radio group ----

// group -> radio count, nil for another class
int GroupGetItemCount(lua_State* L) {
    CSpriteGroup* group = ArgGroup(L);
    if (!group) {
        lua_pushnil(L);
        return 1;
    }
    return PushInteger(L, group->GetItemCount());
}

int GroupGetItem(lua_State* L) {
    CSpriteGroup* group = ArgGroup(L);
    int64_t index = Arg_Integer(L, 2);
    CBaseSprite* radio = group ? group->GetItem(index) : nullptr;
    if (radio)
        Push_Handle(L, radio);
    else
        lua_pushnil(L);
    return 1;
}

int GroupGetCheckedIndex(lua_State* L) {
    CSpriteGroup* group = ArgGroup(L);
    if (!group || group->m_selected < 0) {
        lua_pushnil(L);
        return 1;
    }
    return PushInteger(L, group->m_selected);
}

int GroupLoadRadio(lua_State* L) {
    return itemfamily::Load(L, ArgGroup(L), kLoadRadios);
}

}  // namespace elementtree
