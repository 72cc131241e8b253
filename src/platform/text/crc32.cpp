#include "platform/text/crc32.h"

#include <zlib.h>

// zlib's own routine: it runs at memory speed where a table loop of ours
// does not (several times slower, and far slower again when the engine is
// built for checking), and package entries of hundreds of megabytes are
// checked while a page waits.
uint32_t Crc32_Update(uint32_t crc, const void* bytes, int64_t count) {
    if (!bytes) return 0;
    const auto* p = static_cast<const Bytef*>(bytes);
    uLong c = crc;
    // Its length is an unsigned int: a longer run goes a gigabyte at a time.
    constexpr int64_t kStep = int64_t{1} << 30;
    while (count > 0) {
        const int64_t step = count < kStep ? count : kStep;
        c = crc32(c, p, static_cast<uInt>(step));
        p += step;
        count -= step;
    }
    return static_cast<uint32_t>(c);
}
