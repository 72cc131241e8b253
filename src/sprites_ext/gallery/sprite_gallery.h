#pragma once
// CSpriteGallery (tag "gallery"): a circular strip of items in a row (or,
// with "sort" "vertical", a column) without perspective. The current item
// sits in the middle slot at the focus size, its two neighbours at the
// middle size and all others at the normal size, each slot padded by the
// spacing on both sides along the strip. The strip follows a drag along its
// axis, flings, snaps back to the nearest item and reports a new current
// item once it rests (OnSelect of the gallery). In list mode ("mode"
// "list") a tap selects an item where it stands.
//
// The items (CSpriteGalleryItem) leave the element tree when the gallery is
// built and live in its item row; one item can be named the foreground,
// drawn on top without moving. The gallery owns its items and the
// foreground. Main thread only.
#include <cstdint>
#include <vector>

#include "platform/containers/hash_table.h"
#include "sprites/base/base_sprite.h"
#include "sprites/classes/sprite_class.h"
#include "sprites_ext/carousel/carousel_items.h"

class CSpriteGalleryItem;
struct Bitmap;

enum : int {
    kGalleryOnSelect = kSpriteBaseHandlerCount,  // 33
    kGalleryHandlerCount = 34,
};

class CSpriteGallery : public CBaseSprite {
    SPRITE_CLASS(CSpriteGallery)
public:
    static constexpr int64_t kMaxLength = int64_t{1} << 20;
    // Slots on each side at most, however long the strip and small its items.
    static constexpr int64_t kMaxSideSlots = 512;
    // A finger resting this long before the release kills the fling.
    static constexpr uint32_t kRestMs = 160;
    static constexpr int64_t kFlingMs = 2000;

    struct Slot {
        int64_t x = 0, y = 0, w = 0, h = 0;
        CSpriteGalleryItem* item = nullptr;
    };

    // Flags visible, active, enable and frame; spacing 1; no slot pressed.
    explicit CSpriteGallery(CEngineState* engine);
    // Orientation, mode, spacing, sizes and foreground name; no items.
    CSpriteGallery(const CSpriteGallery& source);
    CSpriteGallery& operator=(const CSpriteGallery&) = delete;
    // Deletes the items it still owns, the foreground item and the
    // background bitmap.
    ~CSpriteGallery() override;

    // ---- Overrides of the element base ----
    int BeginDraw(CCanvas* canvas, SpriteDrawSave* save) override;
    // The tree children and the slots moved by the offset, the foreground
    // at rest on top.
    int OnDraw(CCanvas* canvas) override;
    int OnMouseDown(int64_t x, int64_t y) override;
    int OnMouseUp(int64_t x, int64_t y) override;
    int OnMouseMove(int64_t x, int64_t y) override;
    // Fling, snap, OnSelect at rest, then the ticks of the items in view;
    // no base tick.
    void OnTick(uint32_t now) override;
    int Layout(int64_t message, _tagDISPPARAMS* params) override;
    int BuildChildrenFinished() override;
    int PropertySettingFinished() override;
    // The foreground again over a descendant redrawn on its own.
    int DrawOverlay(CCanvas* canvas, CBaseSprite* descendant) override;
    void FreeCache() override;
    // An item in a slot is where the strip's offset moves it.
    void ChildToParent(int64_t* x, int64_t* y, CBaseSprite* child) override;
    void SetRect(int64_t x, int64_t y, int64_t w, int64_t h) override;
    void OnCaptureLost(CBaseSprite* newHolder) override;
    int GetHandlerCount() override;

    // ---- Layout ----
    void ComputeSlots();
    // Places the items around the current index; the current item, or null.
    CSpriteGalleryItem* AssignSlots();

    // ---- Motion ----
    // Moves the strip along its axis; 1, or 0 without items.
    int ApplyOffset(int64_t dx, int64_t dy, int drawNow);
    // The item (or none) held by a press; every other slot item lets go.
    void MarkHold(CSpriteGalleryItem* item);
    // OnSelect of the gallery with the gallery.
    int FireSelect();
    void CaptureBackground();
    void DrawNow();

    // ---- Items ----
    int AddGalleryItem(CBaseSprite* item);
    int InsertGalleryItem(int64_t index, CBaseSprite* item);
    int RemoveGalleryItem(CBaseSprite* item);
    int RemoveAllGalleryItem(int queue);
    CSpriteGalleryItem* GetGalleryItem(int64_t index) const;
    int64_t GetGalleryItemCount() const { return m_items.Count(); }
    int SetCurItem(int64_t index);
    int64_t GetItemIndex(const CBaseSprite* item) const { return m_items.IndexOf(item); }
    int64_t GetCurIndex() const { return m_curIndex; }

    // ---- Attributes ----
    int SetProperty_Spacing(int64_t value, int apply);
    int SetProperty_NormalSize(const int64_t* values, int apply);
    int SetProperty_MiddleSize(const int64_t* values, int apply);
    int SetProperty_FocusSize(const int64_t* values, int apply);
    int SetProperty_Foreground(const char* text, int apply);
    int SetProperty_Mode(const char* text, int apply);
    int SetProperty_Sort(const char* text, int apply);
    int SetProperty_OnSelect(const char* text, int apply);

    const std::vector<Slot>& Slots() const { return m_slots; }
    // The offset along the strip's axis.
    int64_t MainOffset() const { return m_vertical ? m_offsetY : m_offsetX; }

    // ---- Fields ----
    uint32_t m_lastTime = 0;
    int64_t m_velocity = 0;
    int64_t m_dragDistance = 0;
    int64_t m_lastX = 0, m_lastY = 0;
    int64_t m_savedOriginX = 0, m_savedOriginY = 0;
    int64_t m_offsetX = 0, m_offsetY = 0;
    int64_t m_flingTime = 0;
    Bitmap* m_background = nullptr;
    uint8_t m_dragging = 0;
    uint8_t m_changed = 0;
    uint8_t m_vertical = 0;
    uint8_t m_listMode = 0;
    int16_t m_spacing = 1;
    int64_t m_normalSize[2] = {0, 0};
    int64_t m_middleSize[2] = {0, 0};
    int64_t m_focusSize[2] = {0, 0};
    CHashKey* m_foregroundName = nullptr;  // owned
    CSpriteGalleryItem* m_foreground = nullptr;
    int64_t m_midSlot = 0;
    int64_t m_slotCount = 0;
    int64_t m_curIndex = 0;
    int64_t m_pressedSlot = -1;

private:
    int TakeItem(int64_t index, CBaseSprite* item);
    // An item's rectangle in its slot: the slot less the spacing along the
    // axis, written directly.
    void Place(CSpriteGalleryItem* item, const Slot& slot) const;
    // The focus size along the axis.
    int64_t FocusMain() const;
    int64_t MiddleMain() const;
    bool SlotHolds(const CBaseSprite* child) const;

    CarouselItems m_items;
    std::vector<Slot> m_slots;
};
