#pragma once
// A byte buffer that grows by doubling, for building texts whose length is
// not known in advance (printed JSON, rendered XML, names and values on
// their way into nodes). Growth failure is reported, never thrown.
#include <cstdint>

class GrowBuffer {
public:
    explicit GrowBuffer(int64_t firstCapacity = 256) : firstCapacity_(firstCapacity) {}
    ~GrowBuffer();
    GrowBuffer(const GrowBuffer&) = delete;
    GrowBuffer& operator=(const GrowBuffer&) = delete;

    bool Append(const void* bytes, int64_t count);
    bool Push(char c) { return Append(&c, 1); }
    void Clear() { length_ = 0; }
    int64_t Length() const { return length_; }
    // The bytes followed by a 0 byte (not counted in the length); null when
    // there is no room for it. Valid until the next change.
    const char* Text();
    // Hands the terminated block (Mem_Free) to the caller and empties the
    // buffer; null when there is no room for the terminator.
    char* Take(int64_t* length);

private:
    bool Reserve(int64_t more);

    int64_t firstCapacity_;
    char* data_ = nullptr;
    int64_t length_ = 0;
    int64_t capacity_ = 0;
};
