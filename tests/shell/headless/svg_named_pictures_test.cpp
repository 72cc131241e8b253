// The pictures SVG documents name by reference, on the real engine run by
// the headless runner: what the engine reads and keeps for them is charged
// to the page and bounded in every frame. Ten documents each naming eleven
// pictures of 1 MB hold a 20 ms timer off no longer than ten documents that
// name nothing (the pictures are read a picture at a time within the frame
// loop's turns, not all in one paint); 300 documents whose lists name 1,024
// references each, shown a frame and hidden, hold no more than the same
// documents kept shown (a list is charged as it arrives and let go at the
// ceiling, never kept uncharged until its document is drawn again); and
// documents whose pictures do not fit in what the page has left are not
// read again until the page gives room back, then drawn; and documents
// that together name more pictures than the page's ceiling holds are all
// drawn, none waiting for room.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "graphics/codec/svg_worker_client.h"
#include "graphics/core/app_ledger.h"
#include "platform/text/crc32.h"
#include "platform/time/clock.h"
#include "shell/headless/headless_runner.h"
#include "shell/start/launcher.h"
#include "support/app_room.h"
#include "support/fake_clock.h"
#include "support/frame_watch.h"
#include "support/image_fixtures.h"
#include "support/launcher_harness.h"
#include "support/native_memory.h"
#include "support/shell_home.h"

namespace {

constexpr int kScreenW = 240, kScreenH = 400;
constexpr uint8_t kBlue = 200;

// A PNG of 4 x 4 pixels of one colour, about bytes long: a private chunk of
// filler (which decoders skip) before its end. Reading it costs what its
// bytes cost; drawing it costs nothing.
std::string PaddedPng(size_t bytes, uint8_t r, uint8_t g, uint8_t b) {
    std::string png = testsupport::EncodeSolidPng(4, 4, r, g, b);
    const size_t fill = bytes > png.size() + 12 ? bytes - png.size() - 12 : 0;
    std::string chunk = "fiLl";
    for (size_t i = 0; i < fill; ++i) chunk.push_back(static_cast<char>('a' + i % 23));
    const uint32_t crc = Crc32_Update(0, chunk.data(), static_cast<int64_t>(chunk.size()));
    auto be32 = [](uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                           static_cast<char>(v >> 8), static_cast<char>(v)};
    };
    png.insert(png.size() - 12, be32(static_cast<uint32_t>(fill)) + chunk + be32(crc));
    return png;
}

// count image elements of side x side in rows across the page, the i-th
// showing "d<i>.svg", each visible or not.
std::string Page(int count, int side, bool visible) {
    std::string body;
    const int across = kScreenW / side;
    for (int i = 0; i < count; ++i)
        body += "<image name=\"p" + std::to_string(i) + "\" rect=\"" +
                std::to_string(i % across * side) + "," + std::to_string(i / across * side) +
                "," + std::to_string(side) + "," + std::to_string(side) + "\" visible=\"" +
                (visible ? "true" : "false") + "\" src=\"ORBITA:\\framework\\d" +
                std::to_string(i) + ".svg\"/>";
    return "<root><header><script src=\"ORBITA:\\framework\\page.lua\"></script></header>"
           "<body name=\"page\" rect=\"0,0,240,400\">" +
           body + "</body></root>";
}

// A document of side x side in blue (its description i, so that no two are
// alike) that names the pictures given, drawn under the blue.
std::string Document(int i, int side, const std::vector<std::string>& named) {
    const std::string s = std::to_string(side);
    std::string images;
    for (const std::string& name : named)
        images += "<image width=\"4\" height=\"4\" xlink:href=\"" + name + "\"/>";
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
           "width=\"" + s + "\" height=\"" + s + "\"><desc>" + std::to_string(i) + "</desc>" +
           images + "<rect width=\"" + s + "\" height=\"" + s + "\" fill=\"#0000c8\"/></svg>";
}

