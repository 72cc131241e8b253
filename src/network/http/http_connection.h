#pragma once
// CHttpConnection: one of the HTTP client's five connection slots, a
// non-blocking socket of the client's SocketSet with its target, the request
// on it, and a deadline. Only the network worker thread touches a slot,
// except the abort on network down, which the client serialises with it.
//
// A secure slot carries TLS to its host. Through a proxy it first asks the
// proxy for a tunnel ("CONNECT host:port"), and only a 2xx answer lets the
// TLS handshake with the origin begin; anything else fails the request, and
// nothing of it is ever sent in clear.
//
// Outgoing and incoming bytes have separate buffers: a server that answers
// while the request is still going out (an early error to an upload) must
// neither have its answer sent back to it nor see it mixed with request bytes.
#include <cstdint>

#include "graphics/core/app_ledger.h"
#include "network/http/byte_buffer.h"

class CHttpVessel;
struct SocketSet;

// Slot states.
enum HttpConnectionState : int64_t {
    kConnectionFree = 0,
    kConnectionIdle = 1,  // connected, kept alive, no request
    kConnectionBusy = 2,  // a request attached
};

// The proxy tunnel of a secure slot.
enum HttpTunnelState : int32_t {
    kTunnelNone = 0,       // direct, or a plain request through the proxy
    kTunnelRequested = 1,  // the CONNECT request is going out
    kTunnelAwaiting = 2,   // waiting for the proxy's answer
    kTunnelOpen = 3,       // TLS runs through it
};

constexpr int32_t kConnectionTimeOutMs = 30000;
// An answer held in memory may take as long as it keeps coming: its
// deadline is the time-out after the last byte, its average rate from its
// first byte must stay at kAnswerMinRate bytes a second once a time-out has
// passed, and it ends kAnswerCapMs after its first byte whatever the rate.
constexpr int64_t kAnswerMinRate = 1024;
constexpr uint32_t kAnswerCapMs = 600000;
// A body written out while it arrives (a download) may take as long as it
// keeps coming at a useful rate: its deadline is the time-out after the last
// byte, and every window of kStreamRateWindowMs from its first byte must
// bring kStreamMinRate bytes a second, so a server that drips keeps no
// download (and the downloads queued behind it) for ever.
constexpr int64_t kStreamMinRate = 1024;
constexpr uint32_t kStreamRateWindowMs = 60000;
// Whether a window that started at windowTick and brought bytes has fallen
// below the rate by now (not before the window is over).
bool Stream_TooSlow(uint32_t windowTick, int64_t bytes, uint32_t now);
constexpr int32_t kKeepAliveTimeOutMs = 10000;

// SendPending results.
constexpr int kSendError = -1;
constexpr int kSendWait = 0;      // nothing more can go out now
constexpr int kSendDone = 1;      // the whole request is with the socket
constexpr int kSendMoreFile = 4;  // a file block went out and more follow

// The proxy's CONNECT tunnel, shared by every connection that needs one (the
// client's slots, the segmented downloads): the request for host:port
// appended to the buffer (false for a line break or a space in the host,
// which would let the address write lines of its own, or no memory); and
// the proxy's answer read from the front of bytes: kTunnelAnswerMore until
// its head is whole, kTunnelAnswerOpen for a 2xx that ends where the bytes
// do, kTunnelAnswerRefused for anything else (its status in *status).
constexpr int kTunnelAnswerMore = 0;
constexpr int kTunnelAnswerOpen = 1;
constexpr int kTunnelAnswerRefused = -1;
bool ProxyTunnel_AppendRequest(const char* host, int port, CByteBuffer* buffer);
int ProxyTunnel_ReadAnswer(const uint8_t* bytes, int64_t length, int* status);

class CHttpConnection {
public:
    CHttpConnection() = default;
    ~CHttpConnection();
    CHttpConnection(const CHttpConnection&) = delete;
    CHttpConnection& operator=(const CHttpConnection&) = delete;

    // Detaches the request, closes the socket and forgets the target.
    void Reset();
    // Keeps the target and starts a non-blocking connect to it, or to the
    // proxy when one is given (null: none); a secure slot puts TLS on the
    // socket, through a tunnel when there is a proxy. 1 started, 0 not (no
    // socket, a name that does not resolve, a bad argument).
    int Connect(const char* host, int64_t port, int secure, const char* proxyHost,
                int64_t proxyPort);
    // Puts a request on the slot (busy; the vessel starts sending its head);
    // 0 for a null vessel.
    int Attach(CHttpVessel* vessel);
    // Pushes the request out: kSendError, kSendWait, kSendDone or kSendMoreFile.
    int SendPending();
    // Reads what is available (a body handed out in blocks about 1 MB at a
    // time, the rest is read at the next event) and parses it: 2 more to
    // come, 1 response complete, -1 malformed or a socket error (or a proxy
    // that refused the tunnel), 0 nothing to parse.
    int Receive();
    // 1 when request bytes are still waiting for the socket or a file body
    // still has blocks to send.
    int HasUnsentRequest() const;
    // Whether the slot has timed out at now: its deadline passed, or an
    // answer held in memory came too slowly or for too long.
    bool Overdue(uint32_t now) const;

    SocketSet* m_socketSet = nullptr;
    CHttpVessel* m_vessel = nullptr;  // not owned
    int32_t m_socketIndex = -1;
    CByteBuffer m_buffer{1024};         // outgoing request bytes
    // A request body copied into m_buffer, charged to the application of
    // the vessel's owner until it has gone out (the block goes with it).
    AppCharge m_sendCharge;
    CByteBuffer m_receiveBuffer{1024};  // raw incoming bytes
    // The origin, or for a plain slot through the proxy the proxy itself.
    char* m_host = nullptr;  // owned
    int64_t m_state = kConnectionFree;
    int64_t m_port = 0;
    int32_t m_secure = 0;
    int32_t m_tunnel = kTunnelNone;
    int64_t m_sendCount = 0;  // requests fully sent; picks among idle slots
    // Sys_GetTickMs after which the slot has timed out: set at attach, at
    // connect completion, at every send and at every read; an idle
    // kept-alive slot has the keep-alive time.
    uint32_t m_deadline = 0;
    // The answer's first byte (once m_answerBytes > 0) and its bytes so
    // far, for the rate and the cap of an answer held in memory.
    uint32_t m_firstByteTick = 0;
    int64_t m_answerBytes = 0;
    // The current rate window of a body written out while it arrives.
    uint32_t m_windowTick = 0;
    int64_t m_windowBytes = 0;
    int32_t m_timeOut = kConnectionTimeOutMs;
    // The last build step added a file block and more blocks follow.
    int32_t m_moreFile = 0;

private:
    // The tunnel's request and answer: SendPending's and Receive's part
    // until the tunnel is open.
    int SendTunnelRequest();
    int ReadTunnelAnswer();
    // Empties the outgoing bytes; a charged body's block is freed as its
    // charge is given back.
    void DropSent();
};
