// The element tree: parent and child links, depth, searches, the page
// lookups cached along the tree, and the deep copy of a subtree.
#include <type_traits>

#include "graphics/core/app_ledger.h"
#include "graphics/core/engine_state.h"
#include "platform/containers/array.h"
#include "sprites/base/base_sprite.h"

namespace {

// The next element after node in a depth-first walk of the subtrees of top's
// children, or null at the end. descend: whether node's own children are
// visited.
CBaseSprite* NextDepthFirst(CBaseSprite* node, const CBaseSprite* top, bool descend) {
    if (descend && node->m_firstChild) return node->m_firstChild;
    while (node && node != top) {
        if (node->m_nextSibling) return node->m_nextSibling;
        node = node->m_parent;
    }
    return nullptr;
}

// The levels of the subtree under top (1 for a leaf), counted without
// recursion; the walk stops once the count passes limit.
int64_t SubtreeHeight(const CBaseSprite* top, int64_t limit) {
    int64_t height = 1, level = 1;
    const CBaseSprite* node = top;
    for (;;) {
        if (node->m_firstChild && level <= limit) {
            node = node->m_firstChild;
            if (++level > height) height = level;
            continue;
        }
        while (node != top && !node->m_nextSibling) {
            node = node->m_parent;
            --level;
        }
        if (node == top) return height;
        node = node->m_nextSibling;
    }
}

}  // namespace

// ---- Links ----

bool CBaseSprite::HasChild(const CBaseSprite* child) const {
    for (const CBaseSprite* c = m_firstChild; c; c = c->m_nextSibling) {
        if (c == child) return true;
    }
    return false;
}

bool CBaseSprite::IsSelfOrAncestorOf(const CBaseSprite* other) const {
    for (const CBaseSprite* p = other; p; p = p->m_parent) {
        if (p == this) return true;
    }
    return false;
}

void CBaseSprite::LinkChildAfter(CBaseSprite* prev, CBaseSprite* child) {
    CBaseSprite* next = prev ? prev->m_nextSibling : m_firstChild;
    child->m_prevSibling = prev;
    child->m_nextSibling = next;
    if (prev)
        prev->m_nextSibling = child;
    else
        m_firstChild = child;
    if (next)
        next->m_prevSibling = child;
    else
        m_lastChild = child;
    const bool moved = child->m_parent != this;
    child->m_parent = this;
    StaleDrawnExtent();
    child->PropagateDepth(static_cast<uint8_t>(m_depth + 1), moved);
    // Elements taken out of a released page no longer wait for its deletion:
    // they count for the application whose tree they join.
    if (moved && child->m_app == kAppReleased && m_app != kAppReleased) {
        for (CBaseSprite* node = child; node; node = NextDepthFirst(node, child, true)) {
            if (node->m_app != kAppReleased) continue;
            AppLedger_AddElements(kAppReleased, -1);
            AppLedger_AddElements(m_app, 1);
            node->m_app = m_app;
        }
    }
    // The child's frame askers count in this subtree from now on.
    child->AskForTicks(kTickForClass, child->ClassTicksEveryFrame());
    child->m_tickParent = this;
    AddTickCount(child->m_tickCount);
}

CBaseSprite* CBaseSprite::TailChild() {
    // Remembered when linked last; checked, since code outside the element
    // base may relink children (a globe sorting its items by depth).
    CBaseSprite* last = m_lastChild;
    if (last && last->m_parent == this && !last->m_nextSibling) return last;
    last = m_firstChild;
    while (last && last->m_nextSibling) last = last->m_nextSibling;
    m_lastChild = last;
    return last;
}

void CBaseSprite::ForgetChild(CBaseSprite* child) {
    ++m_childChanges;
    if (m_lastChild == child) m_lastChild = child->m_prevSibling;
    if (child->m_tickParent != this) return;
    child->m_tickParent = nullptr;
    AddTickCount(-child->m_tickCount);
}

bool CBaseSprite::PrepareNewChild(CBaseSprite* child) {
    // An element cannot hold itself or one of its ancestors: the tree would
    // become a loop that every walk follows forever.
    if (child->IsSelfOrAncestorOf(this)) return false;
    int64_t depth = 1;  // this element's, counted from its root
    for (const CBaseSprite* p = m_parent; p && depth < kSpriteMaxTreeDepth; p = p->m_parent)
        ++depth;
    if (depth + SubtreeHeight(child, kSpriteMaxTreeDepth - depth) > kSpriteMaxTreeDepth)
        return false;
    // A child keeps one parent: its old parent lets go of it first.
    if (child->m_parent && child->m_parent != this) child->m_parent->RemoveChild(child);
    return true;
}

