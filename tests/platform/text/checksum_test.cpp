/*
 * Checks the text codecs and checksums against fixed answers. Base64 encoding is tested with and
 * without padding, and decoding keeps only whole groups. CRC-32 must match zlib's crc32 both in
 * one call and when continued in pieces. MD5 is checked on the standard test strings, shown as
 * lowercase hex.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <string>
#include <vector>

#include "platform/base/mem.h"
#include "platform/text/base64.h"
#include "platform/text/crc32.h"
#include "platform/text/md5.h"
#include "platform/text/str.h"

TEST(Base64, EncodeTable) {
    const std::pair<std::string, std::string> cases[] = {
        {"abc", "YWJj"}, {"ab", "YWI="}, {"a", "YQ=="}, {"", ""}, {"\xFF\xFE", "//4="}};
    for (const auto& [plain, encoded] : cases) {
        // MemPtr releases the encoded text when it goes out of scope.
        MemPtr<char> text(Base64_Encode(plain.data(), plain.size()));
        EXPECT_EQ(std::string(text.get()), encoded);
    }
}

TEST(Base64, DecodeWholeGroupsOnly) {
    struct Case {
        std::string text;
        std::string plain;
    };
    const Case cases[] = {
        {"YWI=", "ab"},
        {"YWI=Zg", "ab"},  // trailing partial group ignored
        {"YWJ", ""},
        {"YQ==", "a"},
        {"YW\nJj", "a`\t"},  // line breaks are not skipped: they decode as 0
    };
    for (const Case& c : cases) {
        int64_t length = -1;
        MemPtr<unsigned char> out(Base64_Decode(c.text.data(), c.text.size(), &length));
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out.get()), length), c.plain) << c.text;
        // The output always carries a zero byte after its length, including the empty results.
        EXPECT_EQ(out.get()[length], 0);
    }
}

TEST(Crc32, MatchesZlib) {
    EXPECT_EQ(Crc32_Update(0, "123456789", 9), 0xCBF43926u);
    // A null buffer leaves the running value as it was, here 0.
    EXPECT_EQ(Crc32_Update(0, nullptr, 5), 0u);
    std::vector<unsigned char> data(1031);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 7 + 3);
    uint32_t expected = crc32(0, data.data(), data.size());
    EXPECT_EQ(Crc32_Update(0, data.data(), data.size()), expected);
    // Continued in uneven pieces.
    uint32_t c = Crc32_Update(0, data.data(), 5);
    c = Crc32_Update(c, data.data() + 5, 513);
    c = Crc32_Update(c, data.data() + 518, data.size() - 518);
    EXPECT_EQ(c, expected);
}

TEST(Md5, RfcSuite) {
    const std::pair<std::string, std::string> cases[] = {
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [text, hex] : cases) {
        unsigned char digest[16];
        ASSERT_EQ(Md5_Buffer(text.data(), text.size(), digest), 1);
        // 16 digest bytes print as 32 hex characters plus a terminator.
        char shown[33];
        EXPECT_EQ(std::string(Str_HexEncode(digest, 16, shown)), hex);
    }
    unsigned char digest[16];
    // Empty input and null data both return 0 instead of a digest.
    EXPECT_EQ(Md5_Buffer("", 0, digest), 0);
    EXPECT_EQ(Md5_Buffer(nullptr, 3, digest), 0);
}
