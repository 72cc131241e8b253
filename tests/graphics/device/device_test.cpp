#include "graphics/device/gfx_device.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "graphics/bitmap/bitmap.h"
#include "graphics/core/app_ledger.h"
#include "graphics/device/device_font.h"
#include "platform/base/mem.h"
#include "platform/port/objc_bridge.h"
#include "support/soft_device.h"

namespace {

using testsupport::SoftDevice;

TEST(DeviceState, CreateGivesWholeClipAndOpaqueBlackColours) {
    SoftDevice dev(30, 20);
    int64_t x, y, w, h;
    EXPECT_EQ(Device_GetClipRect(dev, &x, &y, &w, &h), 1);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(w, 30);
    EXPECT_EQ(h, 20);
    EXPECT_EQ(Device_GetPenColor(dev), 0xFF000000u);
    EXPECT_EQ(Device_GetMode(dev), kDeviceModeSoftware);
    EXPECT_EQ(Device_GetRenderMode(), 2);
    EXPECT_EQ(Device_GetClipRect(nullptr, &x, nullptr, nullptr, nullptr), 0);
    // Software surfaces keep to the bitmap row limit.
    EXPECT_EQ(Device_Create(16384, 10, kDeviceModeSoftware), nullptr);
    EXPECT_EQ(Device_Create(-1, 10, kDeviceModeSoftware), nullptr);
}

TEST(DeviceState, ColoursWithoutAlphaBecomeOpaque) {
    SoftDevice dev(1, 1);
    Device_SetPenColor(dev, 0x00123456);
    EXPECT_EQ(Device_GetPenColor(dev), 0xFF123456u);
    Device_SetTextColor(dev, 0x80123456);
    EXPECT_EQ(Device_GetTextColor(dev), 0x80123456u);
}

TEST(DeviceState, ClipRectIsIntersectedWithTheSurface) {
    SoftDevice dev(100, 100);
    struct Case {
        int64_t x, y, w, h;
        int64_t cx, cy, cw, ch;
    } cases[] = {
        {-10, -10, 20, 20, 0, 0, 10, 10},
        {200, 0, 10, 10, 0, 0, 0, 0},
        {90, 95, 50, 50, 90, 95, 10, 5},
        {10, 10, 0, 5, 10, 10, 0, 5},
        {50, 50, -5, 10, 50, 50, 0, 10},  // a negative width leaves an empty clip
        {0, 0, 100, 100, 0, 0, 100, 100},
    };
    for (const Case& c : cases) {
        Device_SetClipRect(dev, c.x, c.y, c.w, c.h);
        int64_t x, y, w, h;
        Device_GetClipRect(dev, &x, &y, &w, &h);
        EXPECT_EQ((std::vector<int64_t>{x, y, w, h}), (std::vector<int64_t>{c.cx, c.cy, c.cw, c.ch}))
            << c.x << "," << c.y << "," << c.w << "," << c.h;
    }
    Device_SetClipRectRaw(dev, -5, -5, 500, 500);
    int64_t w;
    Device_GetClipRect(dev, nullptr, nullptr, &w, nullptr);
    EXPECT_EQ(w, 500);
    // Drawing under a raw clip larger than the surface stays on the surface.
    Device_FillShape(dev, -50, -50, 1000, 1000, 0xFFFFFF);
    EXPECT_EQ(dev.argb(99, 99), 0xFFFFFFFFu);
    Device_ResetClipRect(dev);
    Device_GetClipRect(dev, nullptr, nullptr, &w, nullptr);
    EXPECT_EQ(w, 100);
}

TEST(DeviceState, OptionOffsetFontAndResize) {
    SoftDevice dev(4, 4);
    EXPECT_EQ(Device_SetOption(dev, 0), 0);  // already 0: nothing stored
    EXPECT_EQ(Device_SetOption(dev, 1), 1);
    EXPECT_EQ(Device_GetOption(dev), 1);
    Device_SetOffset(dev, 3, -2);
    int64_t x = 0, y = 0;
    EXPECT_EQ(Device_GetOffset(dev, &x, nullptr), 1);
    Device_GetOffset(dev, nullptr, &y);
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, -2);
    auto* font = reinterpret_cast<PlatformFont*>(&x);
    EXPECT_EQ(Device_SetFont(dev, font), nullptr);
    EXPECT_EQ(Device_SetFont(dev, nullptr), font);
    dev.Fill(0xFFFFFFFF);
    Device_SetPenColor(dev, 0xFF00FF00);
    Device_SetClipRect(dev, 1, 1, 1, 1);
    Device_Resize(dev, 6, 5);
    EXPECT_EQ(dev.width(), 6);
    EXPECT_EQ(dev.argb(5, 4), 0u);  // pixels are made anew
    EXPECT_EQ(Device_GetPenColor(dev), 0xFF000000u);
    int64_t w;
    Device_GetClipRect(dev, nullptr, nullptr, &w, nullptr);
    EXPECT_EQ(w, 6);
}

