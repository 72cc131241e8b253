// What of an SVG document's preparation needs the engine's files: the
// pictures a document names by reference, read through the virtual files
// relative to its folder, since neither the worker nor the renderer may read
// a file. For the worker they are read once its first answer named them, a
// reference at a time (codec_svg_pictures.h), under a meter that bounds the
// reading; in the engine's own process the whole preparation runs only for
// its tests, benchmarks and fuzz targets.
#include <new>
#include <string>
#include <vector>

#include "graphics/codec/codec_svg.h"
#include "graphics/codec/codec_svg_pictures.h"
#include "graphics/codec/svg_wire.h"
#include "graphics/core/app_ledger.h"
#include "platform/base/mem.h"
#include "platform/base/work_meter.h"
#include "platform/files/file.h"
#include "platform/files/vfs.h"
#include "platform/text/str.h"

namespace {

// What looking a reference up costs against the reading's bound besides
// the bytes it reads: the file's resolution and opening, missing or not.
constexpr uint64_t kLookupUnits = 4096;
// The reading's bound: every picture a document may name looked up, and
// every byte that may be read for them.
constexpr uint64_t kMostReadingUnits =
    uint64_t{kSvgMaxPictureReferences} * kLookupUnits + uint64_t{kSvgMaxPicturesReadBytes};

// The meter of one document's reading: the units done and the bytes held,
// both bounded.
struct ReadingMeter {
    uint64_t units = 0;
    int64_t held = 0;
    bool stopped = false;
};

bool MeterStep(void* user, uint64_t units, int64_t bytes) {
    auto* m = static_cast<ReadingMeter*>(user);
    m->units += units;
    m->held += bytes;
    if (m->units > kMostReadingUnits || m->held > kSvgMaxPicturesReadBytes + 2 * kSvgMaxPictureBytes)
        m->stopped = true;
    return !m->stopped;
}

// The path a reference names in folder: false when it would leave the
// folder or not fit (refused, never cut).
bool PathOf(const WChar* folder, const char* reference, WChar (&path)[kVfsPathUnits]) {
    if (!folder[0] || !SvgPrepare_StaysInFolder(reference)) return false;
    const int64_t folderUnits = WStr_Len(folder);
    const int64_t units = Str_Utf8ToWBuf(reference, Str_Len(reference), nullptr, 0);
    if (units < 0 || folderUnits + units >= kVfsPathUnits) return false;
    WStr_Cpy(path, folder);
    Str_Utf8ToWBuf(reference, Str_Len(reference), path + folderUnits, units);
    path[folderUnits + units] = 0;
    return true;
}

// The PNG picture a reference names in folder (Mem_Free), read under the
// meter: its length, or 0 when there is none (the reference is dropped).
int64_t ReadPicture(const WChar* folder, const char* reference, const WorkMeter* meter,
                    char** out) {
    *out = nullptr;
    if (!WorkMeter_Step(meter, kLookupUnits, 0)) return 0;
    WChar path[kVfsPathUnits];
    if (!PathOf(folder, reference, path)) return 0;
    char* bytes = nullptr;
    const int64_t length = File_ReadAllMetered(path, kSvgMaxPictureBytes, &bytes, nullptr, meter);
    if (length <= 0) return 0;
    if (!SvgPrepare_IsPicture(bytes, length)) {
        Mem_Free(bytes);
        WorkMeter_Step(meter, 0, -(length + 1));
        return 0;
    }
    *out = bytes;
    return length;
}

// The in-process preparation's lookup: each reference read once.
struct InProcess {
    const WChar* folder;
    ReadingMeter reading;
    WorkMeter meter;
    // Every picture read, kept until the text is made.
    std::vector<MemPtr<char>> bytes;
};

bool LookUpInFolder(void* user, const char* reference, const char** bytes, int64_t* length) {
    auto* in = static_cast<InProcess*>(user);
    char* read = nullptr;
    const int64_t got = ReadPicture(in->folder, reference, &in->meter, &read);
    if (got <= 0) return false;
    MemPtr<char> hold(read);
    try {
        in->bytes.push_back(std::move(hold));
    } catch (const std::bad_alloc&) {
        return false;
    }
    *bytes = read;
    *length = got;
    return true;
}

}  // namespace

