// The bundled demo application walked through as a new user would, on both
// drawing devices, by the walk the run command takes without a display
// (apps/gallery_walk.txt): from the start page every family page of the
// gallery is opened by its link, its "Try it" button tapped and "Back" taken.
// Each run must show every page, log each page's tap, log no script error,
// change what a page shows when it is tapped, and show what the page says it
// shows (the lyric's current line, the combo box's choice; the notes that
// read their element back); and the GL device's picture of every step must
// agree with the software device's within the tolerance below.
//
// The engine drops an error raised in an element's handler, so the gallery
// runs every handler protected and logs what happens into its own log
// ("MODULE:\gallery.log"): "page: <what>" for what worked, "error: <text>"
// for a script error. A page whose own script fails never gets its handlers
// and so never logs that it was shown.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "shell/headless/headless_runner.h"
#include "shell/pack/app_pack.h"
#include "support/image_compare.h"
#include "support/launcher_harness.h"
#include "support/shell_home.h"
#include "support/temp_root.h"

namespace {

struct Rect {
    int x, y, w, h;
};

// A family page: its name (its link on the start page and the shots of it
// are named so) and the element its "Try it" button changes.
struct GalleryPage {
    const char* name;
    Rect changes;
};

const std::vector<GalleryPage>& Pages() {
    static const std::vector<GalleryPage> pages = {
        {"lists", {20, 112, 200, 260}},   {"carousels", {20, 112, 440, 170}},
        {"pickers", {20, 112, 210, 250}}, {"charts", {20, 112, 440, 220}},
        {"text", {20, 112, 440, 48}},     {"lyric", {20, 112, 440, 300}},
        {"images", {20, 112, 240, 160}},  {"small", {20, 250, 440, 24}},
    };
    return pages;
}

// The walk the run command takes when there is no display, shipped with the
// demo: every family page opened, tried and left (see the file).
std::string WalkPath() {
    return std::string(ENGINE_SOURCE_DIR) + "/apps/gallery_walk.txt";
}

// The walk as the test runs it: after each of its shots, 30 more frames and
// a second shot of the same name with "settled_" in front. A shot the walk
// takes while something still moves differs from its settled one.
std::string WithSettledShots(const std::string& walk) {
    std::string out;
    std::istringstream in(walk);
    for (std::string line; std::getline(in, line);) {
        out += line + "\n";
        if (line.rfind("shot ", 0) == 0) out += "tick 30\nshot settled_" + line.substr(5) + "\n";
    }
    return out;
}

// What the pages show that moves by itself, left out of the settled
// comparison: the start page's count of seconds on the page.
struct Moving {
    const char* shot;  // shots whose name starts with this
    int x, y, w, h;
};
const Moving kMoving[] = {
    {"home", 20, 700, 440, 40},
};

// The pixels of a shot that differ from its settled shot, outside what moves
// by itself, and their bounding box.
int64_t Unsettled(const std::string& shot, const testsupport::RgbaImage& a,
                  const testsupport::RgbaImage& b, std::string* where) {
    int64_t count = 0, left = a.width, top = a.height, right = -1, bottom = -1;
    for (int64_t y = 0; y < a.height; ++y) {
        for (int64_t x = 0; x < a.width; ++x) {
            bool moving = false;
            for (const Moving& m : kMoving)
                moving = moving || (shot.rfind(m.shot, 0) == 0 && x >= m.x && x < m.x + m.w &&
                                    y >= m.y && y < m.y + m.h);
            const size_t i = static_cast<size_t>((y * a.width + x) * 4);
            if (moving || std::equal(a.pixels.begin() + i, a.pixels.begin() + i + 4,
                                     b.pixels.begin() + i))
                continue;
            ++count;
            left = std::min(left, x);
            top = std::min(top, y);
            right = std::max(right, x);
            bottom = std::max(bottom, y);
        }
    }
    *where = "x " + std::to_string(left) + ".." + std::to_string(right) + ", y " +
             std::to_string(top) + ".." + std::to_string(bottom);
    return count;
}

// The names of the walk's shots, in its order, without ".png".
std::vector<std::string> ShotNames(const std::string& walk) {
    std::vector<std::string> names;
    std::istringstream in(walk);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("shot ", 0) != 0) continue;
        std::string name = line.substr(5);
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0)
            name.resize(name.size() - 4);
        names.push_back(name);
    }
    return names;
}