TEST(DeviceState, BitmapCreateInTheDeviceFormat) {
    SoftDevice dev(4, 4);
    Bitmap* soft = Bitmap_Create(dev, 3, 2);
    ASSERT_NE(soft, nullptr);
    EXPECT_EQ(soft->depth, 32);
    EXPECT_EQ(soft->pixels[23], 0xFF);
    Bitmap_Free(soft);
    EXPECT_EQ(Bitmap_Create(dev, 0, 2), nullptr);
    EXPECT_EQ(Bitmap_Create(nullptr, 2, 2), nullptr);
    GfxDevice* gl = Device_Create(8, 8, kDeviceModeGL);
    ASSERT_NE(gl, nullptr);
    EXPECT_EQ(gl->pixels, nullptr);
    Bitmap* surface = Bitmap_Create(gl, 8, 8);
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->pixels, nullptr);
    Bitmap_Free(surface);
    Device_Free(gl);
    EXPECT_EQ(Bitmap_Free(nullptr), nullptr);
}

TEST(DeviceCopy, ZeroSizeCopiesToTheDeviceEdgesAndClipsBothSides) {
    SoftDevice dev(6, 5);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 6; ++x) {
            Device_SetPixel(dev, x, y, 0xFF000000u | static_cast<uint32_t>(y * 16 + x));
        }
    }
    Bitmap* b = Bitmap_CreateWithDepth(10, 10, 32);
    Device_CopyToBitmap(dev, b, 1, 1, 4, 3, 0, 0, 0);
    auto at = [&](int x, int y) { return reinterpret_cast<uint32_t*>(b->pixels)[y * 10 + x]; };
    // Source (4, 3) to the device's right and bottom edges: 2 x 2 pixels.
    EXPECT_EQ(at(1, 1), 0xFF000000u | (3u * 16 + 4) << 16);
    EXPECT_EQ(at(2, 2), 0xFF000000u | (4u * 16 + 5) << 16);
    EXPECT_EQ(at(3, 1), 0u);
    // A negative position on either side moves the other side along.
    Device_CopyToBitmap(dev, b, 1, 5, -2, 0, 4, 1, 0);
    EXPECT_EQ(at(2, 5), 0u);
    EXPECT_EQ(at(3, 5), 0xFF000000u);  // device (0, 0)
    Device_CopyToBitmap(dev, b, -1, 6, 2, 0, 3, 1, 0);
    EXPECT_EQ(at(0, 6), 0xFF000000u | 3u << 16);  // device (3, 0)
    EXPECT_EQ(at(1, 6), 0xFF000000u | 4u << 16);
    EXPECT_EQ(at(2, 6), 0u);
    // Entirely outside: nothing, no crash.
    Device_CopyToBitmap(dev, b, 100, 100, 0, 0, 3, 3, 0);
    Device_CopyToBitmap(dev, b, 0, 0, 100, 0, 3, 3, 0);
    Device_CopyToBitmap(dev, nullptr, 0, 0, 0, 0, 3, 3, 0);
    Bitmap_Destroy(b);
}

// ---- Presentation and text through stand-ins for the shell and fonts ----

