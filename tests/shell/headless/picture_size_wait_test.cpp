// A handler that reads "src_size" of many SVG pictures the worker has to
// measure, on the real engine run by the headless runner: the reads wait
// for the measures only while the handler keeps a share of its budget, then
// answer 0x0 at once, and the handler runs to its end.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "shell/headless/headless_runner.h"
#include "support/frame_watch.h"
#include "support/launcher_harness.h"
#include "support/shell_home.h"

namespace {

constexpr int kDocuments = 100;
constexpr int kCircles = 1500;
// The worker measures the hundred documents in some 3 to 4.5 s here, so a
// read that waits until the budget is spent cuts the handler; opening them
// in the engine takes some 0.2 s, which fits several times in the half of
// the budget the handler keeps, on a busy machine too.
constexpr int64_t kBudgetMs = 2000;

// A document whose root gives its size in millimetres (so that only the
// worker's measure tells it in pixels), with kCircles translucent circles;
// i makes each one a document of its own.
std::string HeavyDocument(int i) {
    std::string circles;
    uint32_t x = static_cast<uint32_t>(i) * 2654435761u + 7;
    for (int k = 0; k < kCircles; ++k) {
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

// One handler makes the images, sets each its document (a file of the
// application's folder) and reads every picture's size, then writes what it
// read and "end".
const char kScript[] = R"LUA(
function Go()
  local es, sizes = {}, {}
  for i = 1, 100 do
    local e = CreateSprite("image", GetCurScene())
    SetSpriteRect(e, (i - 1) % 10 * 24, math.floor((i - 1) / 10) * 24, 24, 24)
    SetSpriteProperty(e, "style", "autosize")
    SetSpriteImageUrl(e, "MODULE:\\c" .. i .. ".svg")
    es[i] = e
  end
  for i = 1, 100 do
    local w, h = GetSpriteProperty(es[i], "src_size")
    sizes[i] = w .. "x" .. h
  end
  local f = io.open("MODULE:\\report.txt", "w")
  for i = 1, 100 do f:write(sizes[i], "\n") end
  f:write("end\n")
  f:close()
end
SetTimer(1, 10, "Go")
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
        dir_.write("input.txt", "tick 20\n");
        options_.script = dir_.file("input.txt");
    }

    // What the handler wrote, a line each, at a budget of kBudgetMs.
    std::vector<std::string> Run() {
        home_ = "home" + std::to_string(++runs_);
        options_.home = dir_.file(home_);
        options_.scriptTimeMs = kBudgetMs;
        HeadlessReport report;
        std::string error;
        {
            // The documents are written before the first frame, the page's
            // handler runs in the second.
            bool written = false;
            testsupport::FrameWatch watch([&] {
                for (int i = 0; !written && i < kDocuments; ++i)
                    dir_.write(home_ + "/Documents/File/module/c" + std::to_string(i + 1) + ".svg",
                               documents_[i]);
                written = true;
                return false;
            });
            EXPECT_EQ(Headless_Run(options_, &report, &error), 0) << error;
        }
        const std::string path = home_ + "/Documents/File/module/report.txt";
        return testsupport::TextLines(dir_.exists(path) ? dir_.read(path) : std::string());
    }

    std::vector<std::string> documents_;
    int runs_ = 0;
    std::string home_;
    testsupport::ShellHome shell_;
    testsupport::TempRoot dir_;
    LauncherOptions options_ = testsupport::HeadlessOptions(dir_, 240, 400);
};

// On the machine's clock (the budget's own): the handler runs to its end;
// the first picture's size is waited for, and every read answers the size
// the picture is drawn at or 0x0. Before, each read waited until the
// handler's whole budget was spent, and the handler was cut at its next
// instruction (after some thirty reads at a budget of 1 s; nothing after
// the loop ran at 3 s).
TEST_F(PictureSizeWait, AHandlerReadingTheSizesOfManyMeasuredPicturesRunsToItsEnd) {
    const std::vector<std::string> lines = Run();
    ASSERT_EQ(lines.size(), static_cast<size_t>(kDocuments) + 1) << "the handler was cut";
    EXPECT_EQ(lines.back(), "end");
    EXPECT_EQ(lines.front(), "24x24") << "the first size was not waited for";
    for (int i = 0; i < kDocuments; ++i)
        EXPECT_TRUE(lines[i] == "24x24" || lines[i] == "0x0") << i << ": " << lines[i];
}

}  // namespace
