// SVG documents on the real engine, run by the headless runner at a budget
// of 1 s: what is done on a picture's document beyond reading its file is
// done in the SVG worker, never in the engine's process. Documents whose
// type declaration cannot be read to its end (markup left open inside it)
// fail as pictures, each told once with why, while the page's timer runs;
// pictures that declare entities, and one that names a picture beside it,
// are drawn with no document read for the renderer in the engine's process;
// an SVG document given as a data: address is told once, with why. Each run
// goes on until what it waits for happened (the run's frames are a cap),
// and the page's timer fires at least once every two budgets of the run's
// clock all through.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "graphics/codec/svg_prepare.h"
#include "graphics/codec/svg_worker_client.h"
#include "platform/base/mem.h"
#include "platform/text/base64.h"
#include "shell/headless/headless_runner.h"
#include "support/fake_clock.h"
#include "support/frame_watch.h"
#include "support/image_compare.h"
#include "support/image_fixtures.h"
#include "support/launcher_harness.h"
#include "support/shell_home.h"

namespace {

constexpr int64_t kBudgetMs = 1000;
// The headless run's clock moves this much a frame: two budgets of it.
constexpr int64_t kFrameMs = 16;
constexpr int64_t kTwoBudgetsInFrames = 2 * kBudgetMs / kFrameMs;
// The most frames a run may take: reached, it did not see what it waits for.
constexpr int kFrameCap = 400000;
// Page code is timed by a clock that moves this much at every look.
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

std::string Svg(const std::string& body, int side = 16) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" "
           "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"" +
           std::to_string(side) + "\" height=\"" + std::to_string(side) + "\">" + body + "</svg>";
}

// A page of images, each a 16 x 16 element showing src (a file of the
// framework when it names no scheme), in rows of fifteen.
std::string Page(const std::vector<std::string>& sources) {
    std::string body;
    for (size_t i = 0; i < sources.size(); ++i) {
        const std::string& src = sources[i];
        body += "<image name=\"p" + std::to_string(i) + "\" rect=\"" +
                std::to_string(i % 15 * 16) + "," + std::to_string(i / 15 * 16) +
                ",16,16\" src=\"" +
                (src.find(':') == std::string::npos ? "ORBITA:\\framework\\" + src : src) +
                "\"/>";
    }
    return "<root><header><script src=\"ORBITA:\\framework\\page.lua\"></script></header>"
           "<body name=\"page\" rect=\"0,0,240,400\">" +
           body + "</body></root>";
}

class SvgDocuments : public ::testing::Test {
protected:
    void SetUp() override { options_.scriptTimeMs = kBudgetMs; }

    struct Outcome {
        bool met = false;
        std::string log;
        testsupport::RgbaImage shot;
        SvgWorkerCounts before, after;
        int64_t ticks = 0;
        int64_t longestTickGap = 0;  // in frames, the end of the run included
    };

    struct Seen {
        SvgWorkerCounts before, now;
        int64_t ticks = 0;
        int64_t unchangedFrames = 0;  // frames since the worker's requests last changed
    };

    // Runs the page vivozi.xml with the files until done holds for settle
    // frames in a row.
    Outcome Run(std::map<std::string, std::string> files,
                const std::function<bool(const Seen&)>& done, int settle) {
        files["page.lua"] = kTicker;
        options_.bundle = testsupport::MakeBundle(dir_, files);
        home_ = "home" + std::to_string(++runs_);
        options_.home = dir_.file(home_);
        dir_.write("input.txt", "tick " + std::to_string(kFrameCap) + "\n");
        options_.script = dir_.file("input.txt");
        const std::string ticks = dir_.file(home_ + "/Documents/File/module/ticks.txt");
        const std::string shot = dir_.file(home_ + "-end.png");

        Outcome outcome;
        Seen seen;
        outcome.before = seen.before = SvgWorker_GetCounts();
        int64_t frame = 0, lastTickFrame = 0, lastRequests = seen.before.requests;
        HeadlessReport run;
        std::string error;
        {
            testsupport::FakeClock clock;
            clock.stepPerRead(kStepUs);
            testsupport::FrameWatch watch(
                [&] {
                    ++frame;
                    seen.now = SvgWorker_GetCounts();
                    seen.unchangedFrames =
                        seen.now.requests == lastRequests ? seen.unchangedFrames + 1 : 0;
                    lastRequests = seen.now.requests;
                    const int64_t now = FileBytes(ticks) / 2;
                    if (now > seen.ticks) {
                        outcome.longestTickGap =
                            std::max(outcome.longestTickGap, frame - lastTickFrame);
                        seen.ticks = now;
                        lastTickFrame = frame;
                    }
                    return done(seen) && seen.ticks > 0;
                },
                settle, shot);
            EXPECT_EQ(Headless_Run(options_, &run, &error), 0) << error;
            outcome.met = watch.met();
        }
        outcome.after = SvgWorker_GetCounts();
        outcome.ticks = seen.ticks;
        outcome.longestTickGap = std::max(outcome.longestTickGap, frame - lastTickFrame);
        const std::string log = home_ + "/Documents/File/module/Vestrel.log";
        outcome.log = dir_.exists(log) ? dir_.read(log) : std::string();
        if (outcome.met) {
            std::string shotError;
            EXPECT_TRUE(testsupport::LoadPngRgba(shot, &outcome.shot, &shotError)) << shotError;
        }
        return outcome;
    }

