// Extraction of zip entries into files and memory.
#include "platform/zip/zip_extract.h"

#include <zlib.h>

#include <climits>
#include <cstdio>

#include "platform/base/mem.h"
#include "platform/files/std_file.h"
#include "platform/files/vfs.h"
#include "platform/text/crc32.h"
#include "platform/text/str.h"
#include "platform/zip/zip.h"
#include "platform/zip/zip_format.h"

namespace {

// Stored data is read in blocks of this size, and deflated data both read and inflated in blocks
// of it; the buffer in Zip_ReadEntryMetered grows from it too.
constexpr int64_t kBlock = 65536;
// Entry names appended to a folder are decoded into at most this many units.
constexpr int64_t kMaxNameUnits = 256;

// The product is taken in 64 bits, so a count times a size above 4 GB is not cut short before it
// reaches Mem_Alloc.
voidpf ZAlloc(voidpf, uInt items, uInt size) {
    return Mem_Alloc(static_cast<uint64_t>(items) * size);
}
void ZFree(voidpf, voidpf block) { Mem_Free(block); }

// One entry's values as CurrentEntry reads them; data is the position of its first stored byte,
// the base included.
struct EntryInfo {
    const char* name;
    uint32_t uncompressed;
    uint32_t compressed;
    int method;
    int64_t data;
};

// The current entry, when it is one this reader can decode.
bool CurrentEntry(unz_file* r, EntryInfo* e) {
    // The first field of this struct to be set; callers look at name alone to tell a damaged
    // header from an entry this reader cannot decode.
    e->name = unz_get_current_info(r, &e->uncompressed, &e->compressed, &e->method, &e->data,
                                   nullptr);
    if (!e->name) return false;
    if (e->method != zipfmt::kMethodStored && e->method != zipfmt::kMethodDeflated) return false;
    if (r->bitFlags & zipfmt::kFlagEncrypted) return false;
    return zipfmt::PlausibleSizes(static_cast<uint16_t>(e->method), e->compressed,
                                  e->uncompressed);
}

// Streams an entry's content to sink(bytes, n) and checks that it came out
// whole: the deflate stream ended, the size and the CRC-32 are the recorded ones.
// The meter (may be null) hears of every block read and written; once it
// answers false the entry does not come out.
template <class Sink>
bool Decode(unz_file* r, const EntryInfo& e, Sink sink, const WorkMeter* meter = nullptr) {
    // Both input and output blocks come from Mem_Alloc, so a large entry costs two blocks of
    // memory, not its size.
    MemPtr<unsigned char> in(static_cast<unsigned char*>(Mem_Alloc(kBlock)));
    if (!in) return false;
    uint32_t crc = 0;
    int64_t produced = 0;
    int64_t position = e.data;
    int64_t left = e.compressed;
    if (e.method == zipfmt::kMethodStored) {
        while (left > 0) {
            int64_t step = left < kBlock ? left : kBlock;
            if (unz_read_at(r, position, in.get(), step) != step) return false;
            crc = Crc32_Update(crc, in.get(), step);
            if (!sink(in.get(), step)) return false;
            // A stored block counts twice: once read from the archive, once handed to the sink.
            if (!WorkMeter_Step(meter, 2 * static_cast<uint64_t>(step), 0)) return false;
            position += step;
            left -= step;
            produced += step;
        }
    } else {
        MemPtr<unsigned char> out(static_cast<unsigned char*>(Mem_Alloc(kBlock)));
        if (!out) return false;
        z_stream z{};
        z.zalloc = ZAlloc;
        z.zfree = ZFree;
        // The negative window size makes zlib read raw deflate with no zlib header or trailer, as
        // zip entries store it.
        if (inflateInit2(&z, -15) != Z_OK) return false;  // raw deflate
        int status = Z_OK;
        bool ok = true;
        while (ok && status != Z_STREAM_END) {
            // Input is refilled only once inflate has used the last block; with nothing left,
            // inflate runs on the output it still holds.
            if (z.avail_in == 0 && left > 0) {
                int64_t step = left < kBlock ? left : kBlock;
                if (unz_read_at(r, position, in.get(), step) != step) {
                    ok = false;
                    break;
                }
                z.next_in = in.get();
                z.avail_in = static_cast<uInt>(step);
                position += step;
                left -= step;
                if (!WorkMeter_Step(meter, static_cast<uint64_t>(step), 0)) {
                    ok = false;
                    break;
                }
            }
            z.next_out = out.get();
            z.avail_out = static_cast<uInt>(kBlock);
            status = inflate(&z, Z_NO_FLUSH);
            // Z_BUF_ERROR here means the data ended inside the stream.
            if (status != Z_OK && status != Z_STREAM_END) ok = false;
            // n is what this round inflated, from 0 up to a whole block.
            int64_t n = kBlock - z.avail_out;
            if (ok && n > 0) {
                produced += n;
                // The inflated size is checked against the claim as it grows, so a stream that
                // goes on past its claim stops at the first block beyond it.
                ok = produced <= e.uncompressed;
                crc = Crc32_Update(crc, out.get(), n);
                ok = ok && sink(out.get(), n);
                // What inflates from a block may be a thousand times the block.
                ok = ok && WorkMeter_Step(meter, 2 * static_cast<uint64_t>(n), 0);
            }
        }
        inflateEnd(&z);
        if (!ok) return false;
    }
    // A stored entry gives exactly its compressed bytes, so it passes only when those equal its
    // uncompressed size and their CRC matches.
    return produced == e.uncompressed && crc == r->crc;
}

// Whether the host takes the path: its UTF-8 form fits, and no component is
// longer than a folder entry may be. Checked before anything is written, so
// a dry run refuses what the file system would.
bool FitsTheFileSystem(const WChar* real) {
    char utf8[kVfsRealPathBytes + 1];
    if (!StdFile_ToUtf8Path(real, utf8)) return false;
    int64_t component = 0;
    for (const char* p = utf8; *p; ++p) {
        // The count restarts at each '/': for "a/bcd" it ends at 3, and any part longer than
        // NAME_MAX bytes refuses the path.
        component = *p == '/' ? 0 : component + 1;
        if (component > NAME_MAX) return false;
    }
    return true;
}

// The text after the last separator (the whole text when there is none).
const char* LastComponent(const char* name) {
    const char* last = name;
    for (const char* p = name; *p; ++p)
        if (*p == '/' || *p == '\\') last = p + 1;
    return last;
}

// What looking at one entry of an archive's directory costs in a meter's
// units.
constexpr uint64_t kEntryUnits = 64;

// Finds the first non-folder entry of exactly the normalised name.
bool GotoNamedEntry(unz_file* r, const WChar* entryName, const WorkMeter* meter = nullptr) {
    // The wanted name is normalised like a search pattern, so "\a\\b" looks for "a/b".
    MemPtr<char> wanted(Zip_NormalizePattern(entryName));
    if (!wanted) return false;
    int64_t length = Str_Len(wanted.get());
    while (unz_goto_next(r)) {
        if (!WorkMeter_Step(meter, kEntryUnits, 0)) return false;
        // Entries marked as folders are passed over even when their name matches.
        if (r->externalAttributes & zipfmt::kAttributeDirectory) continue;
        // Comparing the stored length as well means a stored name with a 0 byte inside never
        // matches a shorter wanted name.
        if (r->nameLength == length && Str_Cmp(r->name, wanted.get()) == 0) return true;
    }
    return false;
}

int ExtractEntry(unz_file* r, const WChar* target, int keepSubPath, const WorkMeter* meter);

}  // namespace

