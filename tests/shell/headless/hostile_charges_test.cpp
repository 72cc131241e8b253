// Memory a page makes the engine hold, charged to its application whatever
// the route: what its kept pages hold makes room for the page shown (a
// picture and a large label made while kept pages fill the ceiling), text
// pictures of huge fonts, and the engine's copies of the texts a page hands
// to animations, timers, request headers and store names. Run by the
// headless runner on the real engine under a small ceiling; what the
// process holds is sampled all through the run.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/engine.h"
#include "graphics/core/app_ledger.h"
#include "platform/threads/hook.h"
#include "shell/headless/headless_runner.h"
#include "shell/start/launcher.h"
#include "support/image_compare.h"
#include "support/image_fixtures.h"
#include "support/http_route_server.h"
#include "support/launcher_harness.h"
#include "support/native_memory.h"
#include "support/script_budget.h"
#include "support/shell_home.h"

namespace {

constexpr int64_t kCeilingMb = 32;
constexpr uint64_t kCeiling = uint64_t{kCeilingMb} << 20;
// The ceiling of the rows that make the engine hold things for a page.
constexpr int64_t kSmallCeilingMb = 16;
constexpr uint64_t kSmallCeiling = uint64_t{kSmallCeilingMb} << 20;
// What a run may hold beyond what its rows state and a quiet run of the same
// engine: a page's own script state below its hoard, texts passing through
// a call before its interpreter collects them, allocator slack.
constexpr uint64_t kSlack = uint64_t{8} << 20;

const char kPrelude[] = R"LUA(
function report(text)
  local f = io.open("MODULE:\\report.txt", "a")
  f:write(tostring(text), "\n")
  f:close()
end
)LUA";

std::string Page(const std::string& script, const std::string& body,
                 const std::string& name = "page") {
    return "<root><header><script src=\"ORBITA:\\framework\\" + script +
           "\"></script></header><body name=\"" + name + "\" rect=\"0,0,240,400\">" + body +
           "</body></root>";
}

// A page with a plug-in handler (OnPlugin in its script), so it has an
// observer of its own.
std::string PluginPage(const std::string& script, const std::string& name) {
    return "<root><header><script src=\"ORBITA:\\framework\\" + script +
           "\"></script></header><body name=\"" + name +
           "\" rect=\"0,0,240,400\" OnPluginEvent=\"OnPlugin\"></body></root>";
}

class HostileCharges : public ::testing::Test {
protected:
    struct Outcome {
        std::vector<std::string> lines;
        uint64_t peak = 0;  // the most the process held above what it held before the run
    };

