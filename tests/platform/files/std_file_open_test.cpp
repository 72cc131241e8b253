// The file layer opens only regular files, and never waits in the open: a
// FIFO with no writer (or a device, or a folder) at a path the engine
// opens by name fails the open at once. A writer comes to the FIFO's other
// end whenever a reader waits there (fifo_writer.h), so a layer that waits
// is not stuck for good.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>

#include "platform/base/mem.h"
#include "platform/files/file.h"
#include "platform/files/std_file.h"
#include "support/fifo_writer.h"
#include "support/vfs_root.h"

namespace {

struct Open {
    const char* name;
    // Opens the real path (UTF-16) and the virtual one; whether something
    // opened, closing it.
    std::function<bool(const std::u16string& real, const std::u16string& path)> open;
};

bool Closed(FILE* stream) { return stream && StdFile_Close(stream) == 1; }
bool Closed(FileHandle* file) { return file && File_Close(file) == 1; }

const Open kOpens[] = {
    {"StdFile_Open read", [](const std::u16string& r, const std::u16string&) { return Closed(StdFile_Open(r.c_str(), 0)); }},
    {"StdFile_Open update", [](const std::u16string& r, const std::u16string&) { return Closed(StdFile_Open(r.c_str(), 1)); }},
    {"StdFile_Open append", [](const std::u16string& r, const std::u16string&) { return Closed(StdFile_Open(r.c_str(), 4)); }},
    {"StdFile_Create", [](const std::u16string& r, const std::u16string&) { return Closed(StdFile_Create(r.c_str())); }},
    {"File_Open read", [](const std::u16string&, const std::u16string& p) { return Closed(File_Open(p.c_str(), 0)); }},
    {"File_Open append", [](const std::u16string&, const std::u16string& p) { return Closed(File_Open(p.c_str(), 4)); }},
    {"File_ReadAll",
     [](const std::u16string&, const std::u16string& p) {
         char* bytes = nullptr;
         const int64_t length = File_ReadAll(p.c_str(), &bytes);
         Mem_Free(bytes);
         return length >= 0;
     }},
};

TEST(StdFileOpen, OnlyRegularFilesOpenAndNoneWaits) {
    testsupport::VfsRoot root;
    ASSERT_EQ(mkfifo(root.file("fifo").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(root.file("folder").c_str(), 0700), 0);
    testsupport::FifoWriter writer(root.file("fifo"));
    for (const Open& open : kOpens) {
        SCOPED_TRACE(open.name);
        root.write("plain.txt", "plain");  // StdFile_Create empties it
        EXPECT_TRUE(open.open(testsupport::Wide(root.file("plain.txt")), u"ORBITA:\\plain.txt"));
        errno = 0;
        EXPECT_FALSE(open.open(testsupport::Wide(root.file("fifo")), u"ORBITA:\\fifo"));
        EXPECT_FALSE(open.open(testsupport::Wide(root.file("folder")), u"ORBITA:\\folder"));
    }
    // A device outside the root, by its real path.
    EXPECT_EQ(StdFile_Open(u"/dev/null", 0), nullptr);
    EXPECT_EQ(errno, ENXIO);
    EXPECT_EQ(StdFile_Open(testsupport::Wide(root.file("folder")).c_str(), 0), nullptr);
    EXPECT_EQ(errno, EISDIR);
    // The FIFO is no file and the folder is there as it always was; nothing
    // was made or emptied.
    EXPECT_EQ(File_Exists(u"ORBITA:\\fifo"), 0);
    EXPECT_EQ(File_Exists(u"ORBITA:\\folder"), 1);
    EXPECT_EQ(File_Exists(u"ORBITA:\\plain.txt"), 1);
    struct stat st;
    ASSERT_EQ(stat(root.file("fifo").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A descriptor of the layer (the upload journal's) follows the same rules,
// for writing too: a FIFO no one reads is refused at once, not waited on.
TEST(StdFileOpen, DescriptorsFollowTheSameRules) {
    testsupport::VfsRoot root;
    ASSERT_EQ(mkfifo(root.file("fifo").c_str(), 0600), 0);
    errno = 0;
    EXPECT_EQ(StdFile_OpenDescriptor(root.file("fifo").c_str(), O_WRONLY | O_APPEND | O_CREAT, false),
              -1);
    EXPECT_EQ(errno, ENXIO);
    const int fd =
        StdFile_OpenDescriptor(root.file("new.txt").c_str(), O_WRONLY | O_APPEND | O_CREAT, false);
    ASSERT_GE(fd, 0);
    // Blocking again once known to be a file, and closed on exec.
    EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_EQ(write(fd, "x", 1), 1);
    EXPECT_EQ(StdFile_CloseDescriptor(fd), 0);
    EXPECT_EQ(root.read("new.txt"), "x");
}

}  // namespace
