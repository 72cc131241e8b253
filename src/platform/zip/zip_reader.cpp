// Opening archives, finding the end record and walking the central directory.
#include <fcntl.h>

#include <cstdio>

#include "platform/base/mem.h"
#include "platform/files/descriptor_gate.h"
#include "platform/files/file.h"
#include "platform/files/mem_file.h"
#include "platform/files/std_file.h"
#include "platform/files/vfs.h"
#include "platform/text/str.h"
#include "platform/zip/zip.h"
#include "platform/zip/zip_format.h"

namespace {

// Real files.
void* StdOpen(const WChar* path, int flags) { return StdFile_Open(path, flags); }
int64_t StdRead(void* s, void* b, int64_t n) { return StdFile_Read(static_cast<FILE*>(s), b, n); }
int64_t StdWrite(void* s, const void* d, int64_t n) {
    return StdFile_Write(static_cast<FILE*>(s), d, n);
}
int64_t StdSize(void* s) { return StdFile_GetSize(static_cast<FILE*>(s)); }
int64_t StdTell(void* s) { return StdFile_Tell(static_cast<FILE*>(s)); }
int StdSeek(void* s, int64_t o, int w) { return StdFile_Seek(static_cast<FILE*>(s), o, w); }
int StdClose(void* s) { return StdFile_Close(static_cast<FILE*>(s)); }
int64_t StdMTime(void* s) { return StdFile_GetMTime(static_cast<FILE*>(s)); }
int64_t StdCTime(void* s) { return StdFile_GetCTime(static_cast<FILE*>(s)); }

const UnzIo kStdIo = {StdOpen, StdRead, StdWrite, StdSize, StdTell,
                      StdSeek, StdClose, StdMTime, StdCTime};

// Archives held in memory.
MemFileHandle* M(void* s) { return static_cast<MemFileHandle*>(s); }
void* MemOpen(const WChar* path, int flags) { return MemFile_LoadRealFile(path, flags); }
int64_t MemRead(void* s, void* b, int64_t n) { return MemFile_Read(M(s), b, n); }
int64_t MemWrite(void* s, const void* d, int64_t n) { return MemFile_Write(M(s), d, n); }
int64_t MemSize(void* s) { return MemFile_GetSize(M(s)); }
int64_t MemTell(void* s) { return MemFile_Tell(M(s)); }
int MemSeek(void* s, int64_t o, int w) { return MemFile_Seek(M(s), o, w); }
int MemClose(void* s) { return MemFile_CloseAndDrop(M(s)); }
int64_t MemTime(void* s) { return MemFile_HasNode(M(s)); }

const UnzIo kMemIo = {MemOpen, MemRead, MemWrite, MemSize, MemTell,
                      MemSeek, MemClose, MemTime, MemTime};

// A part of a real file outside the virtual drives, read only: positions
// count from the part's start and nothing past its end is read.
struct FilePart {
    FILE* file;
    int64_t start;
    int64_t length;
    int64_t position;
};
FilePart* P(void* s) { return static_cast<FilePart*>(s); }
// Never reopened: such a reader has no path.
void* PartOpen(const WChar*, int) { return nullptr; }
int64_t PartRead(void* s, void* b, int64_t n) {
    FilePart* p = P(s);
    const int64_t left = p->length - p->position;
    if (n > left) n = left;
    if (n <= 0) return -1;
    const int64_t got = StdFile_Read(p->file, b, n);
    if (got > 0) p->position += got;
    return got;
}
int64_t PartWrite(void*, const void*, int64_t) { return -1; }
int64_t PartSize(void* s) { return P(s)->length; }
int64_t PartTell(void* s) { return P(s)->position; }
int PartSeek(void* s, int64_t o, int w) {
    FilePart* p = P(s);
    const int64_t to = w == 0 ? o : w == 1 ? p->length + o : w == 2 ? p->position + o : -1;
    if (to < 0 || to > p->length || !StdFile_Seek(p->file, p->start + to, 0)) return 0;
    p->position = to;
    return 1;
}
int PartClose(void* s) {
    const int closed = StdFile_Close(P(s)->file);
    Mem_Free(s);
    return closed;
}
int64_t PartMTime(void* s) { return StdFile_GetMTime(P(s)->file); }
int64_t PartCTime(void* s) { return StdFile_GetCTime(P(s)->file); }

const UnzIo kPartIo = {PartOpen, PartRead, PartWrite, PartSize, PartTell,
                       PartSeek, PartClose, PartMTime, PartCTime};

constexpr int64_t kEndWindow = 1024;

// Whether an end-record candidate describes a directory that lies before
// it; exact when its comment also reaches precisely to the end of the file.
bool PlausibleEnd(unz_file* r, int64_t at, bool* exact) {
    unsigned char end[zipfmt::kEndSize];
    if (at + zipfmt::kEndSize > r->archiveSize) return false;
    if (unz_read_at(r, at, end, zipfmt::kEndSize) != zipfmt::kEndSize) return false;
    int64_t directoryEnd =
        static_cast<int64_t>(zipfmt::U32(end + 16)) + zipfmt::U32(end + 12) + r->base;
    *exact = at + zipfmt::kEndSize + zipfmt::U16(end + 20) == r->archiveSize;
    return directoryEnd <= at;
}

// An end record at the start of the archive that announces no entries and
// no directory.
bool EmptyEnd(unz_file* r) {
    unsigned char end[zipfmt::kEndSize];
    return unz_read_at(r, 0, end, zipfmt::kEndSize) == zipfmt::kEndSize &&
           zipfmt::U16(end + 8) == 0 && zipfmt::U16(end + 10) == 0 && zipfmt::U32(end + 12) == 0 &&
           zipfmt::U32(end + 16) == 0;
}

// Searches backwards in 1 KB windows overlapping by 3 bytes, so a signature
// across a window boundary is found; the whole archive is searched. A match
// at position 0 counts only for an archive of no entries. A record whose
// comment ends exactly at the end of the file wins over a signature that
// merely appears inside a comment;
// without one, the last plausible record counts (an archive with bytes after
// it). -1 when there is none.
int64_t FindEnd(unz_file* r) {
    int64_t size = r->archiveSize;
    if (size < zipfmt::kEndSize) return -1;
    unsigned char window[kEndWindow];
    int64_t fallback = -1;
    int64_t top = size;  // one past the last byte of the window
    for (;;) {
        int64_t start = top > kEndWindow ? top - kEndWindow : 0;
        int64_t n = top - start;
        if (unz_read_at(r, start, window, n) != n) return -1;
        for (int64_t i = n - 4; i >= 0; --i) {
            if (zipfmt::U32(window + i) != zipfmt::kEndSignature) continue;
            int64_t at = start + i;
            bool exact = false;
            if (!PlausibleEnd(r, at, &exact)) continue;
            // At the very start only an archive of no entries can end: the
            // rewrite makes one when the last entry goes, and it must open.
            if (at == 0 && !(exact && EmptyEnd(r))) continue;
            if (exact) return at;
            if (fallback < 0) fallback = at;
        }
        // No exact record can lie further back than the longest comment.
        if (start == 0 || (fallback >= 0 && size - start > zipfmt::kEndSize + 65535))
            return fallback;
        top = start + 3;
    }
}

// Reads the end record and the container header; false when there is no
// usable end record.
bool ReadArchiveHead(unz_file* r) {
    r->archiveSize = r->io->size(r->stream);
    if (r->archiveSize <= 0) return false;
    unsigned char head[4];
    if (r->archiveSize > zipfmt::kContainerSize && unz_read_at(r, 0, head, 4) == 4 &&
        zipfmt::U32(head) == zipfmt::kContainerSignature)
        r->base = zipfmt::kContainerSize;
    int64_t at = FindEnd(r);
    if (at < 0) return false;
    unsigned char end[zipfmt::kEndSize];
    if (unz_read_at(r, at, end, zipfmt::kEndSize) != zipfmt::kEndSize) return false;
    r->count = zipfmt::U16(end + 10);
    r->directorySize = zipfmt::U32(end + 12);
    r->directoryOffset = zipfmt::U32(end + 16);
    return true;
}

void ClearCurrent(unz_file* r) {
    r->bitFlags = r->method = r->modifiedTime = r->modifiedDate = 0;
    r->nameLength = r->extraLength = r->commentLength = 0;
    r->crc = r->compressedSize = r->uncompressedSize = r->externalAttributes = 0;
    r->localHeader = 0;
    if (r->name) r->name[0] = 0;
}

// Reads the record at the current position into the current values.
bool ReadRecord(unz_file* r) {
    unsigned char rec[zipfmt::kCentralSize];
    int64_t at = static_cast<int64_t>(r->currentPosition) + r->base;
    if (unz_read_at(r, at, rec, zipfmt::kCentralSize) != zipfmt::kCentralSize ||
        zipfmt::U32(rec) != zipfmt::kCentralSignature)
        return false;
    uint16_t nameLength = zipfmt::U16(rec + 28);
    uint16_t extraLength = zipfmt::U16(rec + 30);
    uint16_t commentLength = zipfmt::U16(rec + 32);
    if (at + zipfmt::kCentralSize + nameLength + extraLength + commentLength > r->archiveSize)
        return false;
    if (nameLength + 1 > r->nameCapacity) {
        auto* grown = static_cast<char*>(Mem_Realloc(r->name, nameLength + 1));
        if (!grown) return false;
        r->name = grown;
        r->nameCapacity = nameLength + 1;
    }
    char* name = r->name;
    if (nameLength &&
        unz_read_at(r, at + zipfmt::kCentralSize, name, nameLength) != nameLength)
        return false;
    name[nameLength] = 0;
    r->bitFlags = zipfmt::U16(rec + 8);
    r->method = zipfmt::U16(rec + 10);
    r->modifiedTime = zipfmt::U16(rec + 12);
    r->modifiedDate = zipfmt::U16(rec + 14);
    r->crc = zipfmt::U32(rec + 16);
    r->compressedSize = zipfmt::U32(rec + 20);
    r->uncompressedSize = zipfmt::U32(rec + 24);
    r->nameLength = nameLength;
    r->extraLength = extraLength;
    r->commentLength = commentLength;
    r->externalAttributes = zipfmt::U32(rec + 38);
    r->localHeader = static_cast<int64_t>(zipfmt::U32(rec + 42)) + r->base;
    return true;
}

// Reads the local header of the current entry: the position of its data and
// its own name length. False when it is damaged or its data leaves the archive.
bool ReadLocal(unz_file* r, int64_t* dataPosition, int64_t* localNameLength) {
    unsigned char local[zipfmt::kLocalSize];
    if (!r->positioned || !r->name ||
        unz_read_at(r, r->localHeader, local, zipfmt::kLocalSize) != zipfmt::kLocalSize ||
        zipfmt::U32(local) != zipfmt::kLocalSignature)
        return false;
    int64_t n = zipfmt::U16(local + 26);
    int64_t data = r->localHeader + zipfmt::kLocalSize + n + zipfmt::U16(local + 28);
    if (data + r->compressedSize > r->archiveSize) return false;
    if (dataPosition) *dataPosition = data;
    if (localNameLength) *localNameLength = n;
    return true;
}

bool Rewind(unz_file* r) {
    r->positioned = false;
    r->currentPosition = 0;
    r->currentIndex = 0;
    ClearCurrent(r);
    return ReadArchiveHead(r);
}

}  // namespace

