#pragma once
// Shared set-up of the image tool tests (image board, image editor, scratch
// card, free-hand canvas): the special elements' page fixture (fake clock,
// test font, software and GL canvases), pictures written below the
// application's folder, the JPEG codec registered, and references under
// tests/ref/sprites/.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "graphics/bitmap/bitmap.h"
#include "graphics/codec/codec_jpeg.h"
#include "graphics/pixmap/pixmap.h"
#include "platform/component/component.h"
#include "platform/files/vfs.h"
#include "sprites/services/sprite_scale.h"
#include "sprites_ext/special_fixture.h"

namespace imagetools {

using specialtest::RectText;

class ImageToolFixture : public specialtest::SpecialFixture {
protected:
    void SetUp() override {
        SpecialFixture::SetUp();
        ASSERT_EQ(Component_Init(), 1);
        RegisterCodecJpeg();
        // The folders the engine makes at start: the application's and the
        // shared drives pages may save into.
        for (const char16_t* folder :
             {u"MODULE:\\app\\", u"DOWNLOAD:\\", u"USERDATA:\\", u"CACHE:\\"}) {
            WChar real[kVfsPathUnits];
            ASSERT_NE(Vfs_ResolvePath(folder, real, kVfsPathUnits), 0);
            std::filesystem::create_directories(testsupport::Narrow(real));
        }
    }
    void TearDown() override {
        SpecialFixture::TearDown();
        Component_Shutdown();
        Sprite_ResetScale();
    }

    // A picture file of the application "app" ("a.png" -> MODULE:\app\a.png).
    void Put(const std::string& name, const std::string& bytes) {
        page.env.Put(u"MODULE:\\app\\" + testsupport::Wide(name), bytes);
    }
    // A page screen of the size (the touch slop is its smaller side / 30).
    void Screen(int64_t w, int64_t h) {
        page.env.state.m_screenRect = CanvasRect{0, 0, w, h};
        page.root()->m_rect = CanvasRect{0, 0, w, h};
    }

    // Each canvas against its own reference under tests/ref/sprites/.
    ::testing::AssertionResult MatchesRef(const std::string& name, int softTolerance = 0,
                                          int glTolerance = 2) const {
        const std::vector<uint8_t> s = SoftPixels();
        ::testing::AssertionResult softMatch = testsupport::MatchesReference(
            "sprites/" + name + "_soft.png", s.data(), kW, kH, kW * 4, softTolerance);
        if (!softMatch || !glCanvas) return softMatch;
        const std::vector<uint8_t> g = gl->ReadRGBA();
        ::testing::AssertionResult glMatch = testsupport::MatchesReference(
            "sprites/" + name + "_gl.png", g.data(), kW, kH, kW * 4, glTolerance);
        if (!glMatch || !compareDevices) return glMatch;
        // The saved pictures only hold each device to what it drew before; the
        // GL drawing must also agree with the software one, edges a pixel or two
        // apart and samples one step apart allowed.
        return testsupport::GLAgreesWithSoft(g.data(), kW * 4, s.data(), kW * 4, kW, kH, 24, 2,
                                             kW * kH / 25);
    }
    // Cleared by a case whose devices differ by design: it is then held only
    // to the facts it checks itself.
    bool compareDevices = true;
    // The GL pixel at (x, y) as an ARGB word, or the software one without GL.
    uint32_t GlAt(int x, int y) const {
        if (!glCanvas) return SoftAt(x, y);
        const uint32_t p = gl->PixelAt(x, y);
        return (p & 0xFF000000u) | ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF);
    }
};

// The ARGB word of a 32-bit bitmap pixel.
inline uint32_t BitmapAt(const Bitmap* b, int64_t x, int64_t y) {
    const uint8_t* p = b->pixels + y * Bitmap_Stride(b) + x * 4;
    return (uint32_t{p[3]} << 24) | (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
}

inline int AlphaAt(const Bitmap* b, int64_t x, int64_t y) {
    return b->pixels[y * Bitmap_Stride(b) + x * 4 + 3];
}

}  // namespace imagetools
