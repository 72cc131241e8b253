#pragma once
// CSpriteListItem (tag "list-item"): the row container of the list view, of
// the grid list and (through the combo box item) of the combo box. An item
// is a head (every child that is not a sub-item) followed by an expandable
// tail of CSpriteSubItem children stacked along the item's own direction:
// collapsed, the item is as large as its head; expanded, it grows by its
// sub-items.
//
// Inside a list view an item can pin its head to the list's leading edge
// while the rest of it scrolls away ("float" with "poker"), keep all of its
// content in view while it slides out ("poker" alone), and offer its head as
// the handle for dragging the row elsewhere ("drag").
//
// Items are told apart by the class-info chain (AsListItem), never by the
// class name alone, which any element could carry. Main thread only.
#include <cstdint>

#include "platform/containers/array.h"
#include "sprites/base/base_sprite.h"
#include "sprites/classes/sprite_class.h"

// Element flags of an item (above the element base's own).
enum : uint32_t {
    kListItemHorizontal = 0x10000,  // sub-items stack to the right of the head
    kListItemFloat = 0x20000,
    kListItemPoker = 0x40000,
    kListItemExpanded = 0x80000,
    kListItemDrag = 0x100000,  // the head is a drag handle
};

// Item options.
enum : uint8_t { kListItemAdjustByChild = 0x1 };

enum : int {
    kListItemHandlerOnStatusChanged = kSpriteBaseHandlerCount,  // 33
    kListItemHandlerCount = 34,
};

class CSpriteListItem : public CBaseSprite {
    SPRITE_CLASS(CSpriteListItem)
public:
    // What a grid list does when one of its items takes the focus: it makes
    // the item its current item. The grid list installs it; none by default.
    using GridFocusHandler = void (*)(CBaseSprite* grid, CSpriteListItem* item);
    static void SetGridFocusHandler(GridFocusHandler handler);
    // What the grid lists do when an item is deleted: they forget it. The
    // grid list installs it; none by default.
    using GridItemGoneHandler = void (*)(CSpriteListItem* item);
    static void SetGridItemGoneHandler(GridItemGoneHandler handler);

    // Flags visible, active, enable and frame; "adjustbychild" on.
    explicit CSpriteListItem(CEngineState* engine);
    // The collapsed size, the "adjustbychild" option and the focus name;
    // the arrays are rebuilt by the next relayout, the pinned offsets are 0.
    CSpriteListItem(const CSpriteListItem& source);
    CSpriteListItem& operator=(const CSpriteListItem&) = delete;
    // Frees the name; an item that is the engine's dragged item stops
    // being it, and no grid list keeps naming it.
    ~CSpriteListItem() override;

    // The item behind an element whose class chain holds this class's own
    // record, else null (an element that only carries the name is no item).
    static CSpriteListItem* AsListItem(CBaseSprite* element);

    // ---- Added virtual operation (slot 58) ----
    // Calls OnStatusChanged(item, status): 1 unless it answered a negative
    // number; 0 without a handler. The list view passes 1 for the item that
    // becomes current and 0 for the one that stops being current.
    virtual int SetStatus(int64_t status);

    // ---- Overrides of the element base ----
    // The pinned offsets are those of the last draw: an item that is not
    // drawn (out of view) pins nothing.
    int BeginDraw(CCanvas* canvas, SpriteDrawSave* save) override;
    // Pinned heads (float and poker) or pinned content (poker), else every
    // child in order.
    int OnDraw(CCanvas* canvas) override;
    // Pointer routing through the pinned offsets, then the item's handler.
    int OnMouseDown(int64_t x, int64_t y) override;
    int OnMouseUp(int64_t x, int64_t y) override;
    int OnMouseMove(int64_t x, int64_t y) override;
    int OnMouseLongPress(int64_t x, int64_t y) override;
    // Inside a grid list the item becomes the grid's current item first.
    int OnSetFocus(int64_t a, int64_t b) override;
    // Inside a grid list the direction keys (7 to 10) are the grid's: the
    // focused item passes them on, so the grid keeps moving through its
    // items once one of them holds the focus. Other keys as the base.
    int OnKeyUp(int64_t key) override;
    // The base layout, then a relayout with invalidation.
    int Layout(int64_t message, _tagDISPPARAMS* params) override;
    // Relayout; with "adjustbychild" a size of 0 grows to the children.
    int BuildChildrenFinished() override;
    // Draws the pinned head again over a redrawn descendant.
    int DrawOverlay(CCanvas* canvas, CBaseSprite* descendant) override;
    int LayoutByBox(int64_t* accumulator) override;
    // Children drawn at pinned places report their points there.
    void ChildToParent(int64_t* x, int64_t* y, CBaseSprite* child) override;
    // The new size becomes the collapsed size (kept for an expanded item
    // after its first layout); then a relayout.
    void SetRect(int64_t x, int64_t y, int64_t w, int64_t h) override;
    int GetHandlerCount() override;

