// Pictures a page asks for over the network, on the real engine run by the
// headless runner against local servers. A picture's body is the page's: it
// is charged to the application as it arrives, so pictures far past the
// ceiling fail as failed pictures while the process stays within the
// ceiling and a margin, as a page of ordinary pictures does, and none of
// them is kept in the cache. Pictures whose files arrive after their
// elements first asked are opened within each paint's window, as the same
// pictures asked for the first time are, never all in one paint, and SVG
// pictures that arrive among them hold the page's timer off no longer than
// ordinary ones: their documents are expanded in the SVG worker. A picture
// that arrives and cannot be decoded is told to the host once, and so is one
// whose server was not there yet, which is fetched again when "src" is set
// again.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "network/pipe/http_pipe.h"
#include "platform/time/clock.h"
#include "shell/headless/headless_runner.h"
#include "shell/start/launcher.h"
#include "support/fake_clock.h"
#include "support/frame_watch.h"
#include "support/http_route_server.h"
#include "support/image_fixtures.h"
#include "support/launcher_harness.h"
#include "support/native_memory.h"
#include "support/nginx_server.h"
#include "support/shell_home.h"

namespace {

constexpr int kFrameCap = 100000;

// Every 100 ms the page moves a small element, so that the page, every
// picture on it, is drawn again.
constexpr int kTickMs = 100;

// count image elements of size side in rows across a 240 x 400 page, the
// i-th showing src(i) and named "p<i>".
std::string Page(int count, int side, const std::function<std::string(int)>& src) {
    std::string body;
    const int across = 240 / side;
    for (int i = 0; i < count; ++i)
        body += "<image name=\"p" + std::to_string(i) + "\" rect=\"" +
                std::to_string(i % across * side) + "," + std::to_string(i / across * side) +
                "," + std::to_string(side) + "," + std::to_string(side) + "\" src=\"" + src(i) +
                "\"/>";
    return "<root><header><script src=\"ORBITA:\\framework\\page.lua\"></script></header>"
           "<body name=\"page\" rect=\"0,0,240,400\">" +
           body + "</body></root>";
}

std::string Numbered(int i) { return "p" + std::to_string(i) + ".png"; }

class NetworkPictures : public ::testing::Test {
protected:
    struct Outcome {
        bool met = false;
        uint64_t peak = 0;
        std::string log;
        int64_t frames = 0;
    };

    std::string AppRoot() const { return dir_.file(home_ + "/Documents/File"); }

    // The pictures in the application's cache folder: how many, and their
    // bytes.
    void CacheFiles(int64_t* count, uint64_t* bytes) const {
        *count = 0;
        *bytes = 0;
        std::error_code error;
        const std::filesystem::path cache = AppRoot() + "/cache2/image";
        if (!std::filesystem::exists(cache, error)) return;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(cache, error)) {
            if (!entry.is_regular_file(error)) continue;
            ++*count;
            *bytes += entry.file_size(error);
        }
    }

    // Waits (two minutes at most) until the cache holds that many pictures:
    // whether it does.
    bool AwaitCached(int64_t pictures) const {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        for (;;) {
            int64_t count = 0;
            uint64_t bytes = 0;
            CacheFiles(&count, &bytes);
            if (count == pictures) return true;
            if (std::chrono::steady_clock::now() >= end) return false;
            std::this_thread::yield();
        }
    }

    // Runs the page (vivozi.xml) with the files, script page.lua = script,
    // and the input script, until done holds for settle frames in a row.
    Outcome Run(std::map<std::string, std::string> files, const std::string& script,
                const std::string& input, const std::function<bool(int64_t frame)>& done,
                int settle) {
        files["page.lua"] = script;
        options_.bundle = testsupport::MakeBundle(dir_, files);
        home_ = "home" + std::to_string(++runs_);
        options_.home = dir_.file(home_);
        dir_.write("input.txt", input);
        options_.script = dir_.file("input.txt");
        Outcome outcome;
        testsupport::PeakSampler peak;
        HeadlessReport run;
        std::string error;
        {
            int64_t frame = 0;
            testsupport::FrameWatch watch([&] { return done(++frame); }, settle);
            EXPECT_EQ(Headless_Run(options_, &run, &error), 0) << error;
            outcome.met = watch.met();
            outcome.frames = frame;
        }
        outcome.peak = peak.Stop();
        const std::string log = home_ + "/Documents/File/module/Vestrel.log";
        outcome.log = dir_.exists(log) ? dir_.read(log) : std::string();
        return outcome;
    }

