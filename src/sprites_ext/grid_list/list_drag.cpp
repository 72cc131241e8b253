// Dragging an item of the grid list to another slot: the press on a drag
// handle arms the hold, the hold lifts the item above the page, the finger
// carries it (scrolling an enclosing list view near its edges), a rest over
// another slot reorders the list under it, and the release drops it into
// its slot with a slide.
#include <memory>

#include "graphics/core/engine_state.h"
#include "platform/time/clock.h"
#include "sprites/base/sprite_rect.h"
#include "sprites/services/sprite_scale.h"
#include "sprites_ext/grid_list/sprite_list.h"
#include "sprites_ext/list_item/sprite_list_item.h"
#include "sprites_ext/listview/sprite_list_view.h"

namespace {

// The sum is formed in SpriteWide rather than int64_t and then passed through Sprite_Saturate.
// Every coordinate step of a drag goes through this function or Sub.
int64_t Add(int64_t a, int64_t b) {
    return Sprite_Saturate(SpriteWide(a) + b);
}

int64_t Sub(int64_t a, int64_t b) {
    return Sprite_Saturate(SpriteWide(a) - b);
}

// Used on the accumulated drag movement, which is compared against the touch slop on each axis.
SpriteWide Abs(SpriteWide v) {
    return v < 0 ? -v : v;
}

// The rectangle is half-open: with r.x = 10 and r.w = 20, x = 10 is inside and x = 30 is not. The
// right and bottom ends are computed in SpriteWide.
bool Inside(int64_t x, int64_t y, const CanvasRect& r) {
    return x >= r.x && SpriteWide(x) < SpriteWide(r.x) + r.w && y >= r.y &&
           SpriteWide(y) < SpriteWide(r.y) + r.h;
}

// Holds the layout snapshot table made by NewLayoutTable, so Reorder and DropRelease delete it on
// every return. That includes the early returns taken after a handler deleted the list.
struct TableDeleter {
    void operator()(CHashTable* table) const { delete table; }
};
using TablePtr = std::unique_ptr<CHashTable, TableDeleter>;

}  // namespace

// ---- Pointer ----

int CSpriteList::OnMouseDown(int64_t x, int64_t y) {
    // The press point becomes the baseline for the deltas in OnMouseMove. The movement total
    // compared against the slop starts again from zero.
    m_lastTouchX = x;
    m_lastTouchY = y;
    m_dragMoveX = 0;
    m_dragMoveY = 0;
    m_flags |= kGridPointerDown;
    // A press arms a hold unless some grid's item is being dragged.
    CSpriteListItem* dragged = GetDraggedItem();
    // The dragged item is one pointer shared by every grid list. A press is free when there is no
    // dragged item, when its parent is no grid list, or when that list has not lifted it yet.
    CSpriteList* holder = dragged ? AsList(dragged->m_parent) : nullptr;
    const bool free = !dragged || !holder || holder->m_dragState <= kGridDragArmed;
    if (free && m_dragState <= kGridDragArmed) {
        // A press over an armed hold of this list drops that hold, so the scan below starts again
        // from idle.
        if (OwnsDraggedItem()) SetDraggedItem(nullptr);
        m_dragState = kGridDragIdle;
        // The first visible list item under the point ends the scan whether or not its handle was
        // hit. Items lying beneath it are never tried.
        for (CBaseSprite* child = m_firstChild; child; child = child->m_nextSibling) {
            CSpriteListItem* item = CSpriteListItem::AsListItem(child);
            if (!item || !(child->m_flags & kSpriteFlagVisible) || !Inside(x, y, child->m_rect))
                continue;
            // The handle is asked in item-local coordinates. A press at (105, 40) on an item at
            // (100, 30) asks about (5, 10).
            if (item->HitDragHandle(Sub(x, child->m_rect.x), Sub(y, child->m_rect.y))) {
                SetDraggedItem(item);
                // The hold is timed from here. OnTick lifts the item only after m_dragTrigger ms
                // have passed with the pointer still down.
                m_dragTime = Sys_GetTickMs();
                m_dragState = kGridDragArmed;
            }
            break;
        }
    }
    // The base always sees the press, armed or not.
    return CBaseSprite::OnMouseDown(x, y);
}

