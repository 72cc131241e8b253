#pragma once
// CSpriteList (tag "list"): the paged grid of the page markup. It shows its
// list items (CSpriteListItem children) a page at a time, a page being
// "col" x "line" items from a start item on; it does not scroll, paging is
// a change of the start item. It keeps a current item that the direction
// keys move through the grid, places its items by one of four layouts
// ("grid", "line", "fallow", "fallow2"), and lets the user drag an item by
// its handle to another slot, sliding the items that change place.
//
// The items array is the list order, which may differ from the child
// order: it is filled from the children at the end of the build and by the
// item operations; a child added with the base child operations only is no
// item. An item deleted while listed leaves the array at once.
//
// One item at a time, engine-wide, is the grid lists' dragged item
// (separate from the list view's); its parent link names the list it
// belongs to. While dragged it stays a child of its list and is drawn half
// opaque above the page as the root's popup. Main thread only.
#include <cstdint>
#include <vector>

#include "platform/containers/array.h"
#include "platform/containers/hash_table.h"
#include "sprites/base/base_sprite.h"
#include "sprites/classes/sprite_class.h"

class CSpriteListItem;
class CSpriteListView;

enum : int {
    kGridHandlerOnEdgeEvent = kSpriteBaseHandlerCount,  // 33
    kGridHandlerOnDrag,                                 // 34
    kGridHandlerOnDragging,                             // 35
    kGridHandlerOnDrop,                                 // 36
    kGridHandlerOnDropRelease,                          // 37
    kGridHandlerCount,                                  // 38
};

// Element flag of the grid list: a press the list saw is in progress.
enum : uint32_t { kGridPointerDown = 0x10000000 };

// Drop modes.
enum : uint8_t { kGridDropMove = 0, kGridDropSwap = 1, kGridDropVoid = 2 };

// Drag states.
enum : uint8_t {
    kGridDragIdle = 0,
    kGridDragArmed = 1,      // pressed on a drag handle, waiting for the hold
    kGridDragMoving = 2,     // the item follows the finger
    kGridDragScrolling = 3,  // an ancestor list view scrolls under the item
    kGridDragReordered = 4,  // the list reordered under the resting item
    kGridDragDropping = 5,   // released: the drop animation runs
};

// Edge directions of OnEdgeEvent.
enum : int { kGridEdgeUp = 0, kGridEdgeDown = 1, kGridEdgeLeft = 2, kGridEdgeRight = 3 };

// A record of a layout table: where an item was (snapshot, kind 0) or that
// it is newly shown (kind -1); in the animation table also where it slides
// from and when it started.
struct GridLayoutRecord {
    int64_t kind;
    int64_t x;
    int64_t y;
    uint32_t start;
};

class CSpriteList : public CBaseSprite {
    SPRITE_CLASS(CSpriteList)
public:
    // Flags visible, active, enable and mushroom; col and line 1, no
    // current item, drag trigger 600, drop trigger 0, animation 300 ms.
    explicit CSpriteList(CEngineState* engine);
    // Start, current, gaps, col, line, page count, the three timings, the
    // adjust flags, drop mode and drag copy; no items, no animation, idle.
    CSpriteList(const CSpriteList& source);
    CSpriteList& operator=(const CSpriteList&) = delete;
    // Frees the items array and the animation table (the items are
    // children). A list deleted while its item is dragged lets go of the
    // item, the popup and the capture.
    ~CSpriteList() override;

    // The list behind an element whose class chain holds this class's own
    // record, else null.
    static CSpriteList* AsList(CBaseSprite* element);

    // ---- The engine-wide dragged item of the grid lists ----
    static CSpriteListItem* GetDraggedItem();
    // Makes the item the dragged item; null clears it.
    static void SetDraggedItem(CSpriteListItem* item);
    // Whether this list owns the dragged item (its parent link names it).
    bool OwnsDraggedItem() const;
    // A new table for LayoutSnapshot and LayoutPlay (keys: items; values:
    // GridLayoutRecord blocks the table frees); null when out of memory.
    static CHashTable* NewLayoutTable();

