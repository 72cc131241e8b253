// Downloaded pages that try to hold the engine through the ways page code and
// page-driven native work run beside the count hook: message handlers and
// finalisers (which run with the hooks off), answers of the shell's services,
// loops around slow native calls, native loops sized by the page, a root
// that forwards a key to itself, sorts, loaders whose reader never ends, and
// many calls in one frame. Run by the headless runner on the real engine;
// each frame's page code must end within the frame's budget, and the page
// goes on in later frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <chrono>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "shell/headless/headless_runner.h"
#include "support/fake_clock.h"
#include "support/launcher_harness.h"
#include "support/native_memory.h"
#include "support/shell_home.h"

namespace {

// One hostile case: a body run from its own timer (so every stuck call is a
// call of its own) and the lines it reports, in order. A case with a set-up
// makes its data in a call and a frame of its own before its body runs (see
// Run): the body's call, and its frame's budget, begin with the data made.
struct Case {
    const char* name;
    std::string body;
    std::vector<std::string> reported;
    std::string setup = "";
};

const char kPrelude[] = R"LUA(
function report(text)
  local f = io.open("MODULE:\\report.txt", "a")
  f:write(tostring(text), "\n")
  f:close()
end
-- string.rep by doubling, for set-ups: a copy at a time, and in a set-up
-- (a coroutine) a frame for each copy, so that no call makes a long text
-- however busy the machine is.
function rep(s, n)
  local r = ""
  while n > 0 do
    if n % 2 == 1 then r = r .. s end
    n = math.floor(n / 2)
    if n > 0 then s = s .. s end
    if coroutine.running() then coroutine.yield() end
  end
  return r
end
)LUA";

// The largest single block the process asked its allocator for since the
// last reset: work sized by what a page claims shows as one huge block.
// Only the address sanitizer's allocator tells; elsewhere nothing is seen.
std::atomic<size_t> g_largestBlock{0};

#ifdef TESTSUPPORT_ASAN
void NoteBlock(const volatile void*, size_t size) {
    size_t seen = g_largestBlock.load(std::memory_order_relaxed);
    while (size > seen && !g_largestBlock.compare_exchange_weak(seen, size)) {
    }
}
void NoteFree(const volatile void*) {}
#endif

bool WatchLargestBlock() {
#ifdef TESTSUPPORT_ASAN
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(NoteBlock, NoteFree) != 0;
    g_largestBlock = 0;
    return installed;
#else
    return false;
#endif
}

