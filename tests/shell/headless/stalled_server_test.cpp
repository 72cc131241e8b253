// A page whose pictures come partly from a server that sends a head and
// then nothing, on the real engine run by the headless runner against local
// servers: the stalled pictures hold no more than their server's share of
// the network manager's connections, and the page's other pictures and its
// commands to another server are answered meanwhile.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "network/http/http_client.h"
#include "network/pipe/http_pipe.h"
#include "platform/threads/lock.h"
#include "platform/time/clock.h"
#include "shell/headless/headless_runner.h"
#include "shell/start/launcher.h"
#include "support/frame_watch.h"
#include "support/http_route_server.h"
#include "support/image_fixtures.h"
#include "support/launcher_harness.h"
#include "support/shell_home.h"
#include "support/temp_root.h"

using testsupport::HttpRouteServer;

namespace {

constexpr int kSide = 12;  // 20 cells across the 240-pixel page
constexpr uint8_t kGreen = 160;

// Waits (on the real clock, at most the bound) until done holds; whether it
// did. The page's clock stands still meanwhile: it moves only between frames.
bool WaitFor(const std::function<bool()>& done, int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::yield();
    }
}

// The cells of the page whose centre on the screen shows the green picture.
int GreenCells(int from, int to) {
    int width = 0, height = 0;
    const std::vector<uint8_t> rgba = Launcher_ScreenRgba(&width, &height);
    int count = 0;
    const int across = 240 / kSide;
    for (int i = from; i < to; ++i) {
        const int x = i % across * kSide + kSide / 2, y = i / across * kSide + kSide / 2;
        if (x >= width || y >= height) continue;
        const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
        if (p[0] < 8 && std::abs(p[1] - kGreen) < 8 && p[2] < 8) ++count;
    }
    return count;
}

constexpr int kStalled = 20, kOrdinary = 180, kCommands = 3;
constexpr int kPictures = kStalled + kOrdinary;
constexpr int kCommandEvent = 301;

// Pictures p0.. in cells of the page: the first kStalled from the stalling
// server (a head, then nothing), the others green ones from the healthy
// server, which also answers the commands /c0... Those from `hiddenFrom`
// on are hidden. The body's markup.
std::string PictureCells(HttpRouteServer& stalled, HttpRouteServer& healthy, int hiddenFrom) {
    const std::string png = testsupport::EncodeSolidPng(kSide, kSide, 0, kGreen, 0);
    std::string body;
    for (int i = 0; i < kPictures; ++i) {
        const std::string path = "/p" + std::to_string(i) + ".png";
        if (i < kStalled)
            stalled.On(path, [](const HttpRouteServer::Request&, int) {
                return std::string("HTTP/1.1 200 OK\r\nContent-Length: 4096\r\n\r\n") +
                       HttpRouteServer::kHold;
            });
        else
            healthy.Serve(path, png);
        const std::string url = (i < kStalled ? stalled : healthy).Url(path);
        body += "<image name=\"p" + std::to_string(i) + "\" rect=\"" +
                std::to_string(i % (240 / kSide) * kSide) + "," +
                std::to_string(i / (240 / kSide) * kSide) + "," + std::to_string(kSide) + "," +
                std::to_string(kSide) + "\"" + (i >= hiddenFrom ? " visible=\"false\"" : "") +
                " src=\"" + url + "\"/>";
    }
    for (int i = 0; i < kCommands; ++i)
        healthy.Serve("/c" + std::to_string(i), "answer " + std::to_string(i));
    return body;
}

// The page's script: Ask() asks its commands of the healthy server; every
// answer it hears and the asking are written down.
std::string CommandScript(HttpRouteServer& healthy) {
    return "URL = \"" + healthy.Url("") + "\"\n" + R"LUA(
function Note(file, text)
  local f = io.open("MODULE:\\" .. file, "a")
  f:write(text, "\n")
  f:close()
end
function OnPlugin(message, params)
  Note("answers.txt", tostring(message))
  return 1
end
function Ask()
  -- The page's observer is there once its body is built.
  local pipe, observer = pluginCreate("HttpPipe"), pluginGetObserver()
  for i = 0, 2 do
    pluginInvoke(pipe, "AppendCommand", 0, URL .. "/c" .. i, "", "CACHE:\\c" .. i .. ".txt",
                 observer, 301 + i, 0)
  end
  Note("asked.txt", "asked")
end
)LUA";
}

