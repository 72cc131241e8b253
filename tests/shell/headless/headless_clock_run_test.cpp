// A headless run shows pages a clock of its own that stands still within a
// frame (os.time, GetTickTime, timers), but os.clock measures work: a page
// that waits a moment on os.clock sees its wait end, as in a window, and the
// rest of its handler runs, instead of being cut after the whole budget with
// the time error.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "shell/headless/headless_runner.h"
#include "support/fake_clock.h"
#include "support/launcher_harness.h"
#include "support/shell_home.h"

namespace {

const char kPage[] =
    "<root><header><script src=\"ORBITA:\\framework\\page.lua\"></script></header>"
    "<body name=\"page\" rect=\"0,0,48,64\"/></root>";

const char kScript[] = R"LUA(
function report(text)
  local f = io.open("MODULE:\\report.txt", "a")
  f:write(tostring(text), "\n")
  f:close()
end
function Wait()
  local clock, tick, time = os.clock(), GetTickTime(), os.time()
  while os.clock() - clock < 0.05 do end
  report("waited " .. tostring(os.clock() - clock >= 0.05) .. ", the page's clock moved " ..
         (GetTickTime() - tick) .. " ms and " .. (os.time() - time) .. " s")
end
SetTimer(1, 20, "Wait")
)LUA";

TEST(HeadlessClock, AWaitOnOsClockEndsWhileThePagesClockStandsStill) {
    // The host's clock, which work is measured by, moves a millisecond at
    // every look: the wait takes fifty looks. A wait that never ends would
    // take the default budget's three thousand, and its handler would end
    // with the time error before it reports.
    testsupport::FakeClock clock;
    clock.stepPerRead(1000);
    testsupport::ShellHome shell;
    testsupport::TempRoot dir;
    LauncherOptions options = testsupport::HeadlessOptions(dir);
    options.scriptTimeMs = 0;  // the default budget, on the fake clock
    options.device = LauncherDevice::kSoftware;
    options.network = 0;
    options.bundle = testsupport::MakeBundle(dir, {{"vivozi.xml", kPage}, {"page.lua", kScript}});
    dir.write("input.txt", "tick 10\n");
    options.script = dir.file("input.txt");
    HeadlessReport report;
    std::string error;
    testing::internal::CaptureStderr();
    EXPECT_EQ(Headless_Run(options, &report, &error), 0) << error;
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("ran out of time"), std::string::npos) << err;
    const std::string path = "home/Documents/File/module/report.txt";
    EXPECT_EQ(dir.exists(path) ? dir.read(path) : std::string(),
              "waited true, the page's clock moved 0 ms and 0 s\n");
}

}  // namespace
