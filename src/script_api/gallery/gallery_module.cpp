// The gallery module: the gallery's item family.
#include "script_api/binding/binding_modules.h"
#include "script_api/containers/carousel_family.h"
#include "sprites_ext/gallery/sprite_gallery.h"
#include "sprites_ext/gallery/sprite_gallery_item.h"

namespace {

// Maps each operation CarouselFamily needs onto a CSpriteGallery method, so the family's shared
// wrappers serve galleries; every member only forwards its arguments and result.
struct GalleryTraits {
    using Box = CSpriteGallery;
    using Item = CSpriteGalleryItem;
    static const char* BoxName() { return "CSpriteGallery"; }
    static const char* ItemName() { return "CSpriteGalleryItem"; }
    static int64_t Count(Box* b) { return b->GetGalleryItemCount(); }
    // The index reaches GetGalleryItem as given; any range check is the gallery's own.
    static CBaseSprite* Get(Box* b, int64_t i) { return b->GetGalleryItem(i); }
    static int Add(Box* b, CBaseSprite* item) { return b->AddGalleryItem(item); }
    static int Insert(Box* b, int64_t i, CBaseSprite* item) {
        return b->InsertGalleryItem(i, item);
    }
    static int Remove(Box* b, CBaseSprite* item) { return b->RemoveGalleryItem(item); }
    // The queue flag goes to RemoveAllGalleryItem unchanged.
    static int RemoveAll(Box* b, int queue) { return b->RemoveAllGalleryItem(queue); }
    static int SetCur(Box* b, int64_t i) { return b->SetCurItem(i); }
    static int64_t GetCur(Box* b) { return b->GetCurIndex(); }
    static int64_t IndexOf(Box* b, CBaseSprite* item) { return b->GetItemIndex(item); }
};

using Family = itemfamily::CarouselFamily<GalleryTraits>;

// Script names bound to the family's wrappers; Adjust and ItemIndex are bound directly rather than
// through On, and Load has no traits member, so its work comes from the family alone. The null
// pair ends the list.
const ScriptFunction kFunctions[] = {
    {"SpriteGallery_GetGalleryItemCount", Family::On<Family::Count>},
    {"SpriteGallery_GetGalleryItem", Family::On<Family::Get>},
    {"SpriteGallery_AddGalleryItem", Family::On<Family::Add>},
    {"SpriteGallery_InsertGalleryItem", Family::On<Family::Insert>},
    {"SpriteGallery_RemoveGalleryItem", Family::On<Family::Remove>},
    {"SpriteGallery_RemoveAllGalleryItem", Family::On<Family::RemoveAll>},
    {"SpriteGallery_LoadGalleryItem", Family::On<Family::Load>},
    {"SpriteGallery_SetCurItem", Family::On<Family::SetCur>},
    {"SpriteGallery_GetCurItem", Family::On<Family::GetCur>},
    {"SpriteGallery_Adjust", itemfamily::Adjust},
    {"SpriteGalleryItem_GetIndex", Family::ItemIndex},
    {nullptr, nullptr},
};

int Open(lua_State* L) {
    return Binding_OpenModule(L, nullptr, kFunctions);
}

}  // namespace

// The module record names the table "gallery"; only its opener is set, its last two members null.
const ScriptModule kGalleryModule = {"gallery", Open, nullptr, nullptr};
