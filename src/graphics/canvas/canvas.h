#pragma once
// The canvas: the drawing interface every element draws through. It owns
// one drawing device, remembers the current font handle, scales the alpha
// of every image draw and fill by a canvas-wide alpha, keeps the two
// offscreen frames a page transition plays between, and presents finished
// frames (Present plays a pending page transition first).
//
// The virtual operations below are the contract elements call, in this
// order; subclasses replace them (CCanvasRXCollect turns them into texture
// and text pre-loading). Coordinates are pixels relative to the device
// origin unless an operation says otherwise.
//
// The alpha rule: an operation given an alpha a (0..255) draws with the
// effective alpha e = a * (A + A / 128) / 256 (integer, truncating), A the
// canvas alpha; A = 255 leaves a unchanged. Where an operation says "cut
// off", e < 1 draws nothing and e = 255 takes the device's opaque path.
// Text, lines and outlines are drawn without the canvas alpha; elements that
// set the device's pen or text colour themselves pass it through
// FilterColor first.
//
// Image operations take the bitmap of a loaded picture; callers check that
// a picture is loaded before drawing it. Main thread only.
#include <cstdint>

#include "graphics/canvas/canvas_rect.h"
#include "graphics/core/base_object.h"
#include "platform/text/wstr.h"

struct Bitmap;
struct FillQuadShape;
struct GfxDevice;
class CFontHandle;
class CPtrArray;

class CCanvas : public CBaseObject {
public:
    // Alpha 255; no device, font or frames; size 0.
    explicit CCanvas(CEngineState* engine);
    // Slots 1 and 2 (complete and deleting): ReleaseDevice, and lets go of
    // the font handle it holds.
    ~CCanvas() override;
    CCanvas(const CCanvas&) = delete;
    CCanvas& operator=(const CCanvas&) = delete;

    // ---- Set-up (not virtual) ----
    // Makes the device (mode 2 GL ES, 1 software) and stores the size; no
    // frames. 1, or 0 when the device could not be made. Called once per
    // canvas; a second call frees the first device and its frames first.
    int Create(int64_t width, int64_t height, int mode);
    // Frees the device and both frames; 1.
    int ReleaseDevice();
    // Frees the old and new frames and sets them to null.
    void FreeOffscreen();

    // ---- The alpha rule ----
    // e = a * (A + A / 128) / 256 for this canvas's alpha A.
    int32_t EffectiveAlpha(int64_t alpha) const;
    // The rule for any canvas alpha.
    static int32_t EffectiveAlpha(int64_t canvasAlpha, int64_t alpha);
    // A colour through the rule: an alpha byte of 0 counts as 255, then the
    // alpha byte becomes its effective alpha.
    uint32_t FilterColor(uint32_t argb) const;

