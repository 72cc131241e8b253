/*
 * Converts packed 0x00RRGGBB colours to a packed lightness, saturation and hue word and back.
 * RgbToHsl works in integers on 0..255 channels, uses rounding divisions, and measures hue as 256
 * steps per turn. HslToRgb scales the bytes to 0..1 and to degrees, then builds each channel with
 * HueChannel.
 */
#include "graphics/core/color.h"

namespace {

int Max3(int a, int b, int c) { return a > b ? (a > c ? a : c) : (b > c ? b : c); }
int Min3(int a, int b, int c) { return a < b ? (a < c ? a : c) : (b < c ? b : c); }

// One channel of the HSL -> RGB conversion, h in degrees.
double HueChannel(double m1, double m2, double h) {
    // h arrives as a hue plus or minus 120, so it lies within -120..480, and one wrap brings it
    // into 0..360.
    if (h < 0) {
        h += 360;
    } else if (h > 360) {
        h -= 360;
    }
    if (h < 60) return m1 + (m2 - m1) * h / 60;
    if (h < 180) return m2;
    if (h < 240) return m1 + (m2 - m1) * (240 - h) / 60;
    return m1;
}

}  // namespace

uint32_t Color_RgbToHsl(uint32_t rgb) {
    int r = (rgb >> 16) & 0xFF;
    int g = (rgb >> 8) & 0xFF;
    int b = rgb & 0xFF;
    int max = Max3(r, g, b);
    int min = Min3(r, g, b);
    // Rounds the midpoint of max and min half up. For example, max+min of 255 gives
    // (65025+255)/510 = 128.
    int l = ((max + min) * 255 + 255) / 510;
    int s = 0;
    // Greys keep saturation 0 and hue 170.
    int h = 170;
    if (max != min) {
        int delta = max - min;
        int sum = l <= 127 ? max + min : 510 - max - min;
        s = (delta * 255 + sum / 2) / sum;
        int rd = ((max - r) * 42 + delta / 2) / delta;
        int gd = ((max - g) * 42 + delta / 2) / delta;
        int bd = ((max - b) * 42 + delta / 2) / delta;
        // Pure red gives rd=0 and gd=bd=42, so h=0. Pure green gives 85+42-42 = 85.
        if (r == max) {
            // r=255, g=0, b=128 gives bd=21 and gd=42, so h=-21. The 16-bit cast and the mask
            // below turn that into 235.
            h = bd - gd;
        } else if (g == max) {
            h = 85 + rd - bd;
        } else {
            h = 170 + gd - rd;
        }
        // The hue is a 16-bit quantity taken modulo 256.
        h = static_cast<uint16_t>(h) & 0xFF;
    }
    return static_cast<uint32_t>(l) | (static_cast<uint32_t>(s) << 8) |
           (static_cast<uint32_t>(h) << 16);
}

uint32_t Color_HslToRgb(uint32_t hsl) {
    double s = ((hsl >> 8) & 0xFF) / 255.0;
    double l = (hsl & 0xFF) / 255.0;
    int r, g, b;
    // A zero saturation byte gives a grey at the stored lightness, whatever the hue byte holds.
    if ((hsl & 0xFF00) == 0) {
        r = g = b = static_cast<int>(l * 255);
    } else {
        double m2 = l <= 0.5 ? l * (1 + s) : s + l - s * l;
        double m1 = 2 * l - m2;
        double h = ((hsl >> 16) & 0xFF) * 360.0 / 255.0;
        // Red samples 120 degrees ahead of the hue. So a hue byte of 0 lands in the flat m2 band,
        // and red comes out at 255*m2.
        r = static_cast<int>(255 * HueChannel(m1, m2, h + 120));
        g = static_cast<int>(255 * HueChannel(m1, m2, h));
        b = static_cast<int>(255 * HueChannel(m1, m2, h - 120));
    }
    return (static_cast<uint32_t>(r & 0xFF) << 16) | (static_cast<uint32_t>(g & 0xFF) << 8) |
           static_cast<uint32_t>(b & 0xFF);
}
