// The panorama module: the panorama's page family and the navigation
// panels of its pages.
#include "script_api/binding/binding.h"
#include "script_api/binding/binding_elements.h"
#include "script_api/binding/binding_modules.h"
#include "script_api/containers/item_family.h"
#include "sprites_ext/panorama/sprite_panorama.h"
#include "sprites_ext/panorama_item/sprite_panorama_item.h"

namespace {

CSpritePanorama* AsPanorama(CBaseSprite* e) {
    return Binding_As<CSpritePanorama>(e, "CSpritePanorama");
}
CSpritePanoramaItem* AsPage(CBaseSprite* e) {
    return Binding_As<CSpritePanoramaItem>(e, "CSpritePanoramaItem");
}
CSpritePanorama* ArgPanorama(lua_State* L, int n) {
    return AsPanorama(Arg_Element(L, n));
}
CSpritePanoramaItem* ArgPage(lua_State* L, int n) {
    return AsPage(Arg_Element(L, n));
}

int PushInteger(lua_State* L, int64_t value) {
    lua_pushinteger(L, static_cast<lua_Integer>(value));
    return 1;
}

// A page the panorama took is no longer to be deleted.
int Taken(CBaseSprite* page, int result) {
    if (result) itemfamily::Unqueue(page);
    return result;
}

CBaseSprite* MakePage(CBaseSprite* container) {
    return CSpritePanoramaItem::Create(container->GetEngine());
}

// Load attaches each made page through this step with AddItem's second argument 0, whereas the
// script's AddItem passes 1.
int AddPage(CBaseSprite* container, CBaseSprite* page) {
    return static_cast<CSpritePanorama*>(container)->AddItem(page, 0);
}

// After loading, the pages are laid out again and the whole panorama is invalidated.
void Relayout(CBaseSprite* container) {
    static_cast<CSpritePanorama*>(container)->Relayout();
    container->Invalidate(nullptr);
}

// Unlike the list view's families, pages are attached through the parent link with AddPage, and
// the load ends with Relayout.
const itemfamily::LoadSteps kLoad = {
    MakePage, itemfamily::Attach::kParentLink, AddPage, false, nullptr, nullptr, Relayout,
};

// ---- Page family ----

int GetItemCount(lua_State* L) {
    CSpritePanorama* panorama = ArgPanorama(L, 1);
    // The count is the panorama's own, and 0 when argument 1 is not a panorama.
    return PushInteger(L, panorama ? panorama->GetItemCount() : 0);
}

int GetItem(lua_State* L) {
    CSpritePanorama* panorama = ArgPanorama(L, 1);
    int64_t index = Arg_Integer(L, 2);
    // The index goes to GetItem as given; its range is the panorama's to check.
    Push_Handle(L, panorama ? panorama->GetItem(index) : nullptr);
    return 1;
}

int AddItem(lua_State* L) {
    CSpritePanorama* panorama = ArgPanorama(L, 1);
    CSpritePanoramaItem* page = ArgPage(L, 2);
    // The page leaves the delete queue only when AddItem reports success.
    return PushInteger(L, Taken(page, panorama && page ? panorama->AddItem(page, 1) : 0));
}

int InsertItem(lua_State* L) {
    CSpritePanorama* panorama = ArgPanorama(L, 1);
    int64_t index = Arg_Integer(L, 2);
    CSpritePanoramaItem* page = ArgPage(L, 3);
    return PushInteger(L, Taken(page, panorama && page ? panorama->InsertItem(index, page) : 0));
}

// panorama, page [, free = true]: queued only when the panorama held it.
int RemoveItem(lua_State* L) {
    CSpritePanorama* panorama = ArgPanorama(L, 1);
    CSpritePanoramaItem* page = ArgPage(L, 2);
    bool free = Arg_OptFlag(L, 3, true);
    int result = panorama && page ? panorama->RemoveItem(page) : 0;
    // Queued only when the panorama held the page and free is true.
    if (result && free) itemfamily::QueueDelete(page);
    return PushInteger(L, result);
}

// panorama [, free = true [, keep foreground = true]]
int ClearItem(lua_State* L) {
    CSpritePanorama* panorama = ArgPanorama(L, 1);
    bool free = Arg_OptFlag(L, 2, true);
    bool keepForeground = Arg_OptFlag(L, 3, true);
    // Both flags reach ClearItem as 1 or 0, and its result is pushed unchanged.
    return PushInteger(L, panorama ? panorama->ClearItem(free ? 1 : 0, keepForeground ? 1 : 0) : 0);
}

int LoadItem(lua_State* L) {
    // A null panorama goes to Load as it is, when argument 1 is not a panorama.
    return itemfamily::Load(L, ArgPanorama(L, 1), kLoad);
}

// panorama, index [, animate = true]: no result.
int SetCurItem(lua_State* L) {
    CSpritePanorama* panorama = ArgPanorama(L, 1);
    int64_t index = Arg_Integer(L, 2);
    bool animate = Arg_OptFlag(L, 3, true);
    // The index goes to the panorama unchecked.
    if (panorama) panorama->SetCurItem(index, animate ? 1 : 0);
    return 0;
}

int GetCurItem(lua_State* L) {
    CSpritePanorama* panorama = ArgPanorama(L, 1);
    int64_t laps = 0, index = 0;
    // GetCurItem fills both a lap count and an index, but only the index reaches the script. It is
    // 0 when there is no panorama.
    if (panorama) panorama->GetCurItem(&laps, &index);
    return PushInteger(L, index);
}

int ItemGetIndex(lua_State* L) {
    CSpritePanoramaItem* page = ArgPage(L, 1);
    // The index comes from the page's live parent, so a page that is not inside a panorama yields
    // -1.
    CSpritePanorama* panorama = page ? AsPanorama(itemfamily::LiveParent(page)) : nullptr;
    return PushInteger(L, panorama ? panorama->GetItemIndex(page) : -1);
}

// ---- Navigation panels of a page ----

// A panel becomes a child of the page: the page itself or one of its
// ancestors cannot be one (the page would also destroy it on the next
// change).
CBaseSprite* ArgPanel(lua_State* L, int n, CBaseSprite* page) {
    CBaseSprite* panel = Arg_Element(L, n);
    // Walks from the page up through m_parent. When the panel is the page or any ancestor of it
    // (for example the panorama that holds the page), the result is null. With a null page the
    // loop does not run and the panel is returned.
    for (CBaseSprite* p = page; p && panel; p = p->m_parent)
        if (p == panel) return nullptr;
    return panel;
}

int CurNavigation(lua_State* L) {
    CSpritePanoramaItem* page = ArgPage(L, 1);
    // -1 when argument 1 is not a page.
    return PushInteger(L, page ? page->CurNavigation() : -1);
}

int SetNavigationL(lua_State* L) {
    CSpritePanoramaItem* page = ArgPage(L, 1);
    CBaseSprite* panel = ArgPanel(L, 2, page);
    // A null panel is passed on only when argument 2 reads as the integer 0, so a script clears
    // the left side by passing 0.
    if (page && (panel || Arg_Integer(L, 2) == 0)) page->SetNavigationL(panel);
    return 0;
}

int SetNavigationR(lua_State* L) {
    CSpritePanoramaItem* page = ArgPage(L, 1);
    CBaseSprite* panel = ArgPanel(L, 2, page);
    // Same rule as SetNavigationL, for the right side.
    if (page && (panel || Arg_Integer(L, 2) == 0)) page->SetNavigationR(panel);
    return 0;
}

int ShowNavigation(lua_State* L) {
    CSpritePanoramaItem* page = ArgPage(L, 1);
    // The side goes to ShowNavigation unchecked, and -1 is pushed when there is no page.
    int64_t side = Arg_Integer(L, 2);
    return PushInteger(L, page ? page->ShowNavigation(side) : -1);
}

// page [, side = 0]
int ResetNavigation(lua_State* L) {
    CSpritePanoramaItem* page = ArgPage(L, 1);
    // The side defaults to 0 when argument 2 is absent.
    int64_t side = Arg_OptInteger(L, 2, 0);
    if (page) page->ResetNavigation(side);
    return 0;
}

int IsNavigationAuto(lua_State* L) {
    CSpritePanoramaItem* page = ArgPage(L, 1);
    // -1 when argument 1 is not a page.
    return PushInteger(L, page ? page->IsNavigationAuto() : -1);
}

// SpritePanorama_ names take a panorama first, and SpritePanoramaItem_ names take a page.
// SpritePanorama_Adjust is served by the shared itemfamily::Adjust, and the trailing null pair
// ends the table.
const ScriptFunction kFunctions[] = {
    {"SpritePanorama_GetItemCount", GetItemCount},
    {"SpritePanorama_GetItem", GetItem},
    {"SpritePanorama_AddItem", AddItem},
    {"SpritePanorama_InsertItem", InsertItem},
    {"SpritePanorama_RemoveItem", RemoveItem},
    {"SpritePanorama_ClearItem", ClearItem},
    {"SpritePanorama_LoadItem", LoadItem},
    {"SpritePanorama_SetCurItem", SetCurItem},
    {"SpritePanorama_GetCurItem", GetCurItem},
    {"SpritePanorama_Adjust", itemfamily::Adjust},
    {"SpritePanoramaItem_GetIndex", ItemGetIndex},
    {"SpritePanoramaItem_CurNavigation", CurNavigation},
    {"SpritePanoramaItem_SetNavigationL", SetNavigationL},
    {"SpritePanoramaItem_SetNavigationR", SetNavigationR},
    {"SpritePanoramaItem_ShowNavigation", ShowNavigation},
    {"SpritePanoramaItem_ResetNavigation", ResetNavigation},
    {"SpritePanoramaItem_IsNavigationAuto", IsNavigationAuto},
    {nullptr, nullptr},
};

int Open(lua_State* L) {
    return Binding_OpenModule(L, nullptr, kFunctions);
}

}  // namespace

// Only Open is supplied; the module has no exit step.
const ScriptModule kPanoramaModule = {"panorama", Open, nullptr, nullptr};
