#pragma once
// CSpriteCoverflowV (tag "coverflowv"): a circular carousel that stacks its
// items vertically in five positions: the current item in the middle at the
// focus size, the next item above it and the previous one below at three
// quarters of that size, and the items two steps away further out at half
// size, each outer one peeking out behind its inner neighbour by its ear.
// A vertical drag or fling moves the row, which snaps back to the nearest
// item.
//
// Its items (CSpriteCoverflowVItem) stay tree children. The middle item at
// rest draws live and takes input; every other position shows a picture of
// its item rendered once into an offscreen canvas of the focus size. The
// row moves one pixel for every "ratio" pixels of finger travel. Main
// thread only.
#include <cstdint>

#include "sprites/base/base_sprite.h"
#include "sprites/classes/sprite_class.h"
#include "sprites_ext/carousel/carousel_items.h"

class CSpriteCoverflowVItem;
struct Bitmap;

class CSpriteCoverflowV : public CBaseSprite {
    SPRITE_CLASS(CSpriteCoverflowV)
public:
    // The pressed flag in the element's flag word.
    static constexpr uint32_t kPressedFlag = 1u << 28;
    static constexpr int kPositions = 5;
    // Sides of the offscreen canvas at most; a larger focus size draws only
    // the live middle item.
    static constexpr int64_t kMaxPictureSide = 2048;
    static constexpr int64_t kMaxLength = int64_t{1} << 20;
    static constexpr uint32_t kRestMs = 200;
    static constexpr int64_t kFlingMs = 1000;

    // Position k: 0 middle, 1 above, 2 below, 3 far above, 4 far below.
    struct Position {
        int64_t index = 0;
        int64_t ear = 0;
        int64_t x = 0, y = 0, w = 0, h = 0;
        CSpriteCoverflowVItem* item = nullptr;
    };

    explicit CSpriteCoverflowV(CEngineState* engine);
    // A copy is a plain element (Clone answers the element base's copy).
    CSpriteCoverflowV(const CSpriteCoverflowV&) = delete;
    CSpriteCoverflowV& operator=(const CSpriteCoverflowV&) = delete;
    // The items are tree children and go with the tree; the offscreen
    // canvas and the background bitmap go here.
    ~CSpriteCoverflowV() override;

    // ---- Overrides of the element base ----
    int BeginDraw(CCanvas* canvas, SpriteDrawSave* save) override;
    // The five positions from the back, outer ones as pictures cut to
    // their seams; nothing else.
    int OnDraw(CCanvas* canvas) override;
    // 3 selects the middle item, 10 steps to the next, 9 to the previous.
    int OnKeyUp(int64_t key) override;
    int OnMouseDown(int64_t x, int64_t y) override;
    int OnMouseUp(int64_t x, int64_t y) override;
    int OnMouseMove(int64_t x, int64_t y) override;
    // Fling, snap, then the tick of the middle item at rest; no base tick.
    void OnTick(uint32_t now) override;
    int Layout(int64_t message, _tagDISPPARAMS* params) override;
    int BuildChildrenFinished() override;
    int PropertySettingFinished() override;
    void FreeCache() override;
    void SetRect(int64_t x, int64_t y, int64_t w, int64_t h) override;
    // Refuses while the items are drawn: their rectangles change for the
    // drawing only.
    int FilterInvalidate(CanvasRect* rect, CBaseSprite* child) override;
    void OnCaptureLost(CBaseSprite* newHolder) override;

    // ---- Layout ----
    void ComputePositions();
    void AssignPositions();
    // The drawn rectangle of position k while the row is shifted by b
    // (a: half a step).
    CanvasRect InterpolatePosition(int k, int64_t a, int64_t b) const;
    int64_t CentreHeight(int64_t a, int64_t b) const;

    // ---- Motion ----
    // Moves the row; 1, or 0 without items.
    int ApplyOffset(int64_t delta, int drawNow);
    // Drops the pictures of items out of view and renders the middle one
    // again (at the start of every drag).
    void RefreshItemPixmaps();
    void CaptureBackground();
    void DrawNow();

    // ---- Items ----
    int AddItem(CBaseSprite* item);
    int InsertItem(int64_t index, CBaseSprite* item);
    int RemoveItem(CBaseSprite* item);
    int RemoveAllItem(int queue);
    CSpriteCoverflowVItem* GetItem(int64_t index) const;
    int64_t GetItemCount() const { return m_items.Count(); }
    int SetCurItem(int64_t index);
    int64_t GetItemIndex(const CBaseSprite* item) const { return m_items.IndexOf(item); }
    int64_t GetCurIndex() const { return m_curIndex; }

    // ---- Attributes ----
    int SetProperty_FocusSize(const int64_t* values, int apply);
    int SetProperty_MidEar(int64_t value, int apply);
    int SetProperty_ExtEar(int64_t value, int apply);
    int SetProperty_SingleStep(int64_t value, int apply);

    const Position& GetPosition(int k) const { return m_positions[k]; }
    CCanvas* GetOffscreen() const { return m_offscreen; }
    bool IsPressed() const { return (m_flags & kPressedFlag) != 0; }

    // ---- Fields ----
    int64_t m_extEar = 0;
    int64_t m_midEar = 0;
    int m_wrap = 1;
    int m_singleStep = 0;
    int64_t m_focusSize[2] = {0, 0};
    int m_drawing = 0;
    int64_t m_curIndex = 0;
    int64_t m_lastFocused = 0;
    int64_t m_step = 1;
    int64_t m_offset = 0;  // within [-step/2, step/2]
    int64_t m_lastY = 0;
    int64_t m_dragDistance = 0;
    int64_t m_savedOriginX = 0;
    int64_t m_savedOriginY = 0;
    Bitmap* m_background = nullptr;
    int m_dragging = 0;
    int64_t m_velocity = 0;
    uint32_t m_lastTime = 0;
    int64_t m_flingTime = 0;
    // The middle position's size as laid out.
    int64_t m_focusW = 0;
    int64_t m_focusH = 0;

private:
    // Drops entries whose item is gone or no longer a child (a script may
    // remove children directly); the positions follow.
    void PruneItems();
    int TakeItem(int64_t index, CBaseSprite* item);
    // The offscreen canvas of the focus size (made when missing); null
    // when that size cannot have one.
    CCanvas* Offscreen();

    CarouselItems m_items;
    Position m_positions[kPositions];
    // The element base's count of child changes when the row was last
    // checked for items that left, and when the items' shown flags were
    // last all cleared: until it moves, only the positions' items can have
    // them set, so a row filled one item at a time costs no walk per item.
    uint64_t m_prunedAt = 0;
    uint64_t m_flagsClearedAt = 0;
    CCanvas* m_offscreen = nullptr;  // owned
};
