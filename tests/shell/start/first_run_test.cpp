// The version check with the first-run copy, and the engine boot's unpacking
// of the copied archive.
#include "shell/start/first_run.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "engine/core/engine_entry.h"
#include "platform/zip/mirror_image.h"
#include "shell/headless/headless_runner.h"
#include "shell/start/shell_json.h"
#include "shell/start/user_defaults.h"
#include "support/file_size_limit.h"
#include "support/launcher_harness.h"
#include "support/shell_home.h"
#include "support/vfs_root.h"

namespace {

class FirstRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        bundle_ = testsupport::MakeBundle(files_, {{"vivozi.xml", "<root/>"}},
                                          {{"module/agentdef.xml", "<agent/>"}});
        ASSERT_FALSE(bundle_.empty());
    }
    // A booted engine keeps its hooks and components until it stops; later
    // tests of the process must not meet it.
    void TearDown() override { EngineStop(); }
    std::string Root(const std::string& name) const { return home_.root() + "/" + name; }
    bool Exists(const std::string& name) const {
        struct stat st;
        return lstat(Root(name).c_str(), &st) == 0;
    }
    off_t Size(const std::string& name) const {
        struct stat st;
        return stat(Root(name).c_str(), &st) == 0 ? st.st_size : -1;
    }

    testsupport::ShellHome home_;
    testsupport::TempRoot files_;
    std::string bundle_;
};

}  // namespace

TEST(FirstRunOrder, PlainCharacterOrderDecides) {
    const struct {
        const char* bundle;
        const char* stored;  // null: nothing stored
        bool newer;
    } cases[] = {
        {"1.0", nullptr, true},  {"1.0", "1.0", false}, {"2.0", "1.9", true},
        {"1.10", "1.9", false},  // not numeric: "1.1" sorts before "1.9"
        {"1.0.1", "1.0", true},  {"1.0", "1.0.1", false}, {"0.9", "1.0", false},
    };
    for (const auto& c : cases) {
        std::string stored = c.stored ? c.stored : "";
        EXPECT_EQ(FirstRun_IsNewer(c.bundle, c.stored ? &stored : nullptr), c.newer)
            << c.bundle << " over " << (c.stored ? c.stored : "nothing");
    }
}

TEST_F(FirstRunTest, FirstStartWipesAllButUserdataAndCopiesTheArchive) {
    home_.write("Documents/File/userdata/keep.txt", "kept");
    home_.write("Documents/File/old_userdata_2.db", "kept too");
    home_.write("Documents/File/framework.dat", "old package");
    home_.write("Documents/File/module/agentdef.xml", "old");
    home_.write("Documents/File/UserData/case.txt", "names are case-sensitive");
    home_.write("outside/precious.txt", "not below the root");
    ASSERT_EQ(symlink(home_.file("outside").c_str(), Root("link").c_str()), 0);

    EXPECT_TRUE(FirstRun_Check("1.0", bundle_));

    EXPECT_EQ(home_.read("Documents/File/userdata/keep.txt"), "kept");
    EXPECT_EQ(home_.read("Documents/File/old_userdata_2.db"), "kept too");
    // The new version stands in the old one's place, unpacked.
    EXPECT_EQ(home_.read("Documents/File/framework.dat"), files_.read("framework.dat"));
    EXPECT_EQ(home_.read("Documents/File/module/agentdef.xml"), "<agent/>");
    EXPECT_FALSE(Exists("UserData"));
    // A link is removed as a link: what it points at stays.
    EXPECT_FALSE(Exists("link"));
    EXPECT_EQ(home_.read("outside/precious.txt"), "not below the root");
    EXPECT_EQ(Size("bin.zip"), 0);
    EXPECT_FALSE(Exists(".new"));
    ASSERT_NE(UserDefaults_GetText("AppVersion"), nullptr);
    EXPECT_EQ(*UserDefaults_GetText("AppVersion"), "1.0");
}