    // ---- Virtual operations, in contract order (slots 3 to 39) ----
    // 3: Device_SetClipRect (intersected with the surface, scissor set).
    virtual void SetClip(int64_t x, int64_t y, int64_t w, int64_t h);
    // 4: Device_ResetClipRect (the whole surface).
    virtual void ResetClip();
    // 5: Renders the page into the old frame, the start image of the next
    // page transition (made at the canvas size when missing, reused when
    // present). With includeFloating 0 the page's top-float elements are
    // left out, since a transition draws them on top of every step.
    virtual void RenderOffscreen(int includeFloating);
    // 6: full != 0: when the list is not empty or force is set, clears the
    // surface and redraws the whole page (root OnDraw, then its popup) with
    // the listed elements hidden for the drawing; an empty list without
    // force draws nothing. full = 0: draws only the listed elements, last
    // first, each through its drawing protocol, skipping those not visible
    // in their tree. Nothing without a page root.
    virtual void DrawSpriteList(int full, CPtrArray* list, int force);
    // 7: Renders the whole page into a new bitmap and saves it as a PNG at
    // the UTF-16 virtual path; asks for a full repaint. The save result
    // (1 written, 0 failed).
    virtual int Snapshot(const WChar* path);
    // 8: Ends the frame: plays the pending page transition when there is an
    // old frame and the engine's page-changed flag is set (then clears the
    // flag and frees both frames), else presents the whole surface.
    virtual void Present();
    // 9: Device_FlushRect in device coordinates (the origin is not added).
    virtual void FlushRect(int64_t x, int64_t y, int64_t w, int64_t h);
    // 10: Makes the handle current and answers the previous one. A new
    // handle: the device font becomes its platform font. The current handle
    // again: the device font is set again, the handle answered. Null: the
    // canvas font becomes null, the device keeps its font, null answered.
    // The canvas holds its current handle (CFontHandle::Hold), so a handle
    // the font pool lets go of stays valid while it is current here. The
    // answered handle stays held for the next few changes too: drawing code
    // puts it back after its own (old = SetFont(mine) ... SetFont(old)),
    // and a font lookup in between may make the pool let go of it.
    virtual CFontHandle* SetFont(CFontHandle* font);
    // 11: The current handle.
    virtual CFontHandle* GetFont();
    // 12: Device_DrawText in the device's text colour and font; length < 0
    // draws the whole string. No canvas alpha.
    virtual void DrawText(int32_t x, int32_t y, const WChar* text, int64_t length,
                          int32_t extraWidth);
    // 13: Source rectangle (sx, sy, w, h) at (dx, dy); alpha rule, cut off.
    virtual void DrawImage(Bitmap* image, int32_t dx, int32_t dy, int32_t sx, int32_t sy, int32_t w,
                           int32_t h, int32_t alpha);
    // 14: Tiles of (sx, sy, tileW, tileH) over (dx, dy, dw, dh); rule, cut off.
    virtual void TileImage(Bitmap* image, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                           int32_t sx, int32_t sy, int32_t tileW, int32_t tileH, int32_t alpha);
    // 15: A new bitmap in the device's format (Bitmap_Create); the caller
    // frees it with Bitmap_Free.
    virtual Bitmap* CreateCompatibleBitmap(int64_t w, int64_t h);
    // 16: Copies the surface region (sx, sy, w, h) into the bitmap at
    // (dx, dy) (Device_CopyToBitmap, flip 0).
    virtual void CopyToBitmap(Bitmap* bitmap, int32_t dx, int32_t dy, int32_t sx, int32_t sy,
                              int32_t w, int32_t h);
    // 17: The same with the flip flag (1: rows read back top row first).
    virtual void CopyToBitmapEx(Bitmap* bitmap, int32_t dx, int32_t dy, int32_t sx, int32_t sy,
                                int32_t w, int32_t h, int flip);
    // 18: Device_DrawBitmapNoBlend: absolute position, blending off.
    virtual void DrawBitmapNoBlend(const Bitmap* bitmap, int32_t dx, int32_t dy, int32_t sx,
                                   int32_t sy, int32_t w, int32_t h);
    // 19: Device_StretchBitmapNoBlend.
    virtual void DrawBitmapNoBlendEx(const Bitmap* bitmap, int32_t dx, int32_t dy, int32_t dw,
                                     int32_t dh, int32_t sx, int32_t sy, int32_t sw, int32_t sh);
    // 20: Device_DrawBitmapPerspectiveNoBlend.
    virtual void DrawBitmapNoBlendEx2(const Bitmap* bitmap, int32_t dx, int32_t dy, int32_t dw,
                                      int32_t dh, int32_t sx, int32_t sw, int32_t pivotX,
                                      int32_t pivotY, int32_t angle, int32_t alpha);
    // 21: Equal source and destination sizes draw exactly as DrawImage;
    // otherwise rule, cut off: stretched opaque at 255, scaled with e below.
    virtual void StretchImage(Bitmap* image, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                              int32_t sx, int32_t sy, int32_t sw, int32_t sh, int32_t alpha);
    // 22: The whole image turned by angle degrees (counterclockwise) into
    // (x, y, w, h) with the device's fit word; rule, cut off.
    virtual void DrawImageRotated(Bitmap* image, int32_t x, int32_t y, int32_t w, int32_t h,
                                  int32_t angle, uint32_t fit, int32_t alpha);
    // 23: Rounded corners of radii (rx, ry); e without cut-off.
    virtual void DrawImageRounded(Bitmap* image, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                                  int32_t sx, int32_t sy, int32_t sw, int32_t sh, int32_t rx,
                                  int32_t ry, int32_t alpha);
    // 24: Reflection fading out over `fade` rows; e without cut-off (the
    // device draws nothing for e <= 0).
    virtual void DrawImageVariant(Bitmap* image, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                                  int32_t sx, int32_t sy, int32_t sw, int32_t sh, int32_t alpha,
                                  int32_t fade);
    // 25: Sweep 0 draws nothing; a sweep of magnitude below 360 draws the
    // sector (angles from straight up, counterclockwise) with e; otherwise
    // StretchImage of the same rectangles.
    virtual void DrawImageSector(Bitmap* image, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                                 int32_t sx, int32_t sy, int32_t sw, int32_t sh, int32_t start,
                                 int32_t sweep, int32_t alpha);
    // 26: Perspective strip (device geometry); e < 1 draws nothing, no
    // opaque shortcut. The background bitmap may be null.
    virtual void DrawImagePerspective(Bitmap* image, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                                      int32_t sx, int32_t sw, int32_t pivotX, int32_t pivotY,
                                      int32_t angle, int32_t flags, int32_t alpha,
                                      const Bitmap* background);
    // 27: Darkens the rectangle (null: the whole canvas) when e >= 1.
    virtual void DarkenRect(int32_t alpha, const CanvasRect* rect);
    // 28: Fills the rectangle (null: the whole canvas) with the RGB colour at
    // e when e >= 1.
    virtual void FillRectAlpha(uint32_t rgb, int32_t alpha, const CanvasRect* rect);
    // 29: Device_BlurRect over the rectangle (null: the whole canvas).
    virtual void RectEffect(const CanvasRect* rect, int32_t radius, int32_t strength);
    // 30: Device_DrawLine in the pen colour.
    virtual void DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    // 31: Device_DrawThickLine in the pen colour.
    virtual void DrawThickLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t width);
    // 32: Device_DrawSoftLine; the colour as given (alpha byte 0 is invisible).
    virtual void DrawSoftLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t width,
                              int32_t feather, uint32_t argb);
    // 33: Device_DrawXorLine with the colour.
    virtual void DrawLineEx(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t argb);
    // 34: One pen-colour pixel every 5 pixels along the longer axis, from
    // the end point with the smaller coordinate on that axis; the far end
    // only when it falls on a multiple of 5; length 0 draws nothing.
    virtual void DrawDotLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    // 35: Device_DrawRect outline in the pen colour; a null rectangle draws
    // nothing.
    virtual void DrawRect(const CanvasRect* rect);
    // 36: f = (A + A / 128) * a / 256 with a the colour's alpha byte (0
    // counts as 255): f = 0 nothing, f = 255 opaque fill, else blended at f.
    virtual void FillRect(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t argb);
    // 37: The colour's alpha replaced by f (as FillRect, no cut-off), then
    // Device_FillPie.
    virtual void FillPie(int32_t x, int32_t y, int32_t w, int32_t h, int32_t start, int32_t sweep,
                         uint32_t argb);
    // 38: The colour's alpha replaced by f, then Device_FillQuad (the shape
    // is read, never changed). The device's answer: 0 when it could not get
    // its work buffer.
    virtual int FillPolygon(const FillQuadShape* shape, int32_t feather, uint32_t argb);
    // 39: Device_ClearRect.
    virtual void ClearRect(int32_t x, int32_t y, int32_t w, int32_t h);

    // ---- State ----
    GfxDevice* GetDevice() const { return m_device; }
    Bitmap* GetOldFrame() const { return m_oldFrame; }
    Bitmap* GetNewFrame() const { return m_newFrame; }
    int64_t GetWidth() const { return m_width; }
    int64_t GetHeight() const { return m_height; }

    // The canvas alpha, 0..255. Elements set it directly around their own
    // drawing and put the previous value back.
    int64_t m_alpha;

