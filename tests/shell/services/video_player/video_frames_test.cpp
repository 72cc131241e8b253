// Frames of the movie player drawn by a page's video surface through the
// player's frame hook: a frame across the surface's orientation is shown
// turned a quarter clockwise, as the full-screen view shows it, and keeps
// its proportions; a frame of the surface's orientation is shown as it is.
#include "shell/services/video_player/video_frames.h"

#include <glib.h>

#include <vector>

#include "sprites_ext/special_fixture.h"
#include "sprites_ext/video_surface/sprite_surface.h"
#include "sprites_ext/video_surface/surface_frame.h"

namespace {

using specialtest::SpecialFixture;

constexpr uint32_t kWhite = 0xFFFFFFFFu, kGreen = 0xFF00FF00u, kBlack = 0xFF000000u;

class VideoFramesTest : public SpecialFixture {
protected:
    void TearDown() override {
        frames_.reset();
        SpriteSurface_SetFrameHook(previous_);
        // The redraw requests the frames queued for the main thread.
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        SpecialFixture::TearDown();
    }
    // A frame of width x height whose left half is white and right half
    // green, taken as the player takes a decoded one.
    void TakeFrame(int width, int height) {
        std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
                const bool left = x < width / 2;
                p[0] = left ? 255 : 0;
                p[1] = 255;
                p[2] = left ? 255 : 0;
                p[3] = 255;
            }
        }
        frames_->takeFrame(rgba.data(), width, height, width * 4);
    }

    SurfaceFrameHook previous_ = SpriteSurface_SetFrameHook(nullptr);
    std::unique_ptr<VideoFrames> frames_ = std::make_unique<VideoFrames>();
};

}  // namespace

TEST_F(VideoFramesTest, AFrameAcrossTheSurfaceIsTurnedAndKeepsItsProportions) {
    struct Case {
        const char* rect;
        int frameWidth, frameHeight;
        // Points (relative to the surface) and the colour each must show.
        std::vector<std::pair<std::pair<int, int>, uint32_t>> points;
    } cases[] = {
        // A landscape frame in a portrait surface: its left half is the top.
        {"0,0,20,40", 8, 4, {{{5, 5}, kWhite}, {{15, 15}, kWhite}, {{5, 25}, kGreen},
                             {{15, 35}, kGreen}}},
        // A portrait frame in a landscape surface: its left half is the top
        // too (turned the same way).
        {"0,0,40,20", 4, 8, {{{5, 5}, kWhite}, {{35, 5}, kWhite}, {{5, 15}, kGreen},
                             {{35, 15}, kGreen}}},
        // Landscape in landscape: as it is, left white, right green.
        {"0,0,40,20", 8, 4, {{{5, 5}, kWhite}, {{5, 15}, kWhite}, {{35, 5}, kGreen},
                             {{35, 15}, kGreen}}},
        // A landscape frame twice as wide as tall in a 40 x 50 portrait
        // surface: turned it is 25 wide at the full height, with black bars
        // of 7 and 8 pixels beside it.
        {"0,0,40,50", 8, 4, {{{3, 25}, kBlack}, {{36, 25}, kBlack}, {{10, 10}, kWhite},
                             {{19, 40}, kGreen}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rect);
        CBaseSprite* surface = Add(CSpriteSurface::Create, {{"rect", c.rect}});
        TakeFrame(c.frameWidth, c.frameHeight);
        // The first draw of a surface is black; the next shows the frame.
        Draw();
        Draw();
        for (const auto& point : c.points) {
            SCOPED_TRACE(::testing::Message() << point.first.first << "," << point.first.second);
            EXPECT_EQ(SoftAt(point.first.first, point.first.second), point.second);
        }
        page.root()->RemoveChild(surface);
        delete surface;
    }
}
