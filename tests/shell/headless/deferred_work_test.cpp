// Pages that make the engine keep work for later: pages that send each other
// on as they are shown, so that every change of page asks for the next one,
// and pages that ask for navigations and timers by the million. Run by the
// headless runner on the real engine; the engine runs on a thread whose
// stack is small, so that work run inside the work before it (instead of
// after it) shows as a crash within a few hundred changes of page rather
// than after tens of thousands, and what the process holds is sampled all
// through the run. Each frame's page code ends within the frame's budget,
// what is kept stays under the application's ceiling, and the run goes on to
// its last frame.
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "engine/script/lua_port.h"
#include "engine/script/script_limits.h"
#include "shell/headless/headless_runner.h"
#include "support/fake_clock.h"
#include "support/http_route_server.h"
#include "support/launcher_harness.h"
#include "support/native_memory.h"
#include "support/shell_home.h"

namespace {

const char kPrelude[] = R"LUA(
function report(text)
  local f = io.open("MODULE:\\report.txt", "a")
  f:write(tostring(text), "\n")
  f:close()
end
function Go(page) return LoadScene("ORBITA:\\framework\\" .. page) end
)LUA";

// A page of the framework folder: its script, its root's name and handler of
// element messages (or none).
std::string Page(const std::string& script, const std::string& name,
                 const std::string& handler = "") {
    return "<root><header><script src=\"ORBITA:\\framework\\" + script +
           "\"></script></header><body name=\"" + name + "\" rect=\"0,0,240,400\"" +
           (handler.empty() ? "" : " OnSpriteEvent=\"" + handler + "\"") + "></body></root>";
}

// The stack the engine runs on: room for everything a page does once, and
// for a few hundred changes of page run one inside the other.
constexpr size_t kEngineStackBytes = size_t{1} << 20;

constexpr int64_t kCeilingMb = 32;
// Run's step that asks for the engine thread's CPU time as the clock.
constexpr int64_t kCpuTime = -1;
// What a run may hold beyond its application's ceiling: the engine's own
// pages and pictures, markup being read, allocator slack.
constexpr uint64_t kSlack = uint64_t{24} << 20;

class DeferredWork : public ::testing::Test {
protected:
    // No network unless a test asks for one: failed requests answer at once.
    void SetUp() override { options_.network = 0; }
    // The launcher leaves the limits a run gave it: the tests after these in
    // the same program get the engine's own again, and a frame of their own.
    void TearDown() override {
        ScriptLimits_Set(ScriptLimits{});
        LuaPort_BeginFrame();
    }

    struct Outcome {
        HeadlessReport run;
        int status = -1;
        std::string error;
        std::vector<std::string> lines;
        uint64_t peak = 0;  // the most the process held above what it held before the run
    };

    // Runs the files as the framework (the start page runs "start.lua") for
    // the given frames, on a thread of its own with a small stack. With
    // stepUs the run's work clock moves that much at every look, so a frame's
    // budget holds a known amount of work however busy the machine is; with
    // kCpuTime the run's one clock (pages' and work's) is the CPU time of the
    // engine's thread, so native work costs what it costs, however busy.
    Outcome Run(std::map<std::string, std::string> files, int frames, int64_t stepUs) {
        return Run(std::move(files), "tick " + std::to_string(frames) + "\n", stepUs);
    }
    // The same with an input script of its own.
    Outcome Run(std::map<std::string, std::string> files, const std::string& input,
                int64_t stepUs) {
        for (auto& file : files)
            if (file.first.size() > 4 && file.first.substr(file.first.size() - 4) == ".lua")
                file.second = kPrelude + file.second;
        files.emplace("vivozi.xml", Page("start.lua", "start"));
        options_.bundle = testsupport::MakeBundle(dir_, files);
        dir_.write("input.txt", input);
        options_.script = dir_.file("input.txt");
        home_ = "home" + std::to_string(++runs_);
        options_.home = dir_.file(home_);

        testsupport::PeakSampler peak;
        struct Job {
            DeferredWork* self;
            int64_t stepUs;
            Outcome outcome;
        } job{this, stepUs, {}};
        auto body = [](void* user) -> void* {
            auto* j = static_cast<Job*>(user);
            testsupport::FakeClock clock;
            if (j->stepUs == kCpuTime)
                clock.followCpuTime();
            else
                clock.stepPerRead(j->stepUs);
            j->outcome.status = Headless_Run(j->self->options_, &j->outcome.run, &j->outcome.error);
            return nullptr;
        };
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        pthread_attr_setstacksize(&attributes, kEngineStackBytes);
        pthread_t thread;
        const bool started = pthread_create(&thread, &attributes, body, &job) == 0;
        pthread_attr_destroy(&attributes);
        EXPECT_TRUE(started);
        if (started) pthread_join(thread, nullptr);
        job.outcome.peak = peak.Stop();

        const std::string report = home_ + "/Documents/File/module/report.txt";
        std::string text = dir_.exists(report) ? dir_.read(report) : std::string();
        job.outcome.lines = testsupport::TextLines(text);
        return job.outcome;
    }

