#pragma once
// Headless OpenGL ES 1.1 for tests: an EGL display on Mesa's surfaceless
// platform, one ES 1.x context per process made current without a surface,
// and a framebuffer object of the asked size to render into. Works as root
// without any display server.
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

class HeadlessGL {
public:
    HeadlessGL(int width, int height);
    ~HeadlessGL();
    HeadlessGL(const HeadlessGL&) = delete;
    HeadlessGL& operator=(const HeadlessGL&) = delete;

    // False when no context or framebuffer could be had; error() says why.
    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }

    int width() const { return width_; }
    int height() const { return height_; }
    // The framebuffer object standing in for the shell's default framebuffer.
    unsigned framebuffer() const { return framebuffer_; }
    // Binds the framebuffer again and sets the viewport to it.
    void Bind() const;

    // The framebuffer as RGBA bytes, top row first (GL reads bottom-up).
    std::vector<uint8_t> ReadRGBA() const;
    // One pixel as bytes R, G, B, A packed little-endian (R in bits 0-7),
    // with y counted from the top.
    uint32_t PixelAt(int x, int y) const;

private:
    int width_;
    int height_;
    bool ok_ = false;
    std::string error_;
    unsigned framebuffer_ = 0;
    unsigned renderbuffer_ = 0;
};

}  // namespace testsupport
