// The shell's views over the canvas: composed over a copy of the engine's
// picture at their frames (stretched, fitted with bars, turned, blended),
// the topmost that takes touches getting a touch from its start to its end,
// and what changed since the last presentation.
#include "shell/window/overlay_views.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A view with a picture of 2 x 1 pixels: red then green.
class TestView : public OverlayView {
public:
    explicit TestView(OverlayFrame frame) : frame_(frame) {}
    ~TestView() override { OverlayViews_Remove(this); }

    bool overlayShown() const override { return shown; }
    OverlayFrame overlayFrame() const override { return frame_; }
    bool overlayPicture(OverlayPicture* out) override {
        if (!hasPicture) return false;
        out->rgba = pixels;
        out->width = 2;
        out->height = 1;
        out->serial = serial;
        out->fit = fit;
        out->turned = turned;
        out->opaque = opaque;
        return true;
    }
    bool overlayTakesTouches() const override { return takesTouches; }
    void overlayTouch(OverlayTouch phase, double x, double y) override {
        static const char* const kNames[] = {"down", "move", "up", "cancel"};
        touches.push_back(std::string(kNames[static_cast<int>(phase)]) + " " +
                          std::to_string(static_cast<int>(x)) + "," +
                          std::to_string(static_cast<int>(y)));
    }

    OverlayFrame frame_;
    bool shown = true;
    bool hasPicture = true;
    bool takesTouches = true;
    bool turned = false;
    bool opaque = true;
    OverlayFit fit = OverlayFit::kStretch;
    uint64_t serial = 1;
    uint8_t pixels[8] = {255, 0, 0, 255, 0, 255, 0, 128};
    std::vector<std::string> touches;
};

constexpr int kW = 8, kH = 8;

std::vector<uint8_t> Canvas() {
    std::vector<uint8_t> rgba(kW * kH * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = rgba[i + 1] = rgba[i + 2] = 50;
        rgba[i + 3] = 255;
    }
    return rgba;
}
// The pixel as "r,g,b".
std::string At(const std::vector<uint8_t>& rgba, int x, int y) {
    const uint8_t* p = &rgba[(y * kW + x) * 4];
    return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
}

}  // namespace

TEST(OverlayViewsTest, ComposedAtTheirFramesStretchedFittedTurnedOrBlended) {
    TestView view({2, 2, 4, 2});
    OverlayViews_Add(&view);
    std::vector<uint8_t> c = Canvas();
    OverlayViews_Compose(c.data(), kW, kH);
    EXPECT_EQ(At(c, 2, 2), "255,0,0");
    EXPECT_EQ(At(c, 3, 3), "255,0,0");
    EXPECT_EQ(At(c, 4, 2), "0,255,0");
    EXPECT_EQ(At(c, 5, 3), "0,255,0");
    EXPECT_EQ(At(c, 1, 2), "50,50,50");
    EXPECT_EQ(At(c, 6, 2), "50,50,50");
    EXPECT_EQ(At(c, 2, 4), "50,50,50");

    // Fitted into a 4 x 4 frame, 2 x 1 becomes 4 x 2 with a bar above and below.
    view.frame_ = {2, 2, 4, 4};
    view.fit = OverlayFit::kAspectFit;
    c = Canvas();
    OverlayViews_Compose(c.data(), kW, kH);
    EXPECT_EQ(At(c, 2, 2), "0,0,0");
    EXPECT_EQ(At(c, 2, 3), "255,0,0");
    EXPECT_EQ(At(c, 5, 4), "0,255,0");
    EXPECT_EQ(At(c, 5, 5), "0,0,0");

    // Turned a quarter clockwise: red on top, green below, bars beside.
    view.turned = true;
    c = Canvas();
    OverlayViews_Compose(c.data(), kW, kH);
    EXPECT_EQ(At(c, 2, 2), "0,0,0");
    EXPECT_EQ(At(c, 3, 2), "255,0,0");
    EXPECT_EQ(At(c, 4, 5), "0,255,0");
    EXPECT_EQ(At(c, 5, 5), "0,0,0");

    // Blended: the green pixel's alpha of 128 lets half the canvas through.
    view.turned = false;
    view.fit = OverlayFit::kStretch;
    view.frame_ = {0, 0, 2, 1};
    view.opaque = false;
    c = Canvas();
    OverlayViews_Compose(c.data(), kW, kH);
    EXPECT_EQ(At(c, 0, 0), "255,0,0");
    EXPECT_EQ(At(c, 1, 0), "25,153,25");

    // Hidden or without a picture, the canvas shows.
    view.shown = false;
    c = Canvas();
    OverlayViews_Compose(c.data(), kW, kH);
    EXPECT_EQ(At(c, 0, 0), "50,50,50");
    view.shown = true;
    view.hasPicture = false;
    OverlayViews_Compose(c.data(), kW, kH);
    EXPECT_EQ(At(c, 0, 0), "50,50,50");
}

