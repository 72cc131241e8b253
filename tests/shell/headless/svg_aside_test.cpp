// SVG pictures on the real engine, run by the headless runner at a budget of
// 1 s, drawn aside by the SVG worker: in real time the frames (and the
// page's 100 ms timer) go on while heavy pictures are drawn; a picture that failed keeps
// its failure and is not asked for again when the page is drawn again, by
// the hundred and with a raised picture cache; a picture that failed for
// want of room is drawn once the room is there; pictures a document embeds
// as GIF, BMP, SVG, XPM or XBM draw as in the engine's own process; a
// picture that is there but cannot be decoded is told once. Each run goes on until what it
// waits for happened (the run's frames are a cap), the page's timer fires
// at least once every two budgets of the run's clock all through, and the
// process holds no more than its application's ceiling and a fixed margin.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "graphics/codec/codec_svg.h"
#include "graphics/codec/svg_worker_client.h"
#include "graphics/core/app_ledger.h"
#include "platform/base/mem.h"
#include "shell/headless/headless_runner.h"
#include "support/fake_clock.h"
#include "support/frame_watch.h"
#include "support/image_compare.h"
#include "support/image_fixtures.h"
#include "support/launcher_harness.h"
#include "support/native_memory.h"
#include "support/shell_home.h"
#include "support/svg_documents.h"
#include "support/svg_in_process.h"

namespace {

constexpr int64_t kBudgetMs = 1000;
// The headless run's clock moves this much a frame: two budgets of it.
constexpr int64_t kFrameMs = 16;
constexpr int64_t kTwoBudgetsInFrames = 2 * kBudgetMs / kFrameMs;
constexpr int64_t kCeilingMb = 128;
// What the engine may hold beyond the ceiling: a quiet run's own memory.
constexpr uint64_t kSlack = uint64_t{48} << 20;
// The most frames a run may take: reached, it did not see what it waits for.
constexpr int kFrameCap = 400000;
// Page code is timed by a clock that moves this much at every look, so that
// a budget holds a known amount of it however busy the machine is (these
// pages do little: the building of a large table the most).
constexpr int64_t kStepUs = 100;

// Every 100 ms the page counts a tick in a file and moves a small element,
// so that the page, every picture on it, is drawn again.
const char kTicker[] = R"LUA(
ticks, marker = 0, 0
function Tick()
  ticks = ticks + 1
  local f = io.open("MODULE:\\ticks.txt", "a")
  f:write("t\n")
  f:close()
  if marker == 0 then marker = CreateSprite("node", GetCurScene()) end
  SetSpriteRect(marker, ticks % 2, 0, 4, 4)
  SetTimer(1, 100, "Tick")
end
SetTimer(1, 100, "Tick")
)LUA";

int64_t FileBytes(const std::string& path) {
    struct stat st{};
    return stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
}

// count image elements of size side, in rows across a 240 x 400 page, each
// showing "p<i>.svg" (or the name given).
std::string Page(int count, int side, const std::function<std::string(int)>& name) {
    std::string body;
    const int across = 240 / side;
    for (int i = 0; i < count; ++i)
        body += "<image name=\"p" + std::to_string(i) + "\" rect=\"" +
                std::to_string(i % across * side) + "," + std::to_string(i / across * side) +
                "," + std::to_string(side) + "," + std::to_string(side) +
                "\" src=\"ORBITA:\\framework\\" + name(i) + "\"/>";
    return "<root><header><script src=\"ORBITA:\\framework\\page.lua\"></script></header>"
           "<body name=\"page\" rect=\"0,0,240,400\">" +
           body + "</body></root>";
}

std::string Numbered(int i) { return "p" + std::to_string(i) + ".svg"; }

class SvgAside : public ::testing::Test {
protected:
    void SetUp() override {
        limits_ = SvgWorker_GetLimits();
        options_.scriptTimeMs = kBudgetMs;
        options_.scriptMemoryMb = kCeilingMb;
    }
    void TearDown() override { SvgWorker_SetLimits(limits_); }

