// Downloaded pages that try to hold the engine through the ways page code and
// page-driven native work run beside the count hook: message handlers and
// finalisers (which run with the hooks off), answers of the shell's services,
// loops around slow native calls, native loops sized by the page, and a root
// that forwards a key to itself. Run by the headless runner on the real
// engine; each call must end within its budget, and the page goes on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/headless/headless_runner.h"
#include "support/fake_clock.h"
#include "support/launcher_harness.h"
#include "support/shell_home.h"

namespace {

// One hostile case: a body run from its own timer (so every stuck call is a
// call of its own) and the lines it reports, in order.
struct Case {
    const char* name;
    std::string body;
    std::vector<std::string> reported;
};

const char kPrelude[] = R"LUA(
function report(text)
  local f = io.open("MODULE:\\report.txt", "a")
  f:write(tostring(text), "\n")
  f:close()
end
)LUA";

class HostileTime : public ::testing::Test {
protected:
    // Runs the cases in one start page, case n from a timer after 300 * (n + 1)
    // ms (a stuck call moves the clock on by a few looks, so each case falls
    // due in a frame of its own), then a last timer that reports "alive"; the
    // report's lines.
    std::vector<std::string> Run(const std::vector<Case>& cases, const std::string& input) {
        std::string script = kPrelude, starts;
        for (size_t i = 0; i < cases.size(); ++i) {
            std::string n = std::to_string(i);
            script += "function Run" + n + "()\n" + cases[i].body + "\nend\n";
            starts += "  SetTimer(" + std::to_string(10 + i) + ", " +
                      std::to_string(300 * (i + 1)) + ", 'Run" + n + "')\n";
        }
        script +=
            "function Alive() report('alive') end\n"
            "function StartAll()\n" +
            starts + "  SetTimer(9, " + std::to_string(300 * (cases.size() + 1)) +
            ", 'Alive')\nend\n"
            "SetTimer(8, 10, 'StartAll')\n";
        std::string page =
            "<root><header><script src=\"ORBITA:\\framework\\page.lua\"></script></header>"
            "<body name=\"page\" rect=\"0,0,240,400\">"
            "<node name=\"model\" rect=\"0,0,10,10\"><node name=\"inner\" rect=\"0,0,5,5\"/></node>"
            "</body></root>";
        options_.bundle =
            testsupport::MakeBundle(dir_, {{"vivozi.xml", page}, {"page.lua", script}});
        dir_.write("input.txt", input);
        options_.script = dir_.file("input.txt");
        HeadlessReport report;
        std::string error;
        EXPECT_EQ(Headless_Run(options_, &report, &error), 0) << error;
        EXPECT_FALSE(report.engineStopped);
        std::string path = "home/Documents/File/module/report.txt";
        std::string text = dir_.exists(path) ? dir_.read(path) : std::string();
        std::vector<std::string> lines;
        for (size_t start = 0; start < text.size();) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            lines.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        return lines;
    }

    testsupport::ShellHome shell_;
    testsupport::TempRoot dir_;
    LauncherOptions options_ = testsupport::HeadlessOptions(dir_, 240, 400);
};

TEST_F(HostileTime, EveryWayToHoldTheEngineEndsWithinTheBudget) {
    // The host's clock moves 50 ms at every look: a stuck frame is noticed
    // after five seconds of it (a hundred looks), and a call ends at the
    // next look. A page that holds the engine where nothing looks never lets
    // the run end.
    testsupport::FakeClock clock;
    clock.stepPerRead(50000);
    options_.scriptTimeMs = 50;
    options_.scriptMemoryMb = 16;
    options_.network = 0;
    const std::vector<Case> cases = {
        {"an xpcall handler that loops",
         R"LUA(report("handler")
  xpcall(function() while true do end end, function(e) while true do end end))LUA",
         {"handler"}},
        {"a handler that errors into a looping handler",
         R"LUA(report("handlers")
  xpcall(function()
    xpcall(function() while true do end end, function(e) error(e, 0) end)
  end, function(e) while true do end end))LUA",
         {"handlers"}},
        {"a finaliser on the files' metatable",
         R"LUA(local mt = getmetatable(io.stdout)
  report("file metatable " .. tostring(mt))
  if type(mt) == "table" then mt.__gc = function() while true do end end end
  io.open("MODULE:\\gc.txt", "w"):close()
  collectgarbage())LUA",
         {"file metatable false"}},
        {"a shell answer whose callback loops",
         R"LUA(function Looping(text) report("answer") while true do end end
  LuaToJavaExec("Umpush", "setListen", "", 0, "Looping")
  LuaToJavaExec("Umpush", "setPushEnable", "[0]", 0, "Unused"))LUA",
         {"answer"}},
        {"a loop around string.rep of the empty text",
         R"LUA(report("rep " .. #string.rep("", 2^31 - 1) .. " " .. #string.rep("ab", 3))
  while true do string.rep("", 2^31 - 1) end)LUA",
         {"rep 0 6"}},
        {"a loop around a slow engine function",
         R"LUA(report("snapshots")
  while true do SnapshotAsPng("MODULE:\\shot.png") end)LUA",
         {"snapshots"}},
        {"an element copied into itself",
         R"LUA(local e = FindChildSprite(GetCurScene(), "model")
  local copied, n = LoadSpriteFromSprite(e, e), 0
  while GetChildSprite(e, n) ~= 0 do n = n + 1 end
  report("self copy " .. copied .. " " .. n))LUA",
         {"self copy 1 2"}},
        {"a load of a hundred million items",
         R"LUA(local group = CreateSprite("group", GetCurScene())
  local model = FindChildSprite(GetCurScene(), "model")
  local ok, e = pcall(SpriteGroup_LoadRadio, group, model, 1e8)
  report(tostring(e:match("too many items to load %(at most %d+%)")) .. " " ..
         SpriteGroup_GetItemCount(group)))LUA",
         {"too many items to load (at most 10000) 0"}},
        {"a load whose items take the whole budget",
         R"LUA(loading = CreateSprite("group", GetCurScene())
  function Loaded() return 1 end
  report("loading")
  SpriteGroup_LoadRadio(loading, FindChildSprite(GetCurScene(), "model"), 10000, "Loaded")
  report("loaded"))LUA",
         {"loading"}},
        {"what that load made",
         R"LUA(report("radios " .. (SpriteGroup_GetItemCount(loading) < 10000 and "fewer" or "all")))LUA",
         {"radios fewer"}},
        {"a root that holds the focus takes a key up",
         R"LUA(SetSpriteFocus(GetCurScene())
  SendKeyEvent(KTM_KEYUP, 7)
  report("key up"))LUA",
         {"key up"}},
    };
    std::vector<std::string> lines = Run(cases, "tick 300\n");
    std::vector<std::string> expected;
    for (const Case& c : cases)
        expected.insert(expected.end(), c.reported.begin(), c.reported.end());
    expected.push_back("alive");
    EXPECT_EQ(lines, expected);
}

}  // namespace
