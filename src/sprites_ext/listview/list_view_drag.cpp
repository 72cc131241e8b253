// Dragging a list item to another place in its list: the engine-wide
// dragged item, the lift after the hold, the drop on release, and the
// scrolling an element dragged inside the list asks for near an edge.
#include "sprites/services/sprite_scale.h"
#include "sprites_ext/list_item/sprite_list_item.h"
#include "sprites_ext/listview/sprite_list_view.h"

namespace {

// One item at a time for the whole engine: armed by a press on a drag
// handle, lifted out of its list once the hold is reached.
CSpriteListItem* g_dragged = nullptr;
bool g_lifted = false;

int64_t Add(int64_t a, int64_t b) {
    return Sprite_Saturate(SpriteWide(a) + b);
}

// The step for a point k pixels beyond an edge.
int64_t EdgeStep(int64_t k) {
    if (k < 20) return 5;
    if (k > 83) return 20;
    return k / 4;
}

}  // namespace

CSpriteListItem* CSpriteListView::GetDraggedItem() {
    return g_dragged;
}

void CSpriteListView::SetDraggedItem(CSpriteListItem* item) {
    g_dragged = item;
    g_lifted = false;
}

bool CSpriteListView::IsDraggedItemLifted() {
    return g_dragged && g_lifted;
}

bool CSpriteListView::OwnsDraggedItem() const {
    return g_dragged && g_dragged->m_parent == this;
}

bool CSpriteListView::IsItemDragRunning() const {
    return OwnsDraggedItem() && g_lifted && m_dragHoldDeadline == 0;
}

void CSpriteListView::StartItemDrag(uint32_t) {
    SetFocus(this);
    SetCapture(this);
    if (!OwnsDraggedItem()) return;
    CacheBackground();
    m_touchMode = kListTouchScroll;
    m_dragHoldDeadline = 0;
    const CSpriteListItem* item = g_dragged;
    // Drawn where it was, 5 pixels on, in the list's own coordinates.
    if (IsHorizontal())
        m_draggedX = Add(Add(Add(item->m_rect.x, item->m_pinnedX), AxisOffset()), 5);
    else
        m_draggedY = Add(Add(Add(item->m_rect.y, item->m_pinnedY), AxisOffset()), 5);
    LiftItem();
    if (Alive()) RedrawNow();
}

void CSpriteListView::LiftItem() {
    CSpriteListItem* item = g_dragged;
    if (!item || item->m_parent != this) return;
    if (item->IsFloatPoker()) {
        item->SetExpand(0, 1);
        if (!Alive() || g_dragged != item) return;
    }
    RemoveChild(item);
    // Out of the list, but still the list's: its parent link names it.
    item->SetParent(this);
    item->m_listSlot = -1;
    g_lifted = true;
    FireWithElement(kListViewHandlerOnDrag, item);
    if (!Alive()) return;
    Adjust();
    MoveList(0, 0, kListMoveInvalidate, 1, nullptr, 0);
}

void CSpriteListView::DropItem() {
    CSpriteListItem* item = g_dragged;
    if (!item || item->m_parent != this) return;
    FireWithElement(kListViewHandlerOnDrop, item);
    // The handler may have deleted the item, or the list.
    if (!Alive()) return;
    if (g_dragged != item) {
        Adjust();
        return;
    }
    const bool horizontal = IsHorizontal();
    const int64_t target =
        Sprite_Saturate(SpriteWide(horizontal ? m_draggedX : m_draggedY) - AxisOffset());
    int64_t position = 0;
    CBaseSprite* before = nullptr;
    for (CBaseSprite* c = m_firstChild; c; c = c->m_nextSibling, ++position) {
        if (c == m_foreground || c == item || !c->IsKindOf("CSpriteListItem")) continue;
        if ((horizontal ? c->m_rect.x : c->m_rect.y) >= target) {
            before = c;
            break;
        }
    }
    if (before)
        InsertChildAt(position, item);
    else
        AddChild(item);
    g_lifted = false;
    Adjust();
    SetDraggedItem(nullptr);
    InvalidateSelf();
}

int CSpriteListView::ScrollForDrag(int64_t* x, int64_t* y) {
    if (!x || !y) return 0;
    const bool horizontal = IsHorizontal();
    const int64_t v = horizontal ? *x : *y;
    const int64_t x0 = horizontal ? m_rect.x : m_rect.y;
    const int64_t size = AxisExtent();
    const int64_t o = AxisOffset();
    const SpriteWide far = SpriteWide(x0) + size;
    int64_t step = 0;
    if (v > x0 && v >= far && SpriteWide(o) + m_contentLength > 0)
        step = -EdgeStep(Sprite_Saturate(SpriteWide(v) - far));
    else if (v <= x0 && o < 0)
        step = EdgeStep(Sprite_Saturate(SpriteWide(x0) - v));
    if (step != 0)
        MoveList(horizontal ? step : 0, horizontal ? 0 : step, kListMoveInvalidate, 1, nullptr, 0);
    *x = horizontal ? step : 0;
    *y = horizontal ? 0 : step;
    return step != 0 ? 1 : 0;
}