class HostileTime : public ::testing::Test {
protected:
    // Runs the cases in one start page, case n from a timer after 300 * (n + 1)
    // ms of the run's clock (so each case falls due in a frame of its own),
    // then a last timer that reports "alive"; the
    // report's lines. With onPageEvent (the script of a global function
    // OnPageEvent) the page's body sends its events to that function.
    std::vector<std::string> Run(const std::vector<Case>& cases, const std::string& input,
                                 const std::string& onPageEvent = "") {
        std::string script = kPrelude + onPageEvent, starts;
        const bool setups = std::any_of(cases.begin(), cases.end(),
                                        [](const Case& c) { return !c.setup.empty(); });
        for (size_t i = 0; i < cases.size(); ++i) {
            std::string n = std::to_string(i);
            script += "function Run" + n + "()\n" + cases[i].body + "\nend\n";
            if (!setups) {
                starts += "  SetTimer(" + std::to_string(10 + i) + ", " +
                          std::to_string(300 * (i + 1)) + ", 'Run" + n + "')\n";
                continue;
            }
            // The cases run one after the other. A set-up runs as a coroutine
            // resumed once a frame (the last case's data collected first),
            // so its data is made a step a call; done, it arms its body one
            // millisecond on and the next set-up one more, so the body falls
            // due in the next frame before anything else, and the next set-up
            // waits for the frame after it (the body spends the frame's
            // budget). A step the budget cuts (a machine far busier than its
            // cores may stretch one copy of megabytes past it) makes the
            // set-up start again: the retry is armed before the step and
            // taken back after a step that was not cut (a cut call may run
            // none of its code after the step).
            const std::string next =
                i + 1 < cases.size() ? "Setup" + std::to_string(i + 1) : std::string("Alive");
            script += "function Setup" + n +
                      "()\n"
                      "  data = nil\n"
                      "  building = coroutine.create(function()\n"
                      "    collectgarbage()\n"
                      "    coroutine.yield()\n"
                      "    data = {}\n" +
                      cases[i].setup +
                      "\n  end)\n"
                      "  Build" + n + "()\n"
                      "end\n"
                      "function Build" + n + "()\n"
                      "  SetTimer(" + std::to_string(400 + i) + ", 1, 'Setup" + n + "')\n"
                      "  local ok, e = coroutine.resume(building)\n"
                      "  if not ok and tostring(e):find('ran out of time', 1, true) then return end\n"
                      "  CancelTimer(" + std::to_string(400 + i) + ")\n"
                      "  if not ok then report('set-up failed: ' .. tostring(e)) end\n"
                      "  if ok and coroutine.status(building) ~= 'dead' then\n"
                      "    SetTimer(" + std::to_string(300 + i) + ", 1, 'Build" + n + "')\n"
                      "    return\n"
                      "  end\n"
                      "  SetTimer(" + std::to_string(100 + i) + ", 1, 'Run" + n + "')\n"
                      "  SetTimer(" + std::to_string(200 + i) + ", 2, '" + next + "')\n"
                      "end\n";
        }
        if (setups) starts = "  SetTimer(10, 300, 'Setup0')\n";
        else
            starts += "  SetTimer(9, " + std::to_string(300 * (cases.size() + 1)) + ", 'Alive')\n";
        script +=
            "function Alive() report('alive') end\n"
            "function StartAll()\n" +
            starts + "end\n"
            "SetTimer(8, 10, 'StartAll')\n";
        std::string page =
            "<root><header><script src=\"ORBITA:\\framework\\page.lua\"></script></header>"
            "<body name=\"page\" rect=\"0,0,240,400\"" +
            (onPageEvent.empty() ? std::string() : " OnSpriteEvent=\"OnPageEvent\"") +
            bodyAttributes_ + ">"
            "<node name=\"model\" rect=\"0,0,10,10\"><node name=\"inner\" rect=\"0,0,5,5\"/></node>"
            "</body></root>";
        std::map<std::string, std::string> files = extraFiles_;
        files["vivozi.xml"] = page;
        files["page.lua"] = script;
        options_.bundle = testsupport::MakeBundle(dir_, files);
        dir_.write("input.txt", input);
        options_.script = dir_.file("input.txt");
        HeadlessReport report;
        std::string error;
        EXPECT_EQ(Headless_Run(options_, &report, &error), 0) << error;
        EXPECT_FALSE(report.engineStopped);
        std::string path = "home/Documents/File/module/report.txt";
        const std::string text = dir_.exists(path) ? dir_.read(path) : std::string();
        return testsupport::TextLines(text);
    }

    // A page under watch: a call may take 50 ms and the page 16 MB; no
    // network.
    void Watched() {
        options_.scriptTimeMs = 50;
        options_.scriptMemoryMb = 16;
        options_.network = 0;
    }
    // What a run reports when every case reports what it should and the
    // run goes on to its last timer.
    static std::vector<std::string> ReportedByAll(const std::vector<Case>& cases) {
        std::vector<std::string> expected;
        for (const Case& c : cases)
            expected.insert(expected.end(), c.reported.begin(), c.reported.end());
        expected.push_back("alive");
        return expected;
    }

    testsupport::ShellHome shell_;
    testsupport::TempRoot dir_;
    LauncherOptions options_ = testsupport::HeadlessOptions(dir_, 240, 400);
    // More attributes of the start page's body (each with a leading blank),
    // and more files of the framework package.
    std::string bodyAttributes_;
    std::map<std::string, std::string> extraFiles_;
};

