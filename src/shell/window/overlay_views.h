#pragma once
// Views the shell shows over the engine's picture: the web view, the map and
// a movie in full screen. Each covers a rectangle of the canvas and has a
// picture of its own; the front ends compose them over the engine's frame
// when they present it (the window draws them after the engine's picture,
// headless captures get them composed into their copy), so the engine's
// retained framebuffer never holds them. A view that takes touches gets every
// touch that begins inside its rectangle, up to that touch's end, and the
// engine does not. Views are kept in the order they were added, the last on
// top. Main thread.
#include <cstdint>
#include <functional>

// A rectangle of the canvas, in pixels.
struct OverlayFrame {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

enum class OverlayFit {
    kStretch,    // the picture fills the frame
    kAspectFit,  // the picture keeps its proportions, black bars beside it
};

// A view's picture: RGBA rows of width x 4 bytes, top row first.
struct OverlayPicture {
    const uint8_t* rgba = nullptr;
    int width = 0;
    int height = 0;
    uint64_t serial = 0;  // changes whenever the pixels change
    OverlayFit fit = OverlayFit::kStretch;
    bool turned = false;  // shown turned a quarter clockwise
    bool opaque = true;   // false: blended over what lies below by its alpha
};

enum class OverlayTouch { kDown, kMove, kUp, kCancel };

class OverlayView {
public:
    virtual ~OverlayView() = default;
    // Whether the view is on screen now.
    virtual bool overlayShown() const = 0;
    virtual OverlayFrame overlayFrame() const = 0;
    // The picture to show; false while there is none (the view then shows
    // nothing and the engine's picture stays visible). The pixels stay valid
    // until the view's next call or change.
    virtual bool overlayPicture(OverlayPicture* out) = 0;
    // Whether touches beginning inside the frame are the view's.
    virtual bool overlayTakesTouches() const { return true; }
    // A touch in the view's own pixels (from its frame's top left corner).
    virtual void overlayTouch(OverlayTouch phase, double x, double y) {
        (void)phase;
        (void)x;
        (void)y;
    }
    // Whether the view takes the keyboard once touched (a web page does).
    virtual bool overlayTakesKeys() const { return false; }
    // A key pressed or released: an XKB key symbol and the modifier keys
    // held (OverlayModifier bits).
    virtual void overlayKey(uint32_t keysym, bool pressed, uint32_t modifiers) {
        (void)keysym;
        (void)pressed;
        (void)modifiers;
    }
    // Text typed (or pasted), UTF-8.
    virtual void overlayText(const char* utf8) { (void)utf8; }
};

enum OverlayModifier : uint32_t { kOverlayShift = 1, kOverlayControl = 2, kOverlayAlt = 4 };

void OverlayViews_Add(OverlayView* view);
void OverlayViews_Remove(OverlayView* view);

// Whether what the views show changed since the last OverlayViews_Presented
// (a picture, a frame, a view shown or hidden).
bool OverlayViews_Changed();
// The front end has shown the views as they are now.
void OverlayViews_Presented();

// Visits every shown view that has a picture, bottom first.
void OverlayViews_ForEachShown(
    const std::function<void(OverlayView*, const OverlayFrame&, const OverlayPicture&)>& visit);

// Composes every shown view over a canvas picture of RGBA rows of width x 4
// bytes, top row first.
void OverlayViews_Compose(uint8_t* rgba, int width, int height);

// A touch of the drawing view in canvas pixels: true when it is a view's
// (it began inside the topmost view that takes touches there), and then the
// view has it.
bool OverlayViews_RouteTouch(OverlayTouch phase, double x, double y);
// The view that has the keyboard: the last one touched that takes keys,
// while it is on screen; a touch anywhere else takes it away. Null: the
// keyboard is the engine's.
OverlayView* OverlayViews_KeyboardView();

// Where a picture lands inside its frame: the rectangle it fills (the whole
// frame, or the fitted part), in the frame's pixels.
struct OverlayPlacement {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};
OverlayPlacement Overlay_Place(const OverlayFrame& frame, const OverlayPicture& picture);

// The window's side: draws every shown view with GL into the bound
// framebuffer, whose viewport shows the canvas (canvasWidth x canvasHeight)
// whole. Textures live in the current context; OverlayViews_ReleaseGL drops
// them before that context goes.
void OverlayViews_DrawGL(int canvasWidth, int canvasHeight);
void OverlayViews_ReleaseGL();
