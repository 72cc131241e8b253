#pragma once
// The launcher in a desktop window (SDL2 with an OpenGL ES 1.1 context). The
// engine draws into the shell's framebuffer in one context; a second context,
// sharing its textures, draws that picture letterboxed into the window, so
// nothing the engine set in GL is disturbed by presenting.
//
// Input: the left mouse button is finger 0; with Ctrl held when it goes down,
// a second finger moves mirrored about the canvas centre (a pinch). F2 turns
// the device. While the engine edits a box, SDL's text input runs with its
// rectangle over the box: the input method's composition (SDL_TEXTEDITING)
// and its commits and typed text (SDL_TEXTINPUT) go to the root view
// controller's overlay, with Backspace, Delete, Enter and Ctrl+V. When the
// canvas turns, the window turns with it (its width and height swap), so the
// picture keeps filling it. Minimising pauses the application and restoring
// resumes it; closing the window asks the engine to exit, so it stops in
// order. Frames are paced by sleeping 16 ms, not by the display's refresh.
#include <cstdint>
#include <string>
#include <vector>

#include "shell/start/launcher.h"
#include "shell/window/letterbox.h"

class DesktopWindow : public LauncherPresenter {
public:
    DesktopWindow() = default;
    ~DesktopWindow() override;
    DesktopWindow(const DesktopWindow&) = delete;
    DesktopWindow& operator=(const DesktopWindow&) = delete;

    // Opens the window and its contexts and starts the launcher; false with a
    // reason (no SDL2 in this build, no display, no ES 1.1 context).
    bool Open(const LauncherOptions& options, std::string* error);
    // Handles the waiting window events; false once the window was closed.
    bool PumpEvents();
    // Events, a frame, pacing, until the window closes, the engine stops or
    // options.frames frames ran; screenshots after options.shotFrames. The
    // engine is stopped in order at the end. 0, or 1 with a reason.
    int Run(const LauncherOptions& options, bool pace, std::string* error);
    void Close();

    void Present(const ShellFramebuffer& framebuffer) override;
    void FollowOrientation(bool landscape) override;
    // The window's size in points.
    int windowWidth() const;
    int windowHeight() const;

    // For tests: keep a copy of every presented picture (read back from the
    // window before the swap).
    void KeepPresented(bool keep) { keepPresented_ = keep; }
    const std::vector<uint8_t>& presented() const { return presented_; }
    int drawableWidth() const;
    int drawableHeight() const;
    // Where the picture sits in the window, in window points.
    LetterboxRect Picture() const;
    // Where the input method's window was last placed (window points: x, y,
    // width, height).
    const int* textInputRect() const { return textInputRect_; }

private:
    void HandleEvent(const void* event);
    void MouseButton(bool down, int x, int y, bool secondFinger);
    void MouseMotion(int x, int y);
    // Starts or stops SDL's text input as the overlay edits or not.
    void FollowTextInput();
    // A key while the overlay edits; whether it was an editing key.
    bool EditKey(int key, int modifiers);
    // An X key the window library gave no key or text for (window_keysym.h)
    // while the overlay edits: the editing ones go to the overlay.
    void RawEditKey(uint32_t keysym);
    bool WebKey(int key, int modifiers, bool pressed);

    void* window_ = nullptr;
    void* presentContext_ = nullptr;
    void* engineContext_ = nullptr;
    bool started_ = false;
    bool closed_ = false;
    bool pressed_ = false;
    bool pinch_ = false;
    bool keepPresented_ = false;
    bool textInput_ = false;
    int textInputRect_[4] = {0, 0, 0, 0};
    std::vector<uint8_t> presented_;
};

// Whether this build has a window front end.
bool DesktopWindow_Available();
