#pragma once
// A GL-mode drawing device on the headless context next to a software
// device of the same size, so a test can make the same calls on both and
// compare what they drew.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "graphics/device/gfx_device.h"
#include "support/gl_context.h"
#include "support/soft_device.h"

struct Bitmap;

namespace testsupport {

class GLDevicePair {
public:
    GLDevicePair(int width, int height, bool transparent = false);
    ~GLDevicePair();
    GLDevicePair(const GLDevicePair&) = delete;
    GLDevicePair& operator=(const GLDevicePair&) = delete;

    bool ok() const { return gl_.ok() && device_; }
    const std::string& error() const { return gl_.error(); }
    const HeadlessGL& context() const { return gl_; }
    GfxDevice* gl() const { return device_; }
    GfxDevice* soft() const { return soft_.get(); }
    int width() const { return width_; }
    int height() const { return height_; }

    // Runs the drawing on the GL device, then on the software device.
    void Both(const std::function<void(GfxDevice*)>& draw) const;
    // The GL framebuffer, RGBA top row first.
    std::vector<uint8_t> GLPixels() const { return gl_.ReadRGBA(); }
    const uint8_t* SoftPixels() const { return soft_.rgba(); }
    // Whether the two surfaces agree within the tolerance per channel, with
    // at most allowedDiffering pixels beyond it (antialiased or differently
    // rounded edges). On a failure a picture of GL, software and their
    // difference side by side, enlarged, is written to the test temp folder.
    ::testing::AssertionResult Agree(int tolerance, int64_t allowedDiffering = 0) const;
    // The same for shapes whose slanted edges or sample positions the two
    // devices may place a pixel apart (see ImagesMatchNear).
    ::testing::AssertionResult AgreeNear(int tolerance, int radius, int64_t allowedShifted) const;
    // Writes GL | software | difference, each scaled up, as one PNG.
    bool WriteSideBySide(const std::string& path) const;

private:
    // Adds the side-by-side picture to a failed comparison.
    ::testing::AssertionResult Explained(::testing::AssertionResult result) const;

    int width_;
    int height_;
    HeadlessGL gl_;
    SoftDevice soft_;
    GfxDevice* device_ = nullptr;
};

// A 32-bit bitmap with a pattern that shows position and orientation:
// red grows to the right, green downwards, blue in a checker; alpha is 255
// unless withAlpha, then it falls from 255 on the left to 0 on the right.
Bitmap* MakePatternBitmap(int64_t width, int64_t height, bool withAlpha);
// An opaque 32-bit bitmap without sharp edges, for comparing drawings whose
// sample positions differ by a fraction of a pixel between the devices: red
// grows to the right, green downwards, blue falls along the diagonal, so
// neighbouring pixels differ by at most about 255 / side per channel.
Bitmap* MakeGradientBitmap(int64_t width, int64_t height);

}  // namespace testsupport