    std::string Log() {
        const std::string path = home_ + "/Documents/File/module/Vestrel.log";
        return dir_.exists(path) ? dir_.read(path) : std::string();
    }

    int runs_ = 0;
    std::string home_;
    testsupport::ShellHome shell_;
    testsupport::TempRoot dir_;
    LauncherOptions options_ = testsupport::HeadlessOptions(dir_, 240, 400);
};

// The start page opens page a; in a late frame it says it is still run.
const char kStartOpensA[] = R"LUA(
function Open() report("open " .. Go("a.xml")) end
function Later() report("start alive") end
SetTimer(1, 10, "Open")
SetTimer(2, 1000, "Later")
)LUA";

// The start page opens page m; in a late frame it says it is still run.
const char kStartOpensM[] = R"LUA(
function Open() report("open " .. Go("m.xml")) end
function Later() report("start alive") end
SetTimer(1, 10, "Open")
SetTimer(2, 1000, "Later")
)LUA";

// A page that sends the engine on as it is shown (the script of its step):
// it counts its showings and the frames they fell in (the page's clock
// stands still within a frame), and at its tenth showing says whether they
// fell in more than one frame.
std::string Redirecting(const std::string& name, const std::string& step) {
    return "shown, frames, last = 0, 0, nil\n"
           "function Seen(m)\n"
           "  if m ~= 0 then return 1 end\n"
           "  shown = shown + 1\n"
           "  local now = GetTickTime()\n"
           "  if now ~= last then frames, last = frames + 1, now end\n"
           "  if shown == 10 then report('" + name +
           " shown 10 times, in more than one frame ' .. tostring(frames > 1)) end\n"
           "  " + step + "\n"
           "  return 1\n"
           "end\n";
}

TEST_F(DeferredWork, PagesThatSendEachOtherOnCostChangesOfPageNotStack) {
    struct Case {
        const char* name;
        std::string aStep, bStep;
        std::vector<std::string> reported;
    };
    const std::vector<Case> cases = {
        {"each page loads the other as it is shown", "Go('b.xml')", "Go('a.xml')",
         {"open 1", "a shown 10 times, in more than one frame true",
          "b shown 10 times, in more than one frame true", "start alive"}},
        {"a page loads the next, which goes back as it is shown", "Go('b.xml')", "SceneBack()",
         {"open 1", "a shown 10 times, in more than one frame true",
          "b shown 10 times, in more than one frame true", "start alive"}},
        {"a page goes forward, and the next goes back, as they are shown",
         "if SceneForward() == 0 then Go('b.xml') end", "SceneBack()",
         {"open 1", "a shown 10 times, in more than one frame true",
          "b shown 10 times, in more than one frame true", "start alive"}},
    };
    // A frame's budget holds tens of thousands of looks at the clock: far
    // more changes of page than the engine's stack could hold one inside the
    // other.
    options_.scriptTimeMs = 2000;
    options_.scriptMemoryMb = kCeilingMb;
    for (const Case& c : cases) {
        Outcome outcome = Run({{"start.lua", kStartOpensA},
                               {"a.lua", Redirecting("a", c.aStep)},
                               {"a.xml", Page("a.lua", "a", "Seen")},
                               {"b.lua", Redirecting("b", c.bStep)},
                               {"b.xml", Page("b.lua", "b", "Seen")}},
                              90, 20);
        EXPECT_EQ(outcome.status, 0) << c.name << ": " << outcome.error;
        EXPECT_EQ(outcome.run.frames, 90) << c.name;
        EXPECT_FALSE(outcome.run.engineStopped) << c.name;
        EXPECT_EQ(outcome.lines, c.reported) << c.name;
    }
}

// Page m asks, as it is shown, for navigations the step makes (a script
// that counts the answers of 1 in waiting and of 0 in refused, and reports
// them), and later says whether each that waited was told as failed
// (message 21) when it ran: none of their pages builds.
std::string Asking(const std::string& step) {
    return "told, waiting, refused = 0, 0, 0\n"
           "function Seen(m)\n"
           "  if m == 21 then told = told + 1 return 1 end\n"
           "  if m ~= 0 or asked then return 1 end\n"
           "  asked = true\n" +
           step +
           "\n  SetTimer(1, 300, 'Told')\n"
           "  return 1\n"
           "end\n"
           "function Told() report('each that waited was told ' .. tostring(told == waiting)) end\n";
}

