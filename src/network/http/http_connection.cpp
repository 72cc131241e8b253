#include "network/http/http_connection.h"

#include "network/http/http_client.h"
#include "network/http/http_vessel.h"
#include "network/pipe/base_cmd.h"
#include "platform/base/mem.h"
#include "platform/net/socket_set.h"
#include "platform/text/str.h"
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

bool StreamsBody(const CHttpVessel* vessel) {
    return vessel && vessel->m_owner &&
           (vessel->m_owner->m_kind == kCmdUserDownload ||
            vessel->m_owner->m_kind == kCmdSegmentConnection);
}
}  // namespace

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
    m_buffer.Reset();
    m_receiveBuffer.Reset();
    m_host = static_cast<char*>(Mem_Free(m_host));
}

int CHttpConnection::Connect(const char* host, int64_t port) {
    if (!host || m_socketIndex < 0 || port < 1 || port > 65535) return 0;
    Mem_Free(m_host);
    m_host = Str_Dup(host);
    m_port = port;
    if (!m_host) return 0;
    return Socket_Connect(m_socketSet, m_socketIndex, host, static_cast<int>(port));
}

int CHttpConnection::Attach(CHttpVessel* vessel) {
    if (!vessel) return 0;
    m_vessel = vessel;
    m_buffer.Reset();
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
    m_deadline = Sys_GetTickMs() + static_cast<uint32_t>(m_timeOut);
    return 1;
}

int CHttpConnection::SendPending() {
    if (m_socketIndex < 0) return kSendError;
    if (!m_vessel) return kSendWait;
    // The next piece is built only once the previous one is out, so a slow
    // socket never makes a file body pile up in memory.
    if (m_buffer.GetLength() == 0) {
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
    ++m_sendCount;
    return m_moreFile ? kSendMoreFile : kSendDone;
}

int CHttpConnection::Receive() {
    if (m_socketIndex < 0) return kParseMalformed;
    bool readSomething = false;
    int64_t limit = StreamsBody(m_vessel) ? kStreamReceiveLimit : kReceiveLimit;
    while (m_receiveBuffer.GetLength() < limit) {
        int64_t size = m_receiveBuffer.GetFreeSpace();
        if (size <= 0) size = kReceiveBlock;
        uint8_t* tail = m_receiveBuffer.ReserveTail(size);
        if (!tail) return kParseMalformed;
        int64_t got = Socket_Recv(m_socketSet, m_socketIndex, tail, size);
        if (got < 0) return kParseMalformed;
        if (got == 0) break;
        m_receiveBuffer.SetLength(m_receiveBuffer.GetLength() + got);
        readSomething = true;
    }
    // Reading does not move the deadline of a request whose body is held in
    // memory: a server that drips bytes cannot keep it alive for ever. A
    // body handed out in blocks (downloads) may take as long as it keeps
    // arriving.
    if (readSomething && m_vessel && m_vessel->m_owner &&
        (m_vessel->m_owner->m_kind == kCmdUserDownload ||
         m_vessel->m_owner->m_kind == kCmdSegmentConnection))
        m_deadline = Sys_GetTickMs() + static_cast<uint32_t>(m_timeOut);
    if (m_receiveBuffer.GetLength() == 0) return 0;
    if (!m_vessel) {
        // Nothing was asked on an idle kept-alive connection.
        m_receiveBuffer.Reset();
        return 0;
    }
    return CHttpClient::ParseResponse(m_vessel, &m_receiveBuffer);
}

int CHttpConnection::HasUnsentRequest() const {
    return m_buffer.GetLength() > 0 || (m_vessel && m_vessel->m_bodyFile) ? 1 : 0;
}
