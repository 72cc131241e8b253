#pragma once
// CSpriteEfficientCanvas (tag "canvas"): a free-hand drawing surface. Each
// handled pointer position stamps a round brush (the pen colour with a soft
// rim) into a drawing of the element's size; the element paints its
// background colour and the drawing on top. Scripts clear the drawing and
// save it as a PNG or JPEG file, with or without the background.
//
// Strokes are separate dabs at the handled positions; moves are thinned out
// to at most one dab per half brush diameter or per 11 ms. The painting is
// done by a painter object, CFreeHandPainter, behind the abstract CPainter.
// A copy of the element is a plain element. Main thread only.
#include <cstdint>

#include "platform/base/base_class.h"
#include "platform/text/wstr.h"
#include "sprites/base/base_sprite.h"
#include "sprites/classes/sprite_class.h"

class CPixmap;

class CSpriteEfficientCanvas : public CBaseSprite {
    SPRITE_CLASS(CSpriteEfficientCanvas)
public:
    // What paints into the canvas's drawing.
    class CPainter : public BaseClass {
    public:
        ~CPainter() override = default;
        // Builds the brush for the canvas's pen colour and diameter.
        virtual void PrepareBrush() = 0;
    };

    class CFreeHandPainter : public CPainter {
    public:
        // Zero positions and time, an empty brush picture.
        explicit CFreeHandPainter(CSpriteEfficientCanvas* canvas);
        // Deletes the brush.
        ~CFreeHandPainter() override;
        CFreeHandPainter(const CFreeHandPainter&) = delete;
        CFreeHandPainter& operator=(const CFreeHandPainter&) = delete;

        // A d x d picture of the pen colour whose alpha is opaque within two
        // thirds of the radius and fades to nothing at the radius; nothing
        // without a brush picture or for a diameter of 0 (or above
        // kMaxBrushDiameter).
        void PrepareBrush() override;

        CSpriteEfficientCanvas* m_canvas;
        int64_t m_startX = 0;
        int64_t m_startY = 0;
        int64_t m_lastX = 0;
        int64_t m_lastY = 0;
        uint32_t m_lastTime = 0;  // Sys_GetTickMs at the last stamp
        CPixmap* m_brush;         // owned
    };

    // Moves within half the brush diameter and sooner than this after the
    // last stamp are left out.
    static constexpr uint32_t kMoveIntervalMs = 11;
    // The largest brush a page may ask for, in pixels; a larger diameter
    // leaves the painter without a brush (it would cost d x d x 5 bytes).
    static constexpr int64_t kMaxBrushDiameter = 2048;

    // Opaque white background, opaque black pen, diameter 0; no painter
    // and no drawing until the first touch. Flags as the element base.
    explicit CSpriteEfficientCanvas(CEngineState* engine);
    CSpriteEfficientCanvas(const CSpriteEfficientCanvas&) = delete;
    CSpriteEfficientCanvas& operator=(const CSpriteEfficientCanvas&) = delete;
    // Deletes the painter (with its brush) and the drawing.
    ~CSpriteEfficientCanvas() override;

    // ---- Overrides of the element base ----
    // Background, drawing, then the children.
    int OnDraw(CCanvas* canvas) override;
    int OnMouseDown(int64_t x, int64_t y) override;
    int OnMouseUp(int64_t x, int64_t y) override;
    int OnMouseMove(int64_t x, int64_t y) override;
    // The pen reaches (x, y) at now: a dab where it moved far or long enough.
    void StrokeTo(int64_t x, int64_t y, uint32_t now);
    // The screen diameter follows the page scale (at least 1 for a page
    // diameter of 1 or more); an existing brush is not rebuilt here.
    void SetRect(int64_t x, int64_t y, int64_t w, int64_t h) override;

    // ---- Operations ----
    // Deletes the drawing; the next touch starts a blank one.
    void ResetCanvas();
    // Saves the drawing, over the background colour with flatten, else as
    // it is (transparent where nothing was drawn). The path is a page's
    // save path (Pixmap_MapSavePath). 1 written; 0 without a drawing, for a
    // refused path or a failed write (an existing file then stays whole).
    int SaveAsPng(const WChar* path, int flatten);
    int SaveAsJpeg(const WChar* path, int flatten);
    // Makes the painter and its brush when there is none.
    void CreatePainter();
    // Blends the brush into the drawing centred on the painter's last
    // position (the part inside the drawing) and asks for a repaint.
    void StampBrush();

    // ---- Attributes ----
    int SetProperty_Color(int64_t value, int apply);
    int SetProperty_BgColor(int64_t value, int apply);
    int SetProperty_BrushDiameter(int64_t value, int apply);

    // ---- Fields ----
    uint32_t m_background = 0xFFFFFFFFu;
    uint32_t m_pen = 0xFF000000u;
    int64_t m_diameter = 0;                 // screen pixels
    int64_t m_diameterUnits = 0;            // "brush-diameter" in page units
    CFreeHandPainter* m_painter = nullptr;  // owned
    CPixmap* m_drawing = nullptr;           // owned

private:
    // The picture to save (the drawing, or a new flattened copy the caller
    // deletes) into *owned; null without a drawing.
    CPixmap* PictureToSave(int flatten, CPixmap** owned);
    int Save(const WChar* path, int flatten, int jpeg);
};
