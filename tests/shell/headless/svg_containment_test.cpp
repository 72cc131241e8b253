// Pages whose SVG pictures stopped the engine while the renderer ran in its
// process: a panic, reference chains that overflow the stack, one draw of
// many seconds, more memory than the ceiling. Run by the headless runner on
// the real engine at the 256 MB ceiling: each such picture fails (the SVG
// worker that drew it ends), the host's log names it in one line, the page's
// next frames run, and an ordinary SVG picture on the same page is drawn.
// Pictures whose text took minutes load and draw their shapes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "graphics/codec/svg_worker_client.h"
#include "shell/headless/headless_runner.h"
#include "support/frame_watch.h"
#include "support/image_compare.h"
#include "support/launcher_harness.h"
#include "support/native_memory.h"
#include "support/shell_home.h"
#include "support/svg_documents.h"

namespace {

constexpr uint64_t kCeiling = uint64_t{256} << 20;
// What the engine may hold beyond the ceiling: a quiet run's own memory.
constexpr uint64_t kSlack = uint64_t{48} << 20;

const char kScript[] = R"LUA(
function report(text)
  local f = io.open("MODULE:\\report.txt", "a")
  f:write(tostring(text), "\n")
  f:close()
end
function Scaled()
  report("scaled hostile " .. ScaleImageAsPng("ORBITA:\\framework\\hostile-scaled.svg",
                                              "MODULE:\\hostile.png", 20, 10))
  report("scaled ordinary " .. ScaleImageAsPng("ORBITA:\\framework\\ordinary.svg",
                                               "MODULE:\\ordinary.png", 20, 10))
end
function Alive() report("alive") end
function Later() report("later") end
-- The page is drawn again once the picture has failed: the picture asks
-- again, and fails without a second line.
function Repaint() CreateSprite("node", GetCurScene()) end
SetTimer(1, 100, "Scaled")
SetTimer(2, 300, "Alive")
SetTimer(3, 600, "Later")
SetTimer(4, 200, "Repaint")
)LUA";

// An ordinary picture: a green square of 32 x 32.
const char kOrdinary[] =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"32\" height=\"32\">"
    "<rect width=\"32\" height=\"32\" fill=\"#00c800\"/></svg>";

class SvgContainment : public ::testing::Test {
protected:
    struct Outcome {
        std::vector<std::string> lines;
        std::string log;
        uint64_t peak = 0;  // the most the engine held above what it held before
        testsupport::RgbaImage shot;
        SvgWorkerCounts before, after;
    };

    // The page: the picture at its own size (the image element's default
    // style), the ordinary one beside it, and the script above, which also
    // has both scaled to files.
    Outcome Run(const std::string& picture, int frames = 100000) {
        const std::string page =
            "<root><header><script src=\"ORBITA:\\framework\\page.lua\"></script></header>"
            "<body name=\"page\" rect=\"0,0,240,400\">"
            "<image name=\"picture\" rect=\"0,0,200,100\" src=\"ORBITA:\\framework\\picture.svg\"/>"
            "<image name=\"ordinary\" rect=\"100,320,32,32\" "
            "src=\"ORBITA:\\framework\\ordinary.svg\"/></body></root>";
        options_.bundle = testsupport::MakeBundle(dir_, {{"vivozi.xml", page},
                                                         {"page.lua", kScript},
                                                         {"picture.svg", picture},
                                                         {"hostile-scaled.svg", picture},
                                                         {"ordinary.svg", kOrdinary}});
        home_ = "home" + std::to_string(++runs_);
        options_.home = dir_.file(home_);
        // The pictures are drawn aside, the worker answering as it may on a
        // busy machine: the run goes on until the page's timers all ran and
        // the worker has nothing more to do (the frames are only a cap).
        dir_.write("input.txt", "tick " + std::to_string(frames) + "\n");
        options_.script = dir_.file("input.txt");
        const std::string report = home_ + "/Documents/File/module/report.txt";

        Outcome outcome;
        outcome.before = SvgWorker_GetCounts();
        testsupport::PeakSampler peak;
        HeadlessReport run;
        std::string error;
        {
            testsupport::FrameWatch settled(
                [&] {
                    const std::string text = dir_.exists(report) ? dir_.read(report) : "";
                    return testsupport::TextLines(text).size() >= 4 &&
                           SvgWorker_GetCounts().waiting == 0;
                },
                2, dir_.file(home_ + "-end.png"));
            EXPECT_EQ(Headless_Run(options_, &run, &error), 0) << error;
            EXPECT_TRUE(settled.met()) << "the page's pictures did not settle";
        }
        outcome.after = SvgWorker_GetCounts();
        outcome.peak = peak.Stop();

        const std::string text = dir_.exists(report) ? dir_.read(report) : std::string();
        outcome.lines = testsupport::TextLines(text);
        const std::string log = home_ + "/Documents/File/module/Vestrel.log";
        outcome.log = dir_.exists(log) ? dir_.read(log) : std::string();
        std::string shotError;
        EXPECT_TRUE(testsupport::LoadPngRgba(dir_.file(home_ + "-end.png"), &outcome.shot,
                                             &shotError))
            << shotError;
        return outcome;
    }