TEST(OverlayViewsTest, ATouchBelongsToTheTopmostViewItBeganOn) {
    TestView below({0, 0, 8, 8});
    TestView above({4, 4, 4, 4});
    TestView indicator({0, 0, 2, 2});
    indicator.takesTouches = false;
    OverlayViews_Add(&below);
    OverlayViews_Add(&above);
    OverlayViews_Add(&indicator);

    EXPECT_TRUE(OverlayViews_RouteTouch(OverlayTouch::kDown, 5, 6));
    // Moving out of the view keeps the touch the view's, in its own pixels.
    EXPECT_TRUE(OverlayViews_RouteTouch(OverlayTouch::kMove, 1, 1));
    EXPECT_TRUE(OverlayViews_RouteTouch(OverlayTouch::kUp, 1, 1));
    EXPECT_EQ(above.touches, (std::vector<std::string>{"down 1,2", "move -3,-3", "up -3,-3"}));
    // A view that takes no touches lets them through to the one below.
    EXPECT_TRUE(OverlayViews_RouteTouch(OverlayTouch::kDown, 1, 1));
    EXPECT_TRUE(OverlayViews_RouteTouch(OverlayTouch::kCancel, 1, 1));
    EXPECT_EQ(below.touches, (std::vector<std::string>{"down 1,1", "cancel 1,1"}));
    EXPECT_TRUE(indicator.touches.empty());

    // Outside every shown view, the touch is the engine's to its end.
    below.shown = false;
    EXPECT_FALSE(OverlayViews_RouteTouch(OverlayTouch::kDown, 1, 1));
    EXPECT_FALSE(OverlayViews_RouteTouch(OverlayTouch::kMove, 5, 5));
    EXPECT_FALSE(OverlayViews_RouteTouch(OverlayTouch::kUp, 5, 5));

    // A view that goes during its touch hears no more of it.
    EXPECT_TRUE(OverlayViews_RouteTouch(OverlayTouch::kDown, 5, 5));
    OverlayViews_Remove(&above);
    EXPECT_FALSE(OverlayViews_RouteTouch(OverlayTouch::kUp, 5, 5));
    EXPECT_EQ(above.touches.size(), 4u);
}

TEST(OverlayViewsTest, ChangesAreTheirsUntilPresented) {
    TestView view({0, 0, 2, 2});
    OverlayViews_Presented();
    EXPECT_FALSE(OverlayViews_Changed());
    OverlayViews_Add(&view);
    EXPECT_TRUE(OverlayViews_Changed());
    OverlayViews_Presented();
    EXPECT_FALSE(OverlayViews_Changed());
    view.serial = 2;  // a new picture
    EXPECT_TRUE(OverlayViews_Changed());
    OverlayViews_Presented();
    view.frame_ = {1, 0, 2, 2};
    EXPECT_TRUE(OverlayViews_Changed());
    OverlayViews_Presented();
    view.shown = false;
    EXPECT_TRUE(OverlayViews_Changed());
    OverlayViews_Presented();
    EXPECT_FALSE(OverlayViews_Changed());
}
