// The movie player with GStreamer: a red movie made on the spot plays into a
// page's video surface and, in full screen, over the whole canvas; the
// component's status codes follow playing, pausing, seeking and the end;
// seeks outside the movie do nothing; an unplayable file ends quietly; a
// release stops the movie.
#include "shell/services/video_player/video_player.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "components/media_player/media_player.h"
#include "platform/component/component.h"
#include "platform/port/objc_bridge.h"
#include "platform/port/sys_info.h"
#include "shell/bridge/objc_device.h"
#include "shell/bridge/objc_player.h"
#include "shell/services/video_player/video_frames.h"
#include "shell/window/overlay_views.h"
#include "sprites_ext/special_fixture.h"
#include "sprites_ext/video_surface/sprite_surface.h"
#include "support/fake_geoclue.h"
#include "support/vfs_root.h"

namespace {

using specialtest::SpecialFixture;

// Waits for the event (the limit only ends a hang).
bool Until(const std::function<bool()>& done, int timeoutMs = testsupport::kDesktopServiceWaitMs) {
    return testsupport::IterateGLibUntil(
        [](void* data) { return (*static_cast<const std::function<bool()>*>(data))(); },
        const_cast<std::function<bool()>*>(&done), timeoutMs);
}

bool Reddish(uint32_t argb) {
    // Motion JPEG keeps red within a few steps: (237, 14, 13) here.
    return ((argb >> 16) & 0xFF) > 200 && ((argb >> 8) & 0xFF) < 40 && (argb & 0xFF) < 40;
}

class VideoPlayerTest : public SpecialFixture {
protected:
    void SetUp() override {
        SpecialFixture::SetUp();
        if (!VideoPlayer::canPlay()) GTEST_SKIP() << "GStreamer cannot play movies here";
        const std::string movie = root_.file("movies/a.mp4");
        root_.write("movies/bad.mp4", "this is no movie");
        // Three seconds of red. Motion JPEG in a QuickTime container: the
        // MPEG-4 encoder of gstreamer1.0-libav here leaves its frames without
        // times, and such a movie lasts one frame.
        if (testsupport::RunCommand(
                "gst-launch-1.0 -q videotestsrc num-buffers=90 pattern=solid-color "
                "foreground-color=0xffff0000 ! video/x-raw,width=64,height=48,framerate=30/1 ! "
                "jpegenc ! qtmux ! filesink location=" +
                movie + " >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "gst-launch-1.0 with jpegenc (gstreamer1.0-tools, -plugins-good) "
                            "is missing";
        VideoPlayer::setAudioSink("fakesink");
        ObjCBridge bridge = ObjC();
        bridge.player_create = objC_player_create;
        bridge.openVideoPlayer = objC_openVideoPlayer;
        bridge.player_release = objC_player_release;
        bridge.player_play = objC_player_play;
        bridge.player_pause = objC_player_pause;
        bridge.player_stop = objC_player_stop;
        bridge.player_seek = objC_player_seek;
        bridge.player_move = objC_player_move;
        bridge.player_fullscreen = objC_player_fullscreen;
        bridge.player_getCurTime = objC_player_getCurTime;
        bridge.player_getTotalTime = objC_player_getTotalTime;
        bridge.player_getStatus = objC_player_getStatus;
        bridge.GetSysVolume = objC_GetSysVolume;
        bridge.SetSysVolume = objC_SetSysVolume;
        bridge.GetScreenWidth = [] { return 32; };
        bridge.GetScreenHeight = [] { return 48; };
        ObjC_Install(bridge);
        ASSERT_EQ(Component_Init(), 1);
        ASSERT_EQ(RegisterMediaPlayerComponent(), 1);
        ASSERT_EQ(Component_CreateObject(u"mediaplayer", nullptr, &player_), 1);
    }
    void TearDown() override {
        if (player_) Component_ReleaseObject(player_);
        objC_player_release();
        Component_Shutdown();
        SpecialFixture::TearDown();
    }

    int64_t Call(const char16_t* method, std::vector<_tagVARIANT> args = {}) {
        int64_t id = -1;
        if (!Component_GetIDsOfNames(player_, method, 1, &id) || id < 0) return -100;
        _tagDISPPARAMS params{static_cast<int64_t>(args.size()),
                              args.empty() ? nullptr : args.data()};
        _tagVARIANT result;
        Variant_Clear(&result);
        Component_Invoke(player_, id, &params, &result);
        return result.llVal;
    }
    static _tagVARIANT Long(int64_t v) {
        _tagVARIANT x;
        Variant_SetLong(&x, v);
        return x;
    }
    static _tagVARIANT Wide(const char16_t* text) {
        _tagVARIANT x;
        Variant_SetWStr(&x, text);
        return x;
    }
    int64_t Status() { return Call(u"GetStatus", {Long(0)}); }
    bool StatusBecomes(int64_t code) {
        return Until([&] { return Status() == code; });
    }

    testsupport::VfsRoot root_;
    CToy* player_ = nullptr;
};

}  // namespace

TEST_F(VideoPlayerTest, AMoviePlaysIntoTheSurfaceAndItsStatusFollowsIt) {
    Add(CSpriteSurface::Create, {{"rect", "8,8,40,30"}});
    EXPECT_EQ(Status(), 0);  // nothing opened yet
    EXPECT_EQ(Call(u"Create", {Long(8), Long(8), Long(40), Long(30)}), 1);
    EXPECT_EQ(Call(u"Open", {Wide(u"movies\\a.mp4"), Long(0), Long(0), Long(0)}), 1);
    ASSERT_TRUE(StatusBecomes(4)) << "the movie never played";
    VideoPlayer* video = VideoPlayer::existingInstance();
    ASSERT_NE(video, nullptr);
    ASSERT_TRUE(Until([&] { return video->frames()->framesTaken() > 0; }));
    // The first draw of a surface is black; the next shows the frame.
    Draw();
    Draw();
    EXPECT_TRUE(Reddish(SoftAt(28, 23))) << std::hex << SoftAt(28, 23);
    EXPECT_EQ(SoftAt(4, 4), 0xFF404040u);
    EXPECT_EQ(Call(u"GetTotalTime"), 3);

    // Seeks outside 1 .. the movie's whole seconds do nothing.
    for (int64_t seconds : {0, -1, 9}) {
        EXPECT_EQ(Call(u"Seek", {Long(seconds)}), 1);
        EXPECT_EQ(Status(), 4) << seconds;
    }
    EXPECT_EQ(Call(u"Pause", {Long(0)}), 1);
    EXPECT_EQ(Status(), 5);
    // Paused, a seek lands on the second asked for (every frame of this
    // movie is a key frame, 1/30 s apart); one outside the movie leaves the
    // position where it was.
    EXPECT_EQ(Call(u"Seek", {Long(1)}), 1);
    const auto atOneSecond = [] { return std::fabs(objC_player_getCurTime() - 1.0) <= 1.0 / 30; };
    ASSERT_TRUE(Until(atOneSecond)) << "the seek landed at " << objC_player_getCurTime();
    EXPECT_EQ(Call(u"GetCurTime"), 1);
    ASSERT_TRUE(StatusBecomes(5));
    EXPECT_EQ(Call(u"Seek", {Long(9)}), 1);
    EXPECT_EQ(Status(), 5);
    EXPECT_NEAR(objC_player_getCurTime(), 1.0, 1.0 / 30);
    EXPECT_EQ(Call(u"Play"), 1);
    EXPECT_EQ(Status(), 4);

    // Near the end, the movie finishes: 7, and 7 again until the next Open.
    EXPECT_EQ(Call(u"Seek", {Long(2)}), 1);
    EXPECT_EQ(Status(), 3);
    ASSERT_TRUE(StatusBecomes(7)) << "the movie never ended";
    EXPECT_FALSE(video->hasMovie());
    EXPECT_EQ(Status(), 7);
    EXPECT_EQ(Call(u"Open", {Wide(u"movies/a.mp4")}), 1);
    EXPECT_NE(Status(), 7);
    ASSERT_TRUE(StatusBecomes(4));

    // Released, the movie stops.
    EXPECT_EQ(Call(u"Release"), 1);
    EXPECT_FALSE(video->hasMovie());
}

// The system volume a page sets is what the movie plays at: a movie opened
// later takes it, one playing follows it.
TEST_F(VideoPlayerTest, TheSystemVolumeIsWhatTheMoviePlaysAt) {
    EXPECT_EQ(Sys_SetVolume(40), 1);
    EXPECT_EQ(Call(u"Create", {Long(8), Long(8), Long(40), Long(30)}), 1);
    EXPECT_EQ(Call(u"Open", {Wide(u"movies\\a.mp4"), Long(0), Long(0), Long(0)}), 1);
    VideoPlayer* video = VideoPlayer::existingInstance();
    ASSERT_NE(video, nullptr);
    ASSERT_TRUE(video->hasMovie());
    EXPECT_DOUBLE_EQ(video->pipelineVolume(), 0.4);
    EXPECT_EQ(Sys_SetVolume(75), 1);
    EXPECT_DOUBLE_EQ(video->pipelineVolume(), 0.75);
    EXPECT_EQ(Sys_SetVolume(0), 1);
    EXPECT_DOUBLE_EQ(video->pipelineVolume(), 0.0);
    EXPECT_EQ(Sys_GetVolume(), 0);
}

TEST_F(VideoPlayerTest, FullScreenShowsTheMovieOverTheWholeCanvas) {
    EXPECT_EQ(Call(u"Create", {Long(0), Long(0), Long(10), Long(10)}), 1);
    EXPECT_EQ(Call(u"FullScreen", {Long(1)}), 1);
    EXPECT_EQ(Call(u"Open", {Wide(u"movies/a.mp4")}), 1);
    ASSERT_TRUE(StatusBecomes(4));
    std::vector<uint8_t> canvas(32 * 48 * 4, 0);
    auto composed = [&] {
        canvas.assign(canvas.size(), 0);
        OverlayViews_Compose(canvas.data(), 32, 48);
        const uint8_t* p = &canvas[(24 * 32 + 16) * 4];
        return p[0] > 200 && p[1] < 40 && p[2] < 40;
    };
    ASSERT_TRUE(Until(composed)) << "no frame over the canvas";
    // A 64 x 48 movie turned a quarter fills 32 x 43 of the canvas: black bars
    // above and below.
    EXPECT_EQ(canvas[(0 * 32 + 16) * 4], 0);
    EXPECT_EQ(canvas[(47 * 32 + 16) * 4], 0);
    EXPECT_EQ(Call(u"FullScreen", {Long(0)}), 1);
    canvas.assign(canvas.size(), 7);
    OverlayViews_Compose(canvas.data(), 32, 48);
    EXPECT_EQ(canvas[(24 * 32 + 16) * 4], 7);
}

TEST_F(VideoPlayerTest, AnUnplayableFileEndsQuietly) {
    EXPECT_EQ(Call(u"Create", {Long(0), Long(0), Long(10), Long(10)}), 1);
    EXPECT_EQ(Call(u"Open", {Wide(u"movies/bad.mp4")}), 1);
    VideoPlayer* video = VideoPlayer::existingInstance();
    ASSERT_NE(video, nullptr);
    ASSERT_TRUE(Until([&] { return !video->hasMovie(); }));
    EXPECT_EQ(Status(), 0);
    EXPECT_EQ(Call(u"GetTotalTime"), 0);
    // A file that is not there either.
    EXPECT_EQ(Call(u"Open", {Wide(u"movies/none.mp4")}), 1);
    ASSERT_TRUE(Until([&] { return !video->hasMovie(); }));
    EXPECT_EQ(Status(), 0);
}