void SvgCodec_Folder(const WChar* path, WChar* folder, int64_t capacity) {
    if (capacity > 0) folder[0] = 0;
    if (!path || capacity <= 0) return;
    for (int64_t i = WStr_Len(path) - 1; i >= 1; --i) {
        if (path[i] == '/' || path[i] == '\\') {
            if (i + 1 < capacity) {
                WStr_NCpy(folder, path, i + 1);
                folder[i + 1] = 0;
            }
            return;
        }
    }
}

char* SvgCodec_Prepare(const char* text, int64_t length, const WChar* folder,
                       int64_t* newLength, const char** why) {
    const char* unused = nullptr;
    if (!why) why = &unused;
    *why = SvgRefusal_Why(SvgRefusal::kNotXml);
    if (newLength) *newLength = 0;
    if (!text || length <= 0 || !folder || !newLength) return nullptr;
    SvgRefusal refusal = SvgRefusal::kNone;
    SvgPrepared* prepared = SvgPrepare_Read(text, length, &refusal);
    char* out = nullptr;
    if (prepared) {
        InProcess in{folder, ReadingMeter{}, WorkMeter{}, {}};
        in.meter = WorkMeter{MeterStep, &in.reading};
        out = SvgPrepare_Finish(prepared, LookUpInFolder, &in, newLength, &refusal);
        SvgPrepare_Free(prepared);
        // What the reading's bound stopped is refused as the worker's
        // reading refuses it.
        if (in.reading.stopped) {
            out = static_cast<char*>(Mem_Free(out));
            *newLength = 0;
            refusal = SvgRefusal::kPictures;
        }
    }
    if (!out) *why = SvgRefusal_Why(refusal);
    return out;
}

SvgPicturesRead SvgCodec_ReadPictures(const WChar* folder, const uint8_t* list, int64_t listBytes,
                                      char** pictures, int64_t* picturesBytes) {
    *pictures = nullptr;
    *picturesBytes = 0;
    if (!folder || !list || listBytes <= 0) return SvgPicturesRead::kRead;
    // Charged to nobody: its caller keeps the pictures as it sees fit.
    SvgPictureReading* reading = SvgPictures_Begin(folder, list, listBytes, -1);
    if (!reading) return SvgPicturesRead::kNoMemory;
    SvgPicturesStep step = SvgPicturesStep::kMore;
    while (step == SvgPicturesStep::kMore) step = SvgPictures_Step(reading);
    SvgPicturesRead answer = step == SvgPicturesStep::kRead      ? SvgPicturesRead::kRead
                             : step == SvgPicturesStep::kTooMuch ? SvgPicturesRead::kTooMuch
                                                                 : SvgPicturesRead::kNoMemory;
    if (answer == SvgPicturesRead::kRead) {
        uint64_t charged = 0;
        *pictures = SvgPictures_Take(reading, picturesBytes, &charged);
    }
    SvgPictures_End(reading);
    return answer;
}

// ---- the reading a reference at a time ----

struct SvgPictureReading {
    WChar folder[kVfsPathUnits];
    const uint8_t* list;
    size_t listBytes;
    size_t at;  // the next reference in the list
    int32_t app;
    ReadingMeter metered;
    WorkMeter meter;
    // The pictures read, each an entry as the worker is handed it.
    struct Piece {
        const char* reference;
        size_t referenceBytes;
        char* bytes;
        int64_t length;
    };
    Piece* pieces;
    int64_t count;
    int64_t found;      // bytes of the pictures that are there
    uint64_t charged;   // to app, for the entries read
    bool sizing;        // past a picture that did not fit: only sizes are looked up
    uint64_t wanted;    // while sizing: the entries' bytes in all
    uint64_t had;       // the room it had when that picture's charge was refused
    char* section;      // the pictures put together, until taken
    int64_t sectionBytes;
    int64_t put;        // pieces put in the section so far
    uint64_t sectionAt; // where the next one goes
    bool done;          // all put together
};

