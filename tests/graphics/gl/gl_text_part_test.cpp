// Text pictures too large to keep whole on a GL device: only the part that
// shows is made and kept, it stays while its text moves less than a grid
// step against the clip, forty of them live side by side without pushing
// each other out, and what shows is what the software device draws and what
// the whole picture holds there.
#include <GLES/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "graphics/device/gfx_device.h"
#include "graphics/font/font.h"
#include "graphics/gl/gl_quad_batch.h"
#include "graphics/gl/gl_state.h"
#include "graphics/gl/text_texture_cache.h"
#include "graphics/core/app_ledger.h"
#include "platform/base/mem.h"
#include "support/fake_text_shell.h"
#include "support/gl_context.h"
#include "support/gl_device_pair.h"
#include "support/test_fonts.h"

namespace {

class GLTextPartTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gl_.ok()) << gl_.error();
        GLDevice_SetDefaultFramebuffer(gl_.framebuffer());
        device_ = Device_Create(kW, kH, kDeviceModeGL);
        ASSERT_NE(device_, nullptr);
        font_ = Font_Create(u"Sans", 10, 0);
        Device_SetFont(device_, font_);
        // As the machine's driver reports it.
        GLDevice_StateCache()->maxTextureSize = 16384;
    }
    void TearDown() override {
        GLDevice_ReleaseTextTextures();
        Device_Free(device_);
        Font_Free(font_);
    }
    // Draws the text at (x, y) within the clip, as a label does.
    void Draw(const std::u16string& text, int x, int y, int cx, int cy, int cw, int ch) {
        Device_SetClipRect(device_, cx, cy, cw, ch);
        Device_DrawText(device_, x, y, text.c_str(), -1, 0);
        Device_ResetClipRect(device_);
    }
    size_t Asked() const { return shell_.drawn.size() + shell_.parts.size(); }

    static constexpr int kW = 480, kH = 800;
    testsupport::HeadlessGL gl_{8, 8};
    testsupport::FakeTextShell shell_;
    GfxDevice* device_ = nullptr;
    PlatformFont* font_ = nullptr;
};

