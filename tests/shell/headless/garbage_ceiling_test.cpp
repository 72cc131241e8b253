// A page whose script makes large texts and drops them at once, over and
// over, under a ceiling of 256 MB: what it keeps at any moment is well below
// the ceiling, while what it has made and dropped is three times over it. The
// ceiling collects the garbage before it refuses anything, so the page never
// meets "not enough memory".
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "shell/headless/headless_runner.h"
#include "support/launcher_harness.h"
#include "support/shell_home.h"

namespace {

const char kPrelude[] = R"LUA(
function report(text)
  local f = io.open("MODULE:\\report.txt", "a")
  f:write(tostring(text), "\n")
  f:close()
end
piece = string.rep("x", 1048576)
parts = {}
for i = 1, 60 do parts[i] = piece end
function Go()
  local ok, e = pcall(Churn)
  report(ok and "done" or ("failed: " .. tostring(e)))
end
SetTimer(1, 10, "Go")
)LUA";

const char kPage[] =
    "<root><header><script src=\"ORBITA:\\framework\\page.lua\"></script></header>"
    "<body name=\"page\" rect=\"0,0,240,400\"></body></root>";

class GarbageCeiling : public ::testing::Test {
protected:
    std::vector<std::string> Run(const std::string& churn) {
        options_.bundle =
            testsupport::MakeBundle(dir_, {{"vivozi.xml", kPage}, {"page.lua", kPrelude + churn}});
        home_ = "home" + std::to_string(++runs_);
        options_.home = dir_.file(home_);
        HeadlessReport run;
        std::string error;
        EXPECT_EQ(Headless_Run(options_, &run, &error), 0) << error;
        const std::string path = home_ + "/Documents/File/module/report.txt";
        const std::string text = dir_.exists(path) ? dir_.read(path) : std::string();
        std::vector<std::string> lines;
        lines = testsupport::TextLines(text);
        return lines;
    }

    int runs_ = 0;
    std::string home_;
    testsupport::ShellHome shell_;
    testsupport::TempRoot dir_;
    LauncherOptions options_ = testsupport::HeadlessOptions(dir_, 240, 400);
};

TEST_F(GarbageCeiling, APageThatDropsWhatItMakesNeverMeetsTheCeiling) {
    options_.scriptMemoryMb = 256;
    // Not a test of time: the churn takes what a busy machine needs.
    options_.scriptTimeMs = 600000;
    options_.network = 0;
    options_.frames = 20;
    // Each case makes and drops texts of 40 MB and more, three times the
    // ceiling in all, while it keeps at most about 130 MB at once (a text,
    // the block it is made in, the one before it).
    const struct {
        const char* name;
        const char* churn;
    } cases[] = {
        {"texts of 40 MB joined and dropped", R"LUA(
function Churn()
  for round = 1, 10 do local text = table.concat(parts, "", 1, 40) end
end
)LUA"},
        {"ever longer texts joined, each dropped for the next", R"LUA(
function Churn()
  for n = 20, 60, 5 do local text = table.concat(parts, "", 1, n) end
end
)LUA"},
        {"texts of 40 MB repeated and dropped", R"LUA(
function Churn()
  for round = 1, 10 do local text = string.rep(piece, 40) end
end
)LUA"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Run(c.churn), std::vector<std::string>{"done"});
    }
}

}  // namespace
