#pragma once
// CSpriteImage, the element of the tag "image": one picture from the image
// cache drawn in one of eight styles, with transparency, rotation, rounded
// corners, a mirrored reflection, a fade-in, a shake effect and "sight"
// mode, in which the user pans and zooms the picture (sprite_image_sight.h).
//
// The picture moves through the cache by path: "src" resolves a reference
// into the pending path; the pending picture replaces the shown one once its
// bitmap exists; a default picture stands in while nothing is shown, and an
// engine-wide failure picture while a picture failed. Missing remote
// pictures are asked of the engine's resource fetcher through the table in
// sprite_image_services.h.
//
// It is a base class: buttons, the image editor and composite elements
// derive from it and may override the four operations it adds after the
// element base's 57. Main thread only.
#include <cstdint>

#include "graphics/canvas/canvas_rect.h"
#include "graphics/pixmap/pixmap_pool.h"
#include "platform/text/wstr.h"
#include "sprites/base/base_sprite.h"
#include "sprites/classes/sprite_class.h"

class CPixmap;
struct Bitmap;
struct SpriteImageSight;

// Handler ids the image adds.
enum : int {
    kHandlerOnSightMove = 33,
    kHandlerOnDbClick = 34,
    kSpriteImageHandlerCount = 35,
};

// Draw styles (state word bits 16-19).
enum : int {
    kImageStyleNormal = 0,
    kImageStyleMaxSize = 1,
    kImageStyleAutoSize = 2,
    kImageStyleMinSize = 3,
    kImageStyleTile = 4,
    kImageStyleCenter = 5,
    kImageStyleSudokuAuto = 6,
    kImageStyleSudokuTile = 7,
    kImageStyleCount = 8,
};

// The state word.
enum : uint32_t {
    kImageAlphaMask = 0xFFu,  // bits 0-7: alpha
    kImageBodyAlphaShift = 8,  // bits 8-15: body alpha (0 = the canvas's own)
    kImageBodyAlphaMask = 0xFF00u,
    kImageStyleShift = 16,  // bits 16-19
    kImageStyleMask = 0xF0000u,
    kImageOptDoubleTap = 1u << 20,   // sight: a double tap zooms
    kImageOptFly = 1u << 21,         // sight: a quick drag flings
    kImageOptSmallImage = 1u << 22,  // sight: small pictures keep their size
    kImageDispShift = 24,            // bits 24-26: 0 force, 1 normal
    kImageDispMask = 0x07000000u,
    kImageLoadFailed = 1u << 27,
    kImagePreScale = 1u << 28,  // large pictures kept as scaled copies
    kImageShake = 1u << 29,     // "dithereffect"
    kImageShakePhaseShift = 30,  // bits 30-31: the shake phase last drawn
    kImageShakePhaseMask = 0xC0000000u,
    // At construction: alpha 255, doubletap, fly, disp normal.
    kImageDefaultState = 0x013000FFu,
};

enum : int {
    kImageDispForce = 0,
    kImageDispNormal = 1,
};

// The fade-in record ("alphaeffect").
struct SpriteImageFade {
    uint32_t start;  // tick of the first draw after arming
    uint32_t word;   // bits 0-15 duration ms, 16-23 fade alpha, 24 started, 25 finished
};

enum : uint32_t {
    kImageFadeDurationMask = 0xFFFFu,
    kImageFadeAlphaShift = 16,
    kImageFadeAlphaMask = 0xFF0000u,
    kImageFadeStarted = 1u << 24,
    kImageFadeFinished = 1u << 25,
    kImageFadeMs = 300,
};

class CSpriteImage : public CBaseSprite {
    SPRITE_CLASS(CSpriteImage)
public:
    // State word 0x013000FF, with pre-scale added unless the engine draws
    // through a GL screen canvas now; flags visible and frame (0x11).
    explicit CSpriteImage(CEngineState* engine);
    // The copy Clone makes: settings, texts and the fade record copied; a
    // new zeroed sight record when the source has one; no pictures held.
    CSpriteImage(const CSpriteImage& source);
    CSpriteImage& operator=(const CSpriteImage&) = delete;
    // Releases both pictures (release-on-destroy), or leaves them in the
    // cache until it evicts them.
    ~CSpriteImage() override;