const std::string kModule = "home/Documents/File/module/";

// A headless run of the page and its script (and other framework files),
// 3000 frames at most.
LauncherOptions RunOptions(testsupport::TempRoot& dir, const std::string& page,
                           const std::string& script,
                           std::map<std::string, std::string> more = {}) {
    LauncherOptions options = testsupport::HeadlessOptions(dir, 240, 400);
    more["vivozi.xml"] = page;
    more["page.lua"] = script;
    options.bundle = testsupport::MakeBundle(dir, more);
    options.home = dir.file("home");
    options.network = 2;
    options.scriptMemoryMb = 64;
    // The screen is read every frame: the software device's memory is.
    options.device = LauncherDevice::kSoftware;
    dir.write("input.txt", "tick 3000\n");
    options.script = dir.file("input.txt");
    return options;
}

// The events of the answers the page heard, in order.
std::vector<std::string> Answers(testsupport::TempRoot& dir) {
    return dir.exists(kModule + "answers.txt")
               ? testsupport::TextLines(dir.read(kModule + "answers.txt"))
               : std::vector<std::string>();
}

void ExpectEveryCommandAnswered(std::vector<std::string> heard) {
    std::sort(heard.begin(), heard.end());
    EXPECT_EQ(heard, (std::vector<std::string>{std::to_string(kCommandEvent),
                                               std::to_string(kCommandEvent + 1),
                                               std::to_string(kCommandEvent + 2)}));
}

// Waits (90 s at most) until every request to the healthy server was
// answered and handed on: nothing but the stalled pictures is left in the
// network manager. Whether it came.
bool HealthyServed(CHttpPipe* pipe, HttpRouteServer& healthy) {
    return WaitFor(
        [&] {
            // Counted at one moment: a request moves from its queue to the
            // active list under lock 0.
            CLock hold(Sys_GetMutex(0));
            return healthy.Closed() >= kOrdinary + kCommands && pipe->QueuedCommands() == 0 &&
                   pipe->QueuedResources() + pipe->ActiveCount() == kStalled;
        },
        90);
}

// No stalled picture was asked again (none timed out), and the healthy
// server was asked once for each of its pictures and commands in all.
void ExpectEachAskedOnce(HttpRouteServer& stalled, HttpRouteServer& healthy) {
    for (int i = 0; i < kStalled; ++i)
        EXPECT_LE(stalled.CountOf("/p" + std::to_string(i) + ".png"), 1) << i;
    EXPECT_EQ(healthy.Requests().size(), static_cast<size_t>(kOrdinary + kCommands));
}

std::string PageOf(const std::string& body) {
    return "<root><header><script src=\"ORBITA:\\framework\\page.lua\"></script></header>"
           "<body name=\"page\" rect=\"0,0,240,400\" OnPluginEvent=\"OnPlugin\">" +
           body + "</body></root>";
}

