// The guide's worked example (apps/example) packed as the guide packs it and
// run headless as the guide runs it: its start page lists the items of its
// JSON file, each row in the item's colour, and the note at the bottom shows
// the item last tapped in that item's colour, from a file in the user data
// folder, so it is still there after a restart and after a new version.
//
// The pictures are checked by the colours the page must show where it must
// show them: the item colours come from the example's own items.json.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <regex>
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

struct Rgb {
    int r, g, b;
};

struct Area {
    int x, y, w, h;
};

// Where the page draws: the rows (made by the script from the top down) and
// the note.
constexpr int kRowTop = 120, kRowHeight = 80;
Area RowArea(size_t i) {
    return {40, kRowTop + kRowHeight * static_cast<int>(i), 400, 70};
}
constexpr Area kNote = {0, 700, 480, 60};
// Pixels of an antialiased glyph's inside match the text colour closely.
constexpr int kTolerance = 12;
// Fewest such pixels that count as text of that colour being shown.
constexpr int kShown = 20;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The items' colours, in the order of items.json.
std::vector<Rgb> ItemColours(const std::string& json) {
    std::vector<Rgb> colours;
    const std::regex colour("\"color\"\\s*:\\s*\"#([0-9A-Fa-f]{6})\"");
    for (std::sregex_iterator it(json.begin(), json.end(), colour), end; it != end; ++it) {
        const long v = std::strtol((*it)[1].str().c_str(), nullptr, 16);
        colours.push_back({int(v >> 16) & 255, int(v >> 8) & 255, int(v) & 255});
    }
    return colours;
}

int CountNear(const testsupport::RgbaImage& image, const Area& a, const Rgb& c) {
    int count = 0;
    for (int y = a.y; y < a.y + a.h; ++y) {
        for (int x = a.x; x < a.x + a.w; ++x) {
            const uint8_t* p = &image.pixels[static_cast<size_t>((y * image.width + x) * 4)];
            if (std::abs(p[0] - c.r) <= kTolerance && std::abs(p[1] - c.g) <= kTolerance &&
                std::abs(p[2] - c.b) <= kTolerance)
                ++count;
        }
    }
    return count;
}

class GuideExample : public ::testing::Test {
protected:
    void SetUp() override {
        colours_ = ItemColours(ReadFile(apps_ + "/framework/items.json"));
        ASSERT_EQ(colours_.size(), 4u);
        dir_.write("pack/.folder", "");
        dir_.write("tap.txt",
                   "tick 10\nshot list.png\ndown 200 235\ntick 2\nup 200 235\n"
                   "tick 5\nshot chosen.png\n");
        dir_.write("look.txt", "tick 10\nshot list.png\n");
    }

    // app_pack framework.dat --dir apps/example/framework
    // app_pack zerith.zip --file framework.dat=... --dir apps/example/firstrun
    void Pack() {
        std::vector<AppPackEntry> framework, bundle;
        std::string error;
        ASSERT_TRUE(AppPack_CollectFolder(apps_ + "/framework", "", &framework, &error)) << error;
        ASSERT_TRUE(AppPack_Write(dir_.file("pack/framework.dat"), framework, nullptr, &error))
            << error;
        ASSERT_TRUE(AppPack_CollectFolder(apps_ + "/firstrun", "", &bundle, &error)) << error;
        bundle.push_back({"framework.dat", dir_.file("pack/framework.dat")});
        ASSERT_TRUE(AppPack_Write(dir_.file("pack/zerith.zip"), bundle, nullptr, &error)) << error;
    }

    // launcher --headless --home HOME --bundle zerith.zip --bundle-version V
    //          --screenshots SHOTS --script SCRIPT
    void Run(const std::string& script, const std::string& version, const std::string& shots) {
        testsupport::ShellHome shell;
        LauncherOptions options = testsupport::HeadlessOptions(dir_, 480, 800);
        options.home = dir_.file("home");
        options.bundle = dir_.file("pack/zerith.zip");
        options.bundleVersion = version;
        options.screenshots = dir_.file(shots);
        options.script = dir_.file(script);
        HeadlessReport report;
        std::string error;
        ASSERT_EQ(Headless_Run(options, &report, &error), 0) << error;
        EXPECT_FALSE(report.engineStopped);
    }

    testsupport::RgbaImage Shot(const std::string& path) {
        testsupport::RgbaImage image;
        std::string error;
        EXPECT_TRUE(testsupport::LoadPngRgba(dir_.file(path), &image, &error)) << error;
        EXPECT_EQ(image.width, 480);
        EXPECT_EQ(image.height, 800);
        return image;
    }

