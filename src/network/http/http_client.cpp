#include "network/http/http_client.h"

#include "network/http/http_header_table.h"
#include "platform/base/mem.h"
#include "platform/net/socket_set.h"
#include "platform/text/str.h"
#include "platform/threads/lock.h"
#include "platform/time/clock.h"

namespace {
// Global lock 6: the global header table and the proxy.
Mutex* HeaderLock() { return Sys_GetMutex(6); }
}  // namespace

CHttpClient::CHttpClient() : m_lock(Mutex_Create()) {}

CHttpClient::~CHttpClient() {
    // The worker stops first (no lock held: its current event may need one);
    // freeing the set closes every socket, so the slots only forget theirs.
    SocketSet* set = m_socketSet;
    m_socketSet = nullptr;
    if (set) SocketSet_Free(set);
    for (CHttpConnection& connection : m_connections) {
        connection.m_socketSet = nullptr;
        connection.m_socketIndex = -1;
        connection.Reset();
    }
    HeaderTable_Clear(&m_globalHeaders);
    m_proxyHost = static_cast<char*>(Mem_Free(m_proxyHost));
    if (m_lock) {
        Mutex_Destroy(m_lock);
        Mem_Free(m_lock);
    }
}

int CHttpClient::SetCallback(HttpClientCallback callback, void* user) {
    m_callback = callback;
    m_user = user;
    {
        CLock hold(HeaderLock());
        m_proxyPort = 0;
    }
    if (!m_socketSet) m_socketSet = SocketSet_Create();
    if (!m_socketSet) return 0;
    SocketSet_Callback(m_socketSet, SocketEventThunk, this);
    return 1;
}

void CHttpClient::SocketEventThunk(SocketSet* set, int index, int type, int64_t, void* user) {
    static_cast<CHttpClient*>(user)->OnSocketEvent(set, index, type);
}

CHttpVessel* CHttpClient::AcquireVessel(const char* address, int64_t defaultTimeOut) {
    CHttpVessel* chosen = nullptr;
    for (CHttpVessel& vessel : m_vessels) {
        if (vessel.m_state != kVesselFree) continue;
        if (!chosen || vessel.m_timeStamp < chosen->m_timeStamp) chosen = &vessel;
    }
    if (!chosen) return nullptr;
    // A vessel acquired before and never sent must not carry its old
    // owner's headers to another address.
    chosen->ClearHeaders();
    int viaProxy;
    {
        CLock hold(HeaderLock());
        viaProxy = m_proxyHost ? 1 : 0;
    }
    if (chosen->ParseUrl(address, viaProxy) != 0) return nullptr;
    chosen->m_timeOut = defaultTimeOut;
    CopyGlobalHeaders(chosen);
    return chosen;
}

void CHttpClient::RearmVessel(CHttpVessel* vessel) {
    if (!vessel) return;
    vessel->m_timeStamp = Sys_GetTickMs();
    vessel->m_state = kVesselReady;
    vessel->ClearHeaders();
    if (vessel->m_host) {
        if (vessel->m_port == 80) {
            vessel->SetHeader("Host", vessel->m_host);
        } else {
            char host[kHttpMaxAuthority + 32];
            Str_NFormat(host, sizeof host, "%s:%d", vessel->m_host, static_cast<int>(vessel->m_port));
            vessel->SetHeader("Host", host);
        }
    }
    CopyGlobalHeaders(vessel);
}

void CHttpClient::CopyGlobalHeaders(CHttpVessel* vessel) {
    CLock hold(HeaderLock());
    HeaderTable_CopyTo(m_globalHeaders, vessel);
}

int CHttpClient::SetGlobalHeader(const char* name, const char* value) {
    CLock hold(HeaderLock());
    return HeaderTable_Set(&m_globalHeaders, name, value);
}

void CHttpClient::RemoveGlobalHeader(const char* name) {
    CLock hold(HeaderLock());
    HeaderTable_Remove(m_globalHeaders, name);
}

void CHttpClient::ClearGlobalHeaders() {
    CLock hold(HeaderLock());
    HeaderTable_Clear(&m_globalHeaders);
}

void CHttpClient::SetUserAgentAndProxy(const char* agent, const char* proxy, int port) {
    CLock hold(HeaderLock());
    m_proxyHost = static_cast<char*>(Mem_Free(m_proxyHost));
    HeaderTable_Set(&m_globalHeaders, "User-Agent", agent);
    m_proxyHost = Proxy_ParseAddress(proxy, port, &m_proxyPort);
}

int CHttpClient::SetExtraCaFile(const char* path) { return SocketSet_SetExtraCaFile(path); }

const char* CHttpClient::GetProxyHost() const {
    CLock hold(HeaderLock());
    return m_proxyHost;
}

int CHttpClient::GetProxyPort() const {
    CLock hold(HeaderLock());
    return m_proxyPort;
}

void CHttpClient::AbortAll() {
    CLock hold(m_lock);
    for (CHttpConnection& connection : m_connections) connection.Reset();
    for (CHttpVessel& vessel : m_vessels)
        if (vessel.m_state != kVesselFree && vessel.m_state != kVesselComplete)
            Report(&vessel, kHttpEventError);
}

void CHttpClient::Report(CHttpVessel* vessel, int type) {
    int mayReset = m_callback ? m_callback(this, m_user, vessel, type) : 1;
    if (mayReset && vessel) vessel->Reset();
}

CHttpVessel* CHttpClient::GetVessel(int number) {
    return number >= 0 && number < kHttpVessels ? &m_vessels[number] : nullptr;
}

const CHttpConnection* CHttpClient::GetConnection(int slot) const {
    return slot >= 0 && slot < kHttpConnections ? &m_connections[slot] : nullptr;
}
