/*
 * Exercises the file layer through virtual drive paths under a temporary root: opening in its
 * numbered modes, reading, writing, seeking and truncating real files, the sticky error flag, the
 * answers for null handles and unusable paths, read-only memory files, and File_ReadAll and
 * Inflate_Buffer unpacking a wrapped body. Each test builds its own VfsRoot before touching
 * ORBITA: paths, so files land in that root and are checked there with root.read and root.exists.
 * The helpers drain handles in small chunks and pack text with zlib, so results compare as plain
 * strings.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <string>

#include "platform/base/mem.h"
#include "platform/files/file.h"
#include "platform/files/mem_file.h"
#include "platform/text/str.h"
#include "support/vfs_root.h"

namespace {

// Reads until File_Read returns 0 or less, so both the end of the file and a failure stop the
// loop; with 7-byte chunks an 11-byte file takes reads of 7 and then 4.
std::string ReadAllText(FileHandle* f) {
    std::string out;
    char buffer[7];  // odd size: several reads
    for (int64_t n; (n = File_Read(f, buffer, sizeof buffer)) > 0;) out.append(buffer, n);
    return out;
}

// The result of File_ReadAll as a string; "<fail>" for -1, "<null>" for 0.
std::string ReadAll(const std::u16string& path) {
    // Starts from a non-null dummy so the check below proves that File_ReadAll itself sets the
    // pointer to null when it returns 0, rather than leaving it as it was.
    char* data = reinterpret_cast<char*>(0x1);
    int64_t n = File_ReadAll(path.c_str(), &data);
    if (n < 0) return "<fail>";
    if (n == 0) {
        EXPECT_EQ(data, nullptr);
        return "<null>";
    }
    // The buffer holds one byte past the length, and that byte must be a zero terminator.
    EXPECT_EQ(data[n], 0);
    std::string out(data, n);
    Mem_Free(data);
    return out;
}

// Packs the text in a single Z_FINISH call at level 9; as zlib defines it, windowBits 15 gives a
// zlib stream and 15 + 16 a gzip one, and the output sized at input plus 64 is cut to total_out.
std::string Deflate(const std::string& text, int windowBits) {
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    std::string out(text.size() + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = text.size();
    z.next_out = reinterpret_cast<Bytef*>(&out[0]);
    z.avail_out = out.size();
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// A 20-byte header (four marker bytes, then 16 filler bytes) and a 4-byte trailer, which
// File_ReadAll looks for around a packed body.
const std::string kHeader = std::string("PK\x07\x08", 4) + std::string(16, '\x11');
const std::string kTrailer = std::string("PK\x09\x0A", 4);

}  // namespace

TEST(File, ReadWriteSeekTellOnRealFiles) {
    testsupport::VfsRoot root;
    // Neither mode 0 nor mode 1 makes the missing file; only mode 5 below creates it.
    EXPECT_EQ(File_Open(u"ORBITA:\\new.txt", 0), nullptr);
    EXPECT_EQ(File_Open(u"ORBITA:\\new.txt", 1), nullptr);  // must exist
    FileHandle* f = File_Open(u"ORBITA:\\new.txt", 5);       // creates
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->kind, kFileKindReal);
    EXPECT_EQ(File_Write(f, "0123456789", 10), 10);
    EXPECT_EQ(File_Putc(f, 'A'), 1);
    // The size includes bytes still pending: 10 from Write plus 1 from Putc gives 11.
    EXPECT_EQ(File_GetSize(f), 11);  // pending writes count
    // Whence 1 is from the end, 2 from the current position.
    EXPECT_EQ(File_Seek(f, 0, 1), 1);
    EXPECT_EQ(File_Tell(f), 11);
    // From position 11, an offset of -1 from the current position lands on 10, where the 'A' is
    // read back.
    EXPECT_EQ(File_Seek(f, -1, 2), 1);
    EXPECT_EQ(File_Tell(f), 10);
    EXPECT_EQ(File_Getc(f), 'A');
    EXPECT_EQ(File_Seek(f, 3, 0), 1);
    EXPECT_EQ(File_Getc(f), '3');
    EXPECT_EQ(File_Close(f), 1);

    f = File_Open(u"ORBITA:\\new.txt", 1);  // read and write, from the start
    ASSERT_NE(f, nullptr);
    // Mode 1 starts at offset 0, so "ab" overwrites "01" in place and the other 9 bytes stay.
    EXPECT_EQ(File_Write(f, "ab", 2), 2);
    EXPECT_EQ(File_Seek(f, 0, 0), 1);
    EXPECT_EQ(ReadAllText(f), "ab23456789A");
    EXPECT_EQ(File_Seek(f, 4, 0), 1);
    // Cuts the file at the current position 4, keeping "ab23".
    EXPECT_EQ(File_Truncate(f), 1);
    EXPECT_EQ(File_GetSize(f), 4);
    File_Close(f);
    EXPECT_EQ(root.read("new.txt"), "ab23");

    f = File_Open(u"ORBITA:\\new.txt", 4);  // appends wherever the position is
    File_Seek(f, 0, 0);
    File_Write(f, "z", 1);
    File_Close(f);
    EXPECT_EQ(root.read("new.txt"), "ab23z");
}

TEST(File, ErrorFlagIsStickyUntilCleared) {
    testsupport::VfsRoot root;
    root.write("a.txt", "xy");
    FileHandle* f = File_Open(u"ORBITA:\\a.txt", 0);
    ASSERT_NE(f, nullptr);
    char b[4];
    EXPECT_EQ(File_Read(f, b, 4), 2);
    EXPECT_EQ(File_Error(f), 0);
    // The first read reached the end and returned its 2 bytes with the flag still 0; a second read
    // at the end returns -1 and raises the flag.
    EXPECT_EQ(File_Read(f, b, 4), -1);
    EXPECT_EQ(File_Error(f), -1);
    EXPECT_EQ(File_Seek(f, 0, 0), 1);
    EXPECT_EQ(File_Read(f, b, 1), 1);
    EXPECT_EQ(File_Error(f), -1);  // success does not clear it
    EXPECT_EQ(File_Read(f, b, 0), -1);  // nothing asked of a real file is a failure
    File_ClearError(f);
    EXPECT_EQ(File_Error(f), 0);
    EXPECT_EQ(File_Write(f, "q", 1), -1);  // opened for reading only
    EXPECT_EQ(File_Error(f), -1);
    File_ClearError(f);
    EXPECT_EQ(File_Putc(f, 'q'), -1);
    EXPECT_EQ(File_Error(f), 0);  // Putc leaves the flag alone
    // Unknown whence 7 fails with 0 and, unlike Putc, sets the flag.
    EXPECT_EQ(File_Seek(f, 0, 7), 0);
    EXPECT_EQ(File_Error(f), -1);
    File_Close(f);
}

TEST(File, NullHandleAnswers) {
    char b[1];
    // With a null handle, Read, Getc, GetSize, Tell and Error answer -1, while Write, Putc,
    // Truncate, Seek and Close answer 0, and ClearError just returns.
    EXPECT_EQ(File_Read(nullptr, b, 1), -1);
    EXPECT_EQ(File_Getc(nullptr), -1);
    EXPECT_EQ(File_Write(nullptr, b, 1), 0);
    EXPECT_EQ(File_Putc(nullptr, 1), 0);
    EXPECT_EQ(File_Truncate(nullptr), 0);
    EXPECT_EQ(File_GetSize(nullptr), -1);
    EXPECT_EQ(File_Seek(nullptr, 0, 0), 0);
    EXPECT_EQ(File_Tell(nullptr), -1);
    EXPECT_EQ(File_Error(nullptr), -1);
    EXPECT_EQ(File_Close(nullptr), 0);
    File_ClearError(nullptr);
    EXPECT_EQ(File_Open(nullptr, 0), nullptr);
    EXPECT_EQ(File_Exists(nullptr), 0);
    EXPECT_EQ(File_Exists(u""), 0);
}

TEST(File, ExistsDeleteRename) {
    testsupport::VfsRoot root;
    root.write("a.txt", "A");
    root.write("b.txt", "B");
    // A file written at the top of the root is also found through the SMS drive.
    EXPECT_EQ(File_Exists(u"SMS:\\a.txt"), 1);
    EXPECT_EQ(File_Exists(u"ORBITA:\\missing"), 0);
    // Onto an existing file: refused, both unchanged.
    EXPECT_EQ(File_Rename(u"ORBITA:\\a.txt", u"ORBITA:\\b.txt"), 0);
    EXPECT_EQ(root.read("a.txt"), "A");
    EXPECT_EQ(root.read("b.txt"), "B");
    EXPECT_EQ(File_Move(u"ORBITA:\\a.txt", u"ORBITA:\\c.txt"), 1);
    EXPECT_EQ(root.read("c.txt"), "A");
    EXPECT_FALSE(root.exists("a.txt"));
    EXPECT_EQ(File_Delete(u"ORBITA:\\c.txt"), 1);
    // Deleting a file that is already gone reports 0.
    EXPECT_EQ(File_Delete(u"ORBITA:\\c.txt"), 0);
    // Nothing outside the root is touched.
    EXPECT_EQ(File_Rename(u"ORBITA:\\b.txt", u"ORBITA:\\..\\b.txt"), 0);
    EXPECT_EQ(File_Delete(u"ORBITA:\\..\\b.txt"), 0);
    EXPECT_TRUE(root.exists("b.txt"));
}

TEST(File, PathsThatDoNotFitAreRefused) {
    testsupport::VfsRoot root;
    // Resolved over 259 units.
    std::u16string longName(300, u'n');
    EXPECT_EQ(File_Open((u"ORBITA:\\" + longName).c_str(), 5), nullptr);
    // Within 259 units but over 511 bytes of UTF-8.
    std::u16string wide(200, u'\u4E2D');
    // Each of the 200 units takes 3 bytes in UTF-8, 600 in all, so the name is too long in bytes
    // although its unit count fits.
    EXPECT_EQ(File_Open((u"ORBITA:\\" + wide).c_str(), 5), nullptr);
    EXPECT_EQ(File_Open(u"ORBITA:\\..\\escape.txt", 5), nullptr);
    // A host path with no drive prefix is refused.
    EXPECT_EQ(File_Open(u"/tmp/escape.txt", 0), nullptr);
}

TEST(File, MemoryFilesOpenReadOnly) {
    testsupport::VfsRoot root;
    char bytes[] = "published";
    const WChar* name = MemFile_Publish(bytes, 9, 1);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(File_Exists(name), 1);
    // A published name opens only for reading, in mode 0.
    EXPECT_EQ(File_Open(name, 1), nullptr);
    EXPECT_EQ(File_Open(name, 2), nullptr);
    FileHandle* f = File_Open(name, 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->kind, kFileKindMemory);
    EXPECT_EQ(File_GetSize(f), 9);
    EXPECT_EQ(File_Write(f, "x", 1), -1);
    EXPECT_EQ(File_Error(f), -1);
    // Of 9 bytes, 3 back from the end is position 6, so the rest reads "hed".
    EXPECT_EQ(File_Seek(f, 3, 1), 1);  // memory files count back from the end
    EXPECT_EQ(ReadAllText(f), "hed");
    EXPECT_EQ(File_Truncate(f), 0);
    File_Close(f);
    MemFile_Delete(name);
}

TEST(File, ReadAllRemovesTheContainer) {
    testsupport::VfsRoot root;
    const std::string text = "{\"k\": \"compressible compressible compressible\"}";
    const struct {
        std::string bytes;
        std::string expected;
    } cases[] = {
        {"plain text", "plain text"},
        {kHeader + "0123456789", "0123456789"},  // 30 bytes: the last 10
        {kHeader, kHeader},                      // exactly 20 bytes stay as they are
        {kHeader + Deflate(text, 15) + kTrailer, text},       // zlib body
        {kHeader + Deflate(text, 15 + 16) + kTrailer, text},  // gzip body
        {Deflate(text, 15) + kTrailer, text},                 // a trailer alone suffices
        {kHeader + "not compressed" + kTrailer, "<null>"},
        {"", "<fail>"},
    };
    for (const auto& c : cases) {
        root.write("c.bin", c.bytes);
        // A wrapped body that does not unpack comes back as length 0 with a null pointer
        // ("<null>"), while an empty file fails as a missing one does; on a mismatch the input
        // size is printed to tell the cases apart.
        EXPECT_EQ(ReadAll(u"ORBITA:\\c.bin"), c.expected) << c.bytes.size();
    }
    EXPECT_EQ(ReadAll(u"ORBITA:\\missing.bin"), "<fail>");
    // A null output pointer fails with -1 even for a file that exists.
    EXPECT_EQ(File_ReadAll(u"ORBITA:\\c.bin", nullptr), -1);
}

TEST(File, InflateBufferKeepsWhatCameOutBeforeAnError) {
    std::string big(300000, 'q');
    // Puts a varying letter in every 7th byte so the packed data is large and not one repeated
    // byte.
    for (size_t i = 0; i < big.size(); i += 7) big[i] = static_cast<char>('a' + i % 26);
    std::string packed = Deflate(big, 15);
    unsigned char* out = nullptr;
    // A complete stream unpacks to the full length, with a zero byte after it, in a buffer freed
    // with Mem_Free.
    int64_t n = Inflate_Buffer(packed.data(), packed.size(), &out);
    ASSERT_EQ(n, static_cast<int64_t>(big.size()));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), big);
    EXPECT_EQ(out[n], 0);
    Mem_Free(out);
    // Cut short: what was produced is the result.
    n = Inflate_Buffer(packed.data(), packed.size() / 2, &out);
    EXPECT_GT(n, 0);
    EXPECT_LT(n, static_cast<int64_t>(big.size()));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), big.substr(0, n));
    Mem_Free(out);
    // Input that is not a zlib stream yields 0 and sets the pointer to null.
    EXPECT_EQ(Inflate_Buffer("junk", 4, &out), 0);
    EXPECT_EQ(out, nullptr);
}
