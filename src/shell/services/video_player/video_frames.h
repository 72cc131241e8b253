#pragma once
// Where a movie's decoded frames go. Each frame (RGBA, from the app sink's
// streaming thread) is copied once and handed to the page's video surfaces
// (SpriteSurface_SetFrame: the pixels as the frame's buffer, a block holding
// their address as its data, the width and height as its two values), which then draw it through
// the frame hook installed here; the main thread is asked to redraw them. While the player is in
// full screen, the latest frame is also a view over the whole canvas, fitted and turned a quarter.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "shell/window/overlay_views.h"

struct _GstElement;
struct GfxDevice;

class VideoFrames : public OverlayView {
public:
    VideoFrames();
    ~VideoFrames() override;
    VideoFrames(const VideoFrames&) = delete;
    VideoFrames& operator=(const VideoFrames&) = delete;

    // A new video sink (a bin: a converter to RGBA and an app sink) taking
    // frames into this object; sync false takes them as fast as they come.
    _GstElement* makeSink(bool sync = true);
    // Called from the streaming thread with one frame of rows of stride bytes.
    void takeFrame(const uint8_t* rgba, int width, int height, int stride);
    // Frames taken so far.
    uint64_t framesTaken() const { return taken_.load(); }

    // Full screen over a canvas of width x height.
    void setFullScreen(bool flag, int canvasWidth, int canvasHeight);
    bool fullScreen() const { return fullScreen_; }
    // Forgets the last frame (a new movie).
    void clear();

    bool overlayShown() const override;
    OverlayFrame overlayFrame() const override;
    bool overlayPicture(OverlayPicture* out) override;

    // The frame hook of the video surfaces: draws the RGBA frame whose
    // address data holds, of value1 x value2 pixels, into the rectangle.
    static void DrawFrame(GfxDevice* device, int32_t x, int32_t y, int32_t w, int32_t h, void* data,
                          uintptr_t value1, uintptr_t value2, int flags);

private:
    std::atomic<uint64_t> taken_{0};
    std::atomic<bool> fullScreen_{false};
    int canvasWidth_ = 0, canvasHeight_ = 0;
    // The latest frame for the full-screen view, written by the streaming
    // thread while full screen; the main thread copies it out.
    std::mutex lock_;
    std::vector<uint8_t> latest_;
    int latestWidth_ = 0, latestHeight_ = 0;
    uint64_t latestSerial_ = 0;
    std::vector<uint8_t> shown_;
    int shownWidth_ = 0, shownHeight_ = 0;
    uint64_t shownSerial_ = 0;
};