TEST_F(HostileTime, EveryWayToHoldTheEngineEndsWithinTheBudget) {
    // The host's clock, by which the run measures page code, moves half a
    // millisecond at every look: a call ends after a hundred looks (about a
    // million instructions). A page that holds the engine where nothing
    // looks never lets the run end.
    testsupport::FakeClock clock;
    clock.stepPerRead(500);
    Watched();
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
  report("a hundred million")
  SpriteGroup_LoadRadio(group, model, 1e8))LUA",
         {"a hundred million"}},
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
        {"a load whose reader never ends, in a loop",
         R"LUA(report("reader")
  while true do load(function() while true do end end) end)LUA",
         {"reader"}},
        {"a sort of texts whose every comparison is long, in a loop",
         R"LUA(local long, t = string.rep("a", 2^20), {}
  for i = 1, 4000 do t[i] = long end
  report("long texts")
  while true do table.sort(t) end)LUA",
         {"long texts"}},
        {"a sort of 30,000 numbers in an order crafted against the median of three",
         R"LUA(-- At every split the first value of the range is the smallest left and
  -- the middle one the next smallest: a split peels off only those two.
  local at, crafted, nextValue = {}, {}, 1
  for k = 1, 30000 do at[k] = k end
  local lo, up = 1, 30000
  while up - lo > 2 do
    local mid = math.floor((lo + up) / 2)
    crafted[at[lo]], crafted[at[mid]] = nextValue, nextValue + 1
    nextValue = nextValue + 2
    at[mid], at[up - 1] = at[up - 1], at[mid]
    at[up - 1], at[lo + 1] = at[lo + 1], at[up - 1]
    lo = lo + 2
  end
  for k = lo, up do crafted[at[k]] = nextValue nextValue = nextValue + 1 end
  report("crafted " .. #crafted)
  table.sort(crafted))LUA",
         {"crafted 30000"}},
    };
    std::vector<std::string> lines = Run(cases, "tick 300\n");
    EXPECT_EQ(lines, ReportedByAll(cases));
}

TEST_F(HostileTime, WorkSizedByThePageEndsWithinTheBudgetInBoundedMemory) {
    testsupport::FakeClock clock;
    clock.stepPerRead(1000);
    Watched();
    // A file that claims a gigabyte costs the page one byte.
    const std::vector<Case> cases = {
        {"a file with a hole",
         R"LUA(local f = io.open("MODULE:\\hole.bin", "w")
  f:seek("set", 2^30)
  f:write("x")
  f:close()
  report("hole " .. GetFileLength("MODULE:\\hole.bin")))LUA",
         {"hole 1073741825"}},
        {"its digest",
         R"LUA(report("digest")
  report("digest " .. GetFileMD5("MODULE:\\hole.bin")))LUA",
         {"digest"}},
        {"a copy of it",
         R"LUA(local ok, e = pcall(GetPipeData, "MODULE:\\hole.bin", "MODULE:\\copy.bin")
  report(e:match("[^\r\n]*MB") .. ", copy " .. GetFileLength("MODULE:\\copy.bin")))LUA",
         {"GetPipeData: the file is longer than 16 MB, copy 0"}},
        {"a page of it",
         R"LUA(local ok, e = pcall(LoadSprite, CreateSprite("node", GetCurScene()), "MODULE:\\hole.bin")
  report(e:match("[^\r\n]*MB")))LUA",
         {"LoadSprite: the file is longer than 4 MB"}},
        {"a style sheet of it",
         R"LUA(report("sheet " .. LoadSpriteFromString(CreateSprite("node", GetCurScene()),
    '<root><header><link rel="stylesheet" href="MODULE:\\hole.bin"/></header>' ..
    '<body><node/></body></root>')))LUA",
         {"sheet 0"}},
        {"chart data past the bound, in one text and call by call",
         R"LUA(local chart = CreateSprite("chart1b", GetCurScene())
  SetSpriteProperty(chart, "chart-data", "{" .. string.rep("1;", 65536) .. "1}")
  local refused = SpriteChart1b_GetDataCount(chart)
  SetSpriteProperty(chart, "chart-data", "{" .. string.rep("1;", 65535) .. "1}")
  SpriteChart1b_AddData(chart, 2)
  SpriteChart1b_InsertData(chart, 3, 0)
  report("chart " .. refused .. " " .. SpriteChart1b_GetDataCount(chart) .. " " ..
         SpriteChart1b_GetData(chart, 0)))LUA",
         {"chart 0 65536 1"}},
        {"a text too long to measure",
         R"LUA(local ok, e = pcall(GetTextSize, string.rep("a", 2^20 + 1))
  report(e:match("[^\r\n]*MB")))LUA",
         {"GetTextSize: the text is longer than 1 MB"}},
        {"a long text in a text area without a size",
         R"LUA(local area = CreateSprite("textarea", GetCurScene())
  report("text area")
  SetSpriteEditText(area, string.rep("a", 2^18)))LUA",
         {"text area"}},
    };
    const bool watching = WatchLargestBlock();
    std::vector<std::string> lines = Run(cases, "tick 300\n");
    EXPECT_EQ(lines, ReportedByAll(cases));
    // Nothing was sized by what the file claims: the largest block stays
    // far below the gigabyte.
    if (watching) EXPECT_LT(g_largestBlock.load(), size_t{64} << 20);
}

