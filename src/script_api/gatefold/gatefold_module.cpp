// The gatefold module: the gatefold's item family.
#include "script_api/binding/binding_modules.h"
#include "script_api/containers/carousel_family.h"
#include "sprites_ext/gatefold/sprite_gatefold.h"
#include "sprites_ext/gatefold/sprite_gatefold_item.h"

namespace {

struct GatefoldTraits {
    using Box = CSpriteGatefold;
    using Item = CSpriteGatefoldItem;
    static const char* BoxName() { return "CSpriteGatefold"; }
    static const char* ItemName() { return "CSpriteGatefoldItem"; }
    static int64_t Count(Box* b) { return b->GetItemCount(); }
    static CBaseSprite* Get(Box* b, int64_t i) { return b->GetItem(i); }
    static int Add(Box* b, CBaseSprite* item) { return b->AddItem(item); }
    static int Insert(Box* b, int64_t i, CBaseSprite* item) { return b->InsertItem(i, item); }
    static int Remove(Box* b, CBaseSprite* item) { return b->RemoveItem(item); }
    static int RemoveAll(Box* b, int queue) { return b->RemoveAllItem(queue); }
    static int SetCur(Box* b, int64_t i) { return b->SetCurItem(i); }
    static int64_t GetCur(Box* b) { return b->GetCurIndex(); }
    static int64_t IndexOf(Box* b, CBaseSprite* item) { return b->GetItemIndex(item); }
};

using Family = itemfamily::CarouselFamily<GatefoldTraits>;

CSpriteGatefold* ArgBox(lua_State* L) {
    return Family::AsBox(Arg_Element(L, 1));
}

int GetCount(lua_State* L) {
    return Family::Count(L, ArgBox(L));
}
int GetItem(lua_State* L) {
    return Family::Get(L, ArgBox(L));
}
int AddItem(lua_State* L) {
    return Family::Add(L, ArgBox(L));
}
int InsertItem(lua_State* L) {
    return Family::Insert(L, ArgBox(L));
}
int RemoveItem(lua_State* L) {
    return Family::Remove(L, ArgBox(L));
}
int RemoveAll(lua_State* L) {
    return Family::RemoveAll(L, ArgBox(L));
}
int LoadItem(lua_State* L) {
    return Family::Load(L, ArgBox(L));
}
int SetCurItem(lua_State* L) {
    return Family::SetCur(L, ArgBox(L));
}
int GetCurItem(lua_State* L) {
    return Family::GetCur(L, ArgBox(L));
}
int ItemGetIndex(lua_State* L) {
    bool matched = false;
    lua_pushinteger(L, static_cast<lua_Integer>(Family::IndexOfItem(Arg_Element(L, 1), &matched)));
    return 1;
}

const ScriptFunction kFunctions[] = {
    {"SpriteGatefold_GetItemCount", GetCount},     {"SpriteGatefold_GetItem", GetItem},
    {"SpriteGatefold_AddItem", AddItem},           {"SpriteGatefold_InsertItem", InsertItem},
    {"SpriteGatefold_RemoveItem", RemoveItem},     {"SpriteGatefold_RemoveAllItem", RemoveAll},
    {"SpriteGatefold_LoadItem", LoadItem},         {"SpriteGatefold_SetCurItem", SetCurItem},
    {"SpriteGatefold_GetCurItem", GetCurItem},     {"SpriteGatefold_Adjust", itemfamily::Adjust},
    {"SpriteGatefoldItem_GetIndex", ItemGetIndex}, {nullptr, nullptr},
};

int Open(lua_State* L) {
    return Binding_OpenModule(L, nullptr, kFunctions);
}

}  // namespace

const ScriptModule kGatefoldModule = {"gatefold", Open, nullptr, nullptr};
