#include "platform/files/std_file.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "support/temp_root.h"
#include "support/vfs_root.h"

// Every fsync of this test program passes through here on its way to the C
// library, so a test can see which files and folders were synced.
namespace {
std::atomic<bool> g_watchSyncs{false};
std::mutex g_syncLock;
std::vector<std::string> g_syncedFolders;
}  // namespace

extern "C" int fsync(int fd) {
    using Fsync = int (*)(int);
    static Fsync real = reinterpret_cast<Fsync>(dlsym(RTLD_NEXT, "fsync"));
    struct stat st;
    if (g_watchSyncs && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        char path[4096];
        ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path);
        std::lock_guard<std::mutex> hold(g_syncLock);
        g_syncedFolders.emplace_back(path, n > 0 ? static_cast<size_t>(n) : 0);
    }
    return real ? real(fd) : -1;
}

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

// A durable replacement syncs the folder after the rename, so a power cut
// cannot bring the old file back once the new one was reported written; a
// plain one leaves that to the system.
TEST(StdFileReplace, ADurableReplacementSyncsItsFolder) {
    testsupport::TempRoot root;
    root.write("sub/t.txt", "old");
    const std::u16string target = testsupport::Wide(root.file("sub/t.txt"));
    char real[4096];
    ASSERT_NE(realpath(root.file("sub").c_str(), real), nullptr);
    for (bool durable : {false, true}) {
        {
            std::lock_guard<std::mutex> hold(g_syncLock);
            g_syncedFolders.clear();
        }
        StdReplace replace;
        ASSERT_NE(StdFile_BeginReplace(&replace, target.c_str(), durable), nullptr);
        ASSERT_TRUE(Put(&replace, durable ? "durable" : "plain"));
        g_watchSyncs = true;
        EXPECT_EQ(StdFile_CommitReplace(&replace), 1);
        g_watchSyncs = false;
        EXPECT_EQ(root.read("sub/t.txt"), durable ? "durable" : "plain");
        std::lock_guard<std::mutex> hold(g_syncLock);
        EXPECT_EQ(g_syncedFolders, durable ? std::vector<std::string>{real}
                                           : std::vector<std::string>{})
            << durable;
    }
}
