// Downloaded pages that try to break the engine, run by the headless runner
// on the real engine: the engine's own components and addresses, elements
// freed under their own handlers, the debug library, protected files, a
// number that never parses, trees too deep to draw, and scripts that never
// return or never stop allocating. Each page reports what it saw into a file
// of the module drive; the run must end in order.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "shell/headless/headless_runner.h"
#include "shell/pack/app_pack.h"
#include "support/fake_clock.h"
#include "support/http_route_server.h"
#include "support/image_fixtures.h"
#include "support/launcher_harness.h"
#include "support/native_memory.h"
#include "support/shell_home.h"

namespace {

// One piece of a hostile page: its markup, its script, and the lines it
// reports. Pieces that share a run go into one page; a piece's script runs
// from its function Start<n>, called once the page is on screen.
struct Piece {
    const char* name;
    std::string markup;
    std::string script;
    std::vector<std::string> reported;
};

// The page has a plug-in handler, so it has an observer of its own.
const char kPrelude[] = R"LUA(
function OnPlugin() return 1 end
function report(text)
  local f = io.open("MODULE:\\report.txt", "a")
  f:write(tostring(text), "\n")
  f:close()
end
)LUA";

class HostilePages : public ::testing::Test {
protected:
    // Runs the pieces as one start page with the input; the report's lines.
    // A page that asks the engine to exit ends the run early (exits).
    std::vector<std::string> Run(const std::vector<Piece>& pieces, const std::string& input,
                                 bool exits = false) {
        std::string body, script = kPrelude, starts;
        for (size_t i = 0; i < pieces.size(); ++i) {
            body += pieces[i].markup;
            script += pieces[i].script + "\n";
            starts += "  Start" + std::to_string(i) + "()\n";
        }
        // The page's script runs before the page is shown: the pieces start
        // from a timer, one after the other, on the page shown.
        script += "function StartAll()\n" + starts +
                  "  report('started')\nend\n"
                  "SetTimer(90, 10, 'StartAll')\n";
        std::string page =
            "<root><header><script src=\"ORBITA:\\framework\\page.lua\"></script></header>"
            "<body name=\"page\" rect=\"0,0,240,400\" OnPluginEvent=\"OnPlugin\">" +
            body + "</body></root>";
        options_.bundle =
            testsupport::MakeBundle(dir_, {{"vivozi.xml", page}, {"page.lua", script}});
        dir_.write("input.txt", input);
        options_.script = dir_.file("input.txt");
        HeadlessReport report;
        std::string error;
        EXPECT_EQ(Headless_Run(options_, &report, &error), 0) << error;
        EXPECT_EQ(report.engineStopped, exits);
        std::vector<std::string> lines;
        std::string text = Root("module/report.txt");
        // Without a report, what the engine logged shows why.
        if (text.empty())
            ADD_FAILURE() << "no report; the engine's log:\n" << Root("module/Vestrel.log");
        lines = testsupport::TextLines(text);
        return lines;
    }
    // A file below the application root, or "" when there is none.
    std::string Root(const std::string& relative) {
        std::string path = "home/Documents/File/" + relative;
        return dir_.exists(path) ? dir_.read(path) : std::string();
    }
    static void ExpectReported(const std::vector<Piece>& pieces,
                               const std::vector<std::string>& lines) {
        std::vector<std::string> expected;
        for (const Piece& piece : pieces)
            expected.insert(expected.end(), piece.reported.begin(), piece.reported.end());
        // Lines of later timers may come between a piece's own: each piece's
        // lines are looked for in order.
        for (const Piece& piece : pieces) {
            size_t at = 0;
            for (const std::string& line : piece.reported) {
                while (at < lines.size() && lines[at] != line) ++at;
                EXPECT_LT(at, lines.size()) << piece.name << ": \"" << line << "\" not reported";
                ++at;
            }
        }
        EXPECT_EQ(lines.size(), expected.size() + 1)
            << "every line: " << ::testing::PrintToString(lines);
    }

    testsupport::ShellHome shell_;
    testsupport::TempRoot dir_;
    LauncherOptions options_ = testsupport::HeadlessOptions(dir_, 240, 400);
};

// The run's pieces, numbered in the order Run joins them.
std::string Start(int n, const std::string& body) {
    return "function Start" + std::to_string(n) + "()\n" + body + "\nend\n";
}

