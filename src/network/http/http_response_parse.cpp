// The response parser: turns the raw bytes of a connection into the
// vessel's status, headers and body, consuming what it used from the front
// of the raw buffer so that it resumes where it stopped when more arrives.
//
// Everything here is outside input: the head, a chunk-size line and a body
// held in memory are bounded, every read stays inside the raw bytes, and a
// response that breaks the rules is refused (kParseMalformed).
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

// Moves every raw byte to the body; false when the body would pass its bound
// or memory runs out.
bool MoveRawToBody(CHttpVessel* vessel, CByteBuffer* raw) {
    int64_t n = raw->GetLength();
    if (n == 0) return true;
    if (vessel->m_body.GetLength() + n > kHttpMaxBodyBytes) return false;
    if (vessel->m_body.Append(raw->GetData(), n) < 0) return false;
    raw->Reset();
    return true;
}

// Stores one "name: value" line (a line without ":" stores nothing). The
// name keeps blanks before its colon; the value starts after the blanks
// that follow it.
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
    auto* text = static_cast<char*>(Mem_Alloc(static_cast<uint64_t>(length - value) + 1));
    if (!text) return;
    Mem_Copy(text, line + value, static_cast<uint64_t>(length - value));
    text[length - value] = 0;
    vessel->SetHeader(name, text);
    Mem_Free(text);
}

// One head from the front of raw: kParseDone with the status (and, for a
// final head, the headers) taken and the head erased; kParseMore while it is
// incomplete; kParseMalformed.
int ParseHead(CHttpVessel* vessel, CByteBuffer* raw) {
    const uint8_t* data = raw->GetData();
    int64_t length = raw->GetLength();
    int64_t headLength = -1;
    if (const uint8_t* blank = raw->Find("\r\n\r\n", 0, 4)) {
        headLength = blank - data + 4;
    } else if (const uint8_t* markup = raw->Find("<", 0, 1)) {
        // A body that begins with markup ends a head that lacks its blank line.
        headLength = markup - data;
    }
    if (headLength < 0) return length > kHttpMaxHeadBytes ? kParseMalformed : kParseMore;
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

int ParseChunks(CHttpVessel* vessel, CByteBuffer* raw) {
    while (true) {
        const uint8_t* data = raw->GetData();
        int64_t length = raw->GetLength();
        const uint8_t* lineEnd = raw->Find("\r\n", 0, 2);
        if (!lineEnd) return length > kHttpMaxChunkLine ? kParseMalformed : kParseMore;
        int64_t lineLength = lineEnd - data;
        if (lineLength > kHttpMaxChunkLine) return kParseMalformed;
        int64_t size = 0;
        for (int64_t i = 0; i < lineLength && HexValue(data[i]) >= 0; ++i) {
            size = size * 16 + HexValue(data[i]);
            if (size > kHttpMaxBodyBytes) return kParseMalformed;
        }
        if (size > 0) {
            int64_t chunk = lineLength + 2 + size + 2;
            if (length < chunk) return kParseMore;
            if (vessel->m_body.GetLength() + size > kHttpMaxBodyBytes ||
                vessel->m_body.Append(data + lineLength + 2, size) < 0)
                return kParseMalformed;
            raw->Erase(0, chunk);
            continue;
        }
        // The last chunk: the response ends at the line break after it.
        const uint8_t* end = raw->Find("\r\n", lineLength + 2, 2);
        if (!end) return length - lineLength - 2 > kHttpMaxHeadBytes ? kParseMalformed : kParseMore;
        raw->Erase(0, end - data + 2);
        vessel->RemoveHeader("Transfer-Encoding");
        char decoded[24];
        Str_NFormat(decoded, sizeof decoded, "%lld", static_cast<long long>(vessel->m_body.GetLength()));
        vessel->SetHeader("Content-Length", decoded);
        vessel->m_state = kVesselComplete;
        return kParseDone;
    }
}

int ParseCounted(CHttpVessel* vessel, CByteBuffer* raw) {
    if (Streams(vessel)) {
        if (!MoveRawToBody(vessel, raw)) return kParseMalformed;
        if (vessel->m_body.GetLength() + vessel->m_deliveredCount < vessel->m_announcedLength)
            return kParseMore;
    } else {
        if (raw->GetLength() < vessel->m_announcedLength) return kParseMore;
        // Bytes past the announced length that came in the same reads stay
        // with the body.
        if (!MoveRawToBody(vessel, raw)) return kParseMalformed;
    }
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
        vessel->m_body.Reset();
        vessel->m_announcedLength = 0;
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