struct ShellLog {
    std::vector<std::string> texts;
    std::vector<std::vector<int64_t>> flips;
};
ShellLog* g_log = nullptr;

void RecordFlip(int64_t x, int64_t y, int64_t w, int64_t h) { g_log->flips.push_back({x, y, w, h}); }

// A text image of solid coverage, rows padded to 4 bytes.
uint8_t* BlockText(const char* utf8, int64_t w, int64_t h, void*) {
    g_log->texts.push_back(utf8);
    int64_t row = (w + 3) & ~int64_t{3};
    auto* image = static_cast<uint8_t*>(Mem_Calloc(1, static_cast<uint64_t>(row * h)));
    for (int64_t y = 0; y < h; ++y) std::memset(image + y * row, 255, static_cast<size_t>(w));
    return image;
}

int64_t LineHeight(PlatformFont*) { return 8; }
int64_t TextWidth(PlatformFont*, const WChar*, int64_t count) { return count * 6; }

class DeviceShell : public ::testing::Test {
protected:
    void SetUp() override {
        g_log = &log_;
        ObjCBridge bridge{};
        bridge.Flip = RecordFlip;
        bridge.DrawTextBitmap = BlockText;
        ObjC_Install(bridge);
        DeviceFontAccess fonts{};
        fonts.LineHeight = LineHeight;
        fonts.TextWidth = TextWidth;
        Device_SetFontAccess(fonts);
    }
    void TearDown() override {
        ObjC_Reset();
        Device_SetFontAccess(DeviceFontAccess{});
        g_log = nullptr;
    }
    ShellLog log_;
};

TEST_F(DeviceShell, FlushPresentsOnlyWhatMeetsTheClip) {
    SoftDevice dev(50, 50);
    Device_SetClipRect(dev, 10, 10, 20, 20);
    Device_FlushRect(dev, 40, 40, 5, 5);
    EXPECT_TRUE(log_.flips.empty());
    Device_SetOffset(dev, 100, 100);  // the origin does not move flushes
    Device_FlushRect(dev, 0, 0, 15, 40);
    ASSERT_EQ(log_.flips.size(), 1u);
    EXPECT_EQ(log_.flips[0], (std::vector<int64_t>{10, 10, 5, 20}));
}

TEST_F(DeviceShell, DrawTextDropsOneLeadingLineFeedAndTrailingSpaces) {
    SoftDevice dev(40, 10);
    Device_DrawText(dev, 0, 0, u"\nab  ", -1, 0);
    Device_DrawText(dev, 0, 0, u"\n", -1, 0);
    Device_DrawText(dev, 0, 0, u"\n\nc", -1, 0);
    Device_DrawText(dev, 0, 0, u"xyz", 0, 0);
    Device_DrawText(dev, 0, 0, u"", -1, 0);
    Device_DrawText(dev, 0, 0, u"pq", 99, 0);  // a length past the end means the whole text
    EXPECT_EQ(log_.texts, (std::vector<std::string>{"ab", "\nc", "pq"}));
}

TEST_F(DeviceShell, SoftwareTextTintsTheCoverageInTheTextColour) {
    SoftDevice dev(20, 12);
    Device_SetTextColor(dev, 0xFFFF0000);
    Device_SetOffset(dev, 2, 1);
    Device_DrawText(dev, 0, 0, u"ab", 2, 1);  // 2 x 6 + 1 wide, 8 high
    EXPECT_EQ(dev.argb(2, 1), 0xFFFE0000u);   // coverage 255: k = 255
    EXPECT_EQ(dev.argb(14, 8), 0xFFFE0000u);
    EXPECT_EQ(dev.argb(15, 8), 0xFF000000u);
    EXPECT_EQ(dev.argb(14, 9), 0xFF000000u);
    EXPECT_EQ(dev.argb(1, 1), 0xFF000000u);
    // Text crossing the surface edge is cut there.
    Device_DrawText(dev, 15, 8, u"abcdef", -1, 0);
    EXPECT_EQ(dev.argb(19, 11), 0xFFFE0000u);
}

