#pragma once
// CSpriteCoverflowVItem (tag "coverflowv-item"): one item of a vertical
// cover flow, a plain container whose children (images, labels, buttons)
// make up its face. It stays a tree child of its cover flow. In the middle
// position at rest it draws its children live and takes input; elsewhere
// the cover flow shows a picture of it, rendered once into the cover flow's
// offscreen canvas and stretched into place.
#include <cstdint>

#include "sprites/base/base_sprite.h"
#include "sprites/classes/sprite_class.h"

class CPixmap;

enum : int {
    kCoverflowVItemOnSelect = kSpriteBaseHandlerCount,  // 33
    kCoverflowVItemOnFocus = 34,
    kCoverflowVItemOnLostFocus = 35,
    kCoverflowVItemHandlerCount = 36,
};

class CSpriteCoverflowVItem : public CBaseSprite {
    SPRITE_CLASS(CSpriteCoverflowVItem)
public:
    // Flags visible, enable and frame; no picture.
    explicit CSpriteCoverflowVItem(CEngineState* engine);
    // A base copy: no picture, not rendering, not focused.
    CSpriteCoverflowVItem(const CSpriteCoverflowVItem& source);
    CSpriteCoverflowVItem& operator=(const CSpriteCoverflowVItem&) = delete;
    // Deletes the picture.
    ~CSpriteCoverflowVItem() override;

    // ---- Overrides of the element base ----
    // Deletes the picture (made again when next needed).
    void FreeCache() override;
    // Refuses while the item renders itself offscreen: nothing of that
    // belongs on the screen.
    int FilterInvalidate(CanvasRect* rect, CBaseSprite* child) override;
    int GetHandlerCount() override;

    // ---- The picture ----
    // Draws the children at the canvas's size into the (transparent)
    // offscreen canvas and keeps a copy as the picture. Nothing without a
    // canvas.
    void RenderToPixmap(CCanvas* offscreen);
    // The picture stretched into rect (made first when missing); nothing
    // when there is no picture to draw.
    void DrawPixmap(CCanvas* canvas, const CanvasRect& rect, CCanvas* offscreen);
    // Drops the picture.
    void DropPixmap();
    CPixmap* GetPicture() const { return m_picture; }

    // ---- Events ----
    int FireSelect();
    void SetFocused();
    void ClearFocused();

    // ---- Attributes ----
    int SetProperty_OnSelect(const char* text, int apply);
    int SetProperty_OnFocus(const char* text, int apply);
    int SetProperty_OnLostFocus(const char* text, int apply);

    // ---- Fields ----
    int m_rendering = 0;
    int m_focused = 0;
    CPixmap* m_picture = nullptr;  // owned
};
