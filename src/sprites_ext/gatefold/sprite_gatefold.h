#pragma once
// CSpriteGatefold (tag "gatefold"): pictures as a folded paper strip. The
// current picture faces the viewer in the focus area; the pictures to its
// left and right are turned alternately one way and the other by the
// "rotate" angle so that their edges meet like the folds of a leaflet,
// shrinking in perspective and dimmed by "moon", each with a fading mirror
// copy below. A horizontal drag slides and turns the strip; on release it
// snaps to the nearest picture.
//
// The focus width follows the middle picture's proportions (every draw
// replaces it). While it is below one pixel (no "focus-size", or a picture
// too narrow) nothing is drawn or moved. The items (CSpriteGatefoldItem)
// live in the gatefold's item row, which owns them. Main thread only.
#include <cstdint>

#include "sprites/base/base_sprite.h"
#include "sprites/classes/sprite_class.h"
#include "sprites_ext/carousel/carousel_items.h"

class CSpriteGatefoldItem;
struct Bitmap;

class CSpriteGatefold : public CBaseSprite {
    SPRITE_CLASS(CSpriteGatefold)
public:
    // The drag distance while a drag runs.
    static constexpr int64_t kDragMarker = 0x8FFFFF;
    // The perspective depth the canvas uses: a picture of height h turned
    // by t about one edge has its far edge at h * 1.8 / (1.8 + |sin t|).
    static constexpr double kDepth = 1.8;
    static constexpr int64_t kMaxLength = int64_t{1} << 20;

    // Flags visible, active, enable and frame; spacing 2, rotate 75.
    explicit CSpriteGatefold(CEngineState* engine);
    // A copy is a plain element (Clone answers the element base's copy).
    CSpriteGatefold(const CSpriteGatefold&) = delete;
    CSpriteGatefold& operator=(const CSpriteGatefold&) = delete;
    // Deletes the items it still owns and the background bitmap.
    ~CSpriteGatefold() override;

    // ---- Overrides of the element base ----
    // The accordion; nothing else (no script OnDraw, no tree children).
    int OnDraw(CCanvas* canvas) override;
    int OnMouseDown(int64_t x, int64_t y) override;
    int OnMouseUp(int64_t x, int64_t y) override;
    int OnMouseMove(int64_t x, int64_t y) override;
    // The snap back to rest, then the base tick.
    void OnTick(uint32_t now) override;
    // Offset 0 and the focus area placed.
    int Layout(int64_t message, _tagDISPPARAMS* params) override;
    int BuildChildrenFinished() override;
    int PropertySettingFinished() override;
    void FreeCache() override;
    void SetRect(int64_t x, int64_t y, int64_t w, int64_t h) override;

    // ---- Motion ----
    // Moves the strip; 1, or 0 without items or focus width.
    int ApplyOffset(int64_t delta, int drawNow);
    // OnFocus for the current item; the others just lose their flag.
    void RefreshFocus();
    void CaptureBackground();
    void DrawNow();

    // ---- Items ----
    int AddItem(CBaseSprite* item);
    int InsertItem(int64_t index, CBaseSprite* item);
    int RemoveItem(CBaseSprite* item);
    int RemoveAllItem(int queue);
    CSpriteGatefoldItem* GetItem(int64_t index) const;
    int64_t GetItemCount() const { return m_items.Count(); }
    int SetCurItem(int64_t index);
    int64_t GetItemIndex(const CBaseSprite* item) const { return m_items.IndexOf(item); }
    int64_t GetCurIndex() const { return m_curIndex; }

    // ---- Attributes ----
    int SetProperty_Moon(int64_t value, int apply);
    int SetProperty_Rotate(int64_t value, int apply);
    int SetProperty_FocusSize(const int64_t* values, int apply);
    int SetProperty_Spacing(int64_t value, int apply);

    // ---- Fields ----
    int64_t m_spacing = 2;
    int64_t m_pressedIndex = -1;
    int64_t m_moon = 0;  // 0..255
    int64_t m_curIndex = 0;
    int64_t m_rotate = 75;  // 60..89
    int64_t m_offset = 0;   // within +-fW/2
    int64_t m_lastX = 0;
    int64_t m_dragDistance = 0;
    Bitmap* m_background = nullptr;
    int64_t m_focusX = 0, m_focusY = 0;
    int64_t m_focusW = 0, m_focusH = 0;

private:
    int TakeItem(int64_t index, CBaseSprite* item);
    void PlaceFocusArea();
    // The first item with a picture at or after index (every item tried
    // once), or -1.
    int64_t FirstWithImage(int64_t index);
    bool InFocusArea(int64_t x, int64_t y) const;

    CarouselItems m_items;
};
