#pragma once
// CSpritePanoramaItem (tag "panoramaitem"): one page of a panorama. Besides
// its content it may hold a left and a right navigation panel lying under
// it: dragging the page sideways (when "navigation_auto" allows it, or once
// it is open) or a script call slides the content away and reveals the
// panel on that side, drawn flat, folded in two like a sheet (side fold),
// with the content folded like an accordion (centre fold), or with the
// content shrinking in height ("preview_reduce"). At full opening a strip
// of the content, the preview, stays in view at the far edge. An opening
// or closing runs in at most 8 ticks.
//
// The fold and shrink effects draw from one snapshot taken when a slide
// starts (or crosses from one side to the other), not from the live
// content; a snapshot that takes longer than 600 ms turns the fold off for
// the page. Main thread only.
#include <cstdint>

#include "platform/containers/hash_table.h"
#include "sprites/base/base_sprite.h"
#include "sprites/classes/sprite_class.h"

struct Bitmap;

enum : int {
    kHandlerOnPageSelect = kSpriteBaseHandlerCount,  // 33, "OnSelect"
    kHandlerOnNavigationL = 34,
    kHandlerOnNavigationR = 35,
    kHandlerOnNavigationC = 36,
    kHandlerOnMoveNavigation = 37,
    kPanoramaItemHandlerCount = 38,
};

enum : uint8_t {
    kFoldNone = 0,
    kFoldSide = 1,
    kFoldCentre = 2,
};

enum : uint8_t {
    kPanelSideLeft = 1,
    kPanelSideRight = 2,
};

class CSpritePanoramaItem : public CBaseSprite {
    SPRITE_CLASS(CSpritePanoramaItem)
public:
    // A snapshot slower than this gives the fold up for the page.
    static constexpr uint32_t kSnapshotGuardMs = 600;
    // A finger held this long ends the slide's speed.
    static constexpr uint32_t kHoldMs = 160;
    // Ticks of an opening or closing.
    static constexpr int kOpenSteps = 8;

    // Visible, active, enable and frame; closed, no panels.
    explicit CSpritePanoramaItem(CEngineState* engine);
    // Fold mode, navigation auto, preview reduce, previews and panel
    // names; panels, snapshot and offset start empty.
    CSpritePanoramaItem(const CSpritePanoramaItem& source);
    CSpritePanoramaItem& operator=(const CSpritePanoramaItem&) = delete;
    // Frees the snapshot; the panels die with the children.
    ~CSpritePanoramaItem() override;

    // ---- Overrides (drawing: sprite_panorama_item_draw.cpp) ----
    // The revealed panel (folded or flat), then the content shifted by the
    // offset (flat, folded or shrunk).
    int OnDraw(CCanvas* canvas) override;
    void FreeCache() override;
    void ChildToParent(int64_t* x, int64_t* y, CBaseSprite* child) override;
    void SetRect(int64_t x, int64_t y, int64_t w, int64_t h) override;
    CanvasRect GetBoundRect() override;
    // A change of the page itself is reported to the panorama holding it.
    int FilterInvalidate(CanvasRect* rect, CBaseSprite* child) override;
    // The page behind an element of this class, else null.
    static CSpritePanoramaItem* AsPanoramaItem(CBaseSprite* element);
    // ---- (input: sprite_panorama_item_input.cpp) ----
    int OnMouseDown(int64_t x, int64_t y) override;
    int OnMouseUp(int64_t x, int64_t y) override;
    int OnMouseMove(int64_t x, int64_t y) override;
    int OnTouchEvent(const TouchSet* touches) override;
    // The hold check, the opening or closing steps, the snapshot's life,
    // then the base tick (held back while a fold is moving).
    void OnTick(uint32_t now) override;
    void OnCaptureLost(CBaseSprite* newHolder) override;
    // Continues a slide from (x, y), a point in the page's coordinates.
    int TakeOverDrag(int64_t x, int64_t y) override;
    // ---- (sprite_panorama_item.cpp) ----
    // Finds the panels among the named children.
    int BuildChildrenFinished() override;
    int GetHandlerCount() override;

