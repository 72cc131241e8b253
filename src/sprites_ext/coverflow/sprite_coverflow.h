#pragma once
// CSpriteCoverflow (tag "coverflow"): a horizontal carousel of pictures. The
// current item stands in the middle at the focus size facing the viewer;
// the items beside it stand at the normal size, turned away by the "rotate"
// angle and overlapping like records in a rack. A drag or fling moves the
// row, a tap on a side item brings it to the middle, keys step through it,
// and the row always settles on a whole item.
//
// The items (CSpriteCoverflowItem) leave the element tree when the cover
// flow is built and live in its item row; the cover flow stays their parent,
// owns them, and draws each squeezed into a slot of a slot table worked out
// from the sizes. Other children stay tree children and draw on top.
//
// All motion arithmetic is integer: 16.16 fixed point per pixel of offset.
// Main thread only.
#include <cstdint>
#include <vector>

#include "sprites/base/base_sprite.h"
#include "sprites/classes/sprite_class.h"
#include "sprites_ext/carousel/carousel_items.h"

class CSpriteCoverflowItem;
struct Bitmap;

class CSpriteCoverflow : public CBaseSprite {
    SPRITE_CLASS(CSpriteCoverflow)
public:
    // Sizes and indents stop here (pixels) before the fixed-point work.
    static constexpr int64_t kMaxLength = int64_t{1} << 20;
    // Slots on each side of the middle ones at most, however wide the
    // element and small the step.
    static constexpr int64_t kMaxSideSlots = 512;
    // A finger resting this long before the release kills the fling.
    static constexpr uint32_t kRestMs = 200;
    static constexpr int64_t kFlingMs = 1000;

    struct Slot {
        int64_t x = 0, y = 0, w = 0, h = 0;
        CSpriteCoverflowItem* item = nullptr;
    };

    // Flags visible, active, enable and frame; rotate 60, circular, five
    // empty slots once laid out.
    explicit CSpriteCoverflow(CEngineState* engine);
    // A copy is a plain element (Clone answers the element base's copy).
    CSpriteCoverflow(const CSpriteCoverflow&) = delete;
    CSpriteCoverflow& operator=(const CSpriteCoverflow&) = delete;
    // Deletes the items it still owns and the background bitmap.
    ~CSpriteCoverflow() override;

    // ---- Overrides of the element base ----
    // The base bracket; the origin it sets is kept for the immediate
    // redraws of a drag.
    int BeginDraw(CCanvas* canvas, SpriteDrawSave* save) override;
    // The items in their slots, the caption of the front item, then the
    // tree children.
    int OnDraw(CCanvas* canvas) override;
    // 3 selects the middle item, 8 steps to the next and 7 to the previous.
    int OnKeyUp(int64_t key) override;
    // A press inside takes the capture and notes the slot pressed.
    int OnMouseDown(int64_t x, int64_t y) override;
    // A release selects the pressed middle item or brings a tapped side
    // item to the middle, and lets the capture go.
    int OnMouseUp(int64_t x, int64_t y) override;
    // While the capture is held: a move past the slop drags the row.
    int OnMouseMove(int64_t x, int64_t y) override;
    // Fling, then snap to a whole item, then the base tick.
    void OnTick(uint32_t now) override;
    // ComputeSlots, then AssignSlots.
    int Layout(int64_t message, _tagDISPPARAMS* params) override;
    // Moves the item children into the item row.
    int BuildChildrenFinished() override;
    int PropertySettingFinished() override;
    void FreeCache() override;
    // The drag background goes with the old size; the slots stay.
    void SetRect(int64_t x, int64_t y, int64_t w, int64_t h) override;

    // ---- Layout (sprite_coverflow_layout.cpp) ----
    // The slot table from the sizes, indents, angle, scaling and size.
    void ComputeSlots();
    // The items into the slots around the current index, the middle
    // item's rectangle, and the focus events.
    void AssignSlots();

    // ---- Motion (sprite_coverflow_motion.cpp) ----
    // Moves the row by delta pixels; 1, or 0 when it stopped at an end of
    // a row that does not wrap (or there are no items).
    int ApplyOffset(int64_t delta, int drawNow);
    void CaptureBackground();
    void DrawNow();

    // ---- Items ----
    int AddItem(CBaseSprite* item);
    int InsertItem(int64_t index, CBaseSprite* item);
    int RemoveItem(CBaseSprite* item);
    int RemoveAllItem(int queue);
    CSpriteCoverflowItem* GetItem(int64_t index) const;
    int64_t GetItemCount() const { return m_items.Count(); }
    int SetCurItem(int64_t index);
    int64_t GetItemIndex(const CBaseSprite* item) const { return m_items.IndexOf(item); }
    int64_t GetCurIndex() const { return m_curIndex; }

    // ---- Attributes ----
    int SetProperty_NormalSize(const int64_t* values, int apply);
    int SetProperty_FocusSize(const int64_t* values, int apply);
    int SetProperty_Rotate(int64_t value, int apply);
    int SetProperty_FocusIndent(int64_t value, int apply);
    int SetProperty_NormalIndent(int64_t value, int apply);
    int SetProperty_TextColor(int64_t value, int apply);
    int SetProperty_Limit(int64_t value, int apply);
    int SetProperty_SingleStep(int64_t value, int apply);
    int SetProperty_Scaling(int64_t value, int apply);

    const std::vector<Slot>& Slots() const { return m_slots; }

    // ---- Fields ----
    uint32_t m_textColor = 0;  // ARGB; alpha byte 0 counts as opaque
    int64_t m_normalSize[2] = {0, 0};
    int64_t m_focusSize[2] = {0, 0};
    int64_t m_normalIndent = 0;
    int64_t m_focusIndent = 0;
    int64_t m_rotate = 60;  // 0..89 degrees
    int m_wrap = 1;
    int m_singleStep = 0;
    float m_scaling = 1.0f;
    CSpriteCoverflowItem* m_pressedItem = nullptr;
    int64_t m_curIndex = 0;
    int64_t m_lastFocused = 0;
    int64_t m_pressIndex = 0;
    int64_t m_tapStep = 0;
    int64_t m_midSlot = 0;
    int64_t m_slotCount = 0;
    int64_t m_step = 1;
    int64_t m_rotatePerPixel = 0;  // 16.16
    int64_t m_heightPerPixel = 0;  // 16.16
    int64_t m_indentPerPixel = 0;  // 16.16
    int64_t m_offset = 0;          // -step < offset < step after every update
    int64_t m_lastX = 0;
    int64_t m_dragDistance = 0;
    int64_t m_savedOriginX = 0;
    int64_t m_savedOriginY = 0;
    Bitmap* m_background = nullptr;
    int m_dragging = 0;
    int64_t m_velocity = 0;
    uint32_t m_lastTime = 0;
    int64_t m_flingTime = 0;

private:
    // Takes an item into the row at index (appending when index equals
    // the count): the item leaves any child list and gets this parent.
    int TakeItem(int64_t index, CBaseSprite* item);
    void DrawCaption(CCanvas* canvas, const CSpriteCoverflowItem* front);

    CarouselItems m_items;
    std::vector<Slot> m_slots;
};
