// The launcher core run headless, with a frame painter taking the engine's
// frames: start-up in order, frames, input from a script, activity, rotation,
// exit, and screenshots of the shell's framebuffer.
#include "shell/start/launcher.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/port/port_request.h"
#include "platform/port/sys_info.h"
#include "platform/threads/hook.h"
#include "shell/headless/headless_runner.h"
#include "shell/pack/app_pack.h"
#include "shell/start/host_state.h"
#include "shell/window/overlay_views.h"
#include "support/event_recorder.h"
#include "support/image_compare.h"
#include "support/launcher_harness.h"
#include "support/shell_home.h"
#include "support/touch_recorder.h"

namespace {

using Events = std::vector<std::pair<int64_t, int64_t>>;

using Pointer = testsupport::PointerEvent;

class LauncherTest : public ::testing::Test {
protected:
    // Writes the script and runs the launcher with it.
    int Run(const std::string& script, HeadlessReport* report, std::string* error) {
        if (!script.empty()) {
            dir_.write("script.txt", script);
            options_.script = dir_.file("script.txt");
        }
        return Headless_Run(options_, report, error);
    }
    void ExpectShot(const std::string& name, const std::string& reference) {
        testsupport::RgbaImage image;
        std::string error;
        ASSERT_TRUE(testsupport::LoadPngRgba(dir_.file("shots/" + name), &image, &error)) << error;
        EXPECT_TRUE(testsupport::MatchesReference(reference, image.pixels.data(), image.width,
                                                  image.height, image.width * 4, 0));
    }

    testsupport::ShellHome shell_;  // puts the shell's state back afterwards
    testsupport::TempRoot dir_;
    LauncherOptions options_ = testsupport::HeadlessOptions(dir_);
    testsupport::FramePainter painter_;
};

}  // namespace

