// A headless run on its own clock repeats exactly with SVG pictures on the
// page: a page of forty of them, walked by an input script that takes shots
// as its pictures arrive and as the page changes them all for others, gives
// the same screenshots byte for byte in five runs, one of them beside busy
// loops that take every core; the shots show the pictures from the frame
// after the one that asked for their drawings on.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "shell/headless/headless_runner.h"
#include "support/image_compare.h"
#include "support/launcher_harness.h"
#include "support/shell_home.h"
#include "support/temp_root.h"

namespace {

constexpr int kIcons = 40;
constexpr int kSide = 40;
constexpr int kAcross = 240 / kSide;

struct Rgb {
    int r, g, b;
};

// Icon i of a set: a square of its own colour.
Rgb IconColor(int set, int i) {
    return set == 0 ? Rgb{i * 6, 255 - i * 6, (i * 37) % 256}
                    : Rgb{255 - i * 5, (i * 53) % 256, 40 + i * 4};
}

std::string Hex(const Rgb& c) {
    char text[8];
    snprintf(text, sizeof text, "#%02x%02x%02x", c.r, c.g, c.b);
    return text;
}

std::string IconName(int set, int i) {
    return std::string(set == 0 ? "a" : "b") + std::to_string(i) + ".svg";
}

std::string Icon(int set, int i) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"40\"><rect "
           "x=\"4\" y=\"4\" width=\"32\" height=\"32\" rx=\"6\" fill=\"" +
           Hex(IconColor(set, i)) + "\"/></svg>";
}

// The page shows the first set; its timer, once 200 ms have passed on its
// clock, shows the second set in the same elements.
const char kScript[] = R"LUA(
function Swap()
  local root = GetCurScene()
  for i = 0, 39 do
    SetSpriteProperty(GetChildSprite(root, i), "src", "ORBITA:\\framework\\b" .. i .. ".svg")
  end
end
SetTimer(1, 200, "Swap")
)LUA";

std::map<std::string, std::string> Files() {
    std::map<std::string, std::string> files;
    std::string body;
    for (int i = 0; i < kIcons; ++i) {
        body += "<image rect=\"" + std::to_string(i % kAcross * kSide) + "," +
                std::to_string(i / kAcross * kSide) + "," + std::to_string(kSide) + "," +
                std::to_string(kSide) + "\" src=\"ORBITA:\\framework\\" + IconName(0, i) +
                "\"/>";
        files[IconName(0, i)] = Icon(0, i);
        files[IconName(1, i)] = Icon(1, i);
    }
    files["vivozi.xml"] =
        "<root><header><script src=\"ORBITA:\\framework\\page.lua\"></script></header>"
        "<body name=\"page\" rect=\"0,0,240,400\">" + body + "</body></root>";
    files["page.lua"] = kScript;
    return files;
}

// The shots the walk takes, by the frame after which each is taken.
const std::vector<int> kShotFrames = {1, 2, 3, 4, 8, 13, 14, 15, 16, 17, 20, 40};

std::string Walk() {
    std::string walk;
    int frame = 0;
    for (int at : kShotFrames) {
        walk += "tick " + std::to_string(at - frame) + "\nshot f" + std::to_string(at) + ".png\n";
        frame = at;
    }
    return walk;
}

// Icons of the set the shot shows in their colour, at the middle of each.
int IconsShown(const testsupport::RgbaImage& shot, int set) {
    int shown = 0;
    for (int i = 0; i < kIcons; ++i) {
        const int x = i % kAcross * kSide + kSide / 2, y = i / kAcross * kSide + kSide / 2;
        if (x >= shot.width || y >= shot.height) continue;
        const uint8_t* p = &shot.pixels[(static_cast<size_t>(y) * shot.width + x) * 4];
        const Rgb want = IconColor(set, i);
        shown += std::abs(p[0] - want.r) <= 2 && std::abs(p[1] - want.g) <= 2 &&
                 std::abs(p[2] - want.b) <= 2;
    }
    return shown;
}

