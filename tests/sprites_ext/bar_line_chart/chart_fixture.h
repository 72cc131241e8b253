#pragma once
// Shared set-up of the chart tests: a scripted page (fake clock, test font,
// recording script host, a 300 x 480 screen) with a software canvas and,
// where a headless GL context exists, a GL canvas of the same size; charts
// built as the page loader builds them; pointer events through the page
// root; references compared as <name>_soft.png and <name>_gl.png under
// tests/ref/sprites_ext/. A canvas that records the picture slices the
// charts draw shows the three-slice arithmetic without pixels.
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

namespace charttest {

using testsupport::ElementAttributes;

// One StretchImage call: destination and source rectangles.
struct Slice {
    int32_t dx, dy, dw, dh, sx, sy, sw, sh;
    bool operator==(const Slice& o) const {
        return dx == o.dx && dy == o.dy && dw == o.dw && dh == o.dh && sx == o.sx && sy == o.sy &&
               sw == o.sw && sh == o.sh;
    }
};

inline std::ostream& operator<<(std::ostream& out, const Slice& s) {
    return out << "(" << s.dx << "," << s.dy << "," << s.dw << "," << s.dh << " <- " << s.sx << ","
               << s.sy << "," << s.sw << "," << s.sh << ")";
}

// A software canvas that also writes down every stretched picture slice.
class SliceCanvas : public CCanvas {
public:
    using CCanvas::CCanvas;
    void StretchImage(Bitmap* image, int32_t dx, int32_t dy, int32_t dw, int32_t dh, int32_t sx,
                      int32_t sy, int32_t sw, int32_t sh, int32_t alpha) override {
        slices.push_back(Slice{dx, dy, dw, dh, sx, sy, sw, sh});
        CCanvas::StretchImage(image, dx, dy, dw, dh, sx, sy, sw, sh, alpha);
    }
    std::vector<Slice> slices;
};

class ChartFixture : public ::testing::Test {
protected:
    explicit ChartFixture(int width = 160, int height = 120) : kW(width), kH(height) {}

    void SetUp() override {
        soft = std::make_unique<SliceCanvas>(page.state());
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
    T* Make(const ElementAttributes& attributes) {
        return static_cast<T*>(page.Add(&T::Create, attributes));
    }

    // The page over a background on one canvas, through each element's
    // drawing protocol as the engine's paint does it.
    void DrawOn(CCanvas* canvas, uint32_t background = 0xFFFFFFFF) {
        canvas->m_alpha = 255;
        canvas->ResetClip();
        canvas->ClearRect(0, 0, kW, kH);
        canvas->FillRect(0, 0, kW, kH, background);
        for (CBaseSprite* c = page.root()->m_firstChild; c; c = c->m_nextSibling)
            CBaseSprite::DrawThroughProtocol(c, canvas);
    }
    void Draw(uint32_t background = 0xFFFFFFFF) {
        soft->slices.clear();
        DrawOn(soft.get(), background);
        if (glCanvas) DrawOn(glCanvas.get(), background);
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
    // The last recorded call of a function, or null.
    const testsupport::ScriptCall* LastCall(const std::string& function) const {
        for (auto it = page.script.calls.rbegin(); it != page.script.calls.rend(); ++it)
            if (it->function == function) return &*it;
        return nullptr;
    }

    const int kW;
    const int kH;
    testsupport::ElementPage page;
    std::unique_ptr<SliceCanvas> soft;
    std::unique_ptr<testsupport::HeadlessGL> gl;
    std::unique_ptr<CCanvas> glCanvas;
};

}  // namespace charttest
