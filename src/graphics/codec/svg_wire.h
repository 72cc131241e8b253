#pragma once
// What the engine and its SVG worker (svg_worker_main.cpp) say to each other
// over the socket between them. The worker is a process of its own that
// draws SVG documents with the third-party renderer under the system's
// limits; each side reads the other as outside input: the worker because a
// request carries a page's document, the engine because a worker that the
// renderer has gone wrong in may write anything. Every size read is bounded
// before anything is made from it.
//
// One request, one answer, in the machine's own byte order (both ends run
// on the same machine):
//   request: a header of kSvgWireRequestBytes, then the document's bytes (as
//            its file holds them: the worker prepares it, svg_prepare.h),
//            then the pictures it names (picturesBytes; none when the engine
//            has not read them yet);
//   answer:  a header of kSvgWireAnswerBytes, then for a drawing that
//            succeeded the pixels, width x height x 4 bytes, rows top first,
//            each pixel's bytes red, green, blue, alpha, colours
//            premultiplied by alpha; for kSvgWireNeedsPictures the list of
//            the pictures the document names (payloadBytes).
// The worker greets with an answer of kind kSvgWireReady before its first
// request.
//
// A document that names pictures by reference takes two requests: the
// worker cannot read files, so the first, without pictures, is answered
// with what the prepared document names (kSvgWireNeedsPictures), and the
// engine reads those in the document's folder and asks again with them;
// every request for that document carries them from then on.
//
// The pictures, and the list of what a document names, are entries one
// after another: the list's entries a 32-bit length, then the reference
// (no 0 byte); the pictures' a 32-bit length of the reference, a 32-bit
// 1 when the picture is there (else 0), a 64-bit length of the picture,
// then the reference and the picture's bytes. A reference is at most
// kSvgMaxReferenceBytes long, a picture at most kSvgMaxPictureBytes, and
// there are at most kSvgMaxPictureReferences entries.
//
// Only the standard library is used here: the worker is built apart from
// the engine's libraries.
#include <cstddef>
#include <cstdint>
#include <string>

#include "graphics/codec/svg_prepare.h"

enum SvgWireKind : uint32_t {
    kSvgWireReady = 1,    // answer only: the worker is set up and waits
    kSvgWireMeasure = 2,  // the document's own size in whole pixels
    kSvgWireDraw = 3,     // the document drawn at width x height
};

enum SvgWireStatus : uint32_t {
    kSvgWireOk = 0,
    kSvgWireNotADocument = 1,  // the renderer does not take it, or it has no size
    kSvgWireNoMemory = 2,      // no memory for the request: to read it, prepare it or draw it
    kSvgWireStopped = 3,       // the renderer stopped with an error while drawing
    kSvgWireRefused = 4,       // the document is not given to the renderer (reason: SvgRefusal)
    kSvgWireNeedsPictures = 5,  // asked without pictures: the list of those it names follows
};

// Most bytes of one document: the largest file the codec reads, with the
// pictures it embeds by reference written in as data: addresses.
constexpr uint64_t kSvgWireMostDocumentBytes = uint64_t{32} << 20;
// Most pixels of one drawing, and the longest side (the engine's bitmap
// bounds: 8192 x 4096 pixels, 16383 wide, 16384 high).
constexpr uint64_t kSvgWireMostPixels = uint64_t{1} << 25;
constexpr uint32_t kSvgWireMostSide = 16384;
// Largest document size a measure may answer (the sizes beyond it are
// refused by the codec as sizes it cannot draw).
constexpr int64_t kSvgWireMostDocumentSide = 1000000000;
// Most CPU time one request may be given.
constexpr uint32_t kSvgWireMostCpuMs = 600000;
// Most bytes of the pictures a request carries: every picture read, each
// entry's lengths and reference besides.
constexpr uint64_t kSvgWireMostPicturesBytes =
    uint64_t{kSvgMaxPicturesReadBytes} + uint64_t{kSvgMaxPictureReferences} * (16 + kSvgMaxReferenceBytes);
// Most bytes of the list of pictures a document names.
constexpr uint64_t kSvgWireMostListBytes =
    uint64_t{kSvgMaxPictureReferences} * (4 + kSvgMaxReferenceBytes);

constexpr size_t kSvgWireRequestBytes = 40;
constexpr size_t kSvgWireAnswerBytes = 40;

struct SvgWireRequest {
    uint32_t kind = 0;           // kSvgWireMeasure or kSvgWireDraw
    uint32_t cpuMs = 0;          // CPU time the worker gives the request, 1 ms at least
    uint64_t documentBytes = 0;  // 1 .. kSvgWireMostDocumentBytes
    uint32_t width = 0, height = 0;  // the drawing's size (draw only; 0 for measure)
    // The pictures the document names come with it (picturesBytes of them,
    // 0 .. kSvgWireMostPicturesBytes; a reference not among them names
    // nothing); without them a document that names any is answered with
    // kSvgWireNeedsPictures.
    bool withPictures = false;
    uint64_t picturesBytes = 0;
};

