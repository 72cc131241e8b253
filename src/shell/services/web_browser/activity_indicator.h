#pragma once
// The loading indicator over the web view: a small grey wheel of spokes
// turning while it animates, centred on a point of the canvas, shown only
// while it animates and its web view is on screen.
#include <cstdint>
#include <vector>

#include "shell/window/overlay_views.h"

class ActivityIndicator : public OverlayView {
public:
    static constexpr int kSize = 20;

    void startAnimating() { animating_ = true; }
    void stopAnimating() { animating_ = false; }
    bool isAnimating() const { return animating_; }
    // Centre in canvas pixels; whether the view it belongs to is on screen.
    void setCenter(int x, int y) { x_ = x, y_ = y; }
    void setOnScreen(bool onScreen) { onScreen_ = onScreen; }

    bool overlayShown() const override { return animating_ && onScreen_; }
    OverlayFrame overlayFrame() const override;
    bool overlayPicture(OverlayPicture* out) override;
    bool overlayTakesTouches() const override { return false; }

private:
    bool animating_ = false;
    bool onScreen_ = false;
    int x_ = 0, y_ = 0;
    std::vector<uint8_t> picture_;
    int64_t step_ = -1;
};
