// The descriptors a page's actions make the engine hold, on the headless
// launcher: open files, extraction handles, mounted packages, and the
// folders and archives a listing or an extraction reads while it runs all
// count in one share of the process's descriptors (its soft limit less the
// engine's reserve), each kind refused past it. A page that holds the whole
// share is told "Too many open files", and the engine still opens its own
// files: a store is saved, an SVG picture drawn by a worker started then,
// a page loaded. A page's download counts its socket and its file. A save
// that the system does not let write raises, and the old file stays.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "graphics/codec/svg_worker_client.h"
#include "platform/files/descriptor_gate.h"
#include "platform/threads/hook.h"
#include "shell/headless/headless_runner.h"
#include "shell/pack/app_pack.h"
#include "support/descriptor_limit.h"
#include "support/frame_watch.h"
#include "support/http_route_server.h"
#include "support/launcher_harness.h"
#include "support/shell_home.h"
#include "support/temp_root.h"

namespace {

// The process's soft limit during a run: the engine's reserve (128) and a
// share of 384 for its pages, reached in a moment.
constexpr uint64_t kFiles = 512;

// The page notes its lines in a table and writes them once it holds nothing
// any more: a report file written while the page holds its whole share
// would be refused like any other open.
const char kPrelude[] = R"LUA(
lines = {}
function note(text) lines[#lines + 1] = tostring(text) end
function flush()
  local f = io.open("MODULE:\\report.txt", "w")
  f:write(table.concat(lines, "\n"), "\n")
  f:close()
end
-- The application's own files: a data file and a copy of the archive.
function Setup()
  local data = io.open("MODULE:\\data.txt", "w")
  data:write("data")
  data:close()
  local from = io.open("ORBITA:\\framework\\a.zip", "rb")
  if not from then return end
  local bytes = from:read("*a")
  from:close()
  local to = io.open("MODULE:\\a.zip", "wb")
  to:write(bytes)
  to:close()
end
-- The reason of a refused open, without its path.
function reason(message) return tostring(message):match(": ([^:]*)$") or tostring(message) end
-- Open files until the share is taken (`filled` of them), then close
-- `free` of them.
function Fill(free)
  local files = {}
  while #files < 100000 do
    local f = io.open("MODULE:\\data.txt")
    if not f then break end
    files[#files + 1] = f
  end
  filled = #files
  for i = 1, free do
    files[#files]:close()
    files[#files] = nil
  end
  return files
end
function CloseAll(files)
  for _, f in ipairs(files) do f:close() end
end
-- The engine saves a store of its own, from its reserve: "saved", or why not.
function EngineSaves()
  local store = registerCreate("engine")
  registerSetString(store, "k", "v")
  local ok, e = pcall(registerSave, store, "MODULE:\\engine.xml")
  return ok and "saved" or tostring(e):match("^(.-)%s*[\r\n]") or tostring(e)
end
)LUA";

const char kPage[] =
    "<root><header><script src=\"ORBITA:\\framework\\page.lua\"></script></header>"
    "<body name=\"page\" rect=\"0,0,240,400\"></body></root>";

class PageDescriptorShare : public ::testing::Test {
protected:
    // Runs the page of script (and any more framework files) for a number
    // of frames; the lines it noted.
    std::vector<std::string> Run(const std::string& script,
                                 const std::map<std::string, std::string>& more = {},
                                 int frames = 40) {
        std::map<std::string, std::string> framework = more;
        if (!archive_.empty()) framework["a.zip"] = archive_;
        framework["vivozi.xml"] = kPage;
        framework["page.lua"] = kPrelude + script;
        options_.bundle = testsupport::MakeBundle(dir_, framework);
        dir_.write("input.txt", "tick " + std::to_string(frames) + "\n");
        options_.script = dir_.file("input.txt");
        options_.home = dir_.file("home");
        HeadlessReport run;
        std::string error;
        EXPECT_EQ(Headless_Run(options_, &run, &error), 0) << error;
        return testsupport::TextLines(dir_.exists(Module("report.txt")) ? dir_.read(Module("report.txt"))
                                                                       : std::string());
    }

    static std::string Module(const std::string& name) {
        return "home/Documents/File/module/" + name;
    }

    // A stored archive of three small entries, in the bundle: the page's
    // Setup copies it into its folder.
    void WriteArchive() {
        dir_.write("entries/one.txt", "one");
        dir_.write("entries/two.txt", "two");
        dir_.write("entries/three.txt", "three");
        std::string error;
        ASSERT_TRUE(AppPack_Write(dir_.file("a.zip"),
                                  {{"one.txt", dir_.file("entries/one.txt")},
                                   {"two.txt", dir_.file("entries/two.txt")},
                                   {"three.txt", dir_.file("entries/three.txt")}},
                                  nullptr, &error))
            << error;
        archive_ = dir_.read("a.zip");
    }

    void SetUp() override { options_.network = 0; }

    testsupport::ShellHome shell_;
    testsupport::TempRoot dir_;
    LauncherOptions options_ = testsupport::HeadlessOptions(dir_, 240, 400);
    std::string archive_;
};

// One kind of descriptor a page's action holds. take (Lua) takes one more
// and answers whether it was taken, keeping what it holds in `held`;
// release gives all of it back. The page's files first fill the share
// (what setup holds, prepared, aside). A kind that holds its descriptors
// past the call (holds) is taken until refused with three places left
// free: it takes exactly three, and then an open is refused as the system
// refuses one. A kind that holds them only while the call runs needs so
// many at once: with one place fewer left free it is refused, with them it
// works. Either way the engine saves a store of its own at the share.
struct Kind {
    const char* name;
    const char* setup;
    const char* take;
    const char* release;
    bool holds;
    int needs;
    int prepared;
};

const Kind kKinds[] = {
    {"io.open", "", "local f = io.open('MODULE:\\\\data.txt') if f then held[#held + 1] = f end return f ~= nil",
     "for _, f in ipairs(held) do f:close() end", true, 1, 0},
    {"BeginUnzip", "",
     "local h = BeginUnzip('MODULE:\\\\a.zip', 'MODULE:\\\\out') if h ~= 0 then held[#held + 1] = h end "
     "return h ~= 0",
     "for _, h in ipairs(held) do EndUnzip(h) end", true, 1, 0},
    {"InstallMirrorImage", "",
     "local n = #held + 1 "
     "local ok = InstallMirrorImage('MODULE:\\\\a.zip', 'MODULE:\\\\mount' .. n .. '\\\\') == 1 "
     "if ok then held[n] = true end return ok",
     "ReleaseMirrorImage('MODULE:\\\\a.zip')", true, 1, 0},
    {"ProcessUnzip",
     "unzip = BeginUnzip('MODULE:\\\\a.zip', 'MODULE:\\\\out') GoToUnzipNextFile(unzip)",
     "return ProcessUnzip(unzip)", "EndUnzip(unzip)", false, 1, 1},
    {"zipExtractFile", "", "return zipExtractFile('MODULE:\\\\a.zip', 'two.txt', 'MODULE:\\\\x\\\\') == 1",
     "", false, 2, 0},
    {"zipOpenDirectory", "", "return zipOpenDirectory('MODULE:\\\\a.zip', '*') ~= nil", "", false, 1,
     0},
    {"OpenDirectory", "", "return OpenDirectory('MODULE:\\\\*') ~= nil", "", false, 1, 0},
    {"Deletefolder", "",
     "Makefolder('MODULE:\\\\d') Makefolder('MODULE:\\\\d\\\\e') return Deletefolder('MODULE:\\\\d')",
     "", false, 1, 0},
};

class DescriptorKinds : public PageDescriptorShare, public ::testing::WithParamInterface<Kind> {};

TEST_P(DescriptorKinds, EveryKindCountsInTheOneShare) {
    const Kind& kind = GetParam();
    WriteArchive();
    testsupport::DescriptorLimit limit(kFiles);
    ASSERT_TRUE(limit.ok());
    const uint64_t before = Descriptors_Held();
    const uint64_t share = Descriptors_Share();
    ASSERT_EQ(share, kFiles - kEngineDescriptorReserve);
    std::string script = std::string("held = {}\nfunction Take() ") + kind.take +
                         " end\nfunction Release() " + kind.release + " end\n";
    std::vector<std::string> expected;
    if (kind.holds) {
        script += R"LUA(
function Go()
  Setup()
  local files = Fill(3)
  note(filled)
  local taken = 0
  while taken < 50 and Take() do taken = taken + 1 end
  note(taken)
  local f, message, code = io.open("MODULE:\\data.txt")
  note(f and "opened" or reason(message) .. " " .. code)
  note(EngineSaves())
  Release()
  -- What the kind gave back, the files take again.
  local again = 0
  while again < 50 do
    f = io.open("MODULE:\\data.txt")
    if not f then break end
    files[#files + 1] = f
    again = again + 1
  end
  note(again)
  CloseAll(files)
  flush()
end
)LUA";
        expected = {std::to_string(share), "3", "Too many open files 24", "saved", "3"};
    } else {
        script += std::string("function Prepare() ") + kind.setup + " end\n" + "needs = " +
                  std::to_string(kind.needs) + "\n" +
                  R"LUA(
function Go()
  Setup()
  Prepare()
  local files = Fill(needs - 1)
  note(filled)
  note(Take() and "taken" or "refused")
  note(EngineSaves())
  CloseAll(files)
  files = Fill(needs)
  note(Take() and "taken" or "refused")
  CloseAll(files)
  Release()
  flush()
end
)LUA";
        expected = {std::to_string(share - kind.prepared), "refused", "saved", "taken"};
    }
    script += "SetTimer(1, 10, \"Go\")\n";
    EXPECT_EQ(Run(script), expected);
    // Whatever the page held went back when its run ended.
    EXPECT_EQ(Descriptors_Held(), before);
}

INSTANTIATE_TEST_SUITE_P(Kinds, DescriptorKinds, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (c == '.') c = '_';
                             return name;
                         });

// The lines a page kept in the store "report" (keys line1, line2, ...) and
// saved to MODULE:\\report.xml: a page that holds its whole share cannot
// open a report file of its own, but the store's file is the engine's.
std::vector<std::string> StoreLines(const std::string& xml) {
    std::map<int, std::string> byNumber;
    const std::regex item("name=\"line([0-9]+)\"\\s+value=\"([^\"]*)\"");
    for (std::sregex_iterator at(xml.begin(), xml.end(), item), end; at != end; ++at)
        byNumber[std::stoi((*at)[1])] = (*at)[2];
    std::vector<std::string> lines;
    for (const auto& line : byNumber) lines.push_back(line.second);
    return lines;
}

const char kGreen[] =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\">"
    "<rect width=\"16\" height=\"16\" fill=\"#00c800\"/></svg>";

// The page of the report: extraction handles taken until the pages' share
// is gone (as a page that never ends them), then what the engine does for
// itself. Page b is loaded while they are all held.
const char kHoldingPage[] = R"LUA(
-- The first store is made only once the share is taken: making it, the
-- engine (and a sanitizer's first check of its type) still finds a
-- descriptor.
function keep(text)
  report = report or registerCreate("report")
  local n = registerGetInteger(report, "n") + 1
  registerSetInteger(report, "n", n)
  registerSetString(report, "line" .. n, tostring(text))
  registerSave(report, "MODULE:\\report.xml")
end
function Go()
  Setup()
  handles = {}
  while #handles < 100000 do
    local h = BeginUnzip("MODULE:\\a.zip", "MODULE:\\out")
    if h == 0 then break end
    handles[#handles + 1] = h
  end
  keep(#handles)
  local f, message, code = io.open("MODULE:\\data.txt")
  keep(f and "opened" or reason(message) .. " " .. code)
  local store = registerCreate("settings")
  registerSetString(store, "k", "saved")
  local ok, e = pcall(registerSave, store, "MODULE:\\settings.xml")
  keep(ok and "saved" or tostring(e))
  keep(GetFileLength("MODULE:\\settings.xml") > 0 and "written" or "empty")
  keep("svg " .. ScaleImageAsPng("ORBITA:\\framework\\green.svg", "MODULE:\\green.png", 16, 16))
  keep("load " .. LoadScene("ORBITA:\\framework\\b.xml"))
end
SetTimer(1, 10, "Go")
)LUA";

const char kPageB[] =
    "<root><header><script src=\"ORBITA:\\framework\\b.lua\"></script></header>"
    "<body name=\"b\" rect=\"0,0,240,400\"></body></root>";
const char kPageBScript[] = R"LUA(
local report = registerCreate("report")
local n = registerGetInteger(report, "n") + 1
registerSetInteger(report, "n", n)
registerSetString(report, "line" .. n, "page b")
registerSave(report, "MODULE:\\report.xml")
)LUA";

TEST_F(PageDescriptorShare, APageHoldingItsShareLeavesTheEngineItsOwnFiles) {
    WriteArchive();
    // The SVG worker is started for the page's picture, while the page
    // holds its whole share.
    SvgWorker_Stop();
    const SvgWorkerCounts workers = SvgWorker_GetCounts();
    testsupport::DescriptorLimit limit(kFiles);
    ASSERT_TRUE(limit.ok());
    const uint64_t before = Descriptors_Held();
    const uint64_t share = Descriptors_Share();
    ASSERT_EQ(share, kFiles - kEngineDescriptorReserve);
    Run(kHoldingPage, {{"green.svg", kGreen}, {"b.xml", kPageB}, {"b.lua", kPageBScript}}, 60);
    const std::string xml =
        dir_.exists(Module("report.xml")) ? dir_.read(Module("report.xml")) : std::string();
    EXPECT_EQ(StoreLines(xml),
              (std::vector<std::string>{std::to_string(share), "Too many open files 24", "saved",
                                        "written", "svg 1", "page b", "load 1"}))
        << xml;
    EXPECT_NE(dir_.read(Module("settings.xml")).find("value=\"saved\""), std::string::npos);
    EXPECT_GT(SvgWorker_GetCounts().started, workers.started);
    EXPECT_EQ(Descriptors_Held(), before);
}

// A page's download while the page's files leave one place of the share
// free: its socket and its file are the page's too, and the socket takes
// that place, so the file finds none and the download fails (as one whose
// file cannot be written); once the files are closed it goes again and
// finishes.
TEST_F(PageDescriptorShare, ADownloadIsRefusedWhileThePageHoldsItsShare) {
    testsupport::HttpRouteServer server;
    ASSERT_TRUE(server.ok());
    server.Serve("/file", "the download's body");
    testsupport::DescriptorLimit limit(kFiles);
    ASSERT_TRUE(limit.ok());
    const uint64_t before = Descriptors_Held();
    options_.network = 2;
    const std::string script = "URL = \"" + server.Url("/file") + "\"\n" + R"LUA(
function State()
  local found, id, remote, path, title, total, done, state = pluginInvoke(download, "GetItem", 0)
  return state
end
function Go()
  Setup()
  download = pluginCreate("Download")
  files = Fill(1)
  id = pluginInvoke(download, "Append", URL, "DOWNLOAD:\\file.txt", "f", "", "")
  note(id > 0 and "appended" or "refused")
  SetTimer(2, 50, "Held")
end
function Held()
  local state = State()
  if state ~= 4 and state ~= 5 then SetTimer(2, 50, "Held") return end
  note("while held " .. state)
  CloseAll(files)
  pluginInvoke(download, "Resume", id)
  SetTimer(3, 50, "Free")
end
function Free()
  local state = State()
  if state ~= 4 and state ~= 5 then SetTimer(3, 50, "Free") return end
  note("once closed " .. state)
  local f = io.open("DOWNLOAD:\\file.txt")
  note(f and f:read("*a") or "no file")
  if f then f:close() end
  flush()
end
SetTimer(1, 10, "Go")
)LUA";
    std::vector<std::string> lines;
    {
        testsupport::FrameWatch done([&] { return dir_.exists(Module("report.txt")); });
        lines = Run(script, {}, 100000);
        EXPECT_TRUE(done.met());
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"appended", "while held 5", "once closed 4",
                                               "the download's body"}));
    EXPECT_EQ(Descriptors_Held(), before);
}

