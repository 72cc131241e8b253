// Whole-file reads that take off the file container of downloaded files.
#include <zlib.h>

#include "platform/base/mem.h"
#include "platform/files/file.h"

namespace {

constexpr unsigned char kContainerHeader[4] = {0x50, 0x4B, 0x07, 0x08};
constexpr unsigned char kCompressedTrailer[4] = {0x50, 0x4B, 0x09, 0x0A};
constexpr int64_t kContainerHeaderSize = 20;  // signature + MD5 of the content
// A compressed body is outside input: its expansion is bounded.
constexpr int64_t kInflateLimit = int64_t{256} << 20;

voidpf ZAlloc(voidpf, uInt items, uInt size) {
    return Mem_Alloc(static_cast<uint64_t>(items) * size);
}
void ZFree(voidpf, voidpf block) { Mem_Free(block); }

// Long reads go in blocks of this size, the stop function asked between them.
constexpr int64_t kReadBlock = int64_t{1} << 20;

// What a read has told its meter (none: nothing) of the memory it holds.
// Everything told is given back on the way out, unless the read hands its
// buffer on (Keep), which the caller then gives back when it frees it.
class Told {
public:
    explicit Told(const WorkMeter* meter) : meter_(meter) {}
    ~Told() {
        if (held_) WorkMeter_Step(meter_, 0, -held_);
    }
    Told(const Told&) = delete;
    Told& operator=(const Told&) = delete;

    // The read holds held bytes from now on (told before it makes them) and
    // did units of work since; false when the meter stops it.
    bool Hold(int64_t held, uint64_t units = 0) {
        const int64_t more = held - held_;
        held_ = held;
        return !meter_ || (units == 0 && more == 0) || WorkMeter_Step(meter_, units, more);
    }
    bool Work(uint64_t units) { return Hold(held_, units); }
    void Keep() { held_ = 0; }

private:
    const WorkMeter* meter_;
    int64_t held_ = 0;
};

// Reads exactly n bytes: kFileReadFailed or kFileReadStopped when it cannot.
int64_t ReadFully(FileHandle* file, unsigned char* into, int64_t n, FileReadStop stop,
                  Told* told) {
    while (n > 0) {
        if (stop && stop()) return kFileReadStopped;
        int64_t got = File_Read(file, into, n < kReadBlock ? n : kReadBlock);
        if (got <= 0) return kFileReadFailed;
        if (!told->Work(static_cast<uint64_t>(got))) return kFileReadStopped;
        into += got;
        n -= got;
    }
    return 0;
}

int64_t InflateTold(const void* data, int64_t length, int64_t limit, unsigned char** out,
                    Told* told, int64_t base);

int64_t ReadAllOpen(FileHandle* file, int64_t limit, char** out, FileReadStop stop,
                    const WorkMeter* meter);

}  // namespace

int64_t Inflate_Buffer(const void* data, int64_t length, unsigned char** out) {
    return Inflate_BufferBounded(data, length, kInflateLimit, out);
}

int64_t Inflate_BufferBounded(const void* data, int64_t length, int64_t limit,
                              unsigned char** out) {
    Told none(nullptr);
    const int64_t total = InflateTold(data, length, limit, out, &none, 0);
    return total < 0 ? -1 : total;
}

namespace {

// Inflate_BufferBounded telling told that the read holds base bytes besides
// the inflated content, before the content grows; kFileReadStopped when the
// meter stops it (nothing handed out).
int64_t InflateTold(const void* data, int64_t length, int64_t limit, unsigned char** out,
                    Told* told, int64_t base) {
    if (!out) return 0;
    *out = nullptr;
    if (!data || length <= 0 || length > UINT32_MAX) return 0;
    z_stream z{};
    z.zalloc = ZAlloc;
    z.zfree = ZFree;
    if (inflateInit2(&z, 47) != Z_OK) return 0;  // 32 KB window, zlib or gzip wrapper
    z.next_in = static_cast<Bytef*>(const_cast<void*>(data));
    z.avail_in = static_cast<uInt>(length);
    const int64_t chunk = length < 65537 ? 8192 : 262144;
    unsigned char* buffer = nullptr;
    int64_t total = 0;
    bool overLimit = false;
    bool stopped = false;
    uint64_t produced = 0;  // since the meter was last told
    for (;;) {
        int64_t room = limit - total < chunk ? limit - total : chunk;
        if (room <= 0) {
            // Content that does not fit is not a shorter body: it is refused.
            overLimit = true;
            break;
        }
        if (!told->Hold(base + total + room + 1, produced)) {
            stopped = true;
            break;
        }
        auto* grown = static_cast<unsigned char*>(Mem_Realloc(buffer, total + room + 1));
        if (!grown) break;
        buffer = grown;
        z.next_out = buffer + total;
        z.avail_out = static_cast<uInt>(room);
        int status = inflate(&z, Z_NO_FLUSH);
        int64_t made = room - z.avail_out;
        total += made;
        produced = static_cast<uint64_t>(made);
        if (status != Z_OK || made < room) break;
    }
    inflateEnd(&z);
    if (overLimit || stopped) {
        Mem_Free(buffer);
        told->Hold(base);
        return stopped ? kFileReadStopped : -1;
    }
    if (total == 0) {
        Mem_Free(buffer);
        told->Hold(base);
        return 0;
    }
    // Keep exactly the content and room for a terminator.
    if (auto* fitted = static_cast<unsigned char*>(Mem_Realloc(buffer, total + 1))) buffer = fitted;
    told->Hold(base + total + 1);
    buffer[total] = 0;
    *out = buffer;
    return total;
}

}  // namespace

