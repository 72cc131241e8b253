#pragma once
// What one drawing of the bar and line chart works with: the canvas, the
// tick list, the layout numbers of the frame and the canvas state to put
// back afterwards, with the small text and clip helpers its steps share.
#include <cstdint>

#include "graphics/canvas/canvas.h"
#include "graphics/device/gfx_device.h"
#include "platform/containers/array.h"
#include "sprites_ext/bar_line_chart/sprite_chart1.h"

class CFontHandle;

struct CSpriteChart1::DrawState {
    CCanvas* canvas;
    GfxDevice* device;
    const CPtrArray* ticks;
    int mode;  // the scale of the heights
    // W, H the chart's size; L, B its margins; P the plot's bottom; t, s, g
    // the axis, stroke and grid widths; c the cell; u the unit height; x0
    // the scroll.
    int64_t W, H, L, B, P, t, s, g, c, u, x0;
    double f;  // grow-in fraction
    CFontHandle* valueFont;
    CFontHandle* axisFont;
    int64_t valueFontHeight, axisFontHeight;
    // Device state at the start, put back at the end.
    CFontHandle* savedFont;
    uint32_t savedPen, savedText;
    // The colour the pen was last given, before the canvas filter (lines
    // filled as rectangles take it unfiltered).
    uint32_t penColor;
    int64_t originX, originY;  // the chart's origin on the device

    void SetPen(uint32_t argb) {
        penColor = argb;
        Device_SetPenColor(device, canvas->FilterColor(argb));
    }
    void SetText(uint32_t argb) { Device_SetTextColor(device, canvas->FilterColor(argb)); }
    // The y of tick j's line.
    int64_t TickLineY(int64_t j) const { return P - j * u; }
    // The line of the last tick, where grid lines and indicators start.
    int64_t TopTickY() const {
        const int64_t n = ticks->GetSize();
        return P - (n > 1 ? n - 1 : 0) * u;
    }
};

namespace chartdraw {

int32_t C32(int64_t value);
int64_t TextWidth(const CFontHandle* font, const WChar* text);
// Text in the canvas's current font with its left edge, right edge or
// centre at x; y is the top of the line.
void TextLeft(CCanvas* canvas, const WChar* text, int64_t x, int64_t y);
void TextRight(CCanvas* canvas, const CFontHandle* font, const WChar* text, int64_t right,
               int64_t y);
void TextCentred(CCanvas* canvas, const CFontHandle* font, const WChar* text, int64_t centre,
                 int64_t y);

// The clip narrowed to a rectangle in the chart's own coordinates (the
// origin the chart drew from), and put back on destruction.
class ScopedClip {
public:
    ScopedClip(CCanvas* canvas, int64_t originX, int64_t originY, int64_t x, int64_t y, int64_t w,
               int64_t h);
    ~ScopedClip();
    ScopedClip(const ScopedClip&) = delete;
    ScopedClip& operator=(const ScopedClip&) = delete;

private:
    CCanvas* canvas_;
    int64_t x_, y_, w_, h_;
};

}  // namespace chartdraw