// Twenty pictures from a server that sends a head and then nothing, ahead
// of 180 ordinary pictures from another server, and the page's three
// commands to that server asked while the stalled pictures hold their
// connections and the ordinary ones wait: every one of them is answered
// (the pictures shown, the commands' answers heard by the page) while the
// stalled pictures still hold their connections, no more than their
// server's share of them, and not one of them has been asked again. The
// page's clock stands still while the test waits for the servers, so no
// stalled picture can time out before the others are answered: the test
// judges the order, not the time. Before, the stalled pictures took every
// connection, and the ordinary pictures and the commands waited for their
// time-outs and second asks (105 s for the 180 pictures, 20 to 29 s for the
// commands): here, for ever, as the page's clock stood still.
TEST(StalledServer, StalledPicturesLeaveTheOtherPicturesAndCommandsTheirTurn) {
    testsupport::ShellHome shell;
    testsupport::TempRoot dir;
    HttpRouteServer stalled, healthy;
    ASSERT_TRUE(stalled.ok());
    ASSERT_TRUE(healthy.ok());
    const std::string page = PageOf(PictureCells(stalled, healthy, kPictures));
    // The page asks its commands a second after it starts.
    const std::string script = CommandScript(healthy) + "SetTimer(1, 1000, \"Ask\")\n";

    const LauncherOptions options = RunOptions(dir, page, script);
    auto answered = [&] { return Answers(dir); };

    enum class Step { kHold, kQueued, kAsked, kServed } step = Step::kHold;
    int64_t requestsAtHold = -1;
    size_t stalledAtShare = 0, stalledAtServed = 0;
    int healthyAtServed = 0;
    bool healthyServed = false;
    int shown = 0;
    {
        testsupport::FrameWatch watch(
            [&] {
                CHttpPipe* pipe = CHttpPipe::PeekInstance();
                if (!pipe) return false;
                switch (step) {
                    case Step::kHold:
                        // Nothing starts until the page has asked for every
                        // picture: they wait together, the stalled ones first.
                        pipe->SetPassBudget(0);
                        requestsAtHold = pipe->QueuedResources() + pipe->ActiveCount();
                        step = Step::kQueued;
                        return false;
                    case Step::kQueued: {
                        if (pipe->QueuedResources() < kPictures || pipe->GetNetworkStatus() != 0)
                            return false;
                        // Three passes of two pictures each: the stalled
                        // server takes what it may, the others wait for the
                        // rest.
                        const int64_t passes = pipe->PassesRun();
                        pipe->SetPassBudget(3);
                        WaitFor(
                            [&] {
                                return pipe->PassesRun() == passes + 3 &&
                                       stalled.Requests().size() >= kHttpAloneSlots;
                            },
                            60);
                        stalledAtShare = stalled.Requests().size();
                        step = Step::kAsked;
                        return false;
                    }
                    case Step::kAsked:
                        if (!dir.exists(kModule + "asked.txt")) return false;
                        pipe->SetPassBudget(-1);
                        healthyServed = HealthyServed(pipe, healthy);
                        healthyAtServed = healthy.Closed();
                        stalledAtServed = stalled.Requests().size();
                        step = Step::kServed;
                        return false;
                    case Step::kServed:
                        shown = GreenCells(kStalled, kPictures);
                        return shown == kOrdinary && answered().size() == kCommands;
                }
                return false;
            },
            1);
        std::string error;
        HeadlessReport run;
        EXPECT_EQ(Headless_Run(options, &run, &error), 0) << error;
        EXPECT_EQ(requestsAtHold, 0) << "pictures were asked before the test held the network";
        ASSERT_TRUE(healthyServed)
            << "the healthy server answered " << healthyAtServed << " of "
            << kOrdinary + kCommands << " requests while the stalled server held "
            << stalledAtServed;
        EXPECT_TRUE(watch.met()) << "the page did not show its pictures and hear its commands: "
                                 << shown << " pictures, " << answered().size() << " answers";
    }
    // The stalled server had its share of the connections while the others
    // waited, and no stalled picture was asked again (none timed out) until
    // the page had everything else.
    EXPECT_EQ(stalledAtShare, static_cast<size_t>(kHttpAloneSlots));
    ExpectEachAskedOnce(stalled, healthy);
    ExpectEveryCommandAnswered(answered());
}