// The cells of the page whose middle shows the documents' blue.
int CellsShown(int count, int side) {
    int width = 0, height = 0;
    const std::vector<uint8_t> rgba = Launcher_ScreenRgba(&width, &height);
    const int across = kScreenW / side;
    int shown = 0;
    for (int i = 0; i < count; ++i) {
        const int x = i % across * side + side / 2, y = i / across * side + side / 2;
        if (x >= width || y >= height) continue;
        const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
        shown += p[0] < 8 && p[1] < 8 && std::abs(p[2] - kBlue) < 8;
    }
    return shown;
}

class SvgNamedPictures : public ::testing::Test {
protected:
    void SetUp() override { limits_ = SvgWorker_GetLimits(); }
    void TearDown() override { SvgWorker_SetLimits(limits_); }

    struct Outcome {
        bool met = false;
        std::string log;
        uint64_t peak = 0;  // the most the process held above what it held before
        SvgWorkerCounts before, after;
    };

    std::string ModuleText(const std::string& name) const {
        const std::string path = home_ + "/Documents/File/module/" + name;
        return dir_.exists(path) ? dir_.read(path) : std::string();
    }

    // Runs the page (vivozi.xml) with the files and script page.lua until
    // done holds for settle frames in a row (a frame cap fails it). On the
    // run's own clock, page code timed by a clock that steps at every look;
    // or, cpuClock, in real time on a clock that follows the engine
    // thread's CPU time (what done looks at does not count).
    Outcome Run(std::map<std::string, std::string> files, const std::string& script,
                const std::function<bool(int64_t frame)>& done, int settle, bool cpuClock,
                int frameCap = 20000) {
        files["page.lua"] = script;
        LauncherOptions options = testsupport::HeadlessOptions(dir_, kScreenW, kScreenH);
        options.bundle = testsupport::MakeBundle(dir_, files);
        home_ = "home" + std::to_string(++runs_);
        options.home = dir_.file(home_);
        options.scriptTimeMs = 1000;
        options.scriptMemoryMb = ceilingMb_;
        options.device = LauncherDevice::kSoftware;
        options.realTime = cpuClock;
        dir_.write("input.txt", "tick " + std::to_string(frameCap) + "\n");
        options.script = dir_.file("input.txt");
        Outcome outcome;
        outcome.before = SvgWorker_GetCounts();
        testsupport::PeakSampler peak;
        HeadlessReport report;
        std::string error;
        {
            testsupport::FakeClock clock;
            if (cpuClock)
                clock.followCpuTime();
            else
                clock.stepPerRead(100);
            int64_t frame = 0;
            testsupport::FrameWatch watch(
                [&] {
                    const bool met = done(++frame);
                    // What the test looked at is not the engine's work.
                    if (cpuClock) clock.followCpuTime();
                    return met;
                },
                settle);
            EXPECT_EQ(Headless_Run(options, &report, &error), 0) << error;
            outcome.met = watch.met();
        }
        outcome.peak = peak.Stop();
        outcome.after = SvgWorker_GetCounts();
        const std::string log = home_ + "/Documents/File/module/Vestrel.log";
        outcome.log = dir_.exists(log) ? dir_.read(log) : std::string();
        return outcome;
    }

    // The workers' limits of time, for runs that are about room: what a
    // drawing carrying megabytes of pictures costs the renderer, in CPU time
    // and on the machine's clock, grows with the machine's load (a shared
    // core gives a thread less work for the same time), and none of it is
    // what those runs are about.
    void TimeIsNotWhatThisIsAbout() {
        SvgWorkerLimits limits = limits_;
        limits.cpuMs = 60000;
        limits.deadlineMs = 600000;
        SvgWorker_SetLimits(limits);
    }

    int64_t ceilingMb_ = 256;
    int runs_ = 0;
    std::string home_;
    SvgWorkerLimits limits_;
    testsupport::ShellHome shell_;
    testsupport::TempRoot dir_;
};

// The page's timer every 20 ms of its clock: each firing's time on a line of
// ticks.txt.
const char kTimedTicker[] = R"LUA(
function Tick()
  local f = io.open("MODULE:\\ticks.txt", "a")
  f:write(tostring(GetTickTime()), "\n")
  f:close()
  SetTimer(1, 20, "Tick")
end
SetTimer(1, 20, "Tick")
)LUA";

