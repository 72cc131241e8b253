#pragma once
// CHttpVessel: one request record of the HTTP client and, once the answer
// arrives, its response. The client has six of them; an owner (a CBaseCmd)
// fills one through the address parser and a body setter, the client sends
// it on a connection, the response parser fills in status, headers and body,
// and the owner's handler reads them.
//
// Header values are kept as they came: names compare ignoring ASCII case,
// at most 20 names per vessel; a response replaces the request's headers.
#include <cstdint>

#include "graphics/core/app_ledger.h"
#include "network/http/byte_buffer.h"
#include "platform/base/base_class.h"
#include "platform/text/wstr.h"

class CBaseCmd;
struct FileHandle;

// Vessel states.
enum HttpVesselState : int64_t {
    kVesselFree = 0,            // also acquired, address parsed, no body yet
    kVesselReady = 2,           // waiting for a connection
    kVesselSendingHead = 3,
    kVesselAwaitingResponse = 4,  // request (or its file blocks) going out
    kVesselHeadParsed = 5,
    kVesselReadUntilClose = 6,
    kVesselChunked = 7,
    kVesselCounted = 8,         // body of announced length
    kVesselComplete = 9,
};

// Index into the method table.
enum HttpMethod : int64_t { kHttpGet = 0, kHttpPost = 1, kHttpNoMethod = 2 };

constexpr int kVesselHeaderSlots = 20;
// Longest "Host" text an address may give (its authority).
constexpr int kHttpMaxAuthority = 255;

// One header slot as the vessel holds it.
struct HttpHeaderPair {
    const char* name;  // null for an empty slot
    const char* value;
};

class CHttpVessel : public BaseClass {
public:
    CHttpVessel();
    ~CHttpVessel() override;
    CHttpVessel(const CHttpVessel&) = delete;
    CHttpVessel& operator=(const CHttpVessel&) = delete;

    // Back to a fresh vessel: free, no owner, no address, body, headers or file.
    void Reset();
    // The vessel carries a new request of the owner: it and the owner get
    // one new ticket (never 0), so answers of the owner's earlier requests
    // are told from this one's. A non-zero owner time-out becomes the
    // vessel's. A null owner leaves the vessel without owner and ticket.
    void SetOwner(CBaseCmd* owner);

    // 1 set; 0 for a null name or value, or when all 20 slots are in use.
    int SetHeader(const char* name, const char* value);
    // The value of the first slot whose name matches ignoring case, or null.
    const char* GetHeader(const char* name) const;
    void RemoveHeader(const char* name);
    void ClearHeaders();
    // 1 when the header exists and its value equals the text ignoring case.
    int HasHeaderValue(const char* name, const char* value) const;
    // Each string member of a JSON object text becomes a header; other
    // members and unparsable texts add nothing.
    void AddJsonHeaders(const char* text);
    // Slot access in wire order (for building and reading responses); an
    // empty pair outside the table.
    HttpHeaderPair GetHeaderSlot(int slot) const;

    // Parses an "http://" or "https://" address (scheme in any case) into
    // host, port, target, the TLS flag and the "Host" header; 0, or -1 when
    // refused (null, another scheme, an authority over 255 characters).
    // Through a proxy a plain request's target is the whole address; a
    // secure one keeps its path, as it goes through a CONNECT tunnel.
    int ParseUrl(const char* address, int viaProxy);

    // GET or POST with the n bytes as body ("Content-Length" when n > 0);
    // the vessel becomes ready: 1. The vessel's copy of the body is charged
    // to the owner's application first; 0, no body and not ready, when it
    // does not fit or memory ran out.
    int SetGetBody(const void* bytes, int64_t n);
    int SetPostBody(const void* bytes, int64_t n);
    // POST of n bytes read at the offset of a virtual file: the bytes read
    // (then ready), 0 when nothing could be read (not ready), -1 when the
    // file cannot be opened (state unchanged).
    int64_t SetFileRangeBody(const WChar* path, int64_t offset, int64_t n);
    // Body bytes and their count.
    const uint8_t* GetBody(int64_t* n) const;

    char* m_target = nullptr;  // path and query, or the whole address via a proxy
    char* m_host = nullptr;    // without port
    CBaseCmd* m_owner = nullptr;  // not owned
    // The application whose request the vessel carries (app_ledger.h; no
    // application: kAppReleased): it gets that application's global headers
    // and no other's.
    int32_t m_app = -1;
    // Which of the owner's requests this is (see SetOwner); 0 when free.
    uint64_t m_ticket = 0;
    uint32_t m_timeStamp = 0;  // Sys_GetTickMs when parsed or re-armed; oldest goes first
    int64_t m_port = 80;
    int64_t m_state = kVesselFree;
    int64_t m_method = kHttpNoMethod;
    int64_t m_timeOut = -1;    // milliseconds; -1 on a fresh vessel
    int64_t m_status = 0;
    int64_t m_announcedLength = 0;
    CByteBuffer m_body{1024};  // request body before sending, response body after
    // The body held, charged to the application of the owner's request
    // (base_cmd.h): the vessel's copy of a request body, then the response
    // body as it arrives. What a page asked for counts against its ceiling
    // until the vessel lets it go, and the block goes with the charge.
    AppCharge m_bodyCharge;
    char** m_headers = nullptr;  // kVesselHeaderSlots names, then their values
    int64_t m_oldProtocol = 0;  // 1: request line ends " HTTP/1.0"
    int64_t m_secure = 0;       // 1: "https://", sent inside TLS
    FileHandle* m_bodyFile = nullptr;  // file bytes that follow the head (multipart)
    char* m_multipartPrefix = nullptr;
    char* m_multipartSuffix = nullptr;
    int64_t m_firstBlock = 0;      // a block of this response was already handed out
    int64_t m_deliveredCount = 0;  // body bytes already handed out in blocks
    uint32_t m_lastNotifyTick = 0;  // last transfer-progress notice of a file body
    // Every "Set-Cookie" value of the response head, each ended by a line
    // feed (a header value never holds one): the header table keeps one
    // value per name, the cookie jar needs them all.
    CByteBuffer m_setCookies{1024};
    // Where the search for the end of the head resumes: what was searched
    // before is not searched again when more bytes arrive.
    int64_t m_headScanned = 0;
    // Where a chunked body stands between reads: the data bytes of the
    // current chunk still to come (> 0), its closing line break still to
    // come (-1), or a size line next (0). A chunk's data goes to the body as
    // it arrives, charged as the rest of the body is.
    int64_t m_chunkLeft = 0;

private:
    int ReplaceBody(int64_t method, const void* bytes, int64_t n);
};
