#pragma once
// Shared set-up of the drawing tests of the text elements (rich-text
// editor, lyric view, marquee): a scripted page with the test font and the
// fake clock, drawn over a light background on a 96 x 64 software canvas
// and, where a headless GL context exists, a GL canvas of the same size,
// each compared with its reference under tests/ref/sprites_ext/.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics/canvas/canvas.h"
#include "graphics/device/gfx_device.h"
#include "graphics/font/font_handle.h"
#include "graphics/font/font_pool.h"
#include "graphics/gl/gl_state.h"
#include "graphics/pixmap/pixmap_pool.h"
#include "sprites/base/base_sprite.h"
#include "support/element_page.h"
#include "support/gl_context.h"
#include "support/image_compare.h"

namespace textpainttest {

class TextPaintFixture : public ::testing::Test {
protected:
    static constexpr int kW = 96;
    static constexpr int kH = 64;
    static constexpr uint32_t kBackground = 0xFFF8F8F0;
    // More entries than the font pool keeps after it trims itself.
    static constexpr int kFontPoolFill = 80;

    void SetUp() override {
        page.env.state.m_screenRect = CanvasRect{0, 0, kW, kH};
        page.root()->m_rect = CanvasRect{0, 0, kW, kH};
        soft = std::make_unique<CCanvas>(page.state());
        ASSERT_EQ(soft->Create(kW, kH, kDeviceModeSoftware), 1);
        gl = std::make_unique<testsupport::HeadlessGL>(kW, kH);
        if (gl->ok()) {
            GLDevice_SetDefaultFramebuffer(gl->framebuffer());
            glCanvas = std::make_unique<CCanvas>(page.state());
            if (glCanvas->Create(kW, kH, kDeviceModeGL) != 1) glCanvas.reset();
        }
    }
    void TearDown() override {
        // Textures go while their context lives.
        if (page.env.state.m_pixmapPool) page.env.state.m_pixmapPool->Clear();
        glCanvas.reset();
        gl.reset();
        soft.reset();
    }

    template <class T>
    T* Add(const testsupport::ElementAttributes& attributes) {
        return static_cast<T*>(page.Add(&T::Create, attributes));
    }

    // The page over the background on every canvas there is, through each
    // element's drawing protocol as the engine's paint does it.
    void Draw() {
        for (CCanvas* canvas : {soft.get(), glCanvas.get()}) {
            if (!canvas) continue;
            canvas->m_alpha = 255;
            canvas->ResetClip();
            canvas->ClearRect(0, 0, kW, kH);
            canvas->FillRect(0, 0, kW, kH, kBackground);
            for (CBaseSprite* c = page.root()->m_firstChild; c; c = c->m_nextSibling)
                CBaseSprite::DrawThroughProtocol(c, canvas);
        }
    }
    // The software pixel as an ARGB word.
    uint32_t SoftAt(int x, int y) const {
        const uint8_t* p = soft->GetDevice()->pixels + (y * kW + x) * 4;
        return (uint32_t{p[3]} << 24) | (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
    }
    // How many software pixels of the rectangle are within tolerance of the
    // colour.
    int CountNear(uint32_t argb, int x0, int y0, int x1, int y1, int tolerance = 40) const {
        int n = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                const uint32_t p = SoftAt(x, y);
                bool near = true;
                for (int shift = 0; shift < 24; shift += 8) {
                    const int a = static_cast<int>((p >> shift) & 0xFF);
                    const int b = static_cast<int>((argb >> shift) & 0xFF);
                    if (a - b > tolerance || b - a > tolerance) near = false;
                }
                n += near ? 1 : 0;
            }
        }
        return n;
    }
    // Fills the page's font pool so that its next miss lets go of every
    // font it holds now (the pool keeps only its newest entries); the
    // software canvas's font becomes one of those.
    CFontHandle* CrowdTheFontPool() {
        CFontHandle* canvasFont = page.pool.GetFont(u"Crowded", 9, 0, 0, 1);
        soft->SetFont(canvasFont);
        for (int i = 0; i < kFontPoolFill; ++i) page.pool.GetFont(u"Filler", 100 + i, 0, 0, 1);
        return canvasFont;
    }
    // Cleared by a case whose devices differ by design (it then checks what
    // each must show itself); unmatchedAllowed is raised by a case where one
    // device leaves a one-pixel seam the other does not.
    bool compareDevices = true;
    int64_t unmatchedAllowed = 0;
    // Each canvas against its own reference, and the GL canvas against the
    // software one.
    ::testing::AssertionResult Matches(const std::string& name, int glTolerance = 2) const {
        const GfxDevice* d = soft->GetDevice();
        ::testing::AssertionResult softMatch = testsupport::MatchesReference(
            "sprites_ext/" + name + "_soft.png", d->pixels, kW, kH, kW * 4, 0);
        if (!softMatch || !glCanvas) return softMatch;
        const std::vector<uint8_t> g = gl->ReadRGBA();
        ::testing::AssertionResult glMatch = testsupport::MatchesReference(
            "sprites_ext/" + name + "_gl.png", g.data(), kW, kH, kW * 4, glTolerance);
        if (!glMatch || !compareDevices) return glMatch;
        // The saved pictures only hold each device to what it drew before; the
        // GL drawing must also agree with the software one, edges a pixel or two
        // apart and samples one step apart allowed.
        return testsupport::GLAgreesWithSoft(g.data(), kW * 4, d->pixels, kW * 4, kW, kH, 24, 2,
                                             kW * kH / 25, unmatchedAllowed);
    }

    testsupport::ElementPage page;
    std::unique_ptr<CCanvas> soft;
    std::unique_ptr<testsupport::HeadlessGL> gl;
    std::unique_ptr<CCanvas> glCanvas;
};

}  // namespace textpainttest