// The same page's pictures asked as its paint reaches them, with nothing
// holding the network manager: the twenty stalled pictures are shown first,
// and once the network manager has started what it starts of them, the 180
// others come into view a row at a time (as a page scrolled to them asks
// for them), the commands after them. The other server is asked for its
// first picture while the stalled requests still hold their connections
// (the page's clock stands still while the test waits for it, so it comes
// within no time of the page's), the stalled server never has more than
// its share of the connections, and every picture and command of the other
// server is answered before any stalled request times out. Before, the
// stalled pictures took every connection and the last request record
// before the others were asked, and the other server was first asked
// after the first stalled request's time-out (15.2 s; here never, as the
// page's clock stood still).
TEST(StalledServer, PicturesAskedAsThePaintReachesThemFindAConnectionAtOnce) {
    constexpr int kAcross = 240 / kSide;
    testsupport::ShellHome shell;
    testsupport::TempRoot dir;
    HttpRouteServer stalled, healthy;
    ASSERT_TRUE(stalled.ok());
    ASSERT_TRUE(healthy.ok());
    const std::string page = PageOf(PictureCells(stalled, healthy, kStalled));
    // A row of pictures more every 100 ms from the first second on, then
    // the commands.
    const std::string script = CommandScript(healthy) + "ACROSS, FIRST, LAST = " +
                               std::to_string(kAcross) + ", " + std::to_string(kStalled) + ", " +
                               std::to_string(kPictures - 1) + "\n" + R"LUA(
NEXT = FIRST
function Reveal()
  for i = NEXT, math.min(NEXT + ACROSS - 1, LAST) do
    SetSpriteProperty(FindChildSprite(GetCurScene(), "p" .. i), "visible", "true")
  end
  NEXT = NEXT + ACROSS
  if NEXT <= LAST then SetTimer(2, 100, "Reveal") else Ask() end
end
SetTimer(2, 1000, "Reveal")
)LUA";
    const LauncherOptions options = RunOptions(dir, page, script);

    enum class Step { kStalledAsked, kOthersAsked, kAsked, kServed } step = Step::kStalledAsked;
    bool failed = false;
    int64_t knownAtStart = -1;
    size_t stalledAtStart = 0, stalledAtFirst = 0, stalledAtServed = 0;
    uint32_t othersAskedAt = 0, firstAskedAt = 0;
    bool firstAsked = false, healthyServed = false;
    int healthyAtServed = 0, shown = 0;
    // The pictures the network manager knows, counted at one moment (a
    // request moves from its queue to the active list under lock 0).
    auto known = [](CHttpPipe* pipe) {
        CLock hold(Sys_GetMutex(0));
        return pipe->QueuedResources() + pipe->ActiveCount();
    };
    {
        testsupport::FrameWatch watch(
            [&] {
                CHttpPipe* pipe = CHttpPipe::PeekInstance();
                if (failed) return true;
                if (!pipe) return false;
                switch (step) {
                    case Step::kStalledAsked: {
                        if (known(pipe) < kStalled) return false;
                        // The stalled pictures take what their server may:
                        // its share of the connections, and the network
                        // manager's passes after that start nothing more.
                        failed = !WaitFor(
                            [&] { return stalled.Requests().size() >= kHttpAloneSlots; }, 60);
                        const int64_t passes = pipe->PassesRun();
                        failed = failed || !WaitFor([&] { return pipe->PassesRun() >= passes + 3; },
                                                    60);
                        stalledAtStart = stalled.Requests().size();
                        knownAtStart = known(pipe);
                        step = Step::kOthersAsked;
                        return false;
                    }
                    case Step::kOthersAsked:
                        if (known(pipe) == kStalled && healthy.Requests().empty()) return false;
                        // The paint asked the first of the others: its
                        // server hears of it while the page's clock stands.
                        othersAskedAt = Sys_GetTickMs();
                        firstAsked = WaitFor([&] { return !healthy.Requests().empty(); }, 60);
                        firstAskedAt = Sys_GetTickMs();
                        stalledAtFirst = stalled.Requests().size();
                        failed = !firstAsked;
                        step = Step::kAsked;
                        return false;
                    case Step::kAsked:
                        if (!dir.exists(kModule + "asked.txt")) return false;
                        healthyServed = HealthyServed(pipe, healthy);
                        healthyAtServed = healthy.Closed();
                        stalledAtServed = stalled.Requests().size();
                        failed = !healthyServed;
                        step = Step::kServed;
                        return false;
                    case Step::kServed:
                        shown = GreenCells(kStalled, kPictures);
                        return shown == kOrdinary && Answers(dir).size() == kCommands;
                }
                return false;
            },
            1);
        std::string error;
        HeadlessReport run;
        EXPECT_EQ(Headless_Run(options, &run, &error), 0) << error;
        EXPECT_EQ(knownAtStart, kStalled) << "pictures out of view were asked";
        ASSERT_TRUE(firstAsked) << "the other server was not asked while the stalled server held "
                                << stalledAtStart << " requests";
        ASSERT_TRUE(healthyServed)
            << "the healthy server answered " << healthyAtServed << " of "
            << kOrdinary + kCommands << " requests while the stalled server held "
            << stalledAtServed;
        EXPECT_TRUE(watch.met()) << "the page did not show its pictures and hear its commands: "
                                 << shown << " pictures, " << Answers(dir).size() << " answers";
    }
    // Asked within 2 s of the page's clock: here within none.
    EXPECT_LE(static_cast<int32_t>(firstAskedAt - othersAskedAt), 2000);
    // The stalled server had its share of the connections and no more, and
    // none of its requests timed out (none was asked again) while the page
    // got everything else.
    EXPECT_EQ(stalledAtStart, static_cast<size_t>(kHttpAloneSlots));
    EXPECT_EQ(stalledAtFirst, static_cast<size_t>(kHttpAloneSlots));
    EXPECT_EQ(stalledAtServed, static_cast<size_t>(kHttpAloneSlots));
    ExpectEachAskedOnce(stalled, healthy);
    for (int i = kStalled; i < kPictures; ++i)
        EXPECT_EQ(healthy.CountOf("/p" + std::to_string(i) + ".png"), 1) << i;
    ExpectEveryCommandAnswered(Answers(dir));
}

