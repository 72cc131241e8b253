#include <gtest/gtest.h>

#include <string>

#include "platform/base/mem.h"
#include "platform/files/file.h"
#include "support/vfs_root.h"

// Inflation stops at its bound, and what it cut there is no body: the whole
// result is refused, never handed out shortened.
TEST(FileReadAll, InflationCutAtItsBoundIsAFailure) {
    testsupport::VfsRoot root;
    ASSERT_EQ(testsupport::RunPython(root,
                                     "import zlib, gzip\n"
                                     "data = bytes(range(256)) * 4096\n"  // 1 MiB
                                     "open('z.bin','wb').write(zlib.compress(data))\n"
                                     "open('g.bin','wb').write(gzip.compress(data))\n"),
              0);
    constexpr int64_t kSize = 1 << 20;
    for (const char* name : {"z.bin", "g.bin"}) {
        const std::string packed = root.read(name);
        unsigned char* out = nullptr;
        EXPECT_EQ(
            Inflate_BufferBounded(packed.data(), static_cast<int64_t>(packed.size()), kSize, &out),
            kSize)
            << name;
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out[kSize - 1], 255);
        Mem_Free(out);
        out = reinterpret_cast<unsigned char*>(1);
        EXPECT_EQ(Inflate_BufferBounded(packed.data(), static_cast<int64_t>(packed.size()),
                                        kSize - 1, &out),
                  -1)
            << name;
        EXPECT_EQ(out, nullptr);
    }
}