    // The log's lines that tell of an SVG picture.
    static std::vector<std::string> SvgNotes(const std::string& log) {
        std::vector<std::string> notes;
        for (size_t start = 0; start < log.size();) {
            size_t end = log.find('\n', start);
            if (end == std::string::npos) end = log.size();
            const std::string line = log.substr(start, end - start);
            // A drawing larger than the room its application has left at
            // that moment fails before the worker is asked, with a note of
            // its own: which of the two comes depends on what the page's
            // other picture holds just then.
            if (line.find("the SVG renderer") != std::string::npos ||
                line.find("does not fit in what its application may still hold") !=
                    std::string::npos)
                notes.push_back(line);
            start = end + 1;
        }
        return notes;
    }

    // The ordinary picture is on screen, in its green.
    static void ExpectOrdinaryShown(const Outcome& outcome) {
        ASSERT_EQ(outcome.shot.width, 240);
        const uint8_t* p = &outcome.shot.pixels[(336 * 240 + 116) * 4];
        EXPECT_EQ(std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]),
                  "0,200,0");
    }

    void RunHostile(const std::vector<std::string>& kinds);

    int runs_ = 0;
    std::string home_;
    testsupport::ShellHome shell_;
    testsupport::TempRoot dir_;
    LauncherOptions options_ = testsupport::HeadlessOptions(dir_, 240, 400);
};

// Runs each document that stopped the engine whose kind is one of kinds.
void SvgContainment::RunHostile(const std::vector<std::string>& kinds) {
    options_.scriptMemoryMb = static_cast<int64_t>(kCeiling >> 20);
    const SvgWorkerLimits limits = SvgWorker_GetLimits();
    int ran = 0;
    for (const testsupport::SvgRow& row : testsupport::SvgHostileRows()) {
        bool chosen = false;
        for (const std::string& kind : kinds) chosen = chosen || kind == row.kind;
        if (!chosen) continue;
        ++ran;
        SCOPED_TRACE(row.name);
        Outcome outcome = Run(row.document);
        // The page's next frames ran: its timers after the picture's draw.
        EXPECT_EQ(outcome.lines,
                  (std::vector<std::string>{"scaled hostile 0", "scaled ordinary 1", "alive",
                                            "later"}))
            << outcome.log;
        // One line for each route the picture failed by (the element, the
        // script's scaled copy), naming the picture and why.
        const std::vector<std::string> notes = SvgNotes(outcome.log);
        std::string all;
        for (const std::string& note : notes) all += note + "\n";
        ASSERT_EQ(notes.size(), 2u) << all;
        EXPECT_NE(all.find("ORBITA:\\framework\\picture.svg: the SVG renderer"), std::string::npos)
            << all;
        const bool scaledNoted =
            all.find("ORBITA:\\framework\\hostile-scaled.svg: the SVG renderer") !=
                std::string::npos ||
            (std::string(row.kind) == "memory" &&
             all.find("ORBITA:\\framework\\hostile-scaled.svg: a drawing of") !=
                 std::string::npos);
        EXPECT_TRUE(scaledNoted) << all;
        if (std::string(row.kind) == "time")
            EXPECT_NE(all.find("ran out of its CPU time"), std::string::npos) << all;
        // Each failure cost one request, however many frames asked again;
        // a failure for time is asked again once, after a quiet frame, as it
        // may be a busy machine's: at most twice for each route, the
        // element's and the script's, whichever of its measure and its
        // drawing the time ran out in.
        if (std::string(row.kind) != "memory")
            EXPECT_LE(outcome.after.ended - outcome.before.ended,
                      std::string(row.kind) == "time" ? 4 : 2)
                << all;
        EXPECT_LT(outcome.after.requests - outcome.before.requests, 12) << all;
        EXPECT_LT(outcome.peak, kCeiling + kSlack) << (outcome.peak >> 20) << " MB";
        ExpectOrdinaryShown(outcome);
        // The same document on a later page has its chance again.
        SvgWorker_SetLimits(limits);
    }
    EXPECT_GT(ran, 0);
}

