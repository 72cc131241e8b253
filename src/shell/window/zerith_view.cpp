// The drawing view's canvas, orientation and device state.
#include "shell/window/zerith_view.h"

#include <GLES/gl.h>

#include <utility>

#include "graphics/gl/gl_quad_batch.h"
#include "platform/base/log.h"
#include "platform/base/mem.h"
#include "platform/threads/hook.h"

namespace {

constexpr int kEventDevice = 4;
constexpr int kDeviceSurfaceChanged = 11;
constexpr int kEventNetwork = 261;

}  // namespace

// self_ holds this view's address for the long-press timers, which keep only weak handles; it dies
// with the view, so a timer that fires later finds nothing to lock.
ZerithView::ZerithView() : self_(std::make_shared<ZerithView*>(this)) {}

ZerithView::~ZerithView() {
    Mem_Free(touchSet_);
}

void ZerithView::setCanvas(int canvasWidth, int canvasHeight, int statusBar, bool isLandscape) {
    width = canvasWidth;
    height = canvasHeight;
    barheight = statusBar;
    landscape = isLandscape;
    // A new canvas drops any rotation still waiting for rotateScreenOnTimer.
    rotationPending_ = false;
}

void ZerithView::setupView() {
    GLDevice_FlushQuads();
    glMatrixMode(GL_MODELVIEW);
    glEnable(GL_BLEND);
    // A context without a surface starts with an empty scissor box.
    glScissor(0, 0, width, height);
    glEnable(GL_SCISSOR_TEST);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // A box from -1 to 1 on every axis leaves clip-space coordinates as they are.
    glOrthof(-1, 1, -1, 1, -1, 1);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void ZerithView::rotateScreen(int value) {
    if (value == 1) {
        // Back to portrait at once.
        if (landscape) turn();
        return;
    }
    // Only the last request of a frame is applied.
    rotationPending_ = true;
    // Requests made before the next frame overwrite each other, so rotateScreenOnTimer sees only
    // the last value.
    rotationValue_ = value;
}

void ZerithView::rotateScreenOnTimer() {
    if (!rotationPending_) return;
    rotationPending_ = false;
    // A stored 0 leaves a landscape canvas as it is; any other stored value turns the canvas
    // whichever way it stands.
    if (rotationValue_ == 0 && landscape) return;
    if (rotationValue_ == 1 && !landscape) return;
    turn();
}

void ZerithView::turn() {
    landscape = !landscape;
    // Portrait to landscape gains the status bar; back again loses it.
    int w = width, h = height, b = barheight;
    // Example: 320x460 with a bar of 20 turns into 480x320; turning back, 480x320 gives 320x460
    // again, because the bar is added going wide and taken off going tall.
    if (w < h) {
        width = h + b;
        height = w;
    } else {
        width = h;
        height = w - b;
    }
    Sys_Log(kLogInfo, "rotateScreen width => %d, height => %df", width, height);
    // Sent only after the new width and height are stored.
    Hook_DispatchEvent(kEventDevice, kDeviceSurfaceChanged, 0);
    rotateDevice();
}

void ZerithView::rotateDevice() {
    // Without a follower, as headless, only the canvas turns.
    if (follower_) follower_(landscape);
}

void ZerithView::setDeviceFollower(std::function<void(bool landscape)> follower) {
    follower_ = std::move(follower);
}

void ZerithView::setSignalLevel(int status) {
    signal = SignalOf(status);
}

void ZerithView::reachabilityChanged(int status) {
    Sys_Log(kLogInfo, "NetworkStatus ==> %d", status);
    setSignalLevel(status);
    checkNetwork();
}

void ZerithView::checkNetwork() {
    // Example: signal 80 sends 7 with 0x10001, 100 sends 7 with 1, 0 sends 7 with 0; the second
    // event carries 1 for either connection and -1 for none.
    int64_t state = signal == 100 ? 1 : signal == 80 ? 0x10001 : 0;
    Hook_DispatchEvent(kEventNetwork, 7, state);
    Hook_DispatchEvent(kEventNetwork, signal == 80 || signal == 100 ? 1 : -1, 0);
}
