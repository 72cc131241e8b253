/*
 * Converts or copies a long text kPiece units at a time, calling WorkMeter_Step after each piece
 * so that a stop can come between pieces. The conversion keeps one running count of units across
 * pieces, and each piece writes its output after the previous piece's output.
 */
#include "platform/text/metered_text.h"

#include <cstring>

#include "platform/base/mem.h"
#include "platform/base/work_meter.h"
#include "platform/text/str.h"

namespace {

constexpr int64_t kPiece = 8192;

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

}  // namespace

int64_t Str_Utf8ToWBufMetered(const char* bytes, int64_t count, WChar* buffer, int64_t capacity,
                              const WorkMeter* meter) {
    if (count < 1 || !bytes) return 0;
    const auto* in = reinterpret_cast<const unsigned char*>(bytes);
    int64_t out = 0;
    for (int64_t at = 0; at < count;) {
        // A full buffer ends the loop before the next piece is converted or charged to the meter.
        if (buffer && out >= capacity) break;
        int64_t piece = count - at < kPiece ? count - at : kPiece;
        // A character is at most three bytes: a piece that would end before
        // a continuing byte takes up to two more, and whatever follows them
        // stands for itself in the whole conversion too.
        for (int more = 0; more < 2 && at + piece < count && IsContinuation(in[at + piece]); ++more)
            ++piece;
        out += Str_Utf8ToWBuf(bytes + at, piece, buffer ? buffer + out : nullptr,
                              buffer ? capacity - out : 0);
        if (!WorkMeter_Step(meter, static_cast<uint64_t>(piece), 0)) return -1;
        // Str_Utf8ToWBuf stops at a 0 byte, so later pieces would add nothing; the piece that
        // holds the 0 is the last one converted.
        if (std::memchr(bytes + at, 0, static_cast<size_t>(piece))) break;
        at += piece;
    }
    return out;
}

WChar* WStr_NDupMetered(const WChar* text, int64_t count, const WorkMeter* meter) {
    if (!text || count < 0) return nullptr;
    auto* out = static_cast<WChar*>(Mem_Alloc(static_cast<uint64_t>(count + 1) * sizeof(WChar)));
    if (!out) return nullptr;
    for (int64_t at = 0; at < count;) {
        const int64_t piece = count - at < kPiece ? count - at : kPiece;
        Mem_Copy(out + at, text + at, static_cast<uint64_t>(piece) * sizeof(WChar));
        at += piece;
        // When the meter stops the copy, the partial copy is freed here, so the caller receives
        // null and owns no memory.
        if (!WorkMeter_Step(meter, static_cast<uint64_t>(piece), 0)) {
            Mem_Free(out);
            return nullptr;
        }
    }
    out[count] = 0;
    return out;
}
