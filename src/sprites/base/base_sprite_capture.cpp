// The pointer capture and the touch slop. Each element's captured-child
// link names the child through which pointer events go; the links form a
// chain from the root to the holder, so an element deep in the tree keeps
// getting the pointer while a finger drags outside it.
#include "graphics/core/engine_state.h"
#include "sprites/base/base_sprite.h"

namespace {

bool IsSelfOrAncestor(const CBaseSprite* candidate, const CBaseSprite* element) {
    for (const CBaseSprite* e = element; e; e = e->m_parent) {
        if (e == candidate) return true;
    }
    return false;
}

}  // namespace

CBaseSprite* CBaseSprite::GetTailCaptureSprite(CBaseSprite* element) {
    if (!element) return nullptr;
    CBaseSprite* tail = nullptr;
    for (CBaseSprite* c = element->m_capturedChild; c; c = c->m_capturedChild) tail = c;
    return tail;
}

int CBaseSprite::IsTailCapture(CBaseSprite* element) {
    if (!element || !element->m_parent) return 0;
    return element->m_parent->m_capturedChild == element && !element->m_capturedChild ? 1 : 0;
}

CBaseSprite* CBaseSprite::SetCapture(CBaseSprite* element) {
    if (!element) return nullptr;
    CBaseSprite* root = element->GetRoot();
    CBaseSprite* t = GetTailCaptureSprite(root);
    if (!t) t = root;
    // The old holders up to the common ancestor let go, deepest first.
    while (!IsSelfOrAncestor(t, element)) {
        CBaseSprite* parent = t->m_parent;
        if (!parent) {
            t->OnCaptureLost(element);
            break;
        }
        parent->m_capturedChild = nullptr;
        t->OnCaptureLost(element);
        t = parent;
    }
    for (CBaseSprite* child = element; child->m_parent; child = child->m_parent)
        child->m_parent->m_capturedChild = child;
    return t;
}

void CBaseSprite::ReleaseCapture(CBaseSprite* element) {
    if (!element) return;
    // Only the links that lead to the element are its to give back: an
    // element that let go earlier, or was passed over by a newer holder,
    // leaves the chain that holder made as it is.
    if (element->m_parent && element->m_parent->m_capturedChild != element) return;
    element->OnCaptureLost(nullptr);
    CBaseSprite* child = element;
    for (CBaseSprite* p = element->m_parent; p && p->m_capturedChild == child; p = p->m_parent) {
        p->m_capturedChild = nullptr;
        p->OnCaptureLost(nullptr);
        child = p;
    }
}

// ---- Touch slop ----

int64_t CBaseSprite::GetTouchSlop() const {
    if (!m_engine) return 0;
    const int64_t w = m_engine->m_screenRect.w;
    const int64_t h = m_engine->m_screenRect.h;
    return (w < h ? w : h) / 30;
}

int64_t CBaseSprite::GetTouchSlopX() const {
    const int64_t slop = GetTouchSlop();
    return slop > m_toleranceX ? slop : m_toleranceX;
}

int64_t CBaseSprite::GetTouchSlopY() const {
    const int64_t slop = GetTouchSlop();
    return slop > m_toleranceY ? slop : m_toleranceY;
}
