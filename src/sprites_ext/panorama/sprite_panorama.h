#pragma once
// CSpritePanorama (tag "panorama"): a row (or column) of pages side by side
// that the user drags between. Each page is a CSpritePanoramaItem child,
// placed along the axis at least half a viewport long, so a page may be
// longer than the panorama and is then panned inside. A release snaps to a
// page in at most 12 ticks; a flick goes on inside the page it is on. The
// "circle", "forward" and "backward" styles run endlessly in both, the
// forward or the backward direction: the pages repeat in laps. A tiled
// background moves at a quarter of the page speed, one optional foreground
// child stays on top of the pages, and a page script may hand a running
// drag over to another element (OnJoinItem).
//
// Positions: along the axis the pages form a sequence of the total extent;
// lap r starts at r x total extent. The viewport shows content from
// -position to -position + V (V the panorama's own extent along the axis),
// so a larger position shows earlier content.
//
// The panorama runs its own tick: its script OnTick and action controller
// do not run, and only pages in view tick. Main thread only.
#include <cstdint>

#include "graphics/pixmap/pixmap_pool.h"
#include "platform/containers/array.h"
#include "platform/containers/hash_table.h"
#include "platform/text/wstr.h"
#include "sprites/base/base_sprite.h"
#include "sprites/classes/sprite_class.h"
#include "sprites_ext/carousel/carousel_items.h"

struct Bitmap;

enum : int {
    kHandlerOnMovePanorama = kSpriteBaseHandlerCount,  // 33
    kHandlerOnTrail = 34,
    kHandlerOnHead = 35,
    kHandlerOnJoinItem = 36,
    kPanoramaHandlerCount = 37,
};

enum : uint16_t {
    kPanoramaBounded = 0,
    kPanoramaCircle = 1,
    kPanoramaForward = 2,
    kPanoramaBackward = 3,
};

class CSpritePanorama : public CBaseSprite {
    SPRITE_CLASS(CSpritePanorama)
public:
    // Units of the background path, terminator included.
    static constexpr int64_t kPathUnits = 256;
    // A finger held this long before release ends the flick.
    static constexpr uint32_t kHoldMs = 160;
    // Snap steps: the remainder left after each tick, in 40ths of V.
    static constexpr int kSnapSteps = 12;

    // Visible, active, enable and frame; horizontal, bounded, drag alpha
    // 255, dragging enabled; no pages.
    explicit CSpritePanorama(CEngineState* engine);
    // Style, drag alpha, drag enabled, pos, axis, background path and
    // foreground name; position, pages and pictures start empty.
    CSpritePanorama(const CSpritePanorama& source);
    CSpritePanorama& operator=(const CSpritePanorama&) = delete;
    // Gives back the background picture and frees the drag snapshot; the
    // pages die with the children.
    ~CSpritePanorama() override;

    // ---- Overrides (drawing: sprite_panorama_draw.cpp) ----
    int BeginDraw(CCanvas* canvas, SpriteDrawSave* save) override;
    // Background, the pages in view (with the drag alpha while dragging),
    // then the foreground.
    int OnDraw(CCanvas* canvas) override;
    int DrawOverlay(CCanvas* canvas, CBaseSprite* descendant) override;
    void FreeCache() override;
    void ChildToParent(int64_t* x, int64_t* y, CBaseSprite* child) override;
    void SetRect(int64_t x, int64_t y, int64_t w, int64_t h) override;
    CanvasRect GetBoundRect() override;
    // ---- (input: sprite_panorama_input.cpp) ----
    int OnKeyDown(int64_t key) override;
    int OnKeyUp(int64_t key) override;
    int OnKeyLongPress(int64_t key) override;
    int OnMouseDown(int64_t x, int64_t y) override;
    int OnMouseUp(int64_t x, int64_t y) override;
    int OnMouseMove(int64_t x, int64_t y) override;
    int OnMouseLongPress(int64_t x, int64_t y) override;
    // A two-finger set losing one finger lets the other go on dragging.
    int OnTouchEvent(const TouchSet* touches) override;
    // The hold check, the snap or the fling, and the pages in view.
    void OnTick(uint32_t now) override;
    void OnCaptureLost(CBaseSprite* newHolder) override;
    // Continues a drag from (x, y), a point in the panorama's coordinates.
    int TakeOverDrag(int64_t x, int64_t y) override;
    // ---- (layout: sprite_panorama.cpp) ----
    int Layout(int64_t message, _tagDISPPARAMS* params) override;
    int BuildChildrenFinished() override;
    int LayoutByBox(int64_t* accumulator) override;
    int GetHandlerCount() override;
    // A change of its own (children added or taken away) may have left the
    // pages where the last layout did not put them.
    int FilterInvalidate(CanvasRect* rect, CBaseSprite* child) override;