namespace {

// What the application's ceiling leaves it now.
uint64_t RoomLeft(int32_t app) {
    const uint64_t ceiling = AppLedger_Ceiling();
    const uint64_t held = AppLedger_Bytes(app) + kAppLedgerReserve;
    return ceiling > held ? ceiling - held : 0;
}

// What the reading holds goes, and its charge with it.
void LetGo(SvgPictureReading* r) {
    for (int64_t i = 0; i < r->count; ++i) {
        Mem_Free(r->pieces[i].bytes);
        if (r->pieces[i].length > 0) WorkMeter_Step(&r->meter, 0, -(r->pieces[i].length + 1));
    }
    r->count = 0;
    r->section = static_cast<char*>(Mem_Free(r->section));
    r->sectionBytes = 0;
    r->put = 0;
    r->sectionAt = 0;
    r->done = false;
    AppLedger_Uncharge(r->app, r->charged);
    r->charged = 0;
}

// The size the file a reference names claims, as the worker would be handed
// it (not read: the entry a picture there would take).
uint64_t EntryBytesOf(const WChar* folder, const char* reference, size_t referenceBytes) {
    int64_t length = 0;
    char text[kSvgMaxReferenceBytes + 1];
    Mem_Copy(text, reference, referenceBytes);
    text[referenceBytes] = 0;
    WChar path[kVfsPathUnits];
    if (PathOf(folder, text, path)) {
        FileHandle* file = File_Open(path, 0);
        if (file) {
            length = File_GetSize(file);
            File_Close(file);
        }
    }
    if (length < 0 || length > kSvgMaxPictureBytes) length = 0;
    return SvgWire_PictureEntryBytes(referenceBytes, static_cast<uint64_t>(length));
}

// All read: the pieces put together, one after another, a piece a step
// (each step copies about one picture), each piece going as it is put (what
// the section takes, they held: its charge is theirs).
SvgPicturesStep PutTogether(SvgPictureReading* r) {
    if (!r->section) {
        uint64_t total = 0;
        for (int64_t i = 0; i < r->count; ++i)
            total += SvgWire_PictureEntryBytes(r->pieces[i].referenceBytes,
                                               static_cast<uint64_t>(r->pieces[i].length));
        if (total > 0) {
            r->section = static_cast<char*>(Mem_AllocUncharged(total));
            if (!r->section) return SvgPicturesStep::kNoMemory;
        }
        r->sectionBytes = static_cast<int64_t>(total);
    }
    // Entries without a picture take no time: each step puts one picture.
    while (r->put < r->count) {
        SvgPictureReading::Piece& one = r->pieces[r->put++];
        r->sectionAt += SvgWire_PutPicture(reinterpret_cast<uint8_t*>(r->section) + r->sectionAt,
                                           one.reference, one.referenceBytes,
                                           reinterpret_cast<uint8_t*>(one.bytes),
                                           static_cast<uint64_t>(one.length), one.length > 0);
        one.bytes = static_cast<char*>(Mem_Free(one.bytes));
        if (one.length > 0) {
            WorkMeter_Step(&r->meter, 0, -(one.length + 1));
            one.length = 0;
            if (r->put < r->count) return SvgPicturesStep::kMore;
        }
    }
    r->count = 0;
    r->done = true;
    return SvgPicturesStep::kRead;
}

}  // namespace

