#pragma once
// The engine's zip reader: walks the central directory and reads entry data
// at known offsets. Stored (0) and deflated (8) entries; 16-bit entry counts;
// no ZIP64, no encryption. An archive may sit behind the 20-byte file
// container header (50 4B 07 08 + MD5); every offset is then shifted by 20.
// An archive that is not a real file (an entry of a mounted package, say) is
// read whole into a memory file.
//
// Archives come from outside: every record is checked against the archive's
// size before it is used, and a rewrite (removing or adding an entry) writes
// a new archive beside the old one and renames it over it only when complete.
#include <cstdint>
#include <cstdio>

#include "platform/base/base_class.h"
#include "platform/text/wstr.h"

// Byte I/O under a reader: real files, or a memory file for flag 8.
struct UnzIo {
    void* (*open)(const WChar* realPath, int flags);
    int64_t (*read)(void* stream, void* buffer, int64_t n);
    int64_t (*write)(void* stream, const void* data, int64_t n);
    int64_t (*size)(void* stream);
    int64_t (*tell)(void* stream);
    int (*seek)(void* stream, int64_t offset, int whence);
    int (*close)(void* stream);
    int64_t (*modifiedTime)(void* stream);
    int64_t (*changedTime)(void* stream);
};

struct unz_file : BaseClass {
    explicit unz_file(int openFlags);
    ~unz_file() override;

    void* stream = nullptr;
    const UnzIo* io = nullptr;
    WChar* path = nullptr;  // resolved real path; null for an archive opened from a buffer
    int flags = 0;
    int64_t archiveSize = 0;

    // Walk position: the current central-directory record, relative to the
    // archive start.
    bool positioned = false;
    uint32_t currentPosition = 0;
    uint32_t currentIndex = 0;

    // The current record's values.
    uint16_t bitFlags = 0;
    uint16_t method = 0;
    uint16_t modifiedTime = 0;
    uint16_t modifiedDate = 0;
    uint16_t nameLength = 0;
    uint16_t extraLength = 0;
    uint16_t commentLength = 0;
    uint32_t crc = 0;
    uint32_t compressedSize = 0;
    uint32_t uncompressedSize = 0;
    uint32_t externalAttributes = 0;
    int64_t localHeader = 0;  // base included
    char* name = nullptr;     // the whole stored name, terminated ("" when none)
    int64_t nameCapacity = 0;

    // From the end record.
    uint16_t count = 0;
    uint16_t base = 0;  // 20 behind the file container header
    uint32_t directorySize = 0;
    uint32_t directoryOffset = 0;
};

// Opens an archive at a virtual path; flag 8 holds it in memory.
unz_file* unz_open(const WChar* path, int flags);
// Reads an archive from a Mem_Alloc'ed buffer, which the reader takes in
// every case (a memory file of that name). Null when no end record is found.
unz_file* unz_open_memory(const WChar* name, void* buffer, int64_t length);
// Reads an archive in place from a file of the host's that no virtual
// drive reaches (the launcher's bundle), named by its UTF-8 path: length
// bytes from start (length < 0: to the file's end), so that a stored entry
// of another archive opens as the archive it holds without being copied
// out. Read only; such a reader has no path, and is never reopened or
// rewritten. Null when the file does not open (only regular files do), the
// part does not lie in it, or it holds no end record.
unz_file* unz_open_file_part(const char* hostPath, int64_t start, int64_t length);
void unz_close(unz_file* reader);
int unz_get_count(unz_file* reader);

// Moves to the next central-directory record (the first call to the first
// one); 1 when there is a current entry afterwards, 0 at the end or at a
// record that is damaged (its values are then cleared).
int unz_goto_next(unz_file* reader);
// Re-reads the current record; its name, or null for a wrong signature.
const char* unz_read_cd_entry(unz_file* reader);
// The current entry's values (each out may be null) and name; null when
// there is no current entry or its local header is damaged or its data does
// not lie inside the archive. The data position includes the base.
const char* unz_get_current_info(unz_file* reader, uint32_t* uncompressedSize,
                                 uint32_t* compressedSize, int* method, int64_t* dataPosition,
                                 uint32_t* externalAttributes);
// DOS time << 16 | DOS date.
uint32_t unz_get_dos_time(unz_file* reader);
// Local header position + 30 and the local header's name length; 0 when the
// local header is damaged.
int unz_get_local_info(unz_file* reader, int64_t* localInfo, int64_t* nameLength);
// Reads n bytes at a position (base included); bytes read, or -1.
int64_t unz_read_at(unz_file* reader, int64_t position, void* buffer, int64_t n);

// Rewrites the archive without the entry of that whole name (ASCII case
// ignored; an exact match is preferred). 1 also when no entry has the name
// (nothing is rewritten then).
int unz_delete_entry(unz_file* reader, const char* name);
// Rewrites the archive with a real file appended as a stored entry.
int unz_add_file(unz_file* reader, const char* entryName, const WChar* sourcePath);
// Removes the entry of that name (when present) and adds the file under it,
// in one rewrite: either both happen or the archive stays as it was.
int unz_replace_entry(unz_file* reader, const char* entryName, const WChar* sourcePath);
// The same with the file's bytes read from an open stream, from its start;
// the stream stays open.
int unz_replace_entry_from(unz_file* reader, const char* entryName, FILE* source);

// Longest entry name the rewrite writes (a 256-byte field with its terminator).
constexpr int64_t kZipMaxAddedName = 255;