    // Runs the files as the bundled framework for frames frames; the start
    // page runs "start.lua" unless the files give their own "vivozi.xml".
    Outcome Run(std::map<std::string, std::string> files, int frames) {
        for (auto& file : files)
            if (file.first.size() > 4 && file.first.substr(file.first.size() - 4) == ".lua")
                file.second = kPrelude + file.second;
        files.emplace("vivozi.xml", Page("start.lua", "", "start"));
        options_.bundle = testsupport::MakeBundle(dir_, files);
        dir_.write("input.txt", "tick " + std::to_string(frames) + "\n");
        options_.script = dir_.file("input.txt");
        home_ = "home" + std::to_string(++runs_);
        options_.home = dir_.file(home_);
        options_.screenshots = dir_.file("shots" + std::to_string(runs_));
        const std::string report = home_ + "/Documents/File/module/report.txt";

        Outcome outcome;
        const uint64_t before = testsupport::NativeBytesInUse();
        std::atomic<bool> done{false};
        std::atomic<uint64_t> peak{before};
        std::thread sampler([&] {
            while (!done.load()) {
                const uint64_t now = testsupport::NativeBytesInUse();
                if (now > peak.load()) peak.store(now);
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
        HeadlessReport run;
        std::string error;
        EXPECT_EQ(Headless_Run(options_, &run, &error), 0) << error;
        done.store(true);
        sampler.join();
        EXPECT_EQ(run.engineStopped, exits_);
        outcome.peak = peak.load() > before ? peak.load() - before : 0;

        const std::string text = dir_.exists(report) ? dir_.read(report) : std::string();
        outcome.lines = testsupport::TextLines(text);
        return outcome;
    }

    // The pixel at (x, y) of the screenshot taken after frame.
    std::vector<int> Pixel(int64_t frame, int x, int y) {
        testsupport::RgbaImage shot;
        std::string error;
        const std::string path = options_.screenshots + "/" + Launcher_FrameShotName(frame);
        if (!testsupport::LoadPngRgba(path, &shot, &error)) {
            ADD_FAILURE() << error;
            return {};
        }
        const uint8_t* p = &shot.pixels[(static_cast<size_t>(y) * shot.width + x) * 4];
        return {p[0], p[1], p[2]};
    }

    // The peak of a run whose page makes nothing.
    uint64_t QuietPeak() {
        const Outcome quiet = Run({{"start.lua", "report('quiet')"}}, 30);
        EXPECT_EQ(quiet.lines, std::vector<std::string>{"quiet"});
        return quiet.peak;
    }

    std::string Log() {
        const std::string path = home_ + "/Documents/File/module/Vestrel.log";
        return dir_.exists(path) ? dir_.read(path) : std::string();
    }

    int runs_ = 0;
    bool exits_ = false;  // the pages end the run themselves
    std::string home_;
    testsupport::ShellHome shell_;
    testsupport::TempRoot dir_;
    LauncherOptions options_ = testsupport::HeadlessOptions(dir_, 240, 400);
};

// Page n of four kept pages: each holds 7 MB in its script, then opens the
// next and keeps itself in the history; the fourth opens the page shown.
const char kKeptPage[] = R"LUA(
n = tonumber(n)
hoard = {}
for i = 1, 7 do hoard[i] = string.rep(string.char(64 + i) .. n, 524288) end
report("k" .. n)
function Next()
  if n < 4 then LoadScene("ORBITA:\\framework\\k" .. (n + 1) .. ".xml?n=" .. (n + 1)) return end
  LoadScene("ORBITA:\\framework\\shown.xml")
end
SetTimer(1, 10, "Next")
)LUA";

// Four kept pages hold 28 MB of a 32 MB ceiling; the page shown then draws
// a picture of 1024 x 1024 (4 MB decoded, as much again while it is read
// and in its texture) and sets a label's text of 1 MB. Both are native
// charges: each releases kept pages, oldest first, as the script's own
// memory would. What the released pages held waits for the next safe point,
// so the process may hold up to two ceilings for a moment.
TEST_F(HostileCharges, KeptPagesMakeRoomForThePageShown) {
    options_.scriptMemoryMb = kCeilingMb;
    std::map<std::string, std::string> files = {
        {"start.lua", "function Go() LoadScene('ORBITA:\\\\framework\\\\k1.xml?n=1') end\n"
                      "SetTimer(1, 10, 'Go')\n"},
        {"kept.lua", kKeptPage},
        {"green.png", testsupport::EncodeSolidPng(1024, 1024, 0, 255, 0)},
        {"shown.lua", R"LUA(
function Go()
  local l = CreateSprite("label", GetCurScene())
  local ok, e = pcall(SetSpriteLabelText, l, string.rep("x", 1048576))
  report("label " .. (ok and #GetSpriteText(l) or e))
end
SetTimer(1, 10, "Go")
)LUA"},
        {"shown.xml",
         Page("shown.lua", "<image rect=\"0,0,240,400\" src=\"ORBITA:\\framework\\green.png\"/>",
              "shown")},
    };
    for (int n = 1; n <= 4; ++n)
        files["k" + std::to_string(n) + ".xml"] = Page("kept.lua", "", "k" + std::to_string(n));
    const uint64_t quiet = QuietPeak();
    options_.shotFrames = {80};
    const Outcome outcome = Run(files, 80);
    EXPECT_EQ(outcome.lines, (std::vector<std::string>{"k1", "k2", "k3", "k4", "label 1048576"}))
        << Log();
    EXPECT_EQ(Pixel(80, 120, 200), (std::vector<int>{0, 255, 0}));
    EXPECT_LT(outcome.peak, quiet + 2 * kCeiling + kSlack)
        << "peak " << (outcome.peak >> 20) << " MB, quiet " << (quiet >> 20) << " MB";
}

// The start page holds 27 MB of its 32 MB ceiling and shows a picture of
// 1024 x 1024 that does not fit: nothing is drawn, and nothing else on the
// page changes that would ask for the picture's element to be drawn again.
// At 500 ms the page lets its hoard go; the picture is drawn once it fits.
TEST_F(HostileCharges, APictureRefusedForRoomIsDrawnOnceThereIsRoom) {
    options_.scriptMemoryMb = kCeilingMb;
    std::map<std::string, std::string> files = {
        {"green.png", testsupport::EncodeSolidPng(1024, 1024, 0, 255, 0)},
        {"start.lua", R"LUA(
hoard = {}
for i = 1, 27 do hoard[i] = string.rep(string.char(64 + i), 1048576) collectgarbage() end
function Drop()
  hoard = nil
  collectgarbage()
  report("dropped")
end
SetTimer(1, 500, "Drop")
)LUA"},
        {"vivozi.xml",
         Page("start.lua", "<image rect=\"0,0,240,400\" src=\"ORBITA:\\framework\\green.png\"/>",
              "start")},
    };
    // A frame is 16 ms of the headless clock: the hoard goes in frame 32.
    options_.shotFrames = {20, 80};
    const Outcome outcome = Run(files, 80);
    EXPECT_EQ(outcome.lines, std::vector<std::string>{"dropped"}) << Log();
    EXPECT_NE(Pixel(20, 120, 200), (std::vector<int>{0, 255, 0}));
    EXPECT_EQ(Pixel(80, 120, 200), (std::vector<int>{0, 255, 0}));
}

// Texts in huge fonts: each text's picture is made for the label that draws
// it, and a picture of a few letters at 4096 pixels takes tens of
// megabytes. The pictures and the text textures kept for them are charged to
// the page's application, so a picture that does not fit is not made (its
// text is not drawn) and the page goes on; a label that changes its text
// every frame leaves nothing of the old pictures behind.
TEST_F(HostileCharges, TextPicturesCountAgainstTheCeiling) {
    options_.scriptMemoryMb = kSmallCeilingMb;
    struct Row {
        const char* name;
        const char* script;
        std::vector<std::string> reported;
        int frames;
    };
    const std::vector<Row> rows = {
        {"forty labels at 4096 pixels", R"LUA(
function Go()
  SetFontSize(4096)
  for i = 1, 40 do
    local l = CreateSprite("label", GetCurScene())
    SetSpriteRect(l, 0, i * 5, 240, 40)
    SetSpriteLabelText(l, "W" .. i)
  end
  report("made")
end
function Alive() report("alive") end
SetTimer(1, 10, "Go")
SetTimer(2, 300, "Alive")
)LUA",
         {"made", "alive"},
         30},
        {"one label showing 150 texts at 800 pixels, one a frame", R"LUA(
function Go()
  SetFontSize(800)
  label = CreateSprite("label", GetCurScene())
  SetSpriteRect(label, 0, 0, 240, 400)
  n = 0
  Next()
end
function Next()
  n = n + 1
  SetSpriteLabelText(label, "T" .. n)
  if n < 150 then SetTimer(1, 10, "Next") else report("shown " .. GetSpriteText(label)) end
end
SetTimer(1, 10, "Go")
)LUA",
         {"shown T150"},
         170},
        {"labels given sizes a handle number could be", R"LUA(
function Go()
  for i, size in ipairs({65535, 59776, 32896, 20000, 12000, 7000, 3000}) do
    local l = CreateSprite("label", GetCurScene())
    SetSpriteRect(l, 0, i * 20, 240, 20)
    SetSpriteProperty(l, "font-size", tostring(size))
    SetSpriteLabelText(l, "Wj" .. i)
  end
  report("made")
end
function Alive() report("alive") end
SetTimer(1, 10, "Go")
SetTimer(2, 300, "Alive")
)LUA",
         {"made", "alive"},
         30},
        {"labels in seventy sizes past a thousand pixels", R"LUA(
function Go()
  for i = 1, 70 do
    local l = CreateSprite("label", GetCurScene())
    SetSpriteRect(l, 0, i * 5, 240, 20)
    SetSpriteProperty(l, "font-size", tostring(1000 + 10 * i))
    SetSpriteLabelText(l, "W")
  end
  report("made")
end
function Alive() report("alive") end
SetTimer(1, 10, "Go")
SetTimer(2, 300, "Alive")
)LUA",
         {"made", "alive"},
         30},
    };
    const uint64_t quiet = QuietPeak();
    for (const Row& row : rows) {
        const Outcome outcome = Run({{"start.lua", row.script}}, row.frames);
        EXPECT_EQ(outcome.lines, row.reported) << row.name << "\n" << Log();
        EXPECT_LT(outcome.peak, quiet + kSmallCeiling + kSlack)
            << row.name << ": peak " << (outcome.peak >> 20) << " MB, quiet " << (quiet >> 20)
            << " MB";
    }
}