// Pages n1 to n16 of the framework folder: they exist, so navigations to
// them wait, and their markup breaks, so each fails once it runs.
std::map<std::string, std::string> BrokenPages(std::map<std::string, std::string> files) {
    for (int i = 1; i <= 16; ++i) files["n" + std::to_string(i) + ".xml"] = "<root><body name=\"n";
    return files;
}

TEST_F(DeferredWork, WorkAPageKeepsForLaterIsBoundedAndCharged) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> files;
        std::vector<std::string> reported;
        int64_t ceilingMb;
    };
    const std::vector<Case> cases = {
        {"a million navigations asked as a page is shown",
         BrokenPages({{"start.lua", kStartOpensM},
          {"m.lua", Asking(R"LUA(
  local pages = {}
  for i = 1, 16 do pages[i] = "n" .. i .. ".xml" end
  for i = 1, 1000000 do
    if Go(pages[i % 16 + 1]) == 1 then waiting = waiting + 1 else refused = refused + 1 end
  end
  report("waiting " .. waiting .. ", refused " .. refused))LUA")},
                      {"m.xml", Page("m.lua", "m", "Seen")}}),
         {"waiting 1024, refused 998976", "open 1", "each that waited was told true",
          "start alive"},
         kCeilingMb},
        {"two thousand navigations to 64 KB addresses",
         {{"start.lua", kStartOpensM},
          {"m.lua", Asking(R"LUA(
  local long = string.rep("x", 65536)
  -- An address past the page history's bound is refused as it is asked
  -- for: nothing of it waits, whatever room the page has.
  for i = 1, 2000 do
    if Go(long .. i) == 1 then waiting = waiting + 1 else refused = refused + 1 end
  end
  report("waiting " .. waiting .. ", refused " .. refused))LUA")},
          {"m.xml", Page("m.lua", "m", "Seen")}},
         {"waiting 0, refused 2000", "open 1", "each that waited was told true", "start alive"},
         8},
        {"more resources asked for in one call than may wait",
         {{"start.lua", R"LUA(
function Ask()
  local pipe, taken, refused = pluginCreate("HttpPipe"), 0, 0
  for i = 1, 2100 do
    local answer = pluginInvoke(pipe, "AppendResource", "http://127.0.0.1:9/r" .. i, "MODULE:\\r" .. i, 0, 0, 0, 0)
    if answer == 1 then taken = taken + 1 else refused = refused + 1 end
  end
  report("taken " .. taken .. ", refused " .. refused)
end
SetTimer(1, 10, "Ask")
)LUA"}},
         {"taken 2048, refused 52"},
         kCeilingMb},
        {"a million timers set in one call",
         {{"start.lua", R"LUA(
fired = 0
function Fire() fired = fired + 1 end
function Count() report("fired " .. fired) end
function Set()
  SetTimer(0, 1000, "Count")
  -- The first timer past the application's bound raises.
  local ok, err = pcall(function() for i = 1, 1000000 do SetTimer(i, 0, "Fire") end end)
  report(ok and "all set" or "set until " .. err:match("timers pending, as many as it may"))
end
SetTimer(1, 10, "Set")
)LUA"}},
         {"set until timers pending, as many as it may", "fired 8191"},
         kCeilingMb},
    };
    // The budget is far more than the calls need: every call ends.
    options_.scriptTimeMs = 3000;
    for (const Case& c : cases) {
        options_.scriptMemoryMb = c.ceilingMb;
        Outcome outcome = Run(c.files, 90, 1);
        EXPECT_EQ(outcome.status, 0) << c.name << ": " << outcome.error;
        EXPECT_EQ(outcome.run.frames, 90) << c.name;
        EXPECT_EQ(outcome.lines, c.reported) << c.name << "\n" << Log();
        EXPECT_LT(outcome.peak, (static_cast<uint64_t>(c.ceilingMb) << 20) + kSlack)
            << c.name << ": peak " << (outcome.peak >> 20) << " MB";
    }
}

// Two timers due together that each spin for seven tenths of the frame's
// budget (the looks at the clock come every ten thousand instructions, and
// each finds a millisecond gone): the second ends past the frame's budget
// but within its own, so what it asks for at its end is asked in a spent
// frame. kSpin is the loop, then the second timer's step.
const char kSpendTheFrame[] = R"LUA(
function Spin() for i = 1, 7000000 do end end
function First() Spin() end
function Second() Spin() SpentStep() end
function SpendTheFrame() SetTimer(101, 100, "First") SetTimer(102, 100, "Second") end
)LUA";

TEST_F(DeferredWork, NavigationsThatWaitAnswerWhatIsKnownAndTellWhatFails) {
    const std::string start = std::string(kSpendTheFrame) + R"LUA(
function Seen(m)
  if m == 21 then report("start told a page failed") return 1 end
  if m ~= 0 or shown then return 1 end
  shown = true
  -- Shown as the first page: nothing to go back or forward to, and the
  -- page itself is the one shown.
  report("back " .. SceneBack() .. ", forward " .. SceneForward() .. ", itself " .. Go("vivozi.xml"))
  report("broken " .. Go("broken.xml"))
  SetTimer(1, 100, "SpendTheFrame")
  return 1
end
function SpentStep()
  report("itself in a spent frame " .. Go("vivozi.xml"))
  report("back in a spent frame " .. SceneBack())
  report("broken in a spent frame " .. Go("broken.xml"))
  report("m in a spent frame " .. Go("m.xml"))
end
)LUA";
    const char m[] = "function Seen(m) if m == 0 then report('m shown') end return 1 end\n";
    options_.scriptTimeMs = 1000;
    options_.scriptMemoryMb = kCeilingMb;
    Outcome outcome = Run({{"vivozi.xml", Page("start.lua", "start", "Seen")},
                           {"start.lua", start},
                           {"broken.xml", "<root><body name=\"broken\" rect=\"0,0"},
                           {"m.lua", m},
                           {"m.xml", Page("m.lua", "m", "Seen")}},
                          60, 1000);
    EXPECT_EQ(outcome.status, 0) << outcome.error;
    const std::vector<std::string> expected = {
        "back 0, forward 0, itself 0",
        "broken 1",
        // The broken page ran after the change that asked for it.
        "start told a page failed",
        "itself in a spent frame 0",
        "back in a spent frame 0",
        "broken in a spent frame 1",
        "m in a spent frame 1",
        // In the next frame, in the order asked.
        "start told a page failed",
        "m shown",
    };
    EXPECT_EQ(outcome.lines, expected) << Log();
}

// A page keeps every frame spent (two timers, each spinning for seven tenths
// of the budget, set again for the next frame) while what it waits for
// arrives: an animation's end, the network state changes the input script
// makes, and the end of a download it started. Each of them reaches the
// page after its frame's budget was spent; each is heard in a later frame,
// in order, and the page then stops spinning. With the waiting taken out
// they are lost, and the page spins until the run ends.
TEST_F(DeferredWork, WhatArrivesInASpentFrameIsHeardInALaterOne) {
    testsupport::HttpRouteServer server;
    ASSERT_TRUE(server.ok());
    server.Serve("/file", "the download's body");
    const std::string start = "URL = \"" + server.Url("/file") + "\"\n" + R"LUA(
spinning, ended, finished, dialnet, frames = false, false, false, 0, 0
function Seen(m, p)
  if not spinning then return 1 end
  if m == 7 then dialnet = dialnet + 1 end
  if m == 8 and paramGetInteger(p, 0) == PMSG_DOWNLOAD_FINISHED then finished = true end
  return 1
end
function Ended(act, user, flag) if spinning then ended = true end end
function Spin() for i = 1, 1400000 do end end
function Heard() return ended and finished and dialnet >= 2 end
function First()
  Spin()
  if not Heard() then SetTimer(101, 0, "First") end
end
function Second()
  Spin()
  frames = frames + 1
  if frames == 1 then
    download = pluginCreate("Download")
    report("download " .. (pluginInvoke(download, "Append", URL, "DOWNLOAD:\\file.txt", "f", "", "") > 0 and "taken" or "refused"))
    report("animation " .. (SpriteAct_CreateEmpty(7, "Ended", nil, 300) ~= 0 and "started" or "refused"))
  end
  if not Heard() then SetTimer(102, 0, "Second") return end
  spinning = false
  report("heard the animation's end " .. tostring(ended))
  report("heard the download finish " .. tostring(finished))
  report("heard the network change " .. tostring(dialnet >= 2))
  SetTimer(103, 100, "Alive")
end
function Alive() report("alive after " .. (frames > 10 and "many" or "few") .. " spent frames") end
function Begin()
  spinning = true
  SetTimer(101, 0, "First")
  SetTimer(102, 0, "Second")
end
SetTimer(1, 10, "Begin")
)LUA";
    options_.network = 2;
    options_.scriptTimeMs = 200;
    options_.scriptMemoryMb = kCeilingMb;
    Outcome outcome = Run({{"vivozi.xml", Page("start.lua", "start", "Seen")}, {"start.lua", start}},
                          "tick 12\nnetwork wlan\ntick 500\n", 1000);
    EXPECT_EQ(outcome.status, 0) << outcome.error;
    const std::vector<std::string> expected = {
        "download taken",
        "animation started",
        "heard the animation's end true",
        "heard the download finish true",
        "heard the network change true",
        "alive after many spent frames",
    };
    EXPECT_EQ(outcome.lines, expected) << Log();
}