bool Zip_IsSafeEntryName(const char* name, int64_t length) {
    // A length that differs from Str_Len means a 0 byte inside the name, which is refused.
    if (!name || length <= 0 || Str_Len(name) != length) return false;
    if (name[0] == '/' || name[0] == '\\') return false;
    const char* start = name;
    for (const char* p = name;; ++p) {
        // A ':' anywhere refuses the name, not only in its first component.
        if (*p == ':') return false;
        if (*p == 0 || *p == '/' || *p == '\\') {
            // Only a component of exactly two dots is refused: "a/../b" fails, while "a/.../b" and
            // "..b" pass.
            if (p - start == 2 && start[0] == '.' && start[1] == '.') return false;
            if (*p == 0) return true;
            start = p + 1;
        }
    }
}

namespace {

ZipEntryOutcome ExtractEntryAs(unz_file* r, const WChar* target, int keepSubPath, ZipWrite write,
                               WChar* place, const WorkMeter* meter) {
    if (place) place[0] = 0;
    if (!target) return kZipEntryNoPlace;
    EntryInfo e{};
    if (!CurrentEntry(r, &e)) {
        // With a name, CurrentEntry failed on the method, encryption or sizes: an unknown method
        // or encryption is unsupported, implausible sizes damaged.
        if (!e.name) return kZipEntryDamaged;
        bool known = e.method == zipfmt::kMethodStored || e.method == zipfmt::kMethodDeflated;
        return !known || (r->bitFlags & zipfmt::kFlagEncrypted) ? kZipEntryUnsupported
                                                                 : kZipEntryDamaged;
    }
    // Bytes claimed but none stored: a deflate stream is never empty.
    if (e.compressed == 0) return e.uncompressed == 0 ? kZipEntryEmpty : kZipEntryDamaged;
    // The target must be non-empty and leave room for a terminator in kVfsPathUnits units.
    int64_t targetLength = WStr_Len(target);
    if (targetLength == 0 || targetLength >= kVfsPathUnits) return kZipEntryNoPlace;
    WChar path[kVfsPathUnits];
    WStr_Cpy(path, target);
    WChar last = target[targetLength - 1];
    if (last == '/' || last == '\\') {
        const char* part = keepSubPath ? e.name : LastComponent(e.name);
        // With the sub-path kept, the stored length is used, so a name with a 0 byte inside fails
        // Zip_IsSafeEntryName; the last component is measured only up to its first 0.
        int64_t partLength = keepSubPath ? r->nameLength : Str_Len(part);
        if (!Zip_IsSafeEntryName(part, partLength)) return kZipEntryBadName;
        // The first call, with no buffer, only counts the UTF-16 units the name needs; the second
        // decodes it into place.
        int64_t units = Str_Utf8ToWBuf(part, partLength, nullptr, 0);
        if (units > kMaxNameUnits || targetLength + units >= kVfsPathUnits) return kZipEntryNoPlace;
        Str_Utf8ToWBuf(part, partLength, path + targetLength, units);
        path[targetLength + units] = 0;
    }
    WChar real[kVfsPathUnits];
    // Resolution may shorten or change the path, so the folder test below looks at the resolved
    // form.
    if (!Vfs_ResolvePath(path, real, kVfsPathUnits)) return kZipEntryNoPlace;
    // A name ending with a separator (or with ".") names a folder: there is
    // no file to put its bytes in.
    int64_t realLength = WStr_Len(real);
    // A resolved path ending in '/', or being "." or ending in "/.", names a folder.
    if (real[realLength - 1] == '/' ||
        (real[realLength - 1] == '.' && (realLength == 1 || real[realLength - 2] == '/')))
        return kZipEntryFolderName;
    if (!FitsTheFileSystem(real)) return kZipEntryNoPlace;
    if (place) WStr_Cpy(place, real);
    // A dry run decodes and checks everything but opens no file, so it fails only for bad data or
    // a refusing meter.
    if (write == ZipWrite::kDry) {
        // Everything the extraction reads, read to the end into nothing.
        auto nothing = [](const unsigned char*, int64_t) { return true; };
        return Decode(r, e, nothing, meter) ? kZipEntryWritten : kZipEntryBadData;
    }
    // The bytes go to a file beside the target, and reach the target's name only on commit.
    StdReplace replace;
    FILE* out = StdFile_BeginReplace(&replace, real, false);
    if (!out) {
        // Folders are made only when the first attempt shows they are missing.
        Vfs_MakeDirs(real);
        out = StdFile_BeginReplace(&replace, real, false);
    }
    if (!out) return kZipEntryNotStored;
    bool stored = true;
    auto sink = [out, &stored](const unsigned char* bytes, int64_t n) {
        stored = StdFile_Write(out, bytes, n) == n;
        return stored;
    };
    bool ok = Decode(r, e, sink, meter);
    if (!ok) {
        StdFile_AbortReplace(&replace);
        // stored is false only when a write fell short, so a refusing disk reads as not stored and
        // bad data or a refusing meter as bad data.
        return stored ? kZipEntryBadData : kZipEntryNotStored;
    }
    return StdFile_CommitReplace(&replace) ? kZipEntryWritten : kZipEntryNotStored;
}

int ExtractEntry(unz_file* r, const WChar* target, int keepSubPath, const WorkMeter* meter) {
    // Every outcome but written, the empty entry included, becomes 0.
    return ExtractEntryAs(r, target, keepSubPath, ZipWrite::kWrite, nullptr, meter) ==
                   kZipEntryWritten
               ? 1
               : 0;
}

}  // namespace

