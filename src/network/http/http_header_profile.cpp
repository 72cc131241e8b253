#include "network/http/http_header_profile.h"

#include "network/http/http_header_table.h"
#include "network/http/http_vessel.h"
#include "platform/base/mem.h"

CHttpHeaderProfile::~CHttpHeaderProfile() {
    Clear();
    Mem_Free(m_proxyHost);
}

void CHttpHeaderProfile::Clear() { HeaderTable_Clear(&m_headers); }

int CHttpHeaderProfile::SetHeader(const char* name, const char* value) {
    return HeaderTable_Set(&m_headers, name, value);
}

void CHttpHeaderProfile::RemoveHeader(const char* name) { HeaderTable_Remove(m_headers, name); }

void CHttpHeaderProfile::SetUserAgentAndProxy(const char* agent, const char* proxy, int port) {
    m_proxyHost = static_cast<char*>(Mem_Free(m_proxyHost));
    HeaderTable_Set(&m_headers, "User-Agent", agent);
    m_proxyHost = Proxy_ParseAddress(proxy, port, &m_proxyPort);
}

int CHttpHeaderProfile::PrepareVessel(CHttpVessel* vessel, const char* address) {
    if (!vessel || vessel->ParseUrl(address, m_proxyHost ? 1 : 0) != 0) return 0;
    HeaderTable_CopyTo(m_headers, vessel);
    return 1;
}
