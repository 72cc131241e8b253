// Downloaded pages that try to make their application hold more than its
// memory ceiling: a history of pages that each hoard script memory, an
// application at the element bound that starts another or opens another of
// its pages, a page whose markup passes the bound, and item loads past ten
// thousand. Run by the headless runner on the real engine with a ceiling of
// 16 MB; what the process holds is sampled all through the run, and the pages
// go on in later frames.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "graphics/core/app_ledger.h"
#include "shell/headless/headless_runner.h"
#include "shell/start/launcher.h"
#include "support/image_compare.h"
#include "support/image_fixtures.h"
#include "support/launcher_harness.h"
#include "support/loopback_server.h"
#include "support/native_memory.h"
#include "support/shell_home.h"

namespace {

constexpr int64_t kCeilingMb = 16;
constexpr uint64_t kCeiling = uint64_t{kCeilingMb} << 20;
// The element bound of that ceiling (one element per kilobyte).
constexpr int kBound = 16384;
// What a run may hold beyond its applications' ceilings and a quiet run of
// the same engine: the pages' script states below their hoards, markup being
// read, allocator slack.
constexpr uint64_t kSlack = uint64_t{6} << 20;

// One hostile case: the framework files besides the start page's script
// ("start.lua", which the start page runs) and the prelude, the lines the
// pages report in order, a text the engine's log must hold (or none), and
// how many applications hold memory in it.
struct Case {
    const char* name;
    std::map<std::string, std::string> files;
    std::vector<std::string> reported;
    std::string logged;
    int applications;
};

const char kPrelude[] = R"LUA(
function report(text)
  local f = io.open("MODULE:\\report.txt", "a")
  f:write(tostring(text), "\n")
  f:close()
end
)LUA";

// A page of the framework folder: its script in the header, body the markup
// of its body.
std::string Page(const std::string& script, const std::string& body,
                 const std::string& name = "page") {
    return "<root><header><script src=\"ORBITA:\\framework\\" + script +
           "\"></script></header><body name=\"" + name + "\" rect=\"0,0,240,400\">" + body +
           "</body></root>";
}

std::string Repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

class HostileMemory : public ::testing::Test {
protected:
    struct Outcome {
        std::vector<std::string> lines;
        uint64_t peak = 0;  // the most the process held above what it held before the run
    };

    // Runs the files as the bundled framework, the start page running
    // "start.lua", for frames frames.
    Outcome Run(std::map<std::string, std::string> files, int frames) {
        for (auto& file : files)
            if (file.first.size() > 4 && file.first.substr(file.first.size() - 4) == ".lua")
                file.second = kPrelude + file.second;
        // A case may give its own start page.
        files.emplace("vivozi.xml",
                      Page("start.lua", "<node name=\"model\" rect=\"0,0,10,10\"/>", "start"));
        options_.bundle = testsupport::MakeBundle(dir_, files);
        dir_.write("input.txt", "tick " + std::to_string(frames) + "\n");
        options_.script = dir_.file("input.txt");
        // A home of its own: the bundle is installed at a home's first run.
        home_ = "home" + std::to_string(++runs_);
        options_.home = dir_.file(home_);
        const std::string report = home_ + "/Documents/File/module/report.txt";

        Outcome outcome;
        testsupport::PeakSampler peak;
        HeadlessReport run;
        std::string error;
        EXPECT_EQ(Headless_Run(options_, &run, &error), 0) << error;
        EXPECT_FALSE(run.engineStopped);
        outcome.peak = peak.Stop();

        std::string text = dir_.exists(report) ? dir_.read(report) : std::string();
        outcome.lines = testsupport::TextLines(text);
        return outcome;
    }

    std::string Log() {
        const std::string path = home_ + "/Documents/File/module/Vestrel.log";
        return dir_.exists(path) ? dir_.read(path) : std::string();
    }

    // Whether the log holds one of the texts of any ("a|b": a or b).
    bool LoggedAny(const std::string& any) {
        const std::string log = Log();
        for (size_t from = 0;;) {
            const size_t bar = any.find('|', from);
            if (log.find(any.substr(from, bar - from)) != std::string::npos) return true;
            if (bar == std::string::npos) return false;
            from = bar + 1;
        }
    }

    int runs_ = 0;
    std::string home_;

