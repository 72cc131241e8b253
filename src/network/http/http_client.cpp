/*
 * Holds fixed arrays of connections and vessels, the engine-wide header table, a linked list of
 * per-application tables and the proxy. Header and proxy state is guarded by global lock 6, while
 * socket events and AbortAll run under m_lock. A vessel is acquired only when the origin rule
 * allows; its old headers are cleared, its address is parsed, and then the engine's headers and
 * its application's are copied in. RearmVessel rebuilds that same set after a Host header. Report
 * passes each event to the owner's callback and resets the vessel only when the callback answers
 * non-zero.
 */
#include "network/http/http_client.h"

#include <new>

#include "graphics/core/app_ledger.h"
#include "network/http/http_header_table.h"
#include "platform/base/mem.h"
#include "platform/net/socket_set.h"
#include "platform/text/str.h"
#include "platform/threads/lock.h"
#include "platform/time/clock.h"

namespace {
// Global lock 6: the global header tables and the proxy.
Mutex* HeaderLock() { return Sys_GetMutex(6); }

// These are the bytes one pair takes as two terminated strings. For example, name "Accept" and
// value "x" count 6+1 plus 1+1, which is 9.
uint64_t PairBytes(const char* name, const char* value) {
    return static_cast<uint64_t>(Str_Len(name)) + 1 + static_cast<uint64_t>(Str_Len(value)) + 1;
}
}  // namespace

// One application's table: what its names and values take, and the charge
// of them and the table to it (which also keeps its ledger slot its own
// while it has headers here).
struct CHttpClient::AppHeaders {
    int32_t app = -1;
    char** table = nullptr;
    // This is the sum of PairBytes over the table's pairs; the application's charge is the table's
    // slot array plus this sum.
    uint64_t bytes = 0;
    AppCharge charge;
    AppHeaders* next = nullptr;
};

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
    ClearGlobalHeaders();
    m_proxyHost = static_cast<char*>(Mem_Free(m_proxyHost));
    if (m_lock) {
        Mutex_Destroy(m_lock);
        // The mutex's own memory is released separately, after Mutex_Destroy.
        Mem_Free(m_lock);
    }
}

int CHttpClient::SetCallback(HttpClientCallback callback, void* user) {
    m_callback = callback;
    m_user = user;
    {
        CLock hold(HeaderLock());
        // Setting the callback drops any proxy port stored before, under the same lock that the
        // proxy setters use.
        m_proxyPort = 0;
    }
    // An existing set is reused, so a second call only replaces the callback and the user data.
    if (!m_socketSet) m_socketSet = SocketSet_Create();
    if (!m_socketSet) return 0;
    SocketSet_Callback(m_socketSet, SocketEventThunk, this);
    return 1;
}

void CHttpClient::SocketEventThunk(SocketSet* set, int index, int type, int64_t, void* user) {
    static_cast<CHttpClient*>(user)->OnSocketEvent(set, index, type);
}