    // Settled: the worker was asked, has nothing left, and was asked
    // nothing more for a frame.
    static bool Settled(const Seen& s) {
        return s.now.requests > s.before.requests && s.now.waiting == 0 && s.unchangedFrames > 0;
    }

    static void ExpectTimerRan(const Outcome& o) {
        EXPECT_TRUE(o.met) << "what the run waited for did not happen";
        EXPECT_GT(o.ticks, 0);
        EXPECT_LE(o.longestTickGap, kTwoBudgetsInFrames) << "frames without the page's timer";
    }

    // The log's lines that name what (a file of the framework, or a text).
    static std::vector<std::string> NotesOf(const std::string& log, const std::string& what) {
        std::vector<std::string> notes;
        for (const std::string& line : testsupport::TextLines(log))
            if (line.find(what) != std::string::npos) notes.push_back(line);
        return notes;
    }

    static std::string Pixel(const testsupport::RgbaImage& shot, int x, int y) {
        if (x >= shot.width || y >= shot.height) return "outside";
        const uint8_t* p = &shot.pixels[(static_cast<size_t>(y) * shot.width + x) * 4];
        return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
    }
    // The middle of the i-th picture of Page.
    static std::string PictureAt(const testsupport::RgbaImage& shot, int i) {
        return Pixel(shot, i % 15 * 16 + 8, i / 15 * 16 + 8);
    }

    int runs_ = 0;
    std::string home_;
    testsupport::ShellHome shell_;
    testsupport::TempRoot dir_;
    LauncherOptions options_ = testsupport::HeadlessOptions(dir_, 240, 400);
};

// Documents whose type declaration holds markup left open inside a
// notation or an element declaration (which the reading of the
// declarations ends at its first ">"), or left open at its end: each fails
// as a picture, told once as no XML document, asked of the worker once,
// while the page's timer runs and an ordinary picture beside them is drawn.
TEST_F(SvgDocuments, ATypeDeclarationLeftOpenFailsAsAPicture) {
    const std::string square = Svg("<rect width=\"16\" height=\"16\" fill=\"#00c800\"/>");
    // 106 bytes: the picture that stopped the engine for good.
    const std::string stopped = "<!DOCTYPE svg [ <!NOTATION n <!-- > <? -->]><svg xmlns=\"http://"
                                "www.w3.org/2000/svg\" width=\"8\" height=\"8\"/>";
    ASSERT_EQ(stopped.size(), 106u);
    const std::vector<std::pair<std::string, std::string>> open = {
        {"instruction.svg", stopped},
        {"comment.svg", "<!DOCTYPE svg [  <!NOTATION n <? > <!-- ?>]>" + square},
        {"element.svg", "<!DOCTYPE svg [ <!ELEMENT e <!-- > <? -->]>" + square},
        {"open-comment.svg", "<!DOCTYPE svg [ <!-- never closed ]>" + square},
        {"open-instruction.svg", "<!DOCTYPE svg [ <?pi never closed ]>" + square},
    };
    std::map<std::string, std::string> files{{"ordinary.svg", square}};
    std::vector<std::string> sources;
    for (const auto& file : open) {
        files[file.first] = file.second;
        sources.push_back(file.first);
    }
    sources.push_back("ordinary.svg");
    files["vivozi.xml"] = Page(sources);
    const Outcome o = Run(files, Settled, 30);
    ExpectTimerRan(o);
    for (const auto& file : open) {
        SCOPED_TRACE(file.first);
        const std::vector<std::string> notes =
            NotesOf(o.log, "ORBITA:\\framework\\" + file.first + ": ");
        ASSERT_EQ(notes.size(), 1u) << o.log;
        EXPECT_NE(notes[0].find("the SVG document cannot be drawn: it is not an XML document"),
                  std::string::npos)
            << notes[0];
    }
    // A measure of each, then the ordinary picture's measure and drawing;
    // no worker ended.
    EXPECT_EQ(o.after.requests - o.before.requests, static_cast<int64_t>(open.size()) + 2);
    EXPECT_EQ(o.after.ended, o.before.ended);
    EXPECT_EQ(PictureAt(o.shot, static_cast<int>(open.size())), "0,200,0");
}

