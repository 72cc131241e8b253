// The key-navigation tree. Pages mark elements with "layouttype": 3 an item
// that can hold the focus, 2 a row of items, 1 a column of rows. Each such
// element gets a node; the first node of a tree becomes its navigation root
// and keeps the cursor, the item with the key focus. Keys 7 and 8 move along
// a row, 9 and 10 to the row above or below, landing on the item nearest
// in screen x to the one left.
#include <vector>

#include "graphics/core/engine_state.h"
#include "sprites/base/base_sprite.h"

namespace {

using KeyList = CBaseSprite::KeyList;

constexpr uint8_t kKeyListNavigable = 0x40;
// The node is in NavigationRoots.
constexpr uint8_t kKeyListListed = 0x80;
constexpr int kItem = 3;

// Every navigation root that exists, and every other node that was given a
// cursor (a root's stand-alone node that a script made). A node going away
// clears the cursors that name it, wherever in the tree (or outside it) it
// hangs. The list outlives every element, also those a static owner ends at
// exit.
std::vector<KeyList*>& NavigationRoots() {
    static auto* roots = new std::vector<KeyList*>();
    return *roots;
}

void ListNavigationRoot(KeyList* node) {
    if (node->flags & kKeyListListed) return;
    NavigationRoots().push_back(node);
    node->flags = static_cast<uint8_t>(node->flags | kKeyListListed);
}

void ForgetNavigationRoot(KeyList* node) {
    if (!(node->flags & kKeyListListed)) return;
    std::vector<KeyList*>& roots = NavigationRoots();
    for (size_t i = 0; i < roots.size(); ++i) {
        if (roots[i] == node) {
            roots.erase(roots.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}

void ClearCursorsNaming(const KeyList* node) {
    for (KeyList* root : NavigationRoots()) {
        if (root->cursor == node) root->cursor = nullptr;
        if (root->previousCursor == node) root->previousCursor = nullptr;
    }
}

int64_t Abs(int64_t v) {
    return v < 0 ? -v : v;
}

KeyList* FirstNavigableFrom(KeyList* node) {
    while (node && !node->Navigable()) node = node->nextSibling;
    return node;
}

KeyList* NextNavigable(KeyList* node) {
    return node ? FirstNavigableFrom(node->nextSibling) : nullptr;
}

KeyList* PrevNavigable(KeyList* node) {
    KeyList* p = node ? node->prevSibling : nullptr;
    while (p && !p->Navigable()) p = p->prevSibling;
    return p;
}

// The first node of the node's row (its parent's first child).
KeyList* FirstOfRow(KeyList* node) {
    if (node->parent) return node->parent->firstChild;
    while (node->prevSibling) node = node->prevSibling;
    return node;
}

KeyList* LastChild(KeyList* node) {
    KeyList* c = node->firstChild;
    while (c && c->nextSibling) c = c->nextSibling;
    return c;
}

// The kind of ancestor a node of this kind hangs under.
int ParentKindFor(int kind) {
    return kind == 2 ? 1 : 2;
}

}  // namespace

// ---- Nodes ----

CBaseSprite::KeyList::KeyList(CBaseSprite* element)
    : element(element),
      cursor(nullptr),
      previousCursor(nullptr),
      rect(element ? element->m_rect : CanvasRect{}),
      parent(nullptr),
      firstChild(nullptr),
      prevSibling(nullptr),
      nextSibling(nullptr),
      owner(nullptr),
      flags(kKeyListNavigable) {}

CBaseSprite::KeyList::~KeyList() {
    if (parent) {
        if (prevSibling)
            prevSibling->nextSibling = nextSibling;
        else if (parent->firstChild == this)
            parent->firstChild = nextSibling;
        if (nextSibling) nextSibling->prevSibling = prevSibling;
    } else {
        if (prevSibling) prevSibling->nextSibling = nextSibling;
        if (nextSibling) nextSibling->prevSibling = prevSibling;
    }
    for (KeyList* child = firstChild; child; child = child->nextSibling) child->parent = nullptr;
    if (element && element->m_keyList == this) element->m_keyList = nullptr;
    if (owner && owner->m_keyList == this) owner->m_keyList = nullptr;
    ForgetNavigationRoot(this);
    ClearCursorsNaming(this);
}

void CBaseSprite::KeyList::AppendChild(KeyList* parent, KeyList* node) {
    if (!parent || !node) return;
    node->parent = parent;
    node->nextSibling = nullptr;
    if (!parent->firstChild) {
        node->prevSibling = nullptr;
        parent->firstChild = node;
        return;
    }
    KeyList* last = LastChild(parent);
    last->nextSibling = node;
    node->prevSibling = last;
}

void CBaseSprite::KeyList::PointAt(KeyList* to) {
    ListNavigationRoot(this);
    cursor = to;
}

void CBaseSprite::KeyList::PointAt(KeyList* to, KeyList* previous) {
    ListNavigationRoot(this);
    cursor = to;
    previousCursor = previous;
}

int64_t CBaseSprite::KeyList::ScreenX() const {
    int64_t x = rect.x;
    if (!element) return x;
    CBaseSprite* child = element;
    for (CBaseSprite* p = element->m_parent; p; p = p->m_parent) {
        p->ChildToParent(&x, nullptr, child);
        child = p;
    }
    return x;
}

// ---- Searches ----

CBaseSprite::KeyList* CBaseSprite::KeyList::NearestByX(KeyList* start, KeyList* reference) {
    KeyList* p = FirstNavigableFrom(start);
    if (!p || !p->nextSibling || !reference) return p;
    const int64_t refX = reference->ScreenX();
    for (KeyList* q = NextNavigable(p); q; q = NextNavigable(q)) {
        const int64_t dp = Abs(refX - p->ScreenX());
        const int64_t dq = Abs(refX - q->ScreenX());
        // On equal distances the later node is taken.
        if (dp < dq || dp == 0) return p;
        p = q;
    }
    return p;
}

CBaseSprite::KeyList* CBaseSprite::KeyList::FindItem(KeyList* node, KeyList* reference) {
    if (!node) return nullptr;
    if (!node->Navigable()) {
        // The next navigable node after it, at its level or further up.
        KeyList* level = node;
        node = nullptr;
        while (level && !node) {
            node = NextNavigable(level);
            level = level->parent;
        }
        if (!node) return nullptr;
    }
    if (node->Kind() == kItem) return node;
    KeyList* found = nullptr;
    for (KeyList* s = node; s && !found; s = s->nextSibling)
        found = s->Kind() == kItem ? s : FindItem(s->firstChild, reference);
    if (!found || !reference) return found;
    return NearestByX(FirstOfRow(found), reference);
}

CBaseSprite::KeyList* CBaseSprite::KeyList::FindItemBackward(KeyList* node, KeyList* reference) {
    if (!node) return nullptr;
    if (!node->Navigable()) {
        KeyList* last = node;
        while (last->nextSibling) last = last->nextSibling;
        KeyList* n = last;
        while (n && !n->Navigable()) n = n->prevSibling;
        if (!n) {
            KeyList* a = node->parent;
            while (a && !a->prevSibling) a = a->parent;
            n = a ? a->prevSibling : nullptr;
        }
        if (!n) return nullptr;
        node = n;
    }
    if (node->Kind() == kItem) return node;
    KeyList* found = nullptr;
    for (KeyList* c = LastChild(node); c && !found; c = c->prevSibling)
        found = FindItemBackward(c, reference);
    if (!found || !reference) return found;
    return NearestByX(FirstOfRow(found), reference);
}

// ---- Building and moving ----

void CBaseSprite::BuildKeyList() {
    const int kind = GetKeyNavKind();
    if (kind == 0 || m_keyList) return;
    auto* node = new KeyList(this);
    if (!node) return;
    node->flags = static_cast<uint8_t>(kKeyListNavigable | kind);

    CBaseSprite* root = GetRoot();
    if (!root->m_keyList) {
        root->m_keyList = node;
        node->owner = root;
        ListNavigationRoot(node);
    } else {
        const int wanted = ParentKindFor(kind);
        for (CBaseSprite* a = m_parent; a; a = a->m_parent) {
            if (a->GetKeyNavKind() != wanted) continue;
            if (KeyList* host = a->m_keyList) {
                KeyList::AppendChild(host, node);
                const int level = (host->Level() + 1) & 0xF;
                node->flags = static_cast<uint8_t>(node->flags | (level << 2));
            }
            break;
        }
    }

    KeyList* nav = root->m_keyList;
    if (nav && !nav->cursor && kind == kItem) {
        nav->PointAt(node);
        if (m_engine && m_engine->m_pageRoot == root) SetFocus(this);
    }
    m_keyList = node;
}

void CBaseSprite::LetGoOfKeyList() {
    KeyList* node = m_keyList;
    m_keyList = nullptr;
    if (!node) return;
    // The node's element may be another that outlives this one (a root's
    // navigation root is the node of the first element that built one):
    // it must not reach back here once this element is gone.
    if (node->owner == this) node->owner = nullptr;
    if (node->element == this) delete node;
}

void CBaseSprite::KeyMove(CBaseSprite* root, KeyList* cursor, int64_t key) {
    if (!root || !cursor || !root->m_engine || !root->m_engine->m_keyNavMode) return;
    KeyList* target = nullptr;
    switch (key) {
        case 7:
        case 8: {
            KeyList* s = key == 7 ? PrevNavigable(cursor) : NextNavigable(cursor);
            if (s) target = KeyList::FindItem(s, cursor);
            break;
        }
        case 9:
            for (KeyList* a = cursor->parent; a && !target; a = a->parent) {
                KeyList* s = PrevNavigable(a);
                if (!s) continue;
                target = KeyList::FindItemBackward(s, cursor);
                for (KeyList* t = s->prevSibling; t && !target; t = t->prevSibling)
                    target = KeyList::FindItemBackward(t, cursor);
            }
            break;
        case 10:
            for (KeyList* a = cursor->parent; a && !target; a = a->parent) {
                KeyList* s = NextNavigable(a);
                if (s) target = KeyList::FindItem(s, cursor);
            }
            break;
        default:
            break;
    }
    KeyList* nav = root->m_keyList;
    if (!target || !nav) return;
    nav->PointAt(target, cursor);
    SetFocus(target->element);
}
