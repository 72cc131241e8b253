/*
 * Puts a GL-mode device, drawing into a HeadlessGL framebuffer, next to a SoftDevice of the same
 * size. Both runs one drawing on each device. Agree and AgreeNear read the GL pixels back and
 * compare them with the software buffer through image_compare, and a failure gains the path of a
 * side-by-side PNG. Also builds test bitmaps whose colours show position and orientation.
 */
#include "support/gl_device_pair.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "graphics/bitmap/bitmap.h"
#include "graphics/gl/gl_state.h"
#include "support/image_compare.h"

namespace testsupport {

GLDevicePair::GLDevicePair(int width, int height, bool transparent)
    : width_(width), height_(height), gl_(width, height), soft_(width, height, transparent) {
    // When GL failed, device_ stays null and ok() is false.
    if (!gl_.ok()) return;
    // The test framebuffer stands in for the shell's.
    GLDevice_SetDefaultFramebuffer(gl_.framebuffer());
    device_ = Device_Create(width, height, kDeviceModeGL);
    // Mirrors the transparent flag the software device got.
    if (device_) Device_SetOption(device_, transparent ? 1 : 0);
}

GLDevicePair::~GLDevicePair() { Device_Free(device_); }

void GLDevicePair::Both(const std::function<void(GfxDevice*)>& draw) const {
    // GL goes first; a failed pair hands draw a null GL device.
    draw(device_);
    draw(soft_.get());
}

::testing::AssertionResult GLDevicePair::Agree(int tolerance, int64_t allowedDiffering) const {
    std::vector<uint8_t> gl = GLPixels();
    // The GL rows are tightly packed (width*4 bytes), while the software buffer uses its own
    // stride.
    return Explained(ImagesMatch(gl.data(), width_ * 4, soft_.rgba(), soft_.stride(), width_,
                                 height_, tolerance, allowedDiffering));
}

::testing::AssertionResult GLDevicePair::AgreeNear(int tolerance, int radius,
                                                   int64_t allowedShifted) const {
    std::vector<uint8_t> gl = GLPixels();
    return Explained(ImagesMatchNear(gl.data(), width_ * 4, soft_.rgba(), soft_.stride(), width_,
                                     height_, tolerance, radius, allowedShifted));
}

::testing::AssertionResult GLDevicePair::Explained(::testing::AssertionResult result) const {
    // Only a failed result gets the note, and only when the picture could actually be written.
    if (!result) {
        std::string path = ComparisonPath();
        if (WriteSideBySide(path)) result << "; GL | software | difference written to " << path;
    }
    return result;
}

bool GLDevicePair::WriteSideBySide(const std::string& path) const {
    // Reads the framebuffer again, so it shows whatever has been drawn up to this call.
    std::vector<uint8_t> gl = GLPixels();
    return WriteComparisonPng(path, gl.data(), width_ * 4, soft_.rgba(), soft_.stride(), width_,
                              height_);
}

Bitmap* MakePatternBitmap(int64_t width, int64_t height, bool withAlpha) {
    Bitmap* bitmap = Bitmap_CreateWithDepth(width, height, 32);
    if (!bitmap) return nullptr;
    const int64_t stride = Bitmap_Stride(bitmap);
    for (int64_t y = 0; y < height; ++y) {
        for (int64_t x = 0; x < width; ++x) {
            uint8_t* p = bitmap->pixels + y * stride + x * 4;
            // Red spans 0 to 255 across the width: width 5 gives 0, 63, 127, 191, 255. A one-pixel
            // width takes 0 instead of dividing by zero.
            p[0] = static_cast<uint8_t>(width > 1 ? x * 255 / (width - 1) : 0);
            p[1] = static_cast<uint8_t>(height > 1 ? y * 255 / (height - 1) : 0);
            // Blue alternates in 4x4 cells.
            p[2] = ((x / 4 + y / 4) % 2) ? 200 : 40;
            // Alpha is 255 minus red when withAlpha is set.
            p[3] = withAlpha ? static_cast<uint8_t>(width > 1 ? 255 - x * 255 / (width - 1) : 255)
                             : 255;
        }
    }
    bitmap->hasAlpha = withAlpha ? 1 : 0;
    return bitmap;
}

Bitmap* MakeGradientBitmap(int64_t width, int64_t height) {
    Bitmap* bitmap = Bitmap_CreateWithDepth(width, height, 32);
    if (!bitmap) return nullptr;
    const int64_t stride = Bitmap_Stride(bitmap);
    for (int64_t y = 0; y < height; ++y) {
        for (int64_t x = 0; x < width; ++x) {
            uint8_t* p = bitmap->pixels + y * stride + x * 4;
            p[0] = static_cast<uint8_t>(width > 1 ? x * 255 / (width - 1) : 0);
            p[1] = static_cast<uint8_t>(height > 1 ? y * 255 / (height - 1) : 0);
            // Blue falls from 255 at the top left to 0 at the bottom right: at 3x3 the divisor is
            // 4 and x+y runs from 0 to 4. A 1x1 bitmap uses divisor 1.
            p[2] = static_cast<uint8_t>(255 - (x + y) * 255 / (width + height - 2 > 0
                                                                ? width + height - 2
                                                                : 1));
            p[3] = 255;
        }
    }
    // Marks the bitmap as opaque.
    bitmap->hasAlpha = 0;
    return bitmap;
}

}  // namespace testsupport
