#pragma once
// CSpriteGatefoldItem (tag "gf-item"): one picture of a gatefold. The
// gatefold keeps it out of the element tree, writes its rectangle, angle
// and alpha before each draw, and the item draws its picture turned about
// one vertical edge with a fading mirror copy below (so it does not clip
// to its rectangle), then its children.
#include <cstdint>

#include "sprites/base/base_sprite.h"
#include "sprites/classes/sprite_class.h"
#include "sprites_ext/carousel/carousel_image_slot.h"

enum : int {
    kGatefoldItemOnSelect = kSpriteBaseHandlerCount,  // 33
    kGatefoldItemOnFocus = 34,
    kGatefoldItemHandlerCount = 35,
};

class CSpriteGatefoldItem : public CBaseSprite {
    SPRITE_CLASS(CSpriteGatefoldItem)
public:
    // Flags visible and enable; alpha 255.
    explicit CSpriteGatefoldItem(CEngineState* engine);
    // The angle and the three paths; no picture held, alpha 255, not
    // focused.
    CSpriteGatefoldItem(const CSpriteGatefoldItem& source);
    CSpriteGatefoldItem& operator=(const CSpriteGatefoldItem&) = delete;
    ~CSpriteGatefoldItem() override;

    // The picture in perspective (when there is one), then the children.
    int OnDraw(CCanvas* canvas) override;
    int GetHandlerCount() override;

    // Adopts the default and pending paths as their files allow and
    // loads the picture; whether there is a bitmap to draw.
    int PrepareImage();
    // The picture's size, 0 without a bitmap.
    int64_t GetImageWidth();
    int64_t GetImageHeight();
    int FireSelect();
    // OnFocus once when the item becomes current.
    void SetFocused();

    int SetProperty_Src(const char* text, int apply);
    int SetProperty_Dftsrc(const char* text, int apply);
    int SetProperty_OnSelect(const char* text, int apply);
    int SetProperty_OnFocus(const char* text, int apply);

    const CarouselImageSlot& Image() const { return m_image; }

    int64_t m_angle = 0;  // degrees; negative turns about the right edge
    CarouselImageSlot m_image;
    int16_t m_focused = 0;
    int16_t m_alpha = 255;

private:
    struct Bitmap* m_bitmap = nullptr;  // what the last PrepareImage found
};