int CSpriteList::OnMouseMove(int64_t x, int64_t y) {
    CEngineState* engine = m_engine;
    // While this list holds the end of the capture, children are not offered the move. Otherwise
    // they get it first.
    if (!IsTailCapture(this)) {
        const int taken = CBaseSprite::OnMouseMove(x, y);
        // The base call can run handlers that delete the list. In that case nothing of it may be
        // read.
        if (engine && !engine->IsLiveSprite(this)) return 1;
        if (taken) {
            // A child that follows the finger ends the hold.
            if (m_dragState == kGridDragArmed && OwnsDraggedItem()) {
                SetDraggedItem(nullptr);
                m_dragState = kGridDragIdle;
            }
            return 1;
        }
    }
    // Only this list's own dragged item follows the finger. A move to the same point adds nothing.
    if (!OwnsDraggedItem() || (x == m_lastTouchX && y == m_lastTouchY)) return 0;
    const int64_t dx = Sub(x, m_lastTouchX);
    const int64_t dy = Sub(y, m_lastTouchY);
    m_lastTouchX = x;
    m_lastTouchY = y;
    m_dragMoveX = Add(m_dragMoveX, dx);
    m_dragMoveY = Add(m_dragMoveY, dy);
    // While armed, a move only measures. A total drift past the slop on either axis (for example
    // 12 against a slop of 10) cancels the hold, and the gesture stays with the page.
    if (m_dragState == kGridDragArmed) {
        if (Abs(m_dragMoveX) > GetTouchSlopX() || Abs(m_dragMoveY) > GetTouchSlopY()) {
            SetDraggedItem(nullptr);
            m_dragState = kGridDragIdle;
        }
        return 0;
    }
    if (m_dragState < kGridDragMoving) return 0;
    // The rectangles before and after the step are joined and invalidated, so both the old trail
    // and the new place of the floating item repaint.
    const CanvasRect before = DraggedScreenRect();
    m_draggedX = Add(m_draggedX, dx);
    m_draggedY = Add(m_draggedY, dy);
    // The OnDragging handler sees the item at the dragged position. It may delete the list, so
    // liveness is checked before the rectangle is read again.
    FireAtDraggedPosition(kGridHandlerOnDragging);
    if (engine && !engine->IsLiveSprite(this)) return 1;
    const CanvasRect after = DraggedScreenRect();
    if (engine) engine->InvalidateRect(SpriteRect_Union(before, after));
    return 1;
}

int CSpriteList::OnMouseUp(int64_t x, int64_t y) {
    // A finger lifted before the hold ended lifts nothing later.
    if (m_dragState == kGridDragArmed && OwnsDraggedItem()) {
        SetDraggedItem(nullptr);
        m_dragState = kGridDragIdle;
    }
    if (IsPointerDown()) {
        m_flags &= ~kGridPointerDown;
        // When this list holds the end of the capture chain, it lets go and takes the release
        // without passing it to the base.
        if (IsTailCapture(this)) {
            ReleaseCapture(this);
            return 1;
        }
    }
    return CBaseSprite::OnMouseUp(x, y);
}

void CSpriteList::OnCaptureLost(CBaseSprite*) {
    m_flags &= ~kGridPointerDown;
    // Without its own dragged item, only the drag state is reset. A drop that is already sliding
    // is left for OnTick to end.
    if (!OwnsDraggedItem()) {
        // The item went, or another list took it: this drag is over.
        if (m_dragState != kGridDragIdle && m_dragState != kGridDragDropping) EndDrag();
        return;
    }
    switch (m_dragState) {
        case kGridDragIdle:
        case kGridDragArmed:
            SetDraggedItem(nullptr);
            m_dragState = kGridDragIdle;
            return;
        case kGridDragDropping:
            // Already dropped: a release further down the tree changes
            // nothing.
            return;
        default:
            break;
    }
    CEngineState* engine = m_engine;
    // A drag in kGridDragReordered was already placed by LiveReorder and has not moved past the
    // slop since. Only Moving and Scrolling reorder on release.
    if (m_dragState == kGridDragMoving || m_dragState == kGridDragScrolling) {
        Reorder();
        if (engine && !engine->IsLiveSprite(this)) return;
    }
    DropRelease();
    if (engine && !engine->IsLiveSprite(this)) return;
    // The item stays dragged while it slides. OnTick ends the drag once m_dropAnimateDelay has
    // passed.
    m_dragState = kGridDragDropping;
    if (engine) engine->RequestFullRepaint();
    CSpriteListItem* item = GetDraggedItem();
    // With no delay, or with no animation entry for the item, nothing slides, so the drag ends at
    // once.
    if (OwnsDraggedItem() && m_dropAnimateDelay != 0 && m_animation.Lookup(item)) return;
    EndDrag();
}

// ---- Tick ----