// The page's pictures as in PictureCells, from one or two stalling servers
// (twenty each, first) and then the healthy server's 180; all shown.
std::string CellsOf(const std::vector<HttpRouteServer*>& stalling, HttpRouteServer& healthy) {
    const std::string png = testsupport::EncodeSolidPng(kSide, kSide, 0, kGreen, 0);
    const int across = 240 / kSide;
    const int stalledCount = kStalled * static_cast<int>(stalling.size());
    std::string body;
    for (int i = 0; i < stalledCount + kOrdinary; ++i) {
        const std::string path = "/p" + std::to_string(i) + ".png";
        HttpRouteServer& from = i < stalledCount ? *stalling[i / kStalled] : healthy;
        if (i < stalledCount)
            from.On(path, [](const HttpRouteServer::Request&, int) {
                return std::string("HTTP/1.1 200 OK\r\nContent-Length: 4096\r\n\r\n") +
                       HttpRouteServer::kHold;
            });
        else
            from.Serve(path, png);
        body += "<image name=\"p" + std::to_string(i) + "\" rect=\"" +
                std::to_string(i % across * kSide) + "," + std::to_string(i / across * kSide) +
                "," + std::to_string(kSide) + "," + std::to_string(kSide) + "\" src=\"" +
                from.Url(path) + "\"/>";
    }
    return body;
}

// The page of the report with a Download on the fifth connection: a file of
// a third server that sends a head and then nothing, appended a second
// after the page starts, while the page's pictures wait with it (the test
// holds the network manager until all of them are asked): twenty pictures
// of each stalling server ahead of 180 of the healthy server. The healthy
// server is asked at once and every one of its pictures is shown while the
// page's clock stands still, so before any stalled request (or the
// download) can time out: the test judges the order, not the time. Before,
// the stalled server took four connections and every request record left
// beside the download, and the first ordinary picture was asked at the
// first stalled time-out (12.1 to 12.6 s after the page set it, 27 s with
// two stalling servers); here never, as the page's clock stood still.
void PicturesBesideADownload(int stallingServers) {
    testsupport::ShellHome shell;
    testsupport::TempRoot dir;
    HttpRouteServer stalled, stalled2, healthy, held;
    ASSERT_TRUE(stalled.ok());
    ASSERT_TRUE(stalled2.ok());
    ASSERT_TRUE(healthy.ok());
    ASSERT_TRUE(held.ok());
    std::vector<HttpRouteServer*> stalling = {&stalled, &stalled2};
    stalling.resize(static_cast<size_t>(stallingServers));
    const int pictures = kStalled * stallingServers + kOrdinary;
    held.On("/long", [](const HttpRouteServer::Request&, int) {
        return std::string("HTTP/1.1 200 OK\r\nContent-Length: 10000000\r\n\r\n") +
               HttpRouteServer::kHold;
    });
    const std::string page = PageOf(CellsOf(stalling, healthy));
    const std::string script = "LONG = \"" + held.Url("/long") + "\"\n" + R"LUA(
function Fetch()
  local download = pluginCreate("Download")
  local id = pluginInvoke(download, "Append", LONG, "DOWNLOAD:\\long.bin", "long", "", "")
  local f = io.open("MODULE:\\asked.txt", "a")
  f:write(tostring(id), "\n")
  f:close()
end
SetTimer(1, 1000, "Fetch")
)LUA";
    const LauncherOptions options = RunOptions(dir, page, script);

    enum class Step { kHold, kQueued, kServed } step = Step::kHold;
    bool served = false;
    size_t stalledAtServed = 0, heldAtServed = 0;
    int healthyAtServed = 0, shown = 0;
    auto stalledAsked = [&] {
        size_t asked = 0;
        for (HttpRouteServer* server : stalling) asked += server->Requests().size();
        return asked;
    };
    {
        testsupport::FrameWatch watch(
            [&] {
                CHttpPipe* pipe = CHttpPipe::PeekInstance();
                if (!pipe) return false;
                switch (step) {
                    case Step::kHold:
                        pipe->SetPassBudget(0);
                        step = Step::kQueued;
                        return false;
                    case Step::kQueued:
                        if (pipe->QueuedResources() < pictures || pipe->GetNetworkStatus() != 0 ||
                            !dir.exists(kModule + "asked.txt"))
                            return false;
                        pipe->SetPassBudget(-1);
                        served = WaitFor(
                            [&] {
                                return healthy.Closed() >= kOrdinary && held.Requests().size() == 1;
                            },
                            90);
                        healthyAtServed = healthy.Closed();
                        stalledAtServed = stalledAsked();
                        heldAtServed = held.Requests().size();
                        step = Step::kServed;
                        return false;
                    case Step::kServed:
                        shown = GreenCells(kStalled * stallingServers, pictures);
                        return shown == kOrdinary;
                }
                return false;
            },
            1);
        std::string error;
        HeadlessReport run;
        EXPECT_EQ(Headless_Run(options, &run, &error), 0) << error;
        ASSERT_TRUE(served) << "the healthy server answered " << healthyAtServed << " of "
                            << kOrdinary << " pictures while the stalled servers held "
                            << stalledAtServed << " requests and the download "
                            << heldAtServed;
        EXPECT_TRUE(watch.met()) << shown << " pictures shown";
    }
    EXPECT_EQ(heldAtServed, 1u);
    EXPECT_GE(stalledAtServed, static_cast<size_t>(stallingServers));
    for (HttpRouteServer* server : stalling)
        for (int i = 0; i < kStalled * stallingServers; ++i)
            EXPECT_LE(server->CountOf("/p" + std::to_string(i) + ".png"), 1) << i;
    for (int i = kStalled * stallingServers; i < pictures; ++i)
        EXPECT_EQ(healthy.CountOf("/p" + std::to_string(i) + ".png"), 1) << i;
}