TEST_F(FirstRunTest, SameOrOlderVersionTouchesNothing) {
    ASSERT_TRUE(FirstRun_Check("1.9", bundle_));
    home_.write("Documents/File/framework.dat", "unpacked");
    home_.write("Documents/File/bin.zip", "");
    for (const char* version : {"1.9", "1.10", "1.0"}) {
        EXPECT_FALSE(FirstRun_Check(version, bundle_)) << version;
        EXPECT_EQ(home_.read("Documents/File/framework.dat"), "unpacked");
        EXPECT_EQ(Size("bin.zip"), 0);
        EXPECT_EQ(*UserDefaults_GetText("AppVersion"), "1.9");
    }
    // 2.0 sorts after 1.9: a new first run.
    EXPECT_TRUE(FirstRun_Check("2.0", bundle_));
    EXPECT_EQ(home_.read("Documents/File/framework.dat"), files_.read("framework.dat"));
    EXPECT_EQ(*UserDefaults_GetText("AppVersion"), "2.0");
}

TEST_F(FirstRunTest, MissingBundleStillStoresTheVersion) {
    EXPECT_TRUE(FirstRun_Check("1.0", files_.file("no-such.zip")));
    EXPECT_FALSE(Exists("bin.zip"));
    EXPECT_EQ(*UserDefaults_GetText("AppVersion"), "1.0");
    EXPECT_FALSE(FirstRun_Check("1.0", bundle_));  // not retried
}

TEST_F(FirstRunTest, BootUnpacksTheCopyAndEmptiesIt) {
    ASSERT_TRUE(FirstRun_Check("1.0", bundle_));
    EngineBoot(48, 64);
    EXPECT_EQ(home_.read("Documents/File/framework.dat"), files_.read("framework.dat"));
    EXPECT_EQ(home_.read("Documents/File/module/agentdef.xml"), "<agent/>");
    EXPECT_EQ(Size("bin.zip"), 0);

    // With the package unpacked, a second boot extracts nothing.
    EngineStop();
    home_.write("Documents/File/module/agentdef.xml", "changed");
    EngineBoot(48, 64);
    EXPECT_EQ(home_.read("Documents/File/module/agentdef.xml"), "changed");
    EXPECT_EQ(Size("bin.zip"), 0);
}

TEST_F(FirstRunTest, DamagedArchiveIsKeptForAnotherTry) {
    std::string bytes = files_.read("zerith.zip");
    // A byte of the first entry's data changed: its checksum no longer holds.
    bytes[30 + 13 + 20] ^= 0x5A;
    home_.write("Documents/File/bin.zip", bytes);
    EngineBoot(48, 64);
    EXPECT_FALSE(Exists("framework.dat"));
    EXPECT_EQ(home_.read("Documents/File/bin.zip"), bytes);
}

TEST_F(FirstRunTest, WhatAnInstallLeftIsSettledAtTheNextStart) {
    ASSERT_TRUE(FirstRun_Check("1.0", bundle_));
    const std::string installed = files_.read("framework.dat");

    // Cut short while staging: nothing says the new version is whole, so it
    // goes and the installed version stays.
    home_.write("Documents/File/.new/bin.zip", "part of an archive");
    home_.write("Documents/File/.new/root/framework.dat", "half");
    FirstRun_FinishInterrupted();
    EXPECT_FALSE(Exists(".new"));
    EXPECT_EQ(home_.read("Documents/File/framework.dat"), installed);
    EXPECT_EQ(*UserDefaults_GetText("AppVersion"), "1.0");

    // Cut short while switching, once bin.zip had been moved in: the switch
    // is finished as begun, user data merged, the version stored.
    home_.write("Documents/File/userdata/keep.txt", "kept");
    home_.write("Documents/File/.new/whole", "2.0\nbin.zip\nframework.dat\nuserdata\n");
    home_.write("Documents/File/.new/root/framework.dat", "two");
    home_.write("Documents/File/.new/root/userdata/new.txt", "from 2.0");
    FirstRun_FinishInterrupted();
    EXPECT_FALSE(Exists(".new"));
    EXPECT_EQ(home_.read("Documents/File/framework.dat"), "two");
    EXPECT_FALSE(Exists("module"));  // 1.0's, not in 2.0
    EXPECT_EQ(Size("bin.zip"), 0);   // moved before the cut
    EXPECT_EQ(home_.read("Documents/File/userdata/keep.txt"), "kept");
    EXPECT_EQ(home_.read("Documents/File/userdata/new.txt"), "from 2.0");
    EXPECT_EQ(*UserDefaults_GetText("AppVersion"), "2.0");
}