struct SvgWireAnswer {
    uint32_t kind = 0;
    uint32_t status = 0;
    uint32_t reason = 0;            // kSvgWireRefused: the SvgRefusal; else 0
    int64_t width = 0, height = 0;  // measure: the document's size; draw: the drawing's
    uint64_t payloadBytes = 0;      // kSvgWireNeedsPictures: 1 .. kSvgWireMostListBytes; else 0
};

// The header of a request or an answer.
void SvgWire_PutRequest(const SvgWireRequest& request, uint8_t out[kSvgWireRequestBytes]);
void SvgWire_PutAnswer(const SvgWireAnswer& answer, uint8_t out[kSvgWireAnswerBytes]);

// A request header read back: false for a header that is not one (wrong
// mark, unknown kind, a size past its bound, a draw without a size within
// the pixel bounds, a measure with one, pictures without the flag that
// says they come).
bool SvgWire_GetRequest(const uint8_t in[kSvgWireRequestBytes], SvgWireRequest* request);
// An answer header read back as the answer to what was asked: false unless
// it is the answer of that kind (kSvgWireReady for the greeting) with a
// known status, and, when it says ok, a measure's size is within 1 ..
// kSvgWireMostDocumentSide each way and a drawing's size is the one asked;
// a refusal's reason is a known one, a list of pictures comes only to a
// request without them and within its bound, and nothing else carries
// either.
bool SvgWire_GetAnswer(const uint8_t in[kSvgWireAnswerBytes], const SvgWireRequest& asked,
                       SvgWireAnswer* answer);

// Reads exactly length bytes into out; false at the end of the input or on
// an error. The worker reads its socket through it, the fuzz target a
// buffer.
using SvgWireReadFn = bool (*)(void* context, uint8_t* out, size_t length);

enum class SvgWireRead {
    kRequest,    // request and document read
    kEnd,        // the input ended before a request began: the engine has gone
    kMalformed,  // not a request, or cut short: nothing more can be read
    // A request whose bytes there was no memory to hold: read to its end
    // and let go (request says what it asked; document and pictures are
    // empty), to be answered kSvgWireNoMemory.
    kNoMemory,
};

// Reads one request, its document (document->size() == documentBytes) and
// its pictures (pictures->size() == picturesBytes), which must be entries
// as above. The room of each is made only after its header was found good,
// and once.
SvgWireRead SvgWire_ReadRequest(SvgWireReadFn read, void* context, SvgWireRequest* request,
                                std::string* document, std::string* pictures);

// ---- the pictures a request carries ----
// The bytes of one entry.
uint64_t SvgWire_PictureEntryBytes(uint64_t referenceBytes, uint64_t pictureBytes);
// Writes one entry at out (SvgWire_PictureEntryBytes of room); answers its
// bytes. A picture that is not there is null with length 0.
uint64_t SvgWire_PutPicture(uint8_t* out, const char* reference, uint64_t referenceBytes,
                            const uint8_t* picture, uint64_t pictureBytes, bool there);
// Calls each for every entry, in order; false, having called it for none,
// when the bytes are not entries within the bounds (or each answered false).
using SvgWirePictureFn = bool (*)(void* user, const char* reference, size_t referenceBytes,
                                  bool there, const uint8_t* picture, size_t pictureBytes);
bool SvgWire_ForEachPicture(const uint8_t* section, size_t length, SvgWirePictureFn each,
                            void* user);

// ---- the list of pictures a document names ----
// Appends one reference (1 .. kSvgMaxReferenceBytes bytes, no 0 byte).
void SvgWire_AppendReference(std::string* list, const char* reference, size_t referenceBytes);
// Calls each for every reference, in order; false, having called it for
// none, when the bytes are not a list within the bounds (or each answered
// false).
using SvgWireReferenceFn = bool (*)(void* user, const char* reference, size_t referenceBytes);
bool SvgWire_ForEachReference(const uint8_t* list, size_t length, SvgWireReferenceFn each,
                              void* user);
// The reference at *at of a list found well formed (SvgWire_ForEachReference),
// *at moved past it; false at the list's end.
bool SvgWire_NextReference(const uint8_t* list, size_t length, size_t* at, const char** reference,
                           size_t* referenceBytes);

// The worker's exit status when memory it could not have ended it (an
// allocation the renderer or its libraries could not make, which they end
// the process on).
constexpr int kSvgWireExitNoMemory = 6;