// Single operations that cost as much as their operands are long, and native
// calls that work through page data, on the real clock: the budget is found
// by the clock, so each case stops at the first instruction past its
// deadline (or inside the native call) with the time error, and the frames
// go on. Before, each held the engine from twenty seconds to minutes (an
// operation of milliseconds, looked at once every ten thousand).
TEST_F(HostileTime, OperationsOfAnyCostStopAtTheDeadlineOnTheRealClock) {
    options_.realTime = true;
    options_.scriptTimeMs = 2500;
    options_.scriptMemoryMb = 256;
    options_.network = 0;
    // Each row makes its data before its loop's call, a step a frame (its
    // set-up): the budget the loop meets begins after the data is made, and
    // no call of a set-up is long, so a busy machine cuts no row before its
    // loop.
    const std::vector<Case> cases = {
        {"joining texts of 2 MB in a loop",
         R"LUA(local x = data.x
  report("join")
  while true do local c = x .. x end)LUA",
         {"join"},
         R"LUA(data.x = rep("x", 2^21))LUA"},
        {"a 4 MB digit text as a number in a loop",
         R"LUA(local s = data.s
  report("number")
  while true do local n = s + 0 end)LUA",
         {"number"},
         R"LUA(data.s = rep("1", 2^22))LUA"},
        {"comparing texts of 4 MB in a loop",
         R"LUA(local a, b = data.a, data.b
  report("compare")
  while true do local c = a < b end)LUA",
         {"compare"},
         R"LUA(data.a, data.b = rep("a", 2^22), rep("a", 2^22 - 1) .. "b")LUA"},
        {"table.concat with a 65,535-byte separator in a loop",
         R"LUA(local t, sep = data.t, data.sep
  report("separator")
  while true do table.concat(t, sep) end)LUA",
         {"separator"},
         R"LUA(data.t, data.sep = {}, rep(",", 65535)
  for i = 1, 250 do data.t[i] = "ab" end)LUA"},
        {"string.find with a long set tried at every character",
         R"LUA(local s, set = data.s, data.set
  report("set")
  s:find(set))LUA",
         {"set"},
         R"LUA(data.s = rep("b", 2^20)
  data.set = "[" .. rep("ac", 30000) .. "b]*X")LUA"},
        {"a JSON array of a quarter of a million values in a loop",
         R"LUA(local doc = data.doc
  report("json")
  while true do jsonLoadString(doc) end)LUA",
         {"json"},
         R"LUA(data.doc = "[" .. rep("1,", 2^18) .. "1]")LUA"},
        {"xmlSaveString of a tree of 130,000 nodes in a loop",
         R"LUA(local doc = data.doc
  report("render")
  while true do xmlSaveString(doc) end)LUA",
         {"render"},
         // The tree is parsed in 32 parts, one a frame, and put together.
         R"LUA(data.doc = xmlLoadString("<a><p/></a>")
  local last = xmlFindElement(data.doc, data.doc, "p")
  local part = "<p>" .. rep("<b>1</b><c>2</c>", 2^10) .. "</p>"
  for i = 1, 32 do
    local node = xmlLoadString(part)
    xmlAdd(data.doc, "after", last, node)
    last = node
    coroutine.yield()
  end)LUA"},
        // The text and the block it is built in take 200 MB of the 256: the
        // last call's text is collected before the next call. Last, so that
        // no set-up has to collect what it leaves.
        {"string.format building 100 MB in one call in a loop",
         R"LUA(local pieces, format = data.pieces, data.format
  report("format")
  while true do
    collectgarbage()
    local s = string.format(format, unpack(pieces))
  end)LUA",
         {"format"},
         R"LUA(local piece = rep("x", 2^20)
  data.pieces = {} for i = 1, 100 do data.pieces[i] = piece end
  data.format = rep("%s", 100))LUA"},
    };
    testing::internal::CaptureStderr();
    const auto start = std::chrono::steady_clock::now();
    // Some 280 frames make the data and run the rows.
    std::vector<std::string> lines = Run(cases, "tick 600\n");
    const auto took = std::chrono::steady_clock::now() - start;
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(lines, ReportedByAll(cases));
    // Each case ended with the time error.
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string cut = "handler Run" + std::to_string(i) + ": ";
        const size_t at = err.find(cut);
        const std::string line =
            at == std::string::npos ? std::string() : err.substr(at, err.find('\n', at) - at);
        EXPECT_NE(line.find("script call ran out of time (2500 ms)"), std::string::npos)
            << cases[i].name << "\n" << err;
    }
    // Generous: a busy sanitizer machine runs the whole table in seconds;
    // before, one case alone held the engine for minutes.
    EXPECT_LT(took, std::chrono::seconds(180));
}

