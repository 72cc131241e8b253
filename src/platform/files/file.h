#pragma once
// Virtual files: one API over real files, entries of mounted packages and
// memory files. Results follow the engine's conventions: reads, sizes and
// positions give -1 at the end or on error, other operations 1 or 0; a failed
// operation sets the handle's sticky error flag until File_ClearError.
#include <cstdint>

#include "platform/base/work_meter.h"
#include "platform/text/wstr.h"

constexpr int64_t kFileKindReal = 0;
constexpr int64_t kFileKindPackage = 1;
constexpr int64_t kFileKindMemory = 2;

struct FileHandle {
    void* implementation;  // FILE*, PkgFile* or MemFileHandle*
    int64_t kind;
    int64_t error;  // 0, or -1 after a failure
};

// Open flags: 0 read; 1 or 2 read and write an existing file; 4 (5, 6)
// create when missing, every write appends; 8 skips real files so only a
// package entry opens. A path that is not a real file is looked up in the
// mounted packages; "KTMEM://" names open memory files (flags 0 only). A
// real file opens only when it is a regular file, and never blocks in the
// open (std_file.h): a FIFO or a device at the path does not open. When
// nothing opens, errno says why the real file did not (EMFILE: no
// descriptor for it).
FileHandle* File_Open(const WChar* path, int flags);
// Closes and frees the handle. 0 when a changed package entry could not be
// written back into its package (the package then stays as it was).
int File_Close(FileHandle* handle);
// 1..n bytes, or -1 at the end or on error (a request for 0 bytes from a
// real file also gives -1).
int64_t File_Read(FileHandle* handle, void* buffer, int64_t n);
int File_Getc(FileHandle* handle);
// Bytes written or -1 [null handle: 0]. Memory files are read-only here.
int64_t File_Write(FileHandle* handle, const void* data, int64_t n);
// 1, or -1 on failure (the error flag is not touched) [null handle: 0].
int File_Putc(FileHandle* handle, int byte);
// Cuts a real file (or a package entry's working copy) at the position.
int File_Truncate(FileHandle* handle);
int64_t File_GetSize(FileHandle* handle);
// Engine whence codes: 0 from the start, 1 from the end, 2 from the current
// position. 1 or 0.
int File_Seek(FileHandle* handle, int64_t offset, int whence);
int64_t File_Tell(FileHandle* handle);
int64_t File_Error(FileHandle* handle);
void File_ClearError(FileHandle* handle);

// A real file (a regular file that may be read), else a "KTMEM://" memory
// file, else a mounted package entry.
int File_Exists(const WChar* path);
// What a real file is now, to tell later whether it was written since: its
// size and modification time. False, with the stamp zeroed, when the path
// names no real file (a package entry, a memory file, nothing).
struct FileStamp {
    int64_t size;
    int64_t modifiedNs;
};
bool File_Stamp(const WChar* path, FileStamp* stamp);
inline bool operator==(const FileStamp& a, const FileStamp& b) {
    return a.size == b.size && a.modifiedNs == b.modifiedNs;
}
// 1 when the real file was removed.
int File_Delete(const WChar* path);
// 0 when the target exists, else 1 when the rename succeeded.
int File_Rename(const WChar* from, const WChar* to);
int File_Move(const WChar* from, const WChar* to);

// Reads a whole file into a new buffer (Mem_Free), removing the file
// container that the network wraps around downloads: the 20-byte header
// 50 4B 07 08 + MD5, and a zlib or gzip body marked by the trailer
// 50 4B 09 0A. The buffer carries a 0 byte after the content. Returns the
// length (0 with *out null for empty content), or -1 when the file is
// missing, empty or cannot be read whole, or when its content would pass
// kFileReadAllBytes.
int64_t File_ReadAll(const WChar* path, char** out);

// Whole-file reads never take in more than this (before and after inflation)
// unless the caller names its own bound: nothing the engine reads whole comes
// near 16 MB, and a file can claim any size at no cost (one byte written far
// past its end).
constexpr int64_t kFileReadAllBytes = int64_t{16} << 20;
// What File_ReadAllBounded answers besides a length.
constexpr int64_t kFileReadFailed = -1;   // missing, empty or unreadable
constexpr int64_t kFileReadTooLong = -2;  // the content would pass the bound
constexpr int64_t kFileReadStopped = -3;  // stop answered true
// Asked between blocks of a long read; true ends the read.
using FileReadStop = bool (*)();
// File_ReadAll with a bound on the content (limit bytes): a file or inflated
// body that would pass it is refused before anything of its size is
// allocated. stop (may be null) is asked between blocks of 1 MB.
int64_t File_ReadAllBounded(const WChar* path, int64_t limit, char** out, FileReadStop stop);
// The same for a file already open, read from its start; the file stays
// open.
int64_t File_ReadAllOpen(FileHandle* file, int64_t limit, char** out, FileReadStop stop);
// File_ReadAllBounded for work done on someone's behalf: meter (may be null)
// is told of every block read and of the buffers the read holds before it
// makes them (the file's bytes, a compressed body's inflated content as it
// grows), and a meter that answers false to either stops the read
// (kFileReadStopped); its answer to bytes given back changes nothing.
// On success the meter stays told of length + 1 bytes, the buffer handed
// out, which the caller gives back when it frees it; on any failure what
// was told is given back.
int64_t File_ReadAllMetered(const WChar* path, int64_t limit, char** out, FileReadStop stop,
                            const WorkMeter* meter);

// Inflates a zlib or gzip stream into a new buffer (room for a terminator
// after the content); stops at the end of the stream or at the first error,
// keeping what came out. 0 with *out null when nothing came out; -1 with
// *out null when the content would pass the 256 MiB bound (a cut body is
// no body).
int64_t Inflate_Buffer(const void* data, int64_t length, unsigned char** out);
// The same with another bound than 256 MiB.
int64_t Inflate_BufferBounded(const void* data, int64_t length, int64_t limit, unsigned char** out);
