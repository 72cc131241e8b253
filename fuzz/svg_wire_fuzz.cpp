// fuzz-layer: graphics
// What the engine and its SVG worker read of each other (svg_wire.h): the
// worker's requests from a stream of arbitrary bytes, one after another as
// the worker reads them until the stream ends or is not a request; the
// engine's reading of an answer header as the answer to each kind of
// request, with and without pictures; and the same bytes as the list of
// pictures a document names (the engine reads it from the worker) and as
// the pictures a request carries (the worker reads them from the engine).
// Every request read is within the bounds, with exactly its document's and
// pictures' bytes, the pictures well formed, and writes back to the header
// it was read from; every answer taken is of the kind asked, with a size
// the engine can use and a list only where one may come; every list and
// every set of pictures taken holds references within the bounds.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "graphics/codec/svg_wire.h"

namespace {

struct Stream {
    const uint8_t* data;
    size_t size, at;
};

bool Read(void* context, uint8_t* out, size_t length) {
    auto* s = static_cast<Stream*>(context);
    if (s->size - s->at < length) return false;
    std::memcpy(out, s->data + s->at, length);
    s->at += length;
    return true;
}

bool CheckReference(void*, const char* reference, size_t bytes) {
    if (bytes < 1 || bytes > static_cast<size_t>(kSvgMaxReferenceBytes) ||
        std::memchr(reference, 0, bytes))
        __builtin_trap();
    return true;
}

bool CheckPicture(void*, const char* reference, size_t bytes, bool there, const uint8_t*,
                  size_t pictureBytes) {
    CheckReference(nullptr, reference, bytes);
    if ((!there && pictureBytes) || pictureBytes > static_cast<size_t>(kSvgMaxPictureBytes))
        __builtin_trap();
    return true;
}

void CheckAnswer(const uint8_t* header, const SvgWireRequest& asked) {
    SvgWireAnswer answer;
    if (!SvgWire_GetAnswer(header, asked, &answer)) return;
    if (answer.kind != asked.kind) __builtin_trap();
    if (answer.status == kSvgWireNeedsPictures &&
        (asked.withPictures || answer.payloadBytes < 1 ||
         answer.payloadBytes > kSvgWireMostListBytes))
        __builtin_trap();
    if (answer.status != kSvgWireNeedsPictures && answer.payloadBytes != 0) __builtin_trap();
    if (answer.status == kSvgWireRefused &&
        (answer.reason < 1 || answer.reason > kSvgRefusalLast))
        __builtin_trap();
    if (answer.status == kSvgWireOk && asked.kind == kSvgWireMeasure &&
        (answer.width < 1 || answer.height < 1 || answer.width > kSvgWireMostDocumentSide ||
         answer.height > kSvgWireMostDocumentSide))
        __builtin_trap();
    if (answer.status == kSvgWireOk && asked.kind == kSvgWireDraw &&
        (answer.width != asked.width || answer.height != asked.height))
        __builtin_trap();
    uint8_t again[kSvgWireAnswerBytes];
    SvgWire_PutAnswer(answer, again);
    if (std::memcmp(again, header, kSvgWireAnswerBytes) != 0) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Stream stream{data, size, 0};
    SvgWireRequest request;
    std::string document, pictures;
    for (;;) {
        const size_t start = stream.at;
        SvgWireRead read = SvgWire_ReadRequest(Read, &stream, &request, &document, &pictures);
        if (read != SvgWireRead::kRequest) break;
        if (request.documentBytes < 1 || request.documentBytes > kSvgWireMostDocumentBytes ||
            document.size() != request.documentBytes || request.cpuMs < 1 ||
            request.cpuMs > kSvgWireMostCpuMs)
            __builtin_trap();
        if (request.kind == kSvgWireDraw &&
            (request.width < 1 || request.height < 1 ||
             uint64_t{request.width} * request.height > kSvgWireMostPixels))
            __builtin_trap();
        if (std::memcmp(document.data(), data + start + kSvgWireRequestBytes, document.size()) != 0)
            __builtin_trap();
        if (pictures.size() != request.picturesBytes ||
            (!request.withPictures && !pictures.empty()) ||
            std::memcmp(pictures.data(), data + start + kSvgWireRequestBytes + document.size(),
                        pictures.size()) != 0 ||
            !SvgWire_ForEachPicture(reinterpret_cast<const uint8_t*>(pictures.data()),
                                    pictures.size(), CheckPicture, nullptr))
            __builtin_trap();
        uint8_t again[kSvgWireRequestBytes];
        SvgWire_PutRequest(request, again);
        if (std::memcmp(again, data + start, kSvgWireRequestBytes) != 0) __builtin_trap();
    }

    // The bytes as a list of pictures and as the pictures of a request.
    SvgWire_ForEachReference(data, size, CheckReference, nullptr);
    SvgWire_ForEachPicture(data, size, CheckPicture, nullptr);

    // The first bytes as an answer header to each kind of request.
    if (size < kSvgWireAnswerBytes) return 0;
    SvgWireRequest asked;
    for (uint32_t kind : {kSvgWireReady, kSvgWireMeasure, kSvgWireDraw}) {
        for (bool withPictures : {false, true}) {
            asked.kind = kind;
            asked.width = kind == kSvgWireDraw ? 40 : 0;
            asked.height = kind == kSvgWireDraw ? 20 : 0;
            asked.withPictures = withPictures;
            CheckAnswer(data, asked);
        }
    }
    return 0;
}
