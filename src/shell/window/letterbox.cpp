/*
 * Letterbox_Fit computes the centred rectangle of the canvas's proportions inside the window, and
 * Letterbox_ToCanvas maps a window point back through that rectangle to canvas pixels.
 */
#include "shell/window/letterbox.h"

#include <cstdint>

LetterboxRect Letterbox_Fit(int windowWidth, int windowHeight, int canvasWidth, int canvasHeight) {
    if (windowWidth <= 0 || windowHeight <= 0 || canvasWidth <= 0 || canvasHeight <= 0)
        return {0, 0, 0, 0};
    int64_t ww = windowWidth, wh = windowHeight, cw = canvasWidth, ch = canvasHeight;
    // Example: window 800x600, canvas 320x480. 384000 > 192000, so width = (384000 + 480) / 960 =
    // 400, giving {200, 0, 400, 600}.
    int64_t width = ww, height = wh;
    // Rounded to the nearest pixel, so an exact fit stays exact.
    if (ww * ch <= wh * cw)
        height = (ww * ch * 2 + cw) / (cw * 2);
    else
        width = (wh * cw * 2 + ch) / (ch * 2);
    return {static_cast<int>((ww - width) / 2), static_cast<int>((wh - height) / 2),
            static_cast<int>(width), static_cast<int>(height)};
}

bool Letterbox_ToCanvas(const LetterboxRect& picture, int canvasWidth, int canvasHeight,
                        double windowX, double windowY, double* canvasX, double* canvasY) {
    if (picture.width <= 0 || picture.height <= 0) {
        *canvasX = *canvasY = 0;
        return false;
    }
    *canvasX = (windowX - picture.x) * canvasWidth / picture.width;
    *canvasY = (windowY - picture.y) * canvasHeight / picture.height;
    // Half-open bounds, so a point on the picture's right or bottom edge counts as outside.
    return *canvasX >= 0 && *canvasY >= 0 && *canvasX < canvasWidth && *canvasY < canvasHeight;
}
