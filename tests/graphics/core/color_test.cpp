#include "graphics/core/color.h"

#include <gtest/gtest.h>

namespace {

TEST(Color, RgbToHslTable) {
    struct Case {
        uint32_t rgb;
        uint32_t hsl;  // hue << 16 | saturation << 8 | lightness
    } cases[] = {
        {0x808080, 0xAA0080},  // grey: hue 170, saturation 0
        {0x000000, 0xAA0000},
        {0xFFFFFF, 0xAA00FF},
        {0xFF0000, 0x00FF80},  // red
        {0x00FF00, 0x55FF80},  // green: hue 85
        {0x0000FF, 0xAAFF80},  // blue: hue 170
        {0xFF00FF, 0xD6FF80},  // magenta: red counts as the max, 0 - 42 wraps to 214
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Color_RgbToHsl(c.rgb), c.hsl) << std::hex << c.rgb;
    }
}

// Channels within 1: the conversion back runs in floating point and
// truncates, so a channel may land one below or above its exact value.
::testing::AssertionResult NearRgb(uint32_t actual, uint32_t expected) {
    for (int shift = 0; shift < 24; shift += 8) {
        int a = (actual >> shift) & 0xFF;
        int e = (expected >> shift) & 0xFF;
        if (a - e > 1 || e - a > 1) {
            return ::testing::AssertionFailure() << std::hex << actual << " vs " << expected;
        }
    }
    return ::testing::AssertionSuccess();
}

TEST(Color, HslToRgbTable) {
    EXPECT_EQ(Color_HslToRgb(0x000080), 0x808080u);  // no saturation: grey of the lightness
    EXPECT_TRUE(NearRgb(Color_HslToRgb(0x00FF80), 0xFF0000));
    EXPECT_TRUE(NearRgb(Color_HslToRgb(0x55FF80), 0x00FF00));
    EXPECT_TRUE(NearRgb(Color_HslToRgb(0xAAFF80), 0x0000FF));
    // A round trip keeps a colour within a step or two.
    for (uint32_t rgb : {0x336699u, 0xC08040u, 0x10E0A0u}) {
        uint32_t back = Color_HslToRgb(Color_RgbToHsl(rgb));
        for (int shift = 0; shift < 24; shift += 8) {
            EXPECT_NEAR(static_cast<int>((back >> shift) & 0xFF), static_cast<int>((rgb >> shift) & 0xFF), 3)
                << std::hex << rgb;
        }
    }
}

TEST(Color, ByteOrderAndRgb565) {
    EXPECT_EQ(Color_SwapRB(0x80112233), 0x80332211u);
    EXPECT_EQ(Color_SwapRB(Color_SwapRB(0x12345678)), 0x12345678u);
    int r, g, b;
    Color_Unpack565(0xF81F, &r, &g, &b);
    EXPECT_EQ(r, 248);
    EXPECT_EQ(g, 0);
    EXPECT_EQ(b, 248);
    EXPECT_EQ(Color_Pack565(255, 255, 255), 0xFFFF);
}

}  // namespace