    int runs_ = 0;
    std::string home_;
    testsupport::ShellHome shell_;
    testsupport::TempRoot dir_;
    LauncherOptions options_ = testsupport::HeadlessOptions(dir_, 240, 400);
};

// Whether the network manager has nothing queued or under way.
bool PipeIdle() {
    CHttpPipe* pipe = CHttpPipe::PeekInstance();
    return pipe && pipe->QueuedResources() == 0 && pipe->ActiveCount() == 0;
}

// Whether that many requests wait in the network manager, queued or under way.
bool PipeHolds(int requests) {
    CHttpPipe* pipe = CHttpPipe::PeekInstance();
    return pipe && pipe->QueuedResources() + pipe->ActiveCount() >= requests;
}

// The cells of a page of side x side pictures, 240 pixels across, whose
// centre on the screen shows(i, its RGBA pixel) holds for picture i.
int CellsShowing(int pictures, int side, const std::function<bool(int, const uint8_t*)>& shows) {
    int width = 0, height = 0;
    const std::vector<uint8_t> rgba = Launcher_ScreenRgba(&width, &height);
    int count = 0;
    const int across = 240 / side;
    for (int i = 0; i < pictures; ++i) {
        const int x = i % across * side + side / 2, y = i / across * side + side / 2;
        if (x >= width || y >= height) continue;
        if (shows(i, &rgba[(static_cast<size_t>(y) * width + x) * 4])) ++count;
    }
    return count;
}

// Forty pictures of 60 MB at a 32 MB ceiling, beside a page of 200
// ordinary ones: each body is charged as it arrives and refused at the
// ceiling, so the process holds no more than the ceiling and a margin, as
// with the ordinary ones, and no refused body reaches the cache. Before,
// the bodies went uncharged to the 64 MB bound of a body (some 390 MB held)
// and each was written into the cache whole.
TEST_F(NetworkPictures, PicturesFarPastTheCeilingFailWithinItAndAreNotCached) {
    if (!testsupport::NginxServer::Available()) GTEST_SKIP() << "nginx is not installed";
    constexpr int64_t kCeilingMb = 32;
    // What the engine holds beyond its application's ceiling: its own pages,
    // fonts and buffers, a receive pass, allocator slack.
    constexpr uint64_t kSlack = uint64_t{40} << 20;
    constexpr int kLarge = 40, kOrdinary = 200;
    constexpr size_t kLargeBytes = size_t{60} << 20;
    testsupport::NginxServer server("        location /large/ { rewrite ^ /large.png break; }\n"
                                    "        location /small/ { rewrite ^ /small.png break; }\n");
    ASSERT_TRUE(server.ok());
    server.Put("/large.png", std::string(kLargeBytes, 'L'));
    const std::string small = testsupport::EncodeSolidPng(48, 48, 0, 160, 0);
    server.Put("/small.png", small);
    options_.scriptMemoryMb = kCeilingMb;
    options_.network = 2;

    struct Case {
        const char* name;
        int count;
        const char* folder;
    } cases[] = {{"200 ordinary pictures", kOrdinary, "/small/"},
                 {"40 pictures of 60 MB", kLarge, "/large/"}};
    Outcome outcomes[2];
    int64_t cached[2] = {};
    uint64_t cachedBytes[2] = {};
    for (int c = 0; c < 2; ++c) {
        SCOPED_TRACE(cases[c].name);
        const size_t logged = server.Log().size();
        const int count = cases[c].count;
        const std::string folder = cases[c].folder;
        outcomes[c] = Run(
            {{"vivozi.xml",
              Page(count, 12, [&](int i) { return server.Url(folder + Numbered(i)); })}},
            testsupport::TickerScript(kTickMs), "tick " + std::to_string(kFrameCap) + "\n",
            [&](int64_t frame) {
                // Every picture asked for and answered, and nothing more to do.
                return frame > 10 && server.Log().size() >= logged + static_cast<size_t>(count) &&
                       PipeIdle();
            },
            30);
        EXPECT_TRUE(outcomes[c].met) << "the pictures were not all answered";
        EXPECT_LT(outcomes[c].peak, (uint64_t{kCeilingMb} << 20) + kSlack)
            << (outcomes[c].peak >> 20) << " MB held";
        CacheFiles(&cached[c], &cachedBytes[c]);
    }
    EXPECT_EQ(cached[0], kOrdinary);
    EXPECT_EQ(cachedBytes[0], kOrdinary * small.size());
    EXPECT_EQ(cached[1], 0) << (cachedBytes[1] >> 20) << " MB of refused bodies cached";
    EXPECT_LE(outcomes[1].peak, std::max(outcomes[0].peak, uint64_t{kCeilingMb} << 20) + kSlack)
        << "large " << (outcomes[1].peak >> 20) << " MB, ordinary " << (outcomes[0].peak >> 20)
        << " MB";
}

