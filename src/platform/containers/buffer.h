#pragma once
// Growable byte buffer, the base of the engine's array family. Storage grows
// to at least twice its capacity, in whole multiples of the owner's grow
// step (the least slack a buffer keeps). Nothing here locks.
#include <cstdint>

#include "platform/base/base_class.h"

class CBuffer : public BaseClass {
public:
    // Allocates grow-step bytes at once (no storage when that fails).
    explicit CBuffer(int64_t growStep);
    // Starts empty with no storage and inserts count bytes.
    CBuffer(const void* bytes, int64_t count, int64_t growStep);
    ~CBuffer() override;
    CBuffer(const CBuffer&) = delete;
    CBuffer& operator=(const CBuffer&) = delete;

    // Inserts count bytes at position (0..length); null bytes insert zeros.
    // Returns the new length, or -1 when the position is outside the data or
    // growing failed (the buffer is then unchanged).
    int64_t Insert(int64_t position, const void* bytes, int64_t count);
    int64_t Append(const void* bytes, int64_t count);
    int64_t Append(const CBuffer& other);
    // Capacity of at least n; 1, or 0 when out of memory.
    int Reserve(int64_t n);
    // Removes min(count, length - position) bytes; ignores positions outside
    // the data and counts below 1. Capacity is kept.
    void Delete(int64_t position, int64_t count);
    void DeleteFront(int64_t count);
    // Makes the n bytes after the used part zero without changing the length
    // (for NUL-terminating text held in the buffer).
    void ZeroPad(int64_t n);

    uint8_t* GetData() const { return data_; }
    int64_t GetLength() const { return length_; }
    int64_t GetCapacity() const { return capacity_; }
    void Clear() { length_ = 0; }
    // Trades storage, length and grow step with another buffer, so that an
    // owner can build new contents aside and take them, or keep its old ones,
    // without a copy. Arrays trade only with arrays of their element size.
    void Exchange(CBuffer* other);
    // For owners that wrote into reserved storage; a length outside
    // 0..capacity is ignored, as it would expose memory the buffer lacks.
    void SetLength(int64_t n);

protected:
    uint8_t* data_ = nullptr;
    int64_t capacity_ = 0;
    int64_t growStep_ = 1;
    int64_t length_ = 0;
};
