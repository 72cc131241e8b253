#pragma once
// CSpriteImageEditor (tag "image-editor"): an image element for editing one
// picture on the device. It shows the picture fitted into the element,
// applies one of twelve effects (some with an overlay picture, "mask"),
// blends a second picture over it ("merge"), lets the user crop it with a
// clip rectangle that has drag handles, lets scripts turn it by multiples
// of 90 degrees and zoom it, and saves the result as a PNG or JPEG file.
//
// Two pictures of its own carry the edit: the working picture, the shown
// picture's source rectangle as cropped and turned so far, and the result,
// the working picture with the effect and the merge applied, which is what
// the element shows and saves. The result is built once and kept until a
// change discards it. A new source path starts unedited; the same source
// read again (the cache dropped and reloaded it) keeps the edit.
//
// While clipping, the surround of the clip is dimmed and the picture may be
// enlarged up to four times; a clip dragged against the element's edge
// scrolls the picture under it. Main thread only.
#include <cstdint>

#include "graphics/canvas/canvas_rect.h"
#include "graphics/pixmap/pixmap_pool.h"
#include "platform/text/wstr.h"
#include "sprites/classes/sprite_class.h"
#include "sprites/image/sprite_image.h"

class CPixmap;

// Drag handles of the clip.
enum : int {
    kClipHandleNone = 0,
    kClipHandleLeft = 1,
    kClipHandleTop = 2,
    kClipHandleRight = 3,
    kClipHandleBottom = 4,
    kClipHandleMove = 5,
    kClipHandleCorner = 6,
};

// Effect codes ("filter"): bits 0-15 the effect, bits 16-23 the blur radius
// of the "fuzzy" effect.
enum : uint32_t {
    kEditorEffectNone = 0,
    kEditorEffectNormal = 1,
    kEditorEffectFuzzy = 12,
    kEditorEffectMask = 0xFFFF,
    kEditorBlurShift = 16,
    kEditorDefaultBlur = 12,
};

class CSpriteImageEditor : public CSpriteImage {
    SPRITE_CLASS(CSpriteImageEditor)
public:
    // Zoom limits while clipping and while viewing (an unclipped picture is
    // never enlarged), and the smallest.
    static constexpr double kClipMaxZoom = 4.0;
    static constexpr double kViewMaxZoom = 1.0;
    static constexpr double kMinZoom = 0.01;
    static constexpr int64_t kDefaultTouchArea = 8;
    // "touch-area" values above this are refused (the minimum clip side is
    // three times the value).
    static constexpr int64_t kMaxTouchArea = 0xFFFF;
    // JPEG saves are written at this quality.
    static constexpr int kJpegQuality = 80;

    // Style maxsize, no pre-scaled copies, flags visible, active, enable and
    // frame; touch area 8.
    explicit CSpriteImageEditor(CEngineState* engine);
    // The image part, effect code, clip-keep, touch area and both paths
    // copied; pictures, clip state and clip size start empty.
    CSpriteImageEditor(const CSpriteImageEditor& source);
    CSpriteImageEditor& operator=(const CSpriteImageEditor&) = delete;
    // Releases the overlay and merge pictures, deletes its own two.
    ~CSpriteImageEditor() override;

    // ---- Overrides of the element base ----
    int OnDraw(CCanvas* canvas) override;
    int OnMouseDown(int64_t x, int64_t y) override;
    int OnMouseUp(int64_t x, int64_t y) override;
    int OnMouseMove(int64_t x, int64_t y) override;
    // Scrolls the picture under a moved clip that touches the edge.
    void OnTick(uint32_t now) override;

    // ---- Overrides of the image ----
    // The result picture (built when an edit asks for it) with its whole
    // rectangle, else the shown picture and its source rectangle.
    CPixmap* GetPixmap(CanvasRect* source) override;
    // A new source path discards the edit.
    void OnPixmapChanged() override;
    double GetMaxZoom() override;
    double GetMinZoom() override;