// Per channel, what the two devices may differ by at a pixel...
constexpr int kDeviceTolerance = 48;
// ...and how many pixels of a 480 x 800 shot may differ by more: edge pixels
// of a scaled picture (the start page's logo, 80 of its 128 pixels wide:
// 36 pixels differ) and of antialiased text (none differ today).
constexpr int64_t kDifferingPixels = 64;

// Elements the two devices draw differently today, left out of the
// comparison of the shots that show them. Everything else on those shots is
// compared as above.
struct DeviceDifference {
    const char* shot;  // shots whose name starts with this
    int x, y, w, h;    // the element's rectangle
    const char* what;
};
const DeviceDifference kKnownDifferences[] = {
    // The turned side cards: their edges and outlines are sampled
    // differently (GL filters, the software device does not), about 800
    // pixels along every card edge.
    {"carousels", 20, 112, 440, 170, "cover flow in perspective"},
    // The series line and its round markers: about 240 pixels along the
    // line's edges and the markers' rims.
    {"charts", 20, 112, 440, 220, "line chart's line and markers"},
    // The sector's two straight edges lie one pixel apart (150-180 pixels).
    {"images", 290, 344, 160, 120, "sector clip's straight edges"},
    // The logo turned by 45 degrees: its rims differ by a pixel all round
    // (about 440 pixels).
    {"detail", 176, 96, 128, 128, "picture rotated by 45 degrees"},
};

struct Difference {
    int64_t count = 0;
    int64_t left = 0, top = 0, right = -1, bottom = -1;  // their bounding box
};

bool Excluded(const std::string& shot, int64_t x, int64_t y) {
    for (const DeviceDifference& d : kKnownDifferences) {
        if (shot.rfind(d.shot, 0) == 0 && x >= d.x && x < d.x + d.w && y >= d.y && y < d.y + d.h)
            return true;
    }
    return false;
}

Difference Compare(const std::string& shot, const testsupport::RgbaImage& a,
                   const testsupport::RgbaImage& b) {
    Difference d;
    d.left = a.width;
    d.top = a.height;
    for (int64_t y = 0; y < a.height; ++y) {
        for (int64_t x = 0; x < a.width; ++x) {
            const size_t i = static_cast<size_t>((y * a.width + x) * 4);
            bool differs = false;
            for (size_t k = 0; k < 4; ++k)
                differs = differs ||
                          std::abs(int(a.pixels[i + k]) - int(b.pixels[i + k])) > kDeviceTolerance;
            if (!differs || Excluded(shot, x, y)) continue;
            ++d.count;
            d.left = std::min(d.left, x);
            d.top = std::min(d.top, y);
            d.right = std::max(d.right, x);
            d.bottom = std::max(d.bottom, y);
        }
    }
    return d;
}

bool Changed(const testsupport::RgbaImage& a, const testsupport::RgbaImage& b, const Rect& r) {
    for (int y = r.y; y < r.y + r.h; ++y) {
        const size_t start = static_cast<size_t>((y * a.width + r.x) * 4);
        if (!std::equal(a.pixels.begin() + start, a.pixels.begin() + start + r.w * 4,
                        b.pixels.begin() + start))
            return true;
    }
    return false;
}

// The lyric's lines as drawn, top to bottom within its element: "F" for a
// line in the focus colour (the current line), "N" for one in the normal
// colour.
std::string LyricLines(const testsupport::RgbaImage& image) {
    constexpr Rect kLyric = {20, 112, 440, 300};
    constexpr int kFocus[3] = {0xFF, 0xD0, 0x60}, kNormal[3] = {0xD0, 0xD8, 0xE0};
    constexpr int kInk = 24;  // a glyph's inside is within this of its colour
    auto near = [](const uint8_t* p, const int* c) {
        return std::abs(p[0] - c[0]) <= kInk && std::abs(p[1] - c[1]) <= kInk &&
               std::abs(p[2] - c[2]) <= kInk;
    };
    std::string lines;
    char previous = 0;
    for (int y = kLyric.y; y < kLyric.y + kLyric.h; ++y) {
        char ink = 0;
        for (int x = kLyric.x; x < kLyric.x + kLyric.w && ink != 'F'; ++x) {
            const uint8_t* p = &image.pixels[static_cast<size_t>((y * image.width + x) * 4)];
            if (near(p, kFocus))
                ink = 'F';
            else if (near(p, kNormal))
                ink = 'N';
        }
        if (ink && ink != previous) lines += ink;
        previous = ink;
    }
    return lines;
}

