// The list view's structure: stacking the items, the index that finds the
// items meeting the viewport, the item operations scripts reach, the
// current item, scrolling an item into view and the layout hooks.
#include <algorithm>
#include <vector>

#include "graphics/core/engine_state.h"
#include "platform/time/clock.h"
#include "sprites/base/sprite_rect.h"
#include "sprites/services/sprite_scale.h"
#include "sprites_ext/list_item/sprite_list_item.h"
#include "sprites_ext/listview/sprite_list_view.h"

namespace {

// Adds in the wider SpriteWide type and clamps the sum back with Sprite_Saturate, so two large
// positions or sizes never wrap when added.
int64_t Add(int64_t a, int64_t b) {
    return Sprite_Saturate(SpriteWide(a) + b);
}

// Gives the child's place along the list's axis: x when horizontal, y otherwise. AlongSize below
// picks w or h the same way.
int64_t AlongPos(const CBaseSprite* e, bool horizontal) {
    return horizontal ? e->m_rect.x : e->m_rect.y;
}

int64_t AlongSize(const CBaseSprite* e, bool horizontal) {
    return horizontal ? e->m_rect.w : e->m_rect.h;
}

// This is false when either name is absent, so a list without a foreground name matches no child.
bool NameMatches(const CBaseSprite* child, const CHashKey* name) {
    return name && child->m_name && child->m_name->Equals(name->text, name->hash);
}

// Whether a place along the viewport and a size meet [from, to).
bool Meets(int64_t place, int64_t size, int64_t from, int64_t to) {
    // Both ends count as meeting. With from = 0, an item at -30 of size 30 gives -30 + 30 = 0 >=
    // 0, so an item ending exactly at the viewport start still counts. An item starting exactly at
    // `to` does not.
    return place < to && SpriteWide(place) + size >= from;
}

}  // namespace

// ---- Index ----

bool CSpriteListView::IsOwnChild(const CBaseSprite* child) const {
    // A child the engine no longer lists as live is refused before its parent pointer is read.
    // Without an engine, only the parent check applies.
    if (!child || (m_engine && !m_engine->IsLiveSprite(child))) return false;
    return child->m_parent == this;
}

// Returns the stored foreground only while it is still a live child of this list, and null
// otherwise.
CBaseSprite* CSpriteListView::Foreground() const {
    return IsOwnChild(m_foreground) ? m_foreground : nullptr;
}

// An entry is current while its child is still ours and still has the start and size recorded in
// the entry. Any move or resize since then means the index has to be rebuilt.
bool CSpriteListView::EntryCurrent(const CListViewIndex::Entry& e) const {
    if (!IsOwnChild(e.child)) return false;
    const bool horizontal = IsHorizontal();
    return AlongPos(e.child, horizontal) == e.start && AlongSize(e.child, horizontal) == e.size;
}

// The flag tells FilterInvalidate that this repaint is the list's own, so it does not mark the
// index stale. The earlier value is put back, so a nested call keeps the outer setting.
void CSpriteListView::InvalidateSelf() {
    const bool was = m_selfInvalidating;
    m_selfInvalidating = true;
    Invalidate(nullptr);
    m_selfInvalidating = was;
}