// Ten documents each naming the same eleven pictures of 1 MB, against ten
// that name nothing, with the page's 20 ms timer, in real time on a clock
// that follows the engine thread's CPU time (what the engine does costs
// what it costs however busy the machine is; the workers' work costs the
// page nothing): the longest the timer waited until every document was
// answered (the plain ones drawn; the renderer takes no document carrying
// 15 MB of pictures written in, so those fail, told once each) is within
// three times the plain page's and a second (a frame holds one picture's
// read past its slice and the engine's share of handing 11 MB to a worker:
// under the sanitizers on a busy machine, with page faults that make a
// thread's CPU time dearer at random, some 200 ms, and up to 800 ms seen
// while the whole test command ran), and no turn of the frame loop read
// more than one picture past its slice, which is what holds the reads to
// their slices whatever the machine. Before, one paint read all 110
// pictures (a package's entries twice): seconds.
TEST_F(SvgNamedPictures, PicturesADocumentNamesAreReadAPictureAtATimeAcrossFrames) {
    constexpr int kDocuments = 10;
    constexpr int kNamed = 11;
    constexpr int kSide = 48;
    std::vector<std::string> names;
    std::map<std::string, std::string> pictures;
    for (int k = 0; k < kNamed; ++k) {
        names.push_back("n" + std::to_string(k) + ".png");
        pictures[names.back()] = PaddedPng(1000000 - k, 0, static_cast<uint8_t>(k), 0);
    }
    // The worker's time for a document carrying 11 MB of pictures is not
    // what this is about.
    SvgWorkerLimits limits = limits_;
    limits.cpuMs = 30000;
    SvgWorker_SetLimits(limits);
    int64_t worst[2] = {-1, -1};
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run ? "naming eleven pictures each" : "naming none");
        std::map<std::string, std::string> files{{"vivozi.xml", Page(kDocuments, kSide, true)}};
        if (run) files.insert(pictures.begin(), pictures.end());
        for (int i = 0; i < kDocuments; ++i)
            files["d" + std::to_string(i) + ".svg"] =
                Document(i, kSide, run ? names : std::vector<std::string>());
        uint32_t answeredAt = 0;
        size_t firingsAtAnswered = 0;
        int shown = 0;
        int64_t lastRequests = -1, quiet = 0;
        const SvgWorkerCounts first = SvgWorker_GetCounts();
        auto firings = [&] { return testsupport::TextLines(ModuleText("ticks.txt")).size(); };
        const Outcome o = Run(
            files, kTimedTicker,
            [&](int64_t) {
                if (!answeredAt) {
                    // Each document measured, and drawn or failed: two
                    // requests each at least, and nothing asked for a while.
                    const SvgWorkerCounts now = SvgWorker_GetCounts();
                    quiet = now.requests == lastRequests && now.waiting == 0 ? quiet + 1 : 0;
                    lastRequests = now.requests;
                    if (now.requests - first.requests < 2 * kDocuments || quiet < 10) return false;
                    answeredAt = Sys_GetTickMs();
                    firingsAtAnswered = firings();
                    shown = CellsShown(kDocuments, kSide);
                    return false;
                }
                // A gap needs two firings, whenever the answers came.
                return firings() > std::max<size_t>(firingsAtAnswered, 1);
            },
            1, /*cpuClock=*/true);
        ASSERT_TRUE(o.met) << "the documents were not all answered\n" << o.log;
        std::vector<uint32_t> at;
        for (const std::string& line : testsupport::TextLines(ModuleText("ticks.txt")))
            if (!line.empty())
                at.push_back(static_cast<uint32_t>(std::strtoul(line.c_str(), nullptr, 10)));
        ASSERT_GE(at.size(), 2u);
        for (size_t k = 1; k < at.size(); ++k) {
            if (static_cast<int32_t>(answeredAt - at[k - 1]) <= 0) break;
            worst[run] = std::max<int64_t>(worst[run], at[k] - at[k - 1]);
        }
        if (run) {
            EXPECT_GE(o.after.picturesRead - o.before.picturesRead, kDocuments * kNamed);
            // However long a read takes, no turn of the frame loop went on
            // reading past its slice after the one read that passed it.
            EXPECT_LE(o.after.mostReadPastSlice, 1);
        } else {
            EXPECT_EQ(shown, kDocuments);
            EXPECT_EQ(o.log.find("SVG"), std::string::npos) << o.log;
        }
    }
    EXPECT_LE(worst[1], 3 * worst[0] + 1000)
        << "the timer waited " << worst[1] << " ms for documents naming pictures, "
        << worst[0] << " ms for documents naming none";
}

