#pragma once
// A software drawing device for tests, freed at the end of the scope, with
// pixel access as ARGB words or RGBA bytes. It starts cleared the way
// Device_ClearRect leaves a surface: opaque black, or transparent black when
// made transparent.
#include <cstdint>

#include "graphics/device/gfx_device.h"

namespace testsupport {

class SoftDevice {
public:
    SoftDevice(int64_t width, int64_t height, bool transparent = false);
    ~SoftDevice();
    SoftDevice(const SoftDevice&) = delete;
    SoftDevice& operator=(const SoftDevice&) = delete;

    GfxDevice* get() const { return device_; }
    operator GfxDevice*() const { return device_; }
    int64_t width() const { return device_->width; }
    int64_t height() const { return device_->height; }
    // RGBA8 rows, top first; stride() bytes per row.
    const uint8_t* rgba() const { return device_->pixels; }
    int64_t stride() const { return device_->width * 4; }
    // The pixel as an ARGB word, ignoring origin and clip.
    uint32_t argb(int64_t x, int64_t y) const;
    // Every pixel set to one ARGB word.
    void Fill(uint32_t argb);

private:
    GfxDevice* device_;
};

}  // namespace testsupport
