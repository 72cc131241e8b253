#pragma once
// CResourcePack: several image fetches meant to travel as one POST to a
// packing address. No packing address is ever configured, so the manager
// never builds one itself; when a pack does reach the wire its answer is
// not read as a combined reply (there is no format for one) but splits the
// pack again, so every image is still fetched and answered on its own.
#include <cstdint>

#include "network/pipe/base_cmd.h"

class CResource;

class CResourcePack : public CBaseCmd {
public:
    static constexpr int64_t kMaxResources = 10;

    // Kind 8, POST.
    CResourcePack();
    // Deletes every resource still held.
    ~CResourcePack() override;

    // Takes ownership of a resource; 1 added, 0 (the caller keeps it) for
    // null or a full pack.
    int Add(CResource* resource);
    int64_t GetCount() const { return m_count; }
    // The resource at index i in the order added, or null.
    CResource* GetAt(int64_t i) const;
    // 1 when a held resource has exactly this address.
    int HasAddress(const char* address) const;
    // Gives up every resource, in the order added, into out (at least
    // kMaxResources slots); the pack is empty afterwards. The count.
    int64_t Release(CResource** out);

private:
    int64_t m_count = 0;
    CResource* m_resources[kMaxResources] = {};
};
