#pragma once
// Texts a page's script puts on elements (data texts and names, set by a call
// or copied with a template) are held by the engine for as long as the
// element lives, so they count against the page's memory ceiling like a tree
// behind a handle (script_charge.h): an element's charge is the length of
// those texts, it follows each change, and it goes with the element. A text
// that would pass the ceiling is refused with a script error and the element
// keeps what it had.
#include <lua.hpp>

#include <cstdint>

class CBaseSprite;

namespace elementtree {

// The bytes of the element's charged texts as they are now.
uint64_t ElementTextBytes(const CBaseSprite* e);
// Charges e's texts as bytes long to the calling page, before the texts
// change; raises "<function>: the text does not fit in the page's memory"
// when they do not fit.
void RequireTextRoom(lua_State* L, CBaseSprite* e, uint64_t bytes, const char* function);
// Charges the texts of first, its following siblings and all their
// descendants (copies just made); raises as RequireTextRoom when they do not
// fit.
void ChargeCopies(lua_State* L, CBaseSprite* first, const char* function);
// The texts of top's subtree (top not counted), for a copy about to be made.
uint64_t SubtreeTextBytes(const CBaseSprite* top);

}  // namespace elementtree
