#pragma once
// Arrays of fixed-size elements on top of CBuffer. Indices count elements;
// the grow step stays in bytes (the engine's pointer lists use 128 bytes,
// sixteen pointers). Getters answer null or 0 outside the array.
#include <cstdint>

#include "platform/containers/buffer.h"

class CArray : public CBuffer {
public:
    CArray(int64_t elementSize, int64_t growStep);
    // Without storage until the first element comes (storageNow false): for
    // arrays most owners never fill.
    CArray(int64_t elementSize, int64_t growStep, bool storageNow);

    int64_t GetSize() const;
    int64_t GetElementSize() const { return elementSize_; }
    void* ElementAt(int64_t i) const;
    // Appends one element copied from bytes; the new size, or 0 or less when
    // growing failed or the element size is not positive.
    int64_t Add(const void* bytes);
    // Copies over element i; 1, or 0 outside the array.
    int SetAt(int64_t i, const void* bytes);
    void RemoveAt(int64_t i);
    // Keeps elements first..end-1.
    void Truncate(int64_t first, int64_t end);
    // 1 when swapped (or i = j), 0 for an index outside or no memory.
    int Swap(int64_t i, int64_t j);

protected:
    // Inserts one element at index (0..size); the new size, or -1.
    int64_t InsertElement(int64_t index, const void* bytes);

    int64_t elementSize_;
};

// 64-bit values.
class CDWordArray : public CArray {
public:
    explicit CDWordArray(int64_t growStep) : CArray(8, growStep) {}

    int64_t GetAt(int64_t i) const;
    int64_t InsertAt(int64_t i, int64_t value) { return InsertElement(i, &value); }
    int64_t Add(int64_t value) { return InsertElement(GetSize(), &value); }
};

// Pointers; the array never owns what they point to.
class CPtrArray : public CArray {
public:
    explicit CPtrArray(int64_t growStep) : CArray(8, growStep) {}
    CPtrArray(int64_t growStep, bool storageNow) : CArray(8, growStep, storageNow) {}

    void* GetAt(int64_t i) const;
    int64_t InsertAt(int64_t i, void* pointer) { return InsertElement(i, &pointer); }
    int64_t Add(void* pointer) { return InsertElement(GetSize(), &pointer); }
    int SetAt(int64_t i, void* pointer) { return CArray::SetAt(i, &pointer); }
    // Index of the first equal element, or -1.
    int64_t Find(const void* pointer) const;
};
