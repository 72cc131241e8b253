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
//   request: a header of kSvgWireRequestBytes, then the document's bytes;
//   answer:  a header of kSvgWireAnswerBytes, then for a drawing that
//            succeeded the pixels, width x height x 4 bytes, rows top first,
//            each pixel's bytes red, green, blue, alpha, colours
//            premultiplied by alpha.
// The worker greets with an answer of kind kSvgWireReady before its first
// request.
//
// Only the standard library is used here: the worker is built apart from
// the engine's libraries.
#include <cstddef>
#include <cstdint>
#include <string>

enum SvgWireKind : uint32_t {
    kSvgWireReady = 1,    // answer only: the worker is set up and waits
    kSvgWireMeasure = 2,  // the document's own size in whole pixels
    kSvgWireDraw = 3,     // the document drawn at width x height
};

enum SvgWireStatus : uint32_t {
    kSvgWireOk = 0,
    kSvgWireNotADocument = 1,  // the renderer does not take it, or it has no size
    kSvgWireNoMemory = 2,      // the drawing surface could not be made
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

constexpr size_t kSvgWireRequestBytes = 32;
constexpr size_t kSvgWireAnswerBytes = 32;

struct SvgWireRequest {
    uint32_t kind = 0;           // kSvgWireMeasure or kSvgWireDraw
    uint32_t cpuMs = 0;          // CPU time the worker gives the request, 1 ms at least
    uint64_t documentBytes = 0;  // 1 .. kSvgWireMostDocumentBytes
    uint32_t width = 0, height = 0;  // the drawing's size (draw only; 0 for measure)
};

struct SvgWireAnswer {
    uint32_t kind = 0;
    uint32_t status = 0;
    int64_t width = 0, height = 0;  // measure: the document's size; draw: the drawing's
};

// The header of a request or an answer.
void SvgWire_PutRequest(const SvgWireRequest& request, uint8_t out[kSvgWireRequestBytes]);
void SvgWire_PutAnswer(const SvgWireAnswer& answer, uint8_t out[kSvgWireAnswerBytes]);

// A request header read back: false for a header that is not one (wrong
// mark, unknown kind, a size past its bound, a draw without a size within
// the pixel bounds, a measure with one).
bool SvgWire_GetRequest(const uint8_t in[kSvgWireRequestBytes], SvgWireRequest* request);
// An answer header read back as the answer to what was asked: false unless
// it is the answer of that kind (kSvgWireReady for the greeting) with a
// known status, and, when it says ok, a measure's size is within 1 ..
// kSvgWireMostDocumentSide each way and a drawing's size is the one asked.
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
};

// Reads one request and its document (document->size() == documentBytes).
// The document's room is made only after its header was found good.
SvgWireRead SvgWire_ReadRequest(SvgWireReadFn read, void* context, SvgWireRequest* request,
                                std::string* document);