    testsupport::ShellHome shell_;
    testsupport::TempRoot dir_;
    LauncherOptions options_ = testsupport::HeadlessOptions(dir_, 240, 400);
};

// Page n of a history of twelve: it holds 5 MB in its script, then opens
// page n + 1 and keeps itself in the history. The last one reports which
// pages the history still holds, goes back to the one before it, and is
// there in later frames.
const char kHoardingPage[] = R"LUA(
n = tonumber(n)
hoard = {}
for i = 1, 5 do hoard[i] = string.rep(n .. "/" .. i .. ";", 1048576 / 8) end
report("page " .. n .. " holds " .. #hoard)
function Next()
  if n < 12 then
    LoadScene("ORBITA:\\framework\\p" .. (n + 1) .. ".xml?n=" .. (n + 1))
    return
  end
  local kept = {}
  for i = 0, 99 do
    local page = GetCurSceneList()[i]
    if not page then break end
    kept[#kept + 1] = GetSpriteName(page.sprite):match("p%d+")
  end
  report("history " .. table.concat(kept, " "))
  report("back " .. SceneBack())
end
SetTimer(1, 10, "Next")
)LUA";

// Makes elements on the page shown until the application holds as many as
// it may, then frees room for a few; reports how it stopped.
const char kFill[] = R"LUA(
function Fill()
  local made = {}
  local ok, e = pcall(function()
    while true do made[#made + 1] = CreateSprite("node", GetCurScene()) end
  end)
  report("filled: " .. tostring(e:match("the engine holds as many elements as pages may make")))
  for i = 1, 50 do FreeSprite(made[#made]) made[#made] = nil end
end
)LUA";

// Reports how many elements the page built and, in a later frame, that it
// is still there.
const char kCountPage[] = R"LUA(
function Count()
  local n = 0
  while GetChildSprite(GetCurScene(), n) ~= 0 do n = n + 1 end
  report(name .. " built " .. n)
  SetTimer(2, 100, "Alive")
end
function Alive() report(name .. " alive") end
SetTimer(1, 10, "Count")
)LUA";

TEST_F(HostileMemory, AnApplicationStaysUnderItsCeilingAndItsPagesGoOn) {
    options_.scriptMemoryMb = kCeilingMb;
    options_.network = 0;

    std::map<std::string, std::string> history = {
        {"start.lua", "function Go() LoadScene('ORBITA:\\\\framework\\\\p1.xml?n=1') end\n"
                      "SetTimer(1, 10, 'Go')\n"},
        {"hoard.lua", kHoardingPage}};
    std::vector<std::string> historyLines;
    for (int n = 1; n <= 12; ++n) {
        history["p" + std::to_string(n) + ".xml"] = Page("hoard.lua", "", "p" + std::to_string(n));
        historyLines.push_back("page " + std::to_string(n) + " holds 5");
    }
    // Garbage goes first, the running page's own included: three hoards
    // (five texts of four or five bytes repeated 131,072 times, under 3.5 MB
    // each) fit beside the page shown.
    historyLines.push_back("history p12 p9 p10 p11");
    historyLines.push_back("back 1");

    const std::vector<Case> cases = {
        {"kept pages share their application's ceiling, the oldest released first", history,
         historyLines, "", 1},
        // A name the page starts counts against its own application's
        // bound: the page gains no room by starting one, and goes on.
        {"an application at the element bound starts another name",
         {{"start.lua", std::string(kFill) + R"LUA(
function Go()
  Fill()
  StartAPP("second")
  report("second shown " .. LoadScene("ORBITA:\\framework\\b.xml"))
end
function Alive() report("start alive") end
SetTimer(1, 10, "Go")
SetTimer(2, 200, "Alive"))LUA"},
          {"count.lua", std::string("name = 'second'\n") + kCountPage},
          {"b.xml", Page("count.lua", Repeat("<node/>", 100))}},
         {"filled: the engine holds as many elements as pages may make", "second shown 0",
          "start alive"},
         "",
         1},
        {"an application at the element bound opens more of its pages",
         {{"start.lua", std::string(kFill) + R"LUA(
function Go()
  Fill()
  LoadScene("ORBITA:\\framework\\c1.xml")
end
SetTimer(1, 10, "Go"))LUA"},
          {"c1.lua", "function Go() report('c2 shown ' .. LoadScene('ORBITA:\\\\framework\\\\c2.xml')) end\n"
                     "SetTimer(1, 10, 'Go')\n"},
          {"count.lua", std::string("name = 'c2'\n") + kCountPage},
          {"c1.xml", Page("c1.lua", Repeat("<node/>", 10))},
          {"c2.xml", Page("count.lua", Repeat("<node/>", 1000))}},
         {"filled: the engine holds as many elements as pages may make", "c2 shown 1",
          "c2 built 1000", "c2 alive"},
         "",
         1},
        {"a page whose markup passes the element bound",
         {{"start.lua", R"LUA(
function Go() report("list shown " .. LoadScene("ORBITA:\\framework\\list.xml")) end
function Alive() report("start page alive " .. GetSpriteName(GetCurScene())) end
SetTimer(1, 10, "Go")
SetTimer(2, 200, "Alive"))LUA"},
          {"count.lua", std::string("name = 'list'\n") + kCountPage},
          {"list.xml", Page("count.lua", Repeat("<node/>", kBound + 100))}},
         {"list shown 0", "start page alive start"},
         "page load: the page makes more elements than an application may hold (16384)",
         1},
        {"item loads past ten thousand",
         {{"start.lua", R"LUA(
loaded = 0
function Loaded() loaded = loaded + 1 return 1 end
function Go()
  SpriteGlobe_LoadItem(CreateSprite("globe", GetCurScene()), FindChildSprite(GetCurScene(), "model"), 12000, "Loaded")
  report("items " .. loaded)
  loaded = 0
  SetTimer(3, 10, "More")
end
-- In a frame of its own: each load may take its whole budget.
function More()
  local model = FindChildSprite(GetCurScene(), "model")
  local ok, e = pcall(SpriteGlobe_LoadItem, CreateSprite("globe", GetCurScene()), model, 1e8, "Loaded")
  report(tostring(e:match("too many items to load: the engine holds as many elements")) .. " " ..
         (loaded < 16384 - 12000 and "fewer" or "all"))
end
function Alive() report("alive") end
SetTimer(1, 10, "Go")
SetTimer(2, 200, "Alive"))LUA"}},
         {"items 12000", "too many items to load: the engine holds as many elements fewer", "alive"},
         "",
         1},
    };

    // What the engine itself holds for pages that hoard nothing.
    const Outcome quiet = Run({{"start.lua", "report('quiet')"}}, 30);
    ASSERT_EQ(quiet.lines, std::vector<std::string>{"quiet"}) << Log();
    for (const Case& c : cases) {
        Outcome outcome = Run(c.files, 60);
        EXPECT_EQ(outcome.lines, c.reported) << c.name;
        if (!c.logged.empty())
            EXPECT_NE(Log().find(c.logged), std::string::npos) << c.name << "\n" << Log();
        EXPECT_LT(outcome.peak, quiet.peak + c.applications * kCeiling + kSlack)
            << c.name << ": peak " << (outcome.peak >> 20) << " MB, quiet " << (quiet.peak >> 20)
            << " MB";
    }
}

// Page n of a chain of eight: a page given a name (in its address) starts
// an application of that name and its number, a name no page used before;
// then it holds 15 MB in its script (a refusal is caught and said), and
// opens page n + 1, keeping itself in the history. The last one says which
// pages the history still holds.
const char kNamingPage[] = R"LUA(
n = tonumber(n)
if name then StartAPP(name .. n) end
local ok = pcall(function()
  local piece = n .. ":" .. string.rep("x", 59) .. ";"
  hoard = {}
  for i = 1, 60 do hoard[i] = string.rep(piece, 4096) .. i end
end)
if not ok then hoard = nil end
report("page " .. n .. (ok and " holds 15 MB" or " refused"))
function Next()
  if n < 8 then
    local next = n + 1
    LoadScene("ORBITA:\\framework\\q" .. next .. ".xml?n=" .. next .. (name and "&name=" .. name or ""))
    return
  end
  local kept = {}
  for i = 0, 99 do
    local page = GetCurSceneList()[i]
    if not page then break end
    kept[#kept + 1] = GetSpriteName(page.sprite):match("q%d+")
  end
  report("history " .. table.concat(kept, " "))
end
SetTimer(1, 10, "Next")
)LUA";

// A page gets no ceiling of its own by starting an application it names:
// the names a page starts count against its own application's ceiling (the
// application of the package it came from), so a chain of pages that each
// start a new name and hold 15 MB is held within one ceiling of 16 MB, as
// the same chain is without the names: every other page is refused, and the
// history keeps only what fits.
TEST_F(HostileMemory, NamesAPageStartsShareItsApplicationsCeiling) {
    options_.scriptMemoryMb = kCeilingMb;
    options_.network = 0;
    auto chain = [](const std::string& query) {
        std::map<std::string, std::string> files = {
            {"start.lua", "function Go() LoadScene('ORBITA:\\\\framework\\\\q1.xml?n=1" + query +
                              "') end\nSetTimer(1, 10, 'Go')\n"},
            {"name.lua", kNamingPage}};
        for (int n = 1; n <= 8; ++n)
            files["q" + std::to_string(n) + ".xml"] = Page("name.lua", "", "q" + std::to_string(n));
        return files;
    };
    const Outcome quiet = Run({{"start.lua", "report('quiet')"}}, 30);
    ASSERT_EQ(quiet.lines, std::vector<std::string>{"quiet"}) << Log();
    const Outcome unnamed = Run(chain(""), 120);
    const Outcome named = Run(chain("&name=invented"), 120);
    ASSERT_EQ(unnamed.lines.size(), 9u) << Log();
    EXPECT_EQ(named.lines, unnamed.lines) << Log();
    // Not every page keeps its 15 MB: they share the one ceiling.
    int held = 0;
    for (const std::string& line : named.lines) held += line.find("holds 15 MB") != std::string::npos;
    EXPECT_LT(held, 8);
    // The application's ceiling, and at most one ceiling more of a released
    // page's memory that waits for the next safe point (lua_port.h): each
    // page here releases one that holds 15 MB while it takes its own.
    EXPECT_LT(named.peak, quiet.peak + 2 * kCeiling + kSlack)
        << "peak " << (named.peak >> 20) << " MB, quiet " << (quiet.peak >> 20)
        << " MB, without the names " << (unnamed.peak >> 20) << " MB";
}

// Native memory a page makes the engine hold outside its script: decoded
// pictures and their GL textures, element texts and text layouts, component
// instances and the copies a component call makes of its arguments, request
// bodies and answers.
// Each is charged to the page's application where it is made, so the
// process stays under the ceiling plus kSlack whatever the page asks for;
// what does not fit fails (a missing picture, a refused text, no instance,
// a refused request) and the page goes on. An ordinary picture and text on
// the same pages still show.
// What such a run may hold beyond the ceiling and a quiet run: kSlack, and
// what passes through a call without being kept (the copies a native makes
// of its arguments while it runs, a page's 1 MB strings that its interpreter
// has not collected yet).
constexpr uint64_t kNativeSlack = uint64_t{12} << 20;

TEST_F(HostileMemory, NativeMemoryMadeForAPageCountsAgainstItsCeiling) {
    options_.scriptMemoryMb = kCeilingMb;
    // Filling the ceiling is slow on a busy machine under the sanitizers,
    // and the frame's time is not what these runs are about.
    options_.scriptTimeMs = 600000;
    // Requests go to a server on this machine that never answers.
    options_.network = 2;
    testsupport::LoopbackServer silent;
    ASSERT_TRUE(silent.ok());
    const std::string server = "http://127.0.0.1:" + std::to_string(silent.port()) + "/";

    // A picture of 8192 x 4096 takes 128 MB decoded; its file is small. The
    // test makes it for no application (an earlier run left a small ceiling).
    std::string huge;
    {
        AppLedgerScope test(kAppReleased);
        huge = testsupport::EncodeSolidPng(8192, 4096, 0, 0, 255);
    }
    const std::string red = testsupport::EncodeSolidPng(20, 20, 255, 0, 0);
    std::string pictures;
    std::map<std::string, std::string> pictureFiles = {
        {"start.lua", "function Alive() report('alive') end\nSetTimer(1, 300, 'Alive')\n"},
        {"small.png", red}};
    for (int i = 1; i <= 8; ++i) {
        const std::string name = "huge" + std::to_string(i) + ".png";
        pictureFiles[name] = huge;
        pictures += "<image rect=\"0,0,240,400\" src=\"ORBITA:\\framework\\" + name + "\"/>";
    }
    pictures += "<image rect=\"100,100,20,20\" src=\"ORBITA:\\framework\\small.png\"/>";
    pictureFiles["vivozi.xml"] = Page("start.lua", pictures, "start");

    // Forty pictures of 512 x 512 drawn on the GL device: each takes 1 MB
    // decoded and as much again in its texture. The small one is drawn
    // first, so its picture and texture are made before the page is full.
    const std::string tile = testsupport::EncodeSolidPng(512, 512, 0, 128, 0);
    std::map<std::string, std::string> textureFiles = {
        {"start.lua", "function Alive() report('alive') end\nSetTimer(1, 300, 'Alive')\n"},
        {"small.png", red}};
    std::string tiles = "<image rect=\"100,100,20,20\" src=\"ORBITA:\\framework\\small.png\"/>";
    for (int i = 1; i <= 40; ++i) {
        const std::string name = "tile" + std::to_string(i) + ".png";
        textureFiles[name] = tile;
        tiles += "<image rect=\"" + std::to_string(i * 2) + ",0,60,60\" src=\"ORBITA:\\framework\\" +
                 name + "\"/>";
    }
    textureFiles["vivozi.xml"] = Page("start.lua", tiles, "start");

    struct NativeCase {
        const char* name;
        std::map<std::string, std::string> files;
        std::vector<std::string> reported;
        std::string logged;
        bool smallPictureShown;  // the last frame shows small.png at (100, 100)
        int frames;
    };
    const std::vector<NativeCase> cases = {
        {"eight pictures of 8192 x 4096 and a small one", pictureFiles, {"alive"}, "", true, 60},
        {"forty pictures of 512 x 512 drawn through GL textures", textureFiles, {"alive"}, "", true,
         120},
        {"text areas given 512 KB texts of line feeds and of short tags",
         {{"start.lua", R"LUA(
function Go()
  local feeds, tags, areas = string.rep("\\n", 131072), string.rep("<B>x</B>", 32768), {}
  for i = 1, 40 do
    local a = CreateSprite("textarea", GetCurScene())
    SetSpriteRect(a, 0, 0, 240, 400)
    SetSpriteProperty(a, "text", i % 2 == 0 and feeds or tags)
    areas[#areas + 1] = a
  end
  report("areas " .. #areas)
end
function Alive() report("alive") end
SetTimer(1, 10, "Go")
SetTimer(2, 300, "Alive"))LUA"}},
         {"areas 40", "alive"},
         "",
         false,
         60},
        {"a component call given a 6 MB text in four of its inputs",
         {{"start.lua", R"LUA(
function Go()
  local pipe, text = pluginCreate("HttpPipe"), string.rep("t", 6 * 1048576)
  local ok, e = pcall(pluginInvoke, pipe, "AppendCommand", 1, text, text, text, 0, 1, 0, 0, 2, 0, text)
  report("call: " .. tostring(not ok and e:match("the arguments do not fit") or e))
end
function Alive() report("alive") end
SetTimer(1, 10, "Go")
SetTimer(2, 300, "Alive"))LUA"}},
         {"call: the arguments do not fit", "alive"},
         "",
         false,
         60},
        {"labels given 4 KB texts until the texts do not fit",
         {{"start.lua", R"LUA(
function Go()
  local text, labels = string.rep("x", 4096), {}
  local ok, e = pcall(function()
    for i = 1, 100000 do
      local l = CreateSprite("label", GetCurScene())
      labels[#labels + 1] = l
      SetSpriteLabelText(l, text)
    end
  end)
  report("labels: " .. tostring(e and e:match("the text does not fit") or e))
  for i = 1, 10 do FreeSprite(labels[#labels]) labels[#labels] = nil end
  local l = CreateSprite("label", GetCurScene())
  SetSpriteLabelText(l, "short")
  report("kept " .. GetSpriteText(l))
end
function Alive() report("alive") end
SetTimer(1, 10, "Go")
SetTimer(2, 300, "Alive"))LUA"}},
         {"labels: the text does not fit", "kept short", "alive"},
         "",
         false,
         60},
        {"400,000 HttpPipe components over 200 frames",
         {{"start.lua", R"LUA(
calls, made, refused = 0, 0, 0
-- 2,000 a frame, for 200 frames.
function Make()
  for i = 1, 2000 do
    if pluginCreate("HttpPipe") ~= 0 then made = made + 1 else refused = refused + 1 end
  end
  calls = calls + 1
  if calls < 200 then SetTimer(1, 10, "Make") return end
  report("components " .. (refused > 0 and "refused" or "all made"))
  local pipe = pluginCreate("HttpPipe")
  report("another " .. (pipe == 0 and "refused" or "made"))
end
SetTimer(1, 10, "Make"))LUA"}},
         {"components refused", "another refused"},
         "",
         false,
         260},
        {"1,800 request bodies of 256 KB to a server that never answers",
         {{"start.lua", R"LUA(
function Go()
  local pipe, body, queued, refused = pluginCreate("HttpPipe"), string.rep("b", 262144), 0, 0
  for i = 1, 1800 do
    local answer = pluginInvoke(pipe, "AppendCommand", 1, "SERVER" .. i, body, "", 0, 1, 0, 0)
    if answer ~= 1 then refused = refused + 1 break end
    queued = queued + 1
  end
  report("bodies " .. (refused > 0 and queued > 0 and "refused past the ceiling" or queued))
end
function Alive() report("alive") end
SetTimer(1, 10, "Go")
SetTimer(2, 300, "Alive"))LUA"}},
         {"bodies refused past the ceiling", "alive"},
         "HttpPipe: a request of 262",
         false,
         60},
        {"200 answers of 1 MB at once",
         {{"start.lua", R"LUA(
function Go()
  local f = io.open("MODULE:\\have.txt", "w") f:write("kept") f:close()
  local pipe, body, answered, refused = pluginCreate("HttpPipe"), string.rep("a", 1048576), 0, 0
  -- Past the ceiling the call answers 0 when the request's copy does not
  -- fit, or raises when the copy of its arguments does not: which comes
  -- first depends on how far the requests already started have got. The
  -- raise goes on to the log once the count is reported.
  local raised
  for i = 1, 200 do
    local ok, answer = pcall(pluginInvoke, pipe, "AppendCommand", 1, "SERVER" .. i, body, "MODULE:\\have.txt", 0, 1, 0)
    if not ok then raised = answer end
    if not ok or answer ~= 1 then refused = refused + 1 break end
    answered = answered + 1
  end
  report("answers " .. (refused > 0 and answered > 0 and "refused past the ceiling" or answered))
  if raised then error(raised, 0) end
end
function Alive() report("alive") end
SetTimer(1, 10, "Go")
SetTimer(2, 300, "Alive"))LUA"}},
         {"answers refused past the ceiling", "alive"},
         "HttpPipe: a request of 104|pluginInvoke: the arguments do not fit",
         false,
         60},
    };

    const Outcome quiet = Run({{"start.lua", "report('quiet')"}}, 30);
    ASSERT_EQ(quiet.lines, std::vector<std::string>{"quiet"}) << Log();
    for (const NativeCase& c : cases) {
        std::map<std::string, std::string> files = c.files;
        for (auto& file : files) {
            for (size_t at; (at = file.second.find("SERVER")) != std::string::npos;)
                file.second.replace(at, 6, server);
        }
        const int frames = c.frames;
        options_.screenshots = dir_.file("shots" + std::to_string(runs_ + 1));
        options_.shotFrames = {frames};
        Outcome outcome = Run(files, frames);
        EXPECT_EQ(outcome.lines, c.reported) << c.name << "\n" << Log();
        if (!c.logged.empty()) EXPECT_TRUE(LoggedAny(c.logged)) << c.name << "\n" << Log();
        EXPECT_LT(outcome.peak, quiet.peak + kCeiling + kNativeSlack)
            << c.name << ": peak " << (outcome.peak >> 20) << " MB, quiet " << (quiet.peak >> 20)
            << " MB";
        if (c.smallPictureShown) {
            testsupport::RgbaImage shot;
            std::string error;
            ASSERT_TRUE(testsupport::LoadPngRgba(
                options_.screenshots + "/" + Launcher_FrameShotName(frames), &shot, &error))
                << error;
            const uint8_t* pixel = &shot.pixels[(110 * shot.width + 110) * 4];
            EXPECT_EQ(pixel[0], 255) << c.name;
            EXPECT_EQ(pixel[1], 0) << c.name;
            EXPECT_EQ(pixel[2], 0) << c.name;
        }
    }
}

}  // namespace