    // The factory of the tag: a new image with its handler slots.
    static const SpriteClassNode* GetClassInfoStatic();

    // ---- Overrides of the element base ----
    int OnDraw(CCanvas* canvas) override;
    // Nothing: the picture and the children are drawn by OnDraw.
    void DrawContent(CCanvas* canvas) override;
    int OnMouseDown(int64_t x, int64_t y) override;
    int OnMouseUp(int64_t x, int64_t y) override;
    int OnMouseMove(int64_t x, int64_t y) override;
    int OnTouchEvent(const TouchSet* touches) override;
    void OnTick(uint32_t now) override;
    int OnActStep(CSpriteAct* act, int64_t elapsed, int64_t duration) override;
    int OnActFinished(CSpriteAct* act, int64_t flag) override;
    void SetRect(int64_t x, int64_t y, int64_t w, int64_t h) override;
    int TakeOverDrag(int64_t x, int64_t y) override;
    int GetHandlerCount() override;

    // ---- Added virtual operations, in slot order (58-61) ----
    // Runs the loading steps and answers the picture to draw with its
    // source rectangle, or null (source untouched).
    virtual CPixmap* GetPixmap(CanvasRect* source);
    // The shown picture changed; nothing here.
    virtual void OnPixmapChanged();
    // The zoom limits of the fitting styles and sight mode: 10.0 and 0.01.
    virtual double GetMaxZoom();
    virtual double GetMinZoom();

    // ---- Pictures ----
    // A new UTF-16 path for a picture reference (Mem_Free it), or null when
    // it resolves to nothing or equals current. owner (may be null) gives
    // the engine, page and fetcher; force fetches a remote picture whatever
    // the image-download setting; isDefault marks a default reference.
    static WChar* ResolveImagePath(const WChar* current, const char* text, CBaseSprite* owner,
                                   int force, int isDefault);
    // Whether a path names a vector picture (ends in ".svg", any case).
    static bool IsVectorPath(const WChar* path);
    // Loads path into the observer (see sprite_image_load.cpp); whether the
    // observer's picture then has a bitmap.
    bool LoadInto(const WChar* path, CPixmapObserver* observer);
    // Tells the host when path, a picture of the application, is missing;
    // when a picture that is there failed to decode; and when a picture
    // from the network could not be fetched (once each).
    void NoteMissing(const WChar* path);
    void NoteUndecodable(const CPixmap* pixmap, const WChar* path);
    void NoteUnfetched(const WChar* path);
    // Drops the shown picture so it is read again; with deleteFile the
    // cached file of the shown path is deleted first (only under "CACHE:\").
    void RefreshImage(int deleteFile);
    // The engine-wide failure picture; null or empty text, or one that
    // names no picture, removes it. False, the old picture kept, when the
    // application's memory has no room for the new one's path.
    static bool SetFailureImage(CEngineState* engine, const char* text);
    // The draw alpha with the fade-in applied.
    int64_t UpdateAlphaEffect();
    // Where an image draws its picture, its rectangle included (the rule of
    // the class for the drawing walk): only for a picture shown and settled,
    // unturned, without reflection, shake, sight mode or a running fade-in;
    // otherwise 0, and the image is always drawn (drawing also loads it).
    static int DrawnExtentRule(CBaseSprite* element, CanvasRect* extent);
    // Steps the engine-wide shake phase every 80 ms; the engine calls it
    // every tick.
    static void AdvanceDitherPhase(uint32_t now);
    static int GetDitherPhase();

    // ---- Sight mode (sprite_image_sight.cpp) ----
    // Stops a fling; zeroes the record whole (1) or only its zoom, picture
    // size, zoomed size and pan (0), so the next paint sets sight up again.
    void SightClean(int whole);
    // Sets sight up for the source rectangle (every paint).
    void SightLayout(const CanvasRect& source);
    // Holds the pan inside the element (with margin: the touch slops);
    // whether pan or zoomed size changed.
    bool ClampPan(int margin);
    void DoubleTapZoom(int64_t x, int64_t y);
    // Changes the zoom by delta around the centre point.
    void ZoomBy(double delta, int64_t cx, int64_t cy);
    // Handler 34 with the element; its answer (0 when unset). Buttons use
    // it for their double click.
    int CallOnDbClick();