// The start page's timer fires in every frame's timer turn and keeps the
// longest time between two firings from when it sends the run to page m (of
// an application of its own, so that the pages of m's application are
// released for room and it is not) until the last page is shown. It is
// armed for no delay: the run's clock is the engine thread's CPU time, and
// a frame with nothing to build uses little of it, so a timer armed for
// 100 ms just before the last build could wait hundreds of such frames,
// more on a busy machine, and the run would end before it saw the last page.
const char kBeatingStart[] = R"LUA(
worst, beats = 0, 0
function Beat()
  local now = GetTickTime()
  if now - last > worst then worst = now - last end
  last, beats = now, beats + 1
  local shown = io.open("MODULE:\\last.txt")
  if shown then
    shown:close()
    report("worst gap " .. worst .. ", beats " .. beats)
    Exit()
    return
  end
  SetTimer(1, 0, "Beat")
end
function Open()
  StartAPP("walk")
  last = GetTickTime()
  SetTimer(1, 0, "Beat")
  Go("m.xml")
end
SetTimer(2, 10, "Open")
)LUA";

// Page m asks, as it is shown, for navigations to 1,024 pages of its
// application; the last page leaves the start page a file as it is built.
// Building a page is mostly native work (its markup, its elements, its
// script state), and the run's one clock is the CPU time of the engine's
// thread, so a build costs what it costs however busy the machine is. The
// frames build the waiting pages within their budget (a frame of them holds
// one budget and one build), so the start page's timer fires at least once
// every two budgets throughout; what the ceiling releases for room goes
// between builds, so the process stays within the ceiling and a margin; and
// every page is built and shown (a page that failed would be told so, and
// say it).
TEST_F(DeferredWork, PagesThatWaitAreBuiltWithinTheFramesBudgetAndTheCeiling) {
    constexpr int kPages = 1024;
    constexpr int64_t kBudgetMs = 1000;
    struct Case {
        const char* name;
        bool scripted;  // each page has a script state that holds half a megabyte
        int rows;       // rows of elements (three elements each)
    };
    const Case cases[] = {
        {"pages of elements alone: their builds run no page code", false, 24},
        {"pages whose scripts fill the ceiling in a few dozen pages", true, 1},
    };
    options_.realTime = true;
    options_.scriptTimeMs = kBudgetMs;
    options_.scriptMemoryMb = kCeilingMb;
    for (const Case& c : cases) {
        std::map<std::string, std::string> files = {
            {"start.lua", kBeatingStart},
            {"m.lua", R"LUA(
function Seen(m)
  if m ~= 0 or asked then return 1 end
  asked = true
  local waiting = 0
  for i = 1, )LUA" + std::to_string(kPages) + R"LUA( do waiting = waiting + Go("p" .. i .. ".xml") end
  report("waiting " .. waiting)
  return 1
end
)LUA"},
            {"m.xml", Page("m.lua", "m", "Seen")},
            {"p.lua", R"LUA(
ballast = string.rep("x", 2^19)
function Seen(m) if m == 21 then report("told a page failed") end return 1 end
)LUA"},
            {"last.lua", R"LUA(
local f = io.open("MODULE:\\last.txt", "w")
f:write("shown")
f:close()
)LUA"},
        };
        std::string rows;
        for (int r = 0; r < c.rows; ++r) {
            const std::string y = std::to_string(r * 16);
            rows += "<node rect=\"0," + y + ",240,16\"><label rect=\"0,0,160,16\" text=\"row " +
                    std::to_string(r) + "\"/><button rect=\"160,0,80,16\" text=\"go\"/></node>";
        }
        for (int i = 1; i <= kPages; ++i) {
            std::string scripts;
            if (c.scripted) scripts = "ORBITA:\\framework\\p.lua";
            if (i == kPages) scripts += (scripts.empty() ? "" : ";") + std::string("ORBITA:\\framework\\last.lua");
            const std::string n = "p" + std::to_string(i);
            files[n + ".xml"] =
                "<root><header>" +
                (scripts.empty() ? std::string() : "<script src=\"" + scripts + "\"></script>") +
                "</header><body name=\"" + n + "\" rect=\"0,0,240,400\"" +
                (c.scripted ? " OnSpriteEvent=\"Seen\"" : "") + ">" + rows + "</body></root>";
        }
        // The start page ends the run once the last page is shown.
        Outcome outcome = Run(files, 400, kCpuTime);
        EXPECT_EQ(outcome.status, 0) << c.name << ": " << outcome.error;
        EXPECT_TRUE(outcome.run.engineStopped) << c.name << ": the last page was never shown";
        EXPECT_LT(outcome.peak, (static_cast<uint64_t>(kCeilingMb) << 20) + kSlack)
            << c.name << ": peak " << (outcome.peak >> 20) << " MB";
        std::string lines;
        for (const std::string& line : outcome.lines) lines += line + "\n";
        ASSERT_EQ(outcome.lines.size(), 2u) << c.name << "\n" << lines << Log();
        EXPECT_EQ(outcome.lines[0], "waiting " + std::to_string(kPages)) << c.name;
        int64_t worst = -1, beats = 0;
        ASSERT_EQ(sscanf(outcome.lines[1].c_str(), "worst gap %" SCNd64 ", beats %" SCNd64, &worst,
                         &beats),
                  2)
            << c.name << ": " << outcome.lines[1];
        EXPECT_LE(worst, 2 * kBudgetMs) << c.name << ": beats " << beats;
    }
}

