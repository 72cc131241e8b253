// The version check with the first-run copy, and the engine boot's unpacking
// of the copied archive.
#include "shell/start/first_run.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/core/engine_entry.h"
#include "platform/zip/mirror_image.h"
#include "shell/start/user_defaults.h"
#include "support/launcher_harness.h"
#include "support/shell_home.h"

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
    EXPECT_FALSE(Exists("framework.dat"));
    EXPECT_FALSE(Exists("module"));
    EXPECT_FALSE(Exists("UserData"));
    // A link is removed as a link: what it points at stays.
    EXPECT_FALSE(Exists("link"));
    EXPECT_EQ(home_.read("outside/precious.txt"), "not below the root");
    EXPECT_EQ(home_.read("Documents/File/bin.zip"), files_.read("zerith.zip"));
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
    EXPECT_FALSE(Exists("framework.dat"));
    EXPECT_EQ(Size("bin.zip"), static_cast<off_t>(files_.read("zerith.zip").size()));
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
