/*
 * Keeps one heap block, its capacity and a used length. Grow is the one path that enlarges the
 * block, and Append, ReserveTail and Reserve all go through it, so the step rounding and the
 * half-again growth from 64 KiB apply to each of them. When an enlargement fails, the block, the
 * capacity and the length stay as they were. Erase and Find work only inside the used length,
 * while SetLength lets a caller claim bytes it wrote past it into reserved room.
 */
#include "network/http/byte_buffer.h"

#include <cstdint>
#include <initializer_list>

#include "platform/base/mem.h"

namespace {
constexpr int64_t kGeometricFrom = 65536;
}  // namespace

CByteBuffer::CByteBuffer(int64_t step) : m_step(step > 0 ? step : 1) {}

CByteBuffer::~CByteBuffer() {
    Mem_Free(m_data);
    m_data = nullptr;
    m_capacity = 0;
    m_length = 0;
}

namespace {
// Past a few steps a block grows by half at least, so a body that arrives in
// small pieces is copied a bounded number of times, not once per step.
int64_t GenerousSize(int64_t capacity, int64_t step, int64_t n) {
    // Worked example with step 1024: capacity 65536 and n 65537 give 98304, already a multiple of
    // the step. The bound on capacity keeps capacity plus half of it, plus a step of rounding,
    // from overflowing.
    if (capacity >= kGeometricFrom && capacity <= (INT64_MAX - step) / 3 * 2 &&
        n < capacity + capacity / 2)
        return capacity + capacity / 2;
    return n;
}
}  // namespace

int64_t CByteBuffer::CapacityFor(int64_t n) const {
    if (n <= m_capacity) return m_capacity;
    // This is the same overflow guard as in Grow; such an n is answered as it is, without
    // rounding.
    if (n > INT64_MAX - m_step) return n;
    const int64_t wanted = GenerousSize(m_capacity, m_step, n);
    return (wanted + m_step - 1) / m_step * m_step;
}

int CByteBuffer::Grow(int64_t n) {
    if (n <= m_capacity) return 1;
    // Rounding up must not overflow: such a size could never be allocated anyway.
    if (n > INT64_MAX - m_step) return 0;
    // When the generous size is not to be had, exactly what was asked.
    const int64_t generous = GenerousSize(m_capacity, m_step, n);
    for (int64_t wanted : {generous, n}) {
        int64_t capacity = (wanted + m_step - 1) / m_step * m_step;
        // m_data and m_capacity are replaced only once a block has been obtained, so a failed try
        // leaves the buffer as it was for the next size.
        void* block = m_data ? Mem_Realloc(m_data, static_cast<uint64_t>(capacity))
                             : Mem_Alloc(static_cast<uint64_t>(capacity));
        if (!block) continue;
        m_data = static_cast<uint8_t*>(block);
        m_capacity = capacity;
        return 1;
    }
    return 0;
}

int64_t CByteBuffer::Append(const void* bytes, int64_t n) {
    if (!bytes || n <= 0) return m_length;
    // The sum is checked before Grow, so m_length + n cannot wrap.
    if (n > INT64_MAX - m_length || !Grow(m_length + n)) return -1;
    Mem_Copy(m_data + m_length, bytes, static_cast<uint64_t>(n));
    m_length += n;
    return m_length;
}

int64_t CByteBuffer::AppendString(const char* text) {
    if (!text || !*text) return 0;
    int64_t n = 0;
    while (text[n]) ++n;
    return Append(text, n);
}

void CByteBuffer::Reset() { m_length = 0; }

void CByteBuffer::Release() {
    // Unlike Reset, this drops the block, so the next append allocates again from nothing.
    m_data = static_cast<uint8_t*>(Mem_Free(m_data));
    m_capacity = 0;
    m_length = 0;
}

void CByteBuffer::Erase(int64_t pos, int64_t n) {
    if (n <= 0 || pos < 0 || pos >= m_length) return;
    if (n > m_length - pos) n = m_length - pos;
    int64_t rest = m_length - pos - n;
    // Mem_Move is used because the source and the destination overlap whenever rest is larger than
    // n.
    if (rest > 0) Mem_Move(m_data + pos, m_data + pos + n, static_cast<uint64_t>(rest));
    m_length -= n;
}

uint8_t* CByteBuffer::Reserve(int64_t n) { return Grow(n) ? m_data : nullptr; }

uint8_t* CByteBuffer::ReserveTail(int64_t n) {
    if (n < 0 || n > INT64_MAX - m_length || !Grow(m_length + n)) return nullptr;
    // For n 0 on an empty buffer no block exists yet, so the answer is null even though Grow
    // succeeded.
    return m_data ? m_data + m_length : nullptr;
}

uint8_t* CByteBuffer::Find(const void* pattern, int64_t from, int64_t n) const {
    if (!pattern || n <= 0 || from < 0 || from >= m_length || n > m_length - from) return nullptr;
    const auto* p = static_cast<const uint8_t*>(pattern);
    // The first-byte check skips the full compare at most positions. The last start tried is
    // m_length - n, so a match always lies wholly inside the data.
    for (int64_t i = from; i <= m_length - n; ++i) {
        if (m_data[i] != p[0]) continue;
        if (Mem_Compare(m_data + i, p, static_cast<uint64_t>(n)) == 0) return m_data + i;
    }
    return nullptr;
}

void CByteBuffer::SetLength(int64_t n) {
    if (n < 0) n = 0;
    // The clamp is to capacity, not to length, so a caller that wrote into ReserveTail room can
    // set the larger length.
    if (n > m_capacity) n = m_capacity;
    m_length = n;
}
