#pragma once
// The core that the desktop window and the headless runner share: the start
// sequence, the frame step, the touch input, the application's activity and
// the shell's end of the paint bridge (objC_BeginPaint, objC_EndPaint,
// objC_Flip).
//
// Start, in this order: the view's touch set, the shell's framebuffer (handed
// to graphics as the default framebuffer), the canvas size, the home folder
// and its root "Documents/File", the bridge with the view and the text-input
// host registered, the version check with the first-run copy, the network
// state, the sensor and location sources, the GL drawing state (setupView),
// the network and components layers' start-up, EngineBoot, event 266 when
// started by an opening URL, and the network report (checkNetwork).
//
// A frame, on the main thread: the front end has fed its input; then the
// main-thread queue, the due host timers, EngineTick and the rotation the
// engine asked for. EngineTick runs also while paused.
#include <cstdint>
#include <string>
#include <vector>

#include "shell/start/launcher_options.h"

class ShellFramebuffer;
class LauncherViewController;
class ZerithView;

class LauncherPresenter {
public:
    virtual ~LauncherPresenter() = default;
    // Shows the shell's framebuffer (the engine's objC_Flip). The engine
    // relies on the frame being visible when this returns.
    virtual void Present(const ShellFramebuffer& framebuffer) = 0;
    // The canvas turned: the device follows (a window takes the new
    // orientation). Nothing by default.
    virtual void FollowOrientation(bool landscape) { (void)landscape; }
};

// Starts the shell and boots the engine; the engine's GL context must be
// current. The presenter may be null (frames are only counted). False with a
// reason when start-up cannot go on: no touch set, a home folder whose root
// cannot be made or does not fit the engine's paths, no framebuffer objects.
bool Launcher_Start(const LauncherOptions& options, LauncherPresenter* presenter,
                    std::string* error);
// One frame; false once the engine has stopped for an exit request (the host
// then takes its window down and ends with status 0).
bool Launcher_Frame();
// Asks the engine to exit and runs frames until it has stopped (at most a
// few): how a closed window or a finished run ends in order.
void Launcher_RequestExit();
bool Launcher_EngineStopped();
// Takes everything down again (the framebuffer, the bridge, queued work).
void Launcher_Shutdown();

// The drawing view (canvas, device state, touch input).
ZerithView& Launcher_View();
// The root view controller (the text-input overlay).
LauncherViewController& Launcher_ViewController();
const ShellFramebuffer& Launcher_Framebuffer();
// Frames the engine presented.
int64_t Launcher_PresentedFrames();

// The application leaves or regains the foreground: event 4 with 0 (pause)
// or 1 (resume). While in the background nothing is presented.
void Launcher_SetActive(bool active);
bool Launcher_IsActive();
// The device turned: event 259 with 0 (to landscape) while the canvas is
// portrait, else with 1 (back to portrait). The engine decides whether the
// page follows.
void Launcher_TurnDevice();

// The paint bridge. The bracket around a paint does nothing here; Flip
// presents the whole framebuffer (the rectangle is not used) and does nothing
// while the application is in the background.
void* objC_BeginPaint(void* bracket, const void* area);
void objC_EndPaint(void* bracket, const void* area);
void objC_Flip(int64_t x, int64_t y, int64_t w, int64_t h);

// Frame pacing for hosts on the real clock: sleeps what is left of the
// 16 ms frame that started at frameStartUs (Sys_GetTickUs). Not tied to the
// display's refresh, so transitions the engine plays inside one frame are
// not stretched.
void Launcher_PaceFrame(uint32_t frameStartUs);

// Whether the launcher runs with a GL context (always, except headless on
// the software device).
bool Launcher_UsesGL();
// What is presented, as RGBA bytes, top row first, with its size: the
// framebuffer's pixels or the software device's memory, with the shell's
// views over the canvas composed in.
std::vector<uint8_t> Launcher_ScreenRgba(int* width, int* height);
// Writes what is presented as a PNG file at a host path; false on failure.
bool Launcher_WriteScreenshot(const std::string& path);
// The name of the screenshot taken after a frame: "frame-0042.png".
std::string Launcher_FrameShotName(int64_t frame);
