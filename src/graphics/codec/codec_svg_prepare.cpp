// What of an SVG document's preparation needs the engine's files: the
// pictures a document names by reference, read through the virtual files
// relative to its folder, since neither the worker nor the renderer may read
// a file. For the worker they are read once its first answer named them,
// under a meter that bounds the reading; in the engine's own process the
// whole preparation runs only for its tests, benchmarks and fuzz targets.
#include <string>

#include "graphics/codec/codec_svg.h"
#include "graphics/codec/svg_wire.h"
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

// The PNG picture a reference names in folder (Mem_Free), read under the
// meter: its length, or 0 when there is none (the reference is dropped).
int64_t ReadPicture(const WChar* folder, const char* reference, const WorkMeter* meter,
                    char** out) {
    *out = nullptr;
    if (!WorkMeter_Step(meter, kLookupUnits, 0)) return 0;
    if (!folder[0] || !SvgPrepare_StaysInFolder(reference)) return 0;
    WChar path[kVfsPathUnits];
    const int64_t folderUnits = WStr_Len(folder);
    const int64_t units = Str_Utf8ToWBuf(reference, Str_Len(reference), nullptr, 0);
    if (units < 0 || folderUnits + units >= kVfsPathUnits) return 0;  // refused, never cut
    WStr_Cpy(path, folder);
    Str_Utf8ToWBuf(reference, Str_Len(reference), path + folderUnits, units);
    path[folderUnits + units] = 0;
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
    std::string bytes;
};

bool LookUpInFolder(void* user, const char* reference, const char** bytes, int64_t* length) {
    auto* in = static_cast<InProcess*>(user);
    char* read = nullptr;
    const int64_t got = ReadPicture(in->folder, reference, &in->meter, &read);
    if (got <= 0) return false;
    // Held until the next lookup: the preparation encodes it at once.
    in->bytes.assign(read, static_cast<size_t>(got));
    Mem_Free(read);
    WorkMeter_Step(&in->meter, 0, -(got + 1));
    *bytes = in->bytes.data();
    *length = got;
    return true;
}

// The pictures read for the worker, entry by entry, before they are put
// together.
struct Read {
    const char* reference;
    size_t referenceBytes;
    char* bytes;
    int64_t length;
};

struct Reading {
    const WChar* folder;
    ReadingMeter reading;
    WorkMeter meter;
    Read* read;
    int64_t count;
    int64_t found;  // bytes of the pictures that are there
    bool failed;    // no memory
};

bool ReadOne(void* user, const char* reference, size_t referenceBytes) {
    auto* r = static_cast<Reading*>(user);
    if (r->reading.stopped || r->failed) return false;
    char text[kSvgMaxReferenceBytes + 1];
    Mem_Copy(text, reference, referenceBytes);
    text[referenceBytes] = 0;
    Read& one = r->read[r->count++];
    one.reference = reference;
    one.referenceBytes = referenceBytes;
    one.length = ReadPicture(r->folder, text, &r->meter, &one.bytes);
    r->found += one.length;
    if (r->found > kSvgMaxPicturesReadBytes) r->reading.stopped = true;
    return !r->reading.stopped;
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
        InProcess in{folder, ReadingMeter{}, WorkMeter{}, std::string()};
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
    Reading r{folder, ReadingMeter{}, WorkMeter{}, nullptr, 0, 0, false};
    r.meter = WorkMeter{MeterStep, &r.reading};
    // The list was found well formed as it came (at most
    // kSvgMaxPictureReferences entries).
    r.read = static_cast<Read*>(Mem_CallocUncharged(kSvgMaxPictureReferences, sizeof(Read)));
    if (!r.read) return SvgPicturesRead::kNoMemory;
    SvgWire_ForEachReference(list, static_cast<size_t>(listBytes), ReadOne, &r);
    SvgPicturesRead answer = r.reading.stopped ? SvgPicturesRead::kTooMuch : SvgPicturesRead::kRead;
    uint64_t total = 0;
    for (int64_t i = 0; i < r.count; ++i)
        total += SvgWire_PictureEntryBytes(r.read[i].referenceBytes,
                                           static_cast<uint64_t>(r.read[i].length));
    char* section = nullptr;
    if (answer == SvgPicturesRead::kRead && total > 0) {
        section = static_cast<char*>(Mem_AllocUncharged(total));
        if (!section) answer = SvgPicturesRead::kNoMemory;
    }
    uint64_t at = 0;
    for (int64_t i = 0; i < r.count; ++i) {
        const Read& one = r.read[i];
        if (section)
            at += SvgWire_PutPicture(reinterpret_cast<uint8_t*>(section) + at, one.reference,
                                     one.referenceBytes, reinterpret_cast<uint8_t*>(one.bytes),
                                     static_cast<uint64_t>(one.length), one.length > 0);
        Mem_Free(one.bytes);
    }
    Mem_Free(r.read);
    if (answer == SvgPicturesRead::kRead) {
        *pictures = section;
        *picturesBytes = static_cast<int64_t>(total);
    }
    return answer;
}