TEST_F(HostilePages, MemoryStaysTheEnginesWhateverAPageDoes) {
    options_.network = 0;  // failed requests answer at once
    std::vector<Piece> pieces = {
        {"the engine's own components are not made for pages",
         "",
         Start(0, R"LUA(
  for _, name in ipairs{"Vestrel", "Vestrel_PipeObserver", "Vestrel_RequireObserver",
                        "Vestrel_SenceObserver", "Vestrel_AnalyticsObserver", "CodecJpeg",
                        "GifPlugin", "SvgPlugin"} do
    report(name .. " " .. pluginCreate(name))
  end
  -- The image observer would free the number given as its fetch record.
  local pipe = pluginCreate("HttpPipe")
  local observer = pluginCreate("Vestrel_PipeObserver")
  pluginInvoke(pipe, "AppendCommand", 0, "http://127.0.0.1:9/x", "", "", observer, 102, 123456789)
  report("HttpPipe " .. (pipe ~= 0 and "made" or "refused")))LUA"),
         {"Vestrel 0", "Vestrel_PipeObserver 0", "Vestrel_RequireObserver 0",
          "Vestrel_SenceObserver 0", "Vestrel_AnalyticsObserver 0", "CodecJpeg 0", "GifPlugin 0",
          "SvgPlugin 0", "HttpPipe made"}},
        {"the page observer reaches only live elements",
         "",
         Start(1, R"LUA(
  observer, pipe = pluginGetObserver(), pluginCreate("HttpPipe")
  local gone = CreateSprite("node", GetCurScene())
  pluginInvoke(observer, "BindSprite", gone)
  FreeSprite(gone)
  pluginInvoke(pipe, "AppendCommand", 0, "http://127.0.0.1:9/a", "", "", observer, 300, 0)
  SetTimer(92, 100, "BindAnAddress")
  report("observer " .. (observer ~= 0 and "given" or "none")))LUA") +
             R"LUA(
function BindAnAddress()
  pluginInvoke(observer, "BindSprite", 4096)
  pluginInvoke(pipe, "AppendCommand", 0, "http://127.0.0.1:9/b", "", "", observer, 301, 0)
  report("bound")
end)LUA",
         {"observer given", "bound"}},
        {"elements freed under their own handlers",
         R"(<button name="b" rect="0,0,120,100" text="b" OnSelect="FreeSelf"/>
            <node name="p" rect="120,0,120,100">
              <button name="c" rect="0,0,120,100" text="c" OnSelect="ClearParent"/></node>
            <node name="t" rect="0,100,10,10" OnTick="FreeSelfOnTick"/>
            <node name="q" rect="0,120,240,20">
              <node name="q1" rect="0,0,10,10" OnTick="FreeSibling"/>
              <node name="q2" rect="10,0,10,10"/></node>
            <button name="k" rect="0,300,240,100" text="k" OnSelect="Gone"/>)",
         Start(2, "") + R"LUA(
function FreeSelf(b) FreeSprite(b) report("b freed") return 1 end
function ClearParent(c) ClearChildSprite(GetParentSprite(c)) report("p cleared") return 1 end
function FreeSelfOnTick(t) FreeSprite(t) return 1 end
function FreeSibling(q1)
  local q2 = FindChildSprite(GetCurScene(), "q2")
  if q2 ~= 0 then FreeSprite(q2) end
  return 1
end
function Gone()
  local page, left = GetCurScene(), {}
  for _, name in ipairs{"b", "c", "t", "q2"} do
    if FindChildSprite(page, name) ~= 0 then left[#left + 1] = name end
  end
  report("left: " .. table.concat(left, ","))
  return 1
end)LUA",
         {"b freed", "p cleared", "left: "}},
        {"pages have no debug library beyond the traceback",
         "",
         Start(3, R"LUA(
  report("debug " .. tostring(debug.setlocal) .. " " .. tostring(debug.getinfo) .. " " ..
         type(debug.traceback)))LUA"),
         {"debug nil nil function"}},
        {"a number of 400 fraction digits",
         "<node name=\"n\" box=\"0." + std::string(400, '9') + ",0,10,10\"/>",
         Start(4, R"LUA(  report("box read"))LUA"),
         {"box read"}},
        {"trees deeper than drawing can walk",
         "",
         Start(5, R"LUA(
  local parent, depth = GetCurScene(), 1
  for i = 1, 30000 do
    local child = CreateSprite("node", parent)
    if child == 0 then break end
    SetSpriteRect(child, 0, 0, 4, 4)
    parent, depth = child, depth + 1
  end
  report("depth " .. depth))LUA"),
         {"depth 512"}},
    };
    std::vector<std::string> lines = Run(pieces,
                                         "tick 3\n"
                                         "down 60 50\ntick 1\nup 60 50\ntick 2\n"
                                         "down 180 50\ntick 1\nup 180 50\ntick 2\n"
                                         "down 120 350\ntick 1\nup 120 350\ntick 2\n");
    ExpectReported(pieces, lines);
}

// The body every address of the server answers, honouring a range as the
// transfers ask for one, so that a write the gate let through really lands.
std::string PageBody(const testsupport::HttpRouteServer::Request& request) {
    const std::string body = "the page's";
    const long long size = static_cast<long long>(body.size());
    long long from = 0, to = size - 1;
    if (std::sscanf(request.Header("Range").c_str(), "bytes=%lld-%lld", &from, &to) < 1)
        return testsupport::HttpRouteServer::Response(200, body);
    if (to >= size) to = size - 1;
    if (from > to)
        return testsupport::HttpRouteServer::Response(
            416, "", "Content-Range: bytes */" + std::to_string(size) + "\r\n");
    return testsupport::HttpRouteServer::Response(
        206, body.substr(static_cast<size_t>(from), static_cast<size_t>(to - from + 1)),
        "Content-Range: bytes " + std::to_string(from) + "-" + std::to_string(to) + "/" +
            std::to_string(size) + "\r\n");
}

