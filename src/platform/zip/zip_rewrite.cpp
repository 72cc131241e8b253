// Removing and adding entries by writing a new archive beside the old one and
// renaming it over the old one. Nothing touches the old archive until the new
// one is complete, so every failure leaves it as it was. A rewritten archive
// has no container header and no comment.
#include <sys/types.h>

#include <cstdio>
#include <vector>

#include "platform/base/mem.h"
#include "platform/files/std_file.h"
#include "platform/text/crc32.h"
#include "platform/text/str.h"
#include "platform/time/clock.h"
#include "platform/time/date_record.h"
#include "platform/zip/zip.h"

#include "platform/time/clock.h"
#include "platform/time/date_record.h"
#include "platform/zip/zip_format.h"

namespace {

using zipfmt::Put16;
using zipfmt::Put32;

constexpr int64_t kCopyBlock = 65536;

// One entry that goes into the new archive unchanged.
struct KeptEntry {
    int64_t central;        // its central record (base included)
    int64_t centralLength;  // 46 + name + extra + comment
    int64_t local;          // its local header (base included)
    int64_t span;           // local header, data and data descriptor
};

// The current local date and time in MS-DOS form.
void DosStamp(uint16_t* dosTime, uint16_t* dosDate) {
    DateRecord t{};
    Date_Split(Sys_Time(), &t);
    int year = t.year;
    if (year >= 1980)
        year -= 1980;
    else if (year >= 80)
        year -= 80;
    *dosDate = static_cast<uint16_t>(year << 9 | t.month << 5 | t.day);
    *dosTime = static_cast<uint16_t>(t.hour << 11 | t.minute << 5 | t.second / 2);
}

bool SameName(const char* a, int64_t aLength, const char* b, bool ignoreCase) {
    if (aLength != Str_Len(b)) return false;  // whole names only, never prefixes
    return ignoreCase ? Str_NICmp(a, b, aLength) == 0 : Str_NCmp(a, b, aLength) == 0;
}

// The extent of the current entry's local header, data and data descriptor.
// A descriptor is 16 bytes when it carries its signature (and the CRC
// follows it), else 12.
bool MeasureEntry(unz_file* r, int64_t* span) {
    unsigned char local[zipfmt::kLocalSize];
    if (unz_read_at(r, r->localHeader, local, zipfmt::kLocalSize) != zipfmt::kLocalSize ||
        zipfmt::U32(local) != zipfmt::kLocalSignature)
        return false;
    int64_t extent = zipfmt::kLocalSize + zipfmt::U16(local + 26) + zipfmt::U16(local + 28) +
                     r->compressedSize;
    if (zipfmt::U16(local + 6) & zipfmt::kFlagDescriptor) {
        unsigned char d[8];
        int64_t at = r->localHeader + extent;
        bool hasSignature = unz_read_at(r, at, d, 8) == 8 &&
                            zipfmt::U32(d) == zipfmt::kContainerSignature &&
                            zipfmt::U32(d + 4) == r->crc;
        extent += hasSignature ? 16 : 12;
    }
    if (r->localHeader + extent > r->archiveSize) return false;
    *span = extent;
    return true;
}

// Walks the whole directory; false at any damage. removed is the index of
// the entry named removeName (an exact match preferred), or -1.
bool Survey(unz_file* r, const char* removeName, std::vector<KeptEntry>* entries,
            int64_t* removed) {
    r->positioned = false;
    int64_t caseless = -1, exact = -1;
    while (unz_goto_next(r)) {
        KeptEntry e;
        e.central = static_cast<int64_t>(r->currentPosition) + r->base;
        e.centralLength = zipfmt::kCentralSize + r->nameLength + r->extraLength + r->commentLength;
        e.local = r->localHeader;
        if (!MeasureEntry(r, &e.span)) return false;
        if (removeName) {
            int64_t i = static_cast<int64_t>(entries->size());
            if (exact < 0 && SameName(r->name, r->nameLength, removeName, false)) exact = i;
            if (caseless < 0 && SameName(r->name, r->nameLength, removeName, true)) caseless = i;
        }
        entries->push_back(e);
    }
    r->positioned = false;
    *removed = exact >= 0 ? exact : caseless;
    return static_cast<int64_t>(entries->size()) == r->count;
}

bool Write(FILE* out, const void* data, int64_t n) {
    return n == 0 || StdFile_Write(out, data, n) == n;
}

bool CopyFromArchive(unz_file* r, int64_t from, int64_t n, FILE* out, unsigned char* buffer) {
    while (n > 0) {
        int64_t step = n < kCopyBlock ? n : kCopyBlock;
        if (unz_read_at(r, from, buffer, step) != step || !Write(out, buffer, step)) return false;
        from += step;
        n -= step;
    }
    return true;
}

// What is added: a real file named by its path, or one open already.
struct Addition {
    const char* name;
    const WChar* path;
    FILE* stream;
};

// Appends a real file as a stored entry at offset; its central record goes
// to directory.
bool AppendStored(FILE* out, int64_t offset, const Addition& added,
                  std::vector<unsigned char>* directory, int64_t* written, unsigned char* buffer) {
    const char* name = added.name;
    FILE* source = added.stream ? added.stream : StdFile_Open(added.path, 0);
    if (!source || (added.stream && fseeko(source, 0, SEEK_SET) != 0)) {
        if (source && !added.stream) StdFile_Close(source);
        return false;
    }
    int64_t size = StdFile_GetSize(source);
    int64_t nameLength = Str_Len(name);
    uint16_t dosTime, dosDate;
    DosStamp(&dosTime, &dosDate);
    unsigned char local[zipfmt::kLocalSize] = {};
    Put32(local, zipfmt::kLocalSignature);
    Put16(local + 4, 10);
    Put16(local + 10, dosTime);
    Put16(local + 12, dosDate);
    Put32(local + 18, static_cast<uint32_t>(size));
    Put32(local + 22, static_cast<uint32_t>(size));
    Put16(local + 26, static_cast<uint32_t>(nameLength));
    bool ok = size >= 0 && size <= UINT32_MAX && Write(out, local, zipfmt::kLocalSize) &&
              Write(out, name, nameLength);
    uint32_t crc = 0;
    int64_t copied = 0;
    while (ok && copied < size) {
        int64_t step = size - copied < kCopyBlock ? size - copied : kCopyBlock;
        int64_t got = StdFile_Read(source, buffer, step);
        if (got <= 0) break;
        crc = Crc32_Update(crc, buffer, got);
        ok = Write(out, buffer, got);
        copied += got;
    }
    if (!added.stream) StdFile_Close(source);
    ok = ok && copied == size;  // a source that shrank meanwhile is not stored half
    // The CRC is known only now; it goes into the header written before the data.
    unsigned char crcBytes[4];
    Put32(crcBytes, crc);
    ok = ok && fseeko(out, static_cast<off_t>(offset + 14), SEEK_SET) == 0 &&
         Write(out, crcBytes, 4) && fseeko(out, 0, SEEK_END) == 0;
    if (!ok) return false;

    unsigned char central[zipfmt::kCentralSize] = {};
    Put32(central, zipfmt::kCentralSignature);
    Put16(central + 4, 10);  // made by
    Put16(central + 6, 10);  // needed
    Put16(central + 12, dosTime);
    Put16(central + 14, dosDate);
    Put32(central + 16, crc);
    Put32(central + 20, static_cast<uint32_t>(size));
    Put32(central + 24, static_cast<uint32_t>(size));
    Put16(central + 28, static_cast<uint32_t>(nameLength));
    Put32(central + 38, 0x20);
    Put32(central + 42, static_cast<uint32_t>(offset));
    directory->insert(directory->end(), central, central + zipfmt::kCentralSize);
    directory->insert(directory->end(), name, name + nameLength);
    *written = zipfmt::kLocalSize + nameLength + size;
    return true;
}

// The one rewrite behind removal, addition and replacement.
int Rewrite(unz_file* r, const char* removeName, const Addition& added) {
    if (!r || !r->path || !r->stream) return 0;
    const char* addName = added.name;
    if (addName) {
        int64_t n = Str_Len(addName);
        if (n == 0 || n > kZipMaxAddedName || (!added.path && !added.stream))
            return 0;  // refused, never cut
    }
    std::vector<KeptEntry> entries;
    int64_t removed = -1;
    if (!Survey(r, removeName, &entries, &removed)) return 0;
    if (!addName && removed < 0) return 1;  // nothing to remove: the archive stays as it is
    int64_t total = static_cast<int64_t>(entries.size()) - (removed >= 0 ? 1 : 0) + (addName ? 1 : 0);
    if (total > UINT16_MAX) return 0;  // the entry count is 16 bits wide

    MemPtr<unsigned char> buffer(static_cast<unsigned char*>(Mem_Alloc(kCopyBlock)));
    if (!buffer) return 0;
    StdReplace replace;
    FILE* out = StdFile_BeginReplace(&replace, r->path, true);
    if (!out) return 0;
    std::vector<unsigned char> directory;
    int64_t offset = 0;
    bool ok = true;
    for (int64_t i = 0; ok && i < static_cast<int64_t>(entries.size()); ++i) {
        if (i == removed) continue;
        const KeptEntry& e = entries[i];
        ok = offset <= UINT32_MAX && CopyFromArchive(r, e.local, e.span, out, buffer.get());
        size_t at = directory.size();
        directory.resize(at + e.centralLength);
        ok = ok && unz_read_at(r, e.central, directory.data() + at, e.centralLength) ==
                       e.centralLength;
        if (ok) Put32(directory.data() + at + 42, static_cast<uint32_t>(offset));
        offset += e.span;
    }
    if (ok && addName) {
        int64_t written = 0;
        ok = offset <= UINT32_MAX &&
             AppendStored(out, offset, added, &directory, &written, buffer.get());
        offset += written;
    }
    int64_t directorySize = static_cast<int64_t>(directory.size());
    ok = ok && offset + directorySize <= UINT32_MAX && Write(out, directory.data(), directorySize);
    unsigned char end[zipfmt::kEndSize] = {};
    Put32(end, zipfmt::kEndSignature);
    Put16(end + 8, static_cast<uint32_t>(total));
    Put16(end + 10, static_cast<uint32_t>(total));
    Put32(end + 12, static_cast<uint32_t>(directorySize));
    Put32(end + 16, static_cast<uint32_t>(offset));
    ok = ok && Write(out, end, zipfmt::kEndSize);
    if (!ok) {
        StdFile_AbortReplace(&replace);
        return 0;
    }
    if (!StdFile_CommitReplace(&replace)) return 0;
    return Zip_ReopenReader(r) ? 1 : 0;
}

}  // namespace

int unz_delete_entry(unz_file* reader, const char* name) {
    return name ? Rewrite(reader, name, Addition{nullptr, nullptr, nullptr}) : 0;
}

int unz_add_file(unz_file* reader, const char* entryName, const WChar* sourcePath) {
    return entryName ? Rewrite(reader, nullptr, Addition{entryName, sourcePath, nullptr}) : 0;
}

int unz_replace_entry(unz_file* reader, const char* entryName, const WChar* sourcePath) {
    return entryName ? Rewrite(reader, entryName, Addition{entryName, sourcePath, nullptr}) : 0;
}

int unz_replace_entry_from(unz_file* reader, const char* entryName, FILE* source) {
    return entryName && source ? Rewrite(reader, entryName, Addition{entryName, nullptr, source})
                               : 0;
}