    // ---- Operations for scripts and the lists ----
    // The base child operations followed by a relayout without
    // invalidation; add and insert answer 1, remove the base's answer.
    int AddSubItem(CBaseSprite* child);
    int InsertSubItem(int64_t index, CBaseSprite* child);
    int RemoveSubItem(CBaseSprite* child);
    // Sets or clears the expanded flag; with relayout, relayouts at once
    // with invalidation.
    void SetExpand(int64_t expanded, int relayout);
    int64_t GetProperty_Expand(int flag);
    // Whether a point in item coordinates lies on the drag handle.
    int HitDragHandle(int64_t x, int64_t y) const;
    // Splits the children into head and sub-items, stacks the sub-items
    // after the head and sizes the item; a new size restacks a list view
    // parent.
    void Relayout(int invalidate);

    bool IsExpanded() const { return (m_flags & kListItemExpanded) != 0; }
    bool IsHorizontal() const { return (m_flags & kListItemHorizontal) != 0; }
    bool IsFloatPoker() const {
        return (m_flags & (kListItemFloat | kListItemPoker)) == (kListItemFloat | kListItemPoker);
    }
    bool IsPokerOnly() const {
        return (m_flags & (kListItemFloat | kListItemPoker)) == kListItemPoker;
    }
    bool IsHeadChild(const CBaseSprite* child) const;

    // ---- Attributes ----
    int SetProperty_DefaultFocusName(const char* text, int apply);
    int SetProperty_Sort(const char* text, int apply);
    int SetProperty_Expand(int64_t value, int apply);
    int SetProperty_Float(int64_t value, int apply);
    int SetProperty_Poker(int64_t value, int apply);
    int SetProperty_AdjustByChild(int64_t value, int apply);
    int SetProperty_Drag(int64_t value, int apply);
    int SetProperty_OnStatusChanged(const char* text, int apply);

    // ---- Fields, in record order ----
    char* m_defaultFocusName = nullptr;  // owned UTF-8 copy, or null
    int64_t m_collapsedW = 0;            // the head's size
    int64_t m_collapsedH = 0;
    int64_t m_pinnedX = 0;  // how far the head (or the content) is moved to stay in view
    int64_t m_pinnedY = 0;
    // Without storage until a relayout fills them: a page may hold
    // thousands of items.
    CPtrArray m_subItems{128, false};      // the CSpriteSubItem children, in child order
    CPtrArray m_headChildren{32, false};   // every other child, in child order
    uint8_t m_itemOptions = kListItemAdjustByChild;
    // How many grid lists' item arrays name the item: with none, a grid
    // list takes it without searching its array, and its deletion searches
    // none.
    uint32_t m_gridListings = 0;
    // Set while a grid list's clear takes the item out.
    bool m_gridLeaving = false;
    // Where a list view keeps the item in its index; -1 when none does.
    int64_t m_listSlot = -1;
    // The item's rectangle was set once: an expanded item keeps its head's
    // size through later rectangles.
    bool m_rectApplied = false;

private:
    // Draws the children of an array through their drawing protocol.
    void DrawArray(const CPtrArray& children, CCanvas* canvas);
    // Whether a pointer taken from the arrays still names a live child: the
    // arrays are as old as the last relayout, and a child deleted since is
    // never touched.
    bool IsOwnChild(const CBaseSprite* child) const;
    // The routing of one pointer event (see sprite_list_item_input.cpp).
    int RoutePointer(int (CBaseSprite::*op)(int64_t, int64_t), int handler, int64_t x, int64_t y);
};
