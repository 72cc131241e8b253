// Downloaded pages that hold on to what the engine lets go: the roots of kept
// pages that are freed or released for room, trees behind handles that
// another page uses while their page is released, and pages that navigate
// while a navigation runs (they redirect as they are shown or left). Run by
// the headless runner on the real engine with a small memory ceiling, so that
// pressure comes quickly; each page reports what it saw into a file of the
// module drive, and the run ends in order, without a sanitizer report.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "shell/headless/headless_runner.h"
#include "support/launcher_harness.h"
#include "support/shell_home.h"

namespace {

// One case: its ceiling, the framework files besides the start page's markup
// (the start page runs "start.lua"), the frames it runs and the lines its
// pages report, in order.
struct Case {
    // Case label, printed with every failed expectation and with the engine's log, so a failure
    // names the case it came from.
    const char* name;
    // Script memory ceiling in megabytes, copied into options_.scriptMemoryMb before the run; the
    // cases use 20, 32 or 16.
    int64_t ceilingMb;
    // File name to contents for the bundle's framework folder. Run prepends kPrelude to every name
    // that ends in ".lua", and adds "vivozi.xml" itself with operator[], so a case cannot give its
    // own start page here.
    std::map<std::string, std::string> files;
    // Frames the runner plays, written into the input script as the line "tick N".
    int frames;
    // Lines the pages append to report.txt, in the order written; compared whole with what Run
    // returns.
    std::vector<std::string> reported;
};

// Prepended to every case script, so each page has these helpers. once keeps its flag in a file of
// the module drive, because the page's script runs again from the top when it is loaded again;
// each case gets a fresh home, so flags do not carry between cases. Pass uses "%.0f" so a handle
// is printed with every digit and no exponent. EachFrame reuses timer 77 and one global step
// function, so only one such loop may run on a page at a time. A HoldUntil step holds about 256
// KB, so 400 steps reach about 100 MB.
const char kPrelude[] = R"LUA(
function report(text)
  local f = io.open("MODULE:\\report.txt", "a")
  f:write(tostring(text), "\n")
  f:close()
end
-- True the first time the name is asked in the run: the run's pages are
-- loaded again when they come back, and must not repeat their first steps.
function once(name)
  local path = "MODULE:\\once_" .. name
  local f = io.open(path, "r")
  if f then f:close() return false end
  f = io.open(path, "w")
  f:write("1")
  f:close()
  return true
end
-- The pages of the history that have a tree, the page shown first.
function History()
  local names = {}
  local list = GetCurSceneList() or {}
  for i = 0, 99 do
    if not list[i] then break end
    names[#names + 1] = GetSpriteName(list[i].sprite)
  end
  return table.concat(names, " ")
end
function Go(page) return LoadScene("ORBITA:\\framework\\" .. page) end
-- A handle as a URL's query carries it: every digit of it.
function Pass(handle) return string.format("%.0f", handle) end
-- Runs step once a frame until it answers false, at most limit times.
function EachFrame(step, limit)
  local n = 0
  function EachFrameStep()
    n = n + 1
    if step() and n < limit then SetTimer(77, 10, "EachFrameStep") end
  end
  SetTimer(77, 10, "EachFrameStep")
end
-- Holds memory in steps until test() answers false (at most limit steps).
function HoldUntil(test, limit)
  hoard = hoard or {}
  for i = 1, limit do
    if not test() then return true end
    hoard[#hoard + 1] = string.rep("h", 262144 - 16) .. #hoard
  end
  return false
end
)LUA";

// A page of the framework folder: its script, its root's name and handler of
// element messages (or none), and its body.
std::string Page(const std::string& script, const std::string& name,
                 const std::string& handler = "", const std::string& body = "") {
    // Builds a page whose header runs the given script and whose body fills the 240 x 400 screen
    // that HeadlessOptions sets. The OnSpriteEvent attribute is written only for a non-empty
    // handler. For example, Page("a.lua", "a") gives a body named "a" with no handler and no
    // children, which runs ORBITA:\framework\a.lua.
    return "<root><header><script src=\"ORBITA:\\framework\\" + script +
           "\"></script></header><body name=\"" + name + "\" rect=\"0,0,240,400\"" +
           (handler.empty() ? "" : " OnSpriteEvent=\"" + handler + "\"") + ">" + body +
           "</body></root>";
}

// The fields outlive each call to Run, so every run sets each option it needs again; dir_ is
// declared before options_ because the initializer of options_ reads dir_.
class HostileLifetime : public ::testing::Test {
protected:
    // Returns the lines the case's pages reported, or an empty list when no page reported. Before
    // returning, it checks that the runner returned 0 and that the engine was not stopped.
    std::vector<std::string> Run(const Case& c) {
        // Copies the files, because the prelude is written into the copy and the case itself is
        // const.
        std::map<std::string, std::string> files = c.files;
        // The size test keeps substr in range. It also skips a file named only ".lua", since a
        // name must have at least one character before the suffix.
        for (auto& file : files)
            if (file.first.size() > 4 && file.first.substr(file.first.size() - 4) == ".lua")
                file.second = kPrelude + file.second;
        // The start page always runs start.lua and is named "start". History() and StartKept look
        // for that name, so it must not change.
        files["vivozi.xml"] = Page("start.lua", "start");
        // Set on every run because options_ is shared; a later case with a different ceiling would
        // otherwise take the last one's.
        options_.scriptMemoryMb = c.ceilingMb;
        options_.network = 0;
        // The bundle is built under dir_ from the files prepared above.
        options_.bundle = testsupport::MakeBundle(dir_, files);
        // One tick line is the whole input: the run lasts c.frames frames, and timers that come
        // later never fire.
        dir_.write("input.txt", "tick " + std::to_string(c.frames) + "\n");
        // Path of the input file just written.
        options_.script = dir_.file("input.txt");
        // A home of its own: the bundle is installed at a home's first run.
        home_ = "home" + std::to_string(++runs_);
        // A new home each run, so the bundle is installed fresh and no report.txt or once flag
        // remains from an earlier case.
        options_.home = dir_.file(home_);
        // Filled by Headless_Run; only engineStopped is checked here.
        HeadlessReport run;
        // Receives the runner's error text, printed with the case name if the run fails.
        std::string error;
        // EXPECT rather than ASSERT, so a failed run still reads its report. The line compare in
        // the test then shows what the pages got to before the failure.
        EXPECT_EQ(Headless_Run(options_, &run, &error), 0) << c.name << ": " << error;
        // An engine that stopped would cut the pages' later frames short, so this is reported even
        // when the lines match.
        EXPECT_FALSE(run.engineStopped) << c.name;
        // report.txt is the file the pages open as "MODULE:\\report.txt"; the module drive lies at
        // Documents/File/module under the run's home.
        const std::string report = home_ + "/Documents/File/module/report.txt";
        // A missing report becomes empty text, so a case whose pages never reported fails the
        // compare instead of failing on the read.
        const std::string text = dir_.exists(report) ? dir_.read(report) : std::string();
        // TextLines splits the report into the lines compared with Case::reported.
        return testsupport::TextLines(text);
    }

    // Reads the engine log of the most recent run's home. It is printed after a failed compare, so
    // it must be called before the next Run changes home_.
    std::string Log() {
        // The log is kept in the same module folder as the report.
        const std::string path = home_ + "/Documents/File/module/Vestrel.log";
        // Empty when the run wrote no log.
        return dir_.exists(path) ? dir_.read(path) : std::string();
    }

    // Counts runs so each gets its own home: the first run uses "home1", the next "home2".
    int runs_ = 0;
    // Home of the latest run, read by Log() after Run returns.
    std::string home_;
    testsupport::ShellHome shell_;
    // Root of every file the test makes: bundles, input scripts and homes.
    testsupport::TempRoot dir_;
    // Headless options for a 240 x 400 screen, the size of every page body that Page writes.
    LauncherOptions options_ = testsupport::HeadlessOptions(dir_, 240, 400);
};

// The start page opens page a once; shown again (loaded again after its
// release) it says so.
const char kStartOpensA[] = R"LUA(
function Open() Go("a.xml") end
if once("start") then SetTimer(1, 10, "Open") else report("start loaded again") end
)LUA";

// Fills the memory of the application until the start page is no longer
// kept whole (its tree released for room).
const char kUntilStartReleased[] = R"LUA(
function StartKept()
  local list = GetCurSceneList() or {}
  for i = 0, 99 do
    if not list[i] then return false end
    if GetSpriteName(list[i].sprite) == "start" then return true end
  end
  return false
end
)LUA";

