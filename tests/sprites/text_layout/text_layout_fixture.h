#pragma once
// Shared set-up of the text layout tests: the image environment (root,
// image cache, fake clock), the repository's test font with the Chinese
// font behind it for the characters it lacks, an engine font pool, an
// owner element, and a software canvas that records every text drawn. The
// drawing fixture adds a GL canvas of the same size, where a headless GL
// context exists, and compares both with references in tests/ref/sprites/.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics/canvas/canvas.h"
#include "graphics/device/gfx_device.h"
#include "graphics/font/font_pool.h"
#include "graphics/gl/gl_state.h"
#include "graphics/pixmap/pixmap_pool.h"
#include "sprites/base/base_sprite.h"
#include "support/gl_context.h"
#include "support/image_compare.h"
#include "support/image_env.h"
#include "support/test_fonts.h"

namespace textlayouttest {

inline std::string ChineseFontPath() {
    return "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
}

// A canvas that records each text it draws (with the device's text colour)
// and then draws it.
class RecordingCanvas : public CCanvas {
public:
    struct Text {
        int32_t x;
        int32_t y;
        std::u16string text;
        uint32_t color;
        int32_t extra;
    };
    explicit RecordingCanvas(CEngineState* engine) : CCanvas(engine) {}
    void DrawText(int32_t x, int32_t y, const WChar* text, int64_t length,
                  int32_t extraWidth) override {
        int64_t n = 0;
        while (text && (length < 0 || n < length) && text[n]) ++n;
        texts.push_back({x, y, std::u16string(text ? text : u"", static_cast<size_t>(n)),
                         Device_GetTextColor(GetDevice()), extraWidth});
        CCanvas::DrawText(x, y, text, length, extraWidth);
    }
    std::vector<Text> texts;
};

class TextLayoutTest : public ::testing::Test {
protected:
    static constexpr int kW = 96;
    static constexpr int kH = 80;

    TextLayoutTest()
        : fonts({testsupport::TestFontPath(), ChineseFontPath()}), recorder(&env.state) {
        env.state.m_fontPool = &pool;
        env.state.m_screenRect = CanvasRect{0, 0, kW, kH};
        owner = new CBaseSprite(&env.state);
        owner->AllocHandlerSlots();
        owner->m_rect = CanvasRect{0, 0, kW, kH};
        recorder.Create(kW, kH, kDeviceModeSoftware);
    }
    ~TextLayoutTest() override {
        delete owner;
        env.state.m_pixmapPool->Clear();
        env.state.m_fontPool = nullptr;
    }

    // The font every layout here uses: 12 pixels, page scale ignored.
    CFontHandle* Font() { return pool.GetFont(u"Sans", 12, 0, 0, 0); }
    int64_t Width(const std::u16string& text) {
        return Font()->MeasureText(text.c_str(), static_cast<int64_t>(text.size()));
    }
    // The units measured one by one, as the rich-text layout measures them.
    int64_t UnitsWidth(const std::u16string& text) {
        int64_t w = 0;
        for (char16_t c : text) w += Font()->MeasureText(&c, 1);
        return w;
    }
    int64_t Height() { return Font()->GetHeight(); }

    testsupport::ImageEnv env;
    testsupport::ScopedTestFonts fonts;
    CFontPool pool{nullptr};
    CBaseSprite* owner = nullptr;
    RecordingCanvas recorder;
};

// The same on a software canvas and, where GL is there, a GL canvas.
class TextDrawTest : public TextLayoutTest {
protected:
    void SetUp() override {
        soft = std::make_unique<CCanvas>(&env.state);
        ASSERT_EQ(soft->Create(kW, kH, kDeviceModeSoftware), 1);
        gl = std::make_unique<testsupport::HeadlessGL>(kW, kH);
        if (gl->ok()) {
            GLDevice_SetDefaultFramebuffer(gl->framebuffer());
            glCanvas = std::make_unique<CCanvas>(&env.state);
            if (glCanvas->Create(kW, kH, kDeviceModeGL) != 1) glCanvas.reset();
        }
    }
    void TearDown() override {
        // Textures go while their context lives.
        env.state.m_pixmapPool->Clear();
        glCanvas.reset();
        gl.reset();
        soft.reset();
    }

    // Clears every canvas to the background and runs the drawing on each.
    template <class Paint>
    void Draw(Paint paint, uint32_t background = 0xFFF0F0F0) {
        for (CCanvas* canvas : {soft.get(), glCanvas.get()}) {
            if (!canvas) continue;
            canvas->m_alpha = 255;
            canvas->ResetClip();
            canvas->ClearRect(0, 0, kW, kH);
            canvas->FillRect(0, 0, kW, kH, background);
            paint(canvas);
        }
    }
    std::vector<uint8_t> SoftPixels() const {
        const GfxDevice* d = soft->GetDevice();
        return std::vector<uint8_t>(d->pixels, d->pixels + kW * kH * 4);
    }
    // Each canvas against its own reference (<name>_soft.png, <name>_gl.png).
    ::testing::AssertionResult Matches(const std::string& name, int glTolerance = 2) const {
        const std::vector<uint8_t> s = SoftPixels();
        ::testing::AssertionResult softMatch = testsupport::MatchesReference(
            "sprites/" + name + "_soft.png", s.data(), kW, kH, kW * 4, 0);
        if (!softMatch || !glCanvas) return softMatch;
        const std::vector<uint8_t> g = gl->ReadRGBA();
        ::testing::AssertionResult glMatch = testsupport::MatchesReference(
            "sprites/" + name + "_gl.png", g.data(), kW, kH, kW * 4, glTolerance);
        if (!glMatch) return glMatch;
        // The saved pictures only hold each device to what it drew before; the
        // GL drawing must also agree with the software one, edges a pixel or two
        // apart and samples one step apart allowed.
        return testsupport::GLAgreesWithSoft(g.data(), kW * 4, s.data(), kW * 4, kW, kH, 24, 2,
                                             kW * kH / 25);
    }

    std::unique_ptr<CCanvas> soft;
    std::unique_ptr<testsupport::HeadlessGL> gl;
    std::unique_ptr<CCanvas> glCanvas;
};

}  // namespace textlayouttest