int64_t File_ReadAll(const WChar* path, char** out) {
    int64_t length = File_ReadAllBounded(path, kFileReadAllBytes, out, nullptr);
    return length < 0 ? -1 : length;
}

int64_t File_ReadAllBounded(const WChar* path, int64_t limit, char** out, FileReadStop stop) {
    if (out) *out = nullptr;
    FileHandle* file = File_Open(path, 0);
    if (!file) return kFileReadFailed;
    const int64_t length = File_ReadAllOpen(file, limit, out, stop);
    File_Close(file);
    return length;
}

int64_t File_ReadAllOpen(FileHandle* file, int64_t limit, char** out, FileReadStop stop) {
    return ReadAllOpen(file, limit, out, stop, nullptr);
}

int64_t File_ReadAllMetered(const WChar* path, int64_t limit, char** out, FileReadStop stop,
                            const WorkMeter* meter) {
    if (out) *out = nullptr;
    FileHandle* file = File_Open(path, 0);
    if (!file) return kFileReadFailed;
    const int64_t length = ReadAllOpen(file, limit, out, stop, meter);
    File_Close(file);
    return length;
}

namespace {

int64_t ReadAllOpen(FileHandle* file, int64_t limit, char** out, FileReadStop stop,
                    const WorkMeter* meter) {
    if (out) *out = nullptr;
    int64_t size = file ? File_GetSize(file) : 0;
    if (!out || size <= 0 || !File_Seek(file, 0, 0)) return kFileReadFailed;
    // The size is the file's own claim: it is checked before it sizes
    // anything. A container header makes the content 20 bytes shorter.
    if (size - (size > kContainerHeaderSize ? kContainerHeaderSize : 0) > limit)
        return kFileReadTooLong;
    Told told(meter);
    if (!told.Hold(size + 1)) return kFileReadStopped;
    MemPtr<unsigned char> buffer(static_cast<unsigned char*>(Mem_Alloc(size + 1)));
    int64_t head = size < kContainerHeaderSize ? size : kContainerHeaderSize;
    int64_t status = buffer ? ReadFully(file, buffer.get(), head, stop, &told) : kFileReadFailed;
    int64_t length = size;
    if (status == 0 && size > kContainerHeaderSize) {
        if (Mem_Compare(buffer.get(), kContainerHeader, 4) == 0) {
            // The digest is not checked; the content is read over the header.
            length = size - kContainerHeaderSize;
            status = ReadFully(file, buffer.get(), length, stop, &told);
        } else if (size > limit) {
            status = kFileReadTooLong;
        } else {
            status = ReadFully(file, buffer.get() + head, size - head, stop, &told);
        }
    }
    if (status != 0) return status;  // a read error is a failure, never a shortened file
    if (length >= 5 && Mem_Compare(buffer.get() + length - 4, kCompressedTrailer, 4) == 0) {
        unsigned char* inflated = nullptr;
        length = InflateTold(buffer.get(), length - 4, limit < kInflateLimit ? limit : kInflateLimit,
                             &inflated, &told, size + 1);
        buffer.reset(inflated);
        if (length == kFileReadStopped) return length;
        if (length < 0) return kFileReadTooLong;
    }
    if (length <= 0) return 0;
    buffer.get()[length] = 0;
    *out = reinterpret_cast<char*>(buffer.release());
    told.Hold(length + 1);
    told.Keep();
    return length;
}

}  // namespace
