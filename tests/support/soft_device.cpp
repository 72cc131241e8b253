/*
 * Wraps a software GfxDevice whose pixel words are stored with red and blue swapped against ARGB;
 * each access here converts with Color_SwapRB.
 */
#include "support/soft_device.h"

#include <stdexcept>

#include "graphics/core/color.h"

namespace testsupport {

SoftDevice::SoftDevice(int64_t width, int64_t height, bool transparent)
    : device_(Device_Create(width, height, kDeviceModeSoftware)) {
    // Throws rather than hand a test a device with no pixel memory.
    if (!device_ || !device_->pixels) throw std::runtime_error("software device not made");
    Device_SetOption(device_, transparent ? 1 : 0);
    Device_ClearRect(device_, 0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height));
}

SoftDevice::~SoftDevice() { Device_Free(device_); }

uint32_t SoftDevice::argb(int64_t x, int64_t y) const {
    // No bounds check here: x and y must lie inside the device.
    return Color_SwapRB(reinterpret_cast<const uint32_t*>(device_->pixels)[y * device_->width + x]);
}

void SoftDevice::Fill(uint32_t argb) {
    auto* p = reinterpret_cast<uint32_t*>(device_->pixels);
    for (int64_t i = 0; i < device_->width * device_->height; ++i) p[i] = Color_SwapRB(argb);
}

}  // namespace testsupport
