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

namespace {
int g_stops = 0;
bool StopAtOnce() {
    ++g_stops;
    return true;
}
}  // namespace

// A whole-file read takes in at most its bound, counted on the content (a
// container header does not count, an inflated body does), and refuses a
// larger file before anything of its size is allocated; a stop ends it.
TEST(FileReadAll, BoundedReadsRefuseWhatWouldPassTheBound) {
    testsupport::VfsRoot root;
    constexpr int64_t kBound = 4096;
    ASSERT_EQ(testsupport::RunPython(
                  root,
                  "import zlib\n"
                  "head = bytes([0x50, 0x4B, 0x07, 0x08]) + bytes(16)\n"
                  "tail = bytes([0x50, 0x4B, 0x09, 0x0A])\n"
                  "open('at.bin','wb').write(b'a' * 4096)\n"
                  "open('past.bin','wb').write(b'a' * 4097)\n"
                  "open('wrapped.bin','wb').write(head + b'w' * 4096)\n"
                  "open('packed.bin','wb').write(head + zlib.compress(b'p' * 4096) + tail)\n"
                  "open('swollen.bin','wb').write(head + zlib.compress(b'p' * 4097) + tail)\n"
                  "with open('hole.bin','wb') as f:\n"
                  "    f.seek(1 << 40)\n"
                  "    f.write(b'x')\n"),
              0);
    const struct {
        const char16_t* path;
        int64_t result;
    } cases[] = {
        {u"ORBITA:\\at.bin", kBound},
        {u"ORBITA:\\past.bin", kFileReadTooLong},
        {u"ORBITA:\\wrapped.bin", kBound},
        {u"ORBITA:\\packed.bin", kBound},
        {u"ORBITA:\\swollen.bin", kFileReadTooLong},
        {u"ORBITA:\\hole.bin", kFileReadTooLong},
        {u"ORBITA:\\missing.bin", kFileReadFailed},
    };
    for (const auto& c : cases) {
        char* data = reinterpret_cast<char*>(1);
        EXPECT_EQ(File_ReadAllBounded(c.path, kBound, &data, nullptr), c.result)
            << testsupport::Narrow(c.path);
        EXPECT_EQ(data == nullptr, c.result < 0) << testsupport::Narrow(c.path);
        Mem_Free(c.result < 0 ? nullptr : data);
    }
    // The default bound of File_ReadAll refuses the claimed terabyte too.
    char* data = nullptr;
    EXPECT_EQ(File_ReadAll(u"ORBITA:\\hole.bin", &data), -1);
    EXPECT_EQ(data, nullptr);
    // A read asked to stop stops, and hands nothing out.
    g_stops = 0;
    data = nullptr;
    EXPECT_EQ(File_ReadAllBounded(u"ORBITA:\\at.bin", kBound, &data, StopAtOnce), kFileReadStopped);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(g_stops, 1);
}