    // ---- Pages ----
    // Appends a page (a page named as the foreground becomes it); with
    // relayout the pages are laid out again. 0 for no page.
    int AddItem(CBaseSprite* page, int relayout);
    // Inserts at the index (clamped), in the list and among the children.
    int InsertItem(int64_t index, CBaseSprite* page);
    // Unlinks the page (or the foreground) from the children without
    // destroying it; 1 when it was there.
    int RemoveItem(CBaseSprite* page);
    // Unlinks every page, queued for deletion when asked, and the
    // foreground too unless it is spared. 1.
    int ClearItem(int queueDelete, int spareForeground);
    int64_t GetItemCount() const { return m_pages.Count(); }
    CBaseSprite* GetItem(int64_t index) const;
    int64_t GetItemIndex(CBaseSprite* page) const;
    // The page covering at least half the viewport now, with its lap;
    // index -1 when none.
    void GetCurItem(int64_t* laps, int64_t* index) const;
    // Goes to a page (the index is taken modulo the page count), animated
    // over the last page length. 0 when refused or already there.
    int SetCurItem(int64_t index, int animate);
    // Lays the pages out along the axis.
    void Relayout();
    // A page of this panorama changed itself (its rectangle among others):
    // the next page added lays out every page again.
    void NotePageChanged();
    // The position at which page index (capped at the count) of the lap
    // starts at the viewport's start; *next: that of the following page.
    // 0 while the total extent is below 1.
    int64_t PositionOf(int64_t lap, int64_t index, int64_t* next = nullptr) const;

    // ---- Attributes ----
    int SetProperty_Background(const char* text, int apply);
    int SetProperty_Sort(const char* text, int apply);
    int SetProperty_Foreground(const char* text, int apply);
    int SetProperty_NavigationAuto(int64_t value, int apply);
    int SetProperty_Style(const char* text, int apply);
    int SetProperty_Alpha(int64_t value, int apply);
    int SetProperty_Pos(const char* text, int apply);
    int SetProperty_OnMovePanorama(const char* text, int apply);
    int SetProperty_OnTrail(const char* text, int apply);
    int SetProperty_OnHead(const char* text, int apply);
    int SetProperty_OnJoinItem(const char* text, int apply);

    bool Horizontal() const { return m_axis != 0; }
    // Index of the axis in the two-field records (0 x, 1 y).
    int Axis() const { return Horizontal() ? 0 : 1; }
    // The panorama's own extent along the axis.
    int64_t Viewport() const { return Horizontal() ? m_rect.w : m_rect.h; }
    int64_t Position() const { return m_position[Axis()]; }

    // ---- Fields, in record order ----
    int64_t m_totalExtent = 0;
    int64_t m_laps = 0;
    int64_t m_curPage = 0;
    int64_t m_lastSelected = -1;
    uint16_t m_style = kPanoramaBounded;
    uint8_t m_dragAlpha = 255;
    uint8_t m_dragEnabled = 1;
    int64_t m_posDesign[2] = {0, 0};
    int64_t m_pos[2] = {0, 0};
    int64_t m_origin[2] = {0, 0};
    CarouselItems m_pages;
    int32_t m_touched = 0;
    uint32_t m_lastMoveTime = 0;
    int32_t m_dragState = 0;
    int64_t m_flingVelocity = 0;  // 1/1024 pixel per ms
    int64_t m_accumulated = 0;
    int64_t m_directionSpeed = 0;
    int64_t m_lastPoint[2] = {0, 0};
    int64_t m_position[2] = {0, 0};
    int64_t m_snapRemainder[2] = {0, 0};
    CHashKey m_foregroundName;
    CBaseSprite* m_foreground = nullptr;
    Bitmap* m_dragSnapshot = nullptr;  // owned
    WChar m_backgroundPath[kPathUnits] = {};
    CPixmapObserver m_background;
    int32_t m_axis = 1;  // 1 horizontal, 0 vertical

private:
    // Lays out page i at the running extent, as each step of Relayout does.
    void PlacePage(int64_t i);
    // Whether the page just appended can be placed alone: every other page
    // is still where the last layout put it and the panorama kept the size
    // and axis that layout used, so laying them out again would change
    // nothing. Then adding pages one at a time costs a step each rather
    // than a walk over all pages.
    bool CanPlaceLastAlone() const;

    // What the last layout used and left: the pages it placed (all of them
    // panorama pages, whose changes are reported), the panorama's size and
    // axis, and whether anything may have moved a page since.
    int64_t m_laidOutPages = -1;
    bool m_laidOutTracked = false;
    CanvasRect m_laidOutRect{};
    int32_t m_laidOutAxis = -1;
    bool m_pagesMoved = true;
    // Set while the panorama changes its own children or pages, whose
    // invalidations are then no outside change.
    bool m_ownChange = false;

    // A page's extent along the axis.
    int64_t ExtentOf(const CBaseSprite* page) const;
    CBaseSprite* PageAt(int64_t index) const;
    CBaseSprite* CurrentPage() const { return PageAt(m_curPage); }
    bool IsForeground(const CBaseSprite* element) const;
    // Forgets pages and a foreground that left the panorama or were
    // deleted since the list was made; lays out again when one went.
    void PrunePages();
    void FireMove();
    // Steps a page index back or on within the style's rules; false when
    // the style keeps it where it is.
    void StepBack(int64_t* lap, int64_t* index) const;
    void StepOn(int64_t* lap, int64_t* index) const;
    // Picks the snap target of a released drag.
    void ChooseReleaseTarget();
    int MoveDrag(int64_t x, int64_t y, int64_t along);
    // OnJoinItem's hand-over when a drag crosses the current page's start.
    bool HandOver(int64_t x, int64_t y, int64_t delta, int64_t target);

    // ---- Drawing helpers (sprite_panorama_draw.cpp) ----
    Bitmap* LoadBackground();
    void ReleaseBackground();
    void DrawBackground(CCanvas* canvas);
    void DrawPages(CCanvas* canvas);
    void TakeDragSnapshot();
    void FreeDragSnapshot();
    // In software drawing the drag repaints the panorama at once from its
    // snapshot; otherwise it invalidates.
    void RepaintNow();
};
