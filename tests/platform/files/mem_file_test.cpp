#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/mem.h"
#include "platform/files/mem_file.h"
#include "platform/text/str.h"
#include "support/file_size_limit.h"
#include "support/vfs_root.h"

namespace {

// Drains from the current position in 3-byte reads and stops at the 0 or -1 that a read at the end
// gives.
std::string ReadRest(MemFileHandle* h) {
    std::string out;
    char b[3];
    for (int64_t n; (n = MemFile_Read(h, b, sizeof b)) > 0;) out.append(b, n);
    return out;
}

}  // namespace

TEST(MemFile, PublishedNamesCountUpAndIgnoreCase) {
    char a[] = "first", b[] = "second";
    // With flag 1 the array stays the caller's; the buffer below is handed over with 0.
    const WChar* one = MemFile_Publish(a, 5, 1);
    auto* owned = static_cast<char*>(Mem_Alloc(6));
    Mem_Copy(owned, b, 6);
    const WChar* two = MemFile_Publish(owned, 6, 0);  // adopted, freed with the file
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(WStr_NCmp(one, u"KTMEM://", 8), 0);
    // The number after the 8-unit prefix goes up by one for each publish, so two follows one
    // directly.
    EXPECT_EQ(WStr_ToInt(two + 8), WStr_ToInt(one + 8) + 1);

    std::u16string lower = one;
    // Adds 32 to each of the first five units, turning "KTMEM" into "ktmem"; the open still finds
    // the node.
    for (int i = 0; i < 5; ++i) lower[i] = static_cast<char16_t>(lower[i] + 32);
    MemFileHandle* h = MemFile_Open(lower.c_str(), 0);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(ReadRest(h), "first");
    MemFile_Close(h, 0);

    std::u16string twoName = two;
    MemFile_Delete(u"not-a-memory-name");  // ignored
    MemFile_Delete(lower.c_str());         // the prefix test is case-sensitive
    // The lowercase delete above left the file in place.
    EXPECT_EQ(MemFile_Exists(one), 1);
    MemFile_Delete(one);
    MemFile_Delete(twoName.c_str());
    EXPECT_EQ(MemFile_Exists(twoName.c_str()), 0);
    // A null buffer or a zero length publishes nothing, and an empty name opens nothing.
    EXPECT_EQ(MemFile_Publish(nullptr, 4, 1), nullptr);
    EXPECT_EQ(MemFile_Publish(a, 0, 1), nullptr);
    EXPECT_EQ(MemFile_Open(u"", 4), nullptr);
}

TEST(MemFile, RealPathNamesKeepTheirCase) {
    testsupport::VfsRoot root;
    std::u16string upperName = testsupport::Wide(root.file("A.zip")), lowerName = testsupport::Wide(root.file("a.zip"));
    MemFileHandle* upper = MemFile_Open(upperName.c_str(), 4);
    MemFileHandle* lower = MemFile_Open(lowerName.c_str(), 4);
    ASSERT_NE(upper, nullptr);
    ASSERT_NE(lower, nullptr);
    // Unlike published names, real paths are compared with case, so A.zip and a.zip get separate
    // nodes.
    EXPECT_NE(upper->node, lower->node);
    MemFile_Write(upper, "U", 1);
    MemFile_Write(lower, "l", 1);
    // Each node holds only its own single byte.
    EXPECT_EQ(MemFile_GetSize(lower), 1);
    MemFile_Close(upper, 0);
    MemFile_Close(lower, 0);
    // Each goes back to its own file.
    EXPECT_EQ(MemFile_Remove(upperName.c_str()), 1);
    EXPECT_EQ(MemFile_Remove(lowerName.c_str()), 1);
    EXPECT_EQ(root.read("A.zip"), "U");
    EXPECT_EQ(root.read("a.zip"), "l");
}