TEST_F(DeviceShell, RenderTextRefusesSizesThatDoNotFit16Bits) {
    SoftDevice dev(4, 4);
    int32_t w = 0, h = 0;
    AppCharge charge;
    uint8_t* image = Device_RenderText(dev, u"abc", -1, 0, &w, &h, 0, &charge);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(w, 18);
    EXPECT_EQ(h, 8);
    Mem_Free(image);
    EXPECT_EQ(Device_RenderText(dev, u"abc", -1, 0, &w, &h, 70000, &charge), nullptr);
    EXPECT_EQ(Device_RenderText(dev, nullptr, -1, 0, &w, &h, 0, &charge), nullptr);
}

// A text's picture is charged to the application drawing it before the
// shell is asked for it; one that does not fit is never asked for, and the
// text is not drawn.
TEST_F(DeviceShell, TextPicturesAreChargedToTheApplicationDrawingThem) {
    const uint64_t ceiling = AppLedger_Ceiling();
    AppLedger_SetCeiling(uint64_t{256} << 10);
    AppLedger_SetCurrent("text-pictures");
    const int32_t app = AppLedger_Current();
    {
        AppLedgerScope acting(app);
        SoftDevice dev(8, 8);
        int32_t w = 0, h = 0;
        AppCharge charge;
        uint8_t* image = Device_RenderText(dev, u"abc", -1, 0, &w, &h, 0, &charge);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(AppLedger_Bytes(app), 20u * 8);  // rows of 18 padded to 20
        Mem_Free(image);
        charge.Return();
        // 10,000 units of 6 pixels by 8: 480 KB past the 256 KB ceiling.
        const std::u16string wide(10000, u'w');
        log_.texts.clear();
        EXPECT_EQ(Device_RenderText(dev, wide.c_str(), -1, 0, &w, &h, 0, &charge), nullptr);
        EXPECT_TRUE(log_.texts.empty());
        // Drawn, the text is pictured as far as it can show: its first
        // piece of 256 units (12 KB) ends past the surface.
        Device_DrawText(dev, 0, 0, wide.c_str(), -1, 0);
        ASSERT_EQ(log_.texts.size(), 1u);
        EXPECT_EQ(log_.texts[0], std::string(256, 'w'));
        EXPECT_EQ(AppLedger_Bytes(app), 0u);
        // Where even that does not fit, it is not asked for.
        log_.texts.clear();
        AppLedger_SetCeiling(kAppLedgerReserve + (uint64_t{8} << 10));
        Device_DrawText(dev, 0, 0, wide.c_str(), -1, 0);
        EXPECT_TRUE(log_.texts.empty());
        EXPECT_EQ(AppLedger_Bytes(app), 0u);
    }
    AppLedger_SetCurrent(nullptr);
    AppLedger_SetCeiling(ceiling);
}

// ---- Parts of text pictures ----

// The coverage of a stand-in picture at its own pixel (x, y): a pattern that
// shows where a part was cut from.
uint8_t PatternAt(int64_t x, int64_t y) { return (x + 2 * y) % 7 < 3 ? 255 : 0; }
// A white text pixel of that coverage on black.
uint32_t Tinted(uint8_t coverage) { return coverage ? 0xFFFEFEFEu : 0xFF000000u; }

uint8_t* PatternImage(int64_t x0, int64_t y0, int64_t w, int64_t h) {
    const int64_t row = (w + 3) & ~int64_t{3};
    auto* image = static_cast<uint8_t*>(Mem_Calloc(1, static_cast<uint64_t>(row * h)));
    for (int64_t y = 0; image && y < h; ++y)
        for (int64_t x = 0; x < w; ++x) image[y * row + x] = PatternAt(x0 + x, y0 + y);
    return image;
}

struct PartLog {
    std::vector<std::vector<int64_t>> parts;  // (x, y, w, h) asked
    int wholes = 0;
};
PartLog* g_parts = nullptr;

