// Element tree functions: focus, pointer capture, key navigation and the
// scripted move effect.
#include "engine/script/lua_port.h"
#include "script_api/binding/binding.h"
#include "script_api/element_tree/element_tree_functions.h"
#include "sprites/base/base_sprite.h"

namespace elementtree {

namespace {

// The key-navigation node bit that lets the cursor stop on the node.
constexpr uint8_t kKeyVisible = 0x40;

}  // namespace

// e -> the end of the pointer-capture chain from e's root, or 0
int GetTailCaptureSprite(lua_State* L) {
    CBaseSprite* e = Arg_Element(L, 1);
    Push_Handle(L, e ? CBaseSprite::GetTailCaptureSprite(e->GetRoot()) : nullptr);
    return 1;
}

int HasSpriteFocus(lua_State* L) {
    CBaseSprite* e = Arg_Element(L, 1);
    lua_pushinteger(L, e && CBaseSprite::HasFocus(e) ? 1 : 0);
    return 1;
}

int SetSpriteFocus(lua_State* L) {
    if (CBaseSprite* e = Arg_Element(L, 1)) CBaseSprite::SetFocus(e);
    return 0;
}

int KillSpriteFocus(lua_State* L) {
    if (CBaseSprite* e = Arg_Element(L, 1)) CBaseSprite::KillFocus(e);
    return 0;
}

int SetSpriteCapture(lua_State* L) {
    if (CBaseSprite* e = Arg_Element(L, 1)) CBaseSprite::SetCapture(e);
    return 0;
}

int ReleaseSpriteCapture(lua_State* L) {
    if (CBaseSprite* e = Arg_Element(L, 1)) CBaseSprite::ReleaseCapture(e);
    return 0;
}

// e, direction, curve, duration ms, distance
int SpritePlayEffect(lua_State* L) {
    CBaseSprite* e = Arg_Element(L, 1);
    const char* direction = Arg_Text(L, 2);
    const char* curve = Arg_Text(L, 3);
    int64_t duration = Arg_Integer(L, 4);
    int64_t distance = Arg_Integer(L, 5);
    if (e) e->PlayEffect(direction, curve, duration, distance);
    return 0;
}

// e, kind (1 column, 2 row, 3 item) [, attach = 0]: with attach the node
// hangs under the nearest ancestor's node, else it stands alone. A node the
// engine has no memory for raises the memory error, the element as it was.
int SetSpriteLayoutType(lua_State* L) {
    CBaseSprite* e = Arg_Element(L, 1);
    int64_t kind = Arg_Integer(L, 2);
    int64_t attach = Arg_OptInteger(L, 3, 0);
    if (!e || kind < 1 || kind > 3) return 0;
    const uint32_t before = e->m_flags2;
    e->m_flags2 = (e->m_flags2 & ~kSpriteKeyNavMask) | (static_cast<uint32_t>(kind) << kSpriteKeyNavShift);
    if (attach) {
        e->BuildKeyList();
        if (e->m_keyList) return 0;
        e->m_flags2 = before;
        return LuaPort_MemoryError(L);
    }
    auto* node = new CBaseSprite::KeyList(e);
    if (!node) {
        e->m_flags2 = before;
        return LuaPort_MemoryError(L);
    }
    node->flags = static_cast<uint8_t>(node->flags | kind);
    if (e->m_keyList && e->m_keyList->element == e) delete e->m_keyList;
    e->m_keyList = node;
    return 0;
}

int SetSpriteOnKeyVisible(lua_State* L) {
    CBaseSprite* e = Arg_Element(L, 1);
    int64_t value = Arg_Integer(L, 2);
    if (e && e->m_keyList) {
        CBaseSprite::KeyList* node = e->m_keyList;
        node->flags = static_cast<uint8_t>((node->flags & ~kKeyVisible) | ((value & 1) ? kKeyVisible : 0));
    }
    return 0;
}

}  // namespace elementtree
