#include "graphics/codec/svg_wire.h"

#include <cstring>

namespace {

// The first word of each header: a reader that is out of step with its
// writer sees at once that it is not reading a header.
constexpr uint32_t kRequestMark = 0x51475653;  // "SVGQ"
constexpr uint32_t kAnswerMark = 0x41475653;   // "SVGA"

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

bool DrawableSize(uint64_t width, uint64_t height) {
    return width >= 1 && height >= 1 && width <= kSvgWireMostSide && height <= kSvgWireMostSide &&
           width * height <= kSvgWireMostPixels;
}

}  // namespace

void SvgWire_PutRequest(const SvgWireRequest& request, uint8_t out[kSvgWireRequestBytes]) {
    std::memset(out, 0, kSvgWireRequestBytes);
    Put32(out, kRequestMark);
    Put32(out + 4, request.kind);
    Put32(out + 8, request.cpuMs);
    Put32(out + 12, request.width);
    Put32(out + 16, request.height);
    Put64(out + 24, request.documentBytes);
}

void SvgWire_PutAnswer(const SvgWireAnswer& answer, uint8_t out[kSvgWireAnswerBytes]) {
    std::memset(out, 0, kSvgWireAnswerBytes);
    Put32(out, kAnswerMark);
    Put32(out + 4, answer.kind);
    Put32(out + 8, answer.status);
    Put64(out + 16, static_cast<uint64_t>(answer.width));
    Put64(out + 24, static_cast<uint64_t>(answer.height));
}

bool SvgWire_GetRequest(const uint8_t in[kSvgWireRequestBytes], SvgWireRequest* request) {
    if (Get32(in) != kRequestMark || Get32(in + 20) != 0) return false;
    SvgWireRequest r;
    r.kind = Get32(in + 4);
    r.cpuMs = Get32(in + 8);
    r.width = Get32(in + 12);
    r.height = Get32(in + 16);
    r.documentBytes = Get64(in + 24);
    if (r.cpuMs < 1 || r.cpuMs > kSvgWireMostCpuMs) return false;
    if (r.documentBytes < 1 || r.documentBytes > kSvgWireMostDocumentBytes) return false;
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
    if (Get32(in) != kAnswerMark || Get32(in + 12) != 0) return false;
    SvgWireAnswer a;
    a.kind = Get32(in + 4);
    a.status = Get32(in + 8);
    a.width = static_cast<int64_t>(Get64(in + 16));
    a.height = static_cast<int64_t>(Get64(in + 24));
    if (a.kind != asked.kind) return false;
    if (a.status != kSvgWireOk && a.status != kSvgWireNotADocument &&
        a.status != kSvgWireNoMemory)
        return false;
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

SvgWireRead SvgWire_ReadRequest(SvgWireReadFn read, void* context, SvgWireRequest* request,
                                std::string* document) {
    uint8_t header[kSvgWireRequestBytes];
    if (!read(context, header, 1)) return SvgWireRead::kEnd;
    if (!read(context, header + 1, sizeof header - 1)) return SvgWireRead::kMalformed;
    SvgWireRequest r;
    if (!SvgWire_GetRequest(header, &r)) return SvgWireRead::kMalformed;
    // Bounded by the header's check: at most kSvgWireMostDocumentBytes, and
    // made as the bytes arrive, so that a header that claims more than
    // follows costs no more than what came. Room that cannot be had ends the
    // reading as a request that cannot be taken.
    constexpr size_t kStep = size_t{1} << 20;
    document->clear();
    size_t have = 0;
    while (have < r.documentBytes) {
        const size_t step = r.documentBytes - have < kStep ? r.documentBytes - have : kStep;
        try {
            document->resize(have + step);
        } catch (...) {
            return SvgWireRead::kMalformed;
        }
        if (!read(context, reinterpret_cast<uint8_t*>(&(*document)[have]), step))
            return SvgWireRead::kMalformed;
        have += step;
    }
    *request = r;
    return SvgWireRead::kRequest;
}