void CSpriteList::OnTick(uint32_t now) {
    CEngineState* engine = m_engine;
    if (OwnsDraggedItem()) {
        if (m_dragState == kGridDragArmed) {
            // With a drag-trigger of 500, the item lifts on the first tick more than 500 ms after
            // the press, and only while the pointer is still down.
            if (IsPointerDown() && now - m_dragTime > m_dragTrigger) StartDrag(now);
        } else if (m_dragState >= kGridDragMoving && m_dragState != kGridDragDropping &&
                   (IsPointerDown() || IsTailCapture(this))) {
            // Scrolling wins: in a tick where the enclosing view scrolled, no reorder is tried.
            const bool scrolled = ScrollAncestor(now);
            if (engine && !engine->IsLiveSprite(this)) return;
            if (!scrolled) LiveReorder(now);
        }
        if (engine && !engine->IsLiveSprite(this)) return;
    } else if (m_dragState >= kGridDragMoving) {
        // The item went while it was dragged.
        EndDrag();
    }

    if (m_animation.GetCount() > 0) {
        if (engine) engine->RequestFullRepaint();
        // Once the animation time has run out, the table is emptied and a pending drop ends in the
        // same tick.
        if (now - m_animationStart >= m_dropAnimateDelay) {
            if (m_dragState == kGridDragDropping) EndDrag();
            m_animation.RemoveAll();
        }
    } else if (m_dragState == kGridDragDropping) {
        EndDrag();
    }
    CBaseSprite::OnTick(now);
}

void CSpriteList::StartDrag(uint32_t now) {
    CEngineState* engine = m_engine;
    // The capture comes first so later moves reach this list anywhere. Taking it may run code that
    // deletes the list.
    SetCapture(this);
    if (engine && !engine->IsLiveSprite(this)) return;
    CSpriteListItem* item = GetDraggedItem();
    if (!OwnsDraggedItem()) return;
    SetPopupOwner(1);
    m_dragState = kGridDragMoving;
    m_dragMoveX = 0;
    m_dragMoveY = 0;
    m_dragTime = now;
    // The lifted item starts 5 right and 5 down of its slot plus its pinned offset. A slot at (40,
    // 80) with no pin starts at (45, 85).
    m_draggedX = Add(Add(item->m_rect.x, item->m_pinnedX), 5);
    m_draggedY = Add(Add(item->m_rect.y, item->m_pinnedY), 5);
    // The list repaints only when the OnDrag handler ran and left the list alive.
    if (FireAtDraggedPosition(kGridHandlerOnDrag)) Invalidate(nullptr);
}

bool CSpriteList::ScrollAncestor(uint32_t now) {
    CSpriteListItem* item = GetDraggedItem();
    // The dragged rectangle, carried up to the first enclosing list view
    // and into that view's parent's coordinates.
    int64_t x1 = m_draggedX, y1 = m_draggedY;
    int64_t x2 = Add(x1, item->m_rect.w), y2 = Add(y1, item->m_rect.h);
    CBaseSprite* child = item;
    CSpriteListView* view = nullptr;
    // Each step maps both corners from the child's coordinates into its parent's. The walk stops
    // at the first parent that is a CSpriteListView, so the corners end in that view's parent's
    // coordinates, where view->m_rect lives.
    for (CBaseSprite* e = this; e;) {
        e->ChildToParent(&x1, &y1, child);
        e->ChildToParent(&x2, &y2, child);
        CBaseSprite* parent = e->m_parent;
        if (parent && parent->IsKindOf("CSpriteListView")) {
            view = static_cast<CSpriteListView*>(parent);
            view->ChildToParent(&x1, &y1, e);
            view->ChildToParent(&x2, &y2, e);
            break;
        }
        child = e;
        e = parent;
    }
    if (!view) return false;
    const bool horizontal = view->IsHorizontal();
    const int64_t lead = horizontal ? x1 : y1;
    const int64_t trail = horizontal ? x2 : y2;
    const int64_t viewStart = horizontal ? view->m_rect.x : view->m_rect.y;
    const int64_t viewEnd = Add(viewStart, horizontal ? view->m_rect.w : view->m_rect.h);
    bool moved = false;
    int64_t stepX = 0, stepY = 0;
    // For a vertical view spanning 0..400 and an item spanning 380..430, the trail 430 passes 400,
    // so the step starts from the trailing corner (x2, y2).
    if (lead < viewStart || trail > viewEnd) {
        stepX = lead <= viewStart ? x1 : x2;
        stepY = lead <= viewStart ? y1 : y2;
        CEngineState* engine = m_engine;
        moved = view->ScrollForDrag(&stepX, &stepY) != 0;
        if (engine && !engine->IsLiveSprite(this)) return true;
    }
    if (moved) {
        // The finger stays where it is while the list moves under it.
        m_draggedX = Sub(m_draggedX, stepX);
        m_draggedY = Sub(m_draggedY, stepY);
        m_lastTouchX = Sub(m_lastTouchX, stepX);
        m_lastTouchY = Sub(m_lastTouchY, stepY);
        m_dragState = kGridDragScrolling;
        return true;
    }
    // When scrolling stops, the state returns to Moving with a fresh timer. The rest before a
    // reorder is then measured from here.
    if (m_dragState == kGridDragScrolling) {
        m_dragState = kGridDragMoving;
        m_dragMoveX = 0;
        m_dragMoveY = 0;
        m_dragTime = now;
    }
    return false;
}

