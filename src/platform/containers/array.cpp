/*
 * Implements element-indexed arrays by turning each index into a byte offset (index times element
 * size) on the inherited CBuffer, whose Insert and Delete do all the moving and growing. The
 * 64-bit and pointer arrays store 8-byte elements and read them by copying the bytes out of the
 * element.
 */
#include "platform/containers/array.h"

// Both typed arrays fix the element size at 8, so a pointer must be 8 bytes for CPtrArray to hold
// one whole.
static_assert(sizeof(void*) == 8, "pointer arrays hold 8-byte elements");

CArray::CArray(int64_t elementSize, int64_t growStep)
    : CBuffer(growStep), elementSize_(elementSize) {}

CArray::CArray(int64_t elementSize, int64_t growStep, bool storageNow)
    : CBuffer(nullptr, 0, growStep), elementSize_(elementSize) {
    // The base constructor, given zero bytes, allocates nothing. Storage comes only here, one grow
    // step of bytes, and only when storageNow asks for it.
    if (storageNow) Reserve(growStep_);
}

// An element size of 0 or less counts as an empty array, which avoids a division by zero.
int64_t CArray::GetSize() const { return elementSize_ > 0 ? length_ / elementSize_ : 0; }

void* CArray::ElementAt(int64_t i) const {
    if (i < 0 || i >= GetSize()) return nullptr;
    return data_ + i * elementSize_;
}

int64_t CArray::InsertElement(int64_t index, const void* bytes) {
    // index may equal the size, which appends.
    if (elementSize_ <= 0 || index < 0 || index > GetSize()) return -1;
    if (Insert(index * elementSize_, bytes, elementSize_) < 0) return -1;
    return GetSize();
}

int64_t CArray::Add(const void* bytes) {
    if (elementSize_ <= 0) return 0;
    return InsertElement(GetSize(), bytes);
}

int CArray::SetAt(int64_t i, const void* bytes) {
    void* element = ElementAt(i);
    if (!element) return 0;
    Mem_Copy(element, bytes, static_cast<uint64_t>(elementSize_));
    return 1;
}

void CArray::RemoveAt(int64_t i) {
    if (i < 0 || i >= GetSize()) return;
    Delete(i * elementSize_, elementSize_);
}

void CArray::Truncate(int64_t first, int64_t end) {
    if (elementSize_ <= 0) return;
    // Cuts the tail first, so first still counts from the old front. With 10 elements, Truncate(2,
    // 5) drops 5..9, then 0..1, leaving the old 2, 3 and 4. A negative end or first leaves that
    // side alone.
    if (end >= 0 && end < GetSize()) Delete(end * elementSize_, length_ - end * elementSize_);
    int64_t size = GetSize();
    if (first >= 0) Delete(0, (first < size ? first : size) * elementSize_);
}

int CArray::Swap(int64_t i, int64_t j) {
    void* a = ElementAt(i);
    void* b = ElementAt(j);
    if (!a || !b) return 0;
    if (i == j) return 1;
    // The element size is only known at run time, so the temporary is a heap block of that many
    // bytes.
    MemPtr<void> temp(Mem_Alloc(static_cast<uint64_t>(elementSize_)));
    if (!temp) return 0;
    uint64_t n = static_cast<uint64_t>(elementSize_);
    Mem_Copy(temp.get(), a, n);
    Mem_Copy(a, b, n);
    Mem_Copy(b, temp.get(), n);
    return 1;
}

int64_t CDWordArray::GetAt(int64_t i) const {
    const void* element = ElementAt(i);
    if (!element) return 0;
    int64_t value;
    Mem_Copy(&value, element, sizeof value);
    return value;
}

void* CPtrArray::GetAt(int64_t i) const {
    const void* element = ElementAt(i);
    if (!element) return nullptr;
    void* pointer;
    Mem_Copy(&pointer, element, sizeof pointer);
    return pointer;
}

int64_t CPtrArray::Find(const void* pointer) const {
    int64_t n = GetSize();
    for (int64_t i = 0; i < n; ++i)
        if (GetAt(i) == pointer) return i;
    return -1;
}
