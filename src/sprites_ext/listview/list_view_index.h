#pragma once
// Where a list view's children sit along its axis, kept from one restack
// (or rebuild) to the next, so that a frame visits only the items that meet
// the viewport: drawing, ticking, presses and texture pre-loading find them
// by binary search instead of walking every child.
//
// The index holds pointers it does not own. A child can leave the list
// without the list being told (a deleted element unlinks itself), so every
// entry a caller takes out is checked against the live-element set and the
// child's parent before it is used (the list view does that).
#include <cstddef>
#include <cstdint>
#include <vector>

class CBaseSprite;

class CListViewIndex {
public:
    struct Entry {
        CBaseSprite* child;
        int64_t start;    // position along the axis, content coordinates
        int64_t size;     // size along the axis
        int64_t ordinal;  // place among the children, for child order
    };

    void Clear();
    // Appends an item; keeps track of whether the items still run in order
    // (starts and ends never decreasing), which the search needs.
    void AddItem(const Entry& entry, bool mushroom);
    void AddOther(const Entry& entry) { others.push_back(entry); }

    // The items [*first, *last) whose place in the viewport, start +
    // offset, satisfies place < to and place + size >= from. Without order
    // every item is a candidate.
    void Range(int64_t offset, int64_t from, int64_t to, size_t* first, size_t* last) const;

    std::vector<Entry> items;           // the list items in child order (no foreground)
    std::vector<Entry> others;          // every other child but the foreground
    std::vector<size_t> mushroomItems;  // items taking pointer events without hit test
    CBaseSprite* nearChild = nullptr;   // the first child with the near flag
    // What a restack leaves for the next item appended at the end: the
    // children walked (the ordinal the next child takes), the last of them
    // and where the stack of items ends along the axis.
    int64_t childCount = 0;
    CBaseSprite* lastChild = nullptr;
    int64_t stackEnd = 0;
    // The list's count of child changes (CBaseSprite::ChildChanges) when
    // the index was made: while it stands, no child was renamed, so the
    // foreground a restack picks by name is still the one it picked.
    uint64_t childChanges = 0;
    bool sorted = true;
    bool stale = true;    // rebuilt before the next use
    bool placed = false;  // made by a restack, and every item still where it put it
};
