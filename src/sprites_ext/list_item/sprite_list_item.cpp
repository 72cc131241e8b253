// The list item: its attributes, the split into head and sub-items, its size
// collapsed and expanded, the status handler and the drag handle.
#include "sprites_ext/list_item/sprite_list_item.h"

#include "graphics/core/engine_state.h"
#include "platform/base/mem.h"
#include "platform/text/str.h"
#include "sprites/base/sprite_rect.h"
#include "sprites/services/sprite_scale.h"
#include "sprites_ext/listview/sprite_list_view.h"

namespace {

// Set through SetGridFocusHandler; OnSetFocus calls it with the parent grid list and this item,
// and nothing is called while it is null.
CSpriteListItem::GridFocusHandler g_gridFocus = nullptr;
// Set through SetGridItemGoneHandler; the destructor calls it with the dying item so that grid
// lists can forget it.
CSpriteListItem::GridItemGoneHandler g_gridGone = nullptr;

// Any nonzero value sets the bit and zero clears it, so every boolean attribute here treats any
// nonzero number as true.
void SetFlag(uint32_t* flags, uint32_t bit, int64_t on) {
    if (on)
        *flags |= bit;
    else
        *flags &= ~bit;
}

// Every coordinate sum in this file goes through this helper, so it is done in the wide type and
// passed through Sprite_Saturate rather than added as plain int64.
int64_t Add(int64_t a, int64_t b) {
    return Sprite_Saturate(SpriteWide(a) + b);
}

}  // namespace

SPRITE_CLASS_DEFINE(CSpriteListItem, CBaseSprite, "list-item")

const SpritePropertyEntry CSpriteListItem::kPropertyTable[] = {
    {"defaultFocusName", kSpriteKindText,
     SpriteAccessor(&CSpriteListItem::SetProperty_DefaultFocusName), 0},
    {"sort", kSpriteKindText, SpriteAccessor(&CSpriteListItem::SetProperty_Sort), 0},
    {"expand", kSpriteKindBool, SpriteAccessor(&CSpriteListItem::SetProperty_Expand), 0},
    {"expand", kSpriteKindInt, SpriteAccessor(&CSpriteListItem::GetProperty_Expand), 1},
    {"float", kSpriteKindBool, SpriteAccessor(&CSpriteListItem::SetProperty_Float), 0},
    {"poker", kSpriteKindBool, SpriteAccessor(&CSpriteListItem::SetProperty_Poker), 0},
    {"adjustbychild", kSpriteKindBool, SpriteAccessor(&CSpriteListItem::SetProperty_AdjustByChild),
     0},
    {"drag", kSpriteKindBool, SpriteAccessor(&CSpriteListItem::SetProperty_Drag), 0},
    {"OnStatusChanged", kSpriteKindText,
     SpriteAccessor(&CSpriteListItem::SetProperty_OnStatusChanged), 0},
    {nullptr, 0, SpritePropertyAccessor(), 0},
};

void CSpriteListItem::SetGridFocusHandler(GridFocusHandler handler) {
    g_gridFocus = handler;
}

void CSpriteListItem::SetGridItemGoneHandler(GridItemGoneHandler handler) {
    g_gridGone = handler;
}

CSpriteListItem::CSpriteListItem(CEngineState* engine) : CBaseSprite(engine) {
    m_flags = kSpriteFlagVisible | kSpriteFlagActive | kSpriteFlagEnable | kSpriteFlagFrame;
}

// Of m_itemOptions only the adjust-by-child bit is carried over. The focus name is duplicated so
// that each item frees its own copy. Head and sub-item arrays are not taken from the source;
// Relayout rebuilds them.
CSpriteListItem::CSpriteListItem(const CSpriteListItem& source)
    : CBaseSprite(source),
      m_defaultFocusName(source.m_defaultFocusName ? Str_Dup(source.m_defaultFocusName) : nullptr),
      m_collapsedW(source.m_collapsedW),
      m_collapsedH(source.m_collapsedH),
      m_itemOptions(source.m_itemOptions & kListItemAdjustByChild),
      m_rectApplied(source.m_rectApplied) {}