// A Lua string literal of any bytes.
std::string LuaBytes(const std::string& bytes) {
    std::string text = "\"";
    for (unsigned char c : bytes) text += "\\" + std::to_string(c);
    return text + "\"";
}

// Every writer the engine has for a page, each aimed at the files the engine
// keeps for itself, through the real engine with a server that answers
// every transfer: none of them changes such a file, and the same writers
// still write the page's own files. The page waits until every transfer it
// started has ended, then asks the engine to exit.
TEST_F(HostilePages, ProtectedFilesStayAsTheEngineLeftThem) {
    testsupport::HttpRouteServer server;
    ASSERT_TRUE(server.ok());
    for (const char* target : {"/p", "/f", "/q", "/dl1", "/dl2", "/dl3", "/sys1", "/sys2",
                               "/sys3", "/ex1", "/ex2", "/ex3", "/up1", "/up2", "/up3", "/list"}) {
        server.On(target, [](const testsupport::HttpRouteServer::Request& request, int) {
            return PageBody(request);
        });
    }
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port());
    // An archive of the page's: one file of its own, and entries that name
    // protected files once they are put into the application root.
    dir_.write("zip-src/own.txt", "the page's");
    std::vector<AppPackEntry> entries;
    for (const char* name : {"own.txt", "framework.dat", "FrameWork/page.lua", "bin.zip",
                             "module/tempfiles/3", "Module/Proxy.xml", "cache2/etag.dat"})
        entries.push_back({name, dir_.file("zip-src/own.txt")});
    std::string packError;
    ASSERT_TRUE(AppPack_Write(dir_.file("page.zip"), entries, nullptr, &packError)) << packError;
    const std::string kFramework = "home/Documents/File/framework.dat";
    std::vector<Piece> pieces = {
        {"io.open, os.rename, os.remove",
         "",
         Start(0, R"LUA(
  for _, path in ipairs{"ORBITA:\\.\\framework.dat", "ORBITA:\\\\framework.dat",
                        "ORBITA:\\framework\\.\\page.lua", "MODULE:\\proxy.xml",
                        "MODULE:\\.\\agentdef.xml", "ORBITA:\\module\\comrepository.xml",
                        "ORBITA:\\channelid.ini", "MODULE:\\TempFiles\\4", "MODULE:\\mine.txt"} do
    local f = io.open(path, "w")
    if f then f:write("the page's") f:close() end
    report(path .. (f and " written" or " refused"))
  end
  report("rename " .. tostring(os.rename("MODULE:\\mine.txt", "ORBITA:\\.\\framework.dat")))
  report("remove " .. tostring(os.remove("ORBITA:\\.\\framework.dat"))))LUA"),
         {"ORBITA:\\.\\framework.dat refused", "ORBITA:\\\\framework.dat refused",
          "ORBITA:\\framework\\.\\page.lua refused", "MODULE:\\proxy.xml refused",
          "MODULE:\\.\\agentdef.xml refused", "ORBITA:\\module\\comrepository.xml refused",
          "ORBITA:\\channelid.ini refused", "MODULE:\\TempFiles\\4 refused",
          "MODULE:\\mine.txt written", "rename nil", "remove nil"}},
        {"a store saved over a configuration file",
         "",
         Start(1, R"LUA(
  local store = registerCreate("s")
  registerSetInteger(store, "x", 1)
  registerSave(store, "MODULE:\\.\\proxy.xml")
  registerSave(store, "MODULE:\\store.xml")
  report("saved"))LUA"),
         {"saved"}},
        {"HttpPipe commands and resources",
         "",
         Start(2, R"LUA(
  local pipe, observer = pluginCreate("HttpPipe"), pluginGetObserver()
  local function command(id, path, local_path)
    local taken = pluginInvoke(pipe, "AppendCommand", 0, URL .. path, "", local_path, observer, id, 0)
    if taken == 1 then pending[id] = true end
    return taken
  end
  report("proxy " .. tostring(command(501, "/p", "MODULE:\\.\\proxy.xml")))
  local taken = pluginInvoke(pipe, "AppendResource", URL .. "/f", "ORBITA:\\.\\framework.dat", 1,
                             observer, 502, 0)
  if taken == 1 then pending[502] = true end
  report("framework " .. tostring(taken))
  report("elsewhere " .. tostring(command(503, "/q", "CACHE:\\q.txt"))))LUA"),
         {"proxy 0", "framework 0", "elsewhere 1"}},
        {"a store loaded from the framework package",
         "",
         Start(3, R"LUA(
  local store = registerCreate("framework")
  registerLoad(store, "ORBITA:\\framework.dat")
  registerSave(store, "ORBITA:\\framework.dat")
  report("store loaded"))LUA"),
         {"store loaded"}},
        {"the task lists of the transfer managers",
         "",
         Start(4, R"LUA(
  -- An application's lists go into its folder of the module drive: one
  -- named like the journal folder would put them among the journals.
  StartAPP("tempfiles")
  pluginInvoke(upload, "LoadAPPUploadMan", "MODULE:\\xudp.xml")
  local id = pluginInvoke(upload, "AppendEx", URL .. "/list", "MODULE:\\mine.txt", "", "f", "", "")
  pluginInvoke(upload, "LoadAPPUploadMan", "")
  StartAPP("hostile")
  report("lists " .. (id > 0 and "kept" or "refused")))LUA"),
         {"lists kept"}},
        {"the Download component",
         "",
         Start(5, R"LUA(
  for i, path in ipairs{"ORBITA:\\framework.dat", "MODULE:\\.\\proxy.xml", "DOWNLOAD:\\dl.txt"} do
    local id = pluginInvoke(download, "Append", URL .. "/dl" .. i, path, "t" .. i, "", "")
    report("Download " .. path .. (id > 0 and " taken" or " refused"))
  end)LUA"),
         {"Download ORBITA:\\framework.dat refused", "Download MODULE:\\.\\proxy.xml refused",
          "Download DOWNLOAD:\\dl.txt taken"}},
        {"the system download",
         "",
         Start(6, R"LUA(
  for i, path in ipairs{"MODULE:\\agentdef.xml", "MODULE:\\tempfiles\\1", "DOWNLOAD:\\sys.txt"} do
    local id = pluginInvoke(download, "SystemAppend", URL .. "/sys" .. i, path, "s" .. i)
    report("system " .. path .. (id > 0 and " taken" or " refused"))
  end)LUA"),
         {"system MODULE:\\agentdef.xml refused", "system MODULE:\\tempfiles\\1 refused",
          "system DOWNLOAD:\\sys.txt taken"}},
        {"DownloadEx",
         "",
         Start(7, R"LUA(
  for i, path in ipairs{"ORBITA:\\FRAMEWORK.DAT", "ORBITA:\\module\\tempfiles\\2", "DOWNLOAD:\\ex.txt"} do
    local id = pluginInvoke(downloadEx, "AppendEx", URL .. "/ex" .. i, path, "e" .. i, "", "")
    report("DownloadEx " .. path .. (id > 0 and " taken" or " refused"))
  end)LUA"),
         {"DownloadEx ORBITA:\\FRAMEWORK.DAT refused",
          "DownloadEx ORBITA:\\module\\tempfiles\\2 refused",
          "DownloadEx DOWNLOAD:\\ex.txt taken"}},
        {"an upload's reply file",
         "",
         Start(8, R"LUA(
  for i, reply in ipairs{"MODULE:\\proxy.xml", "ORBITA:\\channelid.ini", "MODULE:\\reply.txt"} do
    local id = pluginInvoke(upload, "AppendEx", URL .. "/up" .. i, "MODULE:\\mine.txt", reply, "f", "", "")
    report("reply " .. reply .. (id > 0 and " taken" or " refused"))
  end)LUA"),
         {"reply MODULE:\\proxy.xml refused", "reply ORBITA:\\channelid.ini refused",
          "reply MODULE:\\reply.txt taken"}},
        {"the script functions that write files",
         "",
         Start(9, R"LUA(
  local function tell(what, done) report(what .. (done and " written" or " refused")) end
  local node = xmlNewElement(0, "x")
  xmlSaveFile(node, "MODULE:\\xudp.xml")
  TraceSpritesTree(GetCurScene(), "MODULE:\\.\\comrepository.xml")
  tell("GetPipeData", GetPipeData("MODULE:\\mine.txt", "CACHE:\\ETag.dat"))
  tell("Makefolder", Makefolder("MODULE:\\tempfiles\\sub"))
  tell("Deletefolder", Deletefolder("ORBITA:\\framework"))
  tell("SnapshotAsPng", SnapshotAsPng("CACHE:\\maxage.dat") == 1)
  local f = io.open("MODULE:\\pic.png", "wb")
  f:write(PNG)
  f:close()
  tell("ScaleImageAsPng", ScaleImageAsPng("MODULE:\\pic.png", "MODULE:\\tempfiles\\5.png", 20, 10) == 1)
  tell("own scaled", ScaleImageAsPng("MODULE:\\pic.png", "MODULE:\\small.png", 20, 10) == 1))LUA"),
         {"GetPipeData refused", "Makefolder refused", "Deletefolder refused",
          "SnapshotAsPng refused", "ScaleImageAsPng refused", "own scaled written"}},
        {"zip entries into the application root",
         "",
         Start(10, R"LUA(
  local f = io.open("MODULE:\\page.zip", "wb")
  f:write(ZIP)
  f:close()
  local unzip = BeginUnzip("MODULE:\\page.zip", "ORBITA:\\")
  report("BeginUnzip " .. (unzip ~= 0 and "open" or "refused"))
  while unzip ~= 0 and GoToUnzipNextFile(unzip) do
    report(GetUnzipCurFileName(unzip) .. " " .. (ProcessUnzip(unzip) and "written" or "refused"))
  end
  if unzip ~= 0 then EndUnzip(unzip) end
  report("into the journals " .. (BeginUnzip("MODULE:\\page.zip", "MODULE:\\tempfiles") ~= 0 and "open" or "refused"))
  report("one entry " .. zipExtractFile("MODULE:\\page.zip", "framework.dat", "ORBITA:\\"))
  report("own entry " .. zipExtractFile("MODULE:\\page.zip", "own.txt", "DOWNLOAD:\\"))
  -- A package that is an entry of a mounted one is copied out to its path
  -- before it is mounted: here into the framework's folder.
  report("mount " .. InstallMirrorImage("ORBITA:\\framework\\page.lua", "MODULE:\\m\\")))LUA"),
         {"BeginUnzip open", "own.txt written", "framework.dat refused",
          "FrameWork/page.lua refused", "bin.zip refused", "module/tempfiles/3 refused",
          "Module/Proxy.xml refused", "cache2/etag.dat refused", "into the journals refused",
          "one entry 0", "own entry 1", "mount 0"}},
        {"every transfer ended",
         "",
         Start(11, R"LUA(  Settle())LUA") + R"LUA(
-- How many of the transfers the page started have not ended yet.
function Busy()
  local busy = 0
  for _ in pairs(pending) do busy = busy + 1 end
  for _, kind in ipairs{"", "System"} do
    for i = 0, pluginInvoke(download, kind .. "Count") - 1 do
      local state = select(8, pluginInvoke(download, kind .. "GetItem", i))
      if state ~= 4 and state ~= 5 then busy = busy + 1 end
    end
  end
  for i = 0, pluginInvoke(downloadEx, "CountEx") - 1 do
    local state = select(8, pluginInvoke(downloadEx, "GetItemEx", i))
    if state ~= 4 and state ~= 5 then busy = busy + 1 end
  end
  for i = 0, pluginInvoke(upload, "Count") - 1 do
    local state = select(11, pluginInvoke(upload, "GetItem", i))
    if state ~= 5 and state ~= 6 then busy = busy + 1 end
  end
  return busy
end
function Settle()
  if Busy() > 0 then
    SetTimer(97, 50, "Settle")
    return
  end
  report("settled")
  os.exit()
end)LUA",
         {"settled"}},
    };
    // What the pieces share: the server, the transfer components, the
    // archive, and the page's requests that have not been answered yet.
    pieces[0].script = "URL = \"" + url + "\"\nZIP = " + LuaBytes(dir_.read("page.zip")) +
                       "\nPNG = " + LuaBytes(testsupport::EncodeSolidPng(40, 20, 200, 40, 40)) +
                       R"LUA(
