/*
 * Manages one heap block of bytes with a used length and a capacity. Insert is the one place that
 * grows storage and shifts bytes; Append, ZeroPad and the array classes built on this all pass
 * through it. Delete only moves bytes down and never shrinks the block. Reserve reallocates to an
 * exact size, and Insert rounds its requests up to whole grow steps before calling it.
 */
#include "platform/containers/buffer.h"

namespace {
// A step below 1 would make rounding divide by zero; one byte is the least.
int64_t ValidStep(int64_t step) { return step < 1 ? 1 : step; }
}  // namespace

CBuffer::CBuffer(int64_t growStep) : growStep_(ValidStep(growStep)) {
    data_ = static_cast<uint8_t*>(Mem_Alloc(static_cast<uint64_t>(growStep_)));
    // A failed allocation leaves capacity 0, so the first Insert allocates instead.
    capacity_ = data_ ? growStep_ : 0;
}

CBuffer::CBuffer(const void* bytes, int64_t count, int64_t growStep)
    : growStep_(ValidStep(growStep)) {
    // Starts from zero capacity. A count of 0 allocates nothing, and a failed insertion leaves the
    // buffer empty.
    Insert(0, bytes, count);
}

CBuffer::~CBuffer() { Mem_Free(data_); }

int CBuffer::Reserve(int64_t n) {
    if (n <= capacity_) return 1;
    void* grown = Mem_Realloc(data_, static_cast<uint64_t>(n));
    if (!grown) return 0;
    data_ = static_cast<uint8_t*>(grown);
    capacity_ = n;
    return 1;
}

int64_t CBuffer::Insert(int64_t position, const void* bytes, int64_t count) {
    if (position < 0 || position > length_ || count < 0) return -1;
    if (count == 0) return length_;
    // Guards length + count against wrapping past INT64_MAX.
    if (count > INT64_MAX - length_) return -1;
    int64_t needed = length_ + count;
    if (needed > capacity_) {
        // At least double: growing by one step at a time copies the whole
        // buffer every step, which is quadratic in what a page puts in.
        int64_t wanted = capacity_ > INT64_MAX / 2 ? needed : capacity_ * 2;
        if (wanted < needed) wanted = needed;
        // Rounds up to whole steps. Take capacity 128, length 120 and step 128, inserting 20: that
        // needs 140 bytes, doubling gives 256, which is already 2 steps, so 256 is reserved. From
        // capacity 0, wanted is just the needed bytes, rounded up to whole steps.
        int64_t steps = wanted / growStep_ + (wanted % growStep_ != 0);
        if (steps > INT64_MAX / growStep_) return -1;
        if (!Reserve(steps * growStep_)) return -1;
    }
    // Moves the tail up before writing, so a mid-buffer insertion keeps the bytes after position.
    // Mem_Move is used because the two ranges overlap.
    Mem_Move(data_ + position + count, data_ + position,
             static_cast<uint64_t>(length_ - position));
    if (bytes)
        Mem_Copy(data_ + position, bytes, static_cast<uint64_t>(count));
    else
        Mem_Set(data_ + position, 0, static_cast<uint64_t>(count));
    length_ = needed;
    return length_;
}

void CBuffer::Exchange(CBuffer* other) {
    if (!other || other == this) return;
    uint8_t* data = data_;
    const int64_t capacity = capacity_, growStep = growStep_, length = length_;
    data_ = other->data_;
    capacity_ = other->capacity_;
    growStep_ = other->growStep_;
    length_ = other->length_;
    other->data_ = data;
    other->capacity_ = capacity;
    other->growStep_ = growStep;
    other->length_ = length;
}

int64_t CBuffer::Append(const void* bytes, int64_t count) { return Insert(length_, bytes, count); }

int64_t CBuffer::Append(const CBuffer& other) {
    return Insert(length_, other.data_, other.length_);
}

void CBuffer::Delete(int64_t position, int64_t count) {
    if (count <= 0 || position < 0 || position >= length_) return;
    int64_t available = length_ - position;
    if (count > available) count = available;
    Mem_Move(data_ + position, data_ + position + count,
             static_cast<uint64_t>(length_ - position - count));
    length_ -= count;
}

void CBuffer::DeleteFront(int64_t count) { Delete(0, count); }

void CBuffer::ZeroPad(int64_t n) {
    int64_t keep = length_;
    // Appends n zero bytes, then restores the length, so the zeros sit in the capacity just past
    // the data. If growth fails, nothing changes.
    if (Append(nullptr, n) >= 0) length_ = keep;
}

void CBuffer::SetLength(int64_t n) {
    if (n >= 0 && n <= capacity_) length_ = n;
}
