#include "script_api/element_tree/element_charge.h"

#include "engine/script/script_charge.h"
#include "platform/text/str.h"
#include "script_api/binding/binding.h"
#include "sprites/base/base_sprite.h"

namespace elementtree {

namespace {

[[noreturn]] void Refuse(lua_State* L, const char* function) {
    luaL_error(L, "%s: the text does not fit in the page's memory", function);
    __builtin_unreachable();
}

// The next element of top's subtree after e in document order, or null.
const CBaseSprite* NextBelow(const CBaseSprite* e, const CBaseSprite* top) {
    if (e->m_firstChild) return e->m_firstChild;
    while (e != top && !e->m_nextSibling) e = e->m_parent;
    return e == top ? nullptr : e->m_nextSibling;
}

}  // namespace

uint64_t ElementTextBytes(const CBaseSprite* e) {
    uint64_t bytes = 0;
    if (e->m_data) bytes += static_cast<uint64_t>(Str_Len(e->m_data));
    if (e->m_name && e->m_name->text) bytes += static_cast<uint64_t>(Str_Len(e->m_name->text));
    return bytes;
}

void RequireTextRoom(lua_State* L, CBaseSprite* e, uint64_t bytes, const char* function) {
    // An element that never had a charge and gets no text needs no record.
    if (bytes == 0 && !(e->m_flags2 & kSpriteCharged)) return;
    if (!ScriptCharge_Set(Binding_HostState(L), e, bytes)) Refuse(L, function);
    // Texts made by default (markup, a copy) become this charge's alone.
    if (bytes > 0)
        e->TakeTextsAsCharged();
    else
        e->DropTextsCharged();
}

void ChargeCopies(lua_State* L, CBaseSprite* first, const char* function) {
    for (CBaseSprite* top = first; top; top = top->m_nextSibling) {
        for (const CBaseSprite* e = top; e; e = NextBelow(e, top)) {
            auto* element = const_cast<CBaseSprite*>(e);
            uint64_t bytes = ElementTextBytes(element);
            if (bytes > 0) RequireTextRoom(L, element, bytes, function);
        }
    }
}

uint64_t SubtreeTextBytes(const CBaseSprite* top) {
    uint64_t bytes = 0;
    for (const CBaseSprite* e = top->m_firstChild; e; e = NextBelow(e, top))
        bytes += ElementTextBytes(e);
    return bytes;
}

}  // namespace elementtree
