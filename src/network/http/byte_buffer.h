#pragma once
// CByteBuffer: the growable byte store of the network code. Every raw
// receive buffer, every request on its way out and every response body is
// one. Capacity is always a multiple of the growth step (1024 everywhere in
// the network); from 64 KiB on it grows by half its size at least, so
// appending a byte at a time costs a bounded number of copies.
#include <cstdint>

class CByteBuffer {
public:
    explicit CByteBuffer(int64_t step = 1024);
    ~CByteBuffer();
    CByteBuffer(const CByteBuffer&) = delete;
    CByteBuffer& operator=(const CByteBuffer&) = delete;

    // Ensures capacity >= n (from 64 KiB on, 1.5 times the old capacity at
    // least), rounded up to the growth step. 1, or 0 when the
    // allocation fails (the buffer is then unchanged).
    int Grow(int64_t n);
    // The capacity Grow(n) would leave (when its generous size is to be
    // had): what a buffer holding n bytes takes, for charging it.
    int64_t CapacityFor(int64_t n) const;
    // Appends n bytes; nothing for null bytes or n <= 0 (the length is
    // answered). The new length, or -1 when growing failed.
    int64_t Append(const void* bytes, int64_t n);
    // Appends a text without its terminator; 0 for an empty or null text.
    int64_t AppendString(const char* text);
    // Length 0; the block stays for reuse.
    void Reset();
    // Length 0 and the block freed: a buffer that held a body charged to an
    // application gives its memory back with the charge.
    void Release();
    // Removes n bytes at pos and moves the rest down; nothing when n <= 0,
    // pos < 0 or pos >= length; n is clamped to what is there.
    void Erase(int64_t pos, int64_t n);
    // Grow(n); the data pointer, or null.
    uint8_t* Reserve(int64_t n);
    // Room for n more bytes; a pointer to the first free byte, or null.
    uint8_t* ReserveTail(int64_t n);
    // The first n-byte pattern starting at or after from and lying wholly in
    // the data; a pointer into the data, or null.
    uint8_t* Find(const void* pattern, int64_t from, int64_t n) const;

    int64_t GetLength() const { return m_length; }
    // After bytes were written at the tail; clamped to 0..capacity.
    void SetLength(int64_t n);
    int64_t GetFreeSpace() const { return m_capacity - m_length; }
    uint8_t* GetData() const { return m_data; }
    int64_t GetCapacity() const { return m_capacity; }

private:
    int64_t m_capacity = 0;
    int64_t m_step;
    int64_t m_length = 0;
    uint8_t* m_data = nullptr;
};
