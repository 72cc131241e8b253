#include <gtest/gtest.h>

#include <set>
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

namespace {

// A meter that keeps what a metered read told it: the bytes it holds now
// and at most, and its work; it answers stop at the call named.
struct Held {
    int64_t bytes = 0;
    int64_t peak = 0;
    uint64_t units = 0;
    int calls = 0;
    int stopAt = 0;
    std::set<int> givingBack;  // the calls that told of bytes given back
};

bool HeldStep(void* user, uint64_t units, int64_t bytes) {
    auto* h = static_cast<Held*>(user);
    if (bytes < 0) h->givingBack.insert(h->calls + 1);
    h->bytes += bytes;
    if (h->bytes > h->peak) h->peak = h->bytes;
    h->units += units;
    return ++h->calls != h->stopAt;
}

}  // namespace

// A metered read tells its meter of the buffers it holds while it holds
// them (the file's bytes, then an inflated body as it grows) and of the
// bytes it reads as it goes; what stays told is the buffer it hands out. A
// meter that says stop at any of its calls but those giving bytes back ends
// the read with nothing handed out and everything told given back (the leak
// checker sees the buffers freed).
TEST(FileReadAll, AMeteredReadTellsWhatItHoldsAndCanBeStopped) {
    testsupport::VfsRoot root;
    ASSERT_EQ(testsupport::RunPython(
                  root,
                  "import random, zlib\n"
                  "head = bytes([0x50, 0x4B, 0x07, 0x08]) + bytes(16)\n"
                  "tail = bytes([0x50, 0x4B, 0x09, 0x0A])\n"
                  "noise = random.Random(7).randbytes(1 << 20)\n"
                  "open('plain.bin','wb').write(b'a' * (3 << 20))\n"
                  "open('wrapped.bin','wb').write(head + b'w' * (3 << 20))\n"
                  "open('packed.bin','wb').write(head + zlib.compress(noise) + tail)\n"),
              0);
    constexpr int64_t kBound = int64_t{16} << 20;
    const struct {
        const char16_t* path;
        int64_t length;    // of the content
        int64_t heldMost;  // at least, at once
    } cases[] = {
        {u"ORBITA:\\plain.bin", 3 << 20, 3 << 20},
        {u"ORBITA:\\wrapped.bin", 3 << 20, 3 << 20},
        // The compressed body and its inflated content side by side.
        {u"ORBITA:\\packed.bin", 1 << 20, 2 << 20},
    };
    for (const auto& c : cases) {
        const std::string name = testsupport::Narrow(c.path);
        Held held;
        WorkMeter meter{HeldStep, &held};
        char* data = nullptr;
        ASSERT_EQ(File_ReadAllMetered(c.path, kBound, &data, nullptr, &meter), c.length) << name;
        Mem_Free(data);
        EXPECT_EQ(held.bytes, c.length + 1) << name;
        EXPECT_GE(held.peak, c.heldMost) << name;
        EXPECT_GE(held.units, static_cast<uint64_t>(c.length)) << name;
        // Told as it goes, not once at the end.
        EXPECT_GE(held.calls, 3) << name;
        for (int stopAt = 1; stopAt <= held.calls; ++stopAt) {
            if (held.givingBack.count(stopAt)) continue;
            Held stopping;
            stopping.stopAt = stopAt;
            WorkMeter stopper{HeldStep, &stopping};
            data = reinterpret_cast<char*>(1);
            EXPECT_EQ(File_ReadAllMetered(c.path, kBound, &data, nullptr, &stopper),
                      kFileReadStopped)
                << name << " " << stopAt;
            EXPECT_EQ(data, nullptr) << name << " " << stopAt;
            EXPECT_EQ(stopping.bytes, 0) << name << " " << stopAt;
        }
    }
}