namespace {

// Bytes no compression shrinks.
std::string Noise(size_t n) {
    std::string bytes(n, '\0');
    uint64_t x = 0x9E3779B97F4A7C15ull;
    for (char& c : bytes) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        c = static_cast<char>(x >> 56);
    }
    return bytes;
}

// A start page that says which version started.
std::string StartPage(const std::string& version) {
    return "<root><header><script><![CDATA[" + std::string(testsupport::kReportScript) +
           "report(\"started " + version + "\")\n]]></script></header><body name=\"page\"/></root>";
}

// Whole launcher starts in one home, each with a bundle of its own.
class InstallRuns {
public:
    InstallRuns() { dir_.write("input.txt", "tick 3\n"); }

    // A bundle of the given version whose first-run part holds extra files;
    // compressed, those are deflated in the archive (the packer stores).
    std::string Bundle(const std::string& version,
                       const std::map<std::string, std::string>& firstRun = {},
                       bool compressed = false) {
        bundles_.emplace_back(new testsupport::TempRoot);
        const testsupport::TempRoot& dir = *bundles_.back();
        const std::string path =
            testsupport::MakeBundle(dir, {{"vivozi.xml", StartPage(version)}}, firstRun);
        if (compressed) {
            EXPECT_EQ(testsupport::RunPython(dir, R"PY(
import zipfile
with zipfile.ZipFile('zerith.zip') as old:
    entries = [(i.filename, old.read(i)) for i in old.infolist()]
with zipfile.ZipFile('zerith.zip', 'w') as new:
    for name, data in entries:
        new.writestr(name, data, zipfile.ZIP_STORED if name == 'framework.dat'
                     else zipfile.ZIP_DEFLATED)
)PY"),
                      0);
        }
        return path;
    }
    // Starts the launcher; the last line its start page reported ("" when
    // no page started).
    std::string Start(const std::string& bundle, const std::string& version) {
        testsupport::ShellHome shell;
        LauncherOptions options = testsupport::HeadlessOptions(dir_);
        options.home = Home();
        options.bundle = bundle;
        options.bundleVersion = version;
        options.script = dir_.file("input.txt");
        HeadlessReport report;
        std::string error;
        EXPECT_EQ(Headless_Run(options, &report, &error), 0) << error;
        const std::vector<std::string> lines = testsupport::ReportLines(dir_, "home");
        return lines.empty() ? std::string() : lines.back();
    }
    std::string Home() const { return dir_.file("home"); }
    std::string StoredVersion() const {
        ShellJsonValue root;
        if (!dir_.exists("home/UserDefaults.json") ||
            !ShellJson_Parse(dir_.read("home/UserDefaults.json"), &root))
            return "";
        return root.Text("AppVersion");
    }
    bool InRoot(const std::string& name) const { return dir_.exists("home/Documents/File/" + name); }
    std::string Log() const {
        return InRoot("module/Vestrel.log") ? dir_.read("home/Documents/File/module/Vestrel.log")
                                            : std::string();
    }

private:
    testsupport::TempRoot dir_;
    std::vector<std::unique_ptr<testsupport::TempRoot>> bundles_;
};

