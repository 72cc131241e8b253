// The HTTP client's side of the worker thread: socket events, the pass that
// ends every turn of the worker's loop (it starts requests and sweeps
// deadlines), connection choice and the end of a response.
#include <string>

#include "network/http/http_client.h"
#include "network/pipe/base_cmd.h"
#include "platform/base/mem.h"
#include "platform/net/socket_set.h"
#include "platform/text/str.h"
#include "platform/threads/lock.h"
#include "platform/time/clock.h"

namespace {
// Marks a gzip body for the file container reader, which inflates it.
const uint8_t kGzipTrailer[4] = {0x50, 0x4B, 0x09, 0x0A};

// Whether the vessel's answer still has somewhere to go (its owner's say,
// by the request's ticket). A vessel without owner is nobody's to drop.
bool Wanted(const CHttpVessel* vessel) {
    return !vessel || !vessel->m_owner || vessel->m_owner->WantsAnswer(vessel->m_ticket);
}

// Whether two requests go to one origin (http_origin.h).
bool SameOrigin(const CHttpVessel* a, const CHttpVessel* b) {
    return a->m_host && b->m_host && a->m_port == b->m_port && a->m_secure == b->m_secure &&
           Str_ICmp(a->m_host, b->m_host) == 0;
}
}  // namespace

void CHttpClient::OnSocketEvent(SocketSet*, int index, int type) {
    CLock hold(m_lock);
    switch (type) {
    case kSocketEventConnected: OnConnected(index); break;
    case kSocketEventClosed: OnClosed(index); break;
    case kSocketEventData: OnData(index); break;
    case kSocketEventWritable: OnWritable(index); break;
    case kSocketEventIdle: Send(); break;
    default: break;
    }
}

CHttpConnection* CHttpClient::ConnectionOf(int index) {
    if (index < 0) return nullptr;
    for (CHttpConnection& connection : m_connections)
        if (connection.m_socketIndex == index) return &connection;
    return nullptr;
}

void CHttpClient::OnConnected(int index) {
    CHttpConnection* connection = ConnectionOf(index);
    if (!connection) return;
    if (connection->m_state == kConnectionBusy)
        connection->m_deadline = Sys_GetTickMs() + static_cast<uint32_t>(connection->m_timeOut);
    else
        connection->Reset();
}

void CHttpClient::OnWritable(int index) {
    if (CHttpConnection* connection = ConnectionOf(index)) DrainWritable(connection);
}

void CHttpClient::DrainWritable(CHttpConnection* connection) {
    int result;
    do {
        result = connection->SendPending();
    } while (result == kSendMoreFile);
    if (result == kSendError) FailConnection(connection, kHttpEventError);
}

void CHttpClient::FailConnection(CHttpConnection* connection, int type) {
    CHttpVessel* vessel = connection->m_vessel;
    connection->Reset();
    if (vessel) Report(vessel, type);
}

void CHttpClient::EndConnection(CHttpConnection* connection, int failType) {
    CHttpVessel* vessel = connection->m_vessel;
    connection->Reset();
    if (!vessel) return;
    // A body read until the close is whole only when the peer closed; cut
    // off by the deadline it is a time-out. A redirect needs only its head.
    bool readToClose = failType != kHttpEventTimeOut && vessel->m_state == kVesselReadUntilClose &&
                       (vessel->m_body.GetLength() > 0 || vessel->m_deliveredCount > 0);
    if (readToClose || vessel->m_status == 302) {
        vessel->m_state = kVesselComplete;
        OnResponseDone(vessel);
    } else {
        Report(vessel, failType);
    }
}

void CHttpClient::OnData(int index) {
    CHttpConnection* connection = ConnectionOf(index);
    if (!connection) return;
    // An answer its owner no longer waits for is not read: the connection
    // goes with it.
    if (!Wanted(connection->m_vessel)) {
        FailConnection(connection, kHttpEventError);
        return;
    }
    int result = connection->Receive();
    CHttpVessel* vessel = connection->m_vessel;
    if (result == kParseMore) {
        CBaseCmd* owner = vessel ? vessel->m_owner : nullptr;
        // Every kind of body goes out in blocks: counted, chunked or read
        // until the close.
        bool bodyState =
            vessel && (vessel->m_state == kVesselCounted || vessel->m_state == kVesselChunked ||
                       vessel->m_state == kVesselReadUntilClose);
        if (!owner || owner->m_kind != kCmdUserDownload || !bodyState ||
            vessel->m_body.GetLength() <= kHttpPartialBlock)
            return;
        // The download writes the block out; its answer is its task's state.
        if (m_callback) m_callback(this, m_user, vessel, kHttpEventPartial);
        if (connection->m_vessel == vessel && !Wanted(vessel))
            FailConnection(connection, kHttpEventError);
    } else if (result == kParseDone) {
        if (!vessel) return;
        // Kept only when the server says so, nothing of the request is
        // still to go out (an early answer to an upload ends the connection)
        // and nothing came after the response (bytes that belong to no
        // request of ours).
        if (vessel->HasHeaderValue("Connection", "Keep-Alive") && !connection->HasUnsentRequest() &&
            connection->m_receiveBuffer.GetLength() == 0) {
            connection->m_vessel = nullptr;
            connection->m_timeOut = kKeepAliveTimeOutMs;
            connection->m_deadline = Sys_GetTickMs() + static_cast<uint32_t>(kKeepAliveTimeOutMs);
            if (connection->m_state == kConnectionBusy) connection->m_state = kConnectionIdle;
        } else {
            connection->Reset();
        }
        OnResponseDone(vessel);
    } else if (result == kParseMalformed) {
        FailConnection(connection, kHttpEventError);
    }
}