// 300 documents of some 85 KB whose declared entities make 1,024 distinct
// references of 1,000 bytes each (a list of 1 MB the worker answers with),
// at a 32 MB ceiling, on the run's own clock: each shown for a frame and
// hidden, or kept shown. The process holds no more with them hidden than
// with them shown and the ceiling besides: each list is charged as it
// arrives (read and let go at the ceiling), and the pictures are read and
// the list let go in the frame's turns, whether or not the document is
// drawn again. Before, every list was kept uncharged until its document was
// drawn again: some 400 MB for pages that never show them again.
TEST_F(SvgNamedPictures, ListsOfNamedPicturesAreChargedAndNotKeptForHiddenPictures) {
    constexpr int kDocuments = 300;
    constexpr int kSide = 12;
    ceilingMb_ = 32;
    std::map<std::string, std::string> files;
    const std::string reference(990, 'r');
    for (int i = 0; i < kDocuments; ++i) {
        std::string images;
        for (int k = 0; k < 1024; ++k) {
            char number[8];
            snprintf(number, sizeof number, "%04d", k);
            images += "<image width=\"1\" height=\"1\" xlink:href=\"&r;" + std::string(number) +
                      ".png\"/>";
        }
        const std::string filler(30000, static_cast<char>('a' + i % 26));
        files["d" + std::to_string(i) + ".svg"] =
            "<!DOCTYPE svg [<!ENTITY r \"" + reference + "\">]>" +
            "<svg xmlns=\"http://www.w3.org/2000/svg\" "
            "xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
            "width=\"12\" height=\"12\"><desc>" + std::to_string(i) + filler + "</desc>" + images +
            "<rect width=\"12\" height=\"12\" fill=\"#0000c8\"/></svg>";
    }
    ASSERT_GT(files["d0.svg"].size(), 80000u);
    ASSERT_LT(files["d0.svg"].size(), 90000u);
    // Ten more documents shown at every frame, the ten before hidden (or
    // left shown); "done" once all were shown.
    const std::string script = R"LUA(
shown, hide = 0, HIDE
function Next()
  local root = GetCurScene()
  for i = shown, math.min(shown + 9, 299) do
    SetSpriteVisible(GetChildSprite(root, i), 1)
  end
  if hide and shown > 0 then
    for i = shown - 10, shown - 1 do SetSpriteVisible(GetChildSprite(root, i), 0) end
  end
  shown = shown + 10
  if shown < 300 then
    SetTimer(1, 16, "Next")
  else
    local f = io.open("MODULE:\\done.txt", "w")
    f:write("done")
    f:close()
  end
end
SetTimer(1, 16, "Next")
)LUA";
    uint64_t peak[2] = {0, 0};
    for (int hidden = 0; hidden < 2; ++hidden) {
        SCOPED_TRACE(hidden ? "shown a frame and hidden" : "kept shown");
        files["vivozi.xml"] = Page(kDocuments, kSide, false);
        std::string page = script;
        page.replace(page.find("HIDE"), 4, hidden ? "true" : "false");
        int64_t lastRequests = -1, quiet = 0;
        const Outcome o = Run(
            files, page,
            [&](int64_t) {
                if (ModuleText("done.txt").empty()) return false;
                // Nothing asked of the workers for a while.
                const SvgWorkerCounts now = SvgWorker_GetCounts();
                quiet = now.requests == lastRequests ? quiet + 1 : 0;
                lastRequests = now.requests;
                return quiet >= 30;
            },
            1, /*cpuClock=*/false);
        ASSERT_TRUE(o.met) << o.log;
        peak[hidden] = o.peak;
        // Lists came, and the pictures of ten of them at least were read
        // (looked up: none is there) before the ceiling stopped the rest.
        EXPECT_GE(o.after.picturesRead - o.before.picturesRead, 10 * 1024);
    }
    EXPECT_LE(peak[1], peak[0] + (uint64_t{32} << 20))
        << "hidden: " << (peak[1] >> 20) << " MB, shown: " << (peak[0] >> 20) << " MB";
}