void CSpriteList::LiveReorder(uint32_t now) {
    // Live reordering is off when drop-trigger is 0, in void mode, and while the ancestor scrolls.
    if (m_dropTrigger == 0 || m_dropMode == kGridDropVoid || m_dragState == kGridDragScrolling)
        return;
    // A move past the slop restarts the rest. In kGridDragReordered without new motion nothing
    // happens, so one rest reorders only once.
    if (Abs(m_dragMoveX) > GetTouchSlopX() || Abs(m_dragMoveY) > GetTouchSlopY()) {
        m_dragState = kGridDragMoving;
        m_dragMoveX = 0;
        m_dragMoveY = 0;
        m_dragTime = now;
    } else if (m_dragState != kGridDragMoving) {
        return;
    }
    if (now - m_dragTime <= m_dropTrigger) return;
    const CSpriteListItem* item = GetDraggedItem();
    // The item counts as away when the offset minus the gap reaches half the item. With w = 100
    // and gapX = 10, a shift of 60 gives 50 and reorders, while 59 does not.
    const bool away = Abs(SpriteWide(m_draggedX) - item->m_rect.x) - m_gapX >= item->m_rect.w / 2 ||
                      Abs(SpriteWide(m_draggedY) - item->m_rect.y) - m_gapY >= item->m_rect.h / 2;
    if (away) {
        m_dragState = kGridDragReordered;
        CEngineState* engine = m_engine;
        Reorder();
        if (engine && !engine->IsLiveSprite(this)) return;
    }
    m_dragMoveX = 0;
    m_dragMoveY = 0;
    m_dragTime = now;
}

void CSpriteList::EndDrag() {
    // The shared pointer is cleared only when this list owns the item, so another list's drag is
    // left alone.
    if (OwnsDraggedItem()) SetDraggedItem(nullptr);
    SetPopupOwner(0);
    m_dragState = kGridDragIdle;
}

CanvasRect CSpriteList::DraggedScreenRect() {
    const CSpriteListItem* item = GetDraggedItem();
    int64_t sx = 0, sy = 0;
    GetScreenPos(&sx, &sy);
    // With no dragged item the rectangle has zero size at the dragged position.
    return CanvasRect{Add(sx, m_draggedX), Add(sy, m_draggedY), item ? item->m_rect.w : 0,
                      item ? item->m_rect.h : 0};
}

// ---- Events with the item at the dragged position ----

bool CSpriteList::FireAtDraggedPosition(int handler) {
    // The item is moved to the dragged position only for the handler's call. Its slot comes back
    // unless the handler moved it or the drag changed, so a handler's own move stays.
    CSpriteListItem* item = GetDraggedItem();
    if (!OwnsDraggedItem()) return false;
    const int64_t x = item->m_rect.x, y = item->m_rect.y;
    item->m_rect.x = m_draggedX;
    item->m_rect.y = m_draggedY;
    CEngineState* engine = m_engine;
    FireWithElement(handler, item, 0);
    if (engine && !engine->IsLiveSprite(this)) return false;
    if (GetDraggedItem() == item && item->m_rect.x == m_draggedX && item->m_rect.y == m_draggedY) {
        item->m_rect.x = x;
        item->m_rect.y = y;
    }
    return true;
}

// ---- Reorder and drop ----

