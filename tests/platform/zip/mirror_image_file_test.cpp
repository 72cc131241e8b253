// Reading a package's entry: its bytes are checked against their CRC before
// they are served, and the reads are served from the bytes the check read,
// so that an entry read whole is read from the package once.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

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

// The entry opened for reading and read whole, in blocks as a decoder reads
// a picture; "<none>" when it does not open.
std::string ReadWhole(const char16_t* path) {
    FileHandle* f = File_Open(path, 0);
    if (!f) return "<none>";
    std::string out;
    char block[65536];
    for (int64_t n; (n = File_Read(f, block, sizeof block)) > 0;) out.append(block, n);
    File_Close(f);
    return out;
}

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
        const std::string got = ReadWhole(u"ORBITA:\\framework\\big.bin");
        const int64_t read = BytesReadSoFar() - before;
        ASSERT_EQ(got.size(), expected.size());
        EXPECT_TRUE(got == expected) << "the entry's bytes differ";
        EXPECT_LT(read, kEntryBytes + kEntryBytes / 4) << "read " << read << " bytes";
    }
}

}  // namespace