void CHttpClient::OnClosed(int index) {
    CHttpConnection* connection = ConnectionOf(index);
    if (!connection) return;
    if (connection->m_state != kConnectionBusy)
        connection->Reset();
    else
        EndConnection(connection, kHttpEventError);
}

void CHttpClient::Send() {
    if (m_callback) m_callback(this, m_user, nullptr, kHttpEventSchedule);
    StartReadyVessels();
    SweepDeadlines();
    // The next pass comes no later than the nearest deadline.
    uint32_t now = Sys_GetTickMs();
    int64_t wait = kSocketPassMs;
    for (const CHttpConnection& connection : m_connections) {
        if (connection.m_state != kConnectionIdle && connection.m_state != kConnectionBusy)
            continue;
        int64_t left = static_cast<int32_t>(connection.m_deadline - now) + 1;
        if (left < wait) wait = left;
    }
    SocketSet_SetWaitLimit(m_socketSet, static_cast<int>(wait));
}

void CHttpClient::StartReadyVessels() {
    // Oldest first (lower number on a tie), as long as connections are to be
    // had; a vessel that failed and was re-armed waits for the next pass.
    // An origin that has a slot busy leaves kHttpKeptFree free, whether or
    // not another origin's request waits yet: a server that keeps its
    // answers back (a head and then nothing, until the time-out) would
    // otherwise fill every slot left before another server's request came,
    // and hold it behind them. A request asked again after its time-out
    // waits here like any other.
    bool tried[kHttpVessels] = {};
    for (int round = 0; round < kHttpVessels; ++round) {
        int ready = -1;
        for (int i = 0; i < kHttpVessels; ++i) {
            if (tried[i] || m_vessels[i].m_state != kVesselReady) continue;
            if (ready < 0 || m_vessels[i].m_timeStamp < m_vessels[ready].m_timeStamp) ready = i;
        }
        if (ready < 0) return;
        tried[ready] = true;
        CHttpVessel* vessel = &m_vessels[ready];
        // A request whose owner no longer waits for its answer, or no
        // longer wants it sent, is not sent.
        if (!Wanted(vessel) || (vessel->m_owner && !vessel->m_owner->MaySend())) {
            Report(vessel, kHttpEventError);
            continue;
        }
        // It waits for one of its origin's slots; another origin's ready
        // request, though younger, goes first.
        if (AtSlotShare(vessel)) continue;
        CHttpConnection* connection =
            FindConnection(vessel->m_host, vessel->m_port, vessel->m_secure);
        if (!connection) return;  // every slot is busy
        if (connection->m_socketIndex >= 0)
            StartOnConnection(vessel, connection);
        else
            Report(vessel, kHttpEventError);
    }
}

bool CHttpClient::AtSlotShare(const CHttpVessel* vessel) const {
    int own = 0, free = 0;
    for (const CHttpConnection& connection : m_connections) {
        if (connection.m_state != kConnectionBusy)
            ++free;
        else if (connection.m_vessel && SameOrigin(connection.m_vessel, vessel))
            ++own;
    }
    return own >= kHttpOriginShare || (own > 0 && free <= kHttpKeptFree);
}