// Sixty calls, each handing the engine a text of 1 MB that it copies and
// keeps: the copies are charged to the page's application, so the calls
// past its ceiling fail as each function fails (an animation or a store not
// made, a header not set, a timer's memory error) and the page goes on. A function that
// answers tells which calls were taken: the first ones, at most what the
// ceiling holds, and refused from some call on.
TEST_F(HostileCharges, CopiesOfAPagesTextsCountAgainstTheCeiling) {
    options_.scriptMemoryMb = kSmallCeilingMb;
    struct Row {
        const char* name;
        // One call with big, a text of 1 MB, and i, 1 to 60; where the
        // function answers, it sets ok to whether the call was taken.
        const char* call;
        bool answers;
    };
    const std::vector<Row> rows = {
        // A name of 1 MB too, each a new text.
        {"SetGlobalHeader",
         "pluginInvoke(pipe, 'SetGlobalHeader', i .. big, big) collectgarbage()", false},
        {"SpriteAct_CreateString",
         "ok = SpriteAct_CreateString(label, 'text', i .. big, 100000) ~= 0 collectgarbage()",
         true},
        {"SetSpritePropertyDelay",
         "ok = SetSpritePropertyDelay(label, i .. big, 'x', 100000) ~= 0 collectgarbage()", true},
        // A timer that does not fit is the memory error.
        {"SetTimer", "ok = pcall(SetTimer, 100 + i, 100000, i .. big) collectgarbage()", true},
        // So is a store that does not fit.
        {"registerCreate", "ok = pcall(registerCreate, i .. big) collectgarbage()", true},
    };
    const uint64_t quiet = QuietPeak();
    for (const Row& row : rows) {
        const std::string script = std::string(R"LUA(
function Go()
  label = CreateSprite("label", GetCurScene())
  pipe = pluginCreate("HttpPipe")
  big = string.rep("c", 1048576)
  local taken, refused = {}, 0
  for i = 1, 60 do
    ok = nil
    )LUA") + row.call + R"LUA(
    if ok == true then taken[#taken + 1] = i elseif ok == false then refused = refused + 1 end
  end
  report("called")
  report(#taken .. " taken, the last " .. (taken[#taken] or 0) .. ", " .. refused .. " refused")
end
function Alive() report("alive") end
SetTimer(1, 10, "Go")
SetTimer(2, 300, "Alive")
)LUA";
        const Outcome outcome = Run({{"start.lua", script}}, 30);
        ASSERT_EQ(outcome.lines.size(), 3u) << row.name << "\n" << Log();
        EXPECT_EQ(outcome.lines[0], "called") << row.name;
        EXPECT_EQ(outcome.lines[2], "alive") << row.name;
        EXPECT_LT(outcome.peak, quiet + kSmallCeiling + kSlack)
            << row.name << ": peak " << (outcome.peak >> 20) << " MB, quiet " << (quiet >> 20)
            << " MB";
        if (!row.answers) continue;
        int taken = 0, last = 0, refused = 0;
        ASSERT_EQ(std::sscanf(outcome.lines[1].c_str(), "%d taken, the last %d, %d refused", &taken,
                              &last, &refused),
                  3)
            << row.name << ": " << outcome.lines[1];
        EXPECT_GE(taken, 1) << row.name << ": " << outcome.lines[1];
        EXPECT_LT(taken, kSmallCeilingMb) << row.name << ": " << outcome.lines[1];
        EXPECT_EQ(last, taken) << row.name << ": the first calls are taken, " << outcome.lines[1];
        EXPECT_EQ(taken + refused, 60) << row.name << ": " << outcome.lines[1];
    }
}

// Files a page opens count against its ceiling for as long as they are open:
// an entry of the framework package holds no descriptor of the system, so
// nothing else bounds them. A page that keeps a hundred thousand of them
// open is refused within its ceiling (a nil and a message, or the memory
// error) and the process holds no more than the ceiling; one that lets each
// go opens all of them, its garbage collected to make room. Not a test of
// time: the calls may take what they take.
TEST_F(HostileCharges, FilesAPageOpensCountAgainstTheCeilingWhileOpen) {
    options_.scriptMemoryMb = kSmallCeilingMb;
    options_.scriptTimeMs = testsupport::kUnreachableBudgetMs;
    struct Row {
        const char* name;
        const char* keep;  // what the loop does with each file
        const char* reported;
    };
    const Row rows[] = {
        {"kept", "files[#files + 1] = f", "opened fewer, refused for memory"},
        {"let go", "f = nil", "opened all"},
    };
    const uint64_t quiet = QuietPeak();
    for (const Row& row : rows) {
        const std::string script = std::string(R"LUA(
function Go()
  local files, refused = {}, nil
  local ok, e = pcall(function()
    for i = 1, 100000 do
      local f, message = io.open("ORBITA:\\framework\\entry.txt")
      if not f then refused = message return end
      )LUA") + row.keep + R"LUA(
    end
  end)
  if not ok then refused = e end
  local opened = #files
  files = nil
  collectgarbage()
  if not refused then report("opened all") return end
  local memory = refused:find("Cannot allocate memory", 1, true) or
                 refused:find("not enough memory", 1, true)
  report("opened " .. (opened < 100000 and "fewer" or "all") .. ", refused for " ..
         (memory and "memory" or refused))
end
function Alive() report("alive " .. io.open("ORBITA:\\framework\\entry.txt"):read("*a")) end
SetTimer(1, 10, "Go")
SetTimer(2, 300, "Alive")
)LUA";
        const Outcome outcome = Run({{"start.lua", script}, {"entry.txt", "entry"}}, 30);
        EXPECT_EQ(outcome.lines, (std::vector<std::string>{row.reported, "alive entry"}))
            << row.name << "\n" << Log();
        EXPECT_LT(outcome.peak, quiet + kSmallCeiling + kSlack)
            << row.name << ": peak " << (outcome.peak >> 20) << " MB, quiet " << (quiet >> 20)
            << " MB";
    }
}

// One application's global headers never go with another's requests; its
// own requests carry them. The first application sets a header and asks the
// server for /a; once answered it starts a second application, whose page
// asks for /b and ends the run once answered.
TEST_F(HostileCharges, AnApplicationsGlobalHeadersGoWithItsOwnRequestsOnly) {
    testsupport::HttpRouteServer server;
    ASSERT_TRUE(server.ok());
    server.Serve("/a", "a");
    server.Serve("/b", "b");
    const std::string url = "URL = 'http://127.0.0.1:" + std::to_string(server.port()) + "'\n";
    const char kAsk[] = R"LUA(
function OnPlugin(message, params)
  if type(params) ~= "table" and message % 0x8000 == 7 then Answered() end
  return 1
end
function Ask(path)
  local pipe, observer = pluginCreate("HttpPipe"), pluginGetObserver()
  report("asked " .. path .. " " .. pluginInvoke(pipe, "AppendCommand", 0, URL .. path, "", "", observer, 7, 0))
end
)LUA";
    std::map<std::string, std::string> files = {
        {"start.lua", url + kAsk + R"LUA(
function Go()
  pluginInvoke(pluginCreate("HttpPipe"), "SetGlobalHeader", "X-Secret", "first")
  Ask("/a")
end
function Answered()
  StartAPP("second")
  LoadScene("ORBITA:\\framework\\b.xml")
end
SetTimer(1, 10, "Go")
)LUA"},
        {"b.lua", url + kAsk + R"LUA(
function Go() Ask("/b") end
function Answered()
  report("answered")
  os.exit()
end
SetTimer(1, 10, "Go")
)LUA"},
        {"vivozi.xml", PluginPage("start.lua", "start")},
        {"b.xml", PluginPage("b.lua", "b")},
    };
    exits_ = true;
    // The frames run on the headless clock until the page ends the run.
    const Outcome outcome = Run(files, 1000000);
    EXPECT_EQ(outcome.lines, (std::vector<std::string>{"asked /a 1", "asked /b 1", "answered"}))
        << Log();
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, "/a");
    EXPECT_EQ(requests[0].Header("X-Secret"), "first");
    EXPECT_EQ(requests[1].target, "/b");
    EXPECT_FALSE(requests[1].HasHeader("X-Secret"));
}