// Two documents each naming six pictures of 1 MB, while the page has 4 MB
// of room left (the ledger held so by the test): their pictures are read
// once, do not fit, and are not read again while the room stays as it is,
// however often the page is drawn; once the page gives the room back they
// are read once more and drawn.
TEST_F(SvgNamedPictures, PicturesThatDoNotFitAreNotReadAgainUntilThereIsRoom) {
    constexpr int kDocuments = 2;
    constexpr int kSide = 48;
    ceilingMb_ = 64;
    TimeIsNotWhatThisIsAbout();
    std::vector<std::string> names;
    std::map<std::string, std::string> files{{"vivozi.xml", Page(kDocuments, kSide, true)}};
    for (int k = 0; k < 6; ++k) {
        names.push_back("n" + std::to_string(k) + ".png");
        files[names.back()] = PaddedPng(1050000 - k, 0, 0, static_cast<uint8_t>(k));
    }
    for (int i = 0; i < kDocuments; ++i)
        files["d" + std::to_string(i) + ".svg"] = Document(i, kSide, names);
    // The page moves a small element at every frame: it is drawn again at
    // every frame, its pictures asked for at every paint.
    const std::string script = testsupport::TickerScript(16);
    std::unique_ptr<testsupport::AppRoom> room;
    int64_t frames = 0, readAtWait = -1, readAtEnd = -1, readAtRelease = -1, waited = 0;
    int64_t releasedAt = 0;
    const Outcome o = Run(
        files, script,
        [&](int64_t frame) {
            const int32_t app = AppLedger_Current();
            if (!room && !releasedAt && app >= 0)
                room = std::make_unique<testsupport::AppRoom>(app, uint64_t{4} << 20);
            const SvgWorkerCounts now = SvgWorker_GetCounts();
            if (room) {
                // Both wait for room: from then on, nothing is read.
                if (now.waitingRoom == kDocuments && now.waiting == 0) {
                    if (readAtWait < 0) readAtWait = now.picturesRead;
                    readAtEnd = now.picturesRead;
                    if (++waited >= 100) {
                        room.reset();
                        releasedAt = frame;
                        readAtRelease = now.picturesRead;
                    }
                }
                frames = frame;
                return false;
            }
            return releasedAt && CellsShown(kDocuments, kSide) == kDocuments;
        },
        2, /*cpuClock=*/false, 3000);
    ASSERT_TRUE(o.met) << "the pictures were not drawn once there was room\n" << o.log;
    ASSERT_GE(readAtWait, 0) << "the documents did not wait for room";
    EXPECT_EQ(readAtEnd, readAtWait) << "pictures were read again while there was no room, in "
                                     << waited << " frames";
    EXPECT_GT(o.after.picturesRead, readAtRelease) << "they were read once there was room";
    EXPECT_GT(frames, 100);
    int told = 0;
    for (const std::string& line : testsupport::TextLines(o.log))
        told += line.find("the pictures it names do not fit") != std::string::npos;
    EXPECT_EQ(told, kDocuments) << o.log;
}