unz_file::unz_file(int openFlags) : io((openFlags & 8) ? &kMemIo : &kStdIo), flags(openFlags) {}

unz_file::~unz_file() {
    if (stream) io->close(stream);
    Mem_Free(path);
    Mem_Free(name);
}

// Shared with the rewrite: reopens the archive's file after it was replaced.
bool Zip_ReopenReader(unz_file* r) {
    if (!r->path) return false;
    // A copy held in memory shares its node with every reader that loaded
    // the same file; taken out of the table first, the new load gets a node
    // of its own and the old view is not overwritten under its readers.
    if (r->io == &kMemIo) MemFile_Remove(r->path);
    // Opened as the engine's, whichever thread reopens it: a page's
    // archive (a mount it made) hands its place among the pages'
    // descriptors from the old descriptor to the new one below.
    void* fresh = nullptr;
    {
        EngineDescriptors own;
        fresh = r->io->open(r->path, r->flags & 3);
    }
    // The file cannot be read again (moved away, say): the reader keeps the
    // archive it had, so what was served is still served.
    if (!fresh) return false;
    void* oldStream = r->stream;
    const int64_t oldSize = r->archiveSize;
    const uint16_t oldCount = r->count, oldBase = r->base;
    const uint32_t oldDirectorySize = r->directorySize, oldDirectoryOffset = r->directoryOffset;
    r->stream = fresh;
    r->base = 0;
    r->count = 0;
    if (!Rewind(r)) {
        // No archive now: the old one stays, as when it cannot be read.
        r->io->close(fresh);
        r->stream = oldStream;
        r->archiveSize = oldSize;
        r->count = oldCount;
        r->base = oldBase;
        r->directorySize = oldDirectorySize;
        r->directoryOffset = oldDirectoryOffset;
        r->positioned = false;
        return false;
    }
    if (oldStream && r->io == &kStdIo)
        Descriptors_Move(fileno(static_cast<FILE*>(oldStream)), fileno(static_cast<FILE*>(fresh)));
    if (oldStream) r->io->close(oldStream);
    return true;
}

