#pragma once
// The framebuffer object the engine draws into: a colour texture of the
// canvas size behind a framebuffer object, made in the engine's GL context.
// It keeps its pixels between frames (the retained backing that partial
// repaints rely on); the front ends present it (a window draws the texture
// letterboxed, headless reads it back). Main thread, with the context current.
#include <cstdint>
#include <vector>

class ShellFramebuffer {
public:
    ShellFramebuffer() = default;
    ~ShellFramebuffer();
    ShellFramebuffer(const ShellFramebuffer&) = delete;
    ShellFramebuffer& operator=(const ShellFramebuffer&) = delete;

    // Makes texture and framebuffer, binds the framebuffer and clears it to
    // opaque black. Answers the framebuffer status (complete is 0x8CD5); 0
    // when the context has no framebuffer objects.
    uint32_t Create(int width, int height);
    // New texture storage of another size (a rotated canvas); the picture is
    // cleared to opaque black. The framebuffer stays bound.
    void Resize(int width, int height);
    void Destroy();

    uint32_t framebuffer() const { return framebuffer_; }
    uint32_t texture() const { return texture_; }
    int width() const { return width_; }
    int height() const { return height_; }

    // Replaces the picture by RGBA bytes of the framebuffer's size, top row
    // first (the software device's memory); nothing for another size.
    void Upload(const uint8_t* rgba, int width, int height);
    // The pixels as RGBA bytes, top row first; empty without a framebuffer.
    // Whatever framebuffer was bound stays bound.
    std::vector<uint8_t> ReadRgba() const;

private:
    void AllocateAndClear();

    uint32_t framebuffer_ = 0;
    uint32_t texture_ = 0;
    int width_ = 0;
    int height_ = 0;
};

// Reads the bound framebuffer's pixels (RGBA, top row first).
std::vector<uint8_t> ShellFramebuffer_ReadBound(int width, int height);
