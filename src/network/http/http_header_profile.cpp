/*
 * Keeps a table of global headers and a proxy address behind one mutex, and hands them to vessels.
 * Every mutating call and PrepareVessel lock m_mutex; CopyFrom locks both profiles at once, and
 * the Locked helpers run only under those locks. The header table holds names in its first
 * kHeaderTableSlots entries and the matching values in the next ones.
 */
#include "network/http/http_header_profile.h"

#include "network/http/http_header_table.h"
#include "network/http/http_vessel.h"
#include "platform/base/mem.h"
#include "platform/text/str.h"

CHttpHeaderProfile::~CHttpHeaderProfile() {
    HeaderTable_Clear(&m_headers);
    Mem_Free(m_proxyHost);
}

void CHttpHeaderProfile::Clear() {
    std::lock_guard<std::mutex> hold(m_mutex);
    HeaderTable_Clear(&m_headers);
}

int CHttpHeaderProfile::CopyFrom(const CHttpHeaderProfile* other) {
    // Copying onto itself changes nothing, and returning early also keeps the same mutex from
    // being locked twice.
    if (other == this) return 1;
    if (!other) {
        std::lock_guard<std::mutex> hold(m_mutex);
        EmptyLocked();
        return 1;
    }
    // std::scoped_lock takes both mutexes without deadlock, whichever order two threads copy in.
    std::scoped_lock hold(m_mutex, other->m_mutex);
    return CopyLocked(other);
}

void CHttpHeaderProfile::EmptyLocked() {
    HeaderTable_Clear(&m_headers);
    m_proxyHost = static_cast<char*>(Mem_Free(m_proxyHost));
    m_proxyPort = 0;
}

int CHttpHeaderProfile::CopyLocked(const CHttpHeaderProfile* other) {
    EmptyLocked();
    bool ok = true;
    if (other->m_headers) {
        // Stops at the first header that cannot be set; the value of slot i sits at
        // kHeaderTableSlots + i.
        for (int slot = 0; ok && slot < kHeaderTableSlots; ++slot) {
            const char* name = other->m_headers[slot];
            if (name)
                ok = HeaderTable_Set(&m_headers, name, other->m_headers[kHeaderTableSlots + slot]) ==
                     1;
        }
    }
    if (ok && other->m_proxyHost) {
        m_proxyHost = Str_Dup(other->m_proxyHost);
        ok = m_proxyHost != nullptr;
    }
    m_proxyPort = other->m_proxyPort;
    // A partial copy is emptied, so a failure never leaves a mix of old and copied state.
    if (!ok) EmptyLocked();
    return ok ? 1 : 0;
}

int CHttpHeaderProfile::SetHeader(const char* name, const char* value) {
    std::lock_guard<std::mutex> hold(m_mutex);
    return HeaderTable_Set(&m_headers, name, value);
}

void CHttpHeaderProfile::RemoveHeader(const char* name) {
    std::lock_guard<std::mutex> hold(m_mutex);
    HeaderTable_Remove(m_headers, name);
}

void CHttpHeaderProfile::SetUserAgentAndProxy(const char* agent, const char* proxy, int port) {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_proxyHost = static_cast<char*>(Mem_Free(m_proxyHost));
    HeaderTable_Set(&m_headers, "User-Agent", agent);
    m_proxyHost = Proxy_ParseAddress(proxy, port, &m_proxyPort);
}

int CHttpHeaderProfile::PrepareVessel(CHttpVessel* vessel, const char* address) {
    std::lock_guard<std::mutex> hold(m_mutex);
    // ParseUrl answers 0 on success, and headers are copied only after the address is accepted.
    if (!vessel || vessel->ParseUrl(address, m_proxyHost ? 1 : 0) != 0) return 0;
    HeaderTable_CopyTo(m_headers, vessel);
    return 1;
}
