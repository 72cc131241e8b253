// Handlers that read "src_size" of many SVG pictures the worker has to
// measure, on the real engine run by the headless runner: the reads wait
// for the measures only while the handler keeps a share of its budget, then
// answer 0x0 at once, and the handler runs to its end; a size once measured
// is answered without the worker.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "graphics/codec/svg_worker_client.h"
#include "shell/headless/headless_runner.h"
#include "support/fake_clock.h"
#include "support/frame_watch.h"
#include "support/launcher_harness.h"
#include "support/shell_home.h"

namespace {

constexpr int kDocuments = 100;
// The first document is light, so that its measure is waited for however
// busy the machine is; the others are heavy, so that the worker takes long
// for them all.
constexpr int kFirstCircles = 10;
constexpr int kCircles = 3000;
// The budget is measured on a clock that moves kStepUs at every look of the
// engine's thread, so what the handler may do in it is counted in looks,
// not in the machine's time: each native call looks once, a read that
// answers at once after the wait three times, and a read that waits looks
// twice a slice of at least 4 ms of waiting. The handler's calls before its
// first read take some 100 looks, the reads after the wait and the report
// some 280: the half of the budget kept holds them. The half the reads may
// wait holds some 135 slices, many times what the running worker takes for
// the first document. A read that waited until the budget is spent would
// wait some 330 slices (1.3 s or more), while the worker takes 3 s or more
// for the other documents (here, more on a busy machine): the handler would
// be cut.
constexpr int64_t kStepUs = 1000;
constexpr int64_t kBudgetMs = 760;

// A document whose root gives its size in millimetres (so that only the
// worker's measure tells it in pixels), with kCircles translucent circles;
// i makes each one a document of its own.
std::string HeavyDocument(int i) {
    std::string circles;
    uint32_t x = static_cast<uint32_t>(i) * 2654435761u + 7;
    for (int k = 0; k < (i == 1 ? kFirstCircles : kCircles); ++k) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        circles += "<circle cx=\"" + std::to_string(x % 500) + "\" cy=\"" +
                   std::to_string((x >> 9) % 500) + "\" r=\"" + std::to_string(5 + (x >> 18) % 40) +
                   "\" fill=\"#" + std::to_string(100000 + (x >> 7) % 800000) +
                   "\" fill-opacity=\"0.4\"/>";
    }
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"50mm\" height=\"40mm\" "
           "viewBox=\"0 0 500 400\"><!-- " +
           std::to_string(i) + " -->" + circles + "</svg>";
}

// A document the worker measures at once: read first, so that the worker
// runs and answers before the timed reads begin.
const char kWarmDocument[] =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"5mm\" height=\"4mm\" viewBox=\"0 0 50 "
    "40\"><rect width=\"50\" height=\"40\" fill=\"#336699\"/></svg>";

// Once the size of the first picture is known (asked again each frame, the
// images made meanwhile), one handler sets each image its document (a file
// of the application's folder) and reads every picture's size, then writes
// what it read and "end".
const char kScript[] = R"LUA(
function Start()
  warm = CreateSprite("image", GetCurScene())
  SetSpriteRect(warm, 0, 300, 24, 24)
  SetSpriteProperty(warm, "style", "autosize")
  SetSpriteImageUrl(warm, "MODULE:\\warm.svg")
  es = {}
  for i = 1, 100 do
    local e = CreateSprite("image", GetCurScene())
    SetSpriteRect(e, (i - 1) % 10 * 24, math.floor((i - 1) / 10) * 24, 24, 24)
    SetSpriteProperty(e, "style", "autosize")
    es[i] = e
  end
  SetTimer(2, 10, "Warm")
end
function Warm()
  if GetSpriteProperty(warm, "src_size") > 0 then
    SetTimer(3, 10, "Go")
  else
    SetTimer(2, 10, "Warm")
  end
end
function Go()
  for i = 1, 100 do SetSpriteImageUrl(es[i], "MODULE:\\c" .. i .. ".svg") end
  local sizes = {}
  for i = 1, 100 do
    local w, h = GetSpriteProperty(es[i], "src_size")
    sizes[i] = w .. "x" .. h .. "\n"
  end
  local f = io.open("MODULE:\\report.txt", "w")
  f:write(table.concat(sizes), "end\n")
  f:close()
end
SetTimer(1, 10, "Start")
)LUA";

class PictureSizeWait : public ::testing::Test {
protected:
    PictureSizeWait() {
        const std::map<std::string, std::string> files{
            {"vivozi.xml",
             "<root><header><script src=\"ORBITA:\\framework\\page.lua\"></script></header>"
             "<body name=\"page\" rect=\"0,0,240,400\"></body></root>"},
            {"page.lua", kScript}};
        for (int i = 1; i <= kDocuments; ++i) documents_.push_back(HeavyDocument(i));
        options_.bundle = testsupport::MakeBundle(dir_, files);
        options_.scriptMemoryMb = 256;
        options_.network = 0;
        // A cap: the run ends two frames after the handler wrote "end".
        dir_.write("input.txt", "tick 200\n");
        options_.script = dir_.file("input.txt");
    }