// A late call of the start page (it has spun six tenths of the budget) loads
// page a, whose chunk spins three tenths and asks for page b, whose chunk
// spins three tenths more. Page b waits for the frame's turn and is built
// there on a time of its own, not on what is left to the call that loaded
// a: its chunk runs whole and it is shown.
TEST_F(DeferredWork, APageAskedForWhileALateCallLoadsAnotherIsBuiltOnATimeOfItsOwn) {
    const char start[] = R"LUA(
function Late()
  for i = 1, 6000000 do end
  report("late " .. Go("a.xml"))
end
function Seen(m) if m == 21 then report("start told a page failed") end return 1 end
SetTimer(1, 100, "Late")
)LUA";
    const char a[] = R"LUA(
for i = 1, 3000000 do end
report("a asks for b " .. Go("b.xml"))
function Seen(m) if m == 21 then report("a told a page failed") end return 1 end
)LUA";
    const char b[] = R"LUA(
for i = 1, 3000000 do end
report("b's chunk ran whole")
function Seen(m) if m == 0 then report("b shown") end return 1 end
)LUA";
    options_.scriptTimeMs = 1000;
    options_.scriptMemoryMb = kCeilingMb;
    Outcome outcome = Run({{"vivozi.xml", Page("start.lua", "start", "Seen")},
                           {"start.lua", start},
                           {"a.lua", a},
                           {"a.xml", Page("a.lua", "a", "Seen")},
                           {"b.lua", b},
                           {"b.xml", Page("b.lua", "b", "Seen")}},
                          30, 1000);
    EXPECT_EQ(outcome.status, 0) << outcome.error;
    const std::vector<std::string> expected = {"a asks for b 1", "late 1", "b's chunk ran whole",
                                               "b shown"};
    EXPECT_EQ(outcome.lines, expected) << Log();
}