ZipEntryOutcome Zip_ExtractEntryAs(unz_file* r, const WChar* target, int keepSubPath,
                                   ZipWrite write, WChar* place) {
    return ExtractEntryAs(r, target, keepSubPath, write, place, nullptr);
}

int Zip_ExtractEntry(unz_file* r, const WChar* target, int keepSubPath) {
    return ExtractEntry(r, target, keepSubPath, nullptr);
}

const char* Zip_OutcomeText(ZipEntryOutcome outcome) {
    switch (outcome) {
        case kZipEntryWritten: return "written";
        case kZipEntryEmpty: return "it holds no bytes";
        case kZipEntryDamaged: return "its header is damaged or its data lies outside the archive";
        case kZipEntryUnsupported:
            return "it is encrypted or compressed with a method other than deflate";
        case kZipEntryBadName:
            return "its name leaves the application root or names a drive";
        case kZipEntryNoPlace:
            return "its path under the application root is too long for the engine's paths";
        case kZipEntryFolderName: return "it is named or marked as a folder, not a file";
        case kZipEntryBadData: return "its data does not unpack to its size and CRC-32 (damaged)";
        case kZipEntryNotStored: return "the file could not be written";
        case kZipEntryPlaceTaken:
            return "its place is also a folder of another entry, or lies below another entry's "
                   "file";
        case kZipEntryDirectoryEnds:
            return "the archive's directory is damaged after it";
    }
    // A value outside the enum's named cases gets an empty text.
    return "";
}