// Eighty pictures whose files arrive after their elements first asked for
// them (the server holds its first answer until every element has asked,
// and the frame waits until every file is in the cache, so that all of
// them arrive between two paints) are opened within each paint's window:
// no paint opens more of them than a paint opens of the same pictures asked
// for the first time, and every one of them is shown in the end. The run's
// one clock is the CPU time of the engine's thread, so a picture costs what
// it costs however busy the machine is. Before, the paint after the files
// came opened every one of them.
TEST_F(NetworkPictures, PicturesThatArriveAreOpenedWithinThePaintsWindow) {
    constexpr int kPictures = 80;
    constexpr int kSide = 12;
    constexpr uint8_t kGreen = 160;
    // Large enough that a few fill a paint's window.
    const std::string png = testsupport::EncodeSolidPng(256, 256, 0, kGreen, 0);
    options_.realTime = true;
    options_.scriptMemoryMb = 128;
    // The screen is read every frame: the software device's memory is.
    options_.device = LauncherDevice::kSoftware;
    const std::string script = "SetPixmpPoolSize(100000, 100000)\n";

    // The cells that show their picture now.
    auto shown = [&] {
        return CellsShowing(kPictures, kSide, [&](int, const uint8_t* p) {
            return p[0] < 8 && std::abs(p[1] - kGreen) < 8 && p[2] < 8;
        });
    };
    struct Seen {
        int before = 0;
        int most = 0;  // the most pictures that came into view in one frame
    };
    auto track = [&](Seen* seen) {
        const int now = shown();
        seen->most = std::max(seen->most, now - seen->before);
        seen->before = now;
        return now == kPictures;
    };

    // The same pictures as files of the package, asked for the first time.
    Seen first;
    {
        std::map<std::string, std::string> files{
            {"vivozi.xml",
             Page(kPictures, kSide, [](int i) { return "ORBITA:\\framework\\" + Numbered(i); })}};
        for (int i = 0; i < kPictures; ++i) files[Numbered(i)] = png;
        testsupport::FakeClock clock;
        clock.followCpuTime();
        const Outcome o = Run(files, script, "tick 2000\n",
                              [&](int64_t) { return track(&first); }, 2);
        ASSERT_TRUE(o.met) << "the package's pictures were not all shown";
    }
    // The window shows only when a paint cannot open them all.
    ASSERT_LT(2 * first.most + 2, kPictures)
        << "a paint opened " << first.most << " pictures: they are too cheap to show the window";

    testsupport::HttpRouteServer server;
    ASSERT_TRUE(server.ok());
    for (int i = 0; i < kPictures; ++i)
        server.On("/" + Numbered(i), [&](const testsupport::HttpRouteServer::Request&, int) {
            // The first answer waits until the test lets it go; the gate
            // stays open for the others.
            return testsupport::HttpRouteServer::Gate("go") +
                   testsupport::HttpRouteServer::Response(200, png);
        });
    options_.network = 2;
    Seen arrived;
    int shownAtRelease = -1;
    bool released = false;
    bool allCached = false;
    {
        testsupport::FakeClock clock;
        clock.followCpuTime();
        const Outcome o = Run(
            {{"vivozi.xml",
              Page(kPictures, kSide, [&](int i) { return server.Url("/" + Numbered(i)); })}},
            script, "tick 2000\n",
            [&](int64_t) {
                if (!released) {
                    // Every element has asked: the server holds the first
                    // answer, so every request waits in the network manager.
                    if (!PipeHolds(kPictures) || !server.WaitAtGate("go", 0)) return false;
                    server.Open("go");
                    allCached = AwaitCached(kPictures);
                    released = true;
                    arrived.before = shownAtRelease = shown();
                    return false;
                }
                return track(&arrived);
            },
            2);
        EXPECT_TRUE(allCached) << "the pictures did not all arrive";
        EXPECT_TRUE(o.met) << "the pictures that arrived were not all shown";
    }
    EXPECT_EQ(shownAtRelease, 0) << "shown before they came";
    EXPECT_LE(arrived.most, 2 * first.most + 2)
        << "one paint opened " << arrived.most << " pictures that arrived; asked for the first "
        << "time, at most " << first.most;
}

