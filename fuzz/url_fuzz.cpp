// fuzz-layer: network
// Addresses and redirect targets from outside: the first line of the input
// is an address the client parses (directly and through a proxy), the rest a
// "Location" a server answers it with. A parsed address has a host and a
// target (a path unless through a proxy); a redirect leads only to an
// address the client takes, over "http://" or "https://"; the origin read
// from an address is the server its request goes to; and no request
// built from either ever carries a line break into its head: it is refused
// instead.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "network/http/http_client.h"
#include "network/pipe/http_cmd.h"
#include "network/pipe/http_pipe.h"
#include "platform/base/mem.h"
#include "platform/text/str.h"

namespace {

// Parses and builds the request of an address; the head, if any, must hold
// exactly one blank line, at its end.
void CheckRequest(const char* address, int viaProxy) {
    CHttpVessel vessel;
    if (vessel.ParseUrl(address, viaProxy) != 0) return;
    if (!vessel.m_host || !vessel.m_target) __builtin_trap();
    if (!viaProxy && vessel.m_target[0] != '/') __builtin_trap();
    const char* host = vessel.GetHeader("Host");
    if (!host || Str_Len(host) > kHttpMaxAuthority) __builtin_trap();
    // The network manager shares the client's slots by the origin it reads
    // from a queued address: it must be the server the vessel goes to.
    HttpOrigin origin;
    if (!HttpOrigin_Parse(address, &origin) ||
        !HttpOrigin_Is(origin, vessel.m_host, vessel.m_port, vessel.m_secure) ||
        Str_Cmp(origin.authority, host) != 0)
        __builtin_trap();
    vessel.SetGetBody(nullptr, 0);
    CByteBuffer head(1024);
    if (CHttpClient::BuildRequest(&vessel, &head) < 0) return;
    std::string bytes(reinterpret_cast<const char*>(head.GetData()),
                      static_cast<size_t>(head.GetLength()));
    size_t blank = bytes.find("\r\n\r\n");
    if (blank == std::string::npos || blank + 4 != bytes.size()) __builtin_trap();
    // Every line of the head ends with CR LF, and no CR or LF stands alone.
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && (i + 1 >= bytes.size() || bytes[i + 1] != '\n')) __builtin_trap();
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 8192) return 0;
    std::string input(reinterpret_cast<const char*>(data), size);
    input = input.substr(0, input.find('\0'));
    size_t newline = input.find('\n');
    std::string address = input.substr(0, newline);
    std::string location = newline == std::string::npos ? "" : input.substr(newline + 1);

    CheckRequest(address.c_str(), 0);
    CheckRequest(address.c_str(), 1);
    if (HttpPipe_AddressAccepted(address.c_str())) {
        CHttpVessel probe;
        if (probe.ParseUrl(address.c_str(), 0) != 0) __builtin_trap();
    }

    CHttpVessel from;
    const char* old =
        HttpPipe_AddressAccepted(address.c_str()) ? address.c_str() : "http://h.test/a/b";
    if (from.ParseUrl(old, 0) != 0) return 0;
    char* target = nullptr;
    bool followed =
        HttpPipe_RedirectTarget(location.c_str(), old, from.m_host, from.m_port, &target);
    if (followed != (target != nullptr)) __builtin_trap();
    if (target) {
        if (!Net_IsWebAddress(target) || !HttpPipe_AddressAccepted(target)) __builtin_trap();
        if (Str_Cmp(target, old) == 0) __builtin_trap();
        CheckRequest(target, 0);
        Mem_Free(target);
    }
    return 0;
}