unz_file* unz_open(const WChar* path, int flags) {
    WChar real[kVfsPathUnits];
    if (!Vfs_ResolvePath(path, real, kVfsPathUnits)) return nullptr;
    unz_file* r = new unz_file(flags);
    if (!r) return nullptr;
    r->stream = r->io->open(real, flags & 3);
    if (r->stream) {
        r->path = WStr_Dup(real);
        if (!r->path || !Rewind(r)) {
            delete r;
            return nullptr;
        }
        return r;
    }
    delete r;
    // Not a real file: read it through the virtual files (an archive inside a
    // mounted package) and keep it in memory.
    FileHandle* file = File_Open(real, flags);
    if (!file) return nullptr;
    int64_t size = File_GetSize(file);
    unsigned char* buffer = size > 0 ? static_cast<unsigned char*>(Mem_Alloc(size + 1)) : nullptr;
    int64_t got = 0;
    while (buffer && got < size) {
        int64_t n = File_Read(file, buffer + got, size - got);
        if (n <= 0) break;
        got += n;
    }
    File_Close(file);
    if (!buffer || got != size) {
        Mem_Free(buffer);
        return nullptr;
    }
    return unz_open_memory(path, buffer, size);
}

unz_file* unz_open_memory(const WChar* name, void* buffer, int64_t length) {
    if (!buffer) return nullptr;
    unz_file* r = new unz_file(8);
    MemFileHandle* stream = r && name ? MemFile_Adopt(name, buffer, length) : nullptr;
    if (!stream) {
        delete r;
        Mem_Free(buffer);
        return nullptr;
    }
    r->stream = stream;
    if (!Rewind(r)) {
        delete r;  // drops the memory file and the buffer with it
        return nullptr;
    }
    return r;
}