// The page's timer, every periodMs of the run's clock: it writes the time
// it fired at (the page's milliseconds) as a line of ticks.txt, and moves a
// small element, so that the page, every picture on it, is drawn again.
// The cache keeps every picture of the page.
std::string TimedTicker(int periodMs) {
    const std::string period = std::to_string(periodMs);
    return R"LUA(
SetPixmpPoolSize(100000, 100000)
ticks, marker = 0, 0
function Tick()
  ticks = ticks + 1
  local f = io.open("MODULE:\\ticks.txt", "a")
  f:write(tostring(GetTickTime()), "\n")
  f:close()
  if marker == 0 then marker = CreateSprite("node", GetCurScene()) end
  SetSpriteRect(marker, ticks % 2, 300, 4, 4)
  SetTimer(1, )LUA" + period + R"LUA(, "Tick")
end
SetTimer(1, )LUA" + period + R"LUA(, "Tick")
)LUA";
}

// An SVG document of side x side filled with one colour, whose type
// declaration declares entities each sixteen times the one before, the
// last of them (some 2 MB of text) named in its description: the
// description is dropped only once the entities are expanded. The
// description holds i too, so that no two documents are alike.
std::string ExpandingSvg(int i, int side, const char* fill) {
    std::string subset = "<!DOCTYPE svg [<!ENTITY a0 \"" + std::string(32, 'x') + "\">";
    for (int level = 1; level <= 4; ++level) {
        subset += "<!ENTITY a" + std::to_string(level) + " \"";
        for (int k = 0; k < 16; ++k) subset += "&a" + std::to_string(level - 1) + ";";
        subset += "\">";
    }
    subset += "]>";
    const std::string s = std::to_string(side);
    return subset + "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + s + "\" height=\"" +
           s + "\"><desc>" + std::to_string(i) + " &a4;</desc><rect width=\"" + s +
           "\" height=\"" + s + "\" fill=\"" + fill + "\"/></svg>";
}