CSpriteListItem::~CSpriteListItem() {
    // The engine-wide drag must not keep naming an item that is gone.
    if (CSpriteListView::GetDraggedItem() == this) CSpriteListView::SetDraggedItem(nullptr);
    // The element base unlinks a deleted item without telling its list: a
    // list view's stack no longer holds, and is made again before its next
    // use or append.
    const bool parentLive =
        m_parent && (!m_engine || (!m_engine->m_stopping && m_engine->IsLiveSprite(m_parent)));
    // The parent is touched only while it is a live element and the engine is not stopping; with
    // no engine the parent link alone decides.
    if (parentLive) {
        if (auto* view = dynamic_cast<CSpriteListView*>(m_parent)) view->m_index.stale = true;
    }
    // Runs while the item's fields are still intact; the focus name is freed only after it.
    if (g_gridGone) g_gridGone(this);
    Mem_Free(m_defaultFocusName);
    m_defaultFocusName = nullptr;
}

// Walks up the class chain from the element's own class, so an element of any class derived from
// the list item is accepted; null gives null.
CSpriteListItem* CSpriteListItem::AsListItem(CBaseSprite* element) {
    if (!element) return nullptr;
    for (const SpriteClassNode* node = element->GetClassInfo(); node; node = node->parent) {
        if (node == &kClassNode) return static_cast<CSpriteListItem*>(element);
    }
    return nullptr;
}

int CSpriteListItem::GetHandlerCount() {
    return kListItemHandlerCount;
}

// ---- Status ----

int CSpriteListItem::SetStatus(int64_t status) {
    // Without a handler name or script context no call is made and the answer is 0, the same as a
    // refusal.
    if (!GetHandlerName(kListItemHandlerOnStatusChanged) || !GetScriptContext()) return 0;
    // Without a script table the call answers -1, as a refusal would.
    const int answer = CallHandlerInt(kListItemHandlerOnStatusChanged, status, -1);
    // Any nonnegative answer counts as accepted: 0 and 2 both give 1, while -1 gives 0.
    return answer < 0 ? 0 : 1;
}

// ---- Attributes ----

int CSpriteListItem::SetProperty_DefaultFocusName(const char* text, int) {
    // Null text clears the name. A failed copy returns 0 and keeps the old name, because the old
    // string is freed only once the new one exists.
    char* copy = text ? Str_Dup(text) : nullptr;
    if (text && !copy) return 0;
    Mem_Free(m_defaultFocusName);
    m_defaultFocusName = copy;
    return 1;
}

int CSpriteListItem::SetProperty_Sort(const char* text, int) {
    // The match ignores case. Any other text, or null, clears the horizontal flag, so sub-items
    // stack vertically.
    SetFlag(&m_flags, kListItemHorizontal, text && Str_ICmp(text, "horizontal") == 0);
    return 1;
}

int CSpriteListItem::SetProperty_Expand(int64_t value, int) {
    // Always relayouts with invalidation, so the item resizes and repaints at once.
    SetExpand(value, 1);
    return 1;
}

int64_t CSpriteListItem::GetProperty_Expand(int) {
    return IsExpanded() ? 1 : 0;
}

int CSpriteListItem::SetProperty_Float(int64_t value, int) {
    SetFlag(&m_flags, kListItemFloat, value);
    return 1;
}

int CSpriteListItem::SetProperty_Poker(int64_t value, int) {
    SetFlag(&m_flags, kListItemPoker, value);
    return 1;
}

int CSpriteListItem::SetProperty_AdjustByChild(int64_t value, int) {
    if (value)
        m_itemOptions |= kListItemAdjustByChild;
    else
        m_itemOptions &= static_cast<uint8_t>(~kListItemAdjustByChild);
    return 1;
}

int CSpriteListItem::SetProperty_Drag(int64_t value, int) {
    SetFlag(&m_flags, kListItemDrag, value);
    return 1;
}

int CSpriteListItem::SetProperty_OnStatusChanged(const char* text, int) {
    return SetHandlerName(kListItemHandlerOnStatusChanged, text);
}

