#pragma once
// Shared set-up of the special element tests: a scripted page (fake clock,
// test font, recording script host) on a small screen, elements built as
// the page loader builds them, and the page drawn on a software canvas and,
// where a headless GL context exists, on a GL canvas of the same size, each
// compared with its reference PNG under tests/ref/sprites_ext/.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics/canvas/canvas.h"
#include "graphics/device/gfx_device.h"
#include "graphics/gl/gl_state.h"
#include "graphics/pixmap/pixmap_pool.h"
#include "sprites/base/base_sprite.h"
#include "support/element_page.h"
#include "support/gl_context.h"
#include "support/image_compare.h"

namespace specialtest {

using testsupport::ElementAttributes;

inline std::string RectText(int64_t x, int64_t y, int64_t w, int64_t h) {
    return std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(w) + "," +
           std::to_string(h);
}

// Fills its rectangle with one colour, then draws its children.
class CFillSprite : public CBaseSprite {
public:
    CFillSprite(CEngineState* engine, uint32_t color) : CBaseSprite(engine), color(color) {
        m_flags = (m_flags | kSpriteFlagFrame) & ~kSpriteFlagMushroom;
        AllocHandlerSlots();
    }
    int OnDraw(CCanvas* canvas) override {
        canvas->FillRect(0, 0, static_cast<int32_t>(m_rect.w), static_cast<int32_t>(m_rect.h),
                         color);
        return CBaseSprite::OnDraw(canvas);
    }
    uint32_t color;
};

// A page of kW x kH pixels with a software canvas and, when GL is there, a
// GL canvas.
class SpecialFixture : public ::testing::Test {
protected:
    static constexpr int kW = 64;
    static constexpr int kH = 48;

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

    CBaseSprite* Add(SpriteFactory factory, const ElementAttributes& attributes,
                     CBaseSprite* parent = nullptr) {
        return page.Add(factory, attributes, parent);
    }
    CFillSprite* AddFill(uint32_t color, const std::string& rect, CBaseSprite* parent = nullptr) {
        auto* fill = new CFillSprite(page.state(), color);
        (parent ? parent : page.root())->AddChild(fill);
        fill->SetProperty("rect", rect.c_str(), 0);
        return fill;
    }

    // The page over a background on one canvas, through each element's
    // drawing protocol as the engine's paint does it.
    void DrawOn(CCanvas* canvas, uint32_t background = 0xFF404040) {
        canvas->m_alpha = 255;
        canvas->ResetClip();
        canvas->ClearRect(0, 0, kW, kH);
        canvas->FillRect(0, 0, kW, kH, background);
        for (CBaseSprite* c = page.root()->m_firstChild; c; c = c->m_nextSibling)
            CBaseSprite::DrawThroughProtocol(c, canvas);
    }
    // The page on every canvas there is.
    void Draw(uint32_t background = 0xFF404040) {
        DrawOn(soft.get(), background);
        if (glCanvas) DrawOn(glCanvas.get(), background);
    }
    std::vector<uint8_t> SoftPixels() const {
        const GfxDevice* d = soft->GetDevice();
        return std::vector<uint8_t>(d->pixels, d->pixels + kW * kH * 4);
    }
    // The GL pixel as an ARGB word, or the software one without GL.
    uint32_t GlAt(int x, int y) const {
        if (!glCanvas) return SoftAt(x, y);
        const uint32_t p = gl->PixelAt(x, y);
        return (p & 0xFF000000u) | ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF);
    }
    // The software pixel as an ARGB word.
    uint32_t SoftAt(int x, int y) const {
        const uint8_t* p = soft->GetDevice()->pixels + (y * kW + x) * 4;
        return (uint32_t{p[3]} << 24) | (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
    }
    // Cleared by a case whose devices differ by design (it then checks what
    // each must show itself); unmatchedAllowed is raised by a case where one
    // device leaves a one-pixel seam the other does not.
    bool compareDevices = true;
    int64_t unmatchedAllowed = 0;
    // Each canvas against its own reference (<name>_soft.png, <name>_gl.png),
    // and the GL canvas against the software one.
    ::testing::AssertionResult Matches(const std::string& name, int softTolerance = 0,
                                       int glTolerance = 2) const {
        const std::vector<uint8_t> s = SoftPixels();
        ::testing::AssertionResult softMatch = testsupport::MatchesReference(
            "sprites_ext/" + name + "_soft.png", s.data(), kW, kH, kW * 4, softTolerance);
        if (!softMatch || !glCanvas) return softMatch;
        const std::vector<uint8_t> g = gl->ReadRGBA();
        ::testing::AssertionResult glMatch = testsupport::MatchesReference(
            "sprites_ext/" + name + "_gl.png", g.data(), kW, kH, kW * 4, glTolerance);
        if (!glMatch || !compareDevices) return glMatch;
        // The saved pictures only hold each device to what it drew before; the
        // GL drawing must also agree with the software one, edges a pixel or two
        // apart and samples one step apart allowed.
        return testsupport::GLAgreesWithSoft(g.data(), kW * 4, s.data(), kW * 4, kW, kH, 24, 2,
                                             kW * kH / 25, unmatchedAllowed);
    }
    // The two canvases against each other, where they must draw alike.
    ::testing::AssertionResult DevicesAgree(int tolerance) const {
        if (!glCanvas) return ::testing::AssertionSuccess() << "no GL";
        const std::vector<uint8_t> s = SoftPixels();
        const std::vector<uint8_t> g = gl->ReadRGBA();
        return testsupport::ImagesMatch(s.data(), kW * 4, g.data(), kW * 4, kW, kH, tolerance);
    }

    testsupport::ElementPage page;
    std::unique_ptr<CCanvas> soft;
    std::unique_ptr<testsupport::HeadlessGL> gl;
    std::unique_ptr<CCanvas> glCanvas;
};

}  // namespace specialtest