    // ---- Operations ----
    // 1 when the left panel is at least half open, 2 the right one, else 0.
    int64_t CurNavigation() const;
    // Lets the tick open side 1 (left) or 2 (right), or close (any other
    // side). 0 for a side without a panel.
    int ShowNavigation(int64_t side);
    // Closes the side at once (nothing when it is closed or has no panel).
    int ResetNavigation(int64_t side);
    // Replaces a panel: the old one is destroyed, the new one becomes a
    // child.
    void SetNavigationL(CBaseSprite* element);
    void SetNavigationR(CBaseSprite* element);
    int IsNavigationAuto() const { return m_navigationAuto; }
    // Shifts the content; 1 when the new offset lay in the allowed range.
    int MoveBy(int64_t delta);

    // ---- Attributes ----
    int SetProperty_NavigationL(const char* text, int apply);
    int SetProperty_NavigationR(const char* text, int apply);
    int SetProperty_NavigationAuto(int64_t value, int apply);
    int SetProperty_NavigationFold(const char* text, int apply);
    int SetProperty_Preview(const char* text, int apply);
    int SetProperty_PreviewReduce(int64_t value, int apply);
    int SetProperty_OnSelect(const char* text, int apply);
    int SetProperty_OnNavigationL(const char* text, int apply);
    int SetProperty_OnNavigationR(const char* text, int apply);
    int SetProperty_OnNavigationC(const char* text, int apply);
    int SetProperty_OnMoveNavigation(const char* text, int apply);

    // The preview of the side revealed by an offset (left for > 0).
    int64_t PreviewFor(int64_t offset) const { return offset > 0 ? m_preview[0] : m_preview[1]; }
    // The fully open offsets (a preview as wide as the page opens nothing).
    int64_t LeftOpen() const { return m_rect.w > m_preview[0] ? m_rect.w - m_preview[0] : 0; }
    int64_t RightOpen() const { return m_rect.w > m_preview[1] ? m_preview[1] - m_rect.w : 0; }

    // ---- Fields, in record order ----
    int32_t m_touched = 0;
    uint32_t m_lastMoveTime = 0;
    int32_t m_dragState = 0;  // 0 undecided, 1 sliding
    int64_t m_accumulated = 0;
    int64_t m_velocity = 0;
    int64_t m_lastPoint[2] = {0, 0};
    int64_t m_offset = 0;   // > 0 reveals the left panel, < 0 the right one
    int64_t m_offsetY = 0;  // the content only moves sideways
    int64_t m_target = 0;   // what the tick still has to shift
    int64_t m_curNavigation = 0;
    Bitmap* m_snapshot = nullptr;  // owned
    uint8_t m_pendingSide = 0;
    uint8_t m_foldMode = kFoldNone;
    uint8_t m_navigationAuto = 0;
    uint8_t m_previewReduce = 0;  // percent of height lost at full opening
    int64_t m_previewDesign[2] = {0, 0};
    int64_t m_preview[2] = {0, 0};
    CHashKey m_leftName;
    CHashKey m_rightName;
    CBaseSprite* m_leftPanel = nullptr;
    CBaseSprite* m_rightPanel = nullptr;

private:
    bool IsPanel(const CBaseSprite* child) const {
        return child && (child == m_leftPanel || child == m_rightPanel);
    }
    // The panel revealed now and its strip in page coordinates; null when
    // closed.
    CBaseSprite* RevealedPanel(CanvasRect* strip) const;
    void UpdatePreview();
    void FindPanel(const CHashKey& name, CBaseSprite** panel);
    // Forgets panels that are no longer live children.
    void CheckPanels();
    void FireNavigation();
    // The shrink effect's fraction of the height lost now (>= 1: all).
    double ShrinkFraction() const;
    // A point for the content: shifted by the offset, and unshrunk.
    void MapToContent(int64_t* x, int64_t* y) const;
    // The pointer routing shared by down, move and up; 1 when taken.
    int Route(int which, int64_t x, int64_t y);
    void FreeSnapshot();

    // ---- Snapshot and drawing (sprite_panorama_item_draw.cpp) ----
    void TakeSnapshot(uint8_t side);
    void DrawChildrenAt(CCanvas* canvas, int64_t originX, int64_t originY);
    void DrawSideFold(CCanvas* canvas, int64_t ox, int64_t oy, bool left);
    void DrawCentreFold(CCanvas* canvas, int64_t ox, int64_t oy);
    void DrawShrunk(CCanvas* canvas, int64_t ox, int64_t oy);
};
