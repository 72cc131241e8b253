/*
 * Clear empties every part of the index before a rebuild, AddItem appends items in child order
 * while noting whether starts and ends stay non-decreasing, and Range searches that order for the
 * items a span meets. Once the order breaks, Range returns every item.
 */
#include "sprites_ext/listview/list_view_index.h"

#include "sprites/services/sprite_scale.h"

namespace {

// Widened so that start + size cannot overflow int64_t.
SpriteWide End(const CListViewIndex::Entry& e) {
    return SpriteWide(e.start) + e.size;
}

}  // namespace

void CListViewIndex::Clear() {
    items.clear();
    others.clear();
    mushroomItems.clear();
    nearChild = nullptr;
    childCount = 0;
    lastChild = nullptr;
    stackEnd = 0;
    sorted = true;
    stale = true;
    placed = false;
}

void CListViewIndex::AddItem(const Entry& entry, bool mushroom) {
    if (!items.empty()) {
        const Entry& last = items.back();
        // A broken order is never restored until Clear: after [0,50), an entry [40,45) ends
        // earlier, so sorted turns false.
        if (entry.start < last.start || End(entry) < End(last)) sorted = false;
    }
    if (mushroom) mushroomItems.push_back(items.size());
    items.push_back(entry);
}

// The second search starts at *first, since no earlier item meets the span. With items [0,50),
// [50,100), [100,150), offset -60, from 0 and to 40, the ends give *first = 1 and the starts give
// *last = 2.
void CListViewIndex::Range(int64_t offset, int64_t from, int64_t to, size_t* first,
                           size_t* last) const {
    if (!sorted) {
        *first = 0;
        *last = items.size();
        return;
    }
    // Ends run in order: the first item that reaches from.
    size_t lo = 0, hi = items.size();
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        if (End(items[mid]) + offset >= from)
            hi = mid;
        else
            lo = mid + 1;
    }
    *first = lo;
    // Starts run in order: the first item that begins at or after to.
    hi = items.size();
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        if (SpriteWide(items[mid].start) + offset < to)
            lo = mid + 1;
        else
            hi = mid;
    }
    *last = lo;
}