// Each case runs the start page, which opens the case's pages. The pages then free, release or
// navigate, and report what they saw afterwards: a freed root is not shown, a released tree is not
// converted or written, and the history goes on.
TEST_F(HostileLifetime, WhatIsReleasedOrDeletedIsNeverUsedAfterwards) {
    // The expected lines follow from the test's own numbers. In the "bounded" case, page a makes
    // 10,001 elements in box; with a 16 MB ceiling the bound is 16,384, so after box joins page b
    // at most 16,384 - 10,000 = 6,384 more may be made. In the garbage case, each of six k pages
    // holds 12 strings of about 256 KB, about 3 MB; g holds 15 of them, about 3.75 MB.
    const std::vector<Case> cases = {
        // -- Roots of kept pages --
        {"a freed kept page is not shown again",
         20,
         {{"start.lua", kStartOpensA},
          {"a.lua", R"LUA(
function Free()
  local start = GetCurSceneList()[1].sprite
  FreeSprite(start)
  report("shown " .. SetCurScene(start))
  SetTimer(2, 50, "Later")
end
function Later() report("shown now " .. GetSpriteName(GetCurScene())) end
SetTimer(1, 10, "Free")
)LUA"},
          {"a.xml", Page("a.lua", "a")}},
         30,
         {"shown 0", "shown now a"}},
        {"a slide towards a kept page that is freed",
         20,
         {{"start.lua", kStartOpensA},
          {"a.lua", R"LUA(
function Slide()
  local start = GetCurSceneList()[1].sprite
  report("slide " .. SetCurSceneForAnimate(start, 0, 0, 3, 0))
  FreeSprite(start)
  SetTimer(2, 50, "Later")
end
function Later() report("shown now " .. GetSpriteName(GetCurScene())) end
SetTimer(1, 10, "Slide")
)LUA"},
          {"a.xml", Page("a.lua", "a")}},
         30,
         {"slide 1", "shown now a"}},
        {"a kept page released for room while a slide and a call hold its root",
         20,
         {{"start.lua", kStartOpensA},
          {"a.lua", std::string(kUntilStartReleased) + R"LUA(
function Fill()
  local start = GetCurSceneList()[1].sprite
  report("slide " .. SetCurSceneForAnimate(start, 0, 0, 3, 0))
  report("released " .. tostring(HoldUntil(StartKept, 400)))
  report("shown " .. SetCurScene(start))
  hoard = nil
  collectgarbage()
  SetTimer(2, 50, "Back")
end
function Back()
  report("history " .. History())
  report("back " .. SceneBack())
end
SetTimer(1, 10, "Fill")
)LUA"},
          {"a.xml", Page("a.lua", "a")}},
         40,
         {"slide 1", "released true", "shown 0", "history a", "start loaded again", "back 1"}},

        // -- Trees behind handles, used by another page while theirs goes --
        // What the running call makes is all that fills the memory, so the
        // release comes inside the call that uses the other page's tree.
        {"a page converts the JSON tree of a page released meanwhile",
         20,
         {{"start.lua", kStartOpensA},
          {"a.lua", R"LUA(
local items = {}
for i = 1, 5000 do items[i] = '{"x":' .. i .. '}' end
tree = jsonOpenString("[" .. table.concat(items, ",") .. "]")
items = nil
function Open() Go("b.xml?tree=" .. Pass(tree)) end
if once("a") then SetTimer(1, 10, "Open") else report("a loaded again") end
)LUA"},
          {"a.xml", Page("a.lua", "a")},
          {"b.lua", R"LUA(
tree = tonumber(tree)
kept = {}
EachFrame(function()
  local ok, e = pcall(function()
    for i = 1, 4 do
      local converted = jsonToTable(tree)
      if converted == nil then error("the tree went") end
      kept[#kept + 1] = converted
    end
  end)
  if ok then return true end
  kept = nil
  collectgarbage()
  e = tostring(e)
  -- Out of room in the call that released the tree's page, or the tree
  -- gone in a later frame: either way it was whole while the call used it.
  report("stopped " .. tostring((e:match("the tree went") or e:match("not enough memory")) ~= nil))
  SetTimer(2, 10, "Later")
  return false
end, 200)
function Later()
  report("tree gone " .. tostring(jsonToTable(tree) == nil))
  report("back " .. SceneBack())
end
)LUA"},
          {"b.xml", Page("b.lua", "b")}},
         150,
         {"stopped true", "tree gone true", "a loaded again", "back 1"}},
        {"a page writes into the XML tree of a page released meanwhile",
         20,
         {{"start.lua", kStartOpensA},
          {"a.lua", R"LUA(
tree = xmlLoadString("<a/>")
function Open() Go("b.xml?tree=" .. Pass(tree)) end
if once("a") then SetTimer(1, 10, "Open") else report("a loaded again") end
)LUA"},
          {"a.xml", Page("a.lua", "a")},
          {"b.lua", R"LUA(
tree = tonumber(tree)
value = string.rep("v", 262144)
written = 0
refused = false
EachFrame(function()
  local ok, e = pcall(xmlElementSetAttr, tree, "k" .. written, value)
  if ok and xmlElementGetAttr(tree, "k" .. written) == value then
    written = written + 1
    return true
  end
  -- The write that releases page a for room may still not fit: what this
  -- page wrote into a's tree is held until the tree goes at the next safe
  -- point. Such a write is refused as memory, once, and leaves the tree as
  -- it was; the next frame's write finds the tree gone.
  if not ok and not refused and tostring(e):match("memory") and
     xmlElementGetAttr(tree, "k" .. written) == "" then
    refused = true
    return true
  end
  report("written until the tree went " .. tostring(ok and xmlElementGetAttr(tree, "k0") == ""))
  report("back " .. SceneBack())
  return false
end, 200)
)LUA"},
          {"b.xml", Page("b.lua", "b")}},
         150,
         {"written until the tree went true", "a loaded again", "back 1"}},
        {"a page's own tree is charged while the only other charged page is released",
         20,
         {{"start.lua", kStartOpensA},
          {"a.lua", R"LUA(
tree = xmlLoadString("<a><b/></a>")
function Open() Go("b.xml") end
if once("a") then SetTimer(1, 10, "Open") else report("a loaded again") end
)LUA"},
          {"a.xml", Page("a.lua", "a")},
          {"b.lua", R"LUA(
doc = "<d>" .. string.rep("<e f='0123456789abcdef'/>", 5000) .. "</d>"
hoard = {}
EachFrame(function()
  local ok, e = pcall(function()
    for i = 1, 4 do
      hoard[#hoard + 1] = string.rep("h", 65536 - 16) .. #hoard
      xmlRelease(xmlLoadString(doc))
    end
  end)
  if ok then return true end
  hoard = nil
  collectgarbage()
  report("stopped by memory " .. tostring(tostring(e):match("memory") ~= nil))
  report("back " .. SceneBack())
  return false
end, 400)
)LUA"},
          {"b.xml", Page("b.lua", "b")}},
         150,
         {"stopped by memory true", "a loaded again", "back 1"}},

        // -- Navigations asked for while a navigation runs --
        {"a page redirects as it is shown",
         20,
         {{"start.lua", "function Open() Go('r.xml') end\nSetTimer(1, 10, 'Open')\n"},
          {"r.lua", R"LUA(
function Seen(m)
  if m ~= 0 then return 1 end
  report("r shown, listed " .. History())
  if once("r") then
    report("r redirects " .. Go("t.xml"))
  else
    SetTimer(1, 10, "Back")
  end
  return 1
end
function Back() report("r back " .. SceneBack()) end
)LUA"},
          {"r.xml", Page("r.lua", "r", "Seen")},
          {"t.lua", R"LUA(
function Seen(m)
  if m == 0 then report("t shown, listed " .. History()) end
  return 1
end
function Back() report("t back " .. SceneBack()) end
SetTimer(1, 10, "Back")
)LUA"},
          {"t.xml", Page("t.lua", "t", "Seen")}},
         40,
         {"r shown, listed r start", "r redirects 1", "t shown, listed t start r",
          "r shown, listed r start t", "t back 1", "r back 1"}},
        {"a page goes back as it is left",
         20,
         {{"start.lua", "function Open() Go('d.xml') end\nSetTimer(1, 10, 'Open')\n"},
          {"d.lua", R"LUA(
function Seen(m)
  if m == 1 and once("d left") then report("d left, back " .. SceneBack()) end
  if m == 0 and not once("d shown") then
    report("d shown again, listed " .. History())
    SetTimer(2, 10, "Back")
  end
  return 1
end
function Open() Go("e.xml") end
function Back() report("d back " .. SceneBack()) end
SetTimer(1, 10, "Open")
)LUA"},
          {"d.xml", Page("d.lua", "d", "Seen")},
          {"e.lua", "function Seen(m) if m == 0 then report('e shown') end return 1 end\n"},
          {"e.xml", Page("e.lua", "e", "Seen")}},
         40,
         {"d left, back 1", "e shown", "d shown again, listed d start e", "d back 1"}},

        // -- What the ceiling counts --
        {"garbage is collected before a kept page is released",
         32,
         {{"start.lua", "function Open() Go('k.xml?n=1') end\nSetTimer(1, 10, 'Open')\n"},
          {"k.lua", R"LUA(
n = tonumber(n)
hold = {}
for i = 1, 12 do hold[i] = string.rep("k", 262144 - 16) .. i end
function Next() if n < 6 then Go("k.xml?n=" .. (n + 1)) else Go("g.xml") end end
SetTimer(1, 10, "Next")
)LUA"},
          {"k.xml", Page("k.lua", "k")},
          {"g.lua", R"LUA(
live = {}
for i = 1, 15 do live[i] = string.rep("l", 262144 - 16) .. i end
-- 30 MB of garbage over ten frames, with room for a few.
EachFrame(function()
  local ok, e = pcall(function()
    for i = 1, 12 do local garbage = string.rep("g", 262144 - 16) .. i end
  end)
  churns = (churns or 0) + 1
  if ok and churns < 10 then return true end
  report("churned " .. tostring(ok) .. " " .. tostring(e))
  report("history " .. History())
  return false
end, 10)
)LUA"},
          {"g.xml", Page("g.lua", "g")}},
         80,
         {"churned true nil", "history g start k k k k k k"}},
        {"elements taken out of a released page count for the page they join",
         16,
         {{"start.lua", kStartOpensA},
          {"a.lua", R"LUA(
function Open()
  local box = CreateSprite("node", GetCurScene())
  for i = 1, 10000 do CreateSprite("node", box) end
  Go("b.xml?box=" .. Pass(box))
end
if once("a") then SetTimer(1, 10, "Open") end
)LUA"},
          {"a.xml", Page("a.lua", "a")},
          {"b.lua", R"LUA(
box = tonumber(box)
function AKept()
  local list = GetCurSceneList() or {}
  for i = 0, 99 do
    if not list[i] then return false end
    if GetSpriteName(list[i].sprite) == "a" then return true end
  end
  return false
end
function Take()
  report("released " .. tostring(HoldUntil(AKept, 400)))
  hoard = nil
  collectgarbage()
  AddChildSprite(GetCurScene(), box)
  local made = 0
  pcall(function()
    while true do CreateSprite("node", GetCurScene()) made = made + 1 end
  end)
  report("bounded " .. tostring(made <= 16384 - 10000))
end
SetTimer(1, 10, "Take")
)LUA"},
          {"b.xml", Page("b.lua", "b")}},
         30,
         {"released true", "bounded true"}},
        // The name the page starts counts against the page's own
        // application: the elements the page made fill the bound of both.
        {"elements count for the application whose page makes them, whatever name it starts",
         16,
         {{"start.lua", R"LUA(
function Fill()
  StartAPP("victim")
  local made = 0
  pcall(function()
    while true do CreateSprite("node", GetCurScene()) made = made + 1 end
  end)
  report("filled " .. tostring(made > 10000))
  report("victim shown " .. Go("v.xml"))
end
SetTimer(1, 10, "Fill")
)LUA"},
          {"v.lua", "function Count() local n = 0 while GetChildSprite(GetCurScene(), n) ~= 0 do "
                    "n = n + 1 end report('victim built ' .. n) end\nSetTimer(1, 10, 'Count')\n"},
          {"v.xml", Page("v.lua", "v", "", []() {
               // Builds the victim page's body of 100 node elements, called at once so the result
               // is passed as Page's body argument.
               std::string nodes;
               // One "<node/>" per pass, 100 in all, far below the element bound, so this page
               // alone does not fill it.
               for (int i = 0; i < 100; ++i) nodes += "<node/>";
               // The finished markup becomes the body of v.xml.
               return nodes;
           }())}},
         30,
         {"filled true", "victim shown 0"}},
    };

    // The cases run one after another in a single fixture, each in a home of its own; a failing
    // case does not stop the rest.
    for (const Case& c : cases) {
        // On failure, the engine log of the case just run is printed under the case name.
        EXPECT_EQ(Run(c), c.reported) << c.name << "\n" << Log();
    }
}

}  // namespace
