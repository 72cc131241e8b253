#pragma once
// The real-file layer: POSIX standard I/O over real paths, used by the virtual
// files, the zip reader, the memory files and the log. Paths are real UTF-16
// paths (already resolved); each is converted to UTF-8, and a path whose UTF-8
// form needs more than kVfsRealPathBytes is refused, never cut.
#include <cstdint>
#include <cstdio>

#include "platform/files/vfs.h"
#include "platform/text/wstr.h"

// UTF-8 form of a real path into out (kVfsRealPathBytes + 1 bytes, zeroed and
// terminated); false when the path is null or does not fit.
bool StdFile_ToUtf8Path(const WChar* path, char* out);

// Every open of this layer opens only a regular file, and never waits in
// the open: a FIFO, a device, a socket or a folder at the path fails it
// (null; errno EISDIR for a folder, ENXIO for the others) instead of
// holding the engine until a writer comes. Folders are opened by their own
// calls (std_dir.h). A descriptor opened while the thread acts for a page
// counts among the pages' descriptors until it is closed, and is refused
// past their share (null, errno EMFILE; descriptor_gate.h).
// Open flags: 4 set "a+" (create, writes append); 1 or 2 set "r+"; 0 "r".
FILE* StdFile_Open(const WChar* path, int flags);
// The same rules for a descriptor of a real UTF-8 path (flags of open(2),
// a new file made 0666 less the umask; empty cuts the file): -1 with errno
// when refused. It closes on exec, and closes with StdFile_CloseDescriptor.
int StdFile_OpenDescriptor(const char* real, int flags, bool empty);
int StdFile_CloseDescriptor(int fd);
// Creates (or empties) a file for reading and writing ("w+").
FILE* StdFile_Create(const WChar* path);
int StdFile_Close(FILE* stream);
// Bytes read, or -1 when nothing was read.
int64_t StdFile_Read(FILE* stream, void* buffer, int64_t n);
int StdFile_Getc(FILE* stream);
// Bytes written, or -1 when nothing was written.
int64_t StdFile_Write(FILE* stream, const void* data, int64_t n);
// 1 after cutting the file at the current position.
int StdFile_Truncate(FILE* stream);
int64_t StdFile_Tell(FILE* stream);
// Size from the file's status (pending writes included); 0 when that fails.
int64_t StdFile_GetSize(FILE* stream);
// Engine whence codes: 0 from the start, 1 from the end, 2 from the current
// position. 1 on success, 0 on failure.
int StdFile_Seek(FILE* stream, int64_t offset, int whence);
// Seconds since 1970; 0 on failure.
int64_t StdFile_GetMTime(FILE* stream);
int64_t StdFile_GetCTime(FILE* stream);

// Copies n bytes of from, starting at at (the stream's position left as
// it was), to to at its position, which moves past them: the bytes go
// through the kernel, not this process. Bytes copied (fewer when from ends
// first), or -1 on a failure.
int64_t StdFile_CopyRange(FILE* from, int64_t at, FILE* to, int64_t n);

// Whether the path names a regular file that may be read (nothing is
// opened).
int StdFile_Exists(const WChar* path);
// The size and modification time (nanoseconds since 1970) of a real file;
// false when it is not one.
bool StdFile_Stamp(const WChar* path, int64_t* size, int64_t* modifiedNs);
int StdFile_Delete(const WChar* path);
int StdFile_Rename(const WChar* from, const WChar* to);
int StdFile_Move(const WChar* from, const WChar* to);

// Replacing a file safely: the new content goes to a temporary file beside
// the target (the target's name, "~" and a suffix unique to the process and
// the call, created exclusively) and is renamed over it only when every write
// succeeded, so a failure keeps the old file and a crash leaves the old or
// the new file whole (and at worst a stray temporary file).
// Room for a real path, the temporary suffix and the terminator.
constexpr int64_t kStdReplacePathBytes = kVfsRealPathBytes + 24;
struct StdReplace {
    FILE* stream;
    char target[kStdReplacePathBytes];
    char temporary[kStdReplacePathBytes];
    bool durable;
};
// A new, empty temporary file beside a real UTF-8 path, opened for reading
// and writing; its name goes to temporary (kStdReplacePathBytes). Null (and
// an empty name) when it cannot be made.
FILE* StdFile_CreateTemporary(const char* target, char* temporary);
// Opens the temporary file for writing. durable asks for the data to reach
// the disk before it is renamed over the target (rewrites of existing data).
FILE* StdFile_BeginReplace(StdReplace* replace, const WChar* target, bool durable);
// Closes and renames over the target; 0 (temporary removed, target
// untouched) when anything failed, including an earlier write error on the
// stream.
int StdFile_CommitReplace(StdReplace* replace);
// Closes and removes the temporary file; the target stays as it was.
void StdFile_AbortReplace(StdReplace* replace);
// The whole replacement in one call: the real file (a real path) replaced,
// durably, by the n bytes. 0, or the system's reason (an errno value, EIO
// when it gave none) when it could not be written, the old file kept.
int StdFile_ReplaceWith(const WChar* target, const void* bytes, int64_t n);
// A temporary file of StdFile_CreateTemporary renamed over its target
// (false, the file staying a temporary one, when the rename fails), or
// removed. Either way it leaves the journal of temporary files.
bool StdFile_PlaceTemporary(const char* temporary, const char* target);
void StdFile_DropTemporary(const char* temporary);

// Removes the temporary files that replacements of an earlier run left when
// it ended mid-way, as the journal of temporary files names them
// (temp_journal.h); files that merely look alike are never touched, and no
// folder but the journals' is read. Runs at start.
void StdFile_RemoveLeftovers();