// Forty SVG pictures whose declared entities expand to some 2 MB each,
// among 160 ordinary ones, all fetched over a local server that holds its
// first answer until every element has asked (so that they all arrive
// between two paints), hold the page's timer off no longer than a page of
// 200 ordinary pictures that arrive the same way: each SVG document is
// read in the engine and handed whole to the SVG worker, which expands it,
// and the paints open the pictures within their window. The run's one
// clock is the CPU time of the engine's thread, so what the engine does
// costs what it costs however busy the machine is, and the worker's work
// costs the page nothing; the page of ordinary pictures is run in the same
// test, as the measure. The timer is short, so that it fires in nearly
// every frame the engine spends time on: its longest gap is the longest
// the page waited, about a frame's time. Before, one paint opened every picture that had
// arrived, each SVG document's entities expanded in the engine's process:
// the timer stood still for seconds.
TEST_F(NetworkPictures, SvgPicturesThatArriveTogetherHoldThePagesTimerNoLongerThanOrdinaryOnes) {
    constexpr int kPictures = 200;
    constexpr int kSvgEvery = 5;  // forty SVG pictures
    constexpr int kSide = 12;
    constexpr uint8_t kGreen = 160, kBlue = 200;
    constexpr int kTimerMs = 20;
    const std::string png = testsupport::EncodeSolidPng(64, 64, 0, kGreen, 0);
    options_.realTime = true;
    options_.scriptMemoryMb = 128;
    // The screen is read every frame: the software device's memory is.
    options_.device = LauncherDevice::kSoftware;
    options_.network = 2;

    testsupport::HttpRouteServer server;
    ASSERT_TRUE(server.ok());
    // Each page's pictures under a folder of their own, whose first answer
    // waits at a gate of that name; the gate stays open for the others.
    auto serve = [&](const std::string& folder, const std::string& name,
                     const std::string& body) {
        server.On("/" + folder + "/" + name,
                  [folder, body](const testsupport::HttpRouteServer::Request&, int) {
                      return testsupport::HttpRouteServer::Gate(folder) +
                             testsupport::HttpRouteServer::Response(200, body);
                  });
    };
    const char* kFolders[] = {"ordinary", "svg"};
    std::vector<std::string> names[2];
    for (int run = 0; run < 2; ++run)
        for (int i = 0; i < kPictures; ++i) {
            const bool svg = run == 1 && i % kSvgEvery == 0;
            names[run].push_back(svg ? "e" + std::to_string(i) + ".svg" : Numbered(i));
            serve(kFolders[run], names[run].back(),
                  svg ? ExpandingSvg(i, kSide, "#0000c8") : png);
        }

    struct Timed {
        bool met = false;
        bool allCached = false;
        int shownAtRelease = -1;
        int64_t worstGapMs = -1;  // the longest time between two firings of the page's timer
        int gaps = 0;
    };
    Timed timed[2];
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(kFolders[run]);
        const std::string folder = kFolders[run];
        // The cells that show their picture now.
        auto shown = [&] {
            return CellsShowing(kPictures, kSide, [&](int i, const uint8_t* p) {
                const bool svg = names[run][i].size() > 4 &&
                                 names[run][i].compare(names[run][i].size() - 4, 4, ".svg") == 0;
                return svg ? p[0] < 8 && p[1] < 8 && std::abs(p[2] - kBlue) < 8
                           : p[0] < 8 && std::abs(p[1] - kGreen) < 8 && p[2] < 8;
            });
        };
        Timed& t = timed[run];
        // The page's file of firings, in the run's home.
        auto ticks = [&] { return home_ + "/Documents/File/module/ticks.txt"; };
        auto ticksText = [&] { return dir_.exists(ticks()) ? dir_.read(ticks()) : std::string(); };
        uint32_t releasedAt = 0, shownAt = 0;
        bool released = false, allShown = false;
        size_t firingsAtShown = 0;
        auto firings = [&] { return testsupport::TextLines(ticksText()).size(); };
        // Whether what the run waits for happened: every picture shown, and
        // the page's timer fired once more after that.
        auto look = [&](uint32_t nowMs) {
            if (!released) {
                // Every element has asked: the server holds the first
                // answer, so none was answered yet, and every request
                // waits in the network manager.
                if (!PipeHolds(kPictures) || !server.WaitAtGate(folder, 0)) return false;
                server.Open(folder);
                // They all arrive before the next paint.
                t.allCached = AwaitCached(kPictures);
                released = true;
                releasedAt = nowMs;
                t.shownAtRelease = shown();
                return false;
            }
            if (!allShown) {
                allShown = shown() == kPictures;
                if (!allShown) return false;
                shownAt = nowMs;
                firingsAtShown = firings();
            }
            return firings() > firingsAtShown;
        };
        {
            testsupport::FakeClock clock;
            clock.followCpuTime();
            const Outcome o = Run(
                {{"vivozi.xml", Page(kPictures, kSide,
                                     [&](int i) {
                                         return server.Url("/" + folder + "/" + names[run][i]);
                                     })}},
                TimedTicker(kTimerMs), "tick 3000\n",
                [&](int64_t) {
                    // What the test looks at (the screen, the files) is
                    // the test's work, not the engine's: the run's clock
                    // goes on from where it stood before the look.
                    const uint32_t nowMs = Sys_GetTickMs();
                    const bool done = look(nowMs);
                    clock.followCpuTime();
                    return done;
                },
                1);
            t.met = o.met;
        }
        EXPECT_TRUE(t.allCached) << "the pictures did not all arrive";
        EXPECT_TRUE(t.met) << "the pictures that arrived were not all shown";
        EXPECT_EQ(t.shownAtRelease, 0) << "shown before they came";
        // The gaps between firings from the release of the answers until
        // every picture was shown, the gaps that span either end included:
        // each is the timer's time and how late it fired (it is due its
        // time after it was set again, and fires in the first frame after
        // that).
        std::vector<uint32_t> at;
        for (const std::string& line : testsupport::TextLines(ticksText()))
            at.push_back(static_cast<uint32_t>(std::strtoul(line.c_str(), nullptr, 10)));
        for (size_t k = 1; k < at.size(); ++k) {
            const bool endsAfterRelease = static_cast<int32_t>(at[k] - releasedAt) > 0;
            const bool startsBeforeShown = static_cast<int32_t>(shownAt - at[k - 1]) > 0;
            if (!endsAfterRelease || !startsBeforeShown) continue;
            ++t.gaps;
            t.worstGapMs = std::max<int64_t>(t.worstGapMs, at[k] - at[k - 1]);
        }
        EXPECT_GT(t.gaps, 0) << "the page's timer did not fire while the pictures were opened";
    }
    // The timer's time and about a frame at worst in either run. A thread's
    // CPU time holds its page faults and the allocator's system calls, which
    // a machine short of memory makes dearer at random: three times the
    // ordinary pictures' worst and 100 ms is room for that (a run at load 60
    // gave 181 ms against 43), and the SVG documents' entities expanded in
    // the engine's process in one paint take more (355 ms against 38 on a
    // quiet machine).
    EXPECT_LE(timed[1].worstGapMs, 3 * timed[0].worstGapMs + 100)
        << "the page's timer stood still " << timed[1].worstGapMs << " ms (" << timed[1].gaps
        << " gaps) while SVG pictures that arrived were opened; " << timed[0].worstGapMs
        << " ms (" << timed[0].gaps << " gaps) with ordinary pictures alone";
}