TEST(StalledServer, PicturesBesideADownloadOnTheLastConnectionFindOneAtOnce) {
    PicturesBesideADownload(1);
}

TEST(StalledServer, PicturesOfTwoStalledServersBesideADownloadLeaveAnotherServerAConnection) {
    PicturesBesideADownload(2);
}

// A page that asks five commands of a server that sends a head and then
// nothing, and leaves (LoadScene, releasing itself) once that server holds what it may of
// them: the commands not yet sent go with the page. Those on the wire time
// out (15 s), and the others are never sent. Before, the fifth went out at
// the first time-out and held its connection (and a descriptor of the next
// page's share) for another 15 s.
TEST(StalledServer, ALeavingPagesCommandsNotYetSentAreNeverSent) {
    constexpr int kAsked = 5;
    testsupport::ShellHome shell;
    testsupport::TempRoot dir;
    HttpRouteServer stalled;
    ASSERT_TRUE(stalled.ok());
    for (int i = 0; i < kAsked; ++i)
        stalled.On("/c" + std::to_string(i), [](const HttpRouteServer::Request&, int) {
            return std::string("HTTP/1.1 200 OK\r\nContent-Length: 4096\r\n\r\n") +
                   HttpRouteServer::kHold;
        });
    const std::string page = PageOf("");
    const std::string script = "URL = \"" + stalled.Url("") + "\"\n" + R"LUA(
function Note(file, text)
  local f = io.open("MODULE:\\" .. file, "a")
  f:write(text, "\n")
  f:close()
end
function OnPlugin(message, params)
  Note("answers.txt", tostring(message))
  return 1
end
function Ask()
  local pipe, observer = pluginCreate("HttpPipe"), pluginGetObserver()
  for i = 0, 4 do
    pluginInvoke(pipe, "AppendCommand", 0, URL .. "/c" .. i, "", "CACHE:\\c" .. i .. ".txt",
                 observer, 301 + i, 0)
  end
  Note("asked.txt", "asked")
  SetTimer(2, 10, "Leave")
end
function Leave()
  LoadScene("ORBITA:\\framework\\b.xml", 1)
end
SetTimer(1, 1000, "Ask")
)LUA";
    const std::string pageB =
        "<root><header><script src=\"ORBITA:\\framework\\b.lua\"></script></header>"
        "<body name=\"b\" rect=\"0,0,240,400\"></body></root>";
    const std::string scriptB = R"LUA(
