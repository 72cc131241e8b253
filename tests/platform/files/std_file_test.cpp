#include "platform/files/std_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/temp_root.h"
#include "support/vfs_root.h"

namespace {
bool Put(StdReplace* replace, const std::string& bytes) {
    return StdFile_Write(replace->stream, bytes.data(), static_cast<int64_t>(bytes.size())) ==
           static_cast<int64_t>(bytes.size());
}
}  // namespace

// Two replacements of one file at once each write their own temporary file:
// neither sees the other's bytes, and the last to commit wins whole.
TEST(StdFileReplace, TemporaryFilesAreUniquePerReplacement) {
    testsupport::TempRoot root;
    root.write("t.txt", "old");
    const std::u16string target = testsupport::Wide(root.file("t.txt"));
    for (bool durable : {false, true}) {
        StdReplace first, second;
        ASSERT_NE(StdFile_BeginReplace(&first, target.c_str(), durable), nullptr);
        ASSERT_NE(StdFile_BeginReplace(&second, target.c_str(), durable), nullptr);
        EXPECT_STRNE(first.temporary, second.temporary);
        ASSERT_TRUE(Put(&first, "first, longer content"));
        ASSERT_TRUE(Put(&second, "second"));
        EXPECT_EQ(StdFile_CommitReplace(&first), 1);
        EXPECT_EQ(root.read("t.txt"), "first, longer content");
        EXPECT_EQ(StdFile_CommitReplace(&second), 1);
        EXPECT_EQ(root.read("t.txt"), "second");
        EXPECT_EQ(root.list(""), std::vector<std::string>{"t.txt"});
        root.write("t.txt", "old");
    }
    // Leftover temporary files (of a run that crashed, with this process's
    // number) are never taken over: the next names in line are skipped.
    StdReplace probe;
    ASSERT_NE(StdFile_BeginReplace(&probe, target.c_str(), false), nullptr);
    const std::string used = probe.temporary;
    StdFile_AbortReplace(&probe);
    const std::string stem = used.substr(0, used.rfind('.') + 1);
    const unsigned count = static_cast<unsigned>(std::stoul(used.substr(stem.size()), nullptr, 16));
    std::vector<std::string> leftovers;
    for (unsigned n = count + 1; n <= count + 4; ++n) {
        char hex[16];
        snprintf(hex, sizeof hex, "%x", n);
        leftovers.push_back(stem + hex);
        FILE* leftover = fopen(leftovers.back().c_str(), "wb");
        ASSERT_NE(leftover, nullptr);
        fputs("someone else's", leftover);
        fclose(leftover);
    }
    StdReplace next;
    ASSERT_NE(StdFile_BeginReplace(&next, target.c_str(), false), nullptr);
    ASSERT_TRUE(Put(&next, "mine"));
    EXPECT_EQ(StdFile_CommitReplace(&next), 1);
    EXPECT_EQ(root.read("t.txt"), "mine");
    for (const std::string& leftover : leftovers) {
        FILE* f = fopen(leftover.c_str(), "rb");
        ASSERT_NE(f, nullptr) << leftover;
        char text[32] = {};
        EXPECT_EQ(fread(text, 1, sizeof text - 1, f), 14u);
        fclose(f);
        EXPECT_STREQ(text, "someone else's");
    }
}

// The new file is renamed over the old one: when the rename fails the old
// file is still there, whole (it is never removed first).
TEST(StdFileReplace, AFailedRenameKeepsTheOldFile) {
    testsupport::TempRoot root;
    root.write("t.txt", "old");
    const std::u16string target = testsupport::Wide(root.file("t.txt"));
    for (bool durable : {false, true}) {
        StdReplace replace;
        ASSERT_NE(StdFile_BeginReplace(&replace, target.c_str(), durable), nullptr);
        ASSERT_TRUE(Put(&replace, "new"));
        std::remove(replace.temporary);  // the rename will find nothing to move
        EXPECT_EQ(StdFile_CommitReplace(&replace), 0);
        EXPECT_EQ(root.read("t.txt"), "old");
    }
}

// A name near the longest a folder allows still gets its temporary file (a
// shorter one beside it), so such a file can be replaced at all.
TEST(StdFileReplace, LongNamesStillGetATemporaryFile) {
    testsupport::TempRoot root;
    const std::string name(250, 'n');
    root.write(name, "old");
    const std::u16string target = testsupport::Wide(root.file(name));
    StdReplace replace;
    ASSERT_NE(StdFile_BeginReplace(&replace, target.c_str(), false), nullptr);
    ASSERT_TRUE(Put(&replace, "new"));
    EXPECT_EQ(StdFile_CommitReplace(&replace), 1);
    EXPECT_EQ(root.read(name), "new");
    EXPECT_EQ(root.list(""), std::vector<std::string>{name});
}
