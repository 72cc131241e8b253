/*
 * Draws a turning ring of 12 spokes into a 20 by 20 RGBA picture for the overlay. The picture is
 * rebuilt only when the time-based step changes, and that step is also the serial, so a consumer
 * can tell when there is a new picture.
 */
#include "shell/services/web_browser/activity_indicator.h"

#include <cmath>

#include "platform/time/clock.h"

namespace {

constexpr int kSpokes = 12;
// One spoke further every this many milliseconds: a turn a second or so.
constexpr uint32_t kStepMs = 83;

}  // namespace

OverlayFrame ActivityIndicator::overlayFrame() const {
    return {x_ - kSize / 2, y_ - kSize / 2, kSize, kSize};
}

bool ActivityIndicator::overlayPicture(OverlayPicture* out) {
    // For example, a tick of 1000 ms gives 1000 / 83 = 12, and 12 % 12 = 0.
    const int64_t step = (Sys_GetTickMs() / kStepMs) % kSpokes;
    if (step != step_ || picture_.empty()) {
        step_ = step;
        picture_.assign(static_cast<size_t>(kSize) * kSize * 4, 0);
        const double centre = (kSize - 1) / 2.0;
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                const double dx = x - centre, dy = y - centre;
                const double r = std::hypot(dx, dy);
                // Keeps only the ring between radius 4.4 and radius 9.6 pixels.
                if (r < kSize * 0.22 || r > kSize * 0.48) continue;
                // Which spoke the pixel lies on, counted clockwise from the top.
                double angle = std::atan2(dx, -dy);
                if (angle < 0) angle += 2 * M_PI;
                const double position = angle / (2 * M_PI) * kSpokes;
                // A position near 12 rounds to 12, which the % folds back to spoke 0.
                const int spoke = static_cast<int>(std::lround(position)) % kSpokes;
                // Pixels more than 0.18 of a spoke's spacing away from a spoke's centre line stay
                // transparent.
                if (std::fabs(position - std::round(position)) > 0.18) continue;
                // The leading spoke darkest, the ones behind it fading.
                const int behind = static_cast<int>((step - spoke + kSpokes) % kSpokes);
                uint8_t* p = &picture_[(static_cast<size_t>(y) * kSize + x) * 4];
                p[0] = p[1] = p[2] = 0x60;
                // Alpha goes from 255 for the leading spoke down to 255 - 233 = 22 for the spoke
                // 11 steps behind it.
                p[3] = static_cast<uint8_t>(255 - behind * 255 / kSpokes);
            }
        }
    }
    out->rgba = picture_.data();
    out->width = out->height = kSize;
    out->serial = static_cast<uint64_t>(step_);
    out->fit = OverlayFit::kStretch;
    out->turned = false;
    out->opaque = false;
    return true;
}