uint8_t* PatternWhole(const char*, int64_t w, int64_t h, void*) {
    ++g_parts->wholes;
    return PatternImage(0, 0, w, h);
}
uint8_t* PatternPart(const char*, int64_t, int64_t, void*, int64_t x, int64_t y, int64_t w,
                     int64_t h) {
    g_parts->parts.push_back({x, y, w, h});
    return PatternImage(x, y, w, h);
}

// The stand-ins of DeviceShell, with pictures of the pattern.
class DeviceTextParts : public DeviceShell {
protected:
    void SetUp() override {
        DeviceShell::SetUp();
        g_parts = &parts_;
        Install(true);
    }
    void TearDown() override {
        DeviceShell::TearDown();
        g_parts = nullptr;
    }
    // A shell that draws parts itself, or only whole pictures.
    void Install(bool parts) {
        ObjCBridge bridge{};
        bridge.DrawTextBitmap = PatternWhole;
        bridge.DrawTextBitmapPart = parts ? PatternPart : nullptr;
        ObjC_Install(bridge);
    }
    PartLog parts_;
};

// The software device asks for the part of the picture within its clip
// alone, and draws it where the whole picture would be: a shell that draws
// only whole pictures has its part cut out, and both draw alike.
TEST_F(DeviceTextParts, SoftwareTextAsksForThePartThatShowsAndDrawsItInPlace) {
    SoftDevice byParts(40, 30), byWhole(40, 30);
    for (GfxDevice* dev : {byParts.get(), byWhole.get()}) {
        Install(dev == byParts.get());
        Device_SetTextColor(dev, 0xFFFFFFFF);
        Device_SetOffset(dev, 2, 1);
        Device_SetClipRect(dev, 4, 2, 20, 6);
        Device_DrawText(dev, -5, 3, u"abcdefgh", -1, 0);  // 48 x 8 from (-3, 4)
    }
    ASSERT_EQ(parts_.parts.size(), 1u);
    EXPECT_EQ(parts_.parts[0], (std::vector<int64_t>{7, 0, 20, 4}));
    EXPECT_EQ(parts_.wholes, 1);  // the other device's
    for (int64_t y = 0; y < 30; ++y)
        for (int64_t x = 0; x < 40; ++x) ASSERT_EQ(byParts.argb(x, y), byWhole.argb(x, y)) << x << "," << y;
    // The picture's pixel (7, 0) lands on the clip's corner (4, 4).
    for (int64_t y = 4; y < 8; ++y)
        for (int64_t x = 4; x < 24; ++x) EXPECT_EQ(byParts.argb(x, y), Tinted(PatternAt(x + 3, y - 4)));
    EXPECT_EQ(byParts.argb(3, 4), 0xFF000000u);
    EXPECT_EQ(byParts.argb(4, 3), 0xFF000000u);
}

// A line wider than a whole picture may be (65535 pixels) shows the part of
// it on the surface, as it does on GL, where it is drawn in pieces.
TEST_F(DeviceTextParts, SoftwareDrawsThePartShownOfALineWiderThanAPicture) {
    SoftDevice dev(30, 10);
    Device_SetTextColor(dev, 0xFFFFFFFF);
    const std::u16string wide(20000, u'w');  // 120,000 x 8
    Device_DrawText(dev, -60001, 1, wide.c_str(), -1, 0);
    ASSERT_EQ(parts_.parts.size(), 1u);
    EXPECT_EQ(parts_.parts[0], (std::vector<int64_t>{60001, 0, 30, 8}));
    for (int64_t y = 1; y < 9; ++y)
        for (int64_t x = 0; x < 30; ++x) EXPECT_EQ(dev.argb(x, y), Tinted(PatternAt(60001 + x, y - 1)));
    EXPECT_EQ(parts_.wholes, 0);
}