void CBaseSprite::PropagateDepth(uint8_t depth, bool moved) {
    for (CBaseSprite* node = this; node; node = NextDepthFirst(node, this, true))
        node->m_depth = (node == this) ? depth : static_cast<uint8_t>(node->m_parent->m_depth + 1);
    if (moved) ForgetCachedPageObjects();
}

void CBaseSprite::ForgetCachedPageObjects() {
    // Pointers cached from the old page would outlive that page; the next
    // lookup finds the new page's own.
    for (CBaseSprite* node = this; node; node = NextDepthFirst(node, this, true)) {
        if (!(node->m_flags2 & kSpriteOwnsScript)) node->m_script = nullptr;
        if (!(node->m_flags2 & kSpriteOwnsStyleSheet)) node->m_styleSheet = nullptr;
        if (!(node->m_flags2 & kSpriteOwnsActCtrl)) node->m_actCtrl = nullptr;
        node->AskForTicks(kTickForActCtrl, node->m_actCtrl != nullptr);
    }
}

CBaseSprite* CBaseSprite::AddChild(CBaseSprite* child) {
    if (child) {
        // Only an element naming this one as its parent can be in the list,
        // and there it is the first child or follows another: adding a new
        // child (one only linked by its parent pointer too) costs no walk of
        // the others.
        if (child->m_parent == this && (child == m_firstChild || child->m_prevSibling) &&
            HasChild(child))
            return child;
        if (!PrepareNewChild(child)) return nullptr;
        LinkChildAfter(TailChild(), child);
    }
    Invalidate(nullptr);
    return child;
}

CBaseSprite* CBaseSprite::InsertChildAt(int64_t position, CBaseSprite* child) {
    if (!child) return nullptr;
    if (HasChild(child)) return child;
    if (position < 0) return nullptr;
    if (!PrepareNewChild(child)) return nullptr;
    CBaseSprite* prev = nullptr;
    if (position > 0) {
        // After the n-th child, or after the last when there are fewer.
        prev = m_firstChild;
        for (int64_t i = 1; prev && prev->m_nextSibling && i < position; ++i)
            prev = prev->m_nextSibling;
    }
    LinkChildAfter(prev, child);
    Invalidate(nullptr);
    return child;
}

int CBaseSprite::RemoveChild(CBaseSprite* child) {
    if (m_capturedChild == child) m_capturedChild = nullptr;
    if (m_focus == child) m_focus = nullptr;
    if (!child || !HasChild(child)) return 0;
    ForgetChild(child);
    child->m_parent = nullptr;
    StaleDrawnExtent();
    // The child's own sibling links stay as they were, so a walk that is
    // standing on it (a child removed while it draws) can go on.
    if (child->m_prevSibling)
        child->m_prevSibling->m_nextSibling = child->m_nextSibling;
    else
        m_firstChild = child->m_nextSibling;
    if (child->m_nextSibling) child->m_nextSibling->m_prevSibling = child->m_prevSibling;
    child->ForgetCachedPageObjects();
    Invalidate(nullptr);
    return 1;
}

int CBaseSprite::RemoveAllChildren() {
    if (m_firstChild) ++m_childChanges;
    CBaseSprite* child = m_firstChild;
    m_firstChild = nullptr;
    m_lastChild = nullptr;
    StaleDrawnExtent();
    while (child) {
        CBaseSprite* next = child->m_nextSibling;
        if (child->m_tickParent == this) {
            child->m_tickParent = nullptr;
            AddTickCount(-child->m_tickCount);
        }
        // Detached first in either case, so nothing the child does while it
        // goes reaches back into this list.
        child->m_parent = nullptr;
        child->m_prevSibling = nullptr;
        child->m_nextSibling = nullptr;
        const bool live = !m_engine || m_engine->IsLiveSprite(child);
        if (!child->IsPageRoot() && live) delete child;
        child = next;
    }
    m_capturedChild = nullptr;
    m_focus = nullptr;
    Invalidate(nullptr);
    return 1;
}

void CBaseSprite::NoticeToParent() {
    // A parent that holds this element by its parent pointer alone may be
    // gone already.
    CBaseSprite* parent = m_parent;
    if (parent && (!m_engine || m_engine->IsLiveSprite(parent))) ++parent->m_childChanges;
}

void CBaseSprite::SetParent(CBaseSprite* parent) {
    const bool moved = parent != m_parent;
    m_parent = parent;
    // The old parent may be gone already; keeping a child that left in its
    // extent only makes the extent larger than it need be.
    if (parent) parent->StaleDrawnExtent();
    PropagateDepth(parent ? static_cast<uint8_t>(parent->m_depth + 1) : 0, moved);
}

