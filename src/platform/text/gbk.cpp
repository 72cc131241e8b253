/*
 * Decodes GBK bytes into UTF-16 units through a generated table indexed by lead and trail byte,
 * then converts those units into a new UTF-8 text. Decoding stops at a 0 byte or at the first
 * sequence that produces no unit, so everything before that point is kept. Gbk_ToUtf8Dup sizes
 * both of its buffers from the input count alone.
 */
#include "platform/text/gbk.h"

#include "platform/base/mem.h"
#include "platform/text/str.h"

namespace {
const uint16_t kGbkTable[] = {
#include "platform/text/gbk_table.inc"
};
// Trails run 0x40 to 0xFE, 191 values, and leads 0x81 to 0xFE give 126 rows of that length.
constexpr int kTrailCount = 0xFF - 0x40;
static_assert(sizeof kGbkTable / sizeof kGbkTable[0] == (0xFF - 0x81) * kTrailCount,
              "GBK table covers leads 0x81-0xFE and trails 0x40-0xFE");
}  // namespace

int64_t Gbk_DecodeUnits(const unsigned char* bytes, int64_t count, WChar* out) {
    int64_t n = 0;
    for (int64_t i = 0; i < count && bytes[i];) {
        unsigned lead = bytes[i];
        WChar unit = 0;
        if (lead < 0x80) {
            unit = static_cast<WChar>(lead);
            i += 1;
        } else if (lead == 0x80) {
            unit = 0x20AC;  // the euro sign takes one byte
            i += 1;
        } else if (lead < 0xFF && i + 1 < count) {
            unsigned trail = bytes[i + 1];
            if (trail >= 0x40 && trail < 0xFF)
                unit = kGbkTable[(lead - 0x81) * kTrailCount + (trail - 0x40)];
            i += 2;
        }
        if (!unit) break;  // unmapped: the text ends here
        out[n++] = unit;
    }
    return n;
}

char* Gbk_ToUtf8Dup(const unsigned char* bytes, int64_t count, int64_t* length) {
    if (count < 0) count = 0;
    // Every step consumes at least one byte, so at most count units are written.
    MemPtr<WChar> units(static_cast<WChar*>(Mem_Alloc(static_cast<uint64_t>(count + 1) * 2)));
    if (!units) return nullptr;
    int64_t n = Gbk_DecodeUnits(bytes, count, units.get());
    // Each UTF-16 unit becomes at most 3 UTF-8 bytes, plus 1 for the terminator.
    auto* text = static_cast<char*>(Mem_Alloc(static_cast<uint64_t>(n) * 3 + 1));
    if (!text) return nullptr;
    int64_t written = WStr_ToUtf8Buf(units.get(), n, text, n * 3);
    text[written] = 0;
    if (length) *length = written;
    return text;
}
