#include "network/http/http_connection.h"

#include "network/http/http_client.h"
#include "network/http/http_vessel.h"
#include "network/pipe/base_cmd.h"
#include "platform/base/log.h"
#include "platform/base/mem.h"
#include "platform/net/socket_set.h"
#include "platform/text/str.h"
#include "platform/text/str_format.h"
#include "platform/time/clock.h"

namespace {
// A receive stops once this much is buffered and lets the parser decide: no
// response may need more (a head, or a body held in memory, at their bounds).
constexpr int64_t kReceiveLimit = kHttpMaxBodyBytes + kHttpMaxHeadBytes;
constexpr int64_t kReceiveBlock = 4096;
// A body handed out in blocks is read this much at a time, so its owner
// writes each piece out before more arrives; read whole, a fast peer would
// pile up more than a body may hold in memory.
constexpr int64_t kStreamReceiveLimit = int64_t{1} << 20;
// Whatever the body, the parser gets what arrived at least this often: a
// body held in memory is charged to its application as it arrives (and
// refused at its ceiling), never read whole into the receive buffer first.
constexpr int64_t kReceivePassBytes = int64_t{1} << 20;

// Whether the vessel's body goes to its owner in blocks (downloads).
bool Streams(const CHttpVessel* vessel) {
    return vessel && vessel->m_owner &&
           (vessel->m_owner->m_kind == kCmdUserDownload ||
            vessel->m_owner->m_kind == kCmdSegmentConnection);
}
}  // namespace

bool Stream_TooSlow(uint32_t windowTick, int64_t bytes, uint32_t now) {
    uint32_t elapsed = now - windowTick;
    return elapsed >= kStreamRateWindowMs && bytes * 1000 < kStreamMinRate * int64_t{elapsed};
}

bool ProxyTunnel_AppendRequest(const char* host, int port, CByteBuffer* buffer) {
    if (!host || !*host || !buffer || Str_Len(host) > kHttpMaxAuthority) return false;
    // The origin goes into the request line and "Host": a line break or a
    // space there would let the address write lines of its own.
    for (const char* at = host; *at; ++at)
        if (*at == '\r' || *at == '\n' || *at == ' ') return false;
    char line[kHttpMaxAuthority * 2 + 96];
    Str_NFormat(line, sizeof line, "CONNECT %s:%d HTTP/1.1\r\nHost: %s:%d\r\n\r\n", host, port,
                host, port);
    return buffer->AppendString(line) >= 0;
}

int ProxyTunnel_ReadAnswer(const uint8_t* data, int64_t length, int* status) {
    if (status) *status = 0;
    const auto* bytes = reinterpret_cast<const char*>(data);
    int64_t end = -1;
    for (int64_t i = 0; bytes && i + 3 < length && end < 0; ++i)
        if (Str_NCmp(bytes + i, "\r\n\r\n", 4) == 0) end = i + 4;
    if (end < 0) return length >= kHttpMaxHeadBytes ? kTunnelAnswerRefused : kTunnelAnswerMore;
    // "HTTP/1.x NNN ...": only a 2xx opens the tunnel.
    int code = 0;
    if (length >= 12 && Str_NCmp(bytes, "HTTP/1.", 7) == 0 && bytes[8] == ' ') {
        for (int i = 9; i < 12 && bytes[i] >= '0' && bytes[i] <= '9'; ++i)
            code = code * 10 + (bytes[i] - '0');
    }
    if (status) *status = code;
    // Bytes after the answer would come from the proxy, not from the origin.
    return code >= 200 && code <= 299 && end == length ? kTunnelAnswerOpen : kTunnelAnswerRefused;
}

CHttpConnection::~CHttpConnection() { Reset(); }

void CHttpConnection::Reset() {
    m_vessel = nullptr;
    if (m_socketIndex >= 0) Socket_Close(m_socketSet, m_socketIndex);
    m_socketIndex = -1;
    m_state = kConnectionFree;
    m_timeOut = kConnectionTimeOutMs;
    m_socketSet = nullptr;
    m_sendCount = 0;
    m_port = 0;
    m_moreFile = 0;
    m_secure = 0;
    m_tunnel = kTunnelNone;
    DropSent();
    m_receiveBuffer.Reset();
    m_host = static_cast<char*>(Mem_Free(m_host));
}