    // ---- Attributes ----
    int SetProperty_Src(const char* text, int apply);
    int SetProperty_Dftsrc(const char* text, int apply);
    int SetProperty_Style(const char* text, int apply);
    int SetProperty_Alpha(int64_t value, int apply);
    int SetProperty_BodyAlpha(int64_t value, int apply);
    int SetProperty_Rotate(int64_t value, int apply);
    int SetProperty_Sudoku(const int64_t* values, int apply);
    int SetProperty_SrcRect(const int64_t* values, int apply);
    int SetProperty_AnimateTo(const int64_t* values, int apply);
    int SetProperty_Disp(const char* text, int apply);
    int SetProperty_AlphaEffect(int64_t value, int apply);
    int SetProperty_DitherEffect(int64_t value, int apply);
    int SetProperty_InvertEffect(const int64_t* values, int apply);
    int SetProperty_Corner(const int64_t* values, int apply);
    int SetProperty_Sight(int64_t value, int apply);
    int SetProperty_SightOption(const char* text, int apply);
    int SetProperty_ResAuto(int64_t value, int apply);
    int SetProperty_OnSightMove(const char* text, int apply);
    int SetProperty_OnDbClick(const char* text, int apply);
    char* GetProperty_Src(int flag);
    char* GetProperty_Style(int flag);
    void GetProperty_SrcSize(int flag, int64_t* width, int64_t* height);
    int64_t GetProperty_Rotate(int flag);

    // ---- State word ----
    int GetAlpha() const { return static_cast<int>(m_imageState & kImageAlphaMask); }
    int GetBodyAlpha() const {
        return static_cast<int>((m_imageState & kImageBodyAlphaMask) >> kImageBodyAlphaShift);
    }
    int GetStyle() const {
        return static_cast<int>((m_imageState & kImageStyleMask) >> kImageStyleShift);
    }
    int GetDisp() const {
        return static_cast<int>((m_imageState & kImageDispMask) >> kImageDispShift);
    }
    bool HasState(uint32_t bit) const { return (m_imageState & bit) != 0; }
    void SetState(uint32_t bit, bool on) {
        m_imageState = on ? (m_imageState | bit) : (m_imageState & ~bit);
        if (bit & kImageShake) UpdateOwnTicks();
    }
    // An image asks for frames only while it shakes, animates, zooms in
    // sight mode or waits for room for its picture (its OnTick has nothing
    // else of its own to do).
    using TickOnRequestClass = CSpriteImage;
    void UpdateOwnTicks() {
        AskForTicks(kTickForOwnWork,
                    HasState(kImageShake) || m_frameTime != 0 || m_sight || m_roomWanted != 0);
    }
    // Whether a zoom box ("animate-to") is set: width and height not 0.
    bool HasZoomBox() const { return m_zoomBox[2] != 0 && m_zoomBox[3] != 0; }

