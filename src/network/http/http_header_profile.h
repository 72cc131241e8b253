#pragma once
// CHttpHeaderProfile: a second global-header table with its own proxy, for
// the segmented downloads, which run their own connections. Same rules as
// the client's table. The network manager changes it on the main thread
// while downloads copy it from their threads (a task that starts when
// another ends): every call but the two getters holds the profile's own
// lock, and a download's worker reads only its own copy.
#include <cstdint>
#include <mutex>

#include "platform/base/base_class.h"

class CHttpVessel;

class CHttpHeaderProfile : public BaseClass {
public:
    CHttpHeaderProfile() = default;
    ~CHttpHeaderProfile() override;
    CHttpHeaderProfile(const CHttpHeaderProfile&) = delete;
    CHttpHeaderProfile& operator=(const CHttpHeaderProfile&) = delete;

    void Clear();
    // Becomes a copy of the other profile (null: an empty one), headers and
    // proxy, taken under both locks; 1, or 0 when out of memory (then it is
    // left empty).
    int CopyFrom(const CHttpHeaderProfile* other);
    // 1, or 0 for an empty or null name or value, or a full table.
    int SetHeader(const char* name, const char* value);
    void RemoveHeader(const char* name);
    void SetUserAgentAndProxy(const char* agent, const char* proxy, int port);
    // Parses the address into the vessel (through the proxy when one is set)
    // and gives it every header of the profile in table order; 1, or 0 when
    // the address is refused.
    int PrepareVessel(CHttpVessel* vessel, const char* address);

    // For the profile's owner thread (no lock): valid until the proxy changes.
    const char* GetProxyHost() const { return m_proxyHost; }
    int GetProxyPort() const { return m_proxyPort; }

private:
    // Both with the lock held: no headers, no proxy; and a copy of the other.
    void EmptyLocked();
    int CopyLocked(const CHttpHeaderProfile* other);

    mutable std::mutex m_mutex;
    char** m_headers = nullptr;  // 20 names, then 20 values; made on first use
    char* m_proxyHost = nullptr;
    int m_proxyPort = 0;
};