// 1.0 started and stays recorded, nothing of 2.0 is left, and the log says
// which step failed.
void ExpectOneStillInstalled(const InstallRuns& runs, const std::string& started,
                             const std::string& name, const std::string& step) {
    EXPECT_EQ(started, "started 1.0") << name;
    EXPECT_EQ(runs.StoredVersion(), "1.0") << name;
    EXPECT_FALSE(runs.InRoot(".new")) << name;
    EXPECT_FALSE(runs.InRoot("big.bin")) << name;
    EXPECT_NE(runs.Log().find("installing version 2.0 failed: " + step), std::string::npos)
        << name;
    EXPECT_NE(runs.Log().find("version 1.0 stays installed"), std::string::npos) << name;
}

}  // namespace

// The file size limit stands for a full disk: the copy of the archive, or
// the unpacking of an entry that a small archive holds compressed, cannot
// be written whole.
TEST(FailedInstall, NoRoomForTheCopyOrTheUnpackingKeepsTheInstalledVersion) {
    const struct {
        const char* name;
        std::string big;
        bool compressed;
        int64_t limit;
        const char* step;
    } cases[] = {
        {"the copy", Noise(512 << 10), false, 256 << 10, "copying the archive"},
        {"the unpacking", std::string(1 << 20, 'z'), true, 256 << 10, "unpacking the archive"},
    };
    for (const auto& c : cases) {
        InstallRuns runs;
        ASSERT_EQ(runs.Start(runs.Bundle("1.0"), "1.0"), "started 1.0") << c.name;
        const std::string two = runs.Bundle("2.0", {{"big.bin", c.big}}, c.compressed);
        std::string started;
        {
            testsupport::FileSizeLimit full(c.limit);
            started = runs.Start(two, "2.0");
        }
        ExpectOneStillInstalled(runs, started, c.name, c.step);
        // With room, the same bundle installs.
        EXPECT_EQ(runs.Start(two, "2.0"), "started 2.0") << c.name;
        EXPECT_EQ(runs.StoredVersion(), "2.0") << c.name;
        EXPECT_TRUE(runs.InRoot("big.bin")) << c.name;
        EXPECT_FALSE(runs.InRoot(".new")) << c.name;
    }
}

// A home on a small file system: 1.0 installed, then a 2.0 bundle holding a
// 30 MB file. 24 MB has no room for its copy; 40 MB takes the copy but not
// the unpacking.
TEST(FailedInstall, FullHomeKeepsTheInstalledVersionStarting) {
    const std::string big = Noise(size_t{30} << 20);
    const struct {
        int megabytes;
        const char* step;
    } cases[] = {{24, "copying the archive"}, {40, "unpacking the archive"}};
    for (const auto& c : cases) {
        const int megabytes = c.megabytes;
        const std::string name = std::to_string(megabytes) + " MB";
        InstallRuns runs;
        ASSERT_EQ(mkdir(runs.Home().c_str(), 0700), 0);
        const std::string size = "size=" + std::to_string(megabytes) + "m";
        if (mount("tmpfs", runs.Home().c_str(), "tmpfs", 0, size.c_str()) != 0)
            GTEST_SKIP() << "no tmpfs can be mounted here: " << std::strerror(errno);
        struct Unmount {
            std::string path;
            ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
        } unmount{runs.Home()};
        ASSERT_EQ(runs.Start(runs.Bundle("1.0"), "1.0"), "started 1.0") << name;
        const std::string two = runs.Bundle("2.0", {{"big.bin", big}});
        ExpectOneStillInstalled(runs, runs.Start(two, "2.0"), name, c.step);
        // Given room, 2.0 installs.
        ASSERT_EQ(mount("tmpfs", runs.Home().c_str(), "tmpfs", MS_REMOUNT, "size=100m"), 0);
        EXPECT_EQ(runs.Start(two, "2.0"), "started 2.0") << name;
        EXPECT_EQ(runs.StoredVersion(), "2.0") << name;
    }
}
