// A closed entry goes back into its package away from the engine's thread:
// the close answers once the file is at the entry's path, waits for the
// package's rewrite only as long as its caller allows, and the rewrites of
// one package follow one another, each from what the one before left.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/files/file.h"
#include "platform/zip/mirror_image.h"
#include "support/vfs_root.h"

namespace {

int64_t NoWait() { return 0; }

class MirrorWriteBack : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(testsupport::RunZipScript(root_, R"(
with zipfile.ZipFile('pkg.zip', 'w') as z:
    z.writestr('a.txt', 'alpha')
    z.writestr('b.txt', 'beta')
)"),
                  0);
        ASSERT_EQ(MirrorImage_Install(u"ORBITA:\\pkg.zip", nullptr, u"ORBITA:\\m\\", 2, 0), 1);
    }
    void TearDown() override {
        MirrorImage_HoldWriteBacks(false);
        MirrorImage_FinishWriteBacks();
        MirrorImage_SetWriteBackWait(nullptr);
        MirrorImage_ReleaseAll();
    }

    // Opens the entry for writing, writes the text over its start, closes.
    int Write(const char16_t* path, const std::string& text) {
        FileHandle* f = File_Open(path, 1);
        if (!f) return -1;
        const bool put = File_Write(f, text.data(), static_cast<int64_t>(text.size())) ==
                         static_cast<int64_t>(text.size());
        const int closed = File_Close(f);
        return put ? closed : -1;
    }
    // Whether the package on disk holds the entry with exactly these bytes.
    bool Holds(const std::string& name, const std::string& bytes) {
        return testsupport::RunZipScript(root_, "z = zipfile.ZipFile('pkg.zip')\nassert z.read('" +
                                                    name + "') == b'" + bytes + "'\n") == 0;
    }

    // The package's file replaced (renamed over, as a save does) by one
    // that is no package; the mount reads the file it opened.
    void Replace() {
        root_.write("other", "no package");
        ASSERT_EQ(std::rename(root_.file("other").c_str(), root_.file("pkg.zip").c_str()), 0);
    }

    testsupport::VfsRoot root_;
};

// The rewrite cannot begin (held): the close answers at once, the bytes are
// read back from the entry's path, and the package is as it was until the
// rewrite has run; the mount then serves the new entry.
TEST_F(MirrorWriteBack, ACloseDoesNotWaitForTheRewritePastWhatItMay) {
    MirrorImage_SetWriteBackWait(NoWait);
    MirrorImage_HoldWriteBacks(true);
    EXPECT_EQ(Write(u"ORBITA:\\m\\a.txt", "ALPHA"), 1);
    EXPECT_EQ(MirrorImage_PendingWriteBacks(), 1);
    EXPECT_EQ(testsupport::ReadVirtualFile(u"ORBITA:\\m\\a.txt"), "ALPHA");
    EXPECT_EQ(root_.read("m/a.txt"), "ALPHA");
    EXPECT_TRUE(Holds("a.txt", "alpha"));

    MirrorImage_HoldWriteBacks(false);
    MirrorImage_FinishWriteBacks();
    EXPECT_EQ(MirrorImage_PendingWriteBacks(), 0);
    EXPECT_TRUE(Holds("a.txt", "ALPHA"));
    EXPECT_TRUE(Holds("b.txt", "beta"));
    // What the package holds, with the file at the entry's path gone: the
    // mount read the rewritten package again.
    ASSERT_EQ(std::remove(root_.file("m/a.txt").c_str()), 0);
    EXPECT_EQ(testsupport::ReadVirtualFile(u"ORBITA:\\m\\a.txt"), "ALPHA");
}

// Two entries of one package closed while neither rewrite could run: both
// land, the second rewrite starting from the package the first one left.
TEST_F(MirrorWriteBack, RewritesOfOnePackageFollowOneAnother) {
    MirrorImage_SetWriteBackWait(NoWait);
    MirrorImage_HoldWriteBacks(true);
    EXPECT_EQ(Write(u"ORBITA:\\m\\a.txt", "ALPHA"), 1);
    EXPECT_EQ(Write(u"ORBITA:\\m\\b.txt", "BETA"), 1);
    EXPECT_EQ(MirrorImage_PendingWriteBacks(), 2);
    MirrorImage_HoldWriteBacks(false);
    MirrorImage_FinishWriteBacks();
    EXPECT_TRUE(Holds("a.txt", "ALPHA"));
    EXPECT_TRUE(Holds("b.txt", "BETA"));
}

// A close that may wait answers the rewrite's result: a package that cannot
// take the entry (its file replaced by something that is no package) is
// said, and the file stays at its path.
TEST_F(MirrorWriteBack, ACloseThatMayWaitAnswersTheRewrite) {
    EXPECT_EQ(Write(u"ORBITA:\\m\\a.txt", "ALPHA"), 1);
    EXPECT_TRUE(Holds("a.txt", "ALPHA"));
    Replace();
    EXPECT_EQ(Write(u"ORBITA:\\m\\b.txt", "BETA"), 0);
    EXPECT_EQ(root_.read("m/b.txt"), "BETA");
    EXPECT_EQ(root_.read("pkg.zip"), "no package");
}

// A rewrite that fails after its close answered leaves the package as it
// was and the file at its path, and the log says so once it has settled.
TEST_F(MirrorWriteBack, ARewriteThatFailsLaterIsToldInTheLog) {
    MirrorImage_SetWriteBackWait(NoWait);
    MirrorImage_HoldWriteBacks(true);
    EXPECT_EQ(Write(u"ORBITA:\\m\\a.txt", "ALPHA"), 1);
    Replace();
    MirrorImage_HoldWriteBacks(false);
    MirrorImage_FinishWriteBacks();
    EXPECT_EQ(root_.read("pkg.zip"), "no package");
    EXPECT_EQ(root_.read("m/a.txt"), "ALPHA");
    EXPECT_NE(root_.read("module/Vestrel.log").find("could not take a.txt"), std::string::npos)
        << root_.read("module/Vestrel.log");
}

}  // namespace
