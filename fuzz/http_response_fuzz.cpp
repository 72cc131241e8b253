// fuzz-layer: network
// The HTTP response parser over arbitrary server bytes, fed in the pieces a
// slow network would deliver: the first byte picks the piece size and the
// owner (one whose body is handed out in blocks, or an ordinary one). Every
// result must be one of the three, the body must stay within its bound, and
// a stored Set-Cookie must join into a text within its limit.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "network/http/http_client.h"
#include "network/pipe/base_cmd.h"
#include "platform/base/mem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int piece = 1 + (data[0] & 0x3F);
    const bool streams = (data[0] & 0x40) != 0;
    ++data;
    --size;

    CBaseCmd download;
    download.m_kind = kCmdUserDownload;
    CHttpVessel vessel;
    vessel.m_state = kVesselAwaitingResponse;
    if (streams) vessel.SetOwner(&download);
    CByteBuffer raw(1024);

    int result = kParseMore;
    for (size_t at = 0; at < size && result == kParseMore;) {
        size_t n = size - at < static_cast<size_t>(piece) ? size - at : static_cast<size_t>(piece);
        if (raw.Append(data + at, static_cast<int64_t>(n)) < 0) __builtin_trap();
        at += n;
        result = CHttpClient::ParseResponse(&vessel, &raw);
        if (result != kParseMore && result != kParseDone && result != kParseMalformed)
            __builtin_trap();
        if (vessel.m_body.GetLength() > kHttpMaxBodyBytes) __builtin_trap();
        if (raw.GetLength() < 0 || raw.GetLength() > raw.GetCapacity()) __builtin_trap();
        if (streams && result == kParseMore) {
            // The download hands the block out, as its writer does.
            vessel.m_deliveredCount += vessel.m_body.GetLength();
            vessel.m_body.Reset();
        }
    }

    if (result == kParseDone) {
        CHttpCookie jar;
        if (const char* setCookie = vessel.GetHeader("Set-Cookie")) jar.AddFromHeader("host", setCookie);
        char* joined = jar.JoinCookies("HOST");
        if (!joined || std::strlen(joined) > static_cast<size_t>(kCookieTextMax)) __builtin_trap();
        Mem_Free(joined);
    }
    return 0;
}
