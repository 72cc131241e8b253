// The gatefold module: the gatefold's item family.
#include "script_api/binding/binding_modules.h"
#include "script_api/containers/carousel_family.h"
#include "sprites_ext/gatefold/sprite_gatefold.h"
#include "sprites_ext/gatefold/sprite_gatefold_item.h"

namespace {

// Gives CarouselFamily the box and item types, their class names as text, and one forwarding
// function per operation, each mapped onto a CSpriteGatefold method with Item in its name.
struct GatefoldTraits {
    using Box = CSpriteGatefold;
    using Item = CSpriteGatefoldItem;
    static const char* BoxName() { return "CSpriteGatefold"; }
    static const char* ItemName() { return "CSpriteGatefoldItem"; }
    static int64_t Count(Box* b) { return b->GetItemCount(); }
    // The index reaches GetItem as given; no range check happens here.
    static CBaseSprite* Get(Box* b, int64_t i) { return b->GetItem(i); }
    static int Add(Box* b, CBaseSprite* item) { return b->AddItem(item); }
    static int Insert(Box* b, int64_t i, CBaseSprite* item) { return b->InsertItem(i, item); }
    static int Remove(Box* b, CBaseSprite* item) { return b->RemoveItem(item); }
    // The queue flag goes to RemoveAllItem unchanged.
    static int RemoveAll(Box* b, int queue) { return b->RemoveAllItem(queue); }
    static int SetCur(Box* b, int64_t i) { return b->SetCurItem(i); }
    static int64_t GetCur(Box* b) { return b->GetCurIndex(); }
    static int64_t IndexOf(Box* b, CBaseSprite* item) { return b->GetItemIndex(item); }
};

using Family = itemfamily::CarouselFamily<GatefoldTraits>;

// Each script name pairs with a family wrapper; Adjust comes straight from itemfamily, the same
// function the gallery module binds, and LoadItem has no traits member behind it. The final null
// pair ends the list.
const ScriptFunction kFunctions[] = {
    {"SpriteGatefold_GetItemCount", Family::On<Family::Count>},
    {"SpriteGatefold_GetItem", Family::On<Family::Get>},
    {"SpriteGatefold_AddItem", Family::On<Family::Add>},
    {"SpriteGatefold_InsertItem", Family::On<Family::Insert>},
    {"SpriteGatefold_RemoveItem", Family::On<Family::Remove>},
    {"SpriteGatefold_RemoveAllItem", Family::On<Family::RemoveAll>},
    {"SpriteGatefold_LoadItem", Family::On<Family::Load>},
    {"SpriteGatefold_SetCurItem", Family::On<Family::SetCur>},
    {"SpriteGatefold_GetCurItem", Family::On<Family::GetCur>},
    {"SpriteGatefold_Adjust", itemfamily::Adjust},
    {"SpriteGatefoldItem_GetIndex", Family::ItemIndex},
    {nullptr, nullptr},
};

int Open(lua_State* L) {
    return Binding_OpenModule(L, nullptr, kFunctions);
}

}  // namespace

// The module record names the table "gatefold"; only its opener is set, its last two members null.
const ScriptModule kGatefoldModule = {"gatefold", Open, nullptr, nullptr};