// Which pictures are kept whole: a full table of the largest of them fits
// the cache's bytes. A bent text is laid over its cylinder whole.
TEST_F(GLTextPartTest, PicturesPastTheWholeBoundAreMadeForThePartThatShows) {
    struct Case {
        const char* name;
        int unitWidth;
        int lineHeight;
        int units;
        bool bent;
        bool whole;
    };
    const std::vector<Case> cases = {
        {"a label's line", 6, 20, 20, false, true},
        {"as large as a whole picture may be", 16, 256, 16, false, true},
        {"a little larger", 16, 256, 17, false, false},
        {"a line in a huge font", 2400, 4800, 6, false, false},
        {"a large bent line", 16, 256, 17, true, true},
    };
    for (const Case& c : cases) {
        GLDevice_ReleaseTextTextures();
        GLDevice_StateCache()->maxTextureSize = 16384;
        shell_.drawn.clear();
        shell_.parts.clear();
        shell_.unitWidth = c.unitWidth;
        shell_.lineHeight = c.lineHeight;
        font_->lineHeight = 0;  // asked again
        if (c.bent) Device_SetTransformParams(device_, 0, 0, kW, kH, 0.5f);
        Draw(std::u16string(static_cast<size_t>(c.units), u'a'), -50, -30, 10, 10, 100, 40);
        Device_SetTransformParams(device_, 0, 0, 0, 0, 0);
        if (c.whole) {
            EXPECT_EQ(shell_.drawn.size(), 1u) << c.name;
            EXPECT_TRUE(shell_.parts.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(shell_.parts.size(), 1u) << c.name;
        EXPECT_TRUE(shell_.drawn.empty()) << c.name;
        // The clip (10, 10, 100, 40) lies at (60, 40, 100, 40) of the picture:
        // on the grid of 64 pixels, (0, 0) to (192, 128), within the picture.
        const testsupport::FakeTextShell::Part& p = shell_.parts[0];
        EXPECT_EQ(p.x, 0) << c.name;
        EXPECT_EQ(p.y, 0) << c.name;
        EXPECT_EQ(p.w, std::min(192, c.unitWidth * c.units)) << c.name;
        EXPECT_EQ(p.h, std::min(128, c.lineHeight)) << c.name;
    }
}

// A part is kept as any picture is: drawn again it is found, and it stays
// while its text moves less than a grid step against the clip (a label
// moved with its clip keeps it too); a new part is made only for what shows
// anew, and nothing for a text that does not show at all.
TEST_F(GLTextPartTest, APartStaysWhileWhatShowsStaysWithinIt) {
    shell_.unitWidth = 2400;
    shell_.lineHeight = 4800;
    const std::u16string text(200, u'W');
    Draw(text, 0, -2000, 0, 100, 480, 100);
    ASSERT_EQ(shell_.parts.size(), 1u);
    EXPECT_EQ(shell_.parts[0].x, 0);
    EXPECT_EQ(shell_.parts[0].y, 2048);  // rows 2100 to 2200 on the grid
    EXPECT_EQ(shell_.parts[0].w, 512);
    EXPECT_EQ(shell_.parts[0].h, 192);
    Draw(text, 0, -2000, 0, 100, 480, 100);
    Draw(text, 0, -2010, 0, 100, 480, 100);     // 10 rows up: rows 2110 to 2210
    Draw(text, -40, -1960, -40, 140, 480, 100);  // moved with its clip
    EXPECT_EQ(shell_.parts.size(), 1u);
    Draw(text, -900, -2000, 0, 100, 480, 100);  // further along the line
    ASSERT_EQ(shell_.parts.size(), 2u);
    EXPECT_EQ(shell_.parts[1].x, 896);
    EXPECT_EQ(shell_.parts[1].w, 512);
    Draw(text, 0, 200, 0, 100, 480, 100);       // below the clip
    Draw(text, 0, -5000, 0, 100, 480, 100);     // above it
    EXPECT_EQ(shell_.parts.size(), 2u);
    EXPECT_TRUE(shell_.drawn.empty());
}

// Forty labels of 200 letters at 4096 pixels, drawn frame after frame: each
// keeps the part of its picture that shows, so after the first frame no
// picture is made again (a whole picture of a few of their letters is tens of
// megabytes, and forty of them pushed each other out of the cache, each
// frame drawing every one again), and the kept parts stay within the cache.
TEST_F(GLTextPartTest, FortyLargeLabelsKeepTheirPartsFromFrameToFrame) {
    shell_.unitWidth = 2400;
    shell_.lineHeight = 4800;
    auto frame = [&] {
        for (int i = 0; i < 40; ++i) {
            const std::u16string text(200, static_cast<char16_t>(u'A' + i));
            Draw(text, 0, i * 20 - 2350, 0, i * 20, 480, 100);
        }
        GLDevice_FlushQuads();
    };
    frame();
    EXPECT_EQ(Asked(), 40u);
    for (int n = 0; n < 5; ++n) frame();
    EXPECT_EQ(Asked(), 40u);
    EXPECT_LE(GLDevice_TextTextureBytes(), uint64_t{40} * 512 * 192);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A text about to show is prepared whole when it is kept whole; a large one
// waits until it is drawn, when the part that shows is known.
TEST_F(GLTextPartTest, OnlyPicturesKeptWholeArePrepared) {
    shell_.unitWidth = 6;
    shell_.lineHeight = 20;
    Device_PrepareText(device_, 0, 0, u"a row", -1, 0);
    EXPECT_EQ(shell_.drawn.size(), 1u);
    shell_.unitWidth = 2400;
    shell_.lineHeight = 4800;
    font_->lineHeight = 0;  // asked again
    Device_PrepareText(device_, 0, 0, u"a huge row", -1, 0);
    EXPECT_EQ(Asked(), 1u);
}

// The part's charge is the part's: a huge text shows in an application whose
// ceiling a whole picture of one of its letters would pass.
TEST_F(GLTextPartTest, APartIsChargedAsPicturesAre) {
    const uint64_t ceiling = AppLedger_Ceiling();
    AppLedger_SetCeiling(uint64_t{4} << 20);
    AppLedger_SetCurrent("text-parts");
    const int32_t app = AppLedger_Current();
    shell_.unitWidth = 2400;
    shell_.lineHeight = 4800;
    {
        AppLedgerScope acting(app);
        Draw(u"WWW", 0, -2000, 0, 100, 480, 100);
        ASSERT_EQ(shell_.parts.size(), 1u);
        const uint64_t held = AppLedger_Bytes(app);
        EXPECT_GE(held, uint64_t{512} * 192);
        EXPECT_LT(held, uint64_t{512} * 192 + 1024);
    }
    GLDevice_ReleaseTextTextures();
    EXPECT_EQ(AppLedger_Bytes(app), 0u);
    AppLedger_SetCurrent(nullptr);
    AppLedger_SetCeiling(ceiling);
}

// What shows of a large text on GL is what the software device draws, and
// what the text's whole picture holds there: the font's own glyphs, too
// large to keep, cut by the clip at places off the part grid; a letter
// whose rows hold more than FreeType's renderer takes at once, cut by the
// clip, or whole in one part of its picture as it moves on a large surface;
// and a mark reaching over the letters beside it.
TEST(GLTextPartAgreement, ALargeTextShowsAlikeOnBothDevicesAndAsItsWholePicture) {
    testsupport::ScopedTestFonts fonts;
    struct Place {
        int x, y;
    };
    struct Case {
        int width, height;  // the surface
        int clipX, clipY, clipW, clipH;
        int size;
        std::u16string text;
        std::vector<Place> places;
    };
    const std::vector<Case> cases = {
        {160, 120, 9, 7, 131, 97, 300, u"gWjAV", {{-37, -91}, {-301, -150}, {5, -240}}},
        {160, 120, 9, 7, 131, 97, 2000, u"\u05DC",
         {{-300, -700}, {-40, -400}, {-880, -780}, {-480, -1350}}},
        {1024, 1536, 0, 0, 1024, 1536, 2000, u"\u05DC", {{-40, -390}, {-40, -300}, {-500, -390}}},
        // A mark over two letters (a double tilde) at 4097 pixels: it reaches
        // from its pen over the letter after it, and back over the one before.
        {160, 120, 95, 15, 255, 255, 4097, u"i\u0360x", {{-1147, -407}}},
        {160, 120, 95, 15, 255, 255, 4097, u"ii\u0360x", {{-1147, -407}}},
    };
    for (const Case& c : cases) {
        const int kW = c.width, kH = c.height;
        testsupport::GLDevicePair pair(kW, kH);
        ASSERT_TRUE(pair.ok()) << pair.error();
        PlatformFont* font = Font_Create(u"Sans", c.size, 0);
        ASSERT_NE(font, nullptr);
        const std::u16string& text = c.text;
        for (const Place& at : c.places) {
            GLDevice_ReleaseTextTextures();
            pair.Both([&](GfxDevice* d) {
                Device_ResetClipRect(d);
                Device_FillShape(d, 0, 0, kW, kH, 0x000000);
                Device_SetFont(d, font);
                Device_SetTextColor(d, 0xFFFFFF);
                Device_SetClipRect(d, c.clipX, c.clipY, c.clipW, c.clipH);
                Device_DrawText(d, at.x, at.y, text.c_str(), -1, 0);
                Device_ResetClipRect(d);
            });
            EXPECT_TRUE(pair.Agree(2)) << c.size << " at " << at.x << "," << at.y;

            // The whole picture, drawn white on black within the clip.
            int32_t w = 0, h = 0;
            AppCharge charge;
            MemPtr<uint8_t> whole(
                Device_RenderText(pair.soft(), text.c_str(), -1, 0, &w, &h, 0, &charge));
            ASSERT_NE(whole, nullptr);
            ASSERT_GT(static_cast<uint64_t>((w + 3) & ~3) * h, kTextPictureWholeBytes);
            const std::vector<uint8_t> gl = pair.GLPixels();
            int differing = 0, inked = 0;
            for (int y = 0; y < kH; ++y) {
                for (int x = 0; x < kW; ++x) {
                    const int px = x - at.x, py = y - at.y;
                    const bool inClip = x >= c.clipX && x < c.clipX + c.clipW && y >= c.clipY &&
                                        y < c.clipY + c.clipH;
                    const bool inPicture = px >= 0 && px < w && py >= 0 && py < h;
                    const int expected =
                        inClip && inPicture ? whole.get()[py * ((w + 3) & ~3) + px] : 0;
                    inked += expected > 0;
                    differing += std::abs(gl[(y * kW + x) * 4] - expected) > 2;
                }
            }
            EXPECT_GT(inked, 100) << c.size << " at " << at.x << "," << at.y;
            EXPECT_EQ(differing, 0) << c.size << " at " << at.x << "," << at.y;
        }
        Font_Free(font);
    }
}

}  // namespace