int64_t Zip_ReadEntry(unz_file* r, unsigned char** out) {
    return Zip_ReadEntryMetered(r, out, nullptr);
}

int64_t Zip_ReadEntryMetered(unz_file* r, unsigned char** out, const WorkMeter* meter) {
    // Without out only the recorded size is given, with no read, no method check, and 0 when
    // nothing is stored.
    if (!out) {
        uint32_t size = 0, compressed = 0;
        return unz_get_current_info(r, &size, &compressed, nullptr, nullptr, nullptr) && compressed
                   ? size
                   : 0;
    }
    *out = nullptr;
    EntryInfo e;
    // An empty or undecodable entry gives 0 before any buffer is made, so *out stays null.
    if (!CurrentEntry(r, &e) || e.compressed == 0 || e.uncompressed == 0) return 0;
    // The size an entry claims is the archive's word, not its data: up to a
    // thousand times its stored bytes, some 4 GB. The buffer grows with what
    // the data gives, never past the claim, and so ends at exactly its size.
    const int64_t claimed = e.uncompressed;
    MemPtr<unsigned char> buffer;
    int64_t filled = 0;
    int64_t capacity = 0;
    bool ok = Decode(
        r, e,
        [&](const unsigned char* bytes, int64_t n) {
            // The sink refuses bytes past the claim before copying them, so the buffer never
            // outgrows it.
            if (n > claimed - filled) return false;
            if (n > capacity - filled) {
                // Growth doubles from one block, held at the claim: for a claim of 200000, three
                // whole blocks grow it to 65536, 131072, then 200000 rather than 262144.
                int64_t grown = capacity < kBlock ? kBlock : capacity * 2;
                if (grown < filled + n) grown = filled + n;
                if (grown > claimed) grown = claimed;
                // Told before it is made: a growth the meter refuses is
                // never allocated.
                if (!WorkMeter_Step(meter, 0, grown - capacity)) return false;
                const int64_t before = capacity;
                capacity = grown;
                auto* bigger = static_cast<unsigned char*>(Mem_Realloc(buffer.get(), grown));
                if (!bigger) {
                    // A failed reallocation leaves the old block and its size as they were, and
                    // the meter is given back the growth it was told of.
                    capacity = before;
                    WorkMeter_Step(meter, 0, before - grown);
                    return false;
                }
                // The old block now belongs to the reallocation, so it is let go before the new
                // one is taken, or the reset would free it.
                static_cast<void>(buffer.release());
                buffer.reset(bigger);
            }
            Mem_Copy(buffer.get() + filled, bytes, n);
            filled += n;
            return true;
        },
        meter);
    if (!ok) {
        // All memory told to the meter is given back, since the buffer is freed when it goes out
        // of scope.
        if (capacity) WorkMeter_Step(meter, 0, -capacity);
        return 0;
    }
    *out = buffer.release();
    // Decode checked that the data gave exactly the claimed size, so claimed equals filled here.
    return claimed;
}