int CHttpConnection::Connect(const char* host, int64_t port, int secure, const char* proxyHost,
                             int64_t proxyPort) {
    if (!host || m_socketIndex < 0 || port < 1 || port > 65535) return 0;
    bool viaProxy = proxyHost && proxyPort > 0;
    // A plain slot through the proxy belongs to the proxy, not the origin.
    bool proxySlot = viaProxy && !secure;
    Mem_Free(m_host);
    m_host = Str_Dup(proxySlot ? proxyHost : host);
    m_port = proxySlot ? proxyPort : port;
    m_secure = secure ? 1 : 0;
    m_tunnel = viaProxy && secure ? kTunnelRequested : kTunnelNone;
    if (!m_host) return 0;
    const char* peer = viaProxy ? proxyHost : host;
    int64_t peerPort = viaProxy ? proxyPort : port;
    if (peerPort > 65535) return 0;
    if (!Socket_Connect(m_socketSet, m_socketIndex, peer, static_cast<int>(peerPort))) return 0;
    // Direct: TLS from the first byte. Through a tunnel it starts once the
    // proxy has said yes.
    if (secure && !viaProxy) return Socket_StartTls(m_socketSet, m_socketIndex, host);
    return 1;
}

void CHttpConnection::DropSent() {
    if (m_sendCharge.Bytes() > 0)
        m_buffer.Release();
    else
        m_buffer.Reset();
    m_sendCharge.Return();
}

int CHttpConnection::Attach(CHttpVessel* vessel) {
    if (!vessel) return 0;
    m_vessel = vessel;
    DropSent();
    m_receiveBuffer.Reset();
    m_moreFile = 0;
    m_timeOut = vessel->m_timeOut > 0 ? static_cast<int32_t>(vessel->m_timeOut)
                                      : kConnectionTimeOutMs;
    m_state = kConnectionBusy;
    vessel->m_state = kVesselSendingHead;
    // A new exchange: nothing of an earlier answer may count for this one.
    vessel->m_status = 0;
    vessel->m_announcedLength = 0;
    vessel->m_setCookies.Reset();
    vessel->m_headScanned = 0;
    m_firstByteTick = 0;
    m_answerBytes = 0;
    m_windowTick = 0;
    m_windowBytes = 0;
    m_deadline = Sys_GetTickMs() + static_cast<uint32_t>(m_timeOut);
    return 1;
}

int CHttpConnection::SendPending() {
    if (m_socketIndex < 0) return kSendError;
    if (!m_vessel) return kSendWait;
    if (m_tunnel == kTunnelRequested || m_tunnel == kTunnelAwaiting) return SendTunnelRequest();
    // The next piece is built only once the previous one is out, so a slow
    // socket never makes a file body pile up in memory.
    if (m_buffer.GetLength() == 0) {
        // The request goes out with a copy of the vessel's body: charged to
        // its application before it is made, and a copy that does not fit
        // fails the request.
        const int64_t state = m_vessel->m_state;
        if ((state == kVesselReady || state == kVesselSendingHead) &&
            m_vessel->m_body.GetLength() > 0 &&
            !m_vessel->m_bodyFile) {
            const int32_t app = m_vessel->m_owner ? m_vessel->m_owner->m_charge.App() : -1;
            if (!m_sendCharge.SetFor(app, static_cast<uint64_t>(m_vessel->m_body.GetLength()))) {
                Sys_Log(kLogError,
                        "HTTP: a request body of %lld bytes does not fit in the application's "
                        "memory",
                        static_cast<long long>(m_vessel->m_body.GetLength()));
                return kSendError;
            }
        }
        int built = CHttpClient::BuildRequest(m_vessel, &m_buffer);
        if (built < 0) return kSendError;
        m_moreFile = built == kSendMoreFile ? 1 : 0;
    }
    if (m_buffer.GetLength() == 0) return kSendWait;
    int64_t sent = Socket_Send(m_socketSet, m_socketIndex, m_buffer.GetData(), m_buffer.GetLength());
    if (sent < 0) return kSendError;
    if (sent == 0) return kSendWait;
    m_deadline = Sys_GetTickMs() + static_cast<uint32_t>(m_timeOut);
    m_buffer.Erase(0, sent);
    // The rest goes when the socket set reports the socket writable again.
    if (m_buffer.GetLength() > 0) return kSendWait;
    if (m_sendCharge.Bytes() > 0) DropSent();
    ++m_sendCount;
    return m_moreFile ? kSendMoreFile : kSendDone;
}