// A part is charged alone: a text whose whole picture passes the
// application's ceiling shows the part of it on the surface. Parts that are
// empty or not inside the picture are refused.
TEST_F(DeviceTextParts, APartIsChargedAloneAndOnlyPartsOfThePictureAreMade) {
    const uint64_t ceiling = AppLedger_Ceiling();
    AppLedger_SetCeiling(uint64_t{256} << 10);
    AppLedger_SetCurrent("text-parts");
    const int32_t app = AppLedger_Current();
    {
        AppLedgerScope acting(app);
        SoftDevice dev(8, 8);
        // 10,000 units of 6 pixels by 8: 480 KB past the 256 KB ceiling.
        const std::u16string wide(10000, u'w');
        int64_t w = 0, h = 0;
        ASSERT_TRUE(Device_TextPictureSize(dev, wide.c_str(), -1, 0, &w, &h));
        EXPECT_EQ(w, 60000);
        EXPECT_EQ(h, 8);
        AppCharge charge;
        MemPtr<uint8_t> part(
            Device_RenderTextPart(dev, wide.c_str(), -1, w, h, 100, 2, 10, 6, &charge));
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(AppLedger_Bytes(app), 12u * 6);  // rows of 10 padded to 12
        EXPECT_EQ(part.get()[0], PatternAt(100, 2));
        part.reset();
        charge.Return();
        for (const std::vector<int64_t>& p : std::vector<std::vector<int64_t>>{
                 {-1, 0, 4, 4}, {0, -1, 4, 4}, {59997, 0, 4, 4}, {0, 5, 4, 4}, {0, 0, 0, 4},
                 {0, 0, 4, 0}}) {
            EXPECT_EQ(Device_RenderTextPart(dev, wide.c_str(), -1, w, h, p[0], p[1], p[2], p[3],
                                            &charge),
                      nullptr);
        }
        EXPECT_EQ(parts_.parts.size(), 1u);
        Device_DrawText(dev, 0, 0, wide.c_str(), -1, 0);
        EXPECT_EQ(parts_.parts.size(), 2u);
        // A shell of whole pictures makes the whole one of what can show
        // (its first 256 units, 12 KB), which does not fit under a ceiling
        // that leaves 8 KB.
        Install(false);
        AppLedger_SetCeiling(kAppLedgerReserve + (uint64_t{8} << 10));
        Device_DrawText(dev, 0, 0, wide.c_str(), -1, 0);
        EXPECT_EQ(parts_.wholes, 0);
        EXPECT_EQ(AppLedger_Bytes(app), 0u);
    }
    AppLedger_SetCurrent(nullptr);
    AppLedger_SetCeiling(ceiling);
}

TEST(DeviceGLMode, DispatchReachesTheGLHalfWithoutTouchingMemory) {
    // Until the GL renderer exists its entry points draw nothing; the
    // dispatch must still route every primitive there safely.
    GfxDevice* gl = Device_Create(32, 32, kDeviceModeGL);
    ASSERT_NE(gl, nullptr);
    Bitmap* b = Bitmap_CreateWithDepth(4, 4, 32);
    FillQuadShape shape{{0, 0}, {0, 5}, {5, 5}, {5, 0}, 0, 0};
    FillQuadShape before = shape;
    Device_SetOffset(gl, 3, 3);
    Device_ClearRect(gl, 0, 0, 10, 10);
    Device_FillShape(gl, 0, 0, 10, 10, 0xFF0000);
    Device_FillQuad(gl, &shape, 2, 0xFFFFFFFF);
    EXPECT_EQ(std::memcmp(&shape, &before, sizeof shape), 0);
    Device_DrawBitmap(gl, 0, 0, b, 0, 0, 4, 4);
    Device_DrawBitmapPerspective(gl, 0, 0, 10, 10, b, 0, 4, 2, 2, 30, 26, -100, nullptr);
    Device_DrawThickLine(gl, 0, 0, 10, 10, 9);
    Device_DrawText(gl, 0, 0, u"x", -1, 0);
    EXPECT_EQ(Device_GetPixel(gl, 1, 1), 0u);
    Device_CopyToBitmap(gl, b, 0, 0, 0, 0, 0, 0, 1);
    Device_SetClipRect(gl, 0, 0, 8, 8);
    Device_Free(gl);
    Bitmap_Destroy(b);
}

}  // namespace