CBaseSprite* CBaseSprite::GetRoot() {
    CBaseSprite* root = this;
    while (root->m_parent) root = root->m_parent;
    return root;
}

int64_t CBaseSprite::GetChildCount() const {
    int64_t count = 0;
    for (const CBaseSprite* c = m_firstChild; c; c = c->m_nextSibling) ++count;
    return count;
}

// ---- Searches ----

CBaseSprite* CBaseSprite::FindChildByName(const char* name, CBaseSprite* start, int recursive) {
    if (!name) return nullptr;
    const uint64_t hash = CHashKey::Hash(name);
    for (CBaseSprite* node = start ? start : m_firstChild; node;
         node = NextDepthFirst(node, this, recursive != 0)) {
        if (node->m_name && node->m_name->Equals(name, hash)) return node;
    }
    return nullptr;
}

CBaseSprite* CBaseSprite::FindChildByClass(const char* className, CBaseSprite* start,
                                           int recursive) {
    if (!className) return nullptr;
    for (CBaseSprite* node = start ? start : m_firstChild; node;
         node = NextDepthFirst(node, this, recursive != 0)) {
        if (node->IsKindOf(className)) return node;
    }
    return nullptr;
}

void CBaseSprite::CollectByFlags(uint32_t mask, CPtrArray* list) {
    if (!list) return;
    for (CBaseSprite* node = m_firstChild; node; node = NextDepthFirst(node, this, true)) {
        if ((node->m_flags & mask) == mask) list->Add(node);
    }
}

bool CBaseSprite::IsVisibleInTree() const {
    for (const CBaseSprite* e = this; e; e = e->m_parent) {
        if (!(e->m_flags & kSpriteFlagVisible)) return false;
    }
    return true;
}

int CBaseSprite::SetNear(int flag) {
    if (flag) {
        if (m_parent) {
            for (CBaseSprite* c = m_parent->m_firstChild; c; c = c->m_nextSibling)
                c->m_flags &= ~kSpriteFlagNear;
        }
        m_flags |= kSpriteFlagNear;
    } else {
        m_flags &= ~kSpriteFlagNear;
    }
    return 1;
}

// ---- Page lookups ----
// The element's own pointer, else the nearest ancestor's; the answer is
// stored in every element on the way so that later lookups are direct.

namespace {
template <class T>
T* LookUpAndCache(CBaseSprite* element, T* CBaseSprite::*field) {
    T* found = nullptr;
    for (CBaseSprite* e = element; e; e = e->m_parent) {
        if (e->*field) {
            found = e->*field;
            break;
        }
    }
    if (!found) return nullptr;
    for (CBaseSprite* e = element; e && !(e->*field); e = e->m_parent) {
        e->*field = found;
        // An element holding the controller ticks it (see OnTick).
        if constexpr (std::is_same<T, CSpriteActCtrl>::value)
            e->AskForTicks(CBaseSprite::kTickForActCtrl, true);
    }
    return found;
}
}  // namespace

CScript* CBaseSprite::GetScriptContext() {
    return LookUpAndCache(this, &CBaseSprite::m_script);
}

CssAnalyzer* CBaseSprite::GetStyleSheet() {
    return LookUpAndCache(this, &CBaseSprite::m_styleSheet);
}

CSpriteActCtrl* CBaseSprite::GetActCtrl() {
    return LookUpAndCache(this, &CBaseSprite::m_actCtrl);
}

// ---- Deep copy ----

CBaseSprite* CBaseSprite::CloneTree(CBaseSprite* source, CBaseSprite* newParent) {
    if (!source) return nullptr;
    // A copy placed inside its own source would be copied again while the
    // source's children are walked, without end.
    if (newParent && source->IsSelfOrAncestorOf(newParent)) return nullptr;
    CBaseSprite* copy = source->Clone();
    if (!copy) return nullptr;
    if (!copy->IsWhole()) {
        delete copy;
        return nullptr;
    }
    if (newParent) {
        copy->m_depth = static_cast<uint8_t>(newParent->m_depth + 1);
        if (!newParent->AddChild(copy)) {
            delete copy;
            return nullptr;
        }
    }
    copy->PropertySettingFinished();
    bool failed = false;
    for (CBaseSprite* child = source->m_firstChild; child; child = child->m_nextSibling) {
        if (!CloneTree(child, copy)) {
            failed = true;
            break;
        }
    }
    if (!failed && copy->BuildChildrenFinished()) return copy;
    // Nothing half-built stays in the tree.
    if (copy->m_parent) copy->m_parent->RemoveChild(copy);
    delete copy;
    return nullptr;
}