// The start page's two timers spin seven tenths of the budget each and set
// themselves again, so that every frame's timers take its whole budget,
// until the last of three pages page m asked for as it was shown is shown.
// The frame after timers took it all builds the pages first: they are shown
// and the timers stop.
TEST_F(DeferredWork, TimersThatTakeEveryFrameDoNotHoldOffThePagesAskedFor) {
    const char start[] = R"LUA(
function Shown() local f = io.open("MODULE:\\n3.txt") if f then f:close() return true end end
function Spin() for i = 1, 7000000 do end end
function First() Spin() if Shown() then report("spinning stopped") else SetTimer(101, 0, "First") end end
function Second() Spin() if not Shown() then SetTimer(102, 0, "Second") end end
function Open()
  SetTimer(101, 0, "First")
  SetTimer(102, 0, "Second")
  report("open " .. Go("m.xml"))
end
SetTimer(1, 10, "Open")
)LUA";
    const char m[] = R"LUA(
function Seen(msg)
  if msg ~= 0 or asked then return 1 end
  asked = true
  report("asked " .. Go("n1.xml") .. Go("n2.xml") .. Go("n3.xml"))
  return 1
end
)LUA";
    std::map<std::string, std::string> files = {
        {"start.lua", start}, {"m.lua", m}, {"m.xml", Page("m.lua", "m", "Seen")}};
    for (const char* n : {"n1", "n2", "n3"}) {
        files[std::string(n) + ".lua"] =
            std::string("function Seen(m) if m == 0 then report('") + n + " shown') " +
            (std::string(n) == "n3" ? "local f = io.open('MODULE:\\\\n3.txt', 'w') f:write('1') f:close() "
                                    : "") +
            "end return 1 end\n";
        files[std::string(n) + ".xml"] = Page(std::string(n) + ".lua", n, "Seen");
    }
    options_.scriptTimeMs = 1000;
    options_.scriptMemoryMb = kCeilingMb;
    Outcome outcome = Run(files, 30, 1000);
    EXPECT_EQ(outcome.status, 0) << outcome.error;
    const std::vector<std::string> expected = {"asked 111", "open 1", "n1 shown", "n2 shown",
                                               "n3 shown", "spinning stopped"};
    EXPECT_EQ(outcome.lines, expected) << Log();
}