SvgPictureReading* SvgPictures_Begin(const WChar* folder, const uint8_t* list, int64_t listBytes,
                                     int32_t app) {
    if (!folder || listBytes < 0 || (listBytes > 0 && !list)) return nullptr;
    auto* r = static_cast<SvgPictureReading*>(Mem_CallocUncharged(1, sizeof(SvgPictureReading)));
    if (!r) return nullptr;
    // The list was found well formed as it came (at most
    // kSvgMaxPictureReferences entries).
    r->pieces = static_cast<SvgPictureReading::Piece*>(
        Mem_CallocUncharged(kSvgMaxPictureReferences, sizeof(SvgPictureReading::Piece)));
    if (!r->pieces) {
        Mem_Free(r);
        return nullptr;
    }
    if (WStr_Len(folder) < kVfsPathUnits) WStr_Cpy(r->folder, folder);
    r->list = list;
    r->listBytes = static_cast<size_t>(listBytes);
    r->app = app;
    r->meter = WorkMeter{MeterStep, &r->metered};
    return r;
}

SvgPicturesStep SvgPictures_Step(SvgPictureReading* r) {
    if (!r) return SvgPicturesStep::kNoMemory;
    if (r->done) return SvgPicturesStep::kRead;
    if (r->section || r->put > 0) return PutTogether(r);
    const char* reference = nullptr;
    size_t referenceBytes = 0;
    if (!SvgWire_NextReference(r->list, r->listBytes, &r->at, &reference, &referenceBytes)) {
        if (r->sizing) return SvgPicturesStep::kNoRoom;
        return PutTogether(r);
    }
    if (r->sizing) {
        r->wanted += EntryBytesOf(r->folder, reference, referenceBytes);
        return r->at >= r->listBytes ? SvgPicturesStep::kNoRoom : SvgPicturesStep::kMore;
    }
    char text[kSvgMaxReferenceBytes + 1];
    Mem_Copy(text, reference, referenceBytes);
    text[referenceBytes] = 0;
    SvgPictureReading::Piece one{reference, referenceBytes, nullptr, 0};
    {
        // Charged below, by its entry, once it is known; what a package
        // entry's open keeps while it is read is the job's application's.
        // The scope names the application first: it would otherwise name
        // it the payer of the read's own blocks too, charging them twice.
        AppLedgerScope acting(r->app);
        MemNoCharge counted;
        one.length = ReadPicture(r->folder, text, &r->meter, &one.bytes);
    }
    r->found += one.length;
    if (r->metered.stopped || r->found > kSvgMaxPicturesReadBytes) {
        Mem_Free(one.bytes);
        LetGo(r);
        return SvgPicturesStep::kTooMuch;
    }
    const uint64_t entry =
        SvgWire_PictureEntryBytes(referenceBytes, static_cast<uint64_t>(one.length));
    if (!AppLedger_Charge(r->app, entry)) {
        // It does not fit: what was read goes, and the rest is only sized.
        Mem_Free(one.bytes);
        r->had = RoomLeft(r->app) + r->charged;
        r->wanted = r->charged + entry;
        LetGo(r);
        r->sizing = true;
        return r->at >= r->listBytes ? SvgPicturesStep::kNoRoom : SvgPicturesStep::kMore;
    }
    r->charged += entry;
    r->pieces[r->count++] = one;
    return SvgPicturesStep::kMore;
}

char* SvgPictures_Take(SvgPictureReading* r, int64_t* bytes, uint64_t* charged) {
    *bytes = 0;
    *charged = 0;
    if (!r || !r->done || !r->sectionBytes) return nullptr;
    char* section = r->section;
    *bytes = r->sectionBytes;
    *charged = r->charged;
    r->section = nullptr;
    r->sectionBytes = 0;
    r->charged = 0;
    return section;
}

uint64_t SvgPictures_Wanted(const SvgPictureReading* r) { return r ? r->wanted : 0; }

uint64_t SvgPictures_Had(const SvgPictureReading* r) { return r ? r->had : 0; }

void SvgPictures_End(SvgPictureReading* r) {
    if (!r) return;
    LetGo(r);
    Mem_Free(r->pieces);
    Mem_Free(r);
}