// What a page made goes from its application's count when the page goes:
// nothing the engine keeps for itself (a service, a table or a manager made
// on first use while the page's code ran) stays charged to the application
// by accident. The application "busy" opens a page that uses timers,
// animations, element texts, text layouts, documents, components and
// requests, then opens a second page in its place; a run whose first page
// does nothing is the measure. What the application holds once the first
// page is deleted is read after every frame.
TEST_F(HostileCharges, WhatAPageMadeLeavesItsApplicationWhenThePageGoes) {
    options_.scriptMemoryMb = kSmallCeilingMb;
    options_.device = LauncherDevice::kSoftware;
    testsupport::HttpRouteServer server;
    ASSERT_TRUE(server.ok());
    server.Serve("/a", "answer");
    const std::string url = "URL = 'http://127.0.0.1:" + std::to_string(server.port()) + "'\n";
    const char kBusy[] = R"LUA(
function OnPlugin(message, params)
  if type(params) ~= "table" and message % 0x8000 == 7 then answered = true end
  return 1
end
function Go()
  local page = GetCurScene()
  for i = 1, 50 do
    local l = CreateSprite("label", page)
    SetSpriteRect(l, 0, i * 8, 240, 8)
    SetSpriteLabelText(l, string.rep("t", 200) .. i)
    SetSpriteData(l, string.rep("d", 100))
    SetSpriteName(l, "label" .. i)
    SpriteAct_CreateString(l, "text", "later " .. i, 100000)
    SpriteAct_CreateNumber(l, "alpha", 0, 255, 100000)
  end
  local area = CreateSprite("textarea", page)
  SetSpriteRect(area, 0, 0, 240, 400)
  SetSpriteProperty(area, "text", string.rep("<B>x</B> ", 200))
  for i = 1, 20 do SetTimer(100 + i, 100000, "Never") end
  local tree = jsonOpenString('{"a": [1, 2, 3], "b": "' .. string.rep("j", 1000) .. '"}')
  jsonRelease(tree)
  local pipe, observer = pluginCreate("HttpPipe"), pluginGetObserver()
  pluginInvoke(pipe, "AppendCommand", 0, URL .. "/a", "", "", observer, 7, 0)
  pluginCreate("Download")
  SetTimer(1, 10, "Wait")
end
function Wait()
  if not answered then SetTimer(1, 10, "Wait") return end
  LoadScene("ORBITA:\\framework\\second.xml", 1)
end
function Never() end
SetTimer(1, 10, "Go")
)LUA";
    const char kIdle[] = R"LUA(