// With place false, this only records where the children are now. With place true, it also picks
// the foreground again from its name, stacks the list items end to end from 0 and sets the content
// end.
void CSpriteListView::BuildIndex(bool place) {
    m_index.Clear();
    const bool horizontal = IsHorizontal();
    CBaseSprite* foreground = m_foreground;
    if (place) {
        foreground = nullptr;
        if (m_foregroundName) {
            // The loop does not stop at a match, so the last child with the foreground name
            // becomes the foreground.
            for (CBaseSprite* c = m_firstChild; c; c = c->m_nextSibling)
                if (NameMatches(c, m_foregroundName)) foreground = c;
        }
        m_foreground = foreground;
    }
    int64_t running = 0;
    int64_t ordinal = 0;
    CBaseSprite* last = nullptr;
    // The ordinal counts every child, the foreground included, so sorting by ordinal restores the
    // child order.
    for (CBaseSprite* c = m_firstChild; c; last = c, c = c->m_nextSibling, ++ordinal) {
        if (c == foreground) continue;
        // The first near-flagged child in child order is remembered; VisibleChildren can leave it
        // out with holdNear.
        if (!m_index.nearChild && (c->m_flags & kSpriteFlagNear)) m_index.nearChild = c;
        // A child that is not a list item goes into the others list at its present place and is
        // never moved by a restack.
        if (!CSpriteListItem::AsListItem(c) && !c->IsKindOf("CSpriteListItem")) {
            m_index.AddOther({c, AlongPos(c, horizontal), AlongSize(c, horizontal), ordinal});
            continue;
        }
        // A child named like the foreground that is not the foreground
        // stays where it is, as the foreground does.
        if (place && !NameMatches(c, m_foregroundName)) {
            // For example, items of sizes 40, 60 and 30 get starts 0, 40 and 100, and running ends
            // at 130.
            if (horizontal)
                c->m_rect.x = running;
            else
                c->m_rect.y = running;
            running = Add(running, AlongSize(c, horizontal));
        }
        // The slot is the item's position in items. FilterInvalidate and GetItemIndex use it to
        // find the entry without a search.
        if (CSpriteListItem* item = CSpriteListItem::AsListItem(c))
            item->m_listSlot = static_cast<int64_t>(m_index.items.size());
        // The entry is made after placing, so it records the new start that EntryCurrent compares
        // against.
        m_index.AddItem({c, AlongPos(c, horizontal), AlongSize(c, horizontal), ordinal},
                        (c->m_flags & kSpriteFlagMushroom) != 0);
    }
    // The child count, the last child and the change count let AppendToStack check later that the
    // child list has only grown at its end.
    m_index.childCount = ordinal;
    m_index.lastChild = last;
    m_index.childChanges = ChildChanges();
    m_index.stackEnd = running;
    // Only a restack changes the content length; a rebuild without placing leaves it as it was.
    if (place) SetContentEnd(running);
    m_index.stale = false;
    m_index.placed = place;
}

// Turns the stack end into m_contentLength, which is how far the content reaches past the viewport
// along the axis.
void CSpriteListView::SetContentEnd(int64_t end) {
    const int64_t extent = AxisExtent();
    // When the list fits its content and the content is shorter than the viewport, the list
    // shrinks to the content and nothing scrolls. The flag keeps the resize from marking the index
    // stale.
    if ((m_flags & kListViewFitContent) && end < extent) {
        m_contentLength = 0;
        m_selfInvalidating = true;
        if (IsHorizontal())
            SetRect(m_rect.x, m_rect.y, end, m_rect.h);
        else
            SetRect(m_rect.x, m_rect.y, m_rect.w, end);
        m_selfInvalidating = false;
    } else {
        // For example, end 1300 with extent 500 gives 800. End 300 with extent 500 gives 0, never
        // a negative length.
        const int64_t length = Sprite_Saturate(SpriteWide(end) - extent);
        m_contentLength = length > 0 ? length : 0;
    }
}

bool CSpriteListView::AppendToStack(CBaseSprite* child) {
    // Only a list item linked after every child the restack saw, on a list
    // whose foreground it does not change: anything else restacks. The
    // foreground is the last child of its name, so a new child of another
    // name leaves it, unless a child was renamed since the restack.
    CSpriteListItem* item = CSpriteListItem::AsListItem(child);
    // The child must be the last sibling and must directly follow the child that was last at the
    // restack, and that child must still be ours. Every false return here comes before anything is
    // changed, so the caller can fall back to a full restack.
    if (!item || child->m_parent != this || child->m_nextSibling ||
        child->m_prevSibling != m_index.lastChild ||
        (m_index.lastChild && !IsOwnChild(m_index.lastChild)))
        return false;
    if (m_foregroundName &&
        (NameMatches(child, m_foregroundName) || m_index.childChanges != ChildChanges() ||
         (m_foreground && !IsOwnChild(m_foreground))))
        return false;
    // A remembered near child that has gone can no longer be trusted, so the list restacks.
    if (m_index.nearChild && !IsOwnChild(m_index.nearChild)) return false;
    if (!m_index.nearChild && (child->m_flags & kSpriteFlagNear)) m_index.nearChild = child;
    const bool horizontal = IsHorizontal();
    // For example, a stack end of 130 and a size of 50 place the item at 130 and move the end to
    // 180.
    if (horizontal)
        child->m_rect.x = m_index.stackEnd;
    else
        child->m_rect.y = m_index.stackEnd;
    m_index.stackEnd = Add(m_index.stackEnd, AlongSize(child, horizontal));
    item->m_listSlot = static_cast<int64_t>(m_index.items.size());
    m_index.AddItem(
        {child, AlongPos(child, horizontal), AlongSize(child, horizontal), m_index.childCount},
        (child->m_flags & kSpriteFlagMushroom) != 0);
    // The item's ordinal was the old child count, which matches what BuildIndex gives the last
    // child.
    ++m_index.childCount;
    m_index.lastChild = child;
    m_index.stale = false;
    return true;
}