    // ---- Fields, in record order ----
    int64_t m_rotation = 0;             // degrees ("rotate")
    WChar* m_shownPath = nullptr;       // owned: the picture drawn
    WChar* m_pendingPath = nullptr;     // owned: the picture to replace it
    char* m_srcText = nullptr;          // owned copy of the last "src"
    WChar* m_defaultPath = nullptr;     // owned ("dftsrc")
    int16_t m_sudoku[4] = {};           // insets left, top, right, bottom in source pixels
    int16_t m_srcRect[4] = {};          // percentages x, y, w, h; all 0: the whole picture
    int64_t m_zoomBox[4] = {};          // x, y, w, h in the element; w or h 0: none
    CPixmapObserver m_shownObserver;    // holds the shown picture
    CPixmapObserver m_pendingObserver;  // holds the pending picture
    uint32_t m_frameTime = 0;           // tick of an animated picture's next frame; 0 none
    uint32_t m_imageState = kImageDefaultState;
    SpriteImageFade* m_fade = nullptr;  // owned; null while "alphaeffect" is off
    int16_t m_corner[2] = {};           // radii rx, ry in page units
    int16_t m_reflection[2] = {};       // reflection alpha, fade length in page units
    SpriteImageSight* m_sight = nullptr;  // owned; null while "sight" is off
    CSpriteAct* m_flingAct = nullptr;     // the page controller's; null when none
    bool m_releaseOnDestroy = false;      // "res_auto"
    // Whether m_shownPath names a vector picture, set with it: a resize asks
    // this of every image and need not read each one's path.
    bool m_shownIsVector = false;
    // What its picture's last draw was refused for want of room in its
    // application's memory (0: nothing): once that fits, it is drawn again.
    uint64_t m_roomWanted = 0;
    // The element's width, height and style each observer's vector picture
    // was taken for (its key names them; -1: the element's own, as in sight
    // mode): it is drawn at that size, even once the element has another.
    int64_t m_shownSized[3] = {-1, -1, -1};
    int64_t m_pendingSized[3] = {-1, -1, -1};

protected:
    // The picture of a path in the cache, given back by the key it was
    // taken under (a vector picture's sized key, a scaled copy's own).
    void ReleasePicture(CPixmapObserver* observer);
    // The fling act while the page's controller still holds it, else null
    // (and forgotten).
    CSpriteAct* LiveFlingAct();
    // Ends a running fling where it stands.
    void StopFling();
    // The engine-wide failure picture with a bitmap, loading it on first
    // use; null when there is none.
    static CPixmap* GetFailurePixmap(CEngineState* engine);
    // Draws the picture with the element's style and effects (buttons draw
    // their text between it and their children).
    void DrawPicture(CCanvas* canvas, CPixmap* pixmap, const CanvasRect& source);

private:
    // Drawing steps (sprite_image_draw.cpp).
    void DrawNinePieces(CCanvas* canvas, Bitmap* bitmap, const CanvasRect& source, int alpha);
    void DrawSight(CCanvas* canvas, Bitmap* bitmap, const CanvasRect& source, int alpha,
                   int32_t rx, int32_t ry);
    // The synchronous zoom-box animation of "animate-to".
    void RunZoomBox(const int64_t from[4], const int64_t to[4]);
    // Loading steps (sprite_image_load.cpp).
    bool WantsPreScale() const;
    // The size and fit mode a picture is loaded at for this element.
    void LoadSize(bool vector, int64_t* width, int64_t* height, int64_t* mode) const;
    // The part of a picture of width x height that is drawn (the source
    // percentages applied); false when nothing of it is.
    bool SourceOf(int64_t width, int64_t height, CanvasRect* source) const;
    // A shown vector picture drawn for another size than the element has
    // now is drawn again at this size, through the pending observer, while
    // its last drawing stays shown; once the new one comes it is shown.
    void RedrawAtSize();
    // The pending observer's picture becomes the shown one.
    void TakePending();
    // Frame time and scaled copy of a picture that has just got its bitmap.
    void PictureReady(CPixmap* pixmap, const WChar* path, bool preScale, int flags,
                      CPixmapObserver* observer);
    // Asks the fetcher for a missing remote picture (its file missing or
    // empty), once per attempt; whether it was asked, or waits to be asked
    // at the next paint.
    bool FetchMissing(CPixmap* pixmap, const WChar* path);
    // The remote address the source text stands for (a new text), or null.
    char* RemoteAddress() const;
    // Tells the host what of the picture at path: "the picture of <tag
    // name="..."> " followed by what.
    void NotePicture(const WChar* path, const char* what);
    // Sight gestures (sprite_image_sight.cpp).
    bool SightPress(int64_t x, int64_t y);
    int SightMove(int64_t x, int64_t y);
    int SightRelease(int64_t x, int64_t y);
    void SightPinch(const TouchSet* touches);
    // One of two fingers lifted: the other one drags on.
    void SightHandOver(const TouchSet* points);
    void SightTick();
    void StartFling();
    // Handler 33 with (element, pan moved x, y, finger moved x, y).
    int CallOnSightMove(int64_t panDx, int64_t panDy, int64_t dx, int64_t dy);
};
