#pragma once
// Where the canvas sits in a window of another size: the largest rectangle of
// the canvas's proportions that fits, centred, with black bars beside it.
// Resizing the window only rescales the picture; the canvas keeps its size.

struct LetterboxRect {
    int x;  // from the window's left edge
    int y;  // from the window's top edge
    int width;
    int height;
};

LetterboxRect Letterbox_Fit(int windowWidth, int windowHeight, int canvasWidth, int canvasHeight);
// A window point as canvas pixels; false (values still set) when the point
// lies on a bar, outside the picture.
bool Letterbox_ToCanvas(const LetterboxRect& picture, int canvasWidth, int canvasHeight,
                        double windowX, double windowY, double* canvasX, double* canvasY);
