// Reading a package's entry: its bytes are checked against their CRC before
// they are served, and the reads are served from the bytes the check read,
// so that an entry read whole is read from the package once. The bytes kept
// are charged to whoever opened the entry while they are kept; an entry
// whose bytes do not fit is checked in blocks and read from the package.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "platform/files/file.h"
#include "platform/zip/mirror_image.h"
#include "support/vfs_root.h"

namespace {

// Bytes this process has read from files so far (the kernel's count).
int64_t BytesReadSoFar() {
    std::ifstream io("/proc/self/io");
    std::string key;
    int64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return -1;
}

// A package holding one stored entry of 3 MB of a known pattern.
constexpr int64_t kEntryBytes = int64_t{3} << 20;
const char* kPackage = R"(
data = bytes((i * 7 + i // 256) % 251 for i in range(3 << 20))
with zipfile.ZipFile('pkg.zip', 'w') as z:
    z.writestr('big.bin', data)
)";

// An entry opened and read whole is read from the package once, the first
// time (its check) and after (it was checked); its bytes are the entry's.
// Before, the check read the whole entry and the reads read it again.
TEST(MirrorImageFile, AnEntryReadWholeIsReadFromThePackageOnce) {
    testsupport::VfsRoot root;
    ASSERT_EQ(testsupport::RunZipScript(root, kPackage), 0);
    ASSERT_EQ(MirrorImage_Install(u"ORBITA:\\pkg.zip", nullptr, u"ORBITA:\\framework", 1, 0), 1);
    std::string expected(static_cast<size_t>(kEntryBytes), '\0');
    for (int64_t i = 0; i < kEntryBytes; ++i)
        expected[static_cast<size_t>(i)] = static_cast<char>((i * 7 + i / 256) % 251);
    for (int time = 0; time < 2; ++time) {
        SCOPED_TRACE(time ? "checked before" : "first read");
        const int64_t before = BytesReadSoFar();
        ASSERT_GE(before, 0);
        const std::string got = testsupport::ReadVirtualFile(u"ORBITA:\\framework\\big.bin");
        const int64_t read = BytesReadSoFar() - before;
        ASSERT_EQ(got.size(), expected.size());
        EXPECT_TRUE(got == expected) << "the entry's bytes differ";
        EXPECT_LT(read, kEntryBytes + kEntryBytes / 4) << "read " << read << " bytes";
    }
}

// The charge hooks of a test: what the mount keeps is counted by owner, and
// a keep past room is refused.
struct KeptCharges {
    static uint64_t held;
    static uint64_t room;
    static int32_t owner;
    static uint64_t refused;
    KeptCharges(uint64_t roomBytes) {
        held = 0;
        refused = 0;
        room = roomBytes;
        owner = 7;
        MirrorImageChargeHooks hooks{};
        hooks.take = [](uint64_t, int32_t* who) {
            *who = -1;
            return true;
        };
        hooks.give = [](int32_t who, uint64_t bytes) {
            if (who == owner) held -= bytes;
        };
        hooks.keep = [](uint64_t bytes, int32_t* who) {
            *who = owner;
            if (bytes > room - held) {
                ++refused;
                return false;
            }
            held += bytes;
            return true;
        };
        MirrorImage_SetChargeHooks(hooks);
    }
    ~KeptCharges() { MirrorImage_SetChargeHooks(MirrorImageChargeHooks{}); }
};
uint64_t KeptCharges::held = 0;
uint64_t KeptCharges::room = 0;
int32_t KeptCharges::owner = 0;
uint64_t KeptCharges::refused = 0;

// The bytes an entry's first open keeps are charged to the one who opens
// it before they are read, and go back once they go: read to the end, or
// the handle closed. An open that finds no room keeps nothing: the entry is
// checked in blocks and read from the package, and reads the same.
TEST(MirrorImageFile, TheBytesAnOpenKeepsAreChargedWhileTheyAreKept) {
    testsupport::VfsRoot root;
    ASSERT_EQ(testsupport::RunZipScript(root, kPackage), 0);
    std::string expected(static_cast<size_t>(kEntryBytes), '\0');
    for (int64_t i = 0; i < kEntryBytes; ++i)
        expected[static_cast<size_t>(i)] = static_cast<char>((i * 7 + i / 256) % 251);
    const char16_t* entry = u"ORBITA:\\framework\\big.bin";
    const auto whole = static_cast<uint64_t>(kEntryBytes);
    char block[65536];
    // A mount reads the package's index anew: its entries are not checked.
    auto Mount = [] {
        return MirrorImage_Install(u"ORBITA:\\pkg.zip", nullptr, u"ORBITA:\\framework", 1, 0);
    };
    {
        KeptCharges charges(whole);
        // Closed before its end.
        ASSERT_EQ(Mount(), 1);
        FileHandle* f = File_Open(entry, 0);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(KeptCharges::held, whole);
        EXPECT_EQ(File_Read(f, block, sizeof block), static_cast<int64_t>(sizeof block));
        EXPECT_EQ(KeptCharges::held, whole);
        File_Close(f);
        EXPECT_EQ(KeptCharges::held, 0u);
        // Checked now: a later open keeps nothing.
        f = File_Open(entry, 0);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(KeptCharges::held, 0u);
        File_Close(f);
        // Mounted again, the entry is checked again; read to its end, the
        // kept bytes go with their charge.
        ASSERT_EQ(Mount(), 1);
        EXPECT_TRUE(testsupport::ReadVirtualFile(entry) == expected);
        EXPECT_EQ(KeptCharges::held, 0u);
        EXPECT_EQ(KeptCharges::refused, 0u);
    }
    {
        // A byte less room than the entry: nothing kept, nothing charged,
        // and the entry is read twice (its check, then the reads).
        KeptCharges charges(whole - 1);
        ASSERT_EQ(Mount(), 1);
        const int64_t before = BytesReadSoFar();
        FileHandle* f = File_Open(entry, 0);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(KeptCharges::refused, 1u);
        EXPECT_EQ(KeptCharges::held, 0u);
        std::string got;
        for (int64_t n; (n = File_Read(f, block, sizeof block)) > 0;) got.append(block, n);
        File_Close(f);
        EXPECT_TRUE(got == expected) << "the entry's bytes differ";
        EXPECT_GT(BytesReadSoFar() - before, kEntryBytes + kEntryBytes / 2);
        EXPECT_EQ(KeptCharges::held, 0u);
    }
}

// Two packages holding one stored entry of 17 MB (past what an open reads
// whole to check), one of them with a byte of its data changed after its
// CRC was written.
constexpr int64_t kLargeBytes = int64_t{17} << 20;
const char* kLargePackages = R"(
data = (bytes(range(251)) * ((17 << 20) // 251 + 1))[:17 << 20]
for name in ('sound.zip', 'damaged.zip'):
    with zipfile.ZipFile(name, 'w') as z:
        z.writestr('large.bin', data)
with open('damaged.zip', 'r+b') as f:
    f.seek(30 + len('large.bin') + (9 << 20))
    f.write(b'\xff')
)";

// What reading a large entry from its start came to: its bytes, whether
// the read that reached its end failed, and whether a read after it did.
struct LargeRead {
    std::string bytes;
    bool lastFailed = false;
    bool afterFailed = false;
};

LargeRead ReadLarge(FileHandle* f, int64_t firstBlock) {
    LargeRead r;
    std::vector<char> block(static_cast<size_t>(firstBlock));
    for (;;) {
        const int64_t want = r.bytes.empty() ? firstBlock : int64_t{1} << 20;
        block.resize(static_cast<size_t>(want));
        const int64_t n = File_Read(f, block.data(), want);
        if (n <= 0) {
            r.lastFailed = static_cast<int64_t>(r.bytes.size()) < kLargeBytes;
            break;
        }
        r.bytes.append(block.data(), static_cast<size_t>(n));
    }
    char c;
    r.afterFailed = File_Read(f, &c, 1) <= 0;
    return r;
}

// An entry too large to be read whole by its open is opened at once, its
// bytes checked by its reads as they go: a sound one reads whole, and is
// settled for later opens; a damaged one fails the read that reaches its
// end, and every read after, and later opens refuse it. Before, its first
// open read the whole entry to check it, hundreds of megabytes while a
// page's frame waited.
TEST(MirrorImageFile, ALargeEntryIsCheckedByItsReadsAsTheyGo) {
    testsupport::VfsRoot root;
    ASSERT_EQ(testsupport::RunZipScript(root, kLargePackages), 0);
    std::string expected(static_cast<size_t>(kLargeBytes), '\0');
    for (int64_t i = 0; i < kLargeBytes; ++i)
        expected[static_cast<size_t>(i)] = static_cast<char>(i % 251);
    const char16_t* entry = u"ORBITA:\\framework\\large.bin";
    struct Case {
        const char* name;
        const char16_t* package;
        // The first read's length: blocks that end past the damage, or not
        // on a block's bound, are carried all the same.
        int64_t firstBlock;
        // The reader reads its first block again before going on.
        bool rereads;
        bool sound;
    } cases[] = {
        {"sound, in blocks", u"ORBITA:\\sound.zip", 65536, false, true},
        {"sound, an odd first read read again", u"ORBITA:\\sound.zip", 1000, true, true},
        {"damaged, in blocks", u"ORBITA:\\damaged.zip", 65536, false, false},
        {"damaged, an odd first read read again", u"ORBITA:\\damaged.zip", 1000, true, false},
        {"damaged, read in one", u"ORBITA:\\damaged.zip", kLargeBytes, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(MirrorImage_Install(c.package, nullptr, u"ORBITA:\\framework", 1, 0), 1);
        const int64_t before = BytesReadSoFar();
        FileHandle* f = File_Open(entry, 0);
        ASSERT_NE(f, nullptr);
        EXPECT_LT(BytesReadSoFar() - before, int64_t{1} << 20) << "the open read the entry";
        if (c.rereads) {
            char first[1000];
            ASSERT_EQ(File_Read(f, first, sizeof first), 1000);
            ASSERT_EQ(File_Seek(f, 0, 0), 1);
        }
        const LargeRead got = ReadLarge(f, c.firstBlock);
        File_Close(f);
        EXPECT_EQ(got.lastFailed, !c.sound);
        EXPECT_EQ(got.afterFailed, true);
        if (c.sound) {
            EXPECT_TRUE(got.bytes == expected) << "the entry's bytes differ";
            // Settled: the next open and read are as for any checked entry.
            EXPECT_TRUE(testsupport::ReadVirtualFile(entry) == expected);
        } else {
            // Nothing of the entry's last read was served.
            EXPECT_LT(static_cast<int64_t>(got.bytes.size()), kLargeBytes);
            EXPECT_EQ(File_Open(entry, 0), nullptr) << "a damaged entry opened again";
        }
        MirrorImage_Release(c.package);
    }
}

}  // namespace

// An entry held open for writing shares its working copy with every later
// open of it, but only while its mount is in use: once the package is
// released and another is mounted at the same folder, the same path opens
// the new package's entry, while the old handle still writes its own copy.
TEST(MirrorImageFile, AHeldWorkingCopyOfAReleasedMountIsNotSharedWithANewMount) {
    testsupport::VfsRoot root;
    ASSERT_EQ(testsupport::RunZipScript(root, "with zipfile.ZipFile('a.zip', 'w') as z:\n"
                                              "    z.writestr('e.txt', 'from a')\n"
                                              "with zipfile.ZipFile('b.zip', 'w') as z:\n"
                                              "    z.writestr('e.txt', 'from b')\n"),
              0);
    ASSERT_EQ(MirrorImage_Install(u"ORBITA:\\a.zip", nullptr, u"ORBITA:\\m\\", 2, 0), 1);
    FileHandle* old = File_Open(u"ORBITA:\\m\\e.txt", 1);
    ASSERT_NE(old, nullptr);
    MirrorImage_Release(u"ORBITA:\\a.zip");
    ASSERT_EQ(MirrorImage_Install(u"ORBITA:\\b.zip", nullptr, u"ORBITA:\\m\\", 2, 0), 1);
    FileHandle* fresh = File_Open(u"ORBITA:\\m\\e.txt", 1);
    ASSERT_NE(fresh, nullptr);
    char text[16] = {};
    EXPECT_EQ(File_Read(fresh, text, sizeof text), 6);
    EXPECT_STREQ(text, "from b");
    EXPECT_EQ(File_Close(fresh), 1);
    EXPECT_EQ(File_Write(old, "!", 1), 1);
    File_Close(old);
}