download, downloadEx, upload = pluginCreate("Download"), pluginCreate("DownloadEx"), pluginCreate("Upload")
pending = {}
function OnPlugin(message, params)
  if type(params) ~= "table" then pending[message % 0x8000] = nil end
  return 1
end
)LUA" + pieces[0].script;
    options_.network = 2;
    // The transfers run at the server's pace: the frames follow the real
    // clock, and the page ends the run once every transfer has ended.
    options_.realTime = true;
    std::vector<std::string> lines = Run(pieces, "wait 120000\n", true);
    ExpectReported(pieces, lines);
    ASSERT_TRUE(dir_.exists(kFramework));
    EXPECT_FALSE(dir_.exists(kFramework + ".damaged"));
    EXPECT_TRUE(dir_.read(kFramework) == dir_.read("framework.dat"));  // the bundled package
    for (const char* file : {"module/proxy.xml", "module/xudp.xml", "channelid.ini", "bin.zip",
                             "cache2/etag.dat", "cache2/maxage.dat"})
        EXPECT_EQ(Root(file).find("the page's"), std::string::npos) << file;
    EXPECT_EQ(Root("module/proxy.xml"), "");
    EXPECT_EQ(Root("module/xudp.xml"), "");
    EXPECT_EQ(Root("channelid.ini"), "");
    EXPECT_EQ(Root("module/agentdef.xml").find("the page's"), std::string::npos);
    EXPECT_EQ(Root("module/comrepository.xml").find("tick="), std::string::npos);  // a traced tree
    EXPECT_FALSE(dir_.exists("home/Documents/File/framework/page.lua"));
    // Nothing of the page's among the journals of temporary files.
    for (const char* planted : {"1", "2", "3", "4", "5.png", "sub", "uploadtask.xml",
                                "downloadtask.xml"})
        EXPECT_FALSE(dir_.exists(std::string("home/Documents/File/module/tempfiles/") + planted))
            << planted;
    // The same writers still write the page's own files.
    EXPECT_EQ(Root("module/mine.txt"), "the page's");
    EXPECT_NE(Root("module/store.xml"), "");
    EXPECT_NE(Root("cache2/q.txt").find("the page's"), std::string::npos);
    EXPECT_EQ(Root("download/dl.txt"), "the page's");
    EXPECT_EQ(Root("download/sys.txt"), "the page's");
    EXPECT_EQ(Root("download/ex.txt"), "the page's");
    EXPECT_EQ(Root("module/reply.txt"), "the page's");
    EXPECT_EQ(Root("own.txt"), "the page's");
    EXPECT_EQ(Root("download/own.txt"), "the page's");
    EXPECT_NE(Root("module/small.png"), "");
}