// Pixels of the rectangle r of a that differ by more than the tolerance from
// those of the same size at (bx, by) of b.
int64_t Differing(const testsupport::RgbaImage& a, const Rect& r, const testsupport::RgbaImage& b,
                  int bx, int by) {
    int64_t count = 0;
    for (int y = 0; y < r.h; ++y) {
        for (int x = 0; x < r.w; ++x) {
            const uint8_t* p = &a.pixels[static_cast<size_t>(((r.y + y) * a.width + r.x + x) * 4)];
            const uint8_t* q = &b.pixels[static_cast<size_t>(((by + y) * b.width + bx + x) * 4)];
            for (int k = 0; k < 3; ++k) {
                if (std::abs(p[k] - q[k]) > kDeviceTolerance) {
                    ++count;
                    break;
                }
            }
        }
    }
    return count;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class GalleryRun : public ::testing::Test {
protected:
    // The demo's bundle, packed from apps/ as the build packs it.
    void SetUp() override {
        std::vector<AppPackEntry> framework, firstRun;
        std::string error;
        dir_.write("demo/.folder", "");
        const std::string apps = std::string(ENGINE_SOURCE_DIR) + "/apps";
        ASSERT_TRUE(AppPack_CollectFolder(apps + "/framework", "", &framework, &error)) << error;
        ASSERT_TRUE(AppPack_Write(dir_.file("demo/framework.dat"), framework, nullptr, &error))
            << error;
        ASSERT_TRUE(AppPack_CollectFolder(apps + "/firstrun", "", &firstRun, &error)) << error;
        firstRun.push_back({"framework.dat", dir_.file("demo/framework.dat")});
        ASSERT_TRUE(AppPack_Write(dir_.file("demo/zerith.zip"), firstRun, nullptr, &error))
            << error;
    }

    // One walk on a device, with its own home and screenshot folder; the
    // gallery's log.
    std::string Walk(const std::string& device) {
        testsupport::ShellHome shell;
        LauncherOptions options = testsupport::HeadlessOptions(dir_, 480, 800);
        options.bundle = dir_.file("demo/zerith.zip");
        options.home = dir_.file(device + "/home");
        options.screenshots = dir_.file(device + "/shots");
        {
            std::ifstream in(WalkPath());
            std::stringstream text;
            text << in.rdbuf();
            dir_.write(device + "/walk.txt", WithSettledShots(text.str()));
        }
        options.script = dir_.file(device + "/walk.txt");
        options.device = device == "gl" ? LauncherDevice::kGL : LauncherDevice::kSoftware;
        HeadlessReport report;
        std::string error;
        EXPECT_EQ(Headless_Run(options, &report, &error), 0) << device << ": " << error;
        EXPECT_FALSE(report.engineStopped) << device;
        EXPECT_EQ(report.glContext, device == "gl");
        const std::string log = device + "/home/Documents/File/module/gallery.log";
        return dir_.exists(log) ? dir_.read(log) : std::string();
    }

    testsupport::RgbaImage Shot(const std::string& device, const std::string& name) {
        testsupport::RgbaImage image;
        std::string error;
        EXPECT_TRUE(
            testsupport::LoadPngRgba(dir_.file(device + "/shots/" + name + ".png"), &image, &error))
            << error;
        return image;
    }

    testsupport::TempRoot dir_;
};

}  // namespace