// The rebuild does not restack, so entries take the children's present places.
void CSpriteListView::EnsureIndex() {
    if (m_index.stale) BuildIndex(false);
}

// Fills out with the children meeting [from, to) in viewport coordinates, in child order. The
// foreground is left out, and so is the near child when holdNear is set.
void CSpriteListView::VisibleChildren(int64_t from, int64_t to, bool filterOthers, bool holdNear,
                                      std::vector<ListChild>* out) {
    EnsureIndex();
    // Adding the offset to a content place gives its place in the viewport.
    const int64_t offset = AxisOffset();
    CBaseSprite* foreground = m_foreground;
    std::vector<const CListViewIndex::Entry*> picked;
    // A child that changed or went since the index was made sends the walk
    // back once to a fresh index.
    for (int attempt = 0; attempt < 2; ++attempt) {
        picked.clear();
        bool current = true;
        size_t first = 0, last = 0;
        // Range only narrows the item entries to candidates; each one is still tested with Meets.
        m_index.Range(offset, from, to, &first, &last);
        for (size_t i = first; i < last && current; ++i) {
            const CListViewIndex::Entry& e = m_index.items[i];
            if (!EntryCurrent(e)) {
                current = false;
                break;
            }
            if (Meets(Add(e.start, offset), e.size, from, to)) picked.push_back(&e);
        }
        // When filterOthers is false, every other child is picked wherever it is.
        for (size_t i = 0; i < m_index.others.size() && current; ++i) {
            const CListViewIndex::Entry& e = m_index.others[i];
            if (!IsOwnChild(e.child)) {
                current = false;
                break;
            }
            // Children the restack does not place are read where they are now.
            const bool horizontal = IsHorizontal();
            if (!filterOthers || Meets(Add(AlongPos(e.child, horizontal), offset),
                                       AlongSize(e.child, horizontal), from, to))
                picked.push_back(&e);
        }
        if (current) break;
        // The walk runs at most twice, with a rebuild in between.
        BuildIndex(false);
        foreground = m_foreground;
    }
    // Sorting by ordinal merges items and others back into child order.
    std::sort(picked.begin(), picked.end(),
              [](const CListViewIndex::Entry* a, const CListViewIndex::Entry* b) {
                  return a->ordinal < b->ordinal;
              });
    out->clear();
    for (const CListViewIndex::Entry* e : picked) {
        if (e->child == foreground || (holdNear && e->child == m_index.nearChild)) continue;
        if (IsOwnChild(e->child)) out->push_back({e->child, e->ordinal});
    }
}

// This always returns 1; its only effect is to mark the index stale when a child's change may have
// moved something.
int CSpriteListView::FilterInvalidate(CanvasRect*, CBaseSprite* child) {
    if (child == this) {
        // Children added, inserted or removed invalidate the list.
        if (!m_selfInvalidating) m_index.stale = true;
        return 1;
    }
    // Once the index is stale, there is nothing more to check.
    if (!child || m_index.stale) return 1;
    CSpriteListItem* item = CSpriteListItem::AsListItem(child);
    const int64_t slot = item ? item->m_listSlot : -1;
    // A list item found at its slot marks the index stale only if it moved or resized along the
    // axis.
    if (slot >= 0 && static_cast<size_t>(slot) < m_index.items.size() &&
        m_index.items[static_cast<size_t>(slot)].child == child) {
        const CListViewIndex::Entry& e = m_index.items[static_cast<size_t>(slot)];
        const bool horizontal = IsHorizontal();
        if (AlongPos(child, horizontal) != e.start || AlongSize(child, horizontal) != e.size)
            m_index.stale = true;
    } else if (child != GetDraggedItem() && child->IsKindOf("CSpriteListItem")) {
        m_index.stale = true;
    }
    return 1;
}