unz_file* unz_open_file_part(const char* hostPath, int64_t start, int64_t length) {
    if (!hostPath || start < 0) return nullptr;
    const int fd = StdFile_OpenDescriptor(hostPath, O_RDONLY, false);
    if (fd < 0) return nullptr;
    FILE* file = fdopen(fd, "rb");
    if (!file) {
        StdFile_CloseDescriptor(fd);
        return nullptr;
    }
    const int64_t size = StdFile_GetSize(file);
    if (length < 0) length = size - start;
    auto* part = static_cast<FilePart*>(Mem_Alloc(sizeof(FilePart)));
    unz_file* r = part && length >= 0 && start + length <= size ? new unz_file(0) : nullptr;
    if (!r) {
        Mem_Free(part);
        StdFile_Close(file);
        return nullptr;
    }
    *part = FilePart{file, start, length, 0};
    r->io = &kPartIo;
    r->stream = part;
    if (!Rewind(r)) {
        delete r;  // closes the file
        return nullptr;
    }
    return r;
}

void unz_close(unz_file* reader) { delete reader; }

int unz_get_count(unz_file* reader) { return reader ? reader->count : 0; }

int unz_goto_next(unz_file* r) {
    if (!r || !r->stream) return 0;
    if (!r->positioned) {
        r->positioned = true;
        r->currentPosition = r->directoryOffset;
        r->currentIndex = 0;
    } else {
        int64_t next = static_cast<int64_t>(r->currentPosition) + zipfmt::kCentralSize +
                       r->nameLength + r->extraLength + r->commentLength;
        r->currentIndex++;
        r->currentPosition = static_cast<uint32_t>(next);
        if (next > UINT32_MAX) r->currentIndex = r->count;  // cannot lie in the archive
    }
    if (r->currentIndex >= r->count || !ReadRecord(r)) {
        r->currentIndex = r->count;
        ClearCurrent(r);
        return 0;
    }
    return 1;
}

const char* unz_read_cd_entry(unz_file* r) {
    if (!r || !r->positioned || r->currentIndex >= r->count) return nullptr;
    return ReadRecord(r) ? r->name : nullptr;
}

const char* unz_get_current_info(unz_file* r, uint32_t* uncompressedSize,
                                 uint32_t* compressedSize, int* method, int64_t* dataPosition,
                                 uint32_t* externalAttributes) {
    if (!r || !r->positioned || r->currentIndex >= r->count) return nullptr;
    int64_t data = 0;
    if (!ReadLocal(r, &data, nullptr)) return nullptr;
    if (uncompressedSize) *uncompressedSize = r->uncompressedSize;
    if (compressedSize) *compressedSize = r->compressedSize;
    if (method) *method = r->method;
    if (dataPosition) *dataPosition = data;
    if (externalAttributes) *externalAttributes = r->externalAttributes;
    return r->name;
}

uint32_t unz_get_dos_time(unz_file* r) {
    return r ? static_cast<uint32_t>(r->modifiedTime) << 16 | r->modifiedDate : 0;
}

int unz_get_local_info(unz_file* r, int64_t* localInfo, int64_t* nameLength) {
    if (!r || r->currentIndex >= r->count || !ReadLocal(r, nullptr, nameLength)) return 0;
    if (localInfo) *localInfo = r->localHeader + zipfmt::kLocalSize;
    return 1;
}

int64_t unz_read_at(unz_file* r, int64_t position, void* buffer, int64_t n) {
    if (!r || !r->stream || position < 0 || n <= 0) return -1;
    if (!r->io->seek(r->stream, position, 0)) return -1;
    int64_t total = 0;
    auto* into = static_cast<unsigned char*>(buffer);
    while (total < n) {
        int64_t got = r->io->read(r->stream, into + total, n - total);
        if (got <= 0) break;
        total += got;
    }
    return total ? total : -1;
}
