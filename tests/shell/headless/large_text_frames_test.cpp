// A page of forty labels, each 200 letters at 4096 pixels in a box of
// 480 x 100, moved by its 100 ms timer: every frame's text work is what the
// boxes show (a few rows of a line tens of megapixels large), GL keeps each
// label's part from frame to frame instead of making its picture again, the
// timer fires on time throughout, the process stays within the ceiling,
// and GL and the software device show the same picture. Run on the real
// engine by the headless runner, on both devices, with a page budget of 1 s.
// And a label of a million characters scrolled every frame costs each frame
// what a short label's does.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/threads/hook.h"
#include "shell/bridge/objc_font.h"
#include "shell/headless/headless_runner.h"
#include "shell/start/launcher.h"
#include "support/fake_clock.h"
#include "support/image_compare.h"
#include "support/launcher_harness.h"
#include "support/native_memory.h"
#include "support/shell_home.h"
#include "support/test_fonts.h"

namespace {

constexpr int kEventFrame = 13;
constexpr int kScreenW = 480, kScreenH = 800;
constexpr int kLabels = 40;
constexpr int64_t kBudgetMs = 1000;
constexpr int64_t kCeilingMb = 32;
constexpr uint64_t kCeiling = uint64_t{kCeilingMb} << 20;
// What a run may hold beyond a run of ordinary labels and the ceiling:
// allocator slack, the interpreter's garbage between collections.
constexpr uint64_t kSlack = uint64_t{8} << 20;
constexpr int kFrames = 90;

// Each label's box is 480 x 100; they are stacked 20 pixels apart, so every
// one of them shows.
std::string Page(int fontSize) {
    std::string labels;
    for (int i = 0; i < kLabels; ++i) {
        std::string text;
        for (int c = 0; c < 200; ++c) text += static_cast<char>('A' + (i + c) % 26);
        labels += "<label rect=\"0," + std::to_string(i * 20) + ",480,100\" font-size=\"" +
                  std::to_string(fontSize) + "\" v-align=\"center\" color=\"#ffffff\" text=\"" +
                  text + "\"/>";
    }
    return "<root><header><script src=\"ORBITA:\\framework\\page.lua\"></script></header>"
           "<body name=\"page\" rect=\"0,0,480,800\">" + labels + "</body></root>";
}

// The timer moves the labels a pixel down and up again, so that every
// firing has them drawn again, and writes the page's clock at each firing.
// It is armed again first, so that no cut of a call ends the chain.
const char kScript[] = R"LUA(
n = 0
function Tick()
  SetTimer(1, 100, "Tick")
  n = n + 1
  local f = io.open("MODULE:\\ticks.txt", "a")
  f:write(GetTickTime(), "\n")
  f:close()
  local root = GetCurScene()
  for i = 0, 39 do SetSpriteRect(GetChildSprite(root, i), 0, i * 20 + n % 2, 480, 100) end
end
SetTimer(1, 100, "Tick")
)LUA";

// The pixels of a shot lit by text (white on black).
int64_t LitPixels(const testsupport::RgbaImage& shot) {
    int64_t lit = 0;
    for (size_t i = 0; i < shot.pixels.size(); i += 4) lit += shot.pixels[i] > 128;
    return lit;
}

// The GL device's shot and the software device's show the same picture.
bool DevicesAgree(const testsupport::RgbaImage& gl, const testsupport::RgbaImage& soft) {
    return testsupport::ImagesMatch(gl.pixels.data(), kScreenW * 4, soft.pixels.data(),
                                    kScreenW * 4, kScreenW, kScreenH, 2);
}

// The text work of each frame, read on the engine's thread as the next
// frame begins.
struct FrameWork {
    ShellTextWork last{};
    std::vector<ShellTextWork> frames;

    static int OnEvent(void* user, int code, int64_t, int64_t) {
        if (code != kEventFrame) return 0;
        auto* self = static_cast<FrameWork*>(user);
        const ShellTextWork now = objC_TextWork();
        self->frames.push_back({now.pixelsRasterised - self->last.pixelsRasterised,
                                now.glyphsLoaded - self->last.glyphsLoaded,
                                now.unitsLaidOut - self->last.unitsLaidOut});
        self->last = now;
        return 0;
    }
};

class LargeTextFrames : public ::testing::Test {
protected:
    struct Outcome {
        HeadlessReport report;
        std::vector<int64_t> ticks;  // the page's clock at each firing
        std::vector<ShellTextWork> frames;
        uint64_t peak = 0;
        testsupport::RgbaImage shot;
    };

