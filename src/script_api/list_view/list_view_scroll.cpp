// The list view's scrolling calls, the expansion of its items and the
// snapshot of the whole list into a picture file.
#include "script_api/binding/binding.h"
#include "script_api/binding/binding_elements.h"
#include "script_api/list_view/list_view_functions.h"
#include "sprites_ext/list_item/sprite_list_item.h"
#include "sprites_ext/listview/sprite_list_view.h"

namespace listview {

namespace {

CSpriteListView* ArgView(lua_State* L, int n) {
    return Binding_As<CSpriteListView>(Arg_Element(L, n), "CSpriteListView");
}

int PushPair(lua_State* L, int64_t a, int64_t b) {
    lua_pushinteger(L, static_cast<lua_Integer>(a));
    lua_pushinteger(L, static_cast<lua_Integer>(b));
    return 2;
}

}  // namespace

// list view, index [, select = 0 [, deferred = false]]
int SetStartItem(lua_State* L) {
    CSpriteListView* view = ArgView(L, 1);
    int64_t index = Arg_Integer(L, 2);
    int64_t select = Arg_OptInteger(L, 3, 0);
    bool deferred = Arg_OptFlag(L, 4, false);
    if (view) view->SetStartItem(index, select != 0 ? 1 : 0, deferred ? 1 : 0);
    return 0;
}

int SetContentPos(lua_State* L) {
    CSpriteListView* view = ArgView(L, 1);
    int64_t x = Arg_Integer(L, 2);
    int64_t y = Arg_Integer(L, 3);
    if (view) view->SetContentPos(x, y);
    return 0;
}

int GetEyeableItem(lua_State* L) {
    CSpriteListView* view = ArgView(L, 1);
    int64_t first = -1, last = -1;
    if (view) view->GetEyeableItem(&first, &last);
    return PushPair(L, first, last);
}

int GetOffset(lua_State* L) {
    CSpriteListView* view = ArgView(L, 1);
    int64_t x = 0, y = 0;
    if (view) view->GetOffset(&x, &y);
    return PushPair(L, x, y);
}

// list view, dx, dy -> the applied delta along the list's axis
int MoveList(lua_State* L) {
    CSpriteListView* view = ArgView(L, 1);
    int64_t dx = Arg_Integer(L, 2);
    int64_t dy = Arg_Integer(L, 3);
    int64_t moved = view ? view->MoveList(dx, dy, 0, 1, nullptr, 0) : 0;
    lua_pushinteger(L, static_cast<lua_Integer>(moved));
    return 1;
}

// list view, item [, expand = true]
int ExpandItem(lua_State* L) {
    CSpriteListView* view = ArgView(L, 1);
    CBaseSprite* item = Binding_As<CSpriteListItem>(Arg_Element(L, 2), "CSpriteListItem");
    bool expand = Arg_OptFlag(L, 3, true);
    if (view && item) view->ExpandItem(item, expand ? 1 : 0);
    return 0;
}

// list view, path [, width = 480 [, height = 800]] -> 1 saved, else 0. The
// list view writes only inside the places a page may write, through a
// temporary file; an over-long path is refused here.
int SaveViewSnapshot(lua_State* L) {
    CSpriteListView* view = ArgView(L, 1);
    const char* path = Arg_Text(L, 2);
    int64_t width = Arg_OptInteger(L, 3, 480);
    int64_t height = Arg_OptInteger(L, 4, 800);
    WChar wide[kBindingPathUnits];
    int saved = 0;
    if (view && Binding_ToWide(path, wide, kBindingPathUnits))
        saved = view->SaveViewSnapshot(wide, width, height);
    lua_pushinteger(L, saved);
    return 1;
}

}  // namespace listview