// A panic in the renderer, and reference chains that overflow its stack.
TEST_F(SvgContainment, ACrashInTheRendererFailsOnlyThePicture) { RunHostile({"crash"}); }

// In a suite of its own, so that the test runner runs it beside the others.
class SvgContainmentLimits : public SvgContainment {};

// One draw of many seconds, and a drawing past the ceiling. The dashed line
// ("heavy") is left to the worker's own test, at the size it is heavy at: the
// renderer's cost for it depends on the size it is drawn at, and at this
// page's sizes a quiet machine draws it within the worker's second.
TEST_F(SvgContainmentLimits, ADrawPastItsTimeOrMemoryFailsOnlyThePicture) {
    RunHostile({"time", "memory"});
}

class SvgContainmentText : public SvgContainment {};

TEST_F(SvgContainmentText, PicturesWhoseTextTookMinutesDrawTheirShapes) {
    options_.scriptMemoryMb = static_cast<int64_t>(kCeiling >> 20);
    auto svg = [](const std::string& body) {
        return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"100\">"
               "<rect x=\"10\" y=\"10\" width=\"50\" height=\"50\" fill=\"#0000c8\"/>" +
               body + "</svg>";
    };
    std::string spans = "<text y=\"80\">", labels, markers;
    for (int i = 0; i < 2000; ++i) {
        spans += "<tspan font-family=\"Font " + std::to_string(i) + "\">ab</tspan>";
        labels += "<text x=\"" + std::to_string(i % 40 * 5) + "\" y=\"" +
                  std::to_string(70 + i / 100) + "\" font-size=\"3\">Q" + std::to_string(i) +
                  "</text>";
    }
    spans += "</text>";
    std::string path = "M0 0";
    for (int i = 1; i <= 2000; ++i)
        path += " L" + std::to_string(i % 200) + " " + std::to_string(60 + i % 40);
    std::string words;
    for (int i = 0; i < 5509; ++i) words += i % 6 == 5 ? ' ' : static_cast<char>('a' + i % 6);
    markers = "<defs><marker id=\"m\"><text font-size=\"3\">" + words.substr(0, 400) +
              "</text></marker><pattern id=\"p\" width=\"20\" height=\"20\" "
              "patternUnits=\"userSpaceOnUse\"><text font-size=\"4\">" + words.substr(0, 400) +
              "</text></pattern></defs><rect x=\"100\" width=\"100\" height=\"100\" "
              "fill=\"url(#p)\"/><path d=\"" + path + "\" fill=\"none\" marker-mid=\"url(#m)\"/>";
    const std::vector<std::pair<const char*, std::string>> rows = {
        {"4,000 characters in 2,000 spans, each its own font", svg(spans)},
        {"a chart of 2,000 labels", svg(labels)},
        {"one text element of 5,509 characters", svg("<text y=\"80\">" + words + "</text>")},
        {"text inside markers and patterns", svg(markers)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.first);
        Outcome outcome = Run(row.second);
        EXPECT_EQ(outcome.lines,
                  (std::vector<std::string>{"scaled hostile 1", "scaled ordinary 1", "alive",
                                            "later"}))
            << outcome.log;
        EXPECT_TRUE(SvgNotes(outcome.log).empty()) << outcome.log;
        EXPECT_EQ(outcome.after.ended, outcome.before.ended) << "no worker ended";
        // The square, in its blue, at the top left of the picture.
        const uint8_t* p = &outcome.shot.pixels[(30 * 240 + 30) * 4];
        EXPECT_EQ(std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]),
                  "0,0,200");
        ExpectOrdinaryShown(outcome);
    }
}

}  // namespace