    Outcome Run(LauncherDevice device, int fontSize) {
        const std::string name = std::to_string(++runs_);
        LauncherOptions options = testsupport::HeadlessOptions(dir_, kScreenW, kScreenH);
        options.bundle =
            testsupport::MakeBundle(dir_, {{"vivozi.xml", Page(fontSize)}, {"page.lua", kScript}});
        options.home = dir_.file("home" + name);
        options.screenshots = dir_.file("shots" + name);
        options.shotFrames = {kFrames};
        options.frames = kFrames;
        options.device = device;
        options.scriptTimeMs = kBudgetMs;
        options.scriptMemoryMb = kCeilingMb;

        Outcome outcome;
        FrameWork work;
        work.last = objC_TextWork();
        HookEntry* hook = Hook_AddEvent(1000, FrameWork::OnEvent, &work);
        EXPECT_NE(hook, nullptr);
        testsupport::PeakSampler peak;
        std::string error;
        EXPECT_EQ(Headless_Run(options, &outcome.report, &error), 0) << error;
        outcome.peak = peak.Stop();
        Hook_RemoveEvent(hook);
        outcome.frames = work.frames;

        const std::string ticks = "home" + name + "/Documents/File/module/ticks.txt";
        for (const std::string& line :
             testsupport::TextLines(dir_.exists(ticks) ? dir_.read(ticks) : std::string()))
            if (!line.empty()) outcome.ticks.push_back(std::stoll(line));
        std::string shotError;
        EXPECT_TRUE(testsupport::LoadPngRgba(
            options.screenshots + "/" + Launcher_FrameShotName(kFrames), &outcome.shot, &shotError))
            << shotError;
        return outcome;
    }

    int runs_ = 0;
    testsupport::ScopedTestFonts fonts_;
    testsupport::ShellHome shell_;
    testsupport::TempRoot dir_;
};

TEST_F(LargeTextFrames, FortyLabelsAt4096PixelsPaintAtAnOrdinaryRateWithinTheCeiling) {
    const uint64_t screen = uint64_t{kScreenW} * kScreenH;

    struct Row {
        const char* name;
        LauncherDevice device;
        bool cached;  // a device that keeps the labels' pictures
    };
    std::vector<testsupport::RgbaImage> shots;
    for (const Row& row : {Row{"GL", LauncherDevice::kGL, true},
                           Row{"software", LauncherDevice::kSoftware, false}}) {
        // The same page in an ordinary size: what the engine and the
        // device hold anyway.
        const Outcome quiet = Run(row.device, 20);
        ASSERT_EQ(quiet.report.frames, kFrames) << row.name;
        const Outcome run = Run(row.device, 4096);
        ASSERT_EQ(run.report.frames, kFrames) << row.name;

        // The timer fires on the page's clock at least once every two
        // budgets, from the start of the run to its end (the run's clock
        // moves 16 ms a frame).
        ASSERT_FALSE(run.ticks.empty()) << row.name;
        const int64_t runMs = kFrames * 16;
        EXPECT_GE(static_cast<int64_t>(run.ticks.size()), runMs / 112 - 1) << row.name;
        for (size_t i = 1; i < run.ticks.size(); ++i)
            EXPECT_LE(run.ticks[i] - run.ticks[i - 1], 2 * kBudgetMs) << row.name << " tick " << i;

        // What each frame did for its text is what the labels' boxes show,
        // a part's grid around each included: never the megapixels of whole
        // pictures. Of each line of 200 letters only those near its box are
        // loaded from the font.
        uint64_t mostPixels = 0, mostGlyphs = 0, later = 0;
        for (size_t f = 0; f < run.frames.size(); ++f) {
            mostPixels = std::max(mostPixels, run.frames[f].pixelsRasterised);
            mostGlyphs = std::max(mostGlyphs, run.frames[f].glyphsLoaded);
            if (f >= 4) later += run.frames[f].pixelsRasterised;
        }
        EXPECT_LE(mostPixels, 16 * screen) << row.name;
        EXPECT_LE(mostGlyphs, uint64_t{kLabels} * 8) << row.name;
        EXPECT_GT(mostPixels, 0u) << row.name;
        // GL keeps each label's part: once they are drawn, the frames that
        // move the labels make no picture again.
        if (row.cached) EXPECT_EQ(later, 0u) << row.name;

        EXPECT_LT(run.peak, quiet.peak + kCeiling + kSlack)
            << row.name << ": peak " << (run.peak >> 20) << " MB, quiet " << (quiet.peak >> 20)
            << " MB";
        shots.push_back(run.shot);
    }

    // Both devices show the same picture, and the letters show in it.
    ASSERT_EQ(shots.size(), 2u);
    ASSERT_EQ(shots[0].width, kScreenW);
    ASSERT_EQ(shots[1].width, kScreenW);
    EXPECT_TRUE(DevicesAgree(shots[0], shots[1]));
    EXPECT_GT(LitPixels(shots[1]), int64_t{kScreenW} * 20);
}

