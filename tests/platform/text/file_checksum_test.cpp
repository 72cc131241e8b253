/*
 * Checks file digests and the GBK-to-UTF-8 file conversion inside a temporary file root. Md5_File
 * must equal Md5_Buffer over the same bytes and refuse empty, missing, folder and null-output
 * cases. It reads memory files by name and stops when its callback asks between megabytes. The
 * conversion runs only for the exact "UTF-8" and "GBK" names and reads at most the first megabyte.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/base/mem.h"
#include "platform/files/mem_file.h"
#include "platform/text/gbk.h"
#include "platform/text/md5.h"
#include "support/vfs_root.h"

TEST(Md5File, EqualsTheDigestOfTheBytes) {
    testsupport::VfsRoot root;
    // Sizes just below, at and above 512 bytes, plus one well past it.
    for (int size : {1, 511, 512, 513, 2000}) {
        std::string bytes(size, '\0');
        for (int i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 31 + 7);
        root.write("f.bin", bytes);
        unsigned char expected[16], actual[16];
        ASSERT_EQ(Md5_Buffer(bytes.data(), size, expected), 1);
        ASSERT_EQ(Md5_File(u"ORBITA:\\f.bin", actual), 1) << size;
        EXPECT_EQ(Mem_Compare(expected, actual, 16), 0) << size;
    }
    root.write("empty.bin", "");
    unsigned char digest[16];
    // An empty file gives 0, as Md5_Buffer does for empty input.
    EXPECT_EQ(Md5_File(u"ORBITA:\\empty.bin", digest), 0);
    EXPECT_EQ(Md5_File(u"ORBITA:\\missing.bin", digest), 0);
    EXPECT_EQ(Md5_File(u"ORBITA:\\f.bin", nullptr), 0);
    // A folder opens but cannot be read: no digest of nothing.
    root.write("folder/x", "");
    EXPECT_EQ(Md5_File(u"ORBITA:\\folder", digest), 0);
    // Memory files are read the same way.
    char data[] = "abc";
    // The published name works as a path for Md5_File and is deleted afterwards.
    const WChar* name = MemFile_Publish(data, 3, 1);
    unsigned char expected[16];
    Md5_Buffer("abc", 3, expected);
    EXPECT_EQ(Md5_File(name, digest), 1);
    EXPECT_EQ(Mem_Compare(expected, digest, 16), 0);
    MemFile_Delete(name);
}

namespace {
// Counts callback calls; StopAtSecondLook answers true only on the call that brings the count to
// 2.
int g_looks = 0;
bool StopAtSecondLook() { return ++g_looks == 2; }
}  // namespace

// A long file is digested only while the caller lets it go on: asked every
// megabyte, the digest of a 3 MB file ends at the second look, with none.
TEST(Md5File, StopsWhenAskedBetweenMegabytes) {
    testsupport::VfsRoot root;
    root.write("long.bin", std::string(3 << 20, 'l'));
    unsigned char digest[16] = {};
    g_looks = 0;
    EXPECT_EQ(Md5_File(u"ORBITA:\\long.bin", digest, StopAtSecondLook), -1);
    EXPECT_EQ(g_looks, 2);
    g_looks = 10;  // never answers true again
    // A 3 MB file is asked about three times, once per megabyte, taking the count from 10 to 13;
    // with no stop the digest completes and returns 1.
    EXPECT_EQ(Md5_File(u"ORBITA:\\long.bin", digest, StopAtSecondLook), 1);
    EXPECT_EQ(g_looks, 13);
}

TEST(GbkFile, ConvertsOnlyTheGbkToUtf8Pair) {
    testsupport::VfsRoot root;
    root.write("g.txt", "\xB0\xA1\x80" "A\0ignored");
    int64_t length = -1;
    char* text = nullptr;
    File_ConvertGbkToUtf8("UTF-8", "GBK", u"ORBITA:\\g.txt", &length, &text);
    ASSERT_NE(text, nullptr);
    // The text ends before the zero byte, so nothing after it is converted. The six expected bytes
    // plus 'A' give the length 7.
    EXPECT_EQ(std::string(text), "\xE5\x95\x8A\xE2\x82\xAC" "A");
    EXPECT_EQ(length, 7);
    Mem_Free(text);

    // Differently cased names, a missing file or a null path leave length at -1 and text null.
    const struct {
        const char* target;
        const char* source;
        const char16_t* path;
    } untouched[] = {
        {"utf-8", "GBK", u"ORBITA:\\g.txt"},
        {"UTF-8", "gbk", u"ORBITA:\\g.txt"},
        {"UTF-8", "GBK", u"ORBITA:\\missing.txt"},
        {"UTF-8", "GBK", nullptr},
    };
    for (const auto& c : untouched) {
        length = -1;
        text = nullptr;
        File_ConvertGbkToUtf8(c.target, c.source, c.path, &length, &text);
        EXPECT_EQ(text, nullptr);
        EXPECT_EQ(length, -1);
    }
}

// The limit is 1048576 bytes. A file of exactly that size converts whole, a longer one loses what
// lies past the limit, and a two-byte character straddling the limit is left out entirely.
TEST(GbkFile, FilesOverTheLimitGiveTheTextOfTheirFirstMegabyte) {
    testsupport::VfsRoot root;
    root.write("limit.txt", std::string(1048576, 'a'));
    root.write("over.txt", std::string(1048576, 'b') + "tail");
    // A character of two bytes across the limit: its lead byte alone ends
    // the text before it.
    root.write("split.txt", std::string(1048575, 'c') + "\xC4\xE3");
    const struct {
        const char16_t* path;
        std::string text;
    } cases[] = {
        {u"ORBITA:\\limit.txt", std::string(1048576, 'a')},
        {u"ORBITA:\\over.txt", std::string(1048576, 'b')},
        {u"ORBITA:\\split.txt", std::string(1048575, 'c')},
    };
    for (const auto& c : cases) {
        int64_t length = -1;
        char* text = nullptr;
        File_ConvertGbkToUtf8("UTF-8", "GBK", c.path, &length, &text);
        ASSERT_NE(text, nullptr) << testsupport::Narrow(c.path);
        EXPECT_EQ(length, static_cast<int64_t>(c.text.size())) << testsupport::Narrow(c.path);
        EXPECT_TRUE(std::string(text, static_cast<size_t>(length)) == c.text)
            << testsupport::Narrow(c.path);
        Mem_Free(text);
    }
}