    // ---- Overrides of the element base ----
    // The script's OnDraw, else the children: the dragged item left out
    // while dragged (unless "drag-bcopy"), the near child last, moving
    // items at their animated places.
    int OnDraw(CCanvas* canvas) override;
    // The dragged item half opaque at the dragged position.
    void DrawPopup(CCanvas* canvas) override;
    // Keys 7 (left), 8 (right), 9 (up), 10 (down) move the current item;
    // a key that moved it is taken (1).
    int OnKeyUp(int64_t key) override;
    int OnMouseDown(int64_t x, int64_t y) override;
    int OnMouseUp(int64_t x, int64_t y) override;
    int OnMouseMove(int64_t x, int64_t y) override;
    // The hold that starts a drag, the ancestor scroll and the live
    // reorder of a drag, the end of the layout animation; then the base.
    void OnTick(uint32_t now) override;
    // Places the items by the layout type; nothing with "no-adjust".
    int Layout(int64_t message, _tagDISPPARAMS* params) override;
    // The item children become the items; the current item's status; the
    // page of the start item.
    int BuildChildrenFinished() override;
    int LayoutByBox(int64_t* accumulator) override;
    // Ends a drag: reorder, drop, the slide to the slot.
    void OnCaptureLost(CBaseSprite* newHolder) override;
    int GetHandlerCount() override;

    // ---- Item operations ----
    // Appends to the items array only (the caller adds the child); 1.
    int AddListItem(CBaseSprite* item);
    // Clamped into 0..count; a current index at or after it grows by 1; 1.
    int InsertItem(int64_t index, CBaseSprite* item);
    // Only an item whose parent is this list: out of the array (not of the
    // children); a current index after it shrinks by 1; 1, else 0.
    int RemoveItem(CBaseSprite* item);
    // RemoveItem and then the child removal for every item whose parent is
    // this list, as one batch; the items taken out are appended to removed
    // (may be null) from the last in list order to the first.
    void RemoveAllItems(std::vector<CBaseSprite*>* removed);
    CBaseSprite* GetItem(int64_t index) const;
    int64_t GetItemCount() const;
    int64_t GetItemIndex(CBaseSprite* item) const;
    // 0 when there is no item n; 1 (status calls on a change).
    int SetCurItem(int64_t index);
    int64_t GetCurItem() const { return m_current; }
    // Pages: the start becomes index; with auto adjust a relayout, else
    // the page's items shown and enabled and the others hidden and
    // disabled; 1.
    int SetStartItem(int64_t index);
    int64_t GetStartItem() const { return m_start; }
    int64_t GetColCount() const { return m_col; }
    int64_t GetLineCount() const { return m_line; }
    int64_t GetItemPerPage() const { return int64_t{m_col} * m_line; }
    int64_t GetPrePageItemCount() const { return m_pageCount; }
    // Focuses the current item's "defaultFocusName" descendant (1, or 0
    // when not found), or the item itself (0); 0 without a current item.
    int FocusCurItem();
    // OnEdgeEvent(list, direction); 1 when the handler answered 0 or more.
    int FireEdgeEvent(int64_t direction);

    // ---- Drag and drop ----
    // Moves the dragged item to the slot under the dragged position (or
    // swaps the two); 1 when the target slot differed.
    int Reorder();
    // Fires a drag handler (OnDrag, OnDragging) with the dragged item at the
    // dragged position, put back unless the handler moved it; false when
    // nothing fired or the list died in the handler.
    bool FireAtDraggedPosition(int handler);
    // OnDropRelease, then the item slides back to its slot.
    void DropRelease();

    // ---- Layout animation ----
    // Records where the shown items are.
    void LayoutSnapshot(CHashTable* table);
    // After a change: LayoutDiff, then LayoutAnimate.
    void LayoutPlay(CHashTable* table);
    // Newly shown items get kind -1; items that did not move are dropped.
    void LayoutDiff(CHashTable* table);
    // Starts (or redirects) the slide of every item the table names.
    void LayoutAnimate(CHashTable* table);

    // ---- Attributes ----
    int SetProperty_Col(int64_t value, int apply);
    int SetProperty_Line(int64_t value, int apply);
    int SetProperty_Current(int64_t value, int apply);
    int SetProperty_Start(int64_t value, int apply);
    int SetProperty_AutoAdjust(int64_t value, int apply);
    int SetProperty_NoAdjust(int64_t value, int apply);
    int SetProperty_Offset(const int64_t* values, int apply);
    int SetProperty_DropMode(const char* text, int apply);
    int SetProperty_DragCopy(int64_t value, int apply);
    int SetProperty_DragTrigger(int64_t value, int apply);
    int SetProperty_DropTrigger(int64_t value, int apply);
    int SetProperty_DropAnimateDelay(int64_t value, int apply);
    int SetProperty_OnEdgeEvent(const char* text, int apply);
    int SetProperty_OnDrag(const char* text, int apply);
    int SetProperty_OnDragging(const char* text, int apply);
    int SetProperty_OnDrop(const char* text, int apply);
    int SetProperty_OnDropRelease(const char* text, int apply);