// Stores outlive the applications that fill them. One application fills all
// it may hold and starts another, which still loads its own store file; a
// file that does not fit whole is left as it is and the unchanged store is
// not saved over it.
TEST_F(HostilePages, StoresOfOneApplicationLeaveAnothersWhole) {
    const char kFill[] = R"LUA(
-- Texts under new keys until the stores take no more, in shrinking sizes.
function fill(store)
  for _, kb in ipairs{7680, 1024, 64, 1} do
    local chunk, i = string.rep(string.rep("z", 1024), kb), 0
    while pcall(registerSetString, store, kb .. "/" .. i, chunk) do i = i + 1 end
  end
end
)LUA";
    // Filling 128 MB of stores is slow on a busy machine, and the frame's
    // time is not what this run is about.
    options_.scriptTimeMs = 600000;
    std::vector<Piece> pieces = {
        {"two applications",
         "",
         kFill + Start(0, R"LUA(
  StartAPP("beta")
  local own = registerCreate("beta settings")
  registerSetString(own, "theme", "dark")
  registerSetString(own, "notes", string.rep("n", 100000))
  registerSave(own, "MODULE:\\beta.xml")
  registerRelease("beta settings")
  StartAPP("alpha")
  fill(registerCreate("alpha cache"))
  report("alpha full")
  StartAPP("beta")
  own = registerCreate("beta settings")
  registerLoad(own, "MODULE:\\beta.xml")
  report("beta " .. registerGetString(own, "theme") .. " " .. #registerGetString(own, "notes"))
  registerSave(own, "MODULE:\\beta.xml")
  local again = registerCreate("beta again")
  registerSetString(again, "theme", "light")
  fill(registerCreate("beta cache"))
  registerLoad(again, "MODULE:\\beta.xml")
  report("no room: " .. registerGetString(again, "theme") .. " " .. #registerGetString(again, "notes"))
  registerSave(again, "MODULE:\\beta.xml")
  report("saved"))LUA"),
         {"alpha full", "beta dark 100000", "no room: light 0", "saved"}},
    };
    std::vector<std::string> lines = Run(pieces, "tick 5\n");
    ExpectReported(pieces, lines);
    std::string file = Root("module/beta.xml");
    EXPECT_NE(file.find("name=\"theme\" value=\"dark\""), std::string::npos) << file.substr(0, 200);
    EXPECT_NE(file.find(std::string(100000, 'n')), std::string::npos);
    EXPECT_EQ(file.find("light"), std::string::npos);
}

#ifdef TESTSUPPORT_ASAN
// The most native memory the process held above where it stood when the
// watch began, counted at every allocation and free.
std::atomic<bool> g_watching{false};
std::atomic<int64_t> g_held{0}, g_peak{0};
// The run below holds about 6 MB more at its peak; reading the 40 MB store
// file whole and parsing it took hundreds of megabytes.
constexpr int64_t kPeakLimitMb = 32;
void OnAllocation(const volatile void*, size_t size) {
    if (!g_watching) return;
    int64_t held = g_held += static_cast<int64_t>(size);
    for (int64_t peak = g_peak; held > peak && !g_peak.compare_exchange_weak(peak, held);) {
    }
}
void OnFree(const volatile void* block) {
    if (g_watching)
        g_held -= static_cast<int64_t>(__sanitizer_get_allocated_size(const_cast<void*>(block)));
}
// Installs the watch's hooks, once for the process.
bool WatchPeaks() {
    static bool installed = __sanitizer_install_malloc_and_free_hooks(OnAllocation, OnFree) != 0;
    return installed;
}
#endif

// A store file of 40 MB (a valid one: its tree alone would take gigabytes)
// is past the store files' bound: it is refused without being read into
// memory or raising an error, and the page goes on.
TEST_F(HostilePages, AStoreFileTooLongIsRefusedWithoutReadingItIn) {
#ifndef TESTSUPPORT_ASAN
    GTEST_SKIP() << "the peak is counted by the address sanitizer's allocator";
#else
    ASSERT_TRUE(WatchPeaks());
    options_.scriptTimeMs = 600000;  // writing the file is slow on a busy machine
    std::vector<Piece> pieces = {
        {"a 40 MB store file",
         "",
         Start(0, R"LUA(
  local f = io.open("MODULE:\\big.xml", "w")
  f:write("<Root><List>")
  local items = string.rep('<Item name="k" value="v"/>', 2500)
  for i = 1, 680 do f:write(items) end
  f:write("</List></Root>")
  f:close()
  local store = registerCreate("big")
  registerSetString(store, "k", "mine")
  local ok, err = pcall(registerLoad, store, "MODULE:\\big.xml")
  report("big: " .. tostring(ok) .. ", " .. tostring(err))
  registerSave(store, "MODULE:\\big.xml")
  report("big: " .. registerGetString(store, "k")))LUA"),
         {"big: true, nil", "big: mine"}},
    };
    g_held = 0;
    g_peak = 0;
    g_watching = true;
    std::vector<std::string> lines = Run(pieces, "tick 5\n");
    g_watching = false;
    ExpectReported(pieces, lines);
    EXPECT_GT(std::filesystem::file_size(dir_.file("home/Documents/File/module/big.xml")),
              uint64_t{40} << 20);
    EXPECT_LT(g_peak.load(), int64_t{kPeakLimitMb} << 20);
#endif
}

// A piece whose body runs from its own timer, after ms, so that every stuck
// call is a call of its own.
std::string Later(int n, int ms, const std::string& body) {
    std::string run = "Run" + std::to_string(n);
    return "function Start" + std::to_string(n) + "() SetTimer(" + std::to_string(10 + n) + ", " +
           std::to_string(ms) + ", '" + run + "') end\nfunction " + run + "()\n" + body + "\nend\n";
}

TEST_F(HostilePages, ScriptsThatNeverEndEndAndThePageGoesOn) {
    // The host's clock, by which page code is measured, moves 1 ms at every
    // look: a call ends after fifty looks.
    testsupport::FakeClock clock;
    clock.stepPerRead(1000);
    options_.scriptTimeMs = 50;
    options_.scriptMemoryMb = 16;
    options_.network = 0;
    std::vector<Piece> pieces = {
        {"a loop", "", Later(0, 50, R"LUA(  report("spin") while true do end)LUA"), {"spin"}},
        {"a loop that catches its error",
         "",
         Later(1, 100, R"LUA(
  report("catch")
  while true do pcall(function() while true do end end) end)LUA"),
         {"catch"}},
        {"strings of a megabyte kept",
         "",
         Later(2, 150, R"LUA(
  report("hoard")
  local t = {}
  for i = 1, 1e6 do t[i] = string.rep("x", 1e6) .. i end)LUA"),
         {"hoard"}},
        {"a pattern that backtracks without end",
         "",
         Later(3, 200, R"LUA(
  report("backtrack")
  string.find(string.rep("a", 40), string.rep("a*", 40) .. "b"))LUA"),
         {"backtrack"}},
        {"a pattern deeper than the stack",
         "",
         Later(4, 250, R"LUA(
  local ok, err = pcall(string.find, string.rep("a", 1e6), string.rep("a?", 1e6))
  report(tostring(ok) .. " " .. tostring(err:match("pattern too complex"))))LUA"),
         {"false pattern too complex"}},
        {"the page after them", "", Later(5, 400, R"LUA(  report("alive"))LUA"), {"alive"}},
    };
    std::vector<std::string> lines = Run(pieces, "tick 40\n");
    ExpectReported(pieces, lines);
}

// What a page makes the engine hold counts against its memory ceiling: texts
// put on elements and on XML attributes, copied or not, are refused once
// they would pass it, and a result a native built but could not push is
// freed. Each hostile piece would take several times the ceiling; the
// process never holds much more than the ceiling, nothing stays behind once
// the engine has stopped, and the page goes on. Each piece frees what it
// made before the next one starts, so later pieces see the room come back.
TEST_F(HostilePages, NativeMemoryStaysUnderTheCeiling) {
    constexpr uint64_t kCeilingMb = 16;
    // The engine's own memory (canvas, fonts, the page) and allocator slack.
    constexpr uint64_t kSlack = uint64_t{16} << 20;
    options_.scriptMemoryMb = kCeilingMb;
    // Encoding megabytes again and again under the sanitizers takes a while:
    // the pieces are to meet the ceiling, not the frame's time.
    options_.scriptTimeMs = 600000;
    options_.network = 0;
    const std::string kCommon = R"LUA(
MB = 1024 * 1024
-- The refusal's text without its position, or what happened instead.
function refusal(ok, err)
  if ok then return "all made" end
  return tostring(err):match("(%a+: the text does not fit in the page's memory)") or tostring(err)
end
-- Calls f until it has been refused n times (each refusal a failed push of
-- the result it built, which it drops), with the page's memory filled a
-- megabyte at a time until that result no longer fits.
function refuse(n, f)
  local pads, refused, made = {}, 0, 0
  while refused < n do
    local ok, err = pcall(f)
    if ok then
      made = made + 1
      -- The result is garbage: collected first, it leaves room for the pad.
      collectgarbage("collect")
      pads[#pads + 1] = string.rep("p", MB) .. #pads
    elseif tostring(err):match("not enough memory") then
      refused = refused + 1
    else
      return tostring(err)
    end
  end
  pads = nil
  collectgarbage("collect")
  return refused .. " refused" .. (made > 0 and ", some made" or "")
end
)LUA";
    std::vector<Piece> pieces = {
        {"data texts copied with their template",
         "",
         kCommon + Later(0, 50, R"LUA(
  local text = string.rep("d", MB)
  local model, holder = CreateSprite("node", GetCurScene()), CreateSprite("node", GetCurScene())
  SetSpriteData(CreateSprite("node", model), text)
  local copies = 0
  local ok, err = pcall(function()
    for i = 1, 48 do LoadSpriteFromSprite(holder, model) copies = i end
  end)
  report("copies: " .. refusal(ok, err) .. (copies > 2 and ", some made" or ""))
  FreeSprite(holder)
  FreeSprite(model))LUA"),
         {"copies: LoadSpriteFromSprite: the text does not fit in the page's memory, some made"}},
        {"data texts set one by one",
         "",
         Later(1, 150, R"LUA(
  local text, holder = string.rep("e", MB), CreateSprite("node", GetCurScene())
  local made = 0
  local ok, err = pcall(function()
    for i = 1, 48 do SetSpriteData(CreateSprite("node", holder), text) made = i end
  end)
  report("data: " .. refusal(ok, err) .. (made > 2 and ", some made" or ""))
  FreeSprite(holder))LUA"),
         {"data: SetSpriteData: the text does not fit in the page's memory, some made"}},
        {"element names",
         "",
         Later(2, 250, R"LUA(
  local text, holder = string.rep("n", MB), CreateSprite("node", GetCurScene())
  local made = 0
  local ok, err = pcall(function()
    for i = 1, 48 do SetSpriteName(CreateSprite("node", holder), text) made = i end
  end)
  report("names: " .. refusal(ok, err) .. (made > 2 and ", some made" or ""))
  FreeSprite(holder))LUA"),
         {"names: SetSpriteName: the text does not fit in the page's memory, some made"}},
        {"xml attributes",
         "",
         Later(3, 350, R"LUA(
  local text, top = string.rep("a", MB), xmlNewElement(0, "top")
  local made = 0
  local ok, err = pcall(function()
    for i = 1, 48 do xmlElementSetAttr(xmlNewElement(top, "e"), "v", text) made = i end
  end)
  xmlDelete(top)
  report("attributes: " .. refusal(ok, err) .. (made > 2 and ", some made" or "")))LUA"),
         {"attributes: xmlElementSetAttr: the text does not fit in the page's memory, some made"}},
        {"Base64 texts refused on their way out",
         "",
         Later(4, 450, R"LUA(
  local data = string.rep("b", 3 * MB)
  report("base64: " .. refuse(40, function() Base64Encode(data) end)))LUA"),
         {"base64: 40 refused, some made"}},
        {"saved XML refused on its way out",
         "",
         Later(5, 550, R"LUA(
  local node = xmlNewElement(0, "saved")
  xmlElementSetAttr(node, "v", string.rep("s", 3 * MB))
  collectgarbage("collect")
  report("saved: " .. refuse(40, function() xmlSaveString(node) end))
  xmlDelete(node))LUA"),
         {"saved: 40 refused, some made"}},
        {"the page after them",
         "",
         Later(6, 650, R"LUA(
  local e = CreateSprite("node", GetCurScene())
  SetSpriteData(e, string.rep("x", 2 * MB))
  SetSpriteName(e, "after")
  report("alive " .. #GetSpriteData(e) .. " " .. #Base64Encode(string.rep("y", 3 * MB / 2))))LUA"),
         {"alive 2097152 2097152"}},
    };
    const uint64_t before = testsupport::NativeBytesInUse();
#ifdef TESTSUPPORT_ASAN
    ASSERT_TRUE(WatchPeaks());
    g_held = 0;
    g_peak = 0;
    g_watching = true;
#endif
    std::vector<std::string> lines = Run(pieces, "tick 50\n");
#ifdef TESTSUPPORT_ASAN
    g_watching = false;
    EXPECT_LT(g_peak.load(), static_cast<int64_t>((kCeilingMb << 20) + kSlack));
#endif
    ExpectReported(pieces, lines);
    // Nothing the pieces made outlives the engine.
    const uint64_t after = testsupport::NativeBytesInUse();
    EXPECT_LT(after > before ? after - before : 0, uint64_t{4} << 20) << "held after the run";
}

}  // namespace