// ---- Restack and layout ----

int CSpriteListView::Adjust() {
    // The foreground is cleared so that BuildIndex picks it again from its name. After the
    // restack, the slider and the repaint follow.
    m_contentLength = 0;
    m_foreground = nullptr;
    BuildIndex(true);
    UpdateSlider();
    InvalidateSelf();
    return 1;
}

int CSpriteListView::Layout(int64_t, _tagDISPPARAMS*) {
    Adjust();
    // This runs only before any activity, with the bar fully opaque, a track of at least 1 and the
    // auto-hidden mode.
    if (m_lastActivity == 0 && m_barAlpha == 255 && m_trackLength >= 1 &&
        m_scrollMode == kScrollModeAutoHidden) {
        // An automatic bar shows after the first layout, then fades out.
        m_scrollMode = kScrollModeAutoShown;
        const uint32_t now = Sys_GetTickMs();
        // A tick of 0 is stored as 1 because 0 in m_lastActivity means there has been no activity
        // yet.
        m_lastActivity = now != 0 ? now : 1;
    }
    // With end = offset + content length, offset >= 0 means the content start is at or past the
    // viewport start. For example, offset -800 with length 800 gives end 0, which fires the end
    // edge with 0.
    const int64_t o = AxisOffset();
    const int64_t end = Add(o, m_contentLength);
    if (o >= 0) {
        FireStartEdge(o);
        // An edge handler may leave this list dead, so no member is touched after that.
        if (!Alive()) return 1;
        m_edgeZone = kListEdgeStart;
    } else if (end <= 0) {
        FireEndEdge(Sprite_Saturate(-SpriteWide(end)));
        if (!Alive()) return 1;
        m_edgeZone = kListEdgeEnd;
    } else {
        // A -1 reports that the list left the edge zone it was last in.
        if (m_edgeZone == kListEdgeEnd)
            FireEndEdge(-1);
        else if (m_edgeZone == kListEdgeStart)
            FireStartEdge(-1);
        if (!Alive()) return 1;
        m_edgeZone = kListEdgeBody;
    }
    InvalidateSelf();
    return 1;
}

int CSpriteListView::BuildChildrenFinished() {
    Adjust();
    return CScrollBar::BuildChildrenFinished();
}

int CSpriteListView::LayoutByBox(int64_t* accumulator) {
    const int changed = CScrollBar::LayoutByBox(accumulator);
    if (changed) Adjust();
    return changed;
}

void CSpriteListView::LayoutChildrenByBox() {
    // The six values are passed from child to child. Entries 1, 3 and 5 are zeroed after each
    // child when horizontal, and entries 0, 2 and 4 when vertical.
    int64_t record[6] = {};
    const bool horizontal = IsHorizontal();
    for (CBaseSprite* child = m_firstChild; child; child = child->m_nextSibling) {
        child->LayoutByBox(record);
        // Only the values along the axis carry over to the next child.
        for (int i = horizontal ? 1 : 0; i < 6; i += 2) record[i] = 0;
    }
}

void CSpriteListView::ChildToParent(int64_t* x, int64_t* y, CBaseSprite* child) {
    // The foreground skips the content offset, so it stays put while the content scrolls.
    const bool fixed = child && child == m_foreground;
    if (x) *x = Add(*x, Add(m_rect.x, fixed ? 0 : m_contentX));
    if (y) *y = Add(*y, Add(m_rect.y, fixed ? 0 : m_contentY));
}

void CSpriteListView::SetRect(int64_t x, int64_t y, int64_t w, int64_t h) {
    // The cache is dropped before the base class resizes the list.
    FreeCache();
    CScrollBar::SetRect(x, y, w, h);
}

CanvasRect CSpriteListView::GetBoundRect() {
    return m_rect;
}

// ---- Item operations ----