// A picture that arrives and cannot be decoded is told to the host once,
// however often the page is drawn again, as the same bytes in the package
// are, and is not fetched again. Before, the network picture was never
// told: its first load found its file missing.
TEST_F(NetworkPictures, APictureThatArrivesUndecodableIsToldOnce) {
    std::string damaged = testsupport::EncodeSolidPng(8, 8, 1, 2, 3);
    damaged = damaged.substr(0, 8) + std::string(64, '\x5a');
    testsupport::HttpRouteServer server;
    ASSERT_TRUE(server.ok());
    server.Serve("/damaged.png", damaged);
    options_.network = 2;
    const std::string page =
        "<root><header><script src=\"ORBITA:\\framework\\page.lua\"></script></header>"
        "<body name=\"page\" rect=\"0,0,240,400\">"
        "<image name=\"fetched\" rect=\"0,0,20,20\" src=\"" + server.Url("/damaged.png") + "\"/>"
        "<image name=\"packaged\" rect=\"0,20,20,20\" src=\"ORBITA:\\framework\\damaged.png\"/>"
        "</body></root>";
    int64_t answeredAt = 0;
    const Outcome o = Run(
        {{"vivozi.xml", page}, {"damaged.png", damaged}}, testsupport::TickerScript(kTickMs),
        "tick " + std::to_string(kFrameCap) + "\n",
        [&](int64_t frame) {
            if (answeredAt == 0 && server.CountOf("/damaged.png") > 0 && PipeIdle())
                answeredAt = frame;
            // Drawn again some ten times after it came, and nothing more
            // asked of the network.
            return answeredAt > 0 && frame > answeredAt + 70 && PipeIdle();
        },
        1);
    ASSERT_TRUE(o.met);
    // What came is the picture's answer: it is not fetched again.
    EXPECT_EQ(server.CountOf("/damaged.png"), 1);
    for (const char* name : {"fetched", "packaged"}) {
        SCOPED_TRACE(name);
        int told = 0;
        for (const std::string& line : testsupport::TextLines(o.log))
            if (line.find(std::string("name=\"") + name + "\"") != std::string::npos &&
                line.find("cannot be decoded") != std::string::npos)
                ++told;
        EXPECT_EQ(told, 1) << o.log;
    }
}

