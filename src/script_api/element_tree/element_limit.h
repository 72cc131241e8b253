#pragma once
// The element bound of script calls that make elements (script_charge.h):
// a call that finds the engine at its element limit fails with a script
// error, and so does one that reached the limit while it built (the page
// builder stops making elements there; what it built stays).
#include <lua.hpp>

#include <cstdint>

#include "engine/script/script_charge.h"
#include "sprites/base/base_sprite.h"

namespace elementtree {

inline void RequireElementRoom(lua_State* L, const char* function, int64_t more = 1) {
    if (!ScriptCharge_RoomForElements(more))
        luaL_error(L, "%s: the engine holds as many elements as pages may make (%d)", function,
                   static_cast<int>(ScriptCharge_ElementLimit()));
}

// The elements below top (top itself not counted), counted up to most + 1:
// what copying top's children would make, without walking past the bound.
inline int64_t SubtreeSize(const CBaseSprite* top, int64_t most) {
    int64_t count = 0;
    const CBaseSprite* e = top->m_firstChild;
    while (e && count <= most) {
        ++count;
        if (e->m_firstChild) {
            e = e->m_firstChild;
            continue;
        }
        while (e != top && !e->m_nextSibling) e = e->m_parent;
        e = e == top ? nullptr : e->m_nextSibling;
    }
    return count;
}

}  // namespace elementtree
