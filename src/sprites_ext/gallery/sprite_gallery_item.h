#pragma once
// CSpriteGalleryItem (tag "gallery-item"): one item of a gallery strip, a
// container with up to three named state children, one shown for each of
// the sizes the item stands at: "normal", "middle" (beside the current
// item) and "focus" (the current item). The shown child is centred in the
// item. The gallery holds the item out of the element tree and places it.
#include <cstdint>

#include "sprites/base/base_sprite.h"
#include "sprites/classes/sprite_class.h"

enum : int {
    kGalleryItemOnSelect = kSpriteBaseHandlerCount,  // 33
    kGalleryItemOnFocus = 34,
    kGalleryItemOnHold = 35,
    kGalleryItemOnLost = 36,
    kGalleryItemHandlerCount = 37,
};

// The three states, by the size the item stands at.
enum : int { kGalleryStateNormal = 0, kGalleryStateMiddle = 1, kGalleryStateFocus = 2 };

class CSpriteGalleryItem : public CBaseSprite {
    SPRITE_CLASS(CSpriteGalleryItem)
public:
    // Flags visible, enable and frame; no state names; not held.
    explicit CSpriteGalleryItem(CEngineState* engine);
    // The three names copied; not held.
    CSpriteGalleryItem(const CSpriteGalleryItem& source);
    CSpriteGalleryItem& operator=(const CSpriteGalleryItem&) = delete;
    ~CSpriteGalleryItem() override;

    // ShowState(normal), then the base.
    int BuildChildrenFinished() override;
    int GetHandlerCount() override;

    // Shows the state's child (centred when the item has a size) and
    // hides the other two named children.
    void ShowState(int state);
    int FireSelect();
    // OnFocus; the item keeps no focus state.
    int FireFocus();
    // OnHold once when pressed, OnLost once when the press goes.
    void SetHold();
    void ClearHold();

    int SetProperty_Normal(const char* text, int apply);
    int SetProperty_Middle(const char* text, int apply);
    int SetProperty_Focus(const char* text, int apply);
    int SetProperty_OnSelect(const char* text, int apply);
    int SetProperty_OnFocus(const char* text, int apply);
    int SetProperty_OnHold(const char* text, int apply);
    int SetProperty_OnLost(const char* text, int apply);

    const char* StateName(int state) const { return m_stateNames[state]; }

    int m_held = 0;
    char* m_stateNames[3] = {nullptr, nullptr, nullptr};  // owned

private:
    int SetStateName(int state, const char* text);
};