// A picture whose server is not there yet (its port refuses the
// connection) fails, told once on the host's log; once the server is up
// and the page sets the same "src" again, it is fetched and shown. The page
// is drawn again every 100 ms all through: nothing is fetched or told
// again meanwhile. Before, the failure was told nowhere, and the picture
// was never asked for again in that run (no request reached the server).
TEST_F(NetworkPictures, APictureWhoseServerCameLateIsToldOnceAndFetchedWhenSetAgain) {
    // A port of this machine that refuses connections until the server
    // takes it: bound, not listening.
    const int reserved = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(reserved, 0);
    int on = 1;
    setsockopt(reserved, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(reserved, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(getsockname(reserved, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const int port = ntohs(address.sin_port);
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/late.png";
    options_.network = 2;
    const std::string page =
        "<root><header><script src=\"ORBITA:\\framework\\page.lua\"></script></header>"
        "<body name=\"page\" rect=\"0,0,240,400\">"
        "<image name=\"late\" rect=\"0,0,20,20\" src=\"" + url + "\"/>"
        "</body></root>";
    // Once the test says so, the page sets the picture's src again, once.
    const std::string script = testsupport::TickerScript(kTickMs) + R"LUA(
function Again()
  local go = io.open("MODULE:\\go.txt", "r")
  if not go then SetTimer(3, 100, "Again") return end
  go:close()
  SetSpriteImageUrl(GetChildSprite(GetCurScene(), 0), ")LUA" + url + R"LUA(")
  local f = io.open("MODULE:\\again.txt", "w")
  f:close()
end
SetTimer(3, 100, "Again")
)LUA";
    std::unique_ptr<testsupport::HttpRouteServer> server;
    int64_t failedAt = 0, idleSinceAgain = 0;
    bool green = false;
    const Outcome o = Run(
        {{"vivozi.xml", page}}, script, "tick " + std::to_string(kFrameCap) + "\n",
        [&](int64_t frame) {
            if (!server) {
                // The first request failed: nothing waits in the network
                // manager. Drawn again some ten times, then the server
                // comes up and the page is told to set the src again.
                if (failedAt == 0 && frame > 10 && PipeIdle()) failedAt = frame;
                if (failedAt == 0 || frame < failedAt + 70) return false;
                close(reserved);
                server = std::make_unique<testsupport::HttpRouteServer>(port);
                if (!server->ok()) return true;
                server->Serve("/late.png", testsupport::EncodeSolidPng(20, 20, 0, 255, 0));
                dir_.write(home_ + "/Documents/File/module/go.txt", "now");
                return false;
            }
            green = CellsShowing(1, 20, [](int, const uint8_t* p) {
                        return p[0] < 80 && p[1] > 180 && p[2] < 80;
                    }) == 1;
            // Set again, the picture is asked for at the next paint: a
            // network manager idle for long after that asks for nothing.
            if (dir_.exists(home_ + "/Documents/File/module/again.txt"))
                idleSinceAgain = PipeIdle() ? idleSinceAgain + 1 : 0;
            return green || idleSinceAgain > 300;
        },
        1);
    ASSERT_TRUE(server && server->ok()) << "the server could not take the port";
    EXPECT_TRUE(o.met && green) << "the picture was not shown once its src was set again";
    EXPECT_EQ(server->CountOf("/late.png"), 1);
    int told = 0;
    for (const std::string& line : testsupport::TextLines(o.log))
        if (line.find(url) != std::string::npos &&
            line.find("name=\"late\"") != std::string::npos &&
            line.find("could not be fetched") != std::string::npos)
            ++told;
    EXPECT_EQ(told, 1) << o.log;
}

}  // namespace
