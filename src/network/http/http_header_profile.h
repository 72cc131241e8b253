#pragma once
// CHttpHeaderProfile: a second global-header table with its own proxy, for
// the segmented downloads, which run their own connections. Same rules as
// the client's table; no lock (only the network manager changes it, on the
// main thread).
#include <cstdint>

#include "platform/base/base_class.h"

class CHttpVessel;

class CHttpHeaderProfile : public BaseClass {
public:
    CHttpHeaderProfile() = default;
    ~CHttpHeaderProfile() override;
    CHttpHeaderProfile(const CHttpHeaderProfile&) = delete;
    CHttpHeaderProfile& operator=(const CHttpHeaderProfile&) = delete;

    void Clear();
    // 1, or 0 for an empty or null name or value, or a full table.
    int SetHeader(const char* name, const char* value);
    void RemoveHeader(const char* name);
    void SetUserAgentAndProxy(const char* agent, const char* proxy, int port);
    // Parses the address into the vessel (through the proxy when one is set)
    // and gives it every header of the profile in table order; 1, or 0 when
    // the address is refused.
    int PrepareVessel(CHttpVessel* vessel, const char* address);

    const char* GetProxyHost() const { return m_proxyHost; }
    int GetProxyPort() const { return m_proxyPort; }

private:
    char** m_headers = nullptr;  // 20 names, then 20 values; made on first use
    char* m_proxyHost = nullptr;
    int m_proxyPort = 0;
};