// The other side of the watch: time the host spends outside page code (a
// busy machine, a slow frame) is no stuck script, and the run's clock keeps
// to its 16 ms a frame, so what a page shows depends only on the frames run.
TEST_F(HostileTime, ASlowHostOutsidePageCodeLeavesTheRunsClockToTheFrames) {
    // Half a second at every look: a frame's own looks at the host's clock
    // add up to seconds, which the run's clock does not follow.
    testsupport::FakeClock clock;
    clock.stepPerRead(500000);
    options_.network = 0;
    // Started at 300 ms of the run, a one-second timer: 120 frames (1.9 s)
    // see it fall due once, after the last timer of the run (600 ms).
    const std::vector<Case> cases = {
        {"a one-second timer",
         R"LUA(report("start")
  function Second() report("second") SetTimer(50, 1000, "Second") end
  SetTimer(50, 1000, "Second"))LUA",
         {"start"}},
    };
    EXPECT_EQ(Run(cases, "tick 120\n"), (std::vector<std::string>{"start", "alive", "second"}));
}

TEST_F(HostileTime, ManyTimersDueInOneFrameSpinOneAFrameInTheirOrder) {
    testsupport::FakeClock clock;
    clock.stepPerRead(1000);
    Watched();
    // Twenty-five timers fall due together, each spinning, then one that
    // does not. Before every frame the application comes back to the
    // foreground, and the page notes it: a note between two spinning timers
    // shows that a frame went by between them.
    const std::vector<Case> cases = {
        {"timers that spin, due together",
         R"LUA(function Spin(id) report("spin " .. id) while true do end end
  function After() report("after") end
  for i = 1, 25 do SetTimer(100 + i, 0, "Spin") end
  SetTimer(200, 0, "After"))LUA",
         {}},
    };
    const std::string onEvent =
        "function OnPageEvent(message)\n"
        "  if message == MSG_MAXIMIZED then report('frame') end\n"
        "end\n";
    std::string input;
    for (int i = 0; i < 80; ++i) input += "pause\nresume\ntick 1\n";
    input += "tick 100\n";
    std::vector<std::string> lines = Run(cases, input, onEvent);

    std::vector<std::string> spins, expectedSpins;
    for (int i = 1; i <= 25; ++i) expectedSpins.push_back("spin " + std::to_string(100 + i));
    for (const std::string& line : lines)
        if (line.rfind("spin ", 0) == 0) spins.push_back(line);
    EXPECT_EQ(spins, expectedSpins);
    // One spinning timer a frame: a frame between each two.
    for (size_t i = 1; i < lines.size(); ++i) {
        EXPECT_FALSE(lines[i - 1].rfind("spin ", 0) == 0 && lines[i].rfind("spin ", 0) == 0)
            << lines[i - 1] << " and " << lines[i] << " ran in one frame";
    }
    // The timer behind them ran, then the page's last timer, and frames went
    // on.
    auto last = std::find(lines.begin(), lines.end(), expectedSpins.back());
    auto after = std::find(lines.begin(), lines.end(), "after");
    auto alive = std::find(lines.begin(), lines.end(), "alive");
    EXPECT_TRUE(last < after && after < alive && alive < lines.end());
    EXPECT_NE(std::find(alive, lines.end(), "frame"), lines.end());
}