// Every look at the page's work clock finds a millisecond gone, so a page
// times its work by looks (os.clock reads that clock): Spin(ms) takes ms of
// the frame's budget however busy the machine is.
const char kSpin[] = R"LUA(
function Spin(ms)
  local stop = os.clock() + ms / 1000
  while os.clock() < stop do end
end
)LUA";

// The page's handler of network changes takes 150 ms, and says when it ran
// (once armed: the change the run starts with is not counted).
const char kSlowHandler[] = R"LUA(
calls = 0
function Seen(m)
  if m ~= 7 or not armed then return 1 end
  calls = calls + 1
  report("call " .. GetTickTime())
  if OnCall then OnCall(calls) end
  Spin(150)
  return 1
end
)LUA";

// Kept handler calls, timers and pages waiting to be built take turns: a
// drag of eight frames of thirty changes each, whose handler takes 150 ms
// (thirty-six seconds of handler calls at a 3 s budget, most of them kept
// for later), beside a timer that beats every 20 ms, and a page asked for
// as the calls pile up (by a timer that a kept call sets, which spends the
// rest of its frame's budget first, so that the page waits). Each kind of work runs within two frames of its
// last run (the calls), of its due time (the timer) or of its asking (the
// page). The frames are counted on the pages' clock, which moves 16 ms from
// one frame to the next and stands still within one.
TEST_F(DeferredWork, KeptCallsTimersAndWaitingPagesTakeTurns) {
    const std::string start = std::string(kSpin) + kSlowHandler + R"LUA(
beats = 0
function Beat()
  local now = GetTickTime()
  if due then report("beat " .. (now - due)) end
  beats = beats + 1
  armed = beats >= 2
  Spin(20)
  due = now + 20
  SetTimer(1, 20, "Beat")
end
-- Runs after the kept calls of its frame (the first twenty calls ran as
-- they came), which took at least 750 ms of the budget.
function Ask()
  Spin(2900)
  report("asked " .. GetTickTime() .. " " .. Go("p.xml"))
end
function OnCall(n) if n == 25 then SetTimer(2, 0, "Ask") end end
SetTimer(1, 0, "Beat")
)LUA";
    const std::string p = std::string(kSpin) + kSlowHandler + R"LUA(
