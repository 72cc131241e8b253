// A headless run on its own clock waits between two frames for every SVG
// drawing asked so far: the workers draw them side by side, so a frame
// waits about as long as its slowest drawing, not their sum.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "graphics/codec/svg_worker_client.h"
#include "shell/headless/headless_runner.h"
#include "support/fake_clock.h"
#include "support/frame_watch.h"
#include "support/launcher_harness.h"
#include "support/shell_home.h"

namespace {

// Ten documents the renderer draws for longer than the CPU time a request
// is given (each runs out of it, ending its worker, is asked again after a
// quiet frame, runs out again and fails), on the run's own clock with at
// most five workers: the requests the run waits for are served side by
// side. The time they were served, summed, is at least one and a half
// times the time the run waited for them (some two and a half times: five
// at once, each worker started again after each), and five were served at
// once. It is a count of what
// overlaps, not of how fast: a busy machine slows every request alike.
// Before, one worker drew them one after another: the run waited their sum
// and their workers' starts besides (the sum two thirds of the wait).
TEST(SvgSideBySide, HeavyDrawingsOnTheRunsClockAreWaitedForSideBySide) {
    testsupport::ShellHome shell;
    testsupport::TempRoot dir;
    const SvgWorkerLimits before = SvgWorker_GetLimits();
    constexpr int kHeavy = 10;
    std::map<std::string, std::string> files;
    std::string body;
    for (int i = 0; i < kHeavy; ++i) {
        const std::string name = "h" + std::to_string(i) + ".svg";
        files[name] =
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"48\" height=\"48\"><filter "
            "id=\"t\"><feTurbulence baseFrequency=\"0.0" + std::to_string(i + 10) +
            "\" numOctaves=\"100000\"/></filter><rect width=\"48\" height=\"48\" "
            "filter=\"url(#t)\"/></svg>";
        body += "<image rect=\"" + std::to_string(i % 5 * 48) + "," + std::to_string(i / 5 * 48) +
                ",48,48\" src=\"ORBITA:\\framework\\" + name + "\"/>";
    }
    files["vivozi.xml"] =
        "<root><body name=\"page\" rect=\"0,0,240,400\">" + body + "</body></root>";
    SvgWorker_Stop();
    SvgWorkerLimits limits = before;
    limits.cpuMs = 300;
    limits.workers = 5;
    SvgWorker_SetLimits(limits);
    LauncherOptions options = testsupport::HeadlessOptions(dir, 240, 400);
    options.bundle = testsupport::MakeBundle(dir, files);
    options.scriptTimeMs = 1000;
    options.scriptMemoryMb = 128;
    dir.write("input.txt", "tick 2000\n");
    options.script = dir.file("input.txt");
    const SvgWorkerCounts first = SvgWorker_GetCounts();
    SvgWorkerCounts last = first;
    int64_t quiet = 0;
    HeadlessReport report;
    std::string error;
    bool met = false;
    {
        testsupport::FakeClock clock;
        clock.stepPerRead(100);
        testsupport::FrameWatch watch(
            [&] {
                const SvgWorkerCounts now = SvgWorker_GetCounts();
                quiet = now.requests == last.requests && now.waiting == 0 ? quiet + 1 : 0;
                last = now;
                // A measure, a drawing and its second try each, and settled.
                return now.requests - first.requests >= 3 * kHeavy && quiet >= 3;
            },
            1);
        EXPECT_EQ(Headless_Run(options, &report, &error), 0) << error;
        met = watch.met();
    }
    SvgWorker_SetLimits(before);
    ASSERT_TRUE(met) << "the drawings did not all fail for time";
    EXPECT_EQ(last.requests - first.requests, 3 * kHeavy);
    EXPECT_GE(last.mostServing, 5) << "drawn one after another";
    const int64_t served = last.servedMs - first.servedMs;
    const int64_t waited = last.waitedAllMs - first.waitedAllMs;
    ASSERT_GT(waited, 0);
    EXPECT_GE(2 * served, 3 * waited) << "served " << served << " ms, waited " << waited << " ms";
    const std::string log = dir.exists("home/Documents/File/module/Vestrel.log")
                                ? dir.read("home/Documents/File/module/Vestrel.log")
                                : std::string();
    int told = 0;
    for (const std::string& line : testsupport::TextLines(log))
        told += line.find("ran out of its CPU time") != std::string::npos;
    EXPECT_EQ(told, kHeavy) << log;
}

}  // namespace
