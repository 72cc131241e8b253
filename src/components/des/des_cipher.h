#pragma once
// The Data Encryption Standard as the "DES" component uses it: the block
// cipher with its key schedule, and the ECB and CBC modes with block padding
// in which every pad byte holds the pad length.
//
// The state is process-wide (the round keys of the key last set and the
// block buffer), so these run on the main thread, one call at a time. Bit 1
// of a block is the most significant bit of its first byte; the parity bit
// of every key byte (its last bit) is ignored.
#include <cstdint>

constexpr int64_t kDesBlockBytes = 8;

// Works out the 16 round keys of an 8-byte key.
void Des_SetKey(const uint8_t* key);
// Transforms one 8-byte block with the round keys set; the answer is the
// process-wide block buffer, valid until the next block call.
const uint8_t* Des_EncryptBlock(const uint8_t* block);
const uint8_t* Des_DecryptBlock(const uint8_t* block);

// The modes. out must not overlap in, and must hold (length rounded down to
// 8) + 8 bytes for the encryptions and length bytes for the decryptions; the
// key and the IV are 8 bytes, and a null IV stands for eight zero bytes.
// Each answers the output length: for the encryptions length - length % 8 + 8
// (the last block padded); for the decryptions the length without its
// padding, or 0 when the length is 0 or not a multiple of 8, or the last
// plaintext byte is not a pad length 1..8 (only that byte is examined). A
// null out or key gives 0.
int64_t Des_EcbEncrypt(uint8_t* out, const uint8_t* in, int64_t length, const uint8_t* key);
int64_t Des_EcbDecrypt(uint8_t* out, const uint8_t* in, int64_t length, const uint8_t* key);
int64_t Des_CbcEncrypt(uint8_t* out, const uint8_t* in, int64_t length, const uint8_t* key,
                       const uint8_t* iv);
int64_t Des_CbcDecrypt(uint8_t* out, const uint8_t* in, int64_t length, const uint8_t* key,
                       const uint8_t* iv);