    struct Outcome {
        bool met = false;
        std::string log;
        uint64_t peak = 0;
        testsupport::RgbaImage shot;
        SvgWorkerCounts before, after;
        int64_t ticks = 0;
        int64_t ticksWhileDrawing = 0;  // in frames that began with a drawing in flight
        int64_t longestTickGap = 0;     // in frames, the end of the run included
    };

    // What a frame sees, for a run's condition.
    struct Seen {
        SvgWorkerCounts before, now;
        int64_t frame = 0;
        int64_t unchangedFrames = 0;  // frames since the worker's requests last changed
    };

    std::string ModuleFile(const std::string& name) const {
        return dir_.file(home_ + "/Documents/File/module/" + name);
    }

    // Runs the page (vivozi.xml) with the files, script page.lua = kTicker +
    // script, until done holds for settle frames in a row: on the run's own
    // clock, page code timed by a clock that steps at every look, or in real
    // time (the frames paced on the machine's clock, which pages see).
    Outcome Run(std::map<std::string, std::string> files, const std::string& script,
                const std::function<bool(const Seen&)>& done, int settle,
                bool realTime = false) {
        options_.realTime = realTime;
        files["page.lua"] = std::string(kTicker) + script;
        options_.bundle = testsupport::MakeBundle(dir_, files);
        home_ = "home" + std::to_string(++runs_);
        options_.home = dir_.file(home_);
        dir_.write("input.txt", "tick " + std::to_string(kFrameCap) + "\n");
        options_.script = dir_.file("input.txt");
        const std::string ticks = ModuleFile("ticks.txt");
        const std::string shot = dir_.file(home_ + "-end.png");

        Outcome outcome;
        Seen seen;
        outcome.before = seen.before = SvgWorker_GetCounts();
        int64_t lastTicks = 0, lastTickFrame = 0, busyFrames = seen.before.busyFrames;
        int64_t lastRequests = seen.before.requests;
        testsupport::PeakSampler peak;
        HeadlessReport run;
        std::string error;
        {
            std::unique_ptr<testsupport::FakeClock> clock;
            if (!realTime) {
                clock = std::make_unique<testsupport::FakeClock>();
                clock->stepPerRead(kStepUs);
            }
            testsupport::FrameWatch watch(
                [&] {
                    ++seen.frame;
                    seen.now = SvgWorker_GetCounts();
                    seen.unchangedFrames =
                        seen.now.requests == lastRequests ? seen.unchangedFrames + 1 : 0;
                    lastRequests = seen.now.requests;
                    // The frame before began with a drawing in flight: its
                    // ticks came while the worker drew.
                    const bool drawing = seen.now.busyFrames > busyFrames;
                    busyFrames = seen.now.busyFrames;
                    const int64_t now = FileBytes(ticks) / 2;
                    if (now > lastTicks) {
                        if (drawing) outcome.ticksWhileDrawing += now - lastTicks;
                        outcome.longestTickGap =
                            std::max(outcome.longestTickGap, seen.frame - lastTickFrame);
                        lastTicks = now;
                        lastTickFrame = seen.frame;
                    }
                    // Every run shows the page's timer going on: one whose
                    // pictures are drawn before its first tick runs on to it.
                    return done(seen) && lastTicks > 0;
                },
                settle, shot);
            EXPECT_EQ(Headless_Run(options_, &run, &error), 0) << error;
            outcome.met = watch.met();
        }
        outcome.after = SvgWorker_GetCounts();
        outcome.peak = peak.Stop();
        outcome.ticks = lastTicks;
        outcome.longestTickGap = std::max(outcome.longestTickGap, seen.frame - lastTickFrame);
        const std::string log = home_ + "/Documents/File/module/Vestrel.log";
        outcome.log = dir_.exists(log) ? dir_.read(log) : std::string();
        if (outcome.met) {
            std::string shotError;
            EXPECT_TRUE(testsupport::LoadPngRgba(shot, &outcome.shot, &shotError)) << shotError;
        }
        return outcome;
    }