void CHttpClient::StartOnConnection(CHttpVessel* vessel, CHttpConnection* connection) {
    vessel->SetHeader("Connection", "Keep-Alive");
    // Cookies a server marked Secure go out only inside TLS.
    if (char* cookies = m_cookies.JoinCookies(vessel->m_host, vessel->m_secure ? 1 : 0)) {
        if (*cookies) vessel->SetHeader("Cookie", cookies);
        Mem_Free(cookies);
    }
    m_cookies.Lock();
    const char* sessionId = m_cookies.GetSessionId(vessel->m_host);
    if (sessionId && *sessionId) vessel->SetHeader("sessionId", sessionId);
    const char* npSessionId = m_cookies.GetNpSessionId(vessel->m_host);
    if (npSessionId && *npSessionId) vessel->SetHeader("np_sessionId", npSessionId);
    m_cookies.Unlock();

    bool wasIdle = connection->m_state == kConnectionIdle;
    connection->Attach(vessel);
    // A fresh connection sends once its connect completes.
    if (wasIdle) DrainWritable(connection);
}

void CHttpClient::SweepDeadlines() {
    uint32_t now = Sys_GetTickMs();
    for (int slot = kHttpConnections - 1; slot >= 0; --slot) {
        CHttpConnection& connection = m_connections[slot];
        if (connection.m_state != kConnectionIdle && connection.m_state != kConnectionBusy) continue;
        // An answer its owner stopped waiting for (a paused or removed
        // download) ends with its connection at once, not when its peer
        // next sends or its time runs out: its slot is free for others.
        if (connection.m_state == kConnectionBusy && !Wanted(connection.m_vessel))
            FailConnection(&connection, kHttpEventError);
        else if (connection.Overdue(now))
            EndConnection(&connection, kHttpEventTimeOut);
    }
}

CHttpConnection* CHttpClient::FindConnection(const char* host, int64_t port, int64_t secure) {
    if (!host) return nullptr;
    char* proxyHost;
    int proxyPort;
    {
        CLock hold(Sys_GetMutex(6));
        proxyHost = m_proxyHost ? Str_Dup(m_proxyHost) : nullptr;
        proxyPort = m_proxyPort;
    }
    MemPtr<char> proxyOwner(proxyHost);

    CHttpConnection* chosen = nullptr;
    for (CHttpConnection& connection : m_connections) {
        if (connection.m_state != kConnectionIdle) continue;
        // A secure slot is bound to its origin (directly or by its tunnel);
        // a plain one through the proxy serves any address.
        if (connection.m_secure != (secure ? 1 : 0)) continue;
        bool matches = (proxyHost && !secure) ||
                       (connection.m_host && Str_ICmp(connection.m_host, host) == 0 &&
                        connection.m_port == port);
        if (matches && (!chosen || connection.m_sendCount < chosen->m_sendCount)) chosen = &connection;
    }
    if (chosen) return chosen;

    for (int slot = kHttpConnections - 1; slot >= 0 && !chosen; --slot)
        if (m_connections[slot].m_state == kConnectionFree) chosen = &m_connections[slot];
    for (int slot = kHttpConnections - 1; slot >= 0 && !chosen; --slot)
        if (m_connections[slot].m_state == kConnectionIdle) chosen = &m_connections[slot];
    if (!chosen) return nullptr;

    chosen->Reset();
    chosen->m_socketSet = m_socketSet;
    chosen->m_socketIndex = Socket_Open(m_socketSet);
    bool viaProxy = proxyHost && proxyPort;
    if (!chosen->Connect(host, port, secure ? 1 : 0, viaProxy ? proxyHost : nullptr, proxyPort))
        chosen->Reset();
    return chosen;
}

void CHttpClient::OnResponseDone(CHttpVessel* vessel) {
    if (!vessel) return;
    // Whether the answer came inside TLS: one over plain HTTP may not touch
    // what TLS answers keep.
    const int secure = vessel->m_secure ? 1 : 0;
    // Every Set-Cookie of the head, in order (the header table keeps only
    // the last of them).
    const uint8_t* cookies = vessel->m_setCookies.GetData();
    for (int64_t at = 0, n = vessel->m_setCookies.GetLength(); at < n;) {
        int64_t end = at;
        while (end < n && cookies[end] != '\n') ++end;
        std::string value(reinterpret_cast<const char*>(cookies) + at,
                          static_cast<size_t>(end - at));
        m_cookies.AddFromHeader(vessel->m_host, value.c_str(), secure);
        at = end + 1;
    }
    if (const char* sessionId = vessel->GetHeader("sessionId"))
        m_cookies.SetSessionId(vessel->m_host, sessionId, secure);
    if (const char* npSessionId = vessel->GetHeader("np_sessionId"))
        m_cookies.SetNpSessionId(vessel->m_host, npSessionId, secure);
    // The body stays compressed; an empty one gets no mark, so it stays empty.
    if (vessel->HasHeaderValue("Content-Encoding", "gzip") && vessel->m_body.GetLength() > 0)
        vessel->m_body.Append(kGzipTrailer, sizeof kGzipTrailer);
    Report(vessel, kHttpEventDone);
}
