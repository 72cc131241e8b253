// Pages that meet the same error over and over: navigations in a loop to
// pages that do not exist or whose markup does not parse, and a timer whose
// handler fails at every frame. The host's log tells each error once, by
// its file, however often the page meets it, and the page goes on.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "shell/headless/headless_runner.h"
#include "support/launcher_harness.h"
#include "support/shell_home.h"

namespace {

// Each case's script is put after this prelude: report appends a line to report.txt in the module
// folder, and timer 2 writes "later" after 1000 ms, so a case's lines end with "later" only if the
// page still runs its timers after meeting its errors.
const char kPrelude[] = R"LUA(
function report(text)
  local f = io.open("MODULE:\\report.txt", "a")
  f:write(tostring(text), "\n")
  f:close()
end
function Later() report("later") end
SetTimer(2, 1000, "Later")
)LUA";

// The start page of every case; its header runs page.lua, which Run builds from kPrelude followed
// by the case's script.
const char kPage[] =
    "<root><header><script src=\"ORBITA:\\framework\\page.lua\"></script></header>"
    "<body name=\"page\" rect=\"0,0,240,400\"></body></root>";

class RepeatedErrors : public ::testing::Test {
protected:
    // What one run left behind: the lines report wrote and the text of the host's log, each empty
    // when its file was never written.
    struct Outcome {
        std::vector<std::string> lines;
        std::string log;
    };

    // Each call makes a new bundle and a fresh home folder (home1, home2, ...), so neither
    // report.txt nor Vestrel.log holds lines from an earlier case; broken.xml stops inside its
    // rect attribute, so its markup cannot parse.
    Outcome Run(const std::string& script) {
        options_.bundle = testsupport::MakeBundle(
            dir_, {{"vivozi.xml", kPage},
                   {"page.lua", kPrelude + script},
                   {"broken.xml", "<root><body name=\"broken\" rect=\"0,0"}});
        home_ = "home" + std::to_string(++runs_);
        options_.home = dir_.file(home_);
        // The run is capped at 90 frames, and the case's errors and its "later" must both come
        // within that cap.
        options_.frames = 90;
        HeadlessReport report;
        std::string error;
        EXPECT_EQ(Headless_Run(options_, &report, &error), 0) << error;
        Outcome outcome;
        const std::string path = home_ + "/Documents/File/module/report.txt";
        const std::string text = dir_.exists(path) ? dir_.read(path) : std::string();
        outcome.lines = testsupport::TextLines(text);
        const std::string log = home_ + "/Documents/File/module/Vestrel.log";
        outcome.log = dir_.exists(log) ? dir_.read(log) : std::string();
        return outcome;
    }

    // Counts every place text occurs in log, overlapping ones included, since each search starts
    // one character past the last match: "aa" in "aaa" counts 2.
    static int Count(const std::string& log, const std::string& text) {
        int n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    }

    int runs_ = 0;
    std::string home_;
    testsupport::ShellHome shell_;
    testsupport::TempRoot dir_;
    LauncherOptions options_ = testsupport::HeadlessOptions(dir_, 240, 400);
};

TEST_F(RepeatedErrors, EachErrorIsToldOnceHoweverOftenThePageMeetsIt) {
    struct Case {
        const char* name;
        std::string script;
        std::vector<std::string> reported;
        // Texts of the log and how many times each is in it.
        std::map<std::string, int> logged;
    };
    // In the first case i % 16 names 16 pages, n0 to n15, so 20,000 refusals must leave the shared
    // text exactly 16 times, once for each file. In the third, Fail sets timer 1 again at 0 ms
    // until failed reaches 50 and raises its error every time, yet that error is expected in the
    // log only once.
    const std::vector<Case> cases = {
        {"20,000 navigations to 16 pages that do not exist",
         R"LUA(
function Loop()
  local refused = 0
  for i = 1, 20000 do
    if LoadScene("ORBITA:\\framework\\n" .. i % 16 .. ".xml") == 0 then refused = refused + 1 end
  end
  report("refused " .. refused)
end
SetTimer(1, 10, "Loop")
)LUA",
         {"refused 20000", "later"},
         {{"the page does not exist", 16},
          {"ORBITA:\\framework\\n0.xml: the page does not exist", 1},
          {"ORBITA:\\framework\\n15.xml: the page does not exist", 1}}},
        {"5,000 navigations to a page whose markup does not parse",
         R"LUA(
function Loop()
  local refused = 0
  for i = 1, 5000 do
    if LoadScene("ORBITA:\\framework\\broken.xml") == 0 then refused = refused + 1 end
  end
  report("refused " .. refused)
end
SetTimer(1, 10, "Loop")
)LUA",
         {"refused 5000", "later"},
         {{"ORBITA:\\framework\\broken.xml:1: the page's markup does not parse", 1}}},
        {"a timer whose handler fails at every frame",
         R"LUA(
failed = 0
function Fail()
  failed = failed + 1
  if failed < 50 then SetTimer(1, 0, "Fail") else report("failed " .. failed) end
  error("the same mistake")
end
SetTimer(1, 10, "Fail")
)LUA",
         {"failed 50", "later"},
         {{"the same mistake", 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case gets its own home through Run, so each count below covers only that case's
        // log.
        const Outcome outcome = Run(c.script);
        EXPECT_EQ(outcome.lines, c.reported) << outcome.log;
        for (const auto& logged : c.logged)
            EXPECT_EQ(Count(outcome.log, logged.first), logged.second) << logged.first << "\n"
                                                                       << outcome.log;
    }
}

}  // namespace