// A page of pictures that declare entities (one multiplying what another
// expands to), and one that names a picture beside it: each is drawn, and
// the engine's process read no document for the renderer while it drew
// them: the worker did.
TEST_F(SvgDocuments, TheEnginesProcessPreparesNoDocument) {
    std::string subset = "<!DOCTYPE svg [<!ENTITY green \"#00c800\"><!ENTITY dot \"<rect "
                         "width='1' height='1' fill='&green;'/>\">";
    subset += "<!ENTITY row \"";
    for (int i = 0; i < 16; ++i) subset += "&dot;";
    subset += "\">]>";
    std::map<std::string, std::string> files;
    std::vector<std::string> sources;
    constexpr int kDeclaring = 40;
    for (int i = 0; i < kDeclaring; ++i) {
        const std::string name = "e" + std::to_string(i) + ".svg";
        files[name] = subset + Svg("<desc>" + std::to_string(i) +
                                   "</desc>&row;<rect width=\"16\" height=\"16\" "
                                   "fill=\"&green;\"/>");
        sources.push_back(name);
    }
    files["dot.png"] = testsupport::EncodeSolidPng(4, 4, 0, 0, 200);
    files["named.svg"] =
        Svg("<image width=\"16\" height=\"16\" xlink:href=\"dot.png\" "
            "preserveAspectRatio=\"none\"/>");
    sources.push_back("named.svg");
    files["vivozi.xml"] = Page(sources);
    const int64_t before = SvgPrepare_ReadsInThisProcess();
    const Outcome o = Run(files, Settled, 10);
    ExpectTimerRan(o);
    EXPECT_EQ(SvgPrepare_ReadsInThisProcess(), before)
        << "documents were read for the renderer in the engine's process";
    for (int i = 0; i < kDeclaring; ++i) EXPECT_EQ(PictureAt(o.shot, i), "0,200,0") << i;
    EXPECT_EQ(PictureAt(o.shot, kDeclaring), "0,0,200");
    // The named picture took two requests for its measure and two for its
    // drawing: the first of each answered with what it names (the pictures
    // read for a request go with its answer).
    EXPECT_EQ(o.after.requests - o.before.requests, 2 * kDeclaring + 4);
    EXPECT_TRUE(NotesOf(o.log, "SVG").empty()) << o.log;
}

// An SVG document given as a data: address is not one the engine reads
// (SVG pictures are read from files of their own): it is told once, with
// that reason, never as missing, however often the page is drawn again.
TEST_F(SvgDocuments, AnSvgDocumentGivenAsADataAddressIsToldOnce) {
    const std::string square = Svg("<rect width=\"16\" height=\"16\" fill=\"#00c800\"/>");
    MemPtr<char> encoded(Base64_Encode(square.data(), static_cast<int64_t>(square.size())));
    ASSERT_NE(encoded, nullptr);
    const std::string address = std::string("data:image/svg+xml;base64,") + encoded.get();
    std::map<std::string, std::string> files{{"vivozi.xml", Page({address})}};
    // Drawn again at each of some ten ticks.
    const Outcome o = Run(files, [](const Seen& s) { return s.ticks >= 10; }, 1);
    ExpectTimerRan(o);
    const std::vector<std::string> notes = NotesOf(o.log, "<image name=\"p0\">");
    ASSERT_EQ(notes.size(), 1u) << o.log;
    EXPECT_NE(notes[0].find("] data:image/svg+xml;base64,...: the picture of <image name=\"p0\"> "
                            "cannot be decoded: an SVG picture is read from a file of its own "
                            "(.svg), not from a data: address"),
              std::string::npos)
        << notes[0];
    EXPECT_EQ(o.log.find("is missing"), std::string::npos) << o.log;
}

}  // namespace
