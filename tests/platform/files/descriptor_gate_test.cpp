// The one count of the descriptors pages hold: its share of the process's
// limit, the file layer's opens counted while a thread acts for a page and
// given back at their close (on any thread), the engine's own opens never
// counted, and the network's sockets always.
#include "platform/files/descriptor_gate.h"

#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>
#include <vector>

#include "platform/files/dir.h"
#include "platform/files/file.h"
#include "support/descriptor_limit.h"
#include "support/vfs_root.h"

namespace {

TEST(DescriptorGate, TheShareIsTheLimitLessTheEnginesReserve) {
    const struct {
        uint64_t limit;
        uint64_t share;
    } cases[] = {
        {100, 0},            // all of it the engine's
        {128, 0},
        {256, 128},          // the reserve at its least
        {512, 384},          // a quarter is 128
        {1024, 768},         // a quarter
        {20000, 15000},
    };
    rlimit now{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &now), 0);
    for (const auto& c : cases) {
        if (c.limit > now.rlim_max) continue;
        SCOPED_TRACE(c.limit);
        testsupport::DescriptorLimit limit(c.limit);
        ASSERT_TRUE(limit.ok());
        EXPECT_EQ(Descriptors_Share(), c.share);
    }
}

// Places taken directly stop at the share, with the system's EMFILE.
TEST(DescriptorGate, PlacesStopAtTheShare) {
    testsupport::DescriptorLimit limit(256);
    ASSERT_TRUE(limit.ok());
    const uint64_t before = Descriptors_Held();
    uint64_t taken = 0;
    while (taken < 1000 && Descriptors_Take()) ++taken;
    EXPECT_EQ(taken + before, Descriptors_Share());
    errno = 0;
    EXPECT_FALSE(Descriptors_Take());
    EXPECT_EQ(errno, EMFILE);
    for (uint64_t i = 0; i < taken; ++i) Descriptors_Give();
    EXPECT_EQ(Descriptors_Held(), before);
}

// What the file layer opens for a page counts until it is closed, on
// whichever thread; the engine's own opens inside a page's scope and
// outside one do not; past the share a page's open fails with EMFILE.
TEST(DescriptorGate, TheFileLayerCountsAPagesOpens) {
    testsupport::VfsRoot root;
    root.write("f.txt", "f");
    const uint64_t before = Descriptors_Held();
    FileHandle* engine = File_Open(u"ORBITA:\\f.txt", 0);
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(Descriptors_Held(), before);
    FileHandle* page = nullptr;
    FileHandle* own = nullptr;
    {
        PageDescriptors scope;
        page = File_Open(u"ORBITA:\\f.txt", 0);
        {
            EngineDescriptors engineScope;
            own = File_Open(u"ORBITA:\\f.txt", 0);
        }
    }
    ASSERT_NE(page, nullptr);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(Descriptors_Held(), before + 1);
    std::thread([page] { File_Close(page); }).join();
    EXPECT_EQ(Descriptors_Held(), before);
    File_Close(own);
    File_Close(engine);
    EXPECT_EQ(Descriptors_Held(), before);

    // A listing holds its folder while it reads it.
    testsupport::DescriptorLimit limit(256);
    ASSERT_TRUE(limit.ok());
    uint64_t taken = 0;
    while (taken < 1000 && Descriptors_Take()) ++taken;
    {
        PageDescriptors scope;
        errno = 0;
        EXPECT_EQ(File_Open(u"ORBITA:\\f.txt", 0), nullptr);
        EXPECT_EQ(errno, EMFILE);
    }
    DirEntry entry{};
    int64_t status = kDirListed;
    EXPECT_EQ(Dir_OpenBounded(u"ORBITA:\\*", &entry, 100, nullptr, &status), nullptr);
    // The engine's own still open at the share.
    FileHandle* after = File_Open(u"ORBITA:\\f.txt", 0);
    EXPECT_NE(after, nullptr);
    File_Close(after);
    Descriptors_Give();
    DirListing* listing = Dir_OpenBounded(u"ORBITA:\\*", &entry, 100, nullptr, &status);
    EXPECT_NE(listing, nullptr);
    Dir_Close(listing);
    EXPECT_EQ(Descriptors_Held() + 1, taken + before);
    for (uint64_t i = 1; i < taken; ++i) Descriptors_Give();
    EXPECT_EQ(Descriptors_Held(), before);
}

// The network's sockets count wherever they are made, and a place moves
// with a file reopened in another's stead.
TEST(DescriptorGate, SocketsCountAndPlacesMove) {
    const uint64_t before = Descriptors_Held();
    const int fd = Descriptors_Socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(Descriptors_IsCounted(fd));
    EXPECT_EQ(Descriptors_Held(), before + 1);
    const int other = dup(fd);
    ASSERT_GE(other, 0);
    EXPECT_FALSE(Descriptors_IsCounted(other));
    Descriptors_Move(fd, other);
    EXPECT_FALSE(Descriptors_IsCounted(fd));
    EXPECT_TRUE(Descriptors_IsCounted(other));
    EXPECT_EQ(Descriptors_Close(fd), 0);
    EXPECT_EQ(Descriptors_Held(), before + 1);
    EXPECT_EQ(Descriptors_Close(other), 0);
    EXPECT_EQ(Descriptors_Held(), before);
}

}  // namespace
