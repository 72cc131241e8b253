#pragma once
// CSpriteSurface (tag "surface"): reserves an area of the page for frames
// made outside the element tree (a video or camera stream). It paints its
// area opaque black and, when the shared frame state holds a frame, shows
// the frame fitted into the area with black bars on the two free sides
// (surface_frame.h). Children draw over it. Main thread only.
//
// Until a producer hands in a frame, every surface draws as a black
// rectangle under its children.
#include <cstdint>

#include "graphics/canvas/canvas_rect.h"
#include "sprites/base/base_sprite.h"
#include "sprites/classes/sprite_class.h"

enum : int {
    kSurfaceStyleNormal = 0,
    kSurfaceStyleCenter = 1,
    kSurfaceStyleTile = 2,
};

class CSpriteSurface : public CBaseSprite {
    SPRITE_CLASS(CSpriteSurface)
public:
    // The base element's flags; style normal. Joins the shared frame state
    // (the first surface makes it, sized from the engine's screen).
    explicit CSpriteSurface(CEngineState* engine);
    // Same screen rectangle and style; joins the shared state.
    CSpriteSurface(const CSpriteSurface& source);
    CSpriteSurface& operator=(const CSpriteSurface&) = delete;
    // Leaves the shared state (the last surface frees it).
    ~CSpriteSurface() override;

    // The first draw after another surface was drawn paints black without
    // looking at the frame; later ones show the frame or black. Then the
    // children.
    int OnDraw(CCanvas* canvas) override;

    // "normal", "center" or "tile" in any case; other text is refused (0).
    int SetProperty_Style(const char* text, int apply);

    int32_t m_style = kSurfaceStyleNormal;  // kept for a producer; the drawing ignores it
    int32_t m_active = 1;                   // gates the frame path
    int32_t m_frameShown = 1;               // set after each draw through the frame path
    CanvasRect m_screen{};                  // the screen when the surface was made
};

// The frame producer's news, on the main thread: every live surface is
// redrawn at the next paint to show the new frame.
void SpriteSurface_InvalidateAll();