TEST(MemFile, WritesGrowInKilobyteSteps) {
    MemFileHandle* h = MemFile_Open(u"KTMEM://grow", 4);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(MemFile_Write(h, "x", 1), 1);
    // A single byte already takes a whole 1024-byte block.
    EXPECT_EQ(h->node->capacity, 1024);
    std::string big(1025, 'y');
    EXPECT_EQ(MemFile_Seek(h, 0, 0), 1);
    EXPECT_EQ(MemFile_Write(h, big.data(), big.size()), 1025);
    // 1025 bytes round up to the next multiple of 1024, which is 2048.
    EXPECT_EQ(h->node->capacity, 2048);
    EXPECT_EQ(MemFile_GetSize(h), 1025);
    EXPECT_EQ(h->node->state, kMemFileChanged);
    MemFile_Close(h, 0);
    EXPECT_EQ(MemFile_Remove(u"KTMEM://grow"), 1);  // published names are never files
}

TEST(MemFile, SeekTable) {
    std::string hundred(100, 'h');
    const WChar* name = MemFile_Publish(&hundred[0], 100, 1);
    MemFileHandle* h = MemFile_Open(name, 0);
    ASSERT_NE(h, nullptr);
    const struct {
        int64_t start, offset;
        int whence;
        int result;
        int64_t position;
    } cases[] = {
        {50, 0, 0, 1, 0},     {50, -5, 0, 0, 0},    {50, 150, 0, 1, 100},
        {50, 10, 1, 1, 90},   {50, -10, 1, 1, 100}, {50, 0, 1, 1, 100},
        {50, 101, 1, 0, 0},   {50, 100, 1, 1, 0},   {50, 5, 2, 1, 55},
        {50, -60, 2, 0, 0},   {50, 60, 2, 1, 100},  {50, 1, 9, 0, 50},
    };
    // Each case starts at 50 of 100 bytes; whence 0 counts from the start, 1 back from the end and
    // 2 from the current position. A target past the end clamps to 100 (150/0, -10/1, 60/2). A
    // target before the start (-5/0, 101/1, -60/2) fails, and Tell then reads 0, while the unknown
    // whence 9 fails but keeps 50.
    for (const auto& c : cases) {
        ASSERT_EQ(MemFile_Seek(h, c.start, 0), 1);
        EXPECT_EQ(MemFile_Seek(h, c.offset, c.whence), c.result) << c.offset << "/" << c.whence;
        EXPECT_EQ(MemFile_Tell(h), c.position) << c.offset << "/" << c.whence;
    }
    MemFile_Seek(h, 0, 1);
    char b[4];
    // At the end a read of 4 fails with -1, but a read of 0 returns 0, and Getc gives -1.
    EXPECT_EQ(MemFile_Read(h, b, 4), -1);
    EXPECT_EQ(MemFile_Read(h, b, 0), 0);
    EXPECT_EQ(MemFile_Getc(h), -1);
    MemFile_Close(h, 0);
    MemFile_Delete(name);
    // Null handles answer -1 for both position and size.
    EXPECT_EQ(MemFile_Tell(nullptr), -1);
    EXPECT_EQ(MemFile_GetSize(nullptr), -1);
}

namespace {
// The files (not folders: the engine may make its drive folders) at the top
// of a root.
std::vector<std::string> FilesIn(const testsupport::TempRoot& root) {
    std::vector<std::string> files;
    for (const std::string& name : root.list(""))
        if (std::filesystem::is_regular_file(root.file(name))) files.push_back(name);
    return files;
}
}  // namespace