ZipExtract* Zip_OpenForExtract(const WChar* archive, const WChar* folder) {
    WChar real[kVfsPathUnits];
    if (!Vfs_ResolvePath(folder, real, kVfsPathUnits)) return nullptr;
    int64_t n = WStr_Len(real);
    // A trailing '/' makes ExtractEntryAs treat the folder as one that receives each entry's
    // sub-path.
    if (real[n - 1] != '/') {
        // Room is needed for the '/' and the terminator.
        if (n + 1 >= kVfsPathUnits) return nullptr;
        real[n] = '/';
        real[n + 1] = 0;
    }
    unz_file* reader = unz_open(archive, 0);
    if (!reader) return nullptr;
    // The folder is made only once the archive has opened.
    Vfs_MakeDirs(real);
    auto* extract = static_cast<ZipExtract*>(Mem_Calloc(1, sizeof(ZipExtract)));
    WChar* copy = WStr_Dup(real);
    if (!extract || !copy) {
        Mem_Free(extract);
        Mem_Free(copy);
        unz_close(reader);
        return nullptr;
    }
    extract->reader = reader;
    extract->folder = copy;
    return extract;
}

int Zip_GotoNext(ZipExtract* extract) { return extract ? unz_goto_next(extract->reader) : 0; }

const char* Zip_GetCurrentName(ZipExtract* extract) {
    // "" stands for no current entry, and for a reader that has not walked yet.
    return extract && extract->reader->name ? extract->reader->name : "";
}

int Zip_ExtractCurrent(ZipExtract* extract) { return Zip_ExtractCurrentMetered(extract, nullptr); }

int Zip_ExtractCurrentMetered(ZipExtract* extract, const WorkMeter* meter) {
    // The whole sub-path is kept, so entries land in their own folders below the extraction
    // folder.
    return extract ? ExtractEntry(extract->reader, extract->folder, 1, meter) : 0;
}

void Zip_CloseExtract(ZipExtract* extract) {
    if (!extract) return;
    unz_close(extract->reader);
    Mem_Free(extract->folder);
    Mem_Free(extract);
}

bool Zip_GotoNamedEntry(unz_file* r, const WChar* entryName) {
    if (!r || !entryName) return false;
    // Clearing the position makes the walk start again at the first record, whatever entry was
    // current before.
    r->positioned = false;
    return GotoNamedEntry(r, entryName);
}

int Zip_ExtractEntryToFile(const WChar* archive, const WChar* entryName, const WChar* target) {
    return Zip_ExtractEntryToFileMetered(archive, entryName, target, nullptr);
}

int Zip_ExtractEntryToFileMetered(const WChar* archive, const WChar* entryName,
                                  const WChar* target, const WorkMeter* meter) {
    if (!entryName || !target) return 0;
    unz_file* r = unz_open(archive, 0);
    if (!r) return 0;
    // Only the entry's last component is kept when the target is a folder.
    int result = GotoNamedEntry(r, entryName, meter) ? ExtractEntry(r, target, 0, meter) : 0;
    unz_close(r);
    return result;
}

int64_t Zip_ExtractEntryToMemory(const WChar* archive, const WChar* entryName,
                                 unsigned char** out) {
    return Zip_ExtractEntryToMemoryMetered(archive, entryName, out, nullptr);
}

int64_t Zip_ExtractEntryToMemoryMetered(const WChar* archive, const WChar* entryName,
                                        unsigned char** out, const WorkMeter* meter) {
    // *out is cleared first, so every failure below leaves it null.
    if (out) *out = nullptr;
    if (!entryName || !out) return 0;
    unz_file* r = unz_open(archive, 0);
    if (!r) return 0;
    // The search and the read tell the same meter, so its limit covers both.
    int64_t size = GotoNamedEntry(r, entryName, meter) ? Zip_ReadEntryMetered(r, out, meter) : 0;
    unz_close(r);
    return size;
}
