#pragma once
// CSpriteListView (tag "listview"): the kinetic scrolling list of the page
// markup. Its list items (CSpriteListItem children) are stacked end to end
// along its axis (a column, or a row with "direction" = "horizontal") inside
// a clipping viewport, with the scroll bar of CScrollBar, an optional
// foreground child that stays fixed over the list, a current item, events
// for the list's edges and for pulling past them, and reordering of items by
// dragging them.
//
// The content follows the finger with resistance past the edges (none with
// "limit"), flings on release, springs back from past an edge, scrolls to an
// item on request and fades an automatic bar out once it comes to rest.
//
// Only the items that meet the viewport are visited per frame: each restack
// keeps where the items start (CListViewIndex), so drawing, ticking, presses
// and pre-loading find their items by binary search.
//
// One list item at a time, engine-wide, can be dragged out of its list
// (GetDraggedItem); while lifted it is no child of the list but keeps the
// list as its parent. Main thread only.
#include <cstdint>
#include <vector>

#include "platform/containers/hash_table.h"
#include "platform/text/wstr.h"
#include "sprites_ext/listview/list_view_index.h"
#include "sprites_ext/scroll_base/scroll_bar.h"

class CSpriteListItem;
struct Bitmap;

// A child with its place among the children.
struct ListChild {
    CBaseSprite* child;
    int64_t ordinal;
};

// Element flags of the list view (horizontal is the scroll base's).
enum : uint32_t {
    kListViewLimit = 0x20000,           // no overscroll while dragging
    kListViewFitContent = 0x40000,      // a short content shrinks the viewport to it
    kListViewPointerDown = 0x10000000,  // a press the list owns is in progress
};

// Edge zones and the kinds the distinct edge events report.
enum : int32_t {
    kListEdgeBody = 1,
    kListEdgeStart = 2,
    kListEdgeEnd = 3,
    kListEdgeAtStart = 12,
    kListEdgeAtEnd = 13,
};

// Touch modes.
enum : int32_t { kListTouchNone = 0, kListTouchScroll = 1, kListTouchSlider = 2 };

// MoveList redraw modes.
enum : int {
    kListMoveInvalidate = 0,    // invalidate after a move
    kListMoveRedraw = 1,        // redraw at once after a move
    kListMoveRedrawAlways = 2,  // redraw at once in any case
};

enum : int {
    kListViewHandlerOnTrail = kSpriteBaseHandlerCount,  // 33
    kListViewHandlerOnHead,                             // 34
    kListViewHandlerOnOverTrail,                        // 35
    kListViewHandlerOnOverHead,                         // 36
    kListViewHandlerOnDrag,                             // 37
    kListViewHandlerOnDrop,                             // 38
    kListViewHandlerOnMoveList,                         // 39
    kListViewHandlerOnAtStart,                          // 40
    kListViewHandlerOnAtEnd,                            // 41
    kListViewHandlerOnAtBody,                           // 42
    kListViewHandlerOnOverStart,                        // 43
    kListViewHandlerOnOverEnd,                          // 44
    kListViewHandlerCount,                              // 45
};

class CSpriteListView : public CScrollBar {
    SPRITE_CLASS(CSpriteListView)
public:
    // Timing of the motion, in milliseconds.
    static constexpr uint32_t kDragHoldMs = 600;  // a held drag handle lifts its item
    static constexpr uint32_t kRestMs = 199;      // a finger resting longer does not fling
    static constexpr uint32_t kBarFadeDelayMs = 1500;
    static constexpr int64_t kBarFadeStep = 40;
    // A snapshot image is refused beyond this many bytes.
    static constexpr int64_t kSnapshotMaxBytes = 64ll * 1024 * 1024;

    // Flags visible, active, enable and frame; antenna 5, speed layer 10,
    // edge zone 2, the fling limit from the screen.
    explicit CSpriteListView(CEngineState* engine);
    // The scroll base's copy with the antenna, speed layer and foreground
    // name; zone 2, no motion, not pressed, the fling limit recomputed.
    CSpriteListView(const CSpriteListView& source);
    CSpriteListView& operator=(const CSpriteListView&) = delete;
    // Frees the background cache and the foreground name. A lifted item the
    // list still owns is deleted, and the engine's dragged item cleared.
    ~CSpriteListView() override;

    // ---- The engine-wide dragged item ----
    static CSpriteListItem* GetDraggedItem();
    // Makes the item the dragged item (armed, not lifted); null clears it.
    static void SetDraggedItem(CSpriteListItem* item);
    // Whether the dragged item is lifted out of its list.
    static bool IsDraggedItemLifted();
    // Whether this list owns the dragged item (its parent link names it).
    bool OwnsDraggedItem() const;
    // Whether this list's item is lifted and follows the finger.
    bool IsItemDragRunning() const;

