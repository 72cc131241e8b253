#pragma once
// The item row every carousel keeps (cover flow, vertical cover flow,
// gallery, gatefold): a growable pointer array in display order with the
// operations the carousels share. What each carousel does around them
// (parents, child lists, relayout, focus and select events) stays with the
// carousel; this is only the row and its index arithmetic.
//
// The row never owns what it points to; each carousel says who deletes its
// items. Main thread only.
#include <cstdint>
#include <unordered_map>

#include "platform/containers/array.h"

class CBaseSprite;

class CarouselItems {
public:
    // The pointer lists of the engine grow 128 bytes at a time.
    static constexpr int64_t kGrowStep = 128;

    CarouselItems() : items_(kGrowStep) {}
    CarouselItems(const CarouselItems&) = delete;
    CarouselItems& operator=(const CarouselItems&) = delete;

    int64_t Count() const { return items_.GetSize(); }
    bool Empty() const { return Count() == 0; }
    // The item at index, or null outside the row.
    CBaseSprite* Get(int64_t index) const;
    // The position of the item, or -1 for null or an item not in the row.
    int64_t IndexOf(const CBaseSprite* item) const;
    // Whether the item is in the row; without a walk of the row, so a
    // carousel filled one item at a time tests each new one in constant time.
    bool Contains(const CBaseSprite* item) const;
    // Appends; false when the row could not grow.
    bool Append(CBaseSprite* item);
    // Inserts at index, an index past the end appending; the index used, or
    // -1 for a negative index or when the row could not grow.
    int64_t Insert(int64_t index, CBaseSprite* item);
    // Takes the item out; its former index, or -1 when it was not there.
    int64_t Remove(const CBaseSprite* item);
    // Takes out the entry at index (nothing outside the row).
    void RemoveAt(int64_t index);
    // Empties the row.
    void Clear();

private:
    void Count(const CBaseSprite* item, int64_t delta);
    // Room for one more entry, the room doubling when it runs out.
    bool MakeRoom();

    CPtrArray items_;
    // How often each item is in the row (once, unless a carousel lists an
    // item twice).
    std::unordered_map<const CBaseSprite*, int64_t> members_;
};

// An index stepped past one end of a circular row of n items brought back
// by adding or subtracting n once (n > 0; an index further out stays out).
int64_t Carousel_WrapOnce(int64_t index, int64_t n);
// Any index brought into [0, n) (n > 0); 0 for an empty row.
int64_t Carousel_WrapAll(int64_t index, int64_t n);
// Puts an element on the scripts' delete list, where the next script tick
// deletes it; false when the list cannot be had.
bool Carousel_QueueDelete(CBaseSprite* element);
// Makes room on the delete list for count more elements at once, before a
// carousel queues all its items (the list would otherwise grow a few
// entries at a time, copying itself each time).
void Carousel_ReserveDeletes(int64_t count);