armed = true
report("built " .. GetTickTime())
)LUA";
    constexpr int kFrameMs = 16;
    constexpr int kBatches = 8, kChangesPerBatch = 15;  // two calls a change
    std::string input = "tick 5\n";
    for (int b = 0; b < kBatches; ++b) {
        for (int c = 0; c < kChangesPerBatch; ++c)
            input += (c % 2 == 0) ? "network wlan\n" : "network cellular\n";
        input += "tick\n";
    }
    input += "tick 40\n";
    options_.scriptTimeMs = 3000;
    options_.scriptMemoryMb = kCeilingMb;
    Outcome outcome = Run({{"vivozi.xml", Page("start.lua", "start", "Seen")},
                           {"start.lua", start},
                           {"p.lua", p},
                           {"p.xml", Page("p.lua", "p", "Seen")}},
                          input, 1000);
    EXPECT_EQ(outcome.status, 0) << outcome.error;
    std::vector<int64_t> calls, beatsLate;
    int64_t asked = -1, answer = -1, built = -1;
    for (const std::string& line : outcome.lines) {
        long long a = 0, b = 0;
        if (sscanf(line.c_str(), "call %lld", &a) == 1) calls.push_back(a);
        else if (sscanf(line.c_str(), "beat %lld", &a) == 1) beatsLate.push_back(a);
        else if (sscanf(line.c_str(), "asked %lld %lld", &a, &b) == 2) asked = a, answer = b;
        else if (sscanf(line.c_str(), "built %lld", &a) == 1) built = a;
    }
    std::string lines;
    for (const std::string& line : outcome.lines) lines += line + "\n";
    // Every call ran, none dropped.
    ASSERT_EQ(calls.size(), static_cast<size_t>(2 * kBatches * kChangesPerBatch)) << lines;
    // Most of them waited: the drag held far more than a frame's budget.
    const int64_t span = (calls.back() - calls.front()) / kFrameMs;
    EXPECT_GE(span, 10) << lines;
    for (size_t i = 1; i < calls.size(); ++i)
        EXPECT_LE((calls[i] - calls[i - 1]) / kFrameMs, 2) << "call " << i << "\n" << lines;
    // The timer beat all through, each time within two frames of its due time.
    ASSERT_GT(beatsLate.size(), static_cast<size_t>(span / 2)) << lines;
    for (size_t i = 0; i < beatsLate.size(); ++i)
        EXPECT_LE(beatsLate[i] / kFrameMs, 2) << "beat " << i << "\n" << lines;
    // The page waited, and was built within two frames of its asking.
    EXPECT_EQ(answer, 1) << lines;
    ASSERT_GE(asked, calls.front()) << lines;
    ASSERT_GE(built, asked) << lines;
    EXPECT_LE((built - asked) / kFrameMs, 2) << lines;
    EXPECT_LT(built, calls.back()) << "the page was built after the calls ended\n" << lines;
}

// Page a asks, in a spent frame, for page b and then to show the start page
// again (kept in the history): both wait, and both answer 1. Page b's build
// takes the start page away (freeing it, or holding memory until the start
// page is released for room), so the start page's turn shows nothing: the
// page shown then (b) hears it once, as a page that could not be loaded.
TEST_F(DeferredWork, AWaitingChangeToAPageAnotherBuildTookAwayIsToldOnce) {
    const std::string a = std::string(kSpin) + R"LUA(
function Seen(m) if m == 21 then report("a told a page failed") end return 1 end
function First() Spin(2100) end
function Second()
  Spin(2100)
  local start = GetCurSceneList()[1].sprite
  report("b " .. Go("b.xml?start=" .. string.format("%.0f", start)))
  report("start " .. SetCurScene(start))
end
function Spend() SetTimer(101, 100, "First") SetTimer(102, 100, "Second") end
SetTimer(1, 100, "Spend")
)LUA";
    const char kB[] = R"LUA(
function Seen(m)
  if m == 0 then report("b shown") end
  if m == 21 then report("b told a page failed") end
  return 1
end
function Later() report("b alive") end
SetTimer(1, 300, "Later")
)LUA";
    struct Case {
        const char* name;
        std::string takeAway;  // b's chunk
    };
    const Case cases[] = {
        {"freed by the build", "FreeSprite(tonumber(start))\n"},
        {"released for room by the build", R"LUA(
function StartKept()
  local list = GetCurSceneList() or {}
  for i = 0, 99 do
    if not list[i] then return false end
    if GetSpriteName(list[i].sprite) == "start" then return true end
  end
  return false
end
hoard = {}
for i = 1, 400 do
  if not StartKept() then break end
  hoard[i] = string.rep("h", 262144 - 16) .. i
end
report("start released " .. tostring(not StartKept()))
)LUA"},
    };
    options_.scriptTimeMs = 3000;
    options_.scriptMemoryMb = kCeilingMb;
    for (const Case& c : cases) {
        // The start page holds 4 MB, which its release gives back.
        Outcome outcome = Run({{"start.lua", std::string(kStartOpensA) +
                                                 "ballast = string.rep('s', 2^22)\n"},
                               {"a.lua", a},
                               {"a.xml", Page("a.lua", "a", "Seen")},
                               {"b.lua", c.takeAway + kB},
                               {"b.xml", Page("b.lua", "b", "Seen")}},
                              60, 1000);
        EXPECT_EQ(outcome.status, 0) << c.name << ": " << outcome.error;
        std::vector<std::string> expected = {"open 1", "b 1", "start 1"};
        if (c.takeAway.find("hoard") != std::string::npos) expected.push_back("start released true");
        for (const char* line : {"b shown", "b told a page failed", "b alive"}) expected.push_back(line);
        EXPECT_EQ(outcome.lines, expected) << c.name << "\n" << Log();
    }
}

}  // namespace