    // ---- Overrides of the element base ----
    int BeginDraw(CCanvas* canvas, SpriteDrawSave* save) override;
    // The items meeting the viewport moved by the offset along the axis,
    // the near child last, a dragged item at half alpha, the bar, the
    // foreground.
    int OnDraw(CCanvas* canvas) override;
    int OnMouseDown(int64_t x, int64_t y) override;
    int OnMouseUp(int64_t x, int64_t y) override;
    int OnMouseMove(int64_t x, int64_t y) override;
    int OnMouseLongPress(int64_t x, int64_t y) override;
    // One finger of two lifting hands the drag to the list.
    int OnTouchEvent(const TouchSet* touches) override;
    // Item drag scrolling, the hold and rest timers, or one step of the
    // animated scroll, spring-back, fling or bar fade; then the children
    // meeting the viewport and the foreground; then OnTick.
    void OnTick(uint32_t now) override;
    // Restack, the automatic bar shown once, the edge reports; 1.
    int Layout(int64_t message, _tagDISPPARAMS* params) override;
    int BuildChildrenFinished() override;
    // The bar and the foreground over a redrawn descendant.
    int DrawOverlay(CCanvas* canvas, CBaseSprite* descendant) override;
    void FreeCache() override;
    int LayoutByBox(int64_t* accumulator) override;
    // Boxes with a running record whose values across the axis restart at
    // each child, so children stack along the axis only.
    void LayoutChildrenByBox() override;
    // Content offsets for every child but the foreground.
    void ChildToParent(int64_t* x, int64_t* y, CBaseSprite* child) override;
    void SetRect(int64_t x, int64_t y, int64_t w, int64_t h) override;
    // The list's own rectangle: children outside it do not widen it.
    CanvasRect GetBoundRect() override;
    // Notes changes of the children for the index (no veto).
    int FilterInvalidate(CanvasRect* rect, CBaseSprite* child) override;
    void OnCaptureLost(CBaseSprite* newHolder) override;
    // The following moves scroll the list (x, y: a screen point); 1.
    int TakeOverDrag(int64_t x, int64_t y) override;
    int GetHandlerCount() override;

    // ---- Structure (indexes count list items only) ----
    // Stacks the items, finds the foreground, sets the content length and
    // the slider; 1.
    int Adjust();
    // The child operation, then a restack; the child operation's answer.
    int AddItem(CBaseSprite* item);
    int InsertItem(int64_t position, CBaseSprite* item);
    int RemoveItem(CBaseSprite* item);
    // Removes every list item child, then restacks once; false (and no
    // restack) when there was none. The items taken out are appended to
    // removed (may be null), in child order.
    bool RemoveAllItems(std::vector<CBaseSprite*>* removed);
    int64_t GetListItemCount();
    CBaseSprite* GetListItem(int64_t n);
    int64_t GetItemIndex(CBaseSprite* item);
    int64_t GetCurItem() const { return m_curItem; }
    // Makes item n current (status calls on a change) and brings it into
    // view; 0 when there is no item n.
    int SetCurItem(int64_t n, int deferred);
    // Scrolls the least distance that shows the item whole; 1.
    int EnsureVisible(CBaseSprite* item, int deferred);
    // Scrolls item n to the viewport's start, optionally making it
    // current without scrolling again; 1.
    int SetStartItem(int64_t n, int select, int deferred);
    // Both offsets as given: no limits, slider or events; 1.
    int SetContentPos(int64_t x, int64_t y);
    void GetOffset(int64_t* x, int64_t* y) const;
    // The first and last shown item, counting visible items only; -1, -1
    // when none shows.
    void GetEyeableItem(int64_t* first, int64_t* last);
    // Expands or collapses an item; a collapsed item whose head was pinned
    // stays where its head was drawn.
    void ExpandItem(CBaseSprite* item, int64_t expand);

    // ---- Motion ----
    // Moves the content by the axis component of (dx, dy) (or, with a
    // slider delta, moves the slider and the content with it), with edge
    // resistance unless clamped, and reports the edges and OnMoveList.
    // The applied delta along the axis.
    int64_t MoveList(int64_t dx, int64_t dy, int mode, int clamp, const int64_t* sliderDelta,
                     int byTick);
    // The finger-movement smoothing: the average of the last two steps,
    // never losing distance.
    int64_t SmoothStep(int64_t d);
    void FireStartEdge(int64_t n);
    void FireEndEdge(int64_t n);
    // An element dragged inside the list (point in the list's parent
    // coordinates) scrolls it near an edge; the point becomes the step.
    // 1 when the list moved.
    int ScrollForDrag(int64_t* x, int64_t* y);
    // The fling limit from the screen and the speed layer.
    void ComputeFlingLimit();
    // How long a fling of velocity v lasts, in ms: 200 + |v| x 1200 / limit,
    // kept between 500 and the speed layer x 200.
    int64_t FlingDuration(int64_t v) const;

    // ---- Drawing help ----
    // On the software canvas: the list alone over its cached background,
    // flushed at once; on GL: an invalidation.
    void RedrawNow();
    // Captures what lies under the list (software canvas only).
    void CacheBackground();
    // Uploads the textures of the items from one viewport above to one
    // below (vertical lists on a GL canvas).
    void PreloadTextures();

    // ---- Item drag ----
    void LiftItem();
    void DropItem();

    // Renders the whole list (every item, scrolled or not) into a PNG file.
    // 1 when saved; see list_view_snapshot.cpp for the paths it takes.
    int SaveViewSnapshot(const WChar* path, int64_t width, int64_t height);

