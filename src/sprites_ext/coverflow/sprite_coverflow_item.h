#pragma once
// CSpriteCoverflowItem (tag "coverflow-item"): one picture of a cover flow
// with its caption. The cover flow keeps its items out of the element tree
// (it stays their parent), squeezes each into a slot before drawing it and
// tells it how far to turn away (angle, about its left or right edge) and
// how much to grow or shrink on the way to the middle (dx, dy, dw, dh).
//
// The item draws its picture in perspective, then its own children. It
// gets no ticks and takes no input of its own: the cover flow consumes the
// presses. Main thread only.
#include <cstdint>

#include "platform/text/wstr.h"
#include "sprites/base/base_sprite.h"
#include "sprites/classes/sprite_class.h"
#include "sprites_ext/carousel/carousel_image_slot.h"

enum : int {
    kCoverflowItemOnSelect = kSpriteBaseHandlerCount,  // 33
    kCoverflowItemOnFocus = 34,
    kCoverflowItemOnLostFocus = 35,
    kCoverflowItemHandlerCount = 36,
};

class CSpriteCoverflowItem : public CBaseSprite {
    SPRITE_CLASS(CSpriteCoverflowItem)
public:
    // Flags visible, enable and frame; nothing to show yet.
    explicit CSpriteCoverflowItem(CEngineState* engine);
    // The paths, the src text and the caption copied; no picture held, not
    // focused.
    CSpriteCoverflowItem(const CSpriteCoverflowItem& source);
    CSpriteCoverflowItem& operator=(const CSpriteCoverflowItem&) = delete;
    // Gives the picture back to the cache and frees the texts.
    ~CSpriteCoverflowItem() override;

    // ---- Overrides of the element base ----
    // Clips to the draw rectangle (twice its height, for what the picture
    // draws below itself) and moves the origin there; 0 when hidden or
    // nothing shows.
    int BeginDraw(CCanvas* canvas, SpriteDrawSave* save) override;
    // The picture turned by the angle, then the children.
    int OnDraw(CCanvas* canvas) override;
    // The border over the draw rectangle, then origin and clip put back.
    int EndDraw(CCanvas* canvas, SpriteDrawSave* save) override;
    // Stores the rectangle as the draw rectangle with no adjustments; no
    // invalidation, no layout of children.
    void SetRect(int64_t x, int64_t y, int64_t w, int64_t h) override;
    int GetHandlerCount() override;

    // ---- Events ----
    // OnSelect with the item; 0 only when the handler answered 0.
    int FireSelect();
    // OnFocus once when the item becomes current, OnLostFocus once when it
    // stops being current.
    void SetFocused();
    void ClearFocused();

    // ---- Attributes ----
    int SetProperty_Src(const char* text, int apply);
    int SetProperty_Dftsrc(const char* text, int apply);
    int SetProperty_Text(const WChar* text, int apply, int64_t length);
    int SetProperty_OnSelect(const char* text, int apply);
    int SetProperty_OnFocus(const char* text, int apply);
    int SetProperty_OnLostFocus(const char* text, int apply);
    // A new copy of the src text (the caller frees it), or null.
    char* GetProperty_Src(int flag);

    const WChar* GetText() const { return m_text; }
    const CarouselImageSlot& Image() const { return m_image; }

    // ---- Fields ----
    int m_focused = 0;
    int64_t m_angle = 0;      // degrees for the next draw
    int64_t m_rightSide = 0;  // 1: turned about its right edge
    int64_t m_dx = 0, m_dy = 0, m_dw = 0, m_dh = 0;
    CarouselImageSlot m_image;
    char* m_srcText = nullptr;  // owned copy of the last "src"
    WChar* m_text = nullptr;    // owned caption
    CanvasRect m_drawRect{};
};
