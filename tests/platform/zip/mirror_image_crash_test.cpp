// A write-back into a package killed at any moment: a child process opens an
// entry for writing, rewrites it and closes it (which puts it back into the
// package), and the test kills it with SIGKILL after a random delay. The
// next start must find the old entry or the new one, whole, never a cut or
// mixed copy.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/base/math.h"
#include "platform/files/file.h"
#include "platform/zip/mirror_image.h"
#include "support/vfs_root.h"

namespace {

constexpr int kRounds = 50;
constexpr size_t kEntryBytes = 96 * 1024;
constexpr size_t kPiece = 8192;

std::string Read(const std::u16string& path) {
    FileHandle* f = File_Open(path.c_str(), 0);
    if (!f) return "<none>";
    std::string out;
    char b[65536];
    for (int64_t n; (n = File_Read(f, b, sizeof b)) > 0;) out.append(b, static_cast<size_t>(n));
    File_Close(f);
    return out;
}

// The child: mount, say so, rewrite the entry piece by piece, close. Only
// plain calls and _exit: nothing of the test framework runs in it.
[[noreturn]] void RewriteEntry(int ready) {
    bool ok = MirrorImage_Install(u"ORBITA:\\pkg.zip", nullptr, u"ORBITA:\\fw\\", 1, 0) == 1;
    ssize_t said = write(ready, "g", 1);
    (void)said;
    FileHandle* f = ok ? File_Open(u"ORBITA:\\fw\\data.bin", 9) : nullptr;
    const std::string piece(kPiece, 'N');
    for (size_t done = 0; f && done < kEntryBytes; done += kPiece)
        ok = File_Write(f, piece.data(), static_cast<int64_t>(piece.size())) ==
                 static_cast<int64_t>(piece.size()) &&
             ok;
    ok = f && File_Close(f) == 1 && ok;
    _exit(ok ? 0 : 1);
}

// Writes blocks of a scratch file until the count is reached or the child
// has ended; the number of blocks written. A delay measured in file writes
// rather than in wall time, so it scales with the child's own speed.
int64_t WriteUntil(const testsupport::TempRoot& root, int64_t writes, pid_t child, int* status) {
    FILE* scratch = fopen(root.file("scratch.bin").c_str(), "wb");
    if (!scratch) return 0;
    const std::string block(512, 's');
    int64_t done = 0;
    for (; done < writes; ++done) {
        if (child > 0 && waitpid(child, status, WNOHANG) == child) break;
        fwrite(block.data(), 1, block.size(), scratch);
        fflush(scratch);
    }
    fclose(scratch);
    return done;
}

}  // namespace

TEST(MirrorImageCrash, AWriteBackKilledAtAnyMomentLeavesTheOldOrTheNewEntryWhole) {
    const std::string oldEntry(kEntryBytes, 'o');
    const std::string newEntry(kEntryBytes, 'N');
    Math_Srand(24);
    std::string package;
    {
        testsupport::VfsRoot maker;
        ASSERT_EQ(testsupport::RunZipScript(maker, R"(
with zipfile.ZipFile('pkg.zip', 'w') as z:
    z.writestr('before.txt', b'b' * 30000)
    z.writestr('data.bin', b'o' * )" + std::to_string(kEntryBytes) +
                                                       R"()
    z.writestr('after.txt', b'a' * 30000)
)"),
                  0);
        package = maker.read("pkg.zip");
    }
    int finished = 0;
    // How many scratch writes one whole write-back lasts, measured by the
    // first round (which is not killed) and by every round that finishes
    // before its kill: the kill moments then spread over the whole of it.
    int64_t span = 0;
    for (int round = 0; round < kRounds; ++round) {
        testsupport::VfsRoot root;
        root.write("pkg.zip", package);
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        fflush(nullptr);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(pipeFds[0]);
            RewriteEntry(pipeFds[1]);
        }
        close(pipeFds[1]);
        char started = 0;
        ASSERT_EQ(read(pipeFds[0], &started, 1), 1);
        close(pipeFds[0]);
        int status = 0;
        bool reaped = false;
        if (round == 0) {
            span = WriteUntil(root, INT64_MAX, child, &status);
            reaped = true;
        } else {
            int64_t delay = Math_Rand() % (span + span / 4 + 1);
            int64_t waited = WriteUntil(root, delay, child, &status);
            reaped = waited < delay;
            if (reaped) span = waited;  // the latest whole write-back sets the scale
        }
        if (!reaped) {
            kill(child, SIGKILL);
            ASSERT_EQ(waitpid(child, &status, 0), child);
        }
        if (WIFEXITED(status)) {
            ASSERT_EQ(WEXITSTATUS(status), 0) << "round " << round;
            ++finished;
        }

        // The next start.
        ASSERT_EQ(MirrorImage_Install(u"ORBITA:\\pkg.zip", nullptr, u"ORBITA:\\fw\\", 1, 0), 1)
            << "round " << round;
        std::string entry = Read(u"ORBITA:\\fw\\data.bin");
        EXPECT_TRUE(entry == oldEntry || entry == newEntry)
            << "round " << round << ": " << entry.size() << " bytes, "
            << std::count(entry.begin(), entry.end(), 'N') << " of them new";
        if (WIFEXITED(status)) {
            EXPECT_EQ(entry, newEntry) << "round " << round;
        }
        EXPECT_EQ(Read(u"ORBITA:\\fw\\after.txt"), std::string(30000, 'a')) << "round " << round;
    }
    // Some rounds end before the kill and most are cut short.
    RecordProperty("finished", finished);
    RecordProperty("span", static_cast<int>(span));
}
