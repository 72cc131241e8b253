// A page with a second script state (a part loaded with LoadSprite that has
// a header script of its own) fills its application's ceiling. To make room
// the engine collects the part's garbage, and the collection needs a block of
// the part's own (its string table shrinks): that work is the engine's, so it
// is made past the ceiling, and the page alone meets "not enough memory". The
// launcher runs as a program of its own, as a user runs it: a memory error
// with nowhere to go would end it, with no word, through the interpreter.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/launched_program.h"
#include "support/launcher_harness.h"
#include "support/script_budget.h"
#include "support/temp_root.h"

namespace {

const char kPage[] = R"LUA(
function report(text)
  local f = io.open("MODULE:\\report.txt", "a")
  f:write(tostring(text), "\n")
  f:close()
end
-- Keeps texts until the script is refused: the error it met.
function Fill()
  keep = nil
  local ok, e = pcall(function()
    local n = 0
    while true do n = n + 1 keep = {keep, string.rep("x", 65536) .. n} end
  end)
  keep = nil
  return e
end
function Go()
  local part = CreateSprite("node", GetCurScene())
  report("part " .. LoadSprite(part, "ORBITA:\\framework\\part.xml"))
  local e = Fill()
  report("filled: " .. tostring(tostring(e):match("not enough memory")))
  collectgarbage()
  SetTimer(2, 10, "Again")
end
function Again()
  report("again " .. #string.rep("y", 1048576))
  Exit()
end
SetTimer(1, 10, "Go")
)LUA";

// The part's script makes its strings and lets them go: garbage in the
// part's state until something collects it.
std::string PartScript(int strings) {
  return "local made = {}\n"
         "for i = 1, " + std::to_string(strings) + " do made[i] = 'part string ' .. i end\n"
         "made = nil\n";
}

const char kStartPage[] =
    "<root><header><script src=\"ORBITA:\\framework\\page.lua\"></script></header>"
    "<body name=\"page\" rect=\"0,0,240,400\"></body></root>";
const char kPart[] =
    "<root><header><script src=\"ORBITA:\\framework\\part.lua\"></script></header>"
    "<body name=\"part\" rect=\"0,0,10,10\"></body></root>";

struct Outcome {
    int status = -1;  // the launcher's exit status, 128 + signal when killed
    std::vector<std::string> lines;
};

class SecondStateCeiling : public ::testing::Test {
protected:
    Outcome Run(int ceilingMb, int strings) {
        const std::string bundle = testsupport::MakeBundle(
            dir_, {{"vivozi.xml", kStartPage},
                   {"page.lua", kPage},
                   {"part.xml", kPart},
                   {"part.lua", PartScript(strings)}});
        const std::string home = "home" + std::to_string(++runs_);
        std::vector<std::string> words = {ENGINE_LAUNCHER,
                                          "--headless",
                                          "--device",
                                          "soft",
                                          "--size",
                                          "240x400",
                                          "--network",
                                          "none",
                                          "--home",
                                          dir_.file(home),
                                          "--bundle",
                                          bundle,
                                          "--frames",
                                          "60",
                                          "--script-memory-mb",
                                          std::to_string(ceilingMb),
                                          "--script-time-ms",
                                          std::to_string(testsupport::kUnreachableBudgetMs)};
        Outcome outcome;
        const pid_t pid = testsupport::LaunchProgram(words, dir_.file(home + ".out"));
        if (pid < 0) return outcome;
        int status = 0;
        while (waitpid(pid, &status, 0) < 0) {
        }
        outcome.status = testsupport::ExitStatusOf(status);
        outcome.lines = testsupport::ReportLines(dir_, home);
        return outcome;
    }

    int runs_ = 0;
    testsupport::TempRoot dir_;
};

TEST_F(SecondStateCeiling, ThePageMeetsTheMemoryErrorAndTheEngineGoesOn) {
    const struct {
        int ceilingMb;
        int strings;
    } cases[] = {{16, 20000}, {24, 200000}, {48, 100000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.strings) + " strings in the part, a ceiling of " +
                     std::to_string(c.ceilingMb) + " MB");
        const Outcome outcome = Run(c.ceilingMb, c.strings);
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.lines,
                  (std::vector<std::string>{"part 1", "filled: not enough memory", "again 1048576"}));
    }
}

}  // namespace