// Work that a frame's spent budget stops waits for the next frame, in its
// order and with its data, and a call that began before the budget ran out
// finishes within its own: answers from the network cache, a page asked for,
// timers that run past the frame's budget, and stores as long as a save
// writes them. Each row is a page on its own.
struct WaitRow {
    const char* name;
    uint32_t budgetMs;  // the frame's budget and one call's (0: the default)
    int64_t stepUs;     // how far the host's clock moves at every look
    std::string body;   // run from a timer 300 ms into the page
    std::vector<std::string> reported;  // in order ("alive" left out)
    int frames;
};

void PrintTo(const WaitRow& row, std::ostream* os) { *os << row.name; }

// busy(ms) holds the call for about ms of the host's clock, the one page
// code is measured by, in the rows where it moves 1 ms at every look: the
// engine looks once every ten thousand instructions. The run's clock, all
// page code sees, stands still within a frame. Where the host's clock stands
// still too, no call runs out of time.
const char kBusy[] = R"LUA(
function busy(ms) for i = 1, ms * 10000 do end end
)LUA";

// N answers from the network cache reach OnPlugin, each taking 50 ms.
std::string CachedAnswers(int n) {
    const std::string count = std::to_string(n);
    return R"LUA(local f = io.open("MODULE:\\cached.txt", "w")
  f:write("a cached answer")
  f:close()
  nextAnswer = 1
  function OnPlugin(message, params)
    if type(params) == "table" or message ~= 300 then report("failed " .. message) return 1 end
    local i = paramGetInteger(params, 0)
    busy(50)
    if i ~= nextAnswer then report("out of order: " .. i .. " for " .. nextAnswer) end
    nextAnswer = i + 1
    if i == total then report("answers " .. i) end
    return 1
  end
  pipe, observer = pluginCreate("HttpPipe"), pluginGetObserver()
  -- Fifty requests a call: each call into the engine looks at the clock.
  total = )LUA" + count + R"LUA(
  function Ask(id)
    local last = math.min((id - 999) * 50, total)
    for i = (id - 1000) * 50 + 1, last do
      -- Flags 1: answered from the local file, which is there.
      pluginInvoke(pipe, "AppendCommand", 0, "http://127.0.0.1:9/picture" .. i, "",
                   "MODULE:\\cached.txt", observer, 300, i, 1)
    end
    if last == total then report("asked") end
  end
  for id = 1000, 999 + math.ceil(total / 50) do SetTimer(id, 0, "Ask") end)LUA";
}

