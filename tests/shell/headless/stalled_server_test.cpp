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
    constexpr int kStalled = 20, kOrdinary = 180, kCommands = 3;
    constexpr int kPictures = kStalled + kOrdinary;
    constexpr int kCommandEvent = 301;
    testsupport::ShellHome shell;
    testsupport::TempRoot dir;
    HttpRouteServer stalled, healthy;
    ASSERT_TRUE(stalled.ok());
    ASSERT_TRUE(healthy.ok());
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
                std::to_string(kSide) + "\" src=\"" + url + "\"/>";
    }
    for (int i = 0; i < kCommands; ++i)
        healthy.Serve("/c" + std::to_string(i), "answer " + std::to_string(i));
    const std::string page =
        "<root><header><script src=\"ORBITA:\\framework\\page.lua\"></script></header>"
        "<body name=\"page\" rect=\"0,0,240,400\" OnPluginEvent=\"OnPlugin\">" +
        body + "</body></root>";
    // The page asks its commands a second after it starts, and writes down
    // what it asked and every answer it hears.
    const std::string script = "URL = \"" + healthy.Url("") + "\"\n" + R"LUA(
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
SetTimer(1, 1000, "Ask")
)LUA";

    LauncherOptions options = testsupport::HeadlessOptions(dir, 240, 400);
    options.bundle = testsupport::MakeBundle(dir, {{"vivozi.xml", page}, {"page.lua", script}});
    options.home = dir.file("home");
    options.network = 2;
    options.scriptMemoryMb = 64;
    // The screen is read every frame: the software device's memory is.
    options.device = LauncherDevice::kSoftware;
    dir.write("input.txt", "tick 3000\n");
    options.script = dir.file("input.txt");
    const std::string module = "home/Documents/File/module/";
    auto answered = [&] {
        return dir.exists(module + "answers.txt")
                   ? testsupport::TextLines(dir.read(module + "answers.txt"))
                   : std::vector<std::string>();
    };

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
                                       stalled.Requests().size() >= kHttpOriginShare;
                            },
                            60);
                        stalledAtShare = stalled.Requests().size();
                        step = Step::kAsked;
                        return false;
                    }
                    case Step::kAsked:
                        if (!dir.exists(module + "asked.txt")) return false;
                        pipe->SetPassBudget(-1);
                        // Every request to the healthy server answered and
                        // handed on: nothing but the stalled pictures is left
                        // in the network manager.
                        healthyServed = WaitFor(
                            [&] {
                                // Counted at one moment: a request moves
                                // from its queue to the active list under
                                // lock 0.
                                CLock hold(Sys_GetMutex(0));
                                return healthy.Closed() >= kOrdinary + kCommands &&
                                       pipe->QueuedCommands() == 0 &&
                                       pipe->QueuedResources() + pipe->ActiveCount() == kStalled;
                            },
                            90);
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
    EXPECT_EQ(stalledAtShare, static_cast<size_t>(kHttpOriginShare));
    for (int i = 0; i < kStalled; ++i)
        EXPECT_LE(stalled.CountOf("/p" + std::to_string(i) + ".png"), 1) << i;
    EXPECT_EQ(healthy.Requests().size(), static_cast<size_t>(kOrdinary + kCommands));
    std::vector<std::string> heard = answered();
    std::sort(heard.begin(), heard.end());
    EXPECT_EQ(heard, (std::vector<std::string>{std::to_string(kCommandEvent),
                                               std::to_string(kCommandEvent + 1),
                                               std::to_string(kCommandEvent + 2)}));
}

}  // namespace
