#pragma once
// The drawing view: the one full-screen view that drives the engine, shared
// by the desktop window and the headless runner. It holds the canvas size and
// orientation handed to the engine, the device state the bridge reads
// (network level, battery), and turns the platform's touches into the
// engine's two input streams. The launcher makes one and registers it with
// the bridge (objC_SetDrawingView); tests may make their own. Main thread.
//
// Touch (both streams sent at once from the callback):
//  - One pointer: events 5 down, 7 move, 6 up and 8 long press through the
//    pointer hook list, with the position packed as x | y << 16. The first
//    touch of a callback's set stands for the whole set.
//  - Multi-touch: the ten-slot table TouchIndex gives every finger a touch id
//    (its slot); the one reused point set goes out as event 18 through the
//    multi-touch hook list, one record per new or ended finger and one per
//    move.
// A press held 0.5 s without moving more than 28 pixels in either axis
// reports a long press (touchLongPressed). A touch that begins on one of the
// shell's views over the canvas (overlay_views.h) is that view's: the engine
// hears nothing of it.
//
// Rotation: the engine asks through objC_RotateScreen (rotateScreen); 1 goes
// back to portrait at once, any other value is applied by the next frame
// (rotateScreenOnTimer), which swaps the canvas, sends event 4 with 11 and
// makes the device follow (rotateDevice: the desktop window turns).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

struct TouchSet;

// A finger as the platform reports it.
struct TouchContact {
    int64_t key;  // the same value from the finger's down to its up
    double x;     // location in the view, in points
    double y;
};

constexpr int kTouchSlots = 10;
constexpr uint32_t kLongPressDelayMs = 500;
constexpr int kLongPressSlop = 28;

class ZerithView {
public:
    ZerithView();
    ~ZerithView();
    ZerithView(const ZerithView&) = delete;
    ZerithView& operator=(const ZerithView&) = delete;

    // ---- Canvas, orientation and device state ----
    // Canvas size in pixels handed to the engine; height excludes the status bar.
    int32_t width = 0;
    int32_t height = 0;
    // Status-bar height in pixels at start (a desktop has none).
    int32_t barheight = 0;
    // Integer screen scale (pixels per point), for touch coordinates.
    int32_t scale = 1;
    // True while the engine's canvas is landscape.
    bool landscape = false;
    // Network level: 0 none, 80 cellular, 100 WLAN.
    int32_t signal = 100;
    // Battery percent and charging flag, as last read.
    int32_t battery = 100;
    int32_t charging = 0;
    // Opaque black.
    uint32_t drawColor = 0xFF000000u;

    // Sets the canvas (a new start: no rotation pending).
    void setCanvas(int canvasWidth, int canvasHeight, int statusBar, bool isLandscape);
    // The GL drawing state the engine starts from (its context current).
    void setupView();

    // A rotation the engine asked for (objC_RotateScreen).
    void rotateScreen(int value);
    // Applies the rotation asked for during the frame (after EngineTick).
    void rotateScreenOnTimer();
    // Makes the device follow the canvas orientation.
    void rotateDevice();
    // How the device follows: the desktop window turns; none headless.
    void setDeviceFollower(std::function<void(bool landscape)> follower);

    // Network reachability: 0 none, 1 cellular, 2 WLAN.
    void setSignalLevel(int status);
    // The signal level a reachability shows as.
    static int32_t SignalOf(int status) { return status == 1 ? 80 : status == 2 ? 100 : 0; }
    // A change of reachability: the level, then checkNetwork.
    void reachabilityChanged(int status);
    // Sends the two events 261 for the current level.
    void checkNetwork();

    // ---- Touch ----
    // Makes the point set for ten fingers and clears the slot table. s is the
    // integer screen scale; topOffset the pixels taken off the pointer
    // stream's y for a status bar the view lies under. False (logged) when
    // the set cannot be made.
    bool createTouchSet(int s, int topOffset);

    // The four platform callbacks, each with the set of touches that changed.
    void touchesBegan(const TouchContact* touches, int count);
    void touchesMoved(const TouchContact* touches, int count);
    void touchesEnded(const TouchContact* touches, int count);
    void touchesCancelled(const TouchContact* touches, int count);

    // A press not yet ruled out as a long press, and the latest down's
    // packed-position coordinates.
    bool pressed = false;
    int64_t xPoint = 0;
    int64_t yPoint = 0;
    // The multi-touch slot table: the finger key a slot holds, none when empty.
    std::optional<int64_t> TouchIndex[kTouchSlots];

    // The packed pointer position of a location in points.
    uint32_t PackedPosition(double x, double y) const;

private:
    // Swaps the canvas orientation and tells the engine and the device.
    void turn();
    // Hands the touch to a shell view over the canvas when it is one's (phase:
    // an OverlayTouch); true then, and the engine does not hear of it.
    bool touchOnOverlay(int phase, const TouchContact* touches, int count);
    // The check scheduled by a down: a long press when this down is still held.
    void touchLongPressed(uint64_t press);
    int SlotOf(int64_t key) const;
    void SendRecord(int64_t kind, int64_t x, int64_t y, int64_t slot);
    int64_t PointCoordinate(double v) const;

    TouchSet* touchSet_ = nullptr;
    int topOffset_ = 0;
    // Which down a scheduled check belongs to.
    uint64_t pressSerial_ = 0;
    // Scheduled checks may outlive the view: they hold this only weakly.
    std::shared_ptr<ZerithView*> self_;
    bool rotationPending_ = false;
    int rotationValue_ = 0;
    std::function<void(bool)> follower_;
};
