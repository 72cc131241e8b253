// Focus and key routing. A root's focus pointer names the focused element;
// the engine hands every key to the page root, which passes it on to that
// element and to the page's key handlers. Key-ups of keys 7 to 10 that
// nobody takes move the focus through the key-navigation tree
// (base_sprite_keylist.cpp).
#include "graphics/core/engine_state.h"
#include "sprites/base/base_sprite.h"
#include "sprites/services/sprite_services.h"

namespace {

// The root's focused element. The focus pointer is cleared by the
// destruction of its element only when the navigation knows the page, so
// a pointer to an element that no longer exists is dropped here.
CBaseSprite* FocusOf(CBaseSprite* root) {
    CBaseSprite* focus = root->m_focus;
    if (focus && root->GetEngine() && !root->GetEngine()->IsLiveSprite(focus)) {
        root->m_focus = nullptr;
        return nullptr;
    }
    return focus;
}

// The element this one passes keys to: the one its focus pointer names,
// when that is another element that still exists.
CBaseSprite* ForwardTarget(CBaseSprite* element) {
    CBaseSprite* target = element->m_focus;
    if (!target || target == element) return nullptr;
    if (element->GetEngine() && !element->GetEngine()->IsLiveSprite(target)) return nullptr;
    return target;
}

// The element a navigation node belongs to, or null.
CBaseSprite* ElementOf(const CBaseSprite::KeyList* node) {
    return node ? node->element : nullptr;
}

}  // namespace

// ---- Focus ----

void CBaseSprite::SetFocus(CBaseSprite* element) {
    if (!element) return;
    CBaseSprite* root = element->GetRoot();
    CBaseSprite* old = FocusOf(root);

    const SpriteServices& services = SpriteServices_Get();
    const bool known = services.isNavigationPage && services.isNavigationPage(root);
    element->m_focusRoot = known ? root : nullptr;
    element->m_focus = element;

    CBaseSprite* loser = nullptr;
    KeyList* nav = root->m_keyList;
    if (nav && element->m_keyList && nav->cursor && nav->cursor->element == old) {
        // The key-navigation cursor follows the focus.
        if (nav->cursor != element->m_keyList) {
            nav->PointAt(element->m_keyList);
            loser = old;
        } else {
            loser = ElementOf(nav->previousCursor);
        }
    } else if (old && old != element && old->m_focus == old) {
        loser = old;
    }
    root->m_focus = element;

    for (CBaseSprite* e = loser; e; e = e->m_parent) e->OnLostFocus(0, 0);
    for (CBaseSprite* e = element; e; e = e->m_parent) e->OnSetFocus(0, 0);
}

void CBaseSprite::KillFocus(CBaseSprite* element) {
    if (!element) return;
    CBaseSprite* root = element->GetRoot();
    if (FocusOf(root) != element) return;
    root->m_focus = nullptr;
    if (KeyList* nav = root->m_keyList) {
        nav->cursor = nullptr;
        nav->previousCursor = nullptr;
    }
    element->OnLostFocus(reinterpret_cast<intptr_t>(root), 0);
}

int CBaseSprite::HasFocus(CBaseSprite* element) {
    if (!element) return 0;
    return FocusOf(element->GetRoot()) == element ? 1 : 0;
}

// ---- Keys ----

int CBaseSprite::OnKeyDown(int64_t key) {
    CBaseSprite* focus = FocusOf(GetRoot());
    if (CBaseSprite* target = ForwardTarget(this)) target->OnKeyDown(key);
    // The focused element leaves its handler to the root, which calls it.
    if (focus == this) return 1;
    if (focus && focus->GetHandlerName(kHandlerOnKeyDown) && GetScriptContext()) {
        if (focus->CallHandlerInt(kHandlerOnKeyDown, key, 0)) return 1;
    }
    return 0;
}

int CBaseSprite::OnKeyLongPress(int64_t key) {
    CBaseSprite* focus = FocusOf(GetRoot());
    if (CBaseSprite* target = ForwardTarget(this)) target->OnKeyLongPress(key);
    // As with a key going down, the root calls the focused element's
    // handler; the element itself does not, so one press is one call.
    if (focus == this && m_parent) return 0;
    if (focus && focus->GetHandlerName(kHandlerOnKeyLongPress) && GetScriptContext()) {
        if (focus->CallHandlerInt(kHandlerOnKeyLongPress, key, 0)) return 1;
    }
    return 0;
}

int CBaseSprite::OnKeyUp(int64_t key) {
    CBaseSprite* root = GetRoot();
    KeyList* nav = root->m_keyList;
    CBaseSprite* focus = FocusOf(root);
    if (!focus && nav) {
        // Nothing has the focus yet: the first item of the navigation does.
        nav->PointAt(KeyList::FindItem(nav, nullptr));
        focus = ElementOf(nav->cursor);
    }
    if (this != root) return 1;

    CBaseSprite* navElement = nav ? nav->element : nullptr;
    if (navElement && navElement->GetHandlerName(kHandlerOnKeyUp)) {
        if (navElement->CallHandlerInt(kHandlerOnKeyUp, key, 0)) return 1;
    }
    if (focus) {
        // A root that holds the focus itself is where the key already is.
        if (focus != this && focus->OnKeyUp(key)) return 1;
        if (focus->CallHandlerInt(kHandlerOnKeyUp, key, 0)) return 1;
    }
    // A handler may have moved the focus: the new holder hears the key too.
    // The element that already had it is not told a second time.
    CBaseSprite* now = FocusOf(root);
    if (now && now != this && now != focus) now->OnKeyUp(key);

    nav = root->m_keyList;
    if (key >= 7 && key <= 10 && nav) {
        if (!nav->cursor) nav->PointAt(KeyList::FindItem(nav, nullptr));
        if (!nav->cursor) return 0;
        KeyMove(root, nav->cursor, key);
    }
    return 0;
}
