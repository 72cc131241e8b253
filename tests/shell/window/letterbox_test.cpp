// Where the canvas sits in a window, and window points back to canvas pixels.
#include "shell/window/letterbox.h"

#include <gtest/gtest.h>

TEST(Letterbox, FitTable) {
    const struct {
        int ww, wh, cw, ch;
        LetterboxRect r;
    } cases[] = {
        {480, 800, 480, 800, {0, 0, 480, 800}},     // exact
        {960, 1600, 480, 800, {0, 0, 960, 1600}},   // doubled
        {1000, 800, 480, 800, {260, 0, 480, 800}},  // bars left and right
        {480, 1000, 480, 800, {0, 100, 480, 800}},  // bars above and below
        {200, 100, 48, 64, {62, 0, 75, 100}},       // 75 = 100 * 48 / 64
        {101, 100, 100, 100, {0, 0, 100, 100}},     // a one-pixel bar goes right
        {0, 100, 48, 64, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        LetterboxRect r = Letterbox_Fit(c.ww, c.wh, c.cw, c.ch);
        EXPECT_EQ(r.x, c.r.x) << c.ww << "x" << c.wh;
        EXPECT_EQ(r.y, c.r.y) << c.ww << "x" << c.wh;
        EXPECT_EQ(r.width, c.r.width) << c.ww << "x" << c.wh;
        EXPECT_EQ(r.height, c.r.height) << c.ww << "x" << c.wh;
    }
}

TEST(Letterbox, WindowPointsBecomeCanvasPixels) {
    LetterboxRect r = Letterbox_Fit(1000, 800, 480, 800);
    double x = 0, y = 0;
    EXPECT_TRUE(Letterbox_ToCanvas(r, 480, 800, 260, 0, &x, &y));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_TRUE(Letterbox_ToCanvas(r, 480, 800, 739.5, 799.5, &x, &y));
    EXPECT_EQ(x, 479.5);
    EXPECT_EQ(y, 799.5);
    // On a bar: outside, but still mapped (a drag may leave the picture).
    EXPECT_FALSE(Letterbox_ToCanvas(r, 480, 800, 250, 10, &x, &y));
    EXPECT_EQ(x, -10);
    EXPECT_FALSE(Letterbox_ToCanvas(r, 480, 800, 740, 10, &x, &y));
    // A doubled window halves the coordinates.
    r = Letterbox_Fit(960, 1600, 480, 800);
    EXPECT_TRUE(Letterbox_ToCanvas(r, 480, 800, 100, 300, &x, &y));
    EXPECT_EQ(x, 50);
    EXPECT_EQ(y, 150);
}