    // What every run shows: the page's timer ran all through, and the
    // process stayed within the ceiling and the margin.
    static void ExpectTimerAndCeiling(const Outcome& o) {
        EXPECT_TRUE(o.met) << "what the run waited for did not happen";
        EXPECT_GT(o.ticks, 0);
        EXPECT_LE(o.longestTickGap, kTwoBudgetsInFrames) << "frames without the page's timer";
        EXPECT_LT(o.peak, (uint64_t{kCeilingMb} << 20) + kSlack) << (o.peak >> 20) << " MB";
    }

    // The log's notes that name the file.
    static std::vector<std::string> NotesOf(const std::string& log, const std::string& file) {
        std::vector<std::string> notes;
        const std::string named = "ORBITA:\\framework\\" + file + ": ";
        for (const std::string& line : testsupport::TextLines(log))
            if (line.find(named) != std::string::npos) notes.push_back(line);
        return notes;
    }

    static std::string Pixel(const testsupport::RgbaImage& shot, int x, int y) {
        if (x >= shot.width || y >= shot.height) return "outside";
        const uint8_t* p = &shot.pixels[(static_cast<size_t>(y) * shot.width + x) * 4];
        return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
    }

    int runs_ = 0;
    std::string home_;
    SvgWorkerLimits limits_;
    testsupport::ShellHome shell_;
    testsupport::TempRoot dir_;
    LauncherOptions options_ = testsupport::HeadlessOptions(dir_, 240, 400);
};

// Twenty pictures, each of which the renderer draws for far longer than
// its CPU time, in real time: the worker spends its time on them while the
// frames run, and no frame waits for it more than a slice (on the run's own
// clock the run waits for it between frames instead). Each fails for time,
// is asked again once after a quiet frame, and then fails, told once.
TEST_F(SvgAside, HeavyPicturesLetTheFramesAndTheTimerRun) {
    SvgWorkerLimits limits = limits_;
    limits.cpuMs = 250;
    SvgWorker_SetLimits(limits);
    constexpr int kHeavy = 20;
    std::map<std::string, std::string> files{{"vivozi.xml", Page(kHeavy, 48, Numbered)}};
    for (int i = 0; i < kHeavy; ++i)
        files[Numbered(i)] =
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"48\" height=\"48\"><filter "
            "id=\"t\"><feTurbulence baseFrequency=\"0.0" + std::to_string(i + 10) +
            "\" numOctaves=\"100000\"/></filter><rect width=\"48\" height=\"48\" "
            "filter=\"url(#t)\"/></svg>";
    const Outcome o = Run(
        files, "",
        [](const Seen& s) {
            const int64_t asked = s.now.requests - s.before.requests;
            // Settled, or asking on and on: either way, seen.
            return (asked > 0 && s.now.waiting == 0 && s.unchangedFrames > 0) ||
                   asked > 4 * kHeavy;
        },
        60, /*realTime=*/true);
    ExpectTimerAndCeiling(o);
    // A measure, a drawing and its second try each.
    EXPECT_EQ(o.after.requests - o.before.requests, 3 * kHeavy);
    EXPECT_EQ(o.after.ended - o.before.ended, 2 * kHeavy);
    // The frames went on while the worker drew, the page's timer with them,
    // and no frame waited for the worker beyond its slice.
    EXPECT_GE(o.after.busyFrames - o.before.busyFrames, 2 * kHeavy);
    EXPECT_GE(o.ticksWhileDrawing, kHeavy / 4);
    EXPECT_LE(o.after.longestWaitMs, static_cast<int64_t>(kSvgWorkerSliceMs));
    for (int i = 0; i < kHeavy; ++i) {
        const std::vector<std::string> notes = NotesOf(o.log, Numbered(i));
        ASSERT_EQ(notes.size(), 1u) << Numbered(i) << "\n" << o.log;
        EXPECT_NE(notes[0].find("ran out of its CPU time"), std::string::npos) << notes[0];
    }
}