    // What the handler wrote, a line each, at a budget of kBudgetMs on the
    // clock that moves at every look.
    std::vector<std::string> Run() {
        home_ = "home" + std::to_string(++runs_);
        options_.home = dir_.file(home_);
        options_.scriptTimeMs = kBudgetMs;
        const std::string module = home_ + "/Documents/File/module/";
        const std::string path = module + "report.txt";
        HeadlessReport report;
        std::string error;
        {
            testsupport::FakeClock clock;
            clock.stepPerRead(kStepUs);
            // The documents are written before the first frame, the page's
            // first handler runs in the second.
            bool written = false;
            testsupport::FrameWatch watch([&] {
                if (!written) {
                    dir_.write(module + "warm.svg", kWarmDocument);
                    for (int i = 0; i < kDocuments; ++i)
                        dir_.write(module + "c" + std::to_string(i + 1) + ".svg", documents_[i]);
                    written = true;
                }
                return dir_.exists(path) && dir_.read(path).find("end\n") != std::string::npos;
            });
            EXPECT_EQ(Headless_Run(options_, &report, &error), 0) << error;
        }
        return testsupport::TextLines(dir_.exists(path) ? dir_.read(path) : std::string());
    }

    std::vector<std::string> documents_;
    int runs_ = 0;
    std::string home_;
    testsupport::ShellHome shell_;
    testsupport::TempRoot dir_;
    LauncherOptions options_ = testsupport::HeadlessOptions(dir_, 240, 400);
};

// The handler runs to its end; the first picture's size is waited for, and
// every read answers the size the picture is drawn at or 0x0. Before, each
// read waited until the handler's whole budget was spent, and the handler
// was cut at its next instruction.
TEST_F(PictureSizeWait, AHandlerReadingTheSizesOfManyMeasuredPicturesRunsToItsEnd) {
    const std::vector<std::string> lines = Run();
    ASSERT_EQ(lines.size(), static_cast<size_t>(kDocuments) + 1) << "the handler was cut";
    EXPECT_EQ(lines.back(), "end");
    EXPECT_EQ(lines.front(), "24x24") << "the first size was not waited for";
    for (int i = 0; i < kDocuments; ++i)
        EXPECT_TRUE(lines[i] == "24x24" || lines[i] == "0x0") << i << ": " << lines[i];
}

// A page that reads the size of 500 hidden SVG pictures whose roots give no
// size in pixels, at every tick: the picture cache (80 entries) lets most of
// them go between two reads, and once each was measured, a round of reads
// asks the workers nothing (a measured picture's size is kept with its
// document, apart from its pixels). Before, each read of a picture the
// cache had let go read its document again and asked for its measure and
// its drawing.
TEST(PictureSizeKept, ReadingTheSizesOfManyMeasuredPicturesAsksTheWorkersNothing) {
    constexpr int kPictures = 500;
    testsupport::ShellHome shell;
    testsupport::TempRoot dir;
    const char script[] = R"LUA(
function Start()
  es = {}
  for i = 1, 500 do
    local e = CreateSprite("image", GetCurScene())
    SetSpriteRect(e, 0, 0, 24, 24)
    SetSpriteVisible(e, 0)
    SetSpriteImageUrl(e, "MODULE:\\p" .. i .. ".svg")
    es[i] = e
  end
  SetTimer(2, 100, "Read")
end
function Read()
  local known = 0
  for i = 1, 500 do
    local w, h = GetSpriteProperty(es[i], "src_size")
    if w > 0 and h > 0 then known = known + 1 end
  end
  local f = io.open("MODULE:\\report.txt", "a")
  f:write(known, "\n")
  f:close()
  SetTimer(2, 100, "Read")
end
SetTimer(1, 10, "Start")
)LUA";
    LauncherOptions options = testsupport::HeadlessOptions(dir, 240, 400);
    options.bundle = testsupport::MakeBundle(
        dir, {{"vivozi.xml",
               "<root><header><script src=\"ORBITA:\\framework\\page.lua\"></script></header>"
               "<body name=\"page\" rect=\"0,0,240,400\"></body></root>"},
              {"page.lua", script}});
    dir.write("input.txt", "tick 3000\n");
    options.script = dir.file("input.txt");
    const std::string module = "home/Documents/File/module/";
    bool written = false;
    size_t measuredAt = 0;  // the rounds read when every size was known
    int64_t requestsThen = 0, requestsLater = 0;
    HeadlessReport report;
    std::string error;
    testsupport::FrameWatch watch([&] {
        if (!written) {
            for (int i = 1; i <= kPictures; ++i)
                dir.write(module + "p" + std::to_string(i) + ".svg",
                          "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"6mm\" "
                          "height=\"4mm\" viewBox=\"0 0 60 40\"><!-- " + std::to_string(i) +
                              " --><rect width=\"60\" height=\"40\" fill=\"#336699\"/></svg>");
            written = true;
        }
        const std::vector<std::string> rounds = testsupport::TextLines(
            dir.exists(module + "report.txt") ? dir.read(module + "report.txt") : "");
        const SvgWorkerCounts counts = SvgWorker_GetCounts();
        if (!measuredAt) {
            if (rounds.empty() || rounds.back() != std::to_string(kPictures) || counts.waiting)
                return false;
            measuredAt = rounds.size();
            requestsThen = counts.requests;
            return false;
        }
        requestsLater = counts.requests;
        // Three rounds more, each of every size.
        return rounds.size() >= measuredAt + 3;
    }, 1);
    EXPECT_EQ(Headless_Run(options, &report, &error), 0) << error;
    ASSERT_TRUE(watch.met()) << "the sizes were not all known";
    const std::vector<std::string> rounds =
        testsupport::TextLines(dir.read(module + "report.txt"));
    for (size_t i = measuredAt; i < rounds.size(); ++i)
        EXPECT_EQ(rounds[i], std::to_string(kPictures)) << "round " << i;
    EXPECT_EQ(requestsLater, requestsThen)
        << "three rounds of reads asked the workers " << requestsLater - requestsThen
        << " times";
}

}  // namespace