protected:
    // The device the canvas draws through (owned, or borrowed by a
    // pre-loading canvas).
    GfxDevice* m_device;
    // The current font handle; not owned, held while current.
    CFontHandle* m_font;
    // Handles recently replaced by SetFont, held until they fall out.
    static constexpr int kRecentFonts = 4;
    CFontHandle* m_recentFonts[kRecentFonts];
    int m_recentFontNext;
    // Transition start and end images (owned; null when none).
    Bitmap* m_oldFrame;
    Bitmap* m_newFrame;
    int64_t m_width;
    int64_t m_height;

private:
    // The body of Present when a transition is due (page transitions).
    void PlayTransition();
    // A rectangle argument: null means the whole canvas.
    CanvasRect RectOrCanvas(const CanvasRect* rect) const;
};

// The texture pre-loading canvas: wraps a canvas for one pass in which
// every picture drawn is uploaded as a texture and every text drawn enters
// the GL text-texture cache, while nothing reaches the screen. It borrows
// the wrapped canvas's device and size and remembers its state, which
// RestoreInitParam puts back.
class CCanvasRXCollect : public CCanvas {
public:
    // Saves the wrapped canvas's font, alpha, device text and pen colours,
    // origin and clip; borrows its device and size; takes the saved font
    // and alpha as its own. The saved font is held until destruction.
    CCanvasRXCollect(CEngineState* engine, CCanvas* wrapped);
    // Forgets the borrowed device (the wrapped canvas keeps it).
    ~CCanvasRXCollect() override;

    // Puts the saved state back on the wrapped canvas: font, text and pen
    // colours, alpha, origin, clip (clamped, scissor set).
    void RestoreInitParam();