// A label of a million characters scrolled 37 pixels left every frame
// costs each frame what the part of it that shows costs: its frames are
// measured on a clock of the engine thread's CPU time (what the page's
// os.clock reads), and the gaps between its timer's firings, one a frame,
// stay within those of a label of four thousand characters scrolled beside
// it, on both devices. What shows of the two labels is the same. So does a
// label scrolled on from far along its line, whose frames lay out a few
// pieces of the line each, not what lies before what shows.
class LongLabelFrames : public ::testing::Test {
protected:
    struct Outcome {
        HeadlessReport report;
        std::vector<int64_t> gaps;  // ms of the work clock between firings
        std::vector<uint64_t> units;  // units of text laid out in each frame
        testsupport::RgbaImage shot;
    };

    static constexpr int kScrollFrames = 60;

    // The units of text the shell laid out in each frame, read on the
    // engine's thread as the next frame begins.
    struct FrameUnits {
        uint64_t last = 0;
        std::vector<uint64_t> frames;

        static int OnEvent(void* user, int code, int64_t, int64_t) {
            if (code != kEventFrame) return 0;
            auto* self = static_cast<FrameUnits*>(user);
            const uint64_t now = objC_TextWork().unitsLaidOut;
            self->frames.push_back(now - self->last);
            self->last = now;
            return 0;
        }
    };

    // The label starts `start` pixels along (its text's start that far left).
    Outcome Run(LauncherDevice device, int64_t units, int64_t start = 0,
                int frames = kScrollFrames) {
        const std::string name = std::to_string(++runs_);
        // The label is as wide as either text; its text is set by the page.
        const std::string page =
            "<root><header><script src=\"ORBITA:\\framework\\page.lua\"></script></header>"
            "<body name=\"page\" rect=\"0,0,480,800\"><label rect=\"0,100,8000000,40\" "
            "font-size=\"20\" color=\"#ffffff\" text=\"x\"/></body></root>";
        const std::string script = "units = " + std::to_string(units) +
                                   "\nstart = " + std::to_string(start) + R"LUA(
n = 0
function Scroll()
  SetTimer(1, 16, "Scroll")
  if n == 0 then
    label = GetChildSprite(GetCurScene(), 0)
    local line = string.rep("Scrolling text, AV Wa To. ", units / 26 + 1)
    SetSpriteLabelText(label, string.sub(line, 1, units))
  end
  n = n + 1
  SetSpriteRect(label, -start - 37 * n, 100, 8000000, 40)
  local f = io.open("MODULE:\\work.txt", "a")
  f:write(math.floor(os.clock() * 1000 + 0.5), "\n")
  f:close()
end
SetTimer(1, 16, "Scroll")
)LUA";
        LauncherOptions options = testsupport::HeadlessOptions(dir_, kScreenW, kScreenH);
        options.bundle = testsupport::MakeBundle(dir_, {{"vivozi.xml", page}, {"page.lua", script}});
        options.home = dir_.file("home" + name);
        options.screenshots = dir_.file("shots" + name);
        options.shotFrames = {frames};
        options.frames = frames;
        options.device = device;

