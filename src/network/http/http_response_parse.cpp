// The response parser: turns the raw bytes of a connection into the
// vessel's status, headers and body, consuming what it used from the front
// of the raw buffer so that it resumes where it stopped when more arrives.
//
// Everything here is outside input: the head, a chunk-size line and a body
// held in memory are bounded, every read stays inside the raw bytes, and a
// response that breaks the rules is refused (kParseMalformed).
#include <algorithm>

#include "network/http/http_client.h"
#include "network/pipe/base_cmd.h"
#include "platform/base/mem.h"
#include "platform/text/str.h"

namespace {
bool IsLineBreak(uint8_t c) { return c == '\r' || c == '\n'; }

int HexValue(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Owners whose body is handed out in blocks while it arrives.
bool Streams(const CHttpVessel* vessel) {
    return vessel->m_owner && (vessel->m_owner->m_kind == kCmdUserDownload ||
                               vessel->m_owner->m_kind == kCmdSegmentConnection);
}

// Charges a body growing by n bytes to the application of the request that
// asked for it, before it grows: the block it will be held in, not only its
// bytes. False when it does not fit.
bool ChargeBody(CHttpVessel* vessel, int64_t n) {
    const int32_t app = vessel->m_owner ? vessel->m_owner->m_charge.App() : -1;
    if (app < 0) return true;
    const int64_t length = vessel->m_body.GetLength() + n;
    const uint64_t held = static_cast<uint64_t>(std::max(length, vessel->m_body.CapacityFor(length)));
    if (vessel->m_bodyCharge.App() == app && held <= vessel->m_bodyCharge.Bytes()) return true;
    return vessel->m_bodyCharge.SetFor(app, held);
}

// A body of announced length held in memory gets its whole block at once,
// charged first: one past the application's ceiling is refused as its head
// arrives, and one that fits is never copied as it grows.
bool ReserveCountedBody(CHttpVessel* vessel, int64_t length) {
    // A body charged to nobody grows only as its bytes come.
    if (length <= 0 || !vessel->m_owner || vessel->m_owner->m_charge.App() < 0) return true;
    if (!ChargeBody(vessel, length)) return false;
    if (vessel->m_body.Reserve(length)) return true;
    vessel->m_bodyCharge.Return();
    return false;
}

// Moves the first n raw bytes to the body; false when the body would pass
// its bound or its application's ceiling, or memory runs out.
bool MoveRawToBody(CHttpVessel* vessel, CByteBuffer* raw, int64_t n) {
    if (n <= 0) return true;
    if (vessel->m_body.GetLength() + n > kHttpMaxBodyBytes) return false;
    if (!ChargeBody(vessel, n)) return false;
    if (vessel->m_body.Append(raw->GetData(), n) < 0) return false;
    raw->Erase(0, n);
    return true;
}

bool MoveRawToBody(CHttpVessel* vessel, CByteBuffer* raw) {
    return MoveRawToBody(vessel, raw, raw->GetLength());
}

bool IsSetCookie(const uint8_t* name, int64_t length) {
    static const char kName[] = "Set-Cookie";
    if (length != static_cast<int64_t>(sizeof kName) - 1) return false;
    for (int64_t i = 0; i < length; ++i)
        if (Char_Lwr(name[i]) != Char_Lwr(static_cast<uint8_t>(kName[i]))) return false;
    return true;
}

// Stores one "name: value" line (a line without ":" stores nothing). The
// name keeps blanks before its colon; the value starts after the blanks
// that follow it. Every Set-Cookie value is also kept in order beside the
// header table, which holds only the last one.
void StoreHeaderLine(CHttpVessel* vessel, const uint8_t* line, int64_t length) {
    int64_t start = 0;
    while (start < length && line[start] == ' ') ++start;
    int64_t colon = start;
    while (colon < length && line[colon] != ':') ++colon;
    if (colon >= length || colon == start) return;
    int64_t value = colon + 1;
    while (value < length && line[value] == ' ') ++value;
    char name[1024];
    if (colon - start >= static_cast<int64_t>(sizeof name)) return;  // no real header is that long
    Mem_Copy(name, line + start, static_cast<uint64_t>(colon - start));
    name[colon - start] = 0;
    if (IsSetCookie(line + start, colon - start)) {
        if (vessel->m_setCookies.Append(line + value, length - value) < 0 ||
            vessel->m_setCookies.Append("\n", 1) < 0)
            vessel->m_setCookies.Reset();  // no memory: no cookies rather than cut ones
    }
    auto* text = static_cast<char*>(Mem_Alloc(static_cast<uint64_t>(length - value) + 1));
    if (!text) return;
    Mem_Copy(text, line + value, static_cast<uint64_t>(length - value));
    text[length - value] = 0;
    vessel->SetHeader(name, text);
    Mem_Free(text);
}

// Where the head ends: after its blank line, or just before markup that
// starts a line (a body that begins with markup ends a head that lacks its
// blank line; markup inside a header value does not). -1 while neither has
// arrived. Whichever comes first counts, so the answer does not depend on
// how the bytes were split into reads.
int64_t FindHeadEnd(CHttpVessel* vessel, const CByteBuffer* raw) {
    const uint8_t* data = raw->GetData();
    int64_t length = raw->GetLength();
    int64_t from = vessel->m_headScanned > 3 ? vessel->m_headScanned - 3 : 1;
    for (int64_t i = from; i < length; ++i) {
        if (data[i] == '<' && data[i - 1] == '\n') return i;
        if (data[i] == '\n' && i >= 3 && data[i - 1] == '\r' && data[i - 2] == '\n' &&
            data[i - 3] == '\r')
            return i + 1;
    }
    vessel->m_headScanned = length;
    return -1;
}

// One head from the front of raw: kParseDone with the status (and, for a
// final head, the headers) taken and the head erased; kParseMore while it is
// incomplete; kParseMalformed.
int ParseHead(CHttpVessel* vessel, CByteBuffer* raw) {
    const uint8_t* data = raw->GetData();
    int64_t length = raw->GetLength();
    // What does not begin as a status line never becomes one: no need to
    // wait for the end of a head that cannot be.
    if (Mem_Compare(data, "HTTP", static_cast<uint64_t>(length < 4 ? length : 4)) != 0)
        return kParseMalformed;
    int64_t headLength = FindHeadEnd(vessel, raw);
    if (headLength < 0) return length > kHttpMaxHeadBytes ? kParseMalformed : kParseMore;
    vessel->m_headScanned = 0;
    if (headLength > kHttpMaxHeadBytes) return kParseMalformed;
    if (headLength < 14 || Mem_Compare(data, "HTTP", 4) != 0) return kParseMalformed;

    int64_t p = 0;
    while (p < headLength && data[p] != ' ' && data[p] != '\r') ++p;
    int64_t status = 0;
    if (p < headLength && data[p] == ' ') {
        while (p < headLength && data[p] == ' ') ++p;
        // Three digits make a status; more could only overflow.
        for (int digits = 0; p < headLength && Char_IsDigit(data[p]) && digits < 9; ++digits)
            status = status * 10 + (data[p++] - '0');
    }
    while (p < headLength && !IsLineBreak(data[p])) ++p;
    while (p < headLength && IsLineBreak(data[p])) ++p;
    vessel->m_status = status;

    if (status != 100) {
        vessel->ClearHeaders();
        vessel->m_setCookies.Reset();
        while (p < headLength) {
            int64_t end = p;
            // A bare line feed ends a line too, so no value can carry a line
            // break into a request header later (a cookie sent back).
            while (end < headLength && !IsLineBreak(data[end])) ++end;
            StoreHeaderLine(vessel, data + p, end - p);
            p = end;
            while (p < headLength && IsLineBreak(data[p])) ++p;
        }
    }
    raw->Erase(0, headLength);
    return kParseDone;
}

// Decides how the body is delimited: 0 go on reading it, kParseDone when the
// response has no delimited body, kParseMalformed.
int DecideBody(CHttpVessel* vessel, CByteBuffer* raw) {
    if (const char* coding = vessel->GetHeader("Transfer-Encoding")) {
        if (Str_ICmp(coding, "chunked") != 0) return kParseMalformed;
        vessel->m_state = kVesselChunked;
        return 0;
    }
    if (const char* text = vessel->GetHeader("Content-Length")) {
        const char* p = text;
        while (*p == ' ') ++p;
        // A negative length has no meaning.
        if (*p == '-' || !Char_IsDigit(*p)) return kParseMalformed;
        int64_t announced = 0;
        for (; Char_IsDigit(*p); ++p) {
            announced = announced * 10 + (*p - '0');
            if (announced > INT64_MAX / 20) return kParseMalformed;
        }
        // Only a body handed out in blocks may be larger than memory allows.
        if (!Streams(vessel) && announced > kHttpMaxBodyBytes) return kParseMalformed;
        if (!Streams(vessel) && !ReserveCountedBody(vessel, announced)) return kParseMalformed;
        vessel->m_announcedLength = announced;
        vessel->m_state = kVesselCounted;
        return 0;
    }
    if (vessel->HasHeaderValue("Connection", "close")) {
        vessel->m_state = kVesselReadUntilClose;
        return 0;
    }
    if (!MoveRawToBody(vessel, raw)) return kParseMalformed;
    vessel->m_state = kVesselComplete;
    return kParseDone;
}

// Appends n bytes of raw data to the body within its bound and charged;
// false when it would pass either, or memory runs out.
bool AppendToBody(CHttpVessel* vessel, const uint8_t* bytes, int64_t n) {
    return vessel->m_body.GetLength() + n <= kHttpMaxBodyBytes && ChargeBody(vessel, n) &&
           vessel->m_body.Append(bytes, n) >= 0;
}

// The chunks from offset at on, their data appended to the body as it
// arrives (a chunk need not be whole first, so what the body holds is
// charged as it comes); the raw bytes they took are erased once at the end,
// so a body of many small chunks costs time in proportion to its size. at
// ends where the next unfinished piece starts, and the vessel remembers how
// much of the current chunk is still to come.
int ParseChunksFrom(CHttpVessel* vessel, CByteBuffer* raw, int64_t* at) {
    while (true) {
        const uint8_t* data = raw->GetData();
        int64_t length = raw->GetLength();
        if (vessel->m_chunkLeft > 0) {
            const int64_t n = length - *at < vessel->m_chunkLeft ? length - *at : vessel->m_chunkLeft;
            if (n > 0 && !AppendToBody(vessel, data + *at, n)) return kParseMalformed;
            *at += n;
            vessel->m_chunkLeft -= n;
            if (vessel->m_chunkLeft > 0) return kParseMore;
            vessel->m_chunkLeft = -1;
        }
        if (vessel->m_chunkLeft < 0) {
            // The data must end with its own line break: anything else means
            // the sizes and the bytes disagree.
            if (length - *at < 2) return kParseMore;
            if (data[*at] != '\r' || data[*at + 1] != '\n') return kParseMalformed;
            *at += 2;
            vessel->m_chunkLeft = 0;
        }
        const uint8_t* lineEnd = raw->Find("\r\n", *at, 2);
        if (!lineEnd) return length - *at > kHttpMaxChunkLine ? kParseMalformed : kParseMore;
        const uint8_t* line = data + *at;
        int64_t lineLength = lineEnd - line;
        if (lineLength > kHttpMaxChunkLine) return kParseMalformed;
        int64_t size = 0, digits = 0;
        for (; digits < lineLength && HexValue(line[digits]) >= 0; ++digits) {
            size = size * 16 + HexValue(line[digits]);
            if (size > kHttpMaxBodyBytes) return kParseMalformed;
        }
        // A size line without digits is damage, not the last chunk.
        if (digits == 0) return kParseMalformed;
        int64_t dataStart = *at + lineLength + 2;
        if (size > 0) {
            if (vessel->m_body.GetLength() + size > kHttpMaxBodyBytes) return kParseMalformed;
            *at = dataStart;
            vessel->m_chunkLeft = size;
            continue;
        }
        // The last chunk: trailer lines (ignored) up to an empty line.
        for (int64_t p = dataStart;;) {
            const uint8_t* end = raw->Find("\r\n", p, 2);
            if (!end) return length - dataStart > kHttpMaxHeadBytes ? kParseMalformed : kParseMore;
            if (end - data > dataStart + kHttpMaxHeadBytes) return kParseMalformed;
            if (end == data + p) {
                *at = p + 2;
                return kParseDone;
            }
            p = end - data + 2;
        }
    }
}

int ParseChunks(CHttpVessel* vessel, CByteBuffer* raw) {
    int64_t at = 0;
    int result = ParseChunksFrom(vessel, raw, &at);
    if (result == kParseMalformed) return result;
    raw->Erase(0, at);
    if (result != kParseDone) return result;
    vessel->RemoveHeader("Transfer-Encoding");
    // A streamed body counts what was already handed out.
    int64_t whole = vessel->m_body.GetLength() + (Streams(vessel) ? vessel->m_deliveredCount : 0);
    char decoded[24];
    Str_NFormat(decoded, sizeof decoded, "%lld", static_cast<long long>(whole));
    vessel->SetHeader("Content-Length", decoded);
    vessel->m_state = kVesselComplete;
    return kParseDone;
}

// The body ends at its announced length: bytes after it belong to no body
// of this response and stay in raw (the connection is then not reused).
// What arrived goes to the body at once, charged as it comes, so a body
// that passes its application's ceiling is refused when it gets there.
int ParseCounted(CHttpVessel* vessel, CByteBuffer* raw) {
    int64_t missing = vessel->m_announcedLength - vessel->m_body.GetLength();
    if (Streams(vessel)) missing -= vessel->m_deliveredCount;
    int64_t n = raw->GetLength() < missing ? raw->GetLength() : missing;
    if (!MoveRawToBody(vessel, raw, n)) return kParseMalformed;
    if (n < missing) return kParseMore;
    vessel->m_state = kVesselComplete;
    return kParseDone;
}
}  // namespace

int CHttpClient::ParseResponse(CHttpVessel* vessel, CByteBuffer* raw) {
    if (!vessel || !raw) return kParseMalformed;
    if (vessel->m_state == kVesselAwaitingResponse) {
        do {
            // An interim "100 Continue" head leaves no trace.
            int head = ParseHead(vessel, raw);
            if (head != kParseDone) return head;
        } while (vessel->m_status == 100);
        vessel->m_body.Release();
        vessel->m_bodyCharge.Return();
        vessel->m_announcedLength = 0;
        vessel->m_chunkLeft = 0;
        vessel->m_state = kVesselHeadParsed;
        int decided = DecideBody(vessel, raw);
        if (decided != 0) return decided;
    }
    switch (vessel->m_state) {
    case kVesselReadUntilClose:
        // Complete when the peer closes or the deadline passes.
        return MoveRawToBody(vessel, raw) ? kParseMore : kParseMalformed;
    case kVesselChunked: return ParseChunks(vessel, raw);
    case kVesselCounted: return ParseCounted(vessel, raw);
    case kVesselComplete: return kParseDone;
    default: return kParseMalformed;  // nothing was asked yet
    }
}
