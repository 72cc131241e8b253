// ECB and CBC over the block cipher, with the padding in which every pad
// byte holds the pad length (a whole block of eights after data that ends on
// a block boundary).
#include "components/des/des_cipher.h"
#include "platform/base/mem.h"

namespace {

void Xor(uint8_t* block, const uint8_t* with) {
    for (int i = 0; i < kDesBlockBytes; ++i) block[i] ^= with[i];
}

// Encrypts the whole blocks and the padded last block. With chain, every
// plaintext block is first combined with the previous ciphertext block (the
// IV, or nothing without one, for the first).
int64_t Encrypt(uint8_t* out, const uint8_t* in, int64_t length, const uint8_t* key, bool chain,
                const uint8_t* iv) {
    if (!out || !key || length < 0 || (length > 0 && !in)) return 0;
    Des_SetKey(key);
    const int64_t whole = length - length % kDesBlockBytes;
    const uint8_t* previous = chain ? iv : nullptr;
    uint8_t block[kDesBlockBytes];
    for (int64_t at = 0; at <= whole; at += kDesBlockBytes) {
        if (at < whole) {
            Mem_Copy(block, in + at, kDesBlockBytes);
        } else {
            const int64_t rest = length - whole;
            if (rest > 0) Mem_Copy(block, in + at, static_cast<uint64_t>(rest));
            Mem_Set(block + rest, static_cast<int>(kDesBlockBytes - rest),
                    static_cast<uint64_t>(kDesBlockBytes - rest));
        }
        if (previous) Xor(block, previous);
        Mem_Copy(out + at, Des_EncryptBlock(block), kDesBlockBytes);
        if (chain) previous = out + at;
    }
    return whole + kDesBlockBytes;
}

int64_t Decrypt(uint8_t* out, const uint8_t* in, int64_t length, const uint8_t* key, bool chain,
                const uint8_t* iv) {
    if (!out || !key || !in || length <= 0 || length % kDesBlockBytes != 0) return 0;
    Des_SetKey(key);
    const uint8_t* previous = chain ? iv : nullptr;
    for (int64_t at = 0; at < length; at += kDesBlockBytes) {
        Mem_Copy(out + at, Des_DecryptBlock(in + at), kDesBlockBytes);
        if (previous) Xor(out + at, previous);
        if (chain) previous = in + at;
    }
    const auto pad = static_cast<int8_t>(out[length - 1]);
    return pad >= 1 && pad <= kDesBlockBytes ? length - pad : 0;
}

}  // namespace

int64_t Des_EcbEncrypt(uint8_t* out, const uint8_t* in, int64_t length, const uint8_t* key) {
    return Encrypt(out, in, length, key, false, nullptr);
}

int64_t Des_EcbDecrypt(uint8_t* out, const uint8_t* in, int64_t length, const uint8_t* key) {
    return Decrypt(out, in, length, key, false, nullptr);
}

int64_t Des_CbcEncrypt(uint8_t* out, const uint8_t* in, int64_t length, const uint8_t* key,
                       const uint8_t* iv) {
    return Encrypt(out, in, length, key, true, iv);
}

int64_t Des_CbcDecrypt(uint8_t* out, const uint8_t* in, int64_t length, const uint8_t* key,
                       const uint8_t* iv) {
    return Decrypt(out, in, length, key, true, iv);
}
