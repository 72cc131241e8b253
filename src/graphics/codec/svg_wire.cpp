/*
 * Encodes and checks the bytes the engine and its SVG worker exchange: fixed 40-byte request and
 * answer headers written field by field at fixed offsets, and two sections of length-prefixed
 * entries (the pictures a request carries, and the references a document names). Each Get function
 * reads the raw fields first and then rejects any combination outside the bounds of svg_wire.h, so
 * a caller gets either a fully checked struct or false with its output untouched.
 * SvgWire_ReadRequest drives a caller-supplied read function in the order header, document,
 * pictures, and makes room for each body only after the header has passed. The entry walkers make
 * a checking pass before the pass that calls back, so a callback never sees part of a section that
 * later proves malformed.
 */
#include "graphics/codec/svg_wire.h"

#include <cstring>

namespace {

// The first word of each header: a reader that is out of step with its
// writer sees at once that it is not reading a header.
constexpr uint32_t kRequestMark = 0x51475653;  // "SVGQ"
constexpr uint32_t kAnswerMark = 0x41475653;   // "SVGA"

// Copying through memcpy rather than casting the pointer lets fields sit at any offset; values
// keep the machine's byte order, which both ends share.
void Put32(uint8_t* at, uint32_t value) { std::memcpy(at, &value, sizeof value); }
void Put64(uint8_t* at, uint64_t value) { std::memcpy(at, &value, sizeof value); }
uint32_t Get32(const uint8_t* at) {
    uint32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}
uint64_t Get64(const uint8_t* at) {
    uint64_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// The sides are tested before the product, and && stops early, so width * height is computed only
// for sides of at most 16384 and cannot wrap in 64 bits. For example, 8192 x 4096 = 33554432
// passes against kSvgWireMostPixels (1 << 25), while 16384 x 16384 = 268435456 fails.
bool DrawableSize(uint64_t width, uint64_t height) {
    return width >= 1 && height >= 1 && width <= kSvgWireMostSide && height <= kSvgWireMostSide &&
           width * height <= kSvgWireMostPixels;
}

}  // namespace

// Layout: the mark at 0, kind, cpuMs, width and height as 32-bit words at 4 to 16, the picture
// flag as 0 or 1 at 20, then documentBytes and picturesBytes as 64-bit words at 24 and 32.
// SvgWire_GetRequest reads the same offsets, so the two must change together.
void SvgWire_PutRequest(const SvgWireRequest& request, uint8_t out[kSvgWireRequestBytes]) {
    std::memset(out, 0, kSvgWireRequestBytes);
    Put32(out, kRequestMark);
    Put32(out + 4, request.kind);
    Put32(out + 8, request.cpuMs);
    Put32(out + 12, request.width);
    Put32(out + 16, request.height);
    Put32(out + 20, request.withPictures ? 1 : 0);
    Put64(out + 24, request.documentBytes);
    Put64(out + 32, request.picturesBytes);
}

// Width and height travel as 64-bit words so that a measure can carry sizes up to
// kSvgWireMostDocumentSide; the casts keep the bit pattern, and SvgWire_GetAnswer casts them back
// to signed.
void SvgWire_PutAnswer(const SvgWireAnswer& answer, uint8_t out[kSvgWireAnswerBytes]) {
    std::memset(out, 0, kSvgWireAnswerBytes);
    Put32(out, kAnswerMark);
    Put32(out + 4, answer.kind);
    Put32(out + 8, answer.status);
    Put32(out + 12, answer.reason);
    Put64(out + 16, static_cast<uint64_t>(answer.width));
    Put64(out + 24, static_cast<uint64_t>(answer.height));
    Put64(out + 32, answer.payloadBytes);
}

bool SvgWire_GetRequest(const uint8_t in[kSvgWireRequestBytes], SvgWireRequest* request) {
    const uint32_t flags = Get32(in + 20);
    // The flag word must be exactly 0 or 1; any other value is refused rather than read as true.
    if (Get32(in) != kRequestMark || flags > 1) return false;
    SvgWireRequest r;
    r.kind = Get32(in + 4);
    r.cpuMs = Get32(in + 8);
    r.width = Get32(in + 12);
    r.height = Get32(in + 16);
    r.withPictures = flags == 1;
    r.documentBytes = Get64(in + 24);
    r.picturesBytes = Get64(in + 32);
    // A request with a CPU time of 0, or an empty document, is not a request at all.
    if (r.cpuMs < 1 || r.cpuMs > kSvgWireMostCpuMs) return false;
    if (r.documentBytes < 1 || r.documentBytes > kSvgWireMostDocumentBytes) return false;
    // Pictures with the flag clear are refused, so the flag alone says whether a pictures section
    // follows.
    if (r.picturesBytes > kSvgWireMostPicturesBytes || (!r.withPictures && r.picturesBytes != 0))
        return false;
    // A measure must carry 0 x 0 and a draw must pass DrawableSize; any other kind, kSvgWireReady
    // included, is refused.
    if (r.kind == kSvgWireMeasure) {
        if (r.width != 0 || r.height != 0) return false;
    } else if (r.kind == kSvgWireDraw) {
        if (!DrawableSize(r.width, r.height)) return false;
    } else {
        return false;
    }
    *request = r;
    return true;
}

bool SvgWire_GetAnswer(const uint8_t in[kSvgWireAnswerBytes], const SvgWireRequest& asked,
                       SvgWireAnswer* answer) {
    // For the greeting, asked is a request of kind kSvgWireReady, so only the kind test below
    // applies to it.
    if (Get32(in) != kAnswerMark) return false;
    SvgWireAnswer a;
    a.kind = Get32(in + 4);
    a.status = Get32(in + 8);
    a.reason = Get32(in + 12);
    a.width = static_cast<int64_t>(Get64(in + 16));
    a.height = static_cast<int64_t>(Get64(in + 24));
    a.payloadBytes = Get64(in + 32);
    // An answer of another kind than the one asked means the two sides are out of step.
    if (a.kind != asked.kind) return false;
    if (a.status != kSvgWireOk && a.status != kSvgWireNotADocument &&
        a.status != kSvgWireNoMemory && a.status != kSvgWireStopped &&
        a.status != kSvgWireRefused && a.status != kSvgWireNeedsPictures)
        return false;
    // Only a document's answers tell of its preparation.
    const bool aboutDocument = a.kind == kSvgWireMeasure || a.kind == kSvgWireDraw;
    // reason is nonzero exactly for refusals, and only a measure or a draw may be refused; a
    // refusal of kind kSvgWireReady is rejected.
    if (a.status == kSvgWireRefused) {
        if (!aboutDocument || a.reason < 1 || a.reason > kSvgRefusalLast) return false;
    } else if (a.reason != 0) {
        return false;
    }
    // A list of pictures may only answer a request sent without them. Here its length is only
    // bounded; its entries are checked later by SvgWire_ForEachReference.
    if (a.status == kSvgWireNeedsPictures) {
        if (!aboutDocument || asked.withPictures || a.payloadBytes < 1 ||
            a.payloadBytes > kSvgWireMostListBytes)
            return false;
    } else if (a.payloadBytes != 0) {
        return false;
    }
    // For ok, a measure's size must lie in 1 .. kSvgWireMostDocumentSide on each side, and a draw
    // must echo the asked size exactly, because the pixels that follow are read as width x height
    // x 4 bytes.
    if (a.status == kSvgWireOk) {
        if (a.kind == kSvgWireMeasure) {
            if (a.width < 1 || a.height < 1 || a.width > kSvgWireMostDocumentSide ||
                a.height > kSvgWireMostDocumentSide)
                return false;
        } else if (a.kind == kSvgWireDraw) {
            if (a.width != asked.width || a.height != asked.height) return false;
        }
    }
    *answer = a;
    return true;
}

namespace {

// kRead: every byte is in text. kEnded: the input stopped early. kNoRoom: every byte was consumed
// but thrown away.
enum class Bytes { kRead, kEnded, kNoRoom };

// Reads length bytes into text as they arrive. The room is asked for at
// once, so that the text is made once, never copied as it grows; it is
// filled a step at a time as the bytes come. kEnded when the input ends
// first; kNoRoom when the room cannot be had: the bytes are then read and
// let go, so that the next request is read from its start.
Bytes ReadBytes(SvgWireReadFn read, void* context, uint64_t length, std::string* text) {
    // Growing the string by at most 1 MiB per read keeps size() from running far ahead of the
    // bytes actually read. After a successful reserve, resize stays within capacity and does not
    // reallocate.
    constexpr size_t kStep = size_t{1} << 20;
    text->clear();
    bool room = true;
    try {
        // A reserve that throws (length_error or bad_alloc) switches to discard mode instead of
        // failing, so that the stream stays in step with the next request.
        text->reserve(static_cast<size_t>(length));
    } catch (...) {
        room = false;
    }
    size_t have = 0;
    // This 4 KiB scratch buffer swallows bytes in discard mode.
    uint8_t spill[4096];
    while (have < length) {
        const size_t left = static_cast<size_t>(length - have);
        if (!room) {
            const size_t step = left < sizeof spill ? left : sizeof spill;
            if (!read(context, spill, step)) return Bytes::kEnded;
            have += step;
            continue;
        }
        const size_t step = left < kStep ? left : kStep;
        try {
            text->resize(have + step);
        } catch (...) {
            room = false;
            continue;
        }
        if (!read(context, reinterpret_cast<uint8_t*>(&(*text)[have]), step)) return Bytes::kEnded;
        have += step;
    }
    // Swapping with an empty string gives the capacity back, which clear() would keep.
    if (!room) {
        std::string().swap(*text);
        return Bytes::kNoRoom;
    }
    return Bytes::kRead;
}

// Accepts every entry, so that SvgWire_ForEachPicture serves purely as a structure check of the
// received pictures.
bool AcceptPicture(void*, const char*, size_t, bool, const uint8_t*, size_t) { return true; }

}  // namespace

SvgWireRead SvgWire_ReadRequest(SvgWireReadFn read, void* context, SvgWireRequest* request,
                                std::string* document, std::string* pictures) {
    uint8_t header[kSvgWireRequestBytes];
    // The first byte is read on its own so that an input ending cleanly between requests (kEnd)
    // can be told apart from one ending inside a header (kMalformed).
    if (!read(context, header, 1)) return SvgWireRead::kEnd;
    if (!read(context, header + 1, sizeof header - 1)) return SvgWireRead::kMalformed;
    SvgWireRequest r;
    if (!SvgWire_GetRequest(header, &r)) return SvgWireRead::kMalformed;
    // Bounded by the header's check. Room that cannot be had is no fault of
    // the request's: it is read to its end and answered for want of memory.
    const Bytes documentRead = ReadBytes(read, context, r.documentBytes, document);
    // An input that ends inside either body cannot be resynchronised, even after a kNoRoom
    // document.
    if (documentRead == Bytes::kEnded) return SvgWireRead::kMalformed;
    const Bytes picturesRead = ReadBytes(read, context, r.picturesBytes, pictures);
    if (picturesRead == Bytes::kEnded) return SvgWireRead::kMalformed;
    // The request is still returned so that the caller can answer kSvgWireNoMemory for its kind.
    // Both strings are emptied even if only one of them failed.
    if (documentRead == Bytes::kNoRoom || picturesRead == Bytes::kNoRoom) {
        std::string().swap(*document);
        std::string().swap(*pictures);
        *request = r;
        return SvgWireRead::kNoMemory;
    }
    // An empty pictures section passes as zero entries.
    if (!SvgWire_ForEachPicture(reinterpret_cast<const uint8_t*>(pictures->data()),
                                pictures->size(), AcceptPicture, nullptr))
        return SvgWireRead::kMalformed;
    *request = r;
    return SvgWireRead::kRequest;
}

// The 16 bytes are the fixed fields, two 32-bit and one 64-bit. For example, a 5-byte reference
// with a 100-byte picture makes 121 bytes.
uint64_t SvgWire_PictureEntryBytes(uint64_t referenceBytes, uint64_t pictureBytes) {
    return 16 + referenceBytes + pictureBytes;
}

uint64_t SvgWire_PutPicture(uint8_t* out, const char* reference, uint64_t referenceBytes,
                            const uint8_t* picture, uint64_t pictureBytes, bool there) {
    // A picture that is not there is written with length 0 whatever was passed, matching the
    // reader's rule that there == 0 requires pictureBytes == 0.
    if (!there) pictureBytes = 0;
    Put32(out, static_cast<uint32_t>(referenceBytes));
    Put32(out + 4, there ? 1 : 0);
    Put64(out + 8, pictureBytes);
    std::memcpy(out + 16, reference, static_cast<size_t>(referenceBytes));
    if (pictureBytes) std::memcpy(out + 16 + referenceBytes, picture, static_cast<size_t>(pictureBytes));
    return SvgWire_PictureEntryBytes(referenceBytes, pictureBytes);
}

namespace {

// A reference must be 1 .. kSvgMaxReferenceBytes bytes long and contain no 0 byte.
bool GoodReference(const uint8_t* reference, uint64_t length) {
    return length >= 1 && length <= static_cast<uint64_t>(kSvgMaxReferenceBytes) &&
           std::memchr(reference, 0, static_cast<size_t>(length)) == nullptr;
}

// One pass over the entries: checked only (each null), or each called.
bool WalkPictures(const uint8_t* section, size_t length, SvgWirePictureFn each, void* user) {
    size_t at = 0;
    int64_t count = 0;
    while (at < length) {
        // Each entry needs at least its 16 header bytes left, and the count refuses more than
        // kSvgMaxPictureReferences entries.
        if (length - at < 16 || ++count > kSvgMaxPictureReferences) return false;
        const uint64_t referenceBytes = Get32(section + at);
        const uint32_t there = Get32(section + at + 4);
        const uint64_t pictureBytes = Get64(section + at + 8);
        // Each length is bounded before the two are summed, so SvgWire_PictureEntryBytes cannot
        // wrap. The test entry > length - at then stops a walk past the section.
        if (there > 1 || (!there && pictureBytes != 0) ||
            pictureBytes > static_cast<uint64_t>(kSvgMaxPictureBytes) ||
            referenceBytes > static_cast<uint64_t>(kSvgMaxReferenceBytes))
            return false;
        const uint64_t entry = SvgWire_PictureEntryBytes(referenceBytes, pictureBytes);
        if (entry > length - at || !GoodReference(section + at + 16, referenceBytes)) return false;
        if (each &&
            !each(user, reinterpret_cast<const char*>(section + at + 16),
                  static_cast<size_t>(referenceBytes), there == 1,
                  section + at + 16 + referenceBytes, static_cast<size_t>(pictureBytes)))
            return false;
        at += static_cast<size_t>(entry);
    }
    return true;
}

bool WalkReferences(const uint8_t* list, size_t length, SvgWireReferenceFn each, void* user) {
    size_t at = 0;
    int64_t count = 0;
    // Bounding the whole list first caps the walk. Each entry is a 4-byte length followed by that
    // many reference bytes.
    if (length > kSvgWireMostListBytes) return false;
    while (at < length) {
        if (length - at < 4 || ++count > kSvgMaxPictureReferences) return false;
        const uint64_t bytes = Get32(list + at);
        // length - at - 4 cannot wrap, because at least 4 bytes are known to remain.
        if (bytes > length - at - 4 || !GoodReference(list + at + 4, bytes)) return false;
        if (each && !each(user, reinterpret_cast<const char*>(list + at + 4),
                          static_cast<size_t>(bytes)))
            return false;
        at += 4 + static_cast<size_t>(bytes);
    }
    return true;
}

}  // namespace

bool SvgWire_ForEachPicture(const uint8_t* section, size_t length, SvgWirePictureFn each,
                            void* user) {
    // The first pass, without a callback, checks every entry, so each is called only on a section
    // that is well formed throughout. If the third entry is bad, for example, nothing is called at
    // all.
    if (length > kSvgWireMostPicturesBytes) return false;
    return WalkPictures(section, length, nullptr, nullptr) &&
           WalkPictures(section, length, each, user);
}

// Nothing is bounded here; a list is checked where it is read, by SvgWire_ForEachReference.
void SvgWire_AppendReference(std::string* list, const char* reference, size_t referenceBytes) {
    uint8_t length[4];
    Put32(length, static_cast<uint32_t>(referenceBytes));
    list->append(reinterpret_cast<const char*>(length), sizeof length);
    list->append(reference, referenceBytes);
}

bool SvgWire_ForEachReference(const uint8_t* list, size_t length, SvgWireReferenceFn each,
                              void* user) {
    return WalkReferences(list, length, nullptr, nullptr) &&
           WalkReferences(list, length, each, user);
}

bool SvgWire_NextReference(const uint8_t* list, size_t length, size_t* at, const char** reference,
                           size_t* referenceBytes) {
    // Only the fit of each entry is tested: the contents rely on the list having passed
    // SvgWire_ForEachReference. A null list, or an *at within 4 bytes of length, ends the walk.
    if (!list || *at + 4 > length) return false;
    const size_t bytes = Get32(list + *at);
    if (bytes > length - *at - 4) return false;
    *reference = reinterpret_cast<const char*>(list + *at + 4);
    *referenceBytes = bytes;
    *at += 4 + bytes;
    return true;
}