CHttpVessel* CHttpClient::AcquireVessel(const char* address, int64_t defaultTimeOut,
                                        int32_t app) {
    // An origin that holds records leaves kHttpKeptFree free: a request of
    // another server, whenever it comes, finds one.
    HttpOrigin origin;
    // An address that does not parse as an origin skips the record rule here; ParseUrl then
    // accepts or refuses it.
    if (HttpOrigin_Parse(address, &origin) && !MayTakeRecord(origin)) return nullptr;
    CHttpVessel* chosen = nullptr;
    for (CHttpVessel& vessel : m_vessels) {
        if (vessel.m_state != kVesselFree) continue;
        // Strict less-than keeps the earlier vessel when timestamps tie, which is the lower
        // number.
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
    // On a refused address the vessel has been cleared but is still free, so nothing stays held.
    if (chosen->ParseUrl(address, viaProxy) != 0) return nullptr;
    chosen->m_timeOut = defaultTimeOut;
    chosen->m_app = app;
    CopyGlobalHeaders(chosen);
    return chosen;
}

void CHttpClient::RearmVessel(CHttpVessel* vessel) {
    if (!vessel) return;
    vessel->m_timeStamp = Sys_GetTickMs();
    vessel->m_state = kVesselReady;
    vessel->ClearHeaders();
    if (vessel->m_host) {
        // Port 80 is left out of Host. Any other port is written as host:port; host "a" with port
        // 8080 gives "a:8080".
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
    // The application's headers are copied after the engine's, so a name present in both ends with
    // the application's value.
    if (const AppHeaders* own = vessel->m_app >= 0 ? FindAppHeaders(vessel->m_app) : nullptr)
        HeaderTable_CopyTo(own->table, vessel);
}

CHttpClient::AppHeaders* CHttpClient::FindAppHeaders(int32_t app) const {
    for (AppHeaders* a = m_appHeaders; a; a = a->next)
        if (a->app == app) return a;
    return nullptr;
}

int CHttpClient::SetAppGlobalHeader(int32_t app, const char* name, const char* value) {
    if (app < 0 || !name || !*name || !value || !*value) return 0;
    MemNoCharge counted;  // in the table's charge
    CLock hold(HeaderLock());
    AppHeaders* own = FindAppHeaders(app);
    // This is the charge for the table's slot array: 20 name pointers plus 20 value pointers.
    const uint64_t tableBytes = 2 * kGlobalHeaderSlots * sizeof(char*);
    if (!own) {
        own = new (std::nothrow) AppHeaders();
        if (!own) return 0;
        own->app = app;
        own->table = HeaderTable_New();
        // A new node is linked into the list only after both its table and its first charge
        // succeed. If either fails, both are undone.
        if (!own->table || !own->charge.SetFor(app, tableBytes)) {
            Mem_Free(own->table);
            delete own;
            return 0;
        }
        own->next = m_appHeaders;
        m_appHeaders = own;
    }
    const char* old = HeaderTable_Get(own->table, name);
    const uint64_t before = old ? PairBytes(name, old) : 0;
    const uint64_t after = PairBytes(name, value);
    // Replacing a value swaps the old pair's bytes for the new pair's. For example, 40 bytes held,
    // an old pair of 10 and a new pair of 14 give 44.
    const uint64_t bytes = own->bytes - before + after;
    // Refused whole, never cut.
    if (bytes > kAppGlobalHeaderBytes || !own->charge.SetFor(app, tableBytes + bytes)) return 0;
    // If the table refuses the pair after the charge was raised, the charge is set back to the
    // bytes actually held.
    if (!HeaderTable_Put(own->table, name, value)) {
        own->charge.SetFor(app, tableBytes + own->bytes);
        return 0;
    }
    own->bytes = bytes;
    return 1;
}

void CHttpClient::RemoveAppGlobalHeader(int32_t app, const char* name) {
    if (!name) return;
    CLock hold(HeaderLock());
    AppHeaders* own = FindAppHeaders(app);
    const char* old = own ? HeaderTable_Get(own->table, name) : nullptr;
    if (!old) return;
    // The bytes are subtracted before the pair is removed, because old points into the table.
    own->bytes -= PairBytes(name, old);
    HeaderTable_Remove(own->table, name);
    // The charge shrinks to match, but the node stays in the list even when its table is empty.
    own->charge.SetFor(app, 2 * kGlobalHeaderSlots * sizeof(char*) + own->bytes);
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
    while (AppHeaders* own = m_appHeaders) {
        m_appHeaders = own->next;
        HeaderTable_Clear(&own->table);
        delete own;
    }
}

void CHttpClient::SetUserAgentAndProxy(const char* agent, const char* proxy, int port) {
    CLock hold(HeaderLock());
    // The old proxy host is freed first, so a pointer that GetProxyHost handed out stops being
    // valid here.
    m_proxyHost = static_cast<char*>(Mem_Free(m_proxyHost));
    HeaderTable_Set(&m_globalHeaders, "User-Agent", agent);
    // Proxy_ParseAddress also writes m_proxyPort.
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
    // Every slot is reset first. Then each vessel that is neither free nor complete is reported as
    // an error, all under m_lock.
    for (CHttpConnection& connection : m_connections) connection.Reset();
    for (CHttpVessel& vessel : m_vessels)
        if (vessel.m_state != kVesselFree && vessel.m_state != kVesselComplete)
            Report(&vessel, kHttpEventError);
}

void CHttpClient::Report(CHttpVessel* vessel, int type) {
    // With no callback set, the vessel is always reset.
    int mayReset = m_callback ? m_callback(this, m_user, vessel, type) : 1;
    if (mayReset && vessel) vessel->Reset();
}

int CHttpClient::HeldBy(const HttpOrigin& origin) const {
    int held = 0;
    for (const CHttpVessel& vessel : m_vessels)
        if (vessel.m_state != kVesselFree &&
            HttpOrigin_Is(origin, vessel.m_host, vessel.m_port, vessel.m_secure))
            ++held;
    return held;
}

int CHttpClient::FreeVessels() const {
    int free = 0;
    for (const CHttpVessel& vessel : m_vessels)
        if (vessel.m_state == kVesselFree) ++free;
    return free;
}

bool CHttpClient::MayTakeRecord(const HttpOrigin& origin) const {
    const int held = HeldBy(origin);
    const int free = FreeVessels();
    // Example with 6 vessels and 2 kept free: an origin holding none needs only one free record.
    // An origin holding 2 needs 3 free, and it stops at 5 held.
    return held == 0 ? free > 0 : held < kHttpOriginRecords && free > kHttpKeptFree;
}

bool CHttpClient::MayKeepRecord(const HttpOrigin& origin) const {
    // As if its record were free and it asked for it.
    const int others = HeldBy(origin) - 1;
    // others counts the origin's records besides the asker's, and the asker's own record is added
    // back to the free count. For example, with 3 held and 2 free, others is 2 and free becomes 3,
    // so the record is kept.
    return others <= 0 || (others < kHttpOriginRecords && FreeVessels() + 1 > kHttpKeptFree);
}

CHttpVessel* CHttpClient::GetVessel(int number) {
    // A number out of range gives null; it is never clamped to a valid index.
    return number >= 0 && number < kHttpVessels ? &m_vessels[number] : nullptr;
}

const CHttpConnection* CHttpClient::GetConnection(int slot) const {
    return slot >= 0 && slot < kHttpConnections ? &m_connections[slot] : nullptr;
}