int CHttpConnection::Receive() {
    if (m_socketIndex < 0) return kParseMalformed;
    if (m_tunnel == kTunnelRequested) return kParseMalformed;  // the proxy spoke first
    int64_t readBytes = 0;
    bool failed = false;
    const int64_t limit = Streams(m_vessel) ? kStreamReceiveLimit : kReceiveLimit;
    while (m_receiveBuffer.GetLength() < limit && readBytes < kReceivePassBytes) {
        int64_t size = m_receiveBuffer.GetFreeSpace();
        if (size <= 0) size = kReceiveBlock;
        uint8_t* tail = m_receiveBuffer.ReserveTail(size);
        if (!tail) return kParseMalformed;
        int64_t got = Socket_Recv(m_socketSet, m_socketIndex, tail, size);
        if (got < 0) {
            failed = true;
            break;
        }
        if (got == 0) break;
        m_receiveBuffer.SetLength(m_receiveBuffer.GetLength() + got);
        readBytes += got;
    }
    // The deadline is the time-out after the last byte; an answer held in
    // memory is also held to its rate and cap (Overdue), so a server that
    // drips bytes cannot keep it alive for ever while a slow but steady
    // one finishes. A body handed out in blocks (downloads) has no cap but
    // is held to its rate window by window.
    if (readBytes > 0) {
        uint32_t now = Sys_GetTickMs();
        m_deadline = now + static_cast<uint32_t>(m_timeOut);
        if (m_vessel) {
            if (m_answerBytes == 0) m_firstByteTick = m_windowTick = now;
            m_answerBytes += readBytes;
            // A window that is over and kept the rate gives way to the next
            // (one that did not is ended by Overdue).
            if (now - m_windowTick >= kStreamRateWindowMs &&
                !Stream_TooSlow(m_windowTick, m_windowBytes, now)) {
                m_windowTick = now;
                m_windowBytes = 0;
            }
            m_windowBytes += readBytes;
        }
    }
    if (failed) {
        // The bytes read before the error arrived whole (inside TLS: whole
        // records): they are parsed into the answer, so a body written out
        // while it arrives keeps them, and the answer still fails.
        if (m_vessel && m_tunnel != kTunnelAwaiting && m_receiveBuffer.GetLength() > 0)
            CHttpClient::ParseResponse(m_vessel, &m_receiveBuffer);
        return kParseMalformed;
    }
    if (m_tunnel == kTunnelAwaiting) return ReadTunnelAnswer();
    if (m_receiveBuffer.GetLength() == 0) return 0;
    if (!m_vessel) {
        // Nothing was asked on an idle kept-alive connection.
        m_receiveBuffer.Reset();
        return 0;
    }
    return CHttpClient::ParseResponse(m_vessel, &m_receiveBuffer);
}

bool CHttpConnection::Overdue(uint32_t now) const {
    if (static_cast<int32_t>(m_deadline - now) < 0) return true;
    // Only the answer is held to a rate and a cap: a request body (an
    // upload) may take as long as it keeps going out.
    if (m_state != kConnectionBusy || !m_vessel || m_answerBytes == 0) return false;
    if (Streams(m_vessel)) return Stream_TooSlow(m_windowTick, m_windowBytes, now);
    uint32_t elapsed = now - m_firstByteTick;
    if (elapsed >= kAnswerCapMs) return true;
    return elapsed >= static_cast<uint32_t>(m_timeOut) &&
           m_answerBytes * 1000 < kAnswerMinRate * static_cast<int64_t>(elapsed);
}

int CHttpConnection::HasUnsentRequest() const {
    return m_buffer.GetLength() > 0 || (m_vessel && m_vessel->m_bodyFile) ? 1 : 0;
}

int CHttpConnection::SendTunnelRequest() {
    if (m_tunnel == kTunnelAwaiting) return kSendWait;
    if (m_buffer.GetLength() == 0 &&
        !ProxyTunnel_AppendRequest(m_host, static_cast<int>(m_port), &m_buffer))
        return kSendError;
    int64_t sent =
        Socket_Send(m_socketSet, m_socketIndex, m_buffer.GetData(), m_buffer.GetLength());
    if (sent < 0) return kSendError;
    m_buffer.Erase(0, sent);
    if (m_buffer.GetLength() == 0) m_tunnel = kTunnelAwaiting;
    return kSendWait;
}

int CHttpConnection::ReadTunnelAnswer() {
    int status = 0;
    int answer =
        ProxyTunnel_ReadAnswer(m_receiveBuffer.GetData(), m_receiveBuffer.GetLength(), &status);
    if (answer == kTunnelAnswerMore) return 0;
    if (answer == kTunnelAnswerRefused) {
        Sys_Log(kLogError, "proxy refused the tunnel to %s:%d (status %d)", m_host,
                static_cast<int>(m_port), status);
        return kParseMalformed;
    }
    m_receiveBuffer.Reset();
    m_tunnel = kTunnelOpen;
    return Socket_StartTls(m_socketSet, m_socketIndex, m_host) ? 0 : kParseMalformed;
}