// Takes every descriptor the process may still open at the start of the
// frame after the page made MODULE:\\armed, and gives them back at the
// start of the next one: the page's save in that frame finds none.
struct Starve {
    const testsupport::TempRoot* dir = nullptr;
    std::unique_ptr<testsupport::DescriptorsTaken> taken;
    int64_t held = 0;
    bool done = false;

    static int OnEvent(void* user, int code, int64_t, int64_t) {
        if (code != kEventFrame) return 0;
        auto* s = static_cast<Starve*>(user);
        if (s->taken) {
            s->held = s->taken->count();
            s->taken.reset();
            s->done = true;
        } else if (!s->done && s->dir->exists("home/Documents/File/module/armed")) {
            s->taken = std::make_unique<testsupport::DescriptorsTaken>();
        }
        return 0;
    }
};

TEST_F(PageDescriptorShare, ASaveWithoutADescriptorRaisesAndKeepsTheOldFile) {
    testsupport::DescriptorLimit limit(kFiles);
    ASSERT_TRUE(limit.ok());
    Starve starve;
    starve.dir = &dir_;
    HookEntry* hook = Hook_AddEvent(0, Starve::OnEvent, &starve);
    ASSERT_NE(hook, nullptr);
    const std::vector<std::string> lines = Run(R"LUA(
function Value()
  local f = io.open("MODULE:\\settings.xml")
  local value = f:read("*a"):match('value="(%w+)"')
  f:close()
  return value
end
function Arm()
  store = registerCreate("settings")
  registerSetString(store, "k", "old")
  registerSave(store, "MODULE:\\settings.xml")
  registerSetString(store, "k", "new")
  local f = io.open("MODULE:\\armed", "w")
  f:close()
  SetTimer(2, 1, "Save")
end
function Save()
  local ok, e = pcall(registerSave, store, "MODULE:\\settings.xml")
  result = ok and "no error" or tostring(e):match("^(.-)%s*[\r\n]") or tostring(e)
  SetTimer(3, 100, "Report")
end
function Report()
  note(result)
  note(Value())
  registerSave(store, "MODULE:\\settings.xml")
  note(Value())
  flush()
end
SetTimer(1, 10, "Arm")
)LUA");
    Hook_RemoveEvent(hook);
    EXPECT_TRUE(starve.done);
    EXPECT_GT(starve.held, 0);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "registerSave: MODULE:\\settings.xml: Too many open files", "old", "new"}));
}

}  // namespace