local f = io.open("MODULE:\\b.txt", "a")
f:write("b\n")
f:close()
)LUA";
    const LauncherOptions options =
        RunOptions(dir, page, script, {{"b.xml", pageB}, {"b.lua", scriptB}});

    enum class Step { kAsked, kLeft, kTimedOut, kSettled } step = Step::kAsked;
    bool failed = false;
    size_t askedAtShare = 0, askedAtEnd = 0;
    int64_t queuedAfter = -1, activeAfter = -1, passesAtEnd = 0;
    uint32_t leftAt = 0;
    bool ended = false;
    // The requests the network manager knows, counted at one moment.
    auto known = [](CHttpPipe* pipe) {
        CLock hold(Sys_GetMutex(0));
        return pipe->ActiveCount() + pipe->QueuedCommands();
    };
    {
        testsupport::FrameWatch watch(
            [&] {
                CHttpPipe* pipe = CHttpPipe::PeekInstance();
                if (failed) return true;
                if (!pipe) return false;
                switch (step) {
                    case Step::kAsked:
                        if (!dir.exists(kModule + "asked.txt")) return false;
                        // The page leaves at its next timer, once the server
                        // holds what it may (the page's clock stands while
                        // the test waits): the rest wait, one of them in a
                        // request record.
                        failed = !WaitFor(
                            [&] {
                                return stalled.Requests().size() >= kHttpAloneSlots &&
                                       known(pipe) == kAsked;
                            },
                            60);
                        askedAtShare = stalled.Requests().size();
                        step = Step::kLeft;
                        return false;
                    case Step::kLeft:
                        if (!dir.exists(kModule + "b.txt")) return false;
                        {
                            CLock hold(Sys_GetMutex(0));
                            queuedAfter = pipe->QueuedCommands();
                            activeAfter = pipe->ActiveCount();
                        }
                        leftAt = Sys_GetTickMs();
                        step = Step::kTimedOut;
                        return false;
                    case Step::kTimedOut:
                        // Frame by frame the page's clock moves on past the
                        // time-out of the requests on the wire; then, the
                        // clock standing, the test waits for them to end,
                        // or for another request to go out.
                        if (static_cast<int32_t>(Sys_GetTickMs() - leftAt) <= kCommandTimeOut + 1000)
                            return false;
                        ended = WaitFor(
                            [&] {
                                return known(pipe) == 0 ||
                                       stalled.Requests().size() > kHttpAloneSlots;
                            },
                            60);
                        // Whatever the network manager's passes would
                        // start now has started.
                        passesAtEnd = pipe->PassesRun();
                        failed = !WaitFor([&] { return pipe->PassesRun() >= passesAtEnd + 3; }, 60);
                        askedAtEnd = stalled.Requests().size();
                        step = Step::kSettled;
                        return true;
                    case Step::kSettled:
                        return true;
                }
                return false;
            },
            1);
        std::string error;
        HeadlessReport run;
        EXPECT_EQ(Headless_Run(options, &run, &error), 0) << error;
        ASSERT_FALSE(failed) << "the stalled server was asked " << stalled.Requests().size()
                             << " times";
        ASSERT_TRUE(watch.met()) << "the page did not ask, leave and see its requests end: step "
                                 << static_cast<int>(step) << ", "
                                 << stalled.Requests().size() << " asked, run "
                                 << run.frames << " frames";
    }
    EXPECT_EQ(askedAtShare, static_cast<size_t>(kHttpAloneSlots));
    // Gone with the page: the queued one at once, the one in a record as the
    // client came to it.
    EXPECT_EQ(queuedAfter, 0);
    EXPECT_LE(activeAfter, kHttpAloneSlots + 1);
    EXPECT_TRUE(ended) << "the requests on the wire did not end";
    EXPECT_EQ(askedAtEnd, static_cast<size_t>(kHttpAloneSlots));
    // The left page heard nothing, and the next page was not told either.
    EXPECT_TRUE(Answers(dir).empty());
}

}  // namespace