// ---- Head, sub-items and size ----

bool CSpriteListItem::IsOwnChild(const CBaseSprite* child) const {
    // The engine's live check rejects a dangling pointer before its parent field is read; without
    // an engine only the parent link is compared.
    if (!child || (m_engine && !m_engine->IsLiveSprite(child))) return false;
    return child->m_parent == this;
}

bool CSpriteListItem::IsHeadChild(const CBaseSprite* child) const {
    return child && m_headChildren.Find(child) >= 0;
}

// Splits the children into sub-items and head children. The sub-items are stacked after the
// collapsed size along the sort axis. The item then takes its collapsed size when folded, or the
// end of the stack when expanded. Example: vertical, collapsed 100x40, two sub-items 30 and 20
// high get y 40 and 70, and the expanded height is 90.
void CSpriteListItem::Relayout(int invalidate) {
    m_subItems.Clear();
    m_headChildren.Clear();
    m_pinnedX = 0;
    m_pinnedY = 0;
    const bool horizontal = IsHorizontal();
    int64_t runX = m_collapsedW;
    int64_t runY = m_collapsedH;
    for (CBaseSprite* child = m_firstChild; child; child = child->m_nextSibling) {
        if (child->IsKindOf("CSpriteSubItem")) {
            if (horizontal) {
                child->m_rect.x = runX;
                runX = Add(runX, child->m_rect.w);
            } else {
                child->m_rect.y = runY;
                runY = Add(runY, child->m_rect.h);
            }
            m_subItems.Add(child);
        } else {
            m_headChildren.Add(child);
        }
    }
    // Sub-items outside the head must not show while the item is collapsed.
    if (m_subItems.GetSize() > 0) m_flags |= kSpriteFlagFrame;

    int64_t w = m_collapsedW;
    int64_t h = m_collapsedH;
    if (IsExpanded()) {
        if (horizontal)
            w = runX;
        else
            h = runY;
    }
    // An unchanged size returns here, skipping both the invalidation and the parent relayout.
    if (w == m_rect.w && h == m_rect.h) return;
    if (invalidate) {
        // An old rectangle with zero width or height counts as empty, so only the new size is
        // invalidated. Otherwise each axis takes the larger of old and new, so shrinking also
        // repaints the pixels left behind.
        const bool oldCounts = m_rect.w != 0 && m_rect.h != 0;
        const CanvasRect area{m_rect.x, m_rect.y, oldCounts && m_rect.w > w ? m_rect.w : w,
                              oldCounts && m_rect.h > h ? m_rect.h : h};
        Invalidate(&area);
    }
    m_rect.w = w;
    m_rect.h = h;
    // The list view stacks its items end to end: one that changed size moves
    // every item after it.
    if (m_parent && m_parent->IsKindOf("CSpriteListView")) m_parent->Layout(0, nullptr);
}

void CSpriteListItem::SetExpand(int64_t expanded, int relayout) {
    SetFlag(&m_flags, kListItemExpanded, expanded);
    if (relayout) Relayout(1);
}

void CSpriteListItem::SetRect(int64_t x, int64_t y, int64_t w, int64_t h) {
    CBaseSprite::SetRect(x, y, w, h);
    // Once laid out, an expanded item's rectangle is its expanded size: the
    // head keeps the size it had.
    const bool keep = IsExpanded() && (m_collapsedW != 0 || m_collapsedH != 0) && m_rectApplied;
    if (!keep) {
        m_collapsedW = w;
        m_collapsedH = h;
    }
    m_rectApplied = true;
    // Recomputes width and height from the collapsed size and the expand state, so the w and h
    // passed in can be replaced at once.
    Relayout(0);
}

int CSpriteListItem::Layout(int64_t message, _tagDISPPARAMS* params) {
    CBaseSprite::Layout(message, params);
    Relayout(1);
    return 1;
}

int CSpriteListItem::LayoutByBox(int64_t* accumulator) {
    // Only a box pass that changed something reruns Layout, which then invalidates and relayouts
    // the item.
    const int changed = CBaseSprite::LayoutByBox(accumulator);
    if (changed) Layout(0, nullptr);
    return changed;
}