int CSpriteListView::AddItem(CBaseSprite* item) {
    // An item appended to a list whose restack is still current goes on the
    // end of the stack: the items before it stay where they are, so only
    // its own place, the content length and the slider change.
    const bool current = m_index.placed && !m_index.stale;
    // Appending is tried only after AddChild succeeded and while the last index was a restack that
    // is still current.
    const int done = AddChild(item) ? 1 : 0;
    if (!done || !current || !AppendToStack(item)) {
        Adjust();
        return done;
    }
    // SetContentEnd works the length out again from the new stack end.
    m_contentLength = 0;
    SetContentEnd(m_index.stackEnd);
    UpdateSlider();
    InvalidateSelf();
    return done;
}

int CSpriteListView::InsertItem(int64_t position, CBaseSprite* item) {
    const int done = InsertChildAt(position, item) ? 1 : 0;
    Adjust();
    return done;
}

int CSpriteListView::RemoveItem(CBaseSprite* item) {
    const int done = RemoveChild(item);
    Adjust();
    return done;
}

bool CSpriteListView::RemoveAllItems(std::vector<CBaseSprite*>* removed) {
    // As RemoveItem for each list item in child order, with one restack at
    // the end: no restack between two removals is seen by anyone.
    bool any = false;
    CBaseSprite* c = m_firstChild;
    while (c) {
        // The next sibling is read before the removal unlinks c.
        CBaseSprite* next = c->m_nextSibling;
        if (CSpriteListItem::AsListItem(c)) {
            any = true;
            // Only children that RemoveChild reports as removed are passed back.
            if (RemoveChild(c) && removed) removed->push_back(c);
        }
        c = next;
    }
    // With no list item found, the list does not restack.
    if (any) Adjust();
    return any;
}

int64_t CSpriteListView::GetListItemCount() {
    EnsureIndex();
    return static_cast<int64_t>(m_index.items.size());
}

CBaseSprite* CSpriteListView::GetListItem(int64_t n) {
    EnsureIndex();
    // If the entry's child is no longer ours, the index is rebuilt once and n is looked up again
    // in the fresh index.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (n < 0 || static_cast<uint64_t>(n) >= m_index.items.size()) return nullptr;
        CBaseSprite* child = m_index.items[static_cast<size_t>(n)].child;
        if (IsOwnChild(child)) return child;
        BuildIndex(false);
    }
    return nullptr;
}

int64_t CSpriteListView::GetItemIndex(CBaseSprite* item) {
    if (!item) return -1;
    EnsureIndex();
    const CSpriteListItem* listItem = CSpriteListItem::AsListItem(item);
    const int64_t slot = listItem ? listItem->m_listSlot : -1;
    // The slot gives a quick hit. Otherwise a linear search runs, and an entry whose child is no
    // longer ours gives -1.
    if (slot >= 0 && static_cast<uint64_t>(slot) < m_index.items.size() &&
        m_index.items[static_cast<size_t>(slot)].child == item && IsOwnChild(item))
        return slot;
    for (size_t i = 0; i < m_index.items.size(); ++i) {
        if (m_index.items[i].child == item) return IsOwnChild(item) ? static_cast<int64_t>(i) : -1;
    }
    return -1;
}

int CSpriteListView::SetCurItem(int64_t n, int deferred) {
    // Returns 0 only when n names no item. The old item's status goes to 0 and the new one's to 1,
    // and the method stops if the list dies after either change.
    if (!GetListItem(n)) return 0;
    if (n != m_curItem) {
        if (CSpriteListItem* old = CSpriteListItem::AsListItem(GetListItem(m_curItem))) {
            old->SetStatus(0);
            if (!Alive()) return 1;
        }
        m_curItem = n;
        if (CSpriteListItem* item = CSpriteListItem::AsListItem(GetListItem(n))) {
            item->SetStatus(1);
            if (!Alive()) return 1;
        }
    }
    // The item is looked up again after the status changes before it is scrolled into view.
    if (CBaseSprite* item = GetListItem(n)) EnsureVisible(item, deferred);
    return 1;
}

