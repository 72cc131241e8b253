#pragma once
// Runs a headless run until something has happened, not for a number of
// frames: before each frame's engine work (the last frame drawn and shown)
// the watch asks its condition, on the engine's thread; once it held for
// `settle` frames in a row the watch writes a screenshot (when it was given
// a path) and asks the engine to stop, which it does in order at the end of
// that frame. The run's own frame count is then only a cap a test fails at.
#include <cstdint>
#include <functional>
#include <string>

struct HookEntry;

namespace testsupport {

class FrameWatch {
public:
    FrameWatch(std::function<bool()> condition, int settle = 2, std::string shot = std::string());
    ~FrameWatch();
    FrameWatch(const FrameWatch&) = delete;
    FrameWatch& operator=(const FrameWatch&) = delete;

    // Whether the condition held (and the run was ended for it).
    bool met() const { return met_; }
    // Frames seen so far, and the one the condition was met at.
    int64_t frames() const { return frames_; }
    int64_t metAt() const { return metAt_; }

private:
    static int OnEvent(void* user, int code, int64_t, int64_t);

    std::function<bool()> condition_;
    int settle_;
    std::string shot_;
    HookEntry* entry_ = nullptr;
    int held_ = 0;
    bool met_ = false;
    int64_t frames_ = 0;
    int64_t metAt_ = 0;
};

}  // namespace testsupport