TEST_F(GalleryRun, EveryPageOnBothDevicesWithoutScriptErrorsAndTheSamePictures) {
    for (const std::string device : {"gl", "soft"}) {
        SCOPED_TRACE(device);
        const std::vector<std::string> lines = Lines(Walk(device));
        for (const std::string& line : lines)
            EXPECT_NE(line.rfind("error:", 0), 0u) << "a script error: " << line;
        auto logged = [&](const std::string& prefix) {
            return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
                return line.rfind("page: " + prefix, 0) == 0;
            });
        };
        EXPECT_TRUE(logged("home shown"));
        EXPECT_TRUE(logged("home tapped: 1"));
        for (const GalleryPage& page : Pages()) {
            EXPECT_TRUE(logged(std::string(page.name) + " shown")) << page.name << " never shown";
            EXPECT_TRUE(logged(std::string(page.name) + " tapped: "))
                << page.name << ": its tap did nothing";
        }
        EXPECT_TRUE(logged("pickers picked: "));
        EXPECT_TRUE(logged("pickers combo: "));
        EXPECT_TRUE(logged("small pattern: 0125"));
        EXPECT_TRUE(logged("small checked: Vibration on"));
        EXPECT_TRUE(logged("detail shown"));
        // What the pages say they show, read back from their elements: the
        // list's current row, the cover flow's card, the day the date
        // picker took, the lyric's current line and the scroll bar's place.
        EXPECT_TRUE(logged("lists tapped: List row 2 is current"));
        EXPECT_TRUE(logged("carousels tapped: Card 2, page 2"));
        EXPECT_TRUE(logged("pickers picked: Picked 2015年1月15日"));
        EXPECT_TRUE(logged("lyric tapped: Lyric line 2 at 10 s"));
        EXPECT_TRUE(logged("small tapped: Scroll bar at 30"));

        // The lyric shows its first line current, and after "Try it" the
        // second, gliding to the top: the three lines after it below.
        EXPECT_EQ(LyricLines(Shot(device, "lyric")), "FNNNN");
        EXPECT_EQ(LyricLines(Shot(device, "lyric_tried")), "FNNN");

        // The combo box shows the choice tapped in its list ("Large", the
        // list's third row) as that row looked in the list.
        {
            constexpr Rect kComboShown = {262, 214, 196, 44};
            constexpr int kListX = 262, kRowY[3] = {262, 310, 358};
            const testsupport::RgbaImage list = Shot(device, "pickers_combo");
            const testsupport::RgbaImage chosen = Shot(device, "pickers_tried");
            const int64_t large = Differing(chosen, kComboShown, list, kListX, kRowY[2]);
            const int64_t medium = Differing(chosen, kComboShown, list, kListX, kRowY[1]);
            const int64_t small = Differing(chosen, kComboShown, list, kListX, kRowY[0]);
            EXPECT_LE(large, kDifferingPixels) << "the combo box does not show \"Large\"";
            EXPECT_GT(medium, 4 * kDifferingPixels) << "\"Medium\" looks like \"Large\"";
            EXPECT_GT(small, 4 * kDifferingPixels) << "\"Small\" looks like \"Large\"";
        }

        // Each tap changed the element it is about (the note line that tells
        // what the tap did changes anyway, and some pages animate).
        for (const GalleryPage& page : Pages()) {
            const testsupport::RgbaImage before = Shot(device, page.name);
            const testsupport::RgbaImage after = Shot(device, std::string(page.name) + "_tried");
            ASSERT_EQ(before.pixels.size(), after.pixels.size());
            EXPECT_TRUE(Changed(before, after, page.changes))
                << page.name << ": the tap changed nothing of its element";
        }
        EXPECT_NE(Shot(device, "home").pixels, Shot(device, "home_tapped").pixels);
    }

    std::string walk;
    {
        std::ifstream in(WalkPath());
        std::stringstream text;
        text << in.rdbuf();
        walk = text.str();
    }
    const std::vector<std::string> names = ShotNames(walk);
    // Every page and its tried state, the start page before and after its
    // tap, the picker's open calendar and combo list, the second page and the
    // start page at the end.
    ASSERT_EQ(names.size(), 2 * Pages().size() + 6);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const testsupport::RgbaImage gl = Shot("gl", name), soft = Shot("soft", name);
        ASSERT_EQ(gl.width, 480);
        ASSERT_EQ(gl.height, 800);
        ASSERT_EQ(soft.width, gl.width);
        ASSERT_EQ(soft.height, gl.height);
        const Difference d = Compare(name, gl, soft);
        EXPECT_LE(d.count, kDifferingPixels)
            << d.count << " pixels differ by more than " << kDeviceTolerance << ", within x "
            << d.left << ".." << d.right << ", y " << d.top << ".." << d.bottom;
        // The walk waits until what it shows has settled: 30 frames later the
        // picture is the same (a carousel shot while it slides is not).
        for (const std::string device : {"gl", "soft"}) {
            const testsupport::RgbaImage settled = Shot(device, "settled_" + name);
            const testsupport::RgbaImage& shot = device == "gl" ? gl : soft;
            ASSERT_EQ(settled.pixels.size(), shot.pixels.size());
            std::string where;
            EXPECT_EQ(Unsettled(name, shot, settled, &where), 0)
                << device << ": the shot was taken before the page settled, " << where;
        }
    }
}
