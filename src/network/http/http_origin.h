#pragma once
// The origin of a request: the server it goes to, as the HTTP client reads it
// from an "http://" or "https://" address (CHttpVessel::ParseUrl uses the
// same reading). The client shares its request records and connection slots
// between origins by it, so that one server that stalls cannot hold them
// all while another server's requests wait.
#include <cstdint>

#include "network/http/http_vessel.h"

struct HttpOrigin {
    // The authority as the address writes it (the "Host" header): the host
    // and any ":port".
    char authority[kHttpMaxAuthority + 1];
    char host[kHttpMaxAuthority + 1];  // the authority before its first ':'
    int64_t port;
    int64_t secure;      // 1 for "https://"
    const char* path;    // into the address: its first "/" after the authority, or null
};

// Reads the origin of an address (scheme in any case); false for null,
// another scheme, or an authority longer than kHttpMaxAuthority (never cut).
bool HttpOrigin_Parse(const char* address, HttpOrigin* out);
// Whether a request to host, port and TLS flag goes to the origin (host
// names compared ignoring ASCII case).
bool HttpOrigin_Is(const HttpOrigin& origin, const char* host, int64_t port, int64_t secure);
