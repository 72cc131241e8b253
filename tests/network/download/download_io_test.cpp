// A download's files are a page's: what their writes open counts among the
// descriptors pages hold, and past the pages' share a block is refused as
// one the file system refused (the file kept as it was), until places free.
#include "network/download/download_io.h"

#include <gtest/gtest.h>

#include "platform/files/descriptor_gate.h"
#include "support/descriptor_limit.h"
#include "support/vfs_root.h"

namespace {

TEST(DownloadIo, WritesStopAtThePagesShareOfDescriptors) {
    testsupport::VfsRoot root;
    root.write("d.bin", "old");
    const uint64_t before = Descriptors_Held();
    testsupport::DescriptorLimit limit(256);
    ASSERT_TRUE(limit.ok());
    uint64_t taken = 0;
    while (taken < 1000 && Descriptors_Take()) ++taken;
    EXPECT_EQ(Download_WriteFile(u"ORBITA:\\d.bin", "new", 3, 0), 0);
    EXPECT_EQ(Download_CreateEmpty(u"ORBITA:\\e.bin"), 0);
    EXPECT_EQ(root.read("d.bin"), "old");
    Descriptors_Give();
    EXPECT_EQ(Download_WriteFile(u"ORBITA:\\d.bin", "new", 3, 0), 1);
    EXPECT_EQ(root.read("d.bin"), "oldnew");
    EXPECT_EQ(Descriptors_Held() + 1, before + taken);
    for (uint64_t i = 1; i < taken; ++i) Descriptors_Give();
    EXPECT_EQ(Descriptors_Held(), before);
}

}  // namespace
