/*
 * Keeps a heap block that doubles from firstCapacity_ and always leaves at least one spare byte
 * past the data. Text can therefore terminate in place, and Take can hand the block off already
 * terminated.
 */
#include "platform/containers/grow_buffer.h"

#include <cstring>

#include "platform/base/mem.h"

GrowBuffer::~GrowBuffer() { Mem_Free(data_); }

bool GrowBuffer::Reserve(int64_t more) {
    if (more < 0) return false;
    // Strictly less, so capacity always exceeds length plus more. With first capacity 256 and
    // length 250, adding 10 needs 260, so the block doubles to 512.
    if (length_ + more < capacity_) return true;  // keeps room for a terminator
    int64_t capacity = capacity_ ? capacity_ : firstCapacity_;
    while (capacity <= length_ + more) capacity *= 2;
    auto* grown = static_cast<char*>(Mem_Realloc(data_, static_cast<uint64_t>(capacity)));
    if (!grown) return false;
    data_ = grown;
    capacity_ = capacity;
    return true;
}

bool GrowBuffer::Append(const void* bytes, int64_t count) {
    if (count == 0) return true;
    if (!Reserve(count)) return false;
    memcpy(data_ + length_, bytes, static_cast<size_t>(count));
    length_ += count;
    return true;
}

const char* GrowBuffer::Text() {
    if (!Reserve(0)) return nullptr;
    data_[length_] = 0;
    return data_;
}

char* GrowBuffer::Take(int64_t* length) {
    if (!Text()) return nullptr;
    if (length) *length = length_;
    char* block = data_;
    data_ = nullptr;
    // Capacity 0 makes the next Reserve start again from firstCapacity_.
    length_ = capacity_ = 0;
    return block;
}