    // Every row shows its item in the item's colour and no other item's.
    void ExpectRows(const testsupport::RgbaImage& image) {
        for (size_t i = 0; i < colours_.size(); ++i) {
            for (size_t j = 0; j < colours_.size(); ++j) {
                const int n = CountNear(image, RowArea(i), colours_[j]);
                if (i == j)
                    EXPECT_GE(n, kShown) << "row " << i << " is not drawn in its colour";
                else
                    EXPECT_EQ(n, 0) << "row " << i << " shows the colour of item " << j;
            }
        }
    }

    // The note shows the chosen item in its colour (none: no item's colour).
    void ExpectNote(const testsupport::RgbaImage& image, int chosen) {
        for (size_t j = 0; j < colours_.size(); ++j) {
            const int n = CountNear(image, kNote, colours_[j]);
            if (static_cast<int>(j) == chosen)
                EXPECT_GE(n, kShown) << "the note does not show item " << j;
            else
                EXPECT_EQ(n, 0) << "the note shows item " << j;
        }
    }

    const std::string apps_ = std::string(ENGINE_SOURCE_DIR) + "/apps/example";
    std::vector<Rgb> colours_;
    testsupport::TempRoot dir_;
};

}  // namespace

TEST_F(GuideExample, ListsItsItemsAndKeepsTheChoiceAcrossRestartsAndVersions) {
    Pack();
    // First run: the list, then the second row tapped.
    Run("tap.txt", "1.0.1", "first");
    const testsupport::RgbaImage list = Shot("first/list.png");
    ExpectRows(list);
    ExpectNote(list, -1);
    ExpectNote(Shot("first/chosen.png"), 1);
    EXPECT_EQ(dir_.read("home/Documents/File/userdata/choice.txt"), "Bread\n");

    // A restart of the same version: the choice is shown without a tap.
    dir_.write("home/Documents/File/module/marker.txt", "kept until a new version");
    Run("look.txt", "1.0.1", "again");
    const testsupport::RgbaImage again = Shot("again/list.png");
    ExpectRows(again);
    ExpectNote(again, 1);
    EXPECT_TRUE(dir_.exists("home/Documents/File/module/marker.txt"));

    // A new version empties the root but for the user data folder: the
    // module folder is new, the choice is still shown.
    Run("look.txt", "1.0.2", "updated");
    const testsupport::RgbaImage updated = Shot("updated/list.png");
    ExpectRows(updated);
    ExpectNote(updated, 1);
    EXPECT_FALSE(dir_.exists("home/Documents/File/module/marker.txt"));
    EXPECT_TRUE(dir_.exists("home/Documents/File/module/agentdef.xml"));
}

// The guide's way to run the example while editing it: a start with an
// empty bundle makes the root and installs nothing of an application, then
// the example's folder is linked where the package would be mounted, and the
// next start (the same bundle: nothing to install) runs the files as they
// are on disk. A bundle that cannot be read is an error, so it is an empty
// archive rather than none.
TEST_F(GuideExample, RunsUnpackedFromItsLinkedFolder) {
    std::string packError;
    dir_.write("none/.folder", "");
    ASSERT_TRUE(AppPack_Write(dir_.file("none/none.zip"), {}, nullptr, &packError)) << packError;
    {
        testsupport::ShellHome shell;
        LauncherOptions options = testsupport::HeadlessOptions(dir_, 480, 800);
        options.home = dir_.file("home");
        options.bundle = dir_.file("none/none.zip");
        options.frames = 1;
        std::string error;
        ASSERT_EQ(Headless_Run(options, nullptr, &error), 0) << error;
    }
    ASSERT_EQ(
        symlink((apps_ + "/framework").c_str(), dir_.file("home/Documents/File/framework").c_str()),
        0);
    {
        testsupport::ShellHome shell;
        LauncherOptions options = testsupport::HeadlessOptions(dir_, 480, 800);
        options.home = dir_.file("home");
        options.bundle = dir_.file("none/none.zip");
        options.screenshots = dir_.file("unpacked");
        options.script = dir_.file("look.txt");
        std::string error;
        ASSERT_EQ(Headless_Run(options, nullptr, &error), 0) << error;
    }
    const testsupport::RgbaImage list = Shot("unpacked/list.png");
    ExpectRows(list);
    ExpectNote(list, -1);
    EXPECT_FALSE(dir_.exists("home/Documents/File/framework.dat"));
}