TEST_F(LauncherTest, HeadlessRunStartsInOrderAndShowsFrames) {
    options_.hasUrl = true;
    options_.url = "com.orbisoft.sample://hello%20there";
    testsupport::EventRecorder events;
    testsupport::TouchRecorder touches;
    HeadlessReport report;
    std::string error;
    ASSERT_EQ(Run("tick 5\n"
                  "shot early.png\n"
                  "tick 10\n"
                  "shot late/frame.png\n",
                  &report, &error),
              0)
        << error;
    EXPECT_EQ(report.frames, 15);
    EXPECT_EQ(report.presented, 15);
    EXPECT_EQ(painter_.frames(), 15 + 1);  // and the frame that stopped the engine
    EXPECT_FALSE(report.engineStopped);
    ASSERT_EQ(report.shots.size(), 2u);
    ExpectShot("early.png", "shell/stub_frame_red.png");
    ExpectShot("late/frame.png", "shell/stub_frame_green.png");

    // First run: the archive was copied, unpacked by the boot and emptied.
    const std::string root = options_.home + "/Documents/File";
    struct stat st;
    ASSERT_EQ(stat((root + "/framework.dat").c_str(), &st), 0);
    ASSERT_EQ(stat((root + "/bin.zip").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);

    // Started by a URL: its parameter, then event 266, then the network report.
    ASSERT_NE(Host_StartParam(), nullptr);
    EXPECT_EQ(*Host_StartParam(), "hello there");
    std::vector<int> order;
    for (const auto& e : events.events())
        if (e.code != 13) order.push_back(e.code);
    EXPECT_EQ(order, (std::vector<int>{266, 261, 261}));
    EXPECT_EQ(events.of(266), (Events{{1, 0}}));
    EXPECT_EQ(events.of(261), (Events{{7, 1}, {1, 0}}));
    EXPECT_EQ(events.of(13).size(), 16u);
    EXPECT_TRUE(touches.pointers.empty());
}

TEST_F(LauncherTest, ScriptInputReachesTheEngine) {
    testsupport::EventRecorder events;
    testsupport::TouchRecorder touches;
    HeadlessReport report;
    std::string error;
    ASSERT_EQ(Run("down 10 20\n"
                  "tick 40\n"    // 640 ms: a long press
                  "move 12 21\n"
                  "up 12 21\n"
                  "network cellular\n"
                  "rotate\n",
                  &report, &error),
              0)
        << error;
    EXPECT_EQ(touches.pointers,
              (std::vector<Pointer>{{5, 10, 20}, {8, 10, 20}, {7, 12, 21}, {6, 12, 21}}));
    ASSERT_EQ(touches.records.size(), 3u);  // the mouse is finger 0 too
    EXPECT_EQ(touches.records[0].kind, 5);
    EXPECT_EQ(touches.records[0].points[0].id, 0);
    EXPECT_EQ(events.of(261), (Events{{7, 1}, {1, 0}, {7, 0x10001}, {1, 0}}));
    EXPECT_EQ(events.of(259), (Events{{0, 0}}));  // the portrait canvas turned to landscape
    EXPECT_TRUE(events.of(266).empty());           // not started by a URL
}

namespace {

// A shell view of one white pixel over the canvas's top left 8 x 8 pixels.
class WhiteCorner : public OverlayView {
public:
    ~WhiteCorner() override { OverlayViews_Remove(this); }
    bool overlayShown() const override { return true; }
    OverlayFrame overlayFrame() const override { return {0, 0, 8, 8}; }
    bool overlayPicture(OverlayPicture* out) override {
        out->rgba = white_;
        out->width = out->height = 1;
        return true;
    }

private:
    uint8_t white_[4] = {255, 255, 255, 255};
};

}  // namespace

TEST_F(LauncherTest, ShellViewsAreInWhatIsPresentedNotInTheEnginesFrame) {
    WhiteCorner corner;
    OverlayViews_Add(&corner);
    HeadlessReport report;
    std::string error;
    ASSERT_EQ(Run("tick 2\nshot corner.png\n", &report, &error), 0) << error;
    testsupport::RgbaImage image;
    ASSERT_TRUE(testsupport::LoadPngRgba(dir_.file("shots/corner.png"), &image, &error)) << error;
    auto at = [&](int x, int y) {
        const uint8_t* p = &image.pixels[(static_cast<size_t>(y) * image.width + x) * 4];
        return std::vector<int>{p[0], p[1], p[2]};
    };
    EXPECT_EQ(at(0, 0), (std::vector<int>{255, 255, 255}));
    EXPECT_EQ(at(7, 7), (std::vector<int>{255, 255, 255}));
    // The painter's red rectangle around the view, its dark blue canvas below.
    EXPECT_EQ(at(8, 8), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ(at(40, 60), (std::vector<int>{0x10, 0x20, 0x40}));
    // The engine's own frame is what the painter drew: without the view.
    OverlayViews_Remove(&corner);
    ASSERT_EQ(Run("tick 2\nshot plain.png\n", &report, &error), 0) << error;
    ExpectShot("plain.png", "shell/stub_frame_red.png");
}

TEST_F(LauncherTest, PausedApplicationKeepsTickingButPresentsNothing) {
    testsupport::EventRecorder events;
    HeadlessReport report;
    std::string error;
    ASSERT_EQ(Run("tick 2\npause\ntick 3\nresume\ntick 2\n", &report, &error), 0) << error;
    EXPECT_EQ(report.frames, 7);
    EXPECT_EQ(painter_.frames(), 7 + 1);
    EXPECT_EQ(report.presented, 4);
    EXPECT_EQ(events.of(4), (Events{{0, 0}, {1, 0}}));
}

TEST_F(LauncherTest, RotationTheEngineAsksForResizesTheFramebuffer) {
    // An engine that follows the device: a turn to landscape asks for it.
    HookEntry* follower = Hook_AddEvent(1, [](void*, int code, int64_t a, int64_t) {
        if (code == 259) Sys_RotateScreen(a == 0 ? 0 : 1);
        return 0;
    }, nullptr);
    testsupport::EventRecorder events;
    HeadlessReport report;
    std::string error;
    int status = Run("tick 1\nrotate\ntick 1\nshot turned.png\n", &report, &error);
    Hook_RemoveEvent(follower);
    ASSERT_EQ(status, 0) << error;
    EXPECT_EQ(events.of(4), (Events{{11, 0}}));  // the surface changed
    testsupport::RgbaImage image;
    ASSERT_TRUE(testsupport::LoadPngRgba(dir_.file("shots/turned.png"), &image, &error)) << error;
    EXPECT_EQ(image.width, 64);
    EXPECT_EQ(image.height, 48);
}

TEST_F(LauncherTest, ExitRequestStopsTheEngineAndEndsTheRun) {
    HeadlessReport report;
    std::string error;
    ASSERT_EQ(Run("tick 3\nexit\ntick 5\n", &report, &error), 0) << error;
    EXPECT_TRUE(report.engineStopped);
    EXPECT_EQ(report.frames, 3);  // the stopping frame ends the run
    EXPECT_EQ(painter_.frames(), 4);
    EXPECT_EQ(Sys_IsExitRequested(), 0);  // taken down with the shell
}

TEST_F(LauncherTest, RunWithoutScriptShowsTheFirstAndLastFrame) {
    options_.frames = 12;
    HeadlessReport report;
    std::string error;
    ASSERT_EQ(Run("", &report, &error), 0) << error;
    EXPECT_EQ(report.frames, 12);
    ASSERT_EQ(report.shots.size(), 2u);
    ExpectShot("frame-0001.png", "shell/stub_frame_red.png");
    ExpectShot("frame-0012.png", "shell/stub_frame_green.png");
}

namespace {

std::vector<std::vector<int64_t>> g_sensed;
std::vector<int64_t> g_latitudes;

void Sensed(int64_t, int64_t kind, void*, int64_t x, int64_t y, int64_t z) {
    g_sensed.push_back({kind, x, y, z});
}

}  // namespace

TEST_F(LauncherTest, SensorsFromTheIioFolderAndFixesFromTheScript) {
    options_.iioRoot = dir_.file("iio");
    dir_.write("iio/iio:device3/in_accel_x_raw", "0\n");
    dir_.write("iio/iio:device3/in_accel_y_raw", "4903\n");
    dir_.write("iio/iio:device3/in_accel_z_raw", "-9806\n");
    dir_.write("iio/iio:device3/in_accel_scale", "0.001\n");  // m/s^2 a count
    g_sensed.clear();
    g_latitudes.clear();
    // A page that starts the accelerometer at its first frame and looks at
    // the last fix on every frame.
    HookEntry* page = Hook_AddEvent(1, [](void*, int code, int64_t, int64_t) {
        if (code != 13) return 0;
        if (!Sensor_GetSlot(0)) Sensor_Start(0, 0, nullptr, Sensed);
        if (const LocationFix* fix = Location_GetLastKnown()) g_latitudes.push_back(fix->latitude);
        return 0;
    }, nullptr);
    HeadlessReport report;
    std::string error;
    int status = Run("tick 10\nfix 39.9 116.4 5\ntick 1\n", &report, &error);
    Hook_RemoveEvent(page);
    ASSERT_EQ(status, 0) << error;
    // Polled every 100 ms over 160 ms of frames; the same reading is reported once.
    ASSERT_EQ(g_sensed.size(), 1u);
    EXPECT_EQ(g_sensed[0], (std::vector<int64_t>{0, 0, 4, -9}));  // tenths of g, truncated
    ASSERT_FALSE(g_latitudes.empty());
    EXPECT_EQ(g_latitudes.back(), 39900000);
}

TEST_F(LauncherTest, BadStartsAndBadScriptsAreRefused) {
    HeadlessReport report;
    std::string error;
    EXPECT_EQ(Run("tick\nfly away\n", &report, &error), 1);
    EXPECT_EQ(error, options_.script + ": line 2: unknown command \"fly\"");
    EXPECT_EQ(report.frames, 0);

    options_.screenshots.clear();
    EXPECT_EQ(Run("tick\nshot a.png\n", &report, &error), 1);
    EXPECT_EQ(error, options_.script + ": line 2: a screenshot needs --screenshots DIR");

    // A root whose drive folders would not fit the engine's paths is refused
    // at start, never cut.
    options_.script.clear();
    options_.home = dir_.file(std::string(230, 'h'));
    EXPECT_EQ(Run("", &report, &error), 1);
    EXPECT_NE(error.find("too long"), std::string::npos) << error;
    options_.home = "relative/home";
    EXPECT_EQ(Run("", &report, &error), 1);
    EXPECT_NE(error.find("absolute"), std::string::npos) << error;
}

namespace {

// The software device's pictures of the demo against the GL device's: edges
// of circles and of scaled pictures are rasterised differently (GL filters a
// scaled picture, the software device samples it), so a few pixels may
// differ by more than this per channel...
constexpr int kDeviceTolerance = 48;
// ...but no more than fifteen pixels in a thousand: at half size the start
// page scales eleven button pictures and the logo, and their edges make 1.4%
// of the canvas.
constexpr int64_t kDeviceDifferingPerMille = 15;

int64_t PixelsBeyond(const testsupport::RgbaImage& a, const testsupport::RgbaImage& b,
                     int tolerance) {
    int64_t count = 0;
    for (size_t i = 0; i + 3 < a.pixels.size() && i + 3 < b.pixels.size(); i += 4) {
        bool differs = false;
        for (size_t k = 0; k < 4; ++k)
            differs = differs || std::abs(int(a.pixels[i + k]) - int(b.pixels[i + k])) > tolerance;
        count += differs;
    }
    return count;
}

// The launcher with nothing but the real engine painting its frames.
class DemoLauncherTest : public ::testing::Test {
protected:
    int Run(const std::string& script, HeadlessReport* report, std::string* error) {
        dir_.write("script.txt", script);
        options_.script = dir_.file("script.txt");
        return Headless_Run(options_, report, error);
    }
    void ExpectShot(const std::string& name, const std::string& reference) {
        testsupport::RgbaImage image;
        std::string error;
        ASSERT_TRUE(testsupport::LoadPngRgba(dir_.file("shots/" + name), &image, &error)) << error;
        EXPECT_TRUE(testsupport::MatchesReference(reference, image.pixels.data(), image.width,
                                                  image.height, image.width * 4, 0));
    }

    // The demo's bundle, packed from apps/ as the build packs it.
    void PackDemo() {
        std::vector<AppPackEntry> framework, firstRun;
        std::string error;
        dir_.write("demo/.folder", "");
        const std::string apps = std::string(ENGINE_SOURCE_DIR) + "/apps";
        ASSERT_TRUE(AppPack_CollectFolder(apps + "/framework", "", &framework, &error)) << error;
        ASSERT_TRUE(AppPack_Write(dir_.file("demo/framework.dat"), framework, nullptr, &error))
            << error;
        ASSERT_TRUE(AppPack_CollectFolder(apps + "/firstrun", "", &firstRun, &error)) << error;
        firstRun.push_back({"framework.dat", dir_.file("demo/framework.dat")});
        ASSERT_TRUE(AppPack_Write(dir_.file("demo/zerith.zip"), firstRun, nullptr, &error)) << error;
        options_.bundle = dir_.file("demo/zerith.zip");
    }

    testsupport::ShellHome shell_;
    testsupport::TempRoot dir_;
    LauncherOptions options_ = testsupport::HeadlessOptions(dir_);
};

}  // namespace

// The demo application through the real engine: a tap on "Tap me" changes
// the counter and "Second page" slides the second page in.
TEST_F(DemoLauncherTest, TapAndPageChangeMatchReferences) {
    std::vector<AppPackEntry> framework, firstRun;
    std::string error;
    dir_.write("demo/.folder", "");
    const std::string apps = std::string(ENGINE_SOURCE_DIR) + "/apps";
    ASSERT_TRUE(AppPack_CollectFolder(apps + "/framework", "", &framework, &error)) << error;
    ASSERT_TRUE(AppPack_Write(dir_.file("demo/framework.dat"), framework, nullptr, &error)) << error;
    ASSERT_TRUE(AppPack_CollectFolder(apps + "/firstrun", "", &firstRun, &error)) << error;
    firstRun.push_back({"framework.dat", dir_.file("demo/framework.dat")});
    ASSERT_TRUE(AppPack_Write(dir_.file("demo/zerith.zip"), firstRun, nullptr, &error)) << error;
    options_.bundle = dir_.file("demo/zerith.zip");
    options_.width = 240;
    options_.height = 400;
    HeadlessReport report;
    ASSERT_EQ(Run("tick 5\nshot home.png\n"
                  "down 120 121\ntick 2\nup 120 121\ntick 5\nshot tapped.png\n"
                  "down 120 320\ntick 2\nup 120 320\ntick 10\nshot second.png\n",
                  &report, &error),
              0)
        << error;
    ExpectShot("home.png", "shell/demo_home.png");
    ExpectShot("tapped.png", "shell/demo_tapped.png");
    ExpectShot("second.png", "shell/demo_second.png");
}

// The same run on the software device: no GL context is made; the pictures
// are the software device's own references, and agree with the GL run's
// but for a few edge pixels.
TEST_F(DemoLauncherTest, SoftwareDeviceRunsWithoutGLAndShowsTheSamePictures) {
    PackDemo();
    options_.width = 240;
    options_.height = 400;
    options_.device = LauncherDevice::kSoftware;
    HeadlessReport report;
    std::string error;
    ASSERT_EQ(Run("tick 5\nshot home.png\n"
                  "down 120 121\ntick 2\nup 120 121\ntick 5\nshot tapped.png\n"
                  "down 120 320\ntick 2\nup 120 320\ntick 10\nshot second.png\n",
                  &report, &error),
              0)
        << error;
    EXPECT_FALSE(report.glContext);
    EXPECT_GT(report.presented, 0);
    for (const std::string shot : {"home", "tapped", "second"}) {
        ExpectShot(shot + ".png", "shell/demo_" + shot + "_soft.png");
        testsupport::RgbaImage soft, gl;
        ASSERT_TRUE(testsupport::LoadPngRgba(dir_.file("shots/" + shot + ".png"), &soft, &error))
            << error;
        ASSERT_TRUE(testsupport::LoadPngRgba(
            testsupport::ReferencePath("shell/demo_" + shot + ".png"), &gl, &error))
            << error;
        ASSERT_EQ(soft.width, gl.width);
        ASSERT_EQ(soft.height, gl.height);
        EXPECT_LE(PixelsBeyond(soft, gl, kDeviceTolerance) * 1000,
                  soft.width * soft.height * kDeviceDifferingPerMille)
            << shot;
    }
}