        Outcome outcome;
        std::string error;
        FrameUnits laidOut;
        laidOut.last = objC_TextWork().unitsLaidOut;
        HookEntry* hook = Hook_AddEvent(1000, FrameUnits::OnEvent, &laidOut);
        EXPECT_NE(hook, nullptr);
        {
            testsupport::FakeClock clock;
            clock.followCpuTime();
            EXPECT_EQ(Headless_Run(options, &outcome.report, &error), 0) << error;
        }
        Hook_RemoveEvent(hook);
        outcome.units = laidOut.frames;
        const std::string work = "home" + name + "/Documents/File/module/work.txt";
        std::vector<int64_t> stamps;
        for (const std::string& line :
             testsupport::TextLines(dir_.exists(work) ? dir_.read(work) : std::string()))
            if (!line.empty()) stamps.push_back(std::stoll(line));
        // The first firings share their frames with the page's start, the
        // last with the run's screenshot and end.
        for (size_t i = 4; i + 1 < stamps.size(); ++i)
            outcome.gaps.push_back(stamps[i] - stamps[i - 1]);
        std::string shotError;
        EXPECT_TRUE(testsupport::LoadPngRgba(options.screenshots + "/" +
                                                 Launcher_FrameShotName(frames),
                                             &outcome.shot, &shotError))
            << shotError;
        return outcome;
    }

    static int64_t Most(const std::vector<int64_t>& gaps) {
        return gaps.empty() ? 0 : *std::max_element(gaps.begin(), gaps.end());
    }
    // The gap that share of all the gaps stay within.
    static int64_t Share(std::vector<int64_t> gaps, double share) {
        if (gaps.empty()) return 0;
        std::sort(gaps.begin(), gaps.end());
        const auto at = static_cast<size_t>(share * static_cast<double>(gaps.size() - 1));
        return gaps[at];
    }
    static int64_t Sum(const std::vector<int64_t>& gaps) {
        int64_t sum = 0;
        for (int64_t g : gaps) sum += g;
        return sum;
    }

    static uint64_t MostUnits(const std::vector<uint64_t>& frames, size_t from) {
        uint64_t most = 0;
        for (size_t i = from; i < frames.size(); ++i) most = std::max(most, frames[i]);
        return most;
    }
    static uint64_t SumUnits(const std::vector<uint64_t>& frames, size_t from) {
        uint64_t sum = 0;
        for (size_t i = from; i < frames.size(); ++i) sum += frames[i];
        return sum;
    }

    int runs_ = 0;
    testsupport::ScopedTestFonts fonts_;
    testsupport::ShellHome shell_;
    testsupport::TempRoot dir_;
};

TEST_F(LongLabelFrames, AMillionCharacterLabelScrollsAtAShortLabelsRate) {
    struct Row {
        const char* name;
        LauncherDevice device;
    };
    for (const Row& row : {Row{"GL", LauncherDevice::kGL}, Row{"software", LauncherDevice::kSoftware}}) {
        const Outcome control = Run(row.device, 4000);
        const Outcome run = Run(row.device, 1000000);
        ASSERT_EQ(control.report.frames, kScrollFrames) << row.name;
        ASSERT_EQ(run.report.frames, kScrollFrames) << row.name;
        // The timer fired in every frame of both runs.
        EXPECT_GE(control.gaps.size(), static_cast<size_t>(kScrollFrames - 6)) << row.name;
        EXPECT_GE(run.gaps.size(), static_cast<size_t>(kScrollFrames - 6)) << row.name;
        // A frame of the long label costs what one of the short label does
        // (measured whole, each of its frames cost hundreds of milliseconds,
        // many times a short label's), with room for a busy machine's
        // differences between the runs (a frame now and then slowed by the
        // machine, so a high share of the gaps rather than the longest) and
        // for the clock's whole milliseconds.
        const auto gaps = static_cast<int64_t>(run.gaps.size());
        EXPECT_LE(Share(run.gaps, 0.9), 4 * Share(control.gaps, 0.9) + 10)
            << row.name << ": nine gaps in ten within " << Share(run.gaps, 0.9)
            << " ms, the short label's " << Share(control.gaps, 0.9) << " ms (longest "
            << Most(run.gaps) << " and " << Most(control.gaps) << " ms)";
        EXPECT_LE(Sum(run.gaps), 3 * Sum(control.gaps) + 5 * gaps)
            << row.name << ": " << Sum(run.gaps) << " ms in all, the short label's "
            << Sum(control.gaps) << " ms";
        // Both show the same start of the same line.
        ASSERT_EQ(run.shot.width, kScreenW) << row.name;
        ASSERT_EQ(control.shot.width, kScreenW) << row.name;
        EXPECT_TRUE(run.shot.pixels == control.shot.pixels) << row.name;
        EXPECT_GT(LitPixels(run.shot), 500) << row.name;
    }
}