// Pictures that fail, many of them, on a page drawn again every 100 ms:
// each is asked for once, told once, and never asked again by a paint;
// however many failed, none is forgotten for another.
TEST_F(SvgAside, AFailedPictureIsNotAskedForAgainWhenThePageIsDrawnAgain) {
    // A document the renderer panics on as it reads it, distinct by a
    // comment (the worker remembers documents by their bytes).
    const std::string panics = testsupport::SvgHostileRows().front().document;
    std::string shapes;
    for (int i = 0; i < 1800; ++i)
        shapes += "<rect x=\"" + std::to_string(i % 40) + "\" width=\"10\" height=\"10\"/>";
    struct Case {
        const char* name;
        int count;
        std::string script;
        std::function<std::string(int)> document;
        int64_t requestsEach;
        const char* why;
    } cases[] = {
        {"300 documents that end a worker, with a raised picture cache", 300,
         "SetPixmpPoolSize(100000, 100000)\n",
         [&](int i) { return panics + "<!-- " + std::to_string(i) + " -->"; }, 1,
         "the SVG renderer aborted"},
        {"80 documents of 100 KB that are not documents", 80, "",
         [&](int i) {
             return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"0\" height=\"10\" id=\"d" +
                    std::to_string(i) + "\">" + shapes + "</svg>";
         },
         1, "does not take it as a document"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<std::string, std::string> files{{"vivozi.xml", Page(c.count, 10, Numbered)}};
        for (int i = 0; i < c.count; ++i) files[Numbered(i)] = c.document(i);
        const int64_t expected = c.requestsEach * c.count;
        const Outcome o = Run(
            files, c.script,
            [expected](const Seen& s) {
                const int64_t asked = s.now.requests - s.before.requests;
                return (asked > 0 && s.now.waiting == 0 && s.unchangedFrames > 0) ||
                       asked > 2 * expected;
            },
            // Some fifteen times drawn again.
            100);
        ExpectTimerAndCeiling(o);
        EXPECT_EQ(o.after.requests - o.before.requests, expected);
        int told = 0;
        for (int i = 0; i < c.count; ++i) {
            const std::vector<std::string> notes = NotesOf(o.log, Numbered(i));
            EXPECT_EQ(notes.size(), 1u) << Numbered(i);
            if (notes.size() == 1 && notes[0].find(c.why) != std::string::npos) ++told;
        }
        EXPECT_EQ(told, c.count);
    }
}

// A large picture with a drop shadow, asked for while the page holds most
// of its ceiling: the renderer has no room for its filter. Once the page
// let its memory go, the picture is drawn.
TEST_F(SvgAside, APictureThatFailedForRoomIsDrawnOnceThereIsRoom) {
    // The drawing takes the renderer about a second of CPU: a failure for
    // time is not what this is about.
    SvgWorkerLimits limits = limits_;
    limits.cpuMs = 20000;
    SvgWorker_SetLimits(limits);
    const std::string shadow =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1080\" height=\"1920\"><defs><filter "
        "id=\"s\" x=\"-10%\" y=\"-10%\" width=\"130%\" height=\"130%\"><feGaussianBlur "
        "in=\"SourceAlpha\" stdDeviation=\"12\"/><feOffset dx=\"8\" dy=\"8\" result=\"o\"/>"
        "<feMerge><feMergeNode in=\"o\"/><feMergeNode in=\"SourceGraphic\"/></feMerge></filter>"
        "</defs><rect x=\"60\" y=\"60\" width=\"920\" height=\"1760\" rx=\"24\" "
        "fill=\"#3070c0\" filter=\"url(#s)\"/></svg>";
    // The page holds 88 MB of its 128 MB until the test says the drawing
    // failed (a file the test writes); then lets it go.
    const std::string script = R"LUA(
hold = {}
local block = string.rep("x", 1024)
for k = 1, 10 do block = block .. block end
for i = 1, 88 do hold[i] = block .. i end
function Release()
  local f = io.open("MODULE:\\release.txt", "r")
  if f then
    f:close()
    hold = nil
    collectgarbage("collect")
  else
    SetTimer(2, 100, "Release")
  end
end
SetTimer(2, 100, "Release")
)LUA";
    std::map<std::string, std::string> files{
        {"vivozi.xml",
         "<root><header><script src=\"ORBITA:\\framework\\page.lua\"></script></header>"
         "<body name=\"page\" rect=\"0,0,240,400\"><image name=\"shadow\" rect=\"0,0,240,400\" "
         "src=\"ORBITA:\\framework\\shadow.svg\"/></body></root>"},
        {"shadow.svg", shadow}};
    bool released = false;
    int64_t requestsAtRelease = 0, releasedAt = 0, waitedForRoom = 0;
    const Outcome o = Run(
        files, script,
        [&](const Seen& s) {
            if (s.now.waitingRoom > 0) ++waitedForRoom;
            // Its measure and first drawing answered: the page lets go.
            if (!released && s.now.requests >= s.before.requests + 2 && s.now.waiting == 0) {
                dir_.write(home_ + "/Documents/File/module/release.txt", "now");
                released = true;
                requestsAtRelease = s.now.requests;
                releasedAt = s.frame;
            }
            // Drawn again, or nothing waits any more (the page lets go
            // within a few frames of being told).
            return released && s.now.waiting == 0 && s.now.waitingRoom == 0 &&
                   (s.now.requests > requestsAtRelease || s.frame - releasedAt > 300);
        },
        10);
    ExpectTimerAndCeiling(o);
    EXPECT_GT(waitedForRoom, 0) << "the first drawing failed for room";
    // The measure, the drawing that failed, the one that did not.
    EXPECT_EQ(o.after.requests - o.before.requests, 3);
    // The rectangle's blue (#3070c0), as the filter's merge left it.
    ASSERT_EQ(o.shot.width, 240);
    const uint8_t* p = &o.shot.pixels[(150 * 240 + 150) * 4];
    EXPECT_TRUE(std::abs(p[0] - 48) <= 4 && std::abs(p[1] - 112) <= 4 && std::abs(p[2] - 192) <= 4)
        << Pixel(o.shot, 150, 150) << ": the picture is not drawn";
    const std::vector<std::string> notes = NotesOf(o.log, "shadow.svg");
    ASSERT_EQ(notes.size(), 1u) << o.log;
    EXPECT_NE(notes[0].find("once there is more room"), std::string::npos) << notes[0];
}