    // ---- Attributes ----
    int SetProperty_Limit(int64_t value, int apply);
    int SetProperty_Direction(const char* text, int apply);
    int SetProperty_Foreground(const char* text, int apply);
    int SetProperty_Antenna(int64_t value, int apply);
    int SetProperty_SpeedLayer(int64_t value, int apply);
    int SetProperty_OnTrail(const char* text, int apply);
    int SetProperty_OnHead(const char* text, int apply);
    int SetProperty_OnOverTrail(const char* text, int apply);
    int SetProperty_OnOverHead(const char* text, int apply);
    int SetProperty_OnDrag(const char* text, int apply);
    int SetProperty_OnDrop(const char* text, int apply);
    int SetProperty_OnMoveList(const char* text, int apply);
    int SetProperty_OnAtStart(const char* text, int apply);
    int SetProperty_OnAtEnd(const char* text, int apply);
    int SetProperty_OnAtBody(const char* text, int apply);
    int SetProperty_OnOverStart(const char* text, int apply);
    int SetProperty_OnOverEnd(const char* text, int apply);

    bool IsPointerDown() const { return (m_flags & kListViewPointerDown) != 0; }
    // The foreground while it is still a live child, else null.
    CBaseSprite* Foreground() const;

    // ---- Fields, in record order ----
    int64_t m_antenna = 5;
    int32_t m_edgeZone = kListEdgeStart;
    int64_t m_curItem = 0;
    Bitmap* m_backgroundCache = nullptr;  // owned
    int32_t m_lastEdgeKind = 0;
    uint32_t m_lastActivity = 0;  // clock of the last touch, move or fade step; 0 never
    int32_t m_touchMode = kListTouchNone;
    int64_t m_flingVelocity = 0;  // pixels per 1024 ms along the axis
    int64_t m_dragDistance = 0;
    int64_t m_lastTouchX = 0;
    int64_t m_lastTouchY = 0;
    int64_t m_drawOriginX = 0;
    int64_t m_drawOriginY = 0;
    int64_t m_flingTime = 0;
    int64_t m_draggedX = 0;  // where the lifted item is drawn, element coordinates
    int64_t m_draggedY = 0;
    uint32_t m_dragHoldDeadline = 0;       // 0: no hold pending (or the drag started)
    CHashKey* m_foregroundName = nullptr;  // owned
    CBaseSprite* m_foreground = nullptr;
    int64_t m_pendingScroll = 0;
    int64_t m_stepRemainder = 0;
    int64_t m_lastStep = 0;
    int64_t m_speedLayer = 10;
    int64_t m_flingLimit = 0;

    CListViewIndex m_index;

private:
    // ---- Index (list_view_structure.cpp) ----
    // Walks the children once: with place, stacks the items and finds the
    // foreground; always records the index.
    void BuildIndex(bool place);
    // The content length (or, fitting the content, the viewport) for a
    // stack of items ending at end.
    void SetContentEnd(int64_t end);
    // Puts a list item just appended as the last child on the end of a
    // current restack; false (nothing changed) when it takes a full one.
    bool AppendToStack(CBaseSprite* child);
    void EnsureIndex();
    // Whether an index entry still describes a live child where it was.
    bool EntryCurrent(const CListViewIndex::Entry& entry) const;
    // The children meeting [from, to) of the viewport along the axis, in
    // child order, the foreground left out: the items by the index, the
    // other children all (or, with filterOthers, those meeting the range
    // too); with holdNear the near child is left out as well.
    void VisibleChildren(int64_t from, int64_t to, bool filterOthers, bool holdNear,
                         std::vector<ListChild>* out);
    bool IsOwnChild(const CBaseSprite* child) const;
    // Invalidation of the list itself that changes no child.
    void InvalidateSelf();

    // ---- Events ----
    int FireList(int id);
    int FireListInt(int id, int64_t n);
    int FireWithElement(int id, CBaseSprite* element);
    int FireMoveList(int64_t delta, int64_t offset, int byTick);
    bool Alive() const;

    // ---- Input (list_view_input.cpp) ----
    // The turns at a pointer event (p in element coordinates): a child
    // holding the capture (*held set, its answer), the enabled foreground
    // (under p when hitTest), the enabled children from the last to the
    // first (those under the point, and those without hit test).
    int OfferCaptured(int (CBaseSprite::*op)(int64_t, int64_t), int64_t px, int64_t py, bool* held);
    int OfferForeground(int (CBaseSprite::*op)(int64_t, int64_t), int64_t px, int64_t py,
                        bool hitTest);
    int OfferChildren(int (CBaseSprite::*op)(int64_t, int64_t), int64_t px, int64_t py);
    // Cancels a pending hold of this list's item (the drag never started).
    void CancelHold();

    // ---- Tick (list_view_motion.cpp) ----
    void TickChildren(uint32_t now);
    int64_t NextStep(uint32_t now);
    void StartItemDrag(uint32_t now);

    bool m_selfInvalidating = false;
};

// The factory of "listview".
CBaseSprite* CreateListView(CEngineState* engine);