class FrameWait : public HostileTime, public ::testing::WithParamInterface<WaitRow> {};

TEST_P(FrameWait, WhatASpentFrameStopsWaitsForTheNextInOrder) {
    const WaitRow& row = GetParam();
    testsupport::FakeClock clock;
    clock.stepPerRead(row.stepUs);
    options_.scriptTimeMs = row.budgetMs;
    bodyAttributes_ = " OnPluginEvent=\"OnPlugin\"";
    extraFiles_["next.xml"] =
        "<root><header><script src=\"ORBITA:\\framework\\next.lua\"></script></header>"
        "<body name=\"next\" rect=\"0,0,240,400\"/></root>";
    extraFiles_["next.lua"] = std::string(kPrelude) + kBusy + "busy(200)\nreport('next page')\n";
    std::vector<Case> cases = {{row.name, kBusy + row.body, {}}};
    std::vector<std::string> lines = Run(cases, "tick " + std::to_string(row.frames) + "\n");
    // The page's own last timer ran, somewhere among the rest.
    auto alive = std::find(lines.begin(), lines.end(), "alive");
    EXPECT_NE(alive, lines.end());
    if (alive != lines.end()) lines.erase(alive);
    EXPECT_EQ(lines, row.reported);
}

INSTANTIATE_TEST_SUITE_P(
    HostileTime, FrameWait,
    ::testing::Values(
        // A gallery of thirty pictures answered from the cache in one frame:
        // the answers' handlers take five frames' budgets.
        WaitRow{"a gallery of thirty cached answers", 300, 1000, CachedAnswers(30),
                {"asked", "answers 30"}, 120},
        WaitRow{"a thousand cached answers", 300, 1000, CachedAnswers(1000),
                {"asked", "answers 1000"}, 400},
        // The second timer starts with budget left, spends the rest, and asks
        // for a page whose script takes 200 ms, more than the call has left:
        // the page loads in the next frame, whole.
        WaitRow{"a page asked for in a spent frame", 300, 1000,
                R"LUA(function First() busy(200) end
  function Second() busy(150) report("asked " .. LoadScene("ORBITA:\\framework\\next.xml")) end
  SetTimer(201, 0, "First")
  SetTimer(202, 0, "Second"))LUA",
                {"asked 1", "next page"}, 60},
        // Thirty timers of 200 ms due together at the default budget: the
        // one that starts with 200 ms left is not cut, and each re-arms.
        WaitRow{"thirty timers of 200 ms due together", 0, 1000,
                R"LUA(local again = {}
  function Work(id) busy(200) SetTimer(id + 100, 0, "Again") end
  function Again(id)
    again[#again + 1] = id - 200
    if #again == 30 then report("re-armed " .. table.concat(again, ",")) end
  end
  for i = 1, 30 do SetTimer(100 + i, 0, "Work") end)LUA",
                {"re-armed 1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,"
                 "26,27,28,29,30"},
                60},
        // A 6 MB store is saved, loaded, added to, saved and loaded again.
        WaitRow{"a 6 MB store saved and loaded", 0, 0,
                R"LUA(local function value(i) return string.rep(string.char(96 + i), 2^20) end
  local s = registerCreate("six")
  for i = 1, 6 do registerSetString(s, "v" .. i, value(i)) end
  registerSave(s, "MODULE:\\six.xml")
  local t = registerCreate("six back")
  registerLoad(t, "MODULE:\\six.xml")
  registerSetString(t, "seventh", "7")
  registerSave(t, "MODULE:\\six.xml")
  local u = registerCreate("six again")
  registerLoad(u, "MODULE:\\six.xml")
  local whole = 0
  for i = 1, 6 do if registerGetString(u, "v" .. i) == value(i) then whole = whole + 1 end end
  report("six " .. whole .. " " .. registerGetString(u, "seventh")))LUA",
                {"six 6 7"}, 60},
        // Past the store files' bound a load takes nothing, raises nothing
        // and leaves the file; a store whose file would pass it is not
        // saved.
        WaitRow{"store files past the bound", 0, 0,
                R"LUA(local f = io.open("MODULE:\\long.xml", "w")
  f:write('<Root><List><Item name="k" value="', string.rep("x", 17 * 2^20), '"/></List></Root>')
  f:close()
  local length = GetFileLength("MODULE:\\long.xml")
  local s = registerCreate("long")
  registerSetString(s, "k", "mine")
  registerLoad(s, "MODULE:\\long.xml")
  registerSave(s, "MODULE:\\long.xml")
  report("long " .. registerGetString(s, "k") .. " " .. tostring(GetFileLength("MODULE:\\long.xml") == length))
  local big = registerCreate("too big")
  for i = 1, 3 do registerSetString(big, "b" .. i, string.rep("y", 6 * 2^20)) end
  registerSave(big, "MODULE:\\big.xml")
  report("big " .. tostring(io.open("MODULE:\\big.xml") == nil)))LUA",
                {"long mine true", "big true"}, 60}),
    [](const ::testing::TestParamInfo<WaitRow>& info) {
        std::string name;
        for (const char* c = info.param.name; *c; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

// A headless run shows pages a clock of its own that stands still within a
// frame, but it measures their work on the host's clock, as a window does:
// a call that never returns costs one budget of the host's time, and calls
// that are short on their own add up to the frame's budget, so the rest wait
// for later frames. Before, a stuck call was only noticed after five seconds
// of the host's clock, and short calls never added up on the run's clock.
class HeadlessBudget : public HostileTime {
protected:
    void SetUp() override {
        clock_.stepPerRead(1000);
        options_.scriptTimeMs = 300;
    }
    testsupport::FakeClock clock_;
};

TEST_F(HeadlessBudget, ACallThatNeverReturnsCostsOneBudgetOfTheHostsClock) {
    options_.network = 0;
    // Twenty timers that spin, due together.
    const std::vector<Case> spinning = {
        {"twenty spinning timers",
         R"LUA(function Spin(id) report("spin") while true do end end
  for i = 1, 20 do SetTimer(100 + i, 0, "Spin") end)LUA",
         {}},
    };
    const int64_t before = clock_.nowUs();
    std::vector<std::string> lines = Run(spinning, "tick 200\n");
    const int64_t spentUs = clock_.nowUs() - before;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "spin"), 20);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "alive"), lines.end());
    // Each spin costs one call's budget (300 ms) of the host's clock, with
    // what the rest of the run looks at; five seconds a spin before.
    EXPECT_LT(spentUs, int64_t{20} * 600 * 1000) << spentUs / 1000 << " ms";
}

TEST_F(HeadlessBudget, ShortCallsAddUpToTheFramesBudget) {
    // A thousand answers of 20 ms each, all due in one frame: each notes the
    // run's time it ran at (one frame's time stands still).
    bodyAttributes_ = " OnPluginEvent=\"OnPlugin\"";
    std::string body = std::string(kBusy) + CachedAnswers(1000);
    const std::string slow = "busy(50)";
    body.replace(body.find(slow), slow.size(), "busy(20) seen[GetTickTime()] = true");
    body = "seen = {}\n  function Frames() local n = 0 for _ in pairs(seen) do n = n + 1 end "
           "report('frames ' .. n) end\n  SetTimer(99, 5000, 'Frames')\n  " + body;
    std::vector<std::string> lines = Run({{"a thousand answers of 20 ms", body, {}}}, "tick 400\n");
    int frames = 0;
    for (const std::string& line : lines)
        if (line.rfind("frames ", 0) == 0) frames = std::stoi(line.substr(7));
    EXPECT_NE(std::find(lines.begin(), lines.end(), "answers 1000"), lines.end());
    // 20 s of answers at 300 ms a frame: some sixty-seven frames; one before.
    EXPECT_GE(frames, 50) << testing::PrintToString(lines);
}

}  // namespace