int CSpriteListItem::BuildChildrenFinished() {
    Relayout(0);
    // Only with adjustbychild and a zero width or height. The item grows to the union of its
    // visible, nonempty children, whose bound rectangles are offset by the item's position.
    if ((m_itemOptions & kListItemAdjustByChild) && (m_rect.w == 0 || m_rect.h == 0)) {
        CanvasRect bound = m_rect;
        for (CBaseSprite* child = m_firstChild; child; child = child->m_nextSibling) {
            if (!(child->m_flags & kSpriteFlagVisible) || SpriteRect_IsEmpty(child->m_rect))
                continue;
            CanvasRect r = child->GetBoundRect();
            r.x = Add(r.x, m_rect.x);
            r.y = Add(r.y, m_rect.y);
            bound = SpriteRect_Union(bound, r);
        }
        // SetRect is skipped when the union equals the rectangle, which avoids another Relayout.
        if (!(bound == m_rect)) SetRect(bound.x, bound.y, bound.w, bound.h);
    }
    return CBaseSprite::BuildChildrenFinished();
}

// Each sub-item change reruns Relayout(0), so positions and size follow the child list without a
// repaint.
int CSpriteListItem::AddSubItem(CBaseSprite* child) {
    if (!AddChild(child)) return 0;
    Relayout(0);
    return 1;
}

int CSpriteListItem::InsertSubItem(int64_t index, CBaseSprite* child) {
    if (!InsertChildAt(index, child)) return 0;
    Relayout(0);
    return 1;
}

int CSpriteListItem::RemoveSubItem(CBaseSprite* child) {
    // The relayout runs even when the removal failed, and the removal's own result is returned.
    const int removed = RemoveChild(child);
    Relayout(0);
    return removed;
}

// ---- Drag handle, focus and child positions ----

int CSpriteListItem::HitDragHandle(int64_t x, int64_t y) const {
    // The handle is the collapsed head area in item coordinates. It starts at the origin, or at
    // the pinned offset for float poker items. Example: collapsed 100x40 with no pin accepts x
    // 0..99 and y 0..39.
    if (!(m_flags & kListItemDrag)) return 0;
    const bool pinned = IsFloatPoker();
    const int64_t px = pinned ? m_pinnedX : 0;
    const int64_t py = pinned ? m_pinnedY : 0;
    const bool inX = x >= px && SpriteWide(x) < SpriteWide(px) + m_collapsedW;
    const bool inY = y >= py && SpriteWide(y) < SpriteWide(py) + m_collapsedH;
    return inX && inY ? 1 : 0;
}

int CSpriteListItem::OnSetFocus(int64_t a, int64_t b) {
    // The hook runs before the base focus handling, and only when the parent is a grid list.
    if (g_gridFocus && m_parent && m_parent->IsKindOf("CSpriteList")) g_gridFocus(m_parent, this);
    return CBaseSprite::OnSetFocus(a, b);
}

int CSpriteListItem::OnKeyUp(int64_t key) {
    // Keys 7 to 10 are the grid's direction keys. The parent list handles them and its answer is
    // returned, so the base handler never sees them.
    if (key >= 7 && key <= 10 && m_parent && m_parent->IsKindOf("CSpriteList"))
        return m_parent->OnKeyUp(key);
    return CBaseSprite::OnKeyUp(key);
}

void CSpriteListItem::ChildToParent(int64_t* x, int64_t* y, CBaseSprite* child) {
    // Head children of a float poker item with a nonzero pin, and every child of a poker-only
    // item, are shifted by the pinned offset on top of the item's position.
    const bool pinnedHead =
        IsFloatPoker() && (m_pinnedX != 0 || m_pinnedY != 0) && IsHeadChild(child);
    const bool shift = pinnedHead || IsPokerOnly();
    if (x) *x = Add(*x, Add(shift ? m_pinnedX : 0, m_rect.x));
    if (y) *y = Add(*y, Add(shift ? m_pinnedY : 0, m_rect.y));
}
