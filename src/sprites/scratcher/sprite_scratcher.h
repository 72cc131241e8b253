#pragma once
// CSpriteScratcher (tag "scratcher"): a scratch card. The element draws an
// opaque cover made of a colour and an optional picture; a round brush with
// a soft rim lowers the cover's alpha wherever the finger passes, so what
// is drawn beneath it (earlier siblings, the parent) shows through. The
// scratches survive changes of colour, picture and size: every rebuild of
// the cover keeps the old cover's alpha, scaled to the new size.
//
// Scratched strokes are separate dabs at the handled pointer positions;
// moves are thinned out to at most one dab per eighth of the touch slop or
// per 11 ms. Every alpha change goes through the pixmap, which drops the
// cover's GL texture so the next draw shows it. Main thread only.
#include <cstdint>

#include "graphics/pixmap/pixmap_pool.h"
#include "platform/text/wstr.h"
#include "sprites/base/base_sprite.h"
#include "sprites/classes/sprite_class.h"

class CPixmap;

// State bits.
enum : uint8_t {
    kScratcherFetchPicture = 1,  // the picture is to be taken (again)
    kScratcherRebuildCover = 2,
    kScratcherRebuildBrush = 4,
};

class CSpriteScratcher : public CBaseSprite {
    SPRITE_CLASS(CSpriteScratcher)
public:
    // Moves closer than this fraction of the touch slop and sooner than
    // this many ms after the last handled one are left out.
    static constexpr int64_t kMoveSlopDivisor = 8;
    static constexpr uint32_t kMoveIntervalMs = 11;
    // The largest brush radius in pixels a page may ask for; larger radii
    // leave the element without a brush (a brush is 2r x 2r bytes).
    static constexpr int64_t kMaxBrushRadius = 1024;

    // Flags visible, enable and frame; transparent cover colour; no
    // picture, cover or brush.
    explicit CSpriteScratcher(CEngineState* engine);
    // The base element, cover colour, both radii and state bits copied; the
    // picture path duplicated; cover, brush and picture hold are rebuilt by
    // the copy (the bits say so), never shared.
    CSpriteScratcher(const CSpriteScratcher& source);
    CSpriteScratcher& operator=(const CSpriteScratcher&) = delete;
    // Lets go of the picture, deletes the cover, frees the brush.
    ~CSpriteScratcher() override;

    // ---- Overrides of the element base ----
    // The cover (brought up to date) at the origin, then the children.
    int OnDraw(CCanvas* canvas) override;
    int OnMouseDown(int64_t x, int64_t y) override;
    int OnMouseUp(int64_t x, int64_t y) override;
    int OnMouseMove(int64_t x, int64_t y) override;
    // The finger reaches (x, y) at now: scratched where it moved far or
    // long enough.
    void ScratchTo(int64_t x, int64_t y, uint32_t now);
    // A new size rebuilds the cover; the radius follows the page scale.
    void SetRect(int64_t x, int64_t y, int64_t w, int64_t h) override;

    // ---- Operations ----
    // Brings picture, cover and brush up to date; the cover or null.
    CPixmap* GetCover();
    // Writes the brush into the cover's alpha centred on (x, y), keeping the
    // lower alpha; 1, or 0 without cover or brush or for a point r or more
    // beyond the element.
    int ScratchAt(int64_t x, int64_t y);

    // ---- Attributes ----
    int SetProperty_Src(const char* text, int apply);
    int SetProperty_Color(int64_t value, int apply);
    int SetProperty_StripRadius(int64_t value, int apply);

    // ---- Fields ----
    WChar* m_picturePath = nullptr;  // owned resolved path, or null
    CPixmapObserver m_picture;       // hold on the picture in the image cache
    CPixmap* m_cover = nullptr;      // owned; the element's size, 32-bit
    uint32_t m_coverColor = 0;       // ARGB; 0 is a transparent cover
    uint8_t* m_brush = nullptr;      // owned 2r x 2r alpha values, or null
    int64_t m_brushRadius = 0;       // the radius m_brush was made for
    int64_t m_radius = 0;            // r in pixels
    int64_t m_radiusUnits = 0;       // "strip-radius" in page units
    int64_t m_lastX = 0;
    int64_t m_lastY = 0;
    uint32_t m_lastTime = 0;  // Sys_GetTickMs at the last handled point
    uint8_t m_state = 0;      // kScratcher* bits

private:
    // r for the page-unit radius at the current page scale.
    static int64_t ScaledRadius(int64_t units);
    void TakePicture();
    void RebuildCover();
    void RebuildBrush();
    void ReleasePicture();
};
