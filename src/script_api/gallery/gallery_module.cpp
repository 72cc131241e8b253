// The gallery module: the gallery's item family.
#include "script_api/binding/binding_modules.h"
#include "script_api/containers/carousel_family.h"
#include "sprites_ext/gallery/sprite_gallery.h"
#include "sprites_ext/gallery/sprite_gallery_item.h"

namespace {

struct GalleryTraits {
    using Box = CSpriteGallery;
    using Item = CSpriteGalleryItem;
    static const char* BoxName() { return "CSpriteGallery"; }
    static const char* ItemName() { return "CSpriteGalleryItem"; }
    static int64_t Count(Box* b) { return b->GetGalleryItemCount(); }
    static CBaseSprite* Get(Box* b, int64_t i) { return b->GetGalleryItem(i); }
    static int Add(Box* b, CBaseSprite* item) { return b->AddGalleryItem(item); }
    static int Insert(Box* b, int64_t i, CBaseSprite* item) {
        return b->InsertGalleryItem(i, item);
    }
    static int Remove(Box* b, CBaseSprite* item) { return b->RemoveGalleryItem(item); }
    static int RemoveAll(Box* b, int queue) { return b->RemoveAllGalleryItem(queue); }
    static int SetCur(Box* b, int64_t i) { return b->SetCurItem(i); }
    static int64_t GetCur(Box* b) { return b->GetCurIndex(); }
    static int64_t IndexOf(Box* b, CBaseSprite* item) { return b->GetItemIndex(item); }
};

using Family = itemfamily::CarouselFamily<GalleryTraits>;

CSpriteGallery* ArgBox(lua_State* L) {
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
    {"SpriteGallery_GetGalleryItemCount", GetCount},
    {"SpriteGallery_GetGalleryItem", GetItem},
    {"SpriteGallery_AddGalleryItem", AddItem},
    {"SpriteGallery_InsertGalleryItem", InsertItem},
    {"SpriteGallery_RemoveGalleryItem", RemoveItem},
    {"SpriteGallery_RemoveAllGalleryItem", RemoveAll},
    {"SpriteGallery_LoadGalleryItem", LoadItem},
    {"SpriteGallery_SetCurItem", SetCurItem},
    {"SpriteGallery_GetCurItem", GetCurItem},
    {"SpriteGallery_Adjust", itemfamily::Adjust},
    {"SpriteGalleryItem_GetIndex", ItemGetIndex},
    {nullptr, nullptr},
};

int Open(lua_State* L) {
    return Binding_OpenModule(L, nullptr, kFunctions);
}

}  // namespace

const ScriptModule kGalleryModule = {"gallery", Open, nullptr, nullptr};
