#pragma once
// MD5 message digest (the RFC 1321 algorithm). Digests are shown as 32
// lower-case hexadecimal digits with Str_HexEncode.
#include <cstdint>

#include "platform/text/wstr.h"

struct Md5Context {
    uint32_t state[4];
    uint32_t count[2];  // bits processed, low word first
    unsigned char buffer[64];
};

void Md5_Init(Md5Context* context);
void Md5_Update(Md5Context* context, const void* bytes, uint64_t count);
// Writes the digest and clears the context.
void Md5_Final(unsigned char digest[16], Md5Context* context);
// One 64-byte block into the state.
void Md5_Transform(uint32_t state[4], const unsigned char block[64]);
// Words to little-endian bytes; count is a multiple of 4.
void Md5_Encode(unsigned char* output, const uint32_t* input, uint64_t count);

// 1 with the digest written, 0 for null bytes or a count of 0.
int Md5_Buffer(const void* bytes, int64_t count, unsigned char digest[16]);
// 1 with the digest of the file at a virtual path, 0 when it does not open,
// holds no bytes or cannot be read to its end. A file can claim any size
// at no cost, so a long one is read with stop (may be null) asked every
// 1 MB: -1, no digest, when it answered true.
int Md5_File(const WChar* path, unsigned char digest[16], bool (*stop)() = nullptr);
