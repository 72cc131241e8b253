/*
 * Implements a fixed-capacity pack that owns up to ten resources in the order they were added. It
 * either deletes them on destruction or hands them all out through Release.
 */
#include "network/pipe/resource_pack.h"

#include "network/pipe/http_cmd.h"
#include "platform/text/str.h"

CResourcePack::CResourcePack() {
    m_kind = kCmdResourcePack;
    m_method = 1;
}

CResourcePack::~CResourcePack() {
    for (int64_t i = 0; i < m_count; ++i) delete m_resources[i];
}

int CResourcePack::Add(CResource* resource) {
    if (!resource || m_count >= kMaxResources) return 0;
    m_resources[m_count++] = resource;
    return 1;
}

CResource* CResourcePack::GetAt(int64_t i) const {
    return i >= 0 && i < m_count ? m_resources[i] : nullptr;
}

int CResourcePack::HasAddress(const char* address) const {
    if (!address) return 0;
    for (int64_t i = 0; i < m_count; ++i) {
        const char* own = m_resources[i]->m_address;
        // A resource without an address never matches.
        if (own && Str_Cmp(own, address) == 0) return 1;
    }
    return 0;
}

int64_t CResourcePack::Release(CResource** out) {
    int64_t n = m_count;
    for (int64_t i = 0; i < n; ++i) {
        out[i] = m_resources[i];
        // Nulling each slot and zeroing the count keeps the destructor from deleting resources
        // that out now owns.
        m_resources[i] = nullptr;
    }
    m_count = 0;
    return n;
}
