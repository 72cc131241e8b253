// The cover flow module: one item family serving both cover flows. Each
// function takes a horizontal cover flow first and a vertical one second,
// and an item only of the matching item class; it is registered under the
// SpriteCoverflow_ name and again under the SpriteCoverflowV_ name.
#include "script_api/binding/binding_modules.h"
#include "script_api/containers/carousel_family.h"
#include "sprites_ext/coverflow/sprite_coverflow.h"
#include "sprites_ext/coverflow/sprite_coverflow_item.h"
#include "sprites_ext/vertical_coverflow/sprite_coverflow_v.h"
#include "sprites_ext/vertical_coverflow/sprite_coverflow_v_item.h"

namespace {

// Adapts a cover flow class pair to the traits CarouselFamily expects. Each operation forwards to
// the box's own item method with its arguments and result unchanged, so counts, indexes and
// success codes mean what that method answers. The two structs below add only the class names used
// by the Binding_As class test.
template <class B, class I>
struct CoverflowTraits {
    using Box = B;
    using Item = I;
    static int64_t Count(Box* b) { return b->GetItemCount(); }
    static CBaseSprite* Get(Box* b, int64_t i) { return b->GetItem(i); }
    static int Add(Box* b, CBaseSprite* item) { return b->AddItem(item); }
    static int Insert(Box* b, int64_t i, CBaseSprite* item) { return b->InsertItem(i, item); }
    static int Remove(Box* b, CBaseSprite* item) { return b->RemoveItem(item); }
    // queue is 1 when the script's free flag was true and 0 otherwise, passed straight to
    // RemoveAllItem.
    static int RemoveAll(Box* b, int queue) { return b->RemoveAllItem(queue); }
    static int SetCur(Box* b, int64_t i) { return b->SetCurItem(i); }
    static int64_t GetCur(Box* b) { return b->GetCurIndex(); }
    static int64_t IndexOf(Box* b, CBaseSprite* item) { return b->GetItemIndex(item); }
};

// The horizontal class is tested first by COVERFLOW_CALL and ItemGetIndex, before the vertical
// one.
struct HorizontalTraits : CoverflowTraits<CSpriteCoverflow, CSpriteCoverflowItem> {
    static const char* BoxName() { return "CSpriteCoverflow"; }
    static const char* ItemName() { return "CSpriteCoverflowItem"; }
};

struct VerticalTraits : CoverflowTraits<CSpriteCoverflowV, CSpriteCoverflowVItem> {
    static const char* BoxName() { return "CSpriteCoverflowV"; }
    static const char* ItemName() { return "CSpriteCoverflowVItem"; }
};

using Horizontal = itemfamily::CarouselFamily<HorizontalTraits>;
using Vertical = itemfamily::CarouselFamily<VerticalTraits>;

// Runs the family call for the class of argument 1: a horizontal cover
// flow, else a vertical one (null when it is neither).
#define COVERFLOW_CALL(Name, Call)                                                     \
    int Name(lua_State* L) {                                                           \
        CBaseSprite* e = Arg_Element(L, 1);                                            \
        if (CSpriteCoverflow* h = Horizontal::AsBox(e)) return Horizontal::Call(L, h); \
        return Vertical::Call(L, Vertical::AsBox(e));                                  \
    }

// Each line defines one script function that dispatches on argument 1's class, so one function
// serves both the SpriteCoverflow_ and the SpriteCoverflowV_ name. An argument of neither class
// reaches the vertical call with a null box and gets that call's null-container answer, for
// example 0 from Count.
COVERFLOW_CALL(GetItemCount, Count)
COVERFLOW_CALL(GetItem, Get)
COVERFLOW_CALL(AddItem, Add)
COVERFLOW_CALL(InsertItem, Insert)
COVERFLOW_CALL(RemoveItem, Remove)
COVERFLOW_CALL(LoadItem, Load)
COVERFLOW_CALL(SetCurItem, SetCur)
COVERFLOW_CALL(GetCurItem, GetCur)
COVERFLOW_CALL(RemoveAllItem, RemoveAll)

#undef COVERFLOW_CALL

int ItemGetIndex(lua_State* L) {
    CBaseSprite* e = Arg_Element(L, 1);
    bool matched = false;
    // matched becomes true for any horizontal item, even when its parent is not a live horizontal
    // cover flow. That item answers -1 and is never tried as a vertical item.
    int64_t index = Horizontal::IndexOfItem(e, &matched);
    // Only an element that is not a horizontal item reaches the vertical test. An element of
    // neither item class answers -1.
    if (!matched) index = Vertical::IndexOfItem(e, &matched);
    lua_pushinteger(L, static_cast<lua_Integer>(index));
    return 1;
}

// Both name sets point at the same functions, and Adjust takes no class test. The null pair ends
// the list.
const ScriptFunction kFunctions[] = {
    {"SpriteCoverflow_GetItemCount", GetItemCount},
    {"SpriteCoverflow_GetItem", GetItem},
    {"SpriteCoverflow_AddItem", AddItem},
    {"SpriteCoverflow_InsertItem", InsertItem},
    {"SpriteCoverflow_RemoveItem", RemoveItem},
    {"SpriteCoverflow_LoadItem", LoadItem},
    {"SpriteCoverflow_SetCurItem", SetCurItem},
    {"SpriteCoverflow_GetCurItem", GetCurItem},
    {"SpriteCoverflow_Adjust", itemfamily::Adjust},
    {"SpriteCoverflow_RemoveAllItem", RemoveAllItem},
    {"SpriteCoverflowItem_GetIndex", ItemGetIndex},
    {"SpriteCoverflowV_GetItemCount", GetItemCount},
    {"SpriteCoverflowV_GetItem", GetItem},
    {"SpriteCoverflowV_AddItem", AddItem},
    {"SpriteCoverflowV_InsertItem", InsertItem},
    {"SpriteCoverflowV_RemoveItem", RemoveItem},
    {"SpriteCoverflowV_LoadItem", LoadItem},
    {"SpriteCoverflowV_SetCurItem", SetCurItem},
    {"SpriteCoverflowV_GetCurItem", GetCurItem},
    {"SpriteCoverflowV_Adjust", itemfamily::Adjust},
    {"SpriteCoverflowV_RemoveAllItem", RemoveAllItem},
    {"SpriteCoverflowVItem_GetIndex", ItemGetIndex},
    {nullptr, nullptr},
};

int Open(lua_State* L) {
    return Binding_OpenModule(L, nullptr, kFunctions);
}

}  // namespace

// The fourth slot holds no exit step, so the module keeps no state to release.
const ScriptModule kCoverFlowModule = {"cover flow", Open, nullptr, nullptr};
