// The scroll bar module: the scroll bar element's position, size and page
// size, and its adjust.
#include "script_api/binding/binding.h"
#include "script_api/binding/binding_elements.h"
#include "script_api/binding/binding_modules.h"
#include "sprites_ext/scrollbar/sprite_scroll_bar.h"

namespace {

// Lua functions for a scroll bar element: each takes the element as argument 1 through ArgBar,
// then pushes one integer read from the bar or calls its Adjust. When ArgBar yields null, the
// getters push 0 and Adjust does nothing, so a wrong element gives no error. Open registers
// kFunctions, and kScrollBarModule names Open as the module's entry.
CSpriteScrollBar* ArgBar(lua_State* L) {
    return Binding_As<CSpriteScrollBar>(Arg_Element(L, 1), "CSpriteScrollBar");
}

// Returns 1, the count of Lua results, so each getter can end by returning this call.
int PushInteger(lua_State* L, int64_t value) {
    lua_pushinteger(L, static_cast<lua_Integer>(value));
    return 1;
}

int GetPos(lua_State* L) {
    CSpriteScrollBar* bar = ArgBar(L);
    return PushInteger(L, bar ? bar->GetPos() : 0);
}

int GetMaxSize(lua_State* L) {
    CSpriteScrollBar* bar = ArgBar(L);
    return PushInteger(L, bar ? bar->GetMaxSize() : 0);
}

int GetSplider(lua_State* L) {
    CSpriteScrollBar* bar = ArgBar(L);
    return PushInteger(L, bar ? bar->GetSplider() : 0);
}

// Pushes nothing and returns 0 results whether or not a bar was found.
int Adjust(lua_State* L) {
    if (CSpriteScrollBar* bar = ArgBar(L)) bar->Adjust();
    return 0;
}

// The null pair closes the list, marking where the functions end.
const ScriptFunction kFunctions[] = {
    {"SpriteScrollBar_GetPos", GetPos},
    {"SpriteScrollBar_GetMaxSize", GetMaxSize},
    {"SpriteScrollBar_GetSplider", GetSplider},
    {"SpriteScrollBar_Adjust", Adjust},
    {nullptr, nullptr},
};

int Open(lua_State* L) {
    return Binding_OpenModule(L, nullptr, kFunctions);
}

}  // namespace

const ScriptModule kScrollBarModule = {"scroll bar", Open, nullptr, nullptr};