// Four million pixels along its line (some 460 thousand characters), the
// label scrolls on as a short one does: after its first frame, which finds
// where along the line it stands, each frame lays out a few pieces of 256
// units of the line (where it stops showing is looked for a piece at a
// time, then its picture is measured and drawn), not the characters before
// what shows: all told no more than a quarter more than the short label's
// frames lay out. Counted work, not a clock. What shows is the same on both
// devices, and it is text.
TEST_F(LongLabelFrames, AMillionCharacterLabelFarAlongItsLineScrollsAtAShortLabelsRate) {
    struct Row {
        const char* name;
        LauncherDevice device;
    };
    std::vector<testsupport::RgbaImage> shots;
    for (const Row& row : {Row{"GL", LauncherDevice::kGL}, Row{"software", LauncherDevice::kSoftware}}) {
        const Outcome control = Run(row.device, 4000);
        const Outcome run = Run(row.device, 1000000, 4000000);
        ASSERT_EQ(control.report.frames, kScrollFrames) << row.name;
        ASSERT_EQ(run.report.frames, kScrollFrames) << row.name;
        EXPECT_GE(run.gaps.size(), static_cast<size_t>(kScrollFrames - 6)) << row.name;
        // The first frames set the text and find the place along the line.
        ASSERT_GT(run.units.size(), 8u) << row.name;
        EXPECT_LE(MostUnits(run.units, 4), uint64_t{16} * 256) << row.name;
        // All told at most a quarter more than the short label's: four
        // frames in five of its, whatever the machine does beside.
        EXPECT_LE(4 * SumUnits(run.units, 4), 5 * SumUnits(control.units, 4)) << row.name;
        ASSERT_EQ(run.shot.width, kScreenW) << row.name;
        EXPECT_GT(LitPixels(run.shot), 500) << row.name;
        shots.push_back(run.shot);
    }
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_TRUE(DevicesAgree(shots[0], shots[1]));
}

// A label of a million characters scrolled 37 pixels a frame from its
// start, for 1,500 frames (some six thousand characters along its line),
// beside one of a hundred characters scrolled alike: once its text is set
// (measured whole, once), each frame of the long label lays out a few
// pieces of 256 units (where its line stops showing is looked for a piece
// at a time, then its picture is measured and drawn) more than the short
// label's frame, however far along the line it has moved, and its last
// frames lay out what its first did. Counted work, not a clock: a busy
// machine changes none of it. Both devices show the same picture of text.
TEST_F(LongLabelFrames, AMillionCharacterLabelScrolledFromItsStartLaysOutWhatShowsInEveryFrame) {
    constexpr int kFrames = 1500;
    struct Row {
        const char* name;
        LauncherDevice device;
    };
    std::vector<testsupport::RgbaImage> shots;
    for (const Row& row : {Row{"GL", LauncherDevice::kGL}, Row{"software", LauncherDevice::kSoftware}}) {
        const Outcome control = Run(row.device, 100, 0, kFrames);
        const Outcome run = Run(row.device, 1000000, 0, kFrames);
        ASSERT_EQ(control.report.frames, kFrames) << row.name;
        ASSERT_EQ(run.report.frames, kFrames) << row.name;
        ASSERT_GE(run.units.size(), static_cast<size_t>(kFrames - 2)) << row.name;
        ASSERT_GE(control.units.size(), run.units.size()) << row.name;
        // The frame that sets the text measures it whole, once.
        size_t set = 0;
        while (set < run.units.size() && run.units[set] < 1000000) ++set;
        ASSERT_LT(set, size_t{8}) << row.name;
        for (size_t i = set + 1; i < run.units.size(); ++i) {
            ASSERT_LE(run.units[i], control.units[i] + 8 * 256)
                << row.name << ": frame " << i << " laid out " << run.units[i]
                << " units, the short label's " << control.units[i];
        }
        // Three hundred frames far along the line cost at most a quarter more
        // than three hundred near its start.
        const size_t first = set + 1;
        const size_t last = run.units.size() - 300;
        uint64_t early = 0, late = 0;
        for (size_t i = 0; i < 300; ++i) {
            early += run.units[first + i];
            late += run.units[last + i];
        }
        EXPECT_LE(4 * late, 5 * early) << row.name << ": " << late << " units against " << early;
        ASSERT_EQ(run.shot.width, kScreenW) << row.name;
        EXPECT_GT(LitPixels(run.shot), 500) << row.name;
        shots.push_back(run.shot);
    }
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_TRUE(DevicesAgree(shots[0], shots[1]));
}

}  // namespace