    // Clip stored unchanged: no intersection, no scissor.
    void SetClip(int64_t x, int64_t y, int64_t w, int64_t h) override;
    void ResetClip() override;
    void RenderOffscreen(int includeFloating) override;
    void DrawSpriteList(int full, CPtrArray* list, int force) override;
    int Snapshot(const WChar* path) override;
    void Present() override;
    void FlushRect(int64_t x, int64_t y, int64_t w, int64_t h) override;
    CFontHandle* SetFont(CFontHandle* font) override;
    CFontHandle* GetFont() override;
    // Renders the text into the text-texture cache; nothing is drawn.
    void DrawText(int32_t x, int32_t y, const WChar* text, int64_t length,
                  int32_t extraWidth) override;
    // Every picture operation uploads the picture's texture; nothing drawn.
    void DrawImage(Bitmap* image, int32_t dx, int32_t dy, int32_t sx, int32_t sy, int32_t w,
                   int32_t h, int32_t alpha) override;
    void TileImage(Bitmap* image, int32_t dx, int32_t dy, int32_t dw, int32_t dh, int32_t sx,
                   int32_t sy, int32_t tileW, int32_t tileH, int32_t alpha) override;
    Bitmap* CreateCompatibleBitmap(int64_t w, int64_t h) override;
    void CopyToBitmap(Bitmap* bitmap, int32_t dx, int32_t dy, int32_t sx, int32_t sy, int32_t w,
                      int32_t h) override;
    void DrawBitmapNoBlend(const Bitmap* bitmap, int32_t dx, int32_t dy, int32_t sx, int32_t sy,
                           int32_t w, int32_t h) override;
    void DrawBitmapNoBlendEx(const Bitmap* bitmap, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                             int32_t sx, int32_t sy, int32_t sw, int32_t sh) override;
    void DrawBitmapNoBlendEx2(const Bitmap* bitmap, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                              int32_t sx, int32_t sw, int32_t pivotX, int32_t pivotY, int32_t angle,
                              int32_t alpha) override;
    void StretchImage(Bitmap* image, int32_t dx, int32_t dy, int32_t dw, int32_t dh, int32_t sx,
                      int32_t sy, int32_t sw, int32_t sh, int32_t alpha) override;
    void DrawImageRotated(Bitmap* image, int32_t x, int32_t y, int32_t w, int32_t h, int32_t angle,
                          uint32_t fit, int32_t alpha) override;
    void DrawImageRounded(Bitmap* image, int32_t dx, int32_t dy, int32_t dw, int32_t dh, int32_t sx,
                          int32_t sy, int32_t sw, int32_t sh, int32_t rx, int32_t ry,
                          int32_t alpha) override;
    void DrawImageVariant(Bitmap* image, int32_t dx, int32_t dy, int32_t dw, int32_t dh, int32_t sx,
                          int32_t sy, int32_t sw, int32_t sh, int32_t alpha, int32_t fade) override;
    void DrawImageSector(Bitmap* image, int32_t dx, int32_t dy, int32_t dw, int32_t dh, int32_t sx,
                         int32_t sy, int32_t sw, int32_t sh, int32_t start, int32_t sweep,
                         int32_t alpha) override;
    void DrawImagePerspective(Bitmap* image, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                              int32_t sx, int32_t sw, int32_t pivotX, int32_t pivotY, int32_t angle,
                              int32_t flags, int32_t alpha, const Bitmap* background) override;
    void DarkenRect(int32_t alpha, const CanvasRect* rect) override;
    void FillRectAlpha(uint32_t rgb, int32_t alpha, const CanvasRect* rect) override;
    void RectEffect(const CanvasRect* rect, int32_t radius, int32_t strength) override;
    void DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2) override;
    void DrawThickLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t width) override;
    void DrawSoftLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t width,
                      int32_t feather, uint32_t argb) override;
    void DrawLineEx(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t argb) override;
    void DrawDotLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2) override;
    void DrawRect(const CanvasRect* rect) override;
    void FillRect(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t argb) override;
    void FillPie(int32_t x, int32_t y, int32_t w, int32_t h, int32_t start, int32_t sweep,
                 uint32_t argb) override;
    int FillPolygon(const FillQuadShape* shape, int32_t feather, uint32_t argb) override;
    void ClearRect(int32_t x, int32_t y, int32_t w, int32_t h) override;

    CCanvas* GetWrapped() const { return m_wrapped; }

private:
    void Upload(Bitmap* image);

    CCanvas* m_wrapped;        // not owned
    CFontHandle* m_savedFont;  // held until destruction
    uint8_t m_savedAlpha;
    uint32_t m_savedTextColor;
    uint32_t m_savedPenColor;
    int64_t m_savedOriginX, m_savedOriginY;
    int64_t m_savedClipX, m_savedClipY, m_savedClipW, m_savedClipH;
};
