#pragma once
// Shared set-up of the pager and picker tests: a scripted page (fake clock,
// recording script host, the 300 x 480 screen of the element page, so the
// touch slop is 10) whose fonts are the test font with the CJK font behind
// it, a software canvas of the given size and, where a headless GL context
// exists, a GL canvas of the same size; references compared as
// <name>_soft.png and <name>_gl.png under tests/ref/sprites_ext/.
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
#include "sprites_ext/special_fixture.h"
#include "support/element_page.h"
#include "support/gl_context.h"
#include "support/image_compare.h"
#include "support/test_fonts.h"

namespace pagertest {

using testsupport::ElementAttributes;

// WenQuanYi Micro Hei, which the shell's fontconfig chain takes the CJK
// captions from (fonts-wqy-microhei).
inline std::string CjkFontPath() {
    return "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
}

using specialtest::CFillSprite;

class PageCanvasFixture : public ::testing::Test {
protected:
    PageCanvasFixture(int width, int height) : kW(width), kH(height) {}

    void SetUp() override {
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
        page.env.state.m_canvas = nullptr;
        // Textures go while their context lives.
        if (page.env.state.m_pixmapPool) page.env.state.m_pixmapPool->Clear();
        glCanvas.reset();
        gl.reset();
        soft.reset();
    }

    template <class T>
    T* Make(const ElementAttributes& attributes, CBaseSprite* parent = nullptr) {
        return static_cast<T*>(page.Add(&T::Create, attributes, parent));
    }
    CFillSprite* AddFill(uint32_t color, const std::string& rect, CBaseSprite* parent) {
        auto* fill = new CFillSprite(page.state(), color);
        parent->AddChild(fill);
        fill->SetProperty("rect", rect.c_str(), 0);
        return fill;
    }

    // The page over a background on one canvas, through each element's
    // drawing protocol as the engine's paint does it, then the popup.
    void DrawOn(CCanvas* canvas, uint32_t background) {
        canvas->m_alpha = 255;
        canvas->ResetClip();
        canvas->ClearRect(0, 0, kW, kH);
        canvas->FillRect(0, 0, kW, kH, background);
        for (CBaseSprite* c = page.root()->m_firstChild; c; c = c->m_nextSibling)
            CBaseSprite::DrawThroughProtocol(c, canvas);
        page.root()->DrawPopupOf(canvas);
    }
    void Draw(uint32_t background = 0xFFFFFFFF) {
        DrawOn(soft.get(), background);
        if (glCanvas) DrawOn(glCanvas.get(), background);
    }
    // The software pixel as an ARGB word.
    uint32_t SoftAt(int x, int y) const {
        const uint8_t* p = soft->GetDevice()->pixels + (y * kW + x) * 4;
        return (uint32_t{p[3]} << 24) | (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
    }
    // The GL pixel as an ARGB word, or the software one without GL.
    uint32_t GlAt(int x, int y) const {
        if (!glCanvas) return SoftAt(x, y);
        const uint32_t p = gl->PixelAt(x, y);
        return (p & 0xFF000000u) | ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF);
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
        const GfxDevice* d = soft->GetDevice();
        ::testing::AssertionResult softMatch = testsupport::MatchesReference(
            "sprites_ext/" + name + "_soft.png", d->pixels, kW, kH, kW * 4, softTolerance);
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

    void Down(int64_t x, int64_t y) { page.root()->OnMouseDown(x, y); }
    void Move(int64_t x, int64_t y) { page.root()->OnMouseMove(x, y); }
    void Up(int64_t x, int64_t y) { page.root()->OnMouseUp(x, y); }
    // Advances the fake clock, then the sample or tick that follows.
    void Later(int64_t ms) { page.env.clock.advance(ms); }
    int Calls(const std::string& function) const { return page.Calls(function); }
    // The last recorded call of a function, or null.
    const testsupport::ScriptCall* LastCall(const std::string& function) const {
        for (auto it = page.script.calls.rbegin(); it != page.script.calls.rend(); ++it)
            if (it->function == function) return &*it;
        return nullptr;
    }

    const int kW;
    const int kH;
    testsupport::ElementPage page;
    // The CJK font stands behind the test font for the captions.
    testsupport::ScopedTestFonts cjkFonts{{testsupport::TestFontPath(), CjkFontPath()}};
    std::unique_ptr<CCanvas> soft;
    std::unique_ptr<testsupport::HeadlessGL> gl;
    std::unique_ptr<CCanvas> glCanvas;
};

}  // namespace pagertest
