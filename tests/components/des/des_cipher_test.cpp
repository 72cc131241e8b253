// The block cipher and the modes: the published single-block answers, the
// standard's CBC example, and 10,000 random keys and blocks held against
// nettle's DES; padding and its checks.
#include "components/des/des_cipher.h"

#include <gtest/gtest.h>
#include <nettle/cbc.h>
#include <nettle/des.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Reads pairs of hex digits. A trailing odd digit is dropped, and a non-hex pair makes std::stoi
// throw.
std::vector<uint8_t> Hex(const std::string& hex) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// Writes uppercase digits, matching the expected strings in the cases.
std::string ToHex(const uint8_t* bytes, size_t n) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 15];
    }
    return out;
}

}  // namespace

// Each case sets the key and then checks one block both ways. The last two cases differ only in
// the key's low (parity) bits.
TEST(DesCipher, PublishedSingleBlockAnswers) {
    const struct {
        const char *key, *plain, *cipher;
    } cases[] = {
        {"133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
        {"0101010101010101", "8000000000000000", "95F8A5E5DD31D900"},
        // The parity bits of the key change nothing.
        {"0000000000000000", "8000000000000000", "95F8A5E5DD31D900"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> key = Hex(c.key), plain = Hex(c.plain), cipher = Hex(c.cipher);
        Des_SetKey(key.data());
        EXPECT_EQ(ToHex(Des_EncryptBlock(plain.data()), 8), c.cipher) << c.key;
        EXPECT_EQ(ToHex(Des_DecryptBlock(cipher.data()), 8), c.plain) << c.key;
    }
}

TEST(DesCipher, TenThousandRandomKeysAndBlocksAgreeWithNettle) {
    // The fixed seed repeats the same 10,000 cases on every run; the failing index is printed.
    std::mt19937_64 random(20240611);
    for (int i = 0; i < 10000; ++i) {
        uint8_t key[8], block[8];
        uint64_t k = random(), b = random();
        for (int j = 0; j < 8; ++j) {
            // Each 64-bit draw is split into bytes, low byte first.
            key[j] = static_cast<uint8_t>(k >> (8 * j));
            block[j] = static_cast<uint8_t>(b >> (8 * j));
        }
        des_ctx oracle;
        // nettle answers 0 for weak keys but sets them all the same.
        des_set_key(&oracle, key);
        uint8_t expected[8], back[8];
        des_encrypt(&oracle, 8, expected, block);
        // The same random block is decrypted, not the ciphertext, so decryption is checked on its
        // own.
        des_decrypt(&oracle, 8, back, block);
        Des_SetKey(key);
        ASSERT_EQ(ToHex(Des_EncryptBlock(block), 8), ToHex(expected, 8)) << "case " << i;
        ASSERT_EQ(ToHex(Des_DecryptBlock(block), 8), ToHex(back, 8)) << "case " << i;
    }
}

TEST(DesCipher, CbcOfTheStandardsExampleAndRandomTextsAgainstNettle) {
    // The 24-byte text returns 32 bytes because a whole pad block is added; only the first 24
    // bytes match the standard's example.
    std::vector<uint8_t> key = Hex("0123456789ABCDEF"), iv = Hex("1234567890ABCDEF");
    const std::string text = "Now is the time for all ";
    std::vector<uint8_t> out(text.size() + 8);
    ASSERT_EQ(Des_CbcEncrypt(out.data(), reinterpret_cast<const uint8_t*>(text.data()),
                             static_cast<int64_t>(text.size()), key.data(), iv.data()),
              32);
    EXPECT_EQ(ToHex(out.data(), 24), "E5C7CDDE872BF27C43E934008C389C0F683788499A7C05F6");

    std::mt19937_64 random(7);
    for (int n = 0; n < 40; ++n) {
        std::vector<uint8_t> plain(static_cast<size_t>(n));
        for (uint8_t& byte : plain) byte = static_cast<uint8_t>(random());
        // The padded plaintext, as the modes make it.
        std::vector<uint8_t> padded = plain;
        // The pad is always 1 to 8 bytes, each holding the pad length: n=13 adds three 3s, and n=0
        // or 16 adds a full block of 8s.
        const size_t pad = 8 - plain.size() % 8;
        padded.insert(padded.end(), pad, static_cast<uint8_t>(pad));
        des_ctx oracle;
        des_set_key(&oracle, key.data());
        std::vector<uint8_t> expected(padded.size()), chain(iv);
        // Chaining runs in the copy chain, so iv stays intact for the Des_CbcEncrypt and
        // Des_CbcDecrypt calls below.
        cbc_encrypt(&oracle, reinterpret_cast<nettle_cipher_func*>(des_encrypt), 8, chain.data(),
                    padded.size(), expected.data(), padded.data());
        std::vector<uint8_t> mine(padded.size());
        ASSERT_EQ(Des_CbcEncrypt(mine.data(), plain.data(), n, key.data(), iv.data()),
                  static_cast<int64_t>(padded.size()));
        EXPECT_EQ(ToHex(mine.data(), mine.size()), ToHex(expected.data(), expected.size())) << n;

        std::vector<uint8_t> ecb(padded.size());
        // nettle's des_encrypt over several blocks encrypts each one on its own, which is ECB.
        des_encrypt(&oracle, padded.size(), ecb.data(), padded.data());
        ASSERT_EQ(Des_EcbEncrypt(mine.data(), plain.data(), n, key.data()),
                  static_cast<int64_t>(padded.size()));
        EXPECT_EQ(ToHex(mine.data(), mine.size()), ToHex(ecb.data(), ecb.size())) << n;

        std::vector<uint8_t> back(padded.size());
        // Both decrypts return the plaintext length n once the padding is removed.
        EXPECT_EQ(
            Des_EcbDecrypt(back.data(), ecb.data(), static_cast<int64_t>(ecb.size()), key.data()),
            n);
        EXPECT_EQ(ToHex(back.data(), plain.size()), ToHex(plain.data(), plain.size()));
        EXPECT_EQ(Des_CbcDecrypt(back.data(), expected.data(),
                                 static_cast<int64_t>(expected.size()), key.data(), iv.data()),
                  n);
        EXPECT_EQ(ToHex(back.data(), plain.size()), ToHex(plain.data(), plain.size()));
    }
}

TEST(DesCipher, PaddingChecksAndWithoutAnIv) {
    std::vector<uint8_t> key = Hex("133457799BBCDFF1");
    uint8_t block[8], out[16];
    // A block whose plaintext ends in each value: only 1..8 are pad lengths.
    for (int last : {0, 1, 8, 9, 0x80, 0xFF}) {
        uint8_t plain[8] = {1, 2, 3, 4, 5, 6, 7, static_cast<uint8_t>(last)};
        Des_SetKey(key.data());
        const uint8_t* c = Des_EncryptBlock(plain);
        // The block is copied out before the next cipher call.
        for (int i = 0; i < 8; ++i) block[i] = c[i];
        int64_t expected = last >= 1 && last <= 8 ? 8 - last : 0;
        EXPECT_EQ(Des_EcbDecrypt(out, block, 8, key.data()), expected) << last;
    }
    // Lengths that are 0 or not a multiple of 8, and a null key, all answer 0. Encrypting empty
    // input still gives one 8-byte pad block.
    EXPECT_EQ(Des_EcbDecrypt(out, block, 0, key.data()), 0);
    EXPECT_EQ(Des_EcbDecrypt(out, block, 7, key.data()), 0);
    EXPECT_EQ(Des_EcbDecrypt(out, block, 8, nullptr), 0);
    EXPECT_EQ(Des_EcbEncrypt(out, nullptr, 0, key.data()), 8);

    // No IV is an IV of zero bytes.
    const uint8_t zero[8] = {};
    const uint8_t text[5] = {'h', 'e', 'l', 'l', 'o'};
    uint8_t a[8], b[8];
    ASSERT_EQ(Des_CbcEncrypt(a, text, 5, key.data(), nullptr), 8);
    ASSERT_EQ(Des_CbcEncrypt(b, text, 5, key.data(), zero), 8);
    EXPECT_EQ(ToHex(a, 8), ToHex(b, 8));
}