// Threads that spin until the object goes, one more than twice the cores.
class BusyLoops {
public:
    BusyLoops() {
        const unsigned n = 2 * std::max(1u, std::thread::hardware_concurrency()) + 1;
        for (unsigned i = 0; i < n; ++i)
            threads_.emplace_back([this] {
                volatile uint64_t spins = 0;
                while (!stop_.load(std::memory_order_relaxed)) spins = spins + 1;
            });
    }
    ~BusyLoops() {
        stop_ = true;
        for (std::thread& t : threads_) t.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

class SvgRepeatRun : public ::testing::Test {
protected:
    // The shots' bytes, by frame.
    std::map<int, std::string> Run(int n) {
        const std::string name = std::to_string(n);
        LauncherOptions options = testsupport::HeadlessOptions(dir_, 240, 400);
        options.bundle = testsupport::MakeBundle(dir_, Files());
        options.home = dir_.file("home" + name);
        options.screenshots = dir_.file("shots" + name);
        dir_.write("walk.txt", Walk());
        options.script = dir_.file("walk.txt");
        HeadlessReport report;
        std::string error;
        EXPECT_EQ(Headless_Run(options, &report, &error), 0) << error;
        EXPECT_EQ(report.frames, kShotFrames.back());
        std::map<int, std::string> shots;
        for (int at : kShotFrames) {
            const std::string shot = "shots" + name + "/f" + std::to_string(at) + ".png";
            shots[at] = dir_.exists(shot) ? dir_.read(shot) : std::string();
        }
        return shots;
    }

    testsupport::RgbaImage Decoded(int n, int frame) {
        testsupport::RgbaImage image;
        std::string error;
        EXPECT_TRUE(testsupport::LoadPngRgba(
            dir_.file("shots" + std::to_string(n) + "/f" + std::to_string(frame) + ".png"), &image,
            &error))
            << error;
        return image;
    }

    testsupport::ShellHome shell_;
    testsupport::TempRoot dir_;
};

TEST_F(SvgRepeatRun, FortyPicturesWalkedGiveTheSameShotsAtAnyLoad) {
    const std::map<int, std::string> first = Run(1);
    for (int n = 2; n <= 5; ++n) {
        std::map<int, std::string> shots;
        if (n == 3) {
            BusyLoops busy;
            shots = Run(n);
        } else {
            shots = Run(n);
        }
        for (int at : kShotFrames) {
            ASSERT_FALSE(shots[at].empty()) << "run " << n << " frame " << at;
            EXPECT_TRUE(shots[at] == first.at(at)) << "run " << n << " frame " << at;
        }
    }

    // What the shots show: in the first frame the pictures' documents are
    // measured, in the second their drawings are asked for, and from the
    // third on they are there. The page's timer asks for the other set in
    // frame 14 (its clock reads 208 ms); its documents are measured then,
    // their drawings asked for in frame 15, and they show from frame 16 on.
    struct Expected {
        int frame;
        int firstSet, secondSet;
    } expected[] = {
        {1, 0, 0},       {2, 0, 0},       {3, kIcons, 0},  {4, kIcons, 0},
        {8, kIcons, 0},  {13, kIcons, 0}, {14, kIcons, 0}, {15, kIcons, 0},
        {16, 0, kIcons}, {17, 0, kIcons}, {20, 0, kIcons}, {40, 0, kIcons},
    };
    for (const Expected& e : expected) {
        const testsupport::RgbaImage shot = Decoded(1, e.frame);
        ASSERT_EQ(shot.width, 240);
        EXPECT_EQ(IconsShown(shot, 0), e.firstSet) << "frame " << e.frame;
        EXPECT_EQ(IconsShown(shot, 1), e.secondSet) << "frame " << e.frame;
    }
}

}  // namespace