    // ---- Operations ----
    void StartClip();
    // Crops the working picture to the clip and closes it.
    void EndClip();
    void CancelClip();
    // Turns the pictures by a multiple of 90 degrees (others change nothing).
    void Rotate(int64_t degrees);
    void Zoom(double factor);
    // The picture as saved (the result, else the shown picture), whole; the
    // path is a page's save path (Pixmap_MapSavePath). 1 written, 0 without
    // a picture, for a refused path or a failed write.
    int SaveAsPng(const WChar* path);
    int SaveAsJpeg(const WChar* path);
    // Where the picture shows in the element (D) and which part of it (S);
    // the picture, or null when there is none or D is empty.
    CPixmap* GetDisplayRect(CanvasRect* display, CanvasRect* source);

    // The effect code of a "filter" keyword (0 for none or an unknown one).
    static uint32_t ParseEffect(const char* text);
    // The smallest clip side: three touch areas, rounded down to even.
    int64_t MinClipSide() const { return (3 * m_touchArea) & ~int64_t{1}; }
    bool IsClipOpen() const { return m_clipOpen; }
    CanvasRect GetClip() const { return CanvasRect{m_clip[0], m_clip[1], m_clip[2], m_clip[3]}; }

    // ---- Attributes ----
    int SetProperty_EditorSrc(const char* text, int apply);
    int SetProperty_Filter(const char* text, int apply);
    int SetProperty_Mask(const char* text, int apply);
    int SetProperty_Merge(const char* text, int apply);
    int SetProperty_TouchArea(int64_t value, int apply);
    int SetProperty_ClipSize(const int64_t* values, int apply);
    int SetProperty_ClipKeep(int64_t value, int apply);

    // ---- Fields, after the image's ----
    uint32_t m_effect = kEditorEffectNone;
    CPixmap* m_result = nullptr;     // owned; what is shown and saved
    CPixmap* m_working = nullptr;    // owned; the source as cropped and turned
    WChar* m_overlayPath = nullptr;  // owned ("mask")
    WChar* m_mergePath = nullptr;    // owned ("merge")
    CPixmapObserver m_overlay;
    CPixmapObserver m_merge;
    bool m_clipOpen = false;
    bool m_clipKeep = false;
    int64_t m_clip[4] = {};  // x, y, w, h in the element
    int64_t m_dragX = 0;
    int64_t m_dragY = 0;
    int m_handle = kClipHandleNone;
    int64_t m_touchArea = kDefaultTouchArea;
    int64_t m_clipSize[2] = {};  // w, h; 0: none
    double m_zoomBoxD[4] = {};   // the exact zoom box behind the image's integer one
    double m_zoomCentre[2] = {};
    WChar* m_editedPath = nullptr;  // owned: the source path the edit belongs to

private:
    // Takes (or refreshes) a cache picture for a path and reads it when it
    // has no bitmap.
    void HoldPicture(const WChar* path, CPixmapObserver* observer);
    void ReleaseObserved(CPixmapObserver* observer);
    // Builds the result from the working picture when an edit asks for it.
    void BuildResult(CPixmap* shown, const CanvasRect& source);
    void DiscardEdit();
    void DeleteResult();
    // Replaces a picture path from an attribute ("mask", "merge").
    int SetPicturePath(const char* text, int apply, WChar** path, CPixmapObserver* observer);
    void ClearZoom();
    void SetZoomBox(double left, double top, double right, double bottom);
    // Cuts the clip to the element and to the display rectangle.
    void CutClipToDisplay();
    void CutClip(const CanvasRect& area);
    // Moves the clip by a drag of the handle to (x, y).
    void DragClip(int64_t x, int64_t y);
    void DragEdges(int64_t x, int64_t y, bool horizontal, const CanvasRect& area);
    int HandleAt(int64_t x, int64_t y) const;
    // Scrolls the zoom box by (dx, dy).
    void ShiftZoomBox(double dx, double dy, const CanvasRect& display);
    void DrawClipOverlay(CCanvas* canvas, const CanvasRect& display, const CanvasRect& source);
    int Save(const WChar* path, int jpeg);
};