// Four documents the renderer needs some tens of megabytes for (many
// rectangles, many gradient stops, a long attribute), asked for while the
// page has 1 MB of room left (the ledger held so by the test): the worker
// meets its limit reading them (those that come after may find room in
// what the worker kept of the ones before), and ends on a refused
// allocation or answers that it could not read them; each such waits for
// room, told once as such, never as failed. The page gives 3 MB back, then
// all of it: every one is drawn. Before, a worker's end on a signal was
// remembered as a document that cannot be drawn, and a reading that failed
// for memory as no document: those pictures stayed failed for good.
TEST_F(SvgAside, PicturesTheWorkerHadNoMemoryForAtTheCeilingAreDrawnOnceThePageLetsGo) {
    SvgWorkerLimits limits = limits_;
    limits.cpuMs = 20000;
    SvgWorker_SetLimits(limits);
    auto svg = [](int i, const std::string& body) {
        return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"48\" height=\"48\"><desc>" +
               std::to_string(i) + "</desc>" + body +
               "<rect width=\"48\" height=\"48\" fill=\"#0000c8\"/></svg>";
    };
    std::string rects, moreRects, stops = "<linearGradient id=\"g\">";
    for (int i = 0; i < 50000; ++i)
        rects += "<rect x=\"" + std::to_string(i % 40) + "\" width=\"4\" height=\"4\"/>";
    for (int i = 0; i < 20000; ++i)
        moreRects += "<rect y=\"" + std::to_string(i % 40) + "\" width=\"4\" height=\"4\"/>";
    for (int i = 0; i < 20000; ++i)
        stops += "<stop offset=\"" + std::to_string(i / 20000.0) + "\" stop-color=\"#123456\"/>";
    stops += "</linearGradient><rect width=\"48\" height=\"48\" fill=\"url(#g)\"/>";
    // A worker ends on the first two, so the third is read by a new one.
    const std::vector<std::string> documents = {
        svg(0, stops), svg(1, "<desc id=\"" + std::string(3000000, 'a') + "\"/>"),
        svg(2, rects), svg(3, moreRects)};
    std::map<std::string, std::string> files{{"vivozi.xml", Page(4, 48, Numbered)}};
    for (size_t i = 0; i < documents.size(); ++i)
        files[Numbered(static_cast<int>(i))] = documents[i];
    uint64_t documentBytes = 0;
    for (const std::string& d : documents) documentBytes += d.size();
    // The page's application is held, by a charge of the test's own, short
    // of its ceiling by what the documents take and 1 MB; then by 3 MB more;
    // then not at all.
    int32_t app = -1;
    int64_t held = 0;
    auto hold = [&](int64_t bytes) {
        AppLedger_AddBytes(app, bytes - held);
        held = bytes;
    };
    int stage = 0;
    int64_t stagedAt = 0;
    int64_t waitedForRoom = 0;
    const Outcome o = Run(
        files, "",
        [&](const Seen& s) {
            if (stage == 0 && app < 0 && AppLedger_Current() >= 0) {
                app = AppLedger_Current();
                AppLedger_SettleAhead(app);
                const uint64_t limit = AppLedger_Ceiling() - kAppLedgerReserve;
                const uint64_t room = documentBytes + (uint64_t{1} << 20);
                hold(static_cast<int64_t>(limit - AppLedger_Bytes(app) - room));
            }
            // Every one answered or waiting for room, some of them waiting:
            // 3 MB back; twenty frames later, all of it.
            if (stage == 0 && s.now.waitingRoom > 0 && s.now.waiting == 0 &&
                s.unchangedFrames >= 5) {
                waitedForRoom = s.now.waitingRoom;
                hold(held - (int64_t{3} << 20));
                stage = 1;
                stagedAt = s.frame;
            } else if (stage == 1 && s.frame - stagedAt >= 20) {
                hold(0);
                stage = 2;
            }
            return stage == 2 && s.now.waiting == 0 && s.now.waitingRoom == 0 &&
                   s.unchangedFrames > 2;
        },
        3);
    if (app >= 0) hold(0);
    ExpectTimerAndCeiling(o);
    EXPECT_GT(waitedForRoom, 0) << "none waited for room";
    ASSERT_EQ(o.shot.width, 240);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Pixel(o.shot, i % 5 * 48 + 24, 24), "0,0,200") << Numbered(i) << "\n" << o.log;
        // Told once, as waiting for room, or not at all (drawn at once).
        const std::vector<std::string> notes = NotesOf(o.log, Numbered(i));
        ASSERT_LE(notes.size(), 1u) << o.log;
        for (const std::string& note : notes)
            EXPECT_NE(note.find("it is drawn once there is more room"), std::string::npos) << note;
    }
}

