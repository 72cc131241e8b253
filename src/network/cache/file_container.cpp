/*
 * Writes command answers to disk, wrapped in the container header or raw, both through
 * WriteReplacing: it resolves the virtual path, makes missing folders, writes header and body into
 * a replacement stream and commits it only when every byte went out, aborting otherwise.
 */
#include "network/cache/file_container.h"

#include "platform/files/std_file.h"
#include "platform/files/vfs.h"
#include "platform/text/md5.h"

namespace {
constexpr unsigned char kSignature[4] = {0x50, 0x4B, 0x07, 0x08};

// Both writers: an optional header, then the body, through a temporary file
// renamed over the target.
int WriteReplacing(const WChar* path, const unsigned char* header, int64_t headerLength,
                   const void* body, int64_t length) {
    if (!path || !body || length <= 0) return 0;
    WChar real[kVfsPathUnits];
    if (!Vfs_ResolvePath(path, real, kVfsPathUnits)) return 0;
    Vfs_MakeDirs(real);
    StdReplace replace;
    if (!StdFile_BeginReplace(&replace, real, false)) return 0;
    if ((headerLength > 0 && StdFile_Write(replace.stream, header, headerLength) != headerLength) ||
        StdFile_Write(replace.stream, body, length) != length) {
        StdFile_AbortReplace(&replace);
        return 0;
    }
    return StdFile_CommitReplace(&replace);
}
}  // namespace

int FileContainer_Write(const WChar* path, const void* body, int64_t length) {
    unsigned char header[kFileContainerHeaderSize];
    for (int i = 0; i < 4; ++i) header[i] = kSignature[i];
    // The 16-byte MD5 digest fills the header after the 4 signature bytes; a failed digest writes
    // nothing.
    if (!body || length <= 0 || !Md5_Buffer(body, length, header + 4)) return 0;
    return WriteReplacing(path, header, kFileContainerHeaderSize, body, length);
}

int FileContainer_WriteRaw(const WChar* path, const void* body, int64_t length) {
    return WriteReplacing(path, nullptr, 0, body, length);
}