// Four documents each naming two pictures of 1.9 MB, on a page that fills
// its memory to its 64 MB ceiling and gives some of it back (a row each),
// then takes 6 MB and gives them back again at every other tick of 100 ms,
// and gives everything back at the 60th. What the pictures need (their
// pictures' bytes, a drawing's pixels, a worker's room) is waited for and
// asked again only once it is there; all four are drawn once the page gave
// its memory back. Before, a drawing whose pixels did not fit at a peak of
// the swing was told as failed and waited for a paint that never came, and
// jobs woken together for the same room used up their tries on each other.
TEST_F(SvgNamedPictures, PicturesWaitingForRoomAreDrawnOnceThePageGivesItBackWhateverItsSwing) {
    constexpr int kDocuments = 4;
    constexpr int kSide = 48;
    ceilingMb_ = 64;
    TimeIsNotWhatThisIsAbout();
    const std::vector<std::string> names = {"a.png", "b.png"};
    std::map<std::string, std::string> files{{"vivozi.xml", Page(kDocuments, kSide, true)},
                                             {"a.png", PaddedPng(1900000, 0, 0, 1)},
                                             {"b.png", PaddedPng(1900000 - 1, 0, 0, 2)}};
    for (int i = 0; i < kDocuments; ++i)
        files["d" + std::to_string(i) + ".svg"] = Document(i, kSide, names);
    const std::string script = R"LUA(
keep, ticks = {}, 0
pcall(function()
  while true do keep[#keep + 1] = string.rep("k", 65536 - 32) .. #keep end
end)
for i = 1, GIVEN do keep[#keep] = nil end
collectgarbage()
held = string.rep("s", 6291456 - 64)
function Tick()
  ticks = ticks + 1
  if ticks >= 60 then
    held, keep = nil, nil
    collectgarbage()
    local f = io.open("MODULE:\\released.txt", "w")
    f:write("released")
    f:close()
    return
  end
  if ticks % 2 == 1 then
    held = nil
    collectgarbage()
  else
    pcall(function() held = string.rep("s", 6291456 - 64) end)
  end
  SetTimer(1, 100, "Tick")
end
SetTimer(1, 100, "Tick")
)LUA";
    // What the page gives back after filling its memory, in blocks of 64 KB.
    for (int given : {192, 230, 256}) {
        SCOPED_TRACE(std::to_string(given * 64) + " KB given back after the fill");
        std::string page = script;
        page.replace(page.find("GIVEN"), 5, std::to_string(given));
        bool released = false;
        const Outcome o = Run(
            files, page,
            [&](int64_t) {
                released = released || !ModuleText("released.txt").empty();
                return released && CellsShown(kDocuments, kSide) == kDocuments;
            },
            2, /*cpuClock=*/false, 1800);
        EXPECT_TRUE(released) << "the page's timer did not run its course\n" << o.log;
        EXPECT_TRUE(o.met) << "not every picture was drawn once the page gave its memory back\n"
                           << o.log;
    }
}

// Twenty documents each naming the same four pictures of 1 MB, at a 64 MB
// ceiling, on a page that holds nothing else, with two workers: together
// they name more than the ceiling holds, the requests under way far less.
// Every one is drawn, and none is told to wait for room: the pictures read
// for a request go with its answer, and no document keeps them. Before,
// every measured document kept its pictures for its drawings to come, and
// those not yet drawn waited for room none gave back (at the default
// ceiling, a page of a hundred such documents drew none); and the pictures
// of the jobs a turn answered were held until their owners came for the
// answers, so that the ones after them waited for room.
TEST_F(SvgNamedPictures, DocumentsNamingMorePicturesThanTheCeilingHoldsAreAllDrawn) {
    constexpr int kDocuments = 20;
    constexpr int kSide = 48;
    ceilingMb_ = 64;
    TimeIsNotWhatThisIsAbout();
    SvgWorkerLimits limits = SvgWorker_GetLimits();
    limits.workers = 2;
    SvgWorker_SetLimits(limits);
    std::vector<std::string> names;
    std::map<std::string, std::string> files{{"vivozi.xml", Page(kDocuments, kSide, true)}};
    for (int k = 0; k < 4; ++k) {
        names.push_back("n" + std::to_string(k) + ".png");
        files[names.back()] = PaddedPng((size_t{1} << 20) - k, 0, 0, static_cast<uint8_t>(k));
    }
    for (int i = 0; i < kDocuments; ++i)
        files["d" + std::to_string(i) + ".svg"] = Document(i, kSide, names);
    const Outcome o = Run(
        files, testsupport::TickerScript(16),
        [&](int64_t) { return CellsShown(kDocuments, kSide) == kDocuments; }, 2,
        /*cpuClock=*/false, 600);
    EXPECT_TRUE(o.met) << "not every picture was drawn\n" << o.log;
    EXPECT_EQ(o.log.find("more room"), std::string::npos) << o.log;
}

}  // namespace
