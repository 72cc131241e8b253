#pragma once
// The element bound of script calls that make elements (script_charge.h):
// a call that finds the engine at its element limit fails with a script
// error, and so does one that reached the limit while it built (the page
// builder stops making elements there; what it built stays).
#include <lua.hpp>

#include <cstdint>

#include "engine/script/script_charge.h"

namespace elementtree {

inline void RequireElementRoom(lua_State* L, const char* function, int64_t more = 1) {
    if (!ScriptCharge_RoomForElements(more))
        luaL_error(L, "%s: the engine holds as many elements as pages may make (%d)", function,
                   static_cast<int>(ScriptCharge_ElementLimit()));
}

}  // namespace elementtree