// Each picture a document embeds as a data: address, of each kind, is
// drawn on the page as the library draws the document in this process.
TEST_F(SvgAside, EmbeddedPicturesDrawAsInTheEnginesProcess) {
    const std::vector<testsupport::SvgRow> rows = testsupport::SvgEmbeddedRows();
    std::map<std::string, std::string> files;
    std::string body;
    for (size_t i = 0; i < rows.size(); ++i) {
        files[Numbered(static_cast<int>(i))] = rows[i].document;
        // Six to a column.
        body += "<image rect=\"" + std::to_string(i / 6 * 80) + "," + std::to_string(i % 6 * 64) +
                ",64,48\" src=\"ORBITA:\\framework\\" + Numbered(static_cast<int>(i)) + "\"/>";
    }
    files["vivozi.xml"] =
        "<root><header><script src=\"ORBITA:\\framework\\page.lua\"></script></header>"
        "<body name=\"page\" rect=\"0,0,240,400\">" + body + "</body></root>";
    const Outcome o = Run(
        files, "",
        [&](const Seen& s) {
            return s.now.requests >= s.before.requests + 2 * static_cast<int64_t>(rows.size()) &&
                   s.now.waiting == 0;
        },
        3);
    ExpectTimerAndCeiling(o);
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].name);
        int64_t length = 0;
        MemPtr<char> prepared(SvgCodec_Prepare(rows[i].document.data(),
                                               static_cast<int64_t>(rows[i].document.size()),
                                               u"ORBITA:\\framework\\", &length));
        ASSERT_NE(prepared, nullptr);
        testsupport::SvgBitmap want =
            testsupport::SvgDrawnInProcess(std::string(prepared.get(), length));
        ASSERT_NE(want, nullptr);
        ASSERT_EQ(o.shot.width, 240);
        int differing = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) {
                const uint8_t* have = &o.shot.pixels[((static_cast<size_t>(i % 6) * 64 + y) * 240 +
                                                      static_cast<size_t>(i / 6) * 80 + x) *
                                                     4];
                const uint8_t* p = want->pixels + y * Bitmap_Stride(want.get()) + x * 4;
                for (int k = 0; k < 3; ++k) differing += std::abs(have[k] - p[k]) > 2;
            }
        EXPECT_EQ(differing, 0);
        // The picture is there: its middle is not the document's grey.
        EXPECT_NE(Pixel(o.shot, static_cast<int>(i / 6) * 80 + 28, static_cast<int>(i % 6) * 64 + 24),
                  "238,238,238");
    }
    EXPECT_EQ(o.log.find("the SVG"), std::string::npos) << o.log;
}

