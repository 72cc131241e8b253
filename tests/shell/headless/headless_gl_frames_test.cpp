// A long headless run on GL: nothing shows its frames, yet each one is ended
// as a window ends it, so the GL driver never holds the commands of many
// frames at once. The page moves a screenful of labels at every frame, so
// that every frame draws.
#include <gtest/gtest.h>

#include <string>

#include "platform/threads/hook.h"
#include "shell/headless/headless_runner.h"
#include "support/launcher_harness.h"
#include "support/native_memory.h"
#include "support/shell_home.h"

namespace {

const char kScript[] = R"LUA(
n = 0
function Move()
  n = n + 1
  local root = GetCurScene()
  for i = 0, 19 do SetSpriteRect(GetChildSprite(root, i), n % 2, i * 20, 240, 20) end
  SetTimer(1, 0, "Move")
end
SetTimer(1, 0, "Move")
)LUA";

std::string Page() {
    std::string labels;
    for (int i = 0; i < 20; ++i)
        labels += "<label rect=\"0," + std::to_string(i * 20) +
                  ",240,20\" text=\"a label of some length\" color=\"#ffffff\"/>";
    return "<root><header><script src=\"ORBITA:\\framework\\page.lua\"></script></header>"
           "<body name=\"page\" rect=\"0,0,240,400\">" + labels + "</body></root>";
}

constexpr int kEventFrame = 13;

// The most the process holds as a frame begins, read on the engine's thread.
struct FrameSamples {
    int64_t frames = 0;
    uint64_t most = 0;

    static int OnEvent(void* user, int code, int64_t, int64_t) {
        auto* self = static_cast<FrameSamples*>(user);
        if (code != kEventFrame) return 0;
        ++self->frames;
        const uint64_t now = testsupport::NativeBytesInUse();
        if (now > self->most) self->most = now;
        return 0;
    }
};

class HeadlessGlFrames : public ::testing::Test {
protected:
    testsupport::ShellHome shell_;
    testsupport::TempRoot dir_;
    LauncherOptions options_ = testsupport::HeadlessOptions(dir_, 240, 400);
};

TEST_F(HeadlessGlFrames, TheDriverNeverHoldsTheCommandsOfManyFrames) {
    options_.bundle = testsupport::MakeBundle(dir_, {{"vivozi.xml", Page()}, {"page.lua", kScript}});
    options_.device = LauncherDevice::kGL;
    options_.frames = 800;
    options_.screenshots.clear();
    FrameSamples samples;
    const uint64_t before = testsupport::NativeBytesInUse();
    HookEntry* hook = Hook_AddEvent(1000, FrameSamples::OnEvent, &samples);
    ASSERT_NE(hook, nullptr);
    HeadlessReport report;
    std::string error;
    EXPECT_EQ(Headless_Run(options_, &report, &error), 0) << error;
    Hook_RemoveEvent(hook);
    ASSERT_TRUE(report.glContext);
    ASSERT_GE(samples.frames, 800);
    // Every frame drew: the labels moved in each.
    EXPECT_GE(report.presented, 790);
    // The engine, its fonts and the labels' text pictures take a few
    // megabytes; a driver that kept every frame's commands until some queue
    // of its own filled took tens of megabytes more.
    const uint64_t most = samples.most > before ? samples.most - before : 0;
    EXPECT_LT(most, uint64_t{24} << 20) << "at most " << (most >> 20) << " MB held in the run";
}

}  // namespace