function OnPlugin() return 1 end
function Go() LoadScene("ORBITA:\\framework\\second.xml", 1) end
SetTimer(1, 10, "Go")
)LUA";
    // The application's bytes after each frame, while "busy" is current.
    struct Reading {
        uint64_t bytes = 0;
        int64_t frames = 0;
    };
    auto measure = [&](const std::string& first) {
        Reading reading;
        HookEntry* hook = Hook_AddEvent(
            0,
            [](void* user, int code, int64_t, int64_t) {
                if (code != kEventFrame) return 0;
                auto* r = static_cast<Reading*>(user);
                r->bytes = AppLedger_Bytes(AppLedger_Current());
                ++r->frames;
                return 0;
            },
            &reading);
        const Outcome outcome = Run(
            {{"start.lua", "function Go() StartAPP('busy') LoadScene('ORBITA:\\\\framework\\\\first.xml') end\n"
                           "SetTimer(1, 10, 'Go')\n"},
             {"first.lua", url + first},
             {"second.lua", "function Settled() report('settled') end\nSetTimer(1, 500, 'Settled')\n"},
             {"first.xml", PluginPage("first.lua", "first")},
             {"second.xml", Page("second.lua", "", "second")}},
            120);
        Hook_RemoveEvent(hook);
        EXPECT_EQ(outcome.lines, std::vector<std::string>{"settled"}) << Log();
        return reading;
    };
    const Reading idle = measure(kIdle);
    const Reading busy = measure(kBusy);
    EXPECT_GT(idle.bytes, 0u);
    // The same second page in both runs; what the busy page made is gone
    // but for the allocator's rounding of its own script state.
    EXPECT_LT(busy.bytes, idle.bytes + (uint64_t{64} << 10))
        << "busy " << busy.bytes << " bytes, idle " << idle.bytes;
}

}  // namespace