// A picture that is there but cannot be decoded is told once, with its
// file and why, however often the page is drawn again.
TEST_F(SvgAside, APictureThatCannotBeDecodedIsToldOnce) {
    std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE svg [<!ENTITY a \"aaaaaaaaaa\">";
    std::string before = "a";
    for (int level = 1; level <= 9; ++level) {
        const std::string name = std::string(1, static_cast<char>('a' + level));
        laughs += "<!ENTITY " + name + " \"";
        for (int i = 0; i < 10; ++i) laughs += "&" + before + ";";
        laughs += "\">";
        before = name;
    }
    laughs += "]><svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"><desc>&" +
              before + ";</desc></svg>";
    std::string png = testsupport::EncodeSolidPng(8, 8, 1, 2, 3);
    png = png.substr(0, 8) + std::string(64, '\x5a');
    struct Row {
        const char* file;
        std::string bytes;
        const char* why;
    } rows[] = {
        {"damaged.png", png, "cannot be decoded"},
        {"syntax.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" <<",
         "it is not an XML document"},
        {"laughs.svg", laughs, "the entities it declares expand past 8 MB"},
        {"sizeless.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"0\" height=\"0\"/>",
         "does not take it as a document"},
    };
    std::map<std::string, std::string> files;
    std::string body;
    int i = 0;
    for (const Row& row : rows) {
        files[row.file] = row.bytes;
        body += "<image name=\"r" + std::to_string(i) + "\" rect=\"0," + std::to_string(i * 20) +
                ",20,20\" src=\"ORBITA:\\framework\\" + row.file + "\"/>";
        ++i;
    }
    files["vivozi.xml"] =
        "<root><header><script src=\"ORBITA:\\framework\\page.lua\"></script></header>"
        "<body name=\"page\" rect=\"0,0,240,400\">" + body + "</body></root>";
    const Outcome o = Run(
        files, "",
        [](const Seen& s) {
            const int64_t asked = s.now.requests - s.before.requests;
            return (asked > 0 && s.now.waiting == 0 && s.unchangedFrames > 0) || asked > 20;
        },
        // Drawn again some ten times.
        70);
    ExpectTimerAndCeiling(o);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        const std::vector<std::string> notes = NotesOf(o.log, row.file);
        EXPECT_EQ(notes.size(), 1u) << o.log;
        if (notes.size() != 1) continue;
        EXPECT_NE(notes[0].find(row.why), std::string::npos) << notes[0];
    }
}

}  // namespace