    bool IsPointerDown() const { return (m_flags & kGridPointerDown) != 0; }
    // Whether the item is listed and still a child of this list.
    bool IsOwnItem(const CBaseSprite* item) const;

    // ---- Fields, in record order ----
    int64_t m_lastTouchX = 0;
    int64_t m_lastTouchY = 0;
    int64_t m_dragMoveX = 0;  // movement since the last drop check
    int64_t m_dragMoveY = 0;
    int64_t m_draggedX = 0;  // the dragged item's place, list coordinates
    int64_t m_draggedY = 0;
    uint32_t m_dragTime = 0;        // press on a handle, then the last drop check
    uint32_t m_animationStart = 0;  // start of the current layout animation
    CPtrArray m_items{128};         // the items in list order
    int64_t m_start = 0;
    int64_t m_current = -1;
    int64_t m_gapX = 0;
    int64_t m_gapY = 0;
    CHashTable m_animation{CHashTable::kKeyWord, Mem_FreeCallback};
    int16_t m_col = 1;
    int16_t m_line = 1;
    int16_t m_pageCount = 0;
    uint16_t m_dragTrigger = 600;
    uint16_t m_dropTrigger = 0;
    uint16_t m_dropAnimateDelay = 300;
    uint8_t m_autoAdjust = 0;
    int32_t m_noAdjust = 0;
    uint8_t m_dropMode = kGridDropMove;
    uint8_t m_dragState = kGridDragIdle;
    int32_t m_dragCopy = 0;

private:
    // ---- Items (sprite_list.cpp) ----
    // Whether the array names the item (searched only when some array does).
    bool IsListed(CBaseSprite* item) const;
    // The item's count of arrays naming it, after it joined or left one.
    static void Listed(void* item);
    static void Unlisted(void* item);

    // ---- Events (sprite_list.cpp) ----
    // A handler of the list called with an element (OnDrag, OnDragging,
    // OnDropRelease): the answer, or fallback without handler or host.
    int FireWithElement(int id, CBaseSprite* element, int fallback);
    // OnDrop(item, target): the answer, 0 without handler or host.
    int FireDrop(CBaseSprite* item, int64_t target);

    // ---- Layouts (list_layout.cpp) ----
    void LayoutGrid(int64_t first, int64_t* last);
    // "line", "fallow" and "fallow2".
    void LayoutFlow(int64_t first, int kind, int64_t* last);
    // Hides and disables the items before first and after last.
    void HideOutside(int64_t first, int64_t last);
    // Places an item, shown and enabled.
    void Place(CBaseSprite* item, int64_t x, int64_t y);

    // ---- Drag (list_drag.cpp) ----
    // The target index of a reorder from the dragged position; -1 when
    // there is no start item.
    int64_t TargetSlot() const;
    // Whether every item in the range [a, b] carries the drag bit.
    bool DragAllowed(int64_t a, int64_t b) const;
    void StartDrag(uint32_t now);
    // The ancestor list view's scroll for the dragged item; true when it
    // moved (the rest of the tick's drag work is skipped).
    bool ScrollAncestor(uint32_t now);
    void LiveReorder(uint32_t now);
    // The drag is over: the item is let go, the popup given up, idle.
    void EndDrag();
    // The dragged item's rectangle at the dragged position on the screen.
    CanvasRect DraggedScreenRect();

    // ---- Drawing (list_animation.cpp) ----
    // Where an animated item is drawn now; false when it has no running
    // entry.
    bool AnimatedPlace(CBaseSprite* item, uint32_t now, int64_t* x, int64_t* y,
                       int64_t* alpha) const;
    void DrawChild(CBaseSprite* child, CCanvas* canvas, uint32_t now);
};

// An item that is deleted leaves every grid list's array and animation
// table, and stops being the grid lists' dragged item. Installed in the
// list item class by the first grid list made.
void GridList_ItemGone(CSpriteListItem* item);
