#include "support/gl_device_pair.h"

#include "graphics/bitmap/bitmap.h"
#include "graphics/gl/gl_state.h"
#include "support/image_compare.h"

namespace testsupport {

GLDevicePair::GLDevicePair(int width, int height, bool transparent)
    : width_(width), height_(height), gl_(width, height), soft_(width, height, transparent) {
    if (!gl_.ok()) return;
    // The test framebuffer stands in for the shell's.
    GLDevice_SetDefaultFramebuffer(gl_.framebuffer());
    device_ = Device_Create(width, height, kDeviceModeGL);
    if (device_) Device_SetOption(device_, transparent ? 1 : 0);
}

GLDevicePair::~GLDevicePair() { Device_Free(device_); }

void GLDevicePair::Both(const std::function<void(GfxDevice*)>& draw) const {
    draw(device_);
    draw(soft_.get());
}

::testing::AssertionResult GLDevicePair::Agree(int tolerance) const {
    std::vector<uint8_t> gl = GLPixels();
    return ImagesMatch(gl.data(), width_ * 4, soft_.rgba(), soft_.stride(), width_, height_,
                       tolerance);
}

::testing::AssertionResult GLDevicePair::MatchReferences(const std::string& name,
                                                         int tolerance) const {
    std::vector<uint8_t> gl = GLPixels();
    ::testing::AssertionResult glMatch =
        MatchesReference(name + "_gl.png", gl.data(), width_, height_, width_ * 4, tolerance);
    ::testing::AssertionResult softMatch = MatchesReference(
        name + "_soft.png", soft_.rgba(), width_, height_, soft_.stride(), tolerance);
    if (!glMatch) return glMatch;
    return softMatch;
}

Bitmap* MakePatternBitmap(int64_t width, int64_t height, bool withAlpha) {
    Bitmap* bitmap = Bitmap_CreateWithDepth(width, height, 32);
    if (!bitmap) return nullptr;
    const int64_t stride = Bitmap_Stride(bitmap);
    for (int64_t y = 0; y < height; ++y) {
        for (int64_t x = 0; x < width; ++x) {
            uint8_t* p = bitmap->pixels + y * stride + x * 4;
            p[0] = static_cast<uint8_t>(width > 1 ? x * 255 / (width - 1) : 0);
            p[1] = static_cast<uint8_t>(height > 1 ? y * 255 / (height - 1) : 0);
            p[2] = ((x / 4 + y / 4) % 2) ? 200 : 40;
            p[3] = withAlpha ? static_cast<uint8_t>(width > 1 ? 255 - x * 255 / (width - 1) : 255)
                             : 255;
        }
    }
    bitmap->hasAlpha = withAlpha ? 1 : 0;
    return bitmap;
}

}  // namespace testsupport