int64_t CSpriteList::TargetSlot() const {
    // Cells are assumed to be the size of the item at m_start. For w = 100, h = 50, gaps of 10, 3
    // columns, the first item at (0, 0) and the drag at (120, 70): the centre (170, 95) gives row
    // 1 and column 1, so the slot is m_start + 4.
    const CBaseSprite* first = GetItem(m_start);
    if (!first) return -1;
    const SpriteWide x0 = first->m_rect.x, y0 = first->m_rect.y;
    const SpriteWide w = first->m_rect.w, h = first->m_rect.h;
    const SpriteWide X = SpriteWide(m_draggedX) + w / 2;
    const SpriteWide Y = SpriteWide(m_draggedY) + h / 2;
    // Above the first row counts as the row before it.
    int64_t row = m_start != 0 ? -1 : 0;
    for (int64_t r = 0; r < m_line; ++r) {
        if (y0 + r * (h + m_gapY) > Y) break;
        if (!GetItem(Sprite_Saturate(SpriteWide(m_start) + SpriteWide(r) * m_col))) break;
        row = r;
    }
    const SpriteWide rowFirst = SpriteWide(m_start) + SpriteWide(row) * m_col;
    SpriteWide slot = rowFirst - 1;
    for (int64_t c = 0; c < m_col; ++c) {
        if (x0 + c * (w + m_gapX) > X) break;
        if (!GetItem(Sprite_Saturate(rowFirst + c))) break;
        slot = rowFirst + c;
    }
    const int64_t count = m_items.GetSize();
    // The result is clamped to the array, which puts a centre past the last item on the last item.
    if (slot >= count) slot = count - 1;
    if (slot < 0) slot = 0;
    return static_cast<int64_t>(slot);
}

bool CSpriteList::DragAllowed(int64_t a, int64_t b) const {
    // The range is inclusive, and any index without an item refuses.
    for (int64_t i = a; i <= b; ++i) {
        const CBaseSprite* item = GetItem(i);
        if (!item || !(item->m_flags & kListItemDrag)) return false;
    }
    return true;
}

int CSpriteList::Reorder() {
    CSpriteListItem* item = GetDraggedItem();
    if (!OwnsDraggedItem() || !GetItem(m_start) || m_dropMode == kGridDropVoid) return 0;
    const int64_t target = TargetSlot();
    const int64_t from = m_items.Find(item);
    if (from < 0 || target == from) return 0;
    // A swap checks only the two ends. A move checks every item it shifts.
    const bool allowed =
        m_dropMode == kGridDropSwap
            ? DragAllowed(from, from) && DragAllowed(target, target)
            : DragAllowed(from < target ? from : target, from < target ? target : from);
    if (!allowed) return 0;

    // The item is placed at the dragged position before the snapshot, so a slide starts from where
    // it was let go.
    item->m_rect.x = m_draggedX;
    item->m_rect.y = m_draggedY;
    TablePtr snapshot(m_dropAnimateDelay != 0 ? NewLayoutTable() : nullptr);
    if (snapshot) LayoutSnapshot(snapshot.get());
    CEngineState* engine = m_engine;
    // A nonzero result from OnDrop keeps the array as it is, but the layout below still runs.
    const int vetoed = FireDrop(item, target);
    if (engine && !engine->IsLiveSprite(this)) return 1;
    if (GetDraggedItem() == item && vetoed == 0) {
        // The handler may have changed the array: the places are found anew.
        const int64_t now = m_items.Find(item);
        const int64_t count = m_items.GetSize();
        const int64_t to = target < count ? target : count - 1;
        if (now >= 0 && to >= 0 && now != to) {
            if (m_dropMode == kGridDropSwap) {
                m_items.Swap(now, to);
            } else {
                // A move removes the item and reinserts it. A B C D with A going to 2 becomes B C
                // A D.
                m_items.RemoveAt(now);
                m_items.InsertAt(to, item);
            }
        }
    }
    Layout(0, nullptr);
    if (engine && !engine->IsLiveSprite(this)) return 1;
    // The dragged item stays drawn above the page wherever its slot went.
    if (GetDraggedItem() == item) item->SetVisible(1, 0);
    if (snapshot) LayoutPlay(snapshot.get());
    Invalidate(nullptr);
    return 1;
}

// Works like FireAtDraggedPosition around OnDropRelease, with a snapshot taken at the dragged
// position so the item can slide into its slot.
void CSpriteList::DropRelease() {
    CSpriteListItem* item = GetDraggedItem();
    if (!OwnsDraggedItem()) return;
    const int64_t x = item->m_rect.x, y = item->m_rect.y;
    item->m_rect.x = m_draggedX;
    item->m_rect.y = m_draggedY;
    TablePtr snapshot(m_dropAnimateDelay != 0 ? NewLayoutTable() : nullptr);
    if (snapshot) LayoutSnapshot(snapshot.get());
    CEngineState* engine = m_engine;
    FireWithElement(kGridHandlerOnDropRelease, item, 0);
    if (engine && !engine->IsLiveSprite(this)) return;
    if (GetDraggedItem() == item && item->m_rect.x == m_draggedX && item->m_rect.y == m_draggedY) {
        item->m_rect.x = x;
        item->m_rect.y = y;
    }
    if (snapshot) LayoutPlay(snapshot.get());
}