int CSpriteListView::EnsureVisible(CBaseSprite* item, int deferred) {
    if (!item) return 1;
    const bool horizontal = IsHorizontal();
    // p is the item's place in the viewport.
    const int64_t p = Add(AlongPos(item, horizontal), AxisOffset());
    const int64_t s = AlongSize(item, horizontal);
    const int64_t extent = AxisExtent();
    int64_t distance = 0;
    // For example, with extent 500, an item at 450 of size 100 gives 500 - 450 - 100 = -50, and an
    // item at -30 gives 30.
    if (p < 0)
        distance = Sprite_Saturate(-SpriteWide(p));
    else if (SpriteWide(p) + s > extent)
        distance = Sprite_Saturate(SpriteWide(extent) - p - s);
    if (distance == 0) return 1;
    // A deferred scroll only stores the distance and stops any fling.
    if (deferred) {
        m_pendingScroll = distance;
        m_flingVelocity = 0;
    } else {
        MoveList(horizontal ? distance : 0, horizontal ? 0 : distance, kListMoveInvalidate, 1,
                 nullptr, 0);
    }
    return 1;
}

int CSpriteListView::SetStartItem(int64_t n, int select, int deferred) {
    CBaseSprite* item = GetListItem(n);
    if (!item) return 1;
    const bool horizontal = IsHorizontal();
    // This puts the item's start at the viewport start. For example, an item at 400 with offset
    // -100 gives a distance of -300.
    const int64_t distance =
        Sprite_Saturate(-SpriteWide(AlongPos(item, horizontal)) - AxisOffset());
    if (distance != 0) {
        if (deferred) {
            m_pendingScroll = distance;
            m_flingVelocity = 0;
        } else {
            MoveList(horizontal ? distance : 0, horizontal ? 0 : distance, kListMoveInvalidate, 1,
                     nullptr, 0);
            if (!Alive()) return 1;
        }
    }
    // Selection happens after the scroll. The new item's status is set last, so there is no check
    // after it.
    if (select && n != m_curItem) {
        if (CSpriteListItem* old = CSpriteListItem::AsListItem(GetListItem(m_curItem))) {
            old->SetStatus(0);
            if (!Alive()) return 1;
        }
        m_curItem = n;
        if (CSpriteListItem* next = CSpriteListItem::AsListItem(GetListItem(n))) next->SetStatus(1);
    }
    return 1;
}

int CSpriteListView::SetContentPos(int64_t x, int64_t y) {
    // Only the position is stored; the slider is not updated here.
    m_contentX = x;
    m_contentY = y;
    InvalidateSelf();
    return 1;
}

void CSpriteListView::GetOffset(int64_t* x, int64_t* y) const {
    if (x) *x = m_contentX;
    if (y) *y = m_contentY;
}

// Only visible items that are our own children are counted, so first and last are positions among
// those, not slots. Both are -1 when no such item meets the viewport.
void CSpriteListView::GetEyeableItem(int64_t* first, int64_t* last) {
    int64_t a = -1, b = -1;
    EnsureIndex();
    const bool horizontal = IsHorizontal();
    const int64_t offset = AxisOffset();
    const int64_t extent = AxisExtent();
    int64_t counted = 0;
    for (const CListViewIndex::Entry& e : m_index.items) {
        if (!IsOwnChild(e.child) || !(e.child->m_flags & kSpriteFlagVisible)) continue;
        const int64_t place = Add(AlongPos(e.child, horizontal), offset);
        if (Meets(place, AlongSize(e.child, horizontal), 0, extent)) {
            if (a < 0) a = counted;
            b = counted;
        }
        ++counted;
    }
    if (first) *first = a;
    if (last) *last = b;
}

void CSpriteListView::ExpandItem(CBaseSprite* element, int64_t expand) {
    CSpriteListItem* item = CSpriteListItem::AsListItem(element);
    // Nothing happens when the item's state already matches the request.
    if (!item || item->IsExpanded() == (expand != 0)) return;
    // The pinned offsets are read before SetExpand. On a collapse, the list moves by the pinned
    // offset along its axis.
    const int64_t pinnedX = item->m_pinnedX;
    const int64_t pinnedY = item->m_pinnedY;
    item->SetExpand(expand, 1);
    if (expand || !Alive()) return;
    const bool horizontal = IsHorizontal();
    const int64_t d = horizontal ? pinnedX : pinnedY;
    if (d != 0)
        MoveList(horizontal ? d : 0, horizontal ? 0 : d, kListMoveInvalidate, 1, nullptr, 0);
}