TEST(MemFile, LoadedFilesAreWrittenBackThroughATemporaryFile) {
    testsupport::VfsRoot root;
    root.write("arc.bin", "original");
    std::u16string path = testsupport::Wide(root.file("arc.bin"));
    // Loads arc.bin into a node sized exactly to the file: 8 bytes for "original".
    MemFileHandle* h = MemFile_LoadRealFile(path.c_str(), 0);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->node->capacity, 8);
    EXPECT_EQ(ReadRest(h), "original");
    MemFile_Seek(h, 0, 0);
    // Overwriting the first four bytes gives "ORIGinal" once it is written back.
    MemFile_Write(h, "ORIG", 4);
    // Dropping the only handle writes the changed node over arc.bin and takes the path out of the
    // table.
    EXPECT_EQ(MemFile_CloseAndDrop(h), 1);
    EXPECT_EQ(root.read("arc.bin"), "ORIGinal");
    EXPECT_EQ(FilesIn(root), std::vector<std::string>{"arc.bin"});  // no temporary file left
    EXPECT_EQ(MemFile_Exists(path.c_str()), 0);

    // When the write-back cannot happen the old file stays whole.
    h = MemFile_LoadRealFile(path.c_str(), 0);
    // Changes the loaded copy to "lostinal".
    MemFile_Write(h, "lost", 4);
    {
        testsupport::FileSizeLimit full(4);  // no file may grow past 4 bytes
        // The new 8 bytes cannot be written under a 4-byte limit, so the drop reports 0 and no
        // temporary file is left behind.
        EXPECT_EQ(MemFile_CloseAndDrop(h), 0);
    }
    EXPECT_EQ(root.read("arc.bin"), "ORIGinal");
    EXPECT_EQ(FilesIn(root), std::vector<std::string>{"arc.bin"});
    // A missing file cannot be loaded.
    EXPECT_EQ(MemFile_LoadRealFile(testsupport::Wide(root.file("missing")).c_str(), 0), nullptr);
}

TEST(MemFile, RemovedWhileOpenLivesUntilTheLastHandle) {
    testsupport::VfsRoot root;
    root.write("two.bin", "shared");
    std::u16string path = testsupport::Wide(root.file("two.bin"));
    MemFileHandle* first = MemFile_LoadRealFile(path.c_str(), 0);
    // Opening the loaded path gives a second handle on the same node.
    MemFileHandle* second = MemFile_Open(path.c_str(), 0);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->node, second->node);
    MemFile_Write(first, "SH", 2);
    EXPECT_EQ(MemFile_CloseAndDrop(first), 1);  // second still open: nothing written yet
    EXPECT_EQ(root.read("two.bin"), "shared");
    // The path is gone from the table, yet the second handle still reads the changed node.
    EXPECT_EQ(MemFile_Exists(path.c_str()), 0);
    EXPECT_EQ(ReadRest(second), "SHared");
    MemFile_Close(second, 0);  // the last handle writes the changes back
    EXPECT_EQ(root.read("two.bin"), "SHared");
}

TEST(MemFile, AdoptAndGuard) {
    auto* buffer = static_cast<char*>(Mem_Alloc(3));
    Mem_Copy(buffer, "abc", 3);
    // Adopt makes the Mem_Alloc buffer the contents of a node under the given name.
    MemFileHandle* h = MemFile_Adopt(u"KTMEM://adopted", buffer, 3);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(MemFile_HasNode(h), 1);
    EXPECT_EQ(ReadRest(h), "abc");
    EXPECT_EQ(MemFile_CloseAndDrop(h), 1);
    // A null buffer is refused.
    EXPECT_EQ(MemFile_Adopt(u"KTMEM://x", nullptr, 3), nullptr);

    MemFileGuard guard{};
    char data[] = "guarded";
    const WChar* name = MemFileGuard_Publish(&guard, data, 7, 1);
    ASSERT_NE(name, nullptr);
    // A guard holds at most one published name, so a second publish returns null.
    EXPECT_EQ(MemFileGuard_Publish(&guard, data, 7, 1), nullptr);  // holds one already
    EXPECT_EQ(MemFile_Exists(name), 1);
    // Release deletes the published memory file held by the guard.
    MemFileGuard_Release(&guard);
    EXPECT_EQ(MemFile_Exists(guard.name), 0);
    EXPECT_EQ(WStr_NCmp(guard.name, u"KTMEM://", 8), 0);  // the name stays readable
}
