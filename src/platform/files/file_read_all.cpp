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

// Reads exactly n bytes: kFileReadFailed or kFileReadStopped when it cannot.
int64_t ReadFully(FileHandle* file, unsigned char* into, int64_t n, FileReadStop stop) {
    while (n > 0) {
        if (stop && stop()) return kFileReadStopped;
        int64_t got = File_Read(file, into, n < kReadBlock ? n : kReadBlock);
        if (got <= 0) return kFileReadFailed;
        into += got;
        n -= got;
    }
    return 0;
}

}  // namespace

int64_t Inflate_Buffer(const void* data, int64_t length, unsigned char** out) {
    return Inflate_BufferBounded(data, length, kInflateLimit, out);
}

int64_t Inflate_BufferBounded(const void* data, int64_t length, int64_t limit,
                              unsigned char** out) {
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
    for (;;) {
        int64_t room = limit - total < chunk ? limit - total : chunk;
        if (room <= 0) {
            // Content that does not fit is not a shorter body: it is refused.
            overLimit = true;
            break;
        }
        auto* grown = static_cast<unsigned char*>(Mem_Realloc(buffer, total + room + 1));
        if (!grown) break;
        buffer = grown;
        z.next_out = buffer + total;
        z.avail_out = static_cast<uInt>(room);
        int status = inflate(&z, Z_NO_FLUSH);
        int64_t produced = room - z.avail_out;
        total += produced;
        if (status != Z_OK || produced < room) break;
    }
    inflateEnd(&z);
    if (overLimit) {
        Mem_Free(buffer);
        return -1;
    }
    if (total == 0) {
        Mem_Free(buffer);
        return 0;
    }
    // Keep exactly the content and room for a terminator.
    if (auto* fitted = static_cast<unsigned char*>(Mem_Realloc(buffer, total + 1))) buffer = fitted;
    buffer[total] = 0;
    *out = buffer;
    return total;
}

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
    if (out) *out = nullptr;
    int64_t size = file ? File_GetSize(file) : 0;
    if (!out || size <= 0 || !File_Seek(file, 0, 0)) return kFileReadFailed;
    // The size is the file's own claim: it is checked before it sizes
    // anything. A container header makes the content 20 bytes shorter.
    if (size - (size > kContainerHeaderSize ? kContainerHeaderSize : 0) > limit)
        return kFileReadTooLong;
    MemPtr<unsigned char> buffer(static_cast<unsigned char*>(Mem_Alloc(size + 1)));
    int64_t head = size < kContainerHeaderSize ? size : kContainerHeaderSize;
    int64_t status = buffer ? ReadFully(file, buffer.get(), head, stop) : kFileReadFailed;
    int64_t length = size;
    if (status == 0 && size > kContainerHeaderSize) {
        if (Mem_Compare(buffer.get(), kContainerHeader, 4) == 0) {
            // The digest is not checked; the content is read over the header.
            length = size - kContainerHeaderSize;
            status = ReadFully(file, buffer.get(), length, stop);
        } else if (size > limit) {
            status = kFileReadTooLong;
        } else {
            status = ReadFully(file, buffer.get() + head, size - head, stop);
        }
    }
    if (status != 0) return status;  // a read error is a failure, never a shortened file
    if (length >= 5 && Mem_Compare(buffer.get() + length - 4, kCompressedTrailer, 4) == 0) {
        unsigned char* inflated = nullptr;
        length = Inflate_BufferBounded(buffer.get(), length - 4,
                                       limit < kInflateLimit ? limit : kInflateLimit, &inflated);
        buffer.reset(inflated);
        if (length < 0) return kFileReadTooLong;
    }
    if (length <= 0) return 0;
    buffer.get()[length] = 0;
    *out = reinterpret_cast<char*>(buffer.release());
    return length;
}
