// fuzz-layer: network
// The network manager's readers of outside input, each over the same bytes
// (in a buffer of exactly their length, so a read past the end shows): an
// HTTP cache table file, a carrier portal page (its login and redirect-form
// rules, with every page it leads to answered by the same bytes), an
// auto-password reply and an HTTP date.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "network/cache/http_cache.h"
#include "network/config/wlan_portal.h"
#include "platform/base/mem.h"
#include "platform/containers/hash_table.h"

namespace {
const uint8_t* g_data = nullptr;
size_t g_size = 0;

char* SamePage(const char*, const char*) {
    auto* page = static_cast<char*>(Mem_Alloc(g_size + 1));
    if (!page) return nullptr;
    std::memcpy(page, g_data, g_size);
    page[g_size] = 0;
    return page;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<unsigned char> bytes(data, data + size);
    CHashTable* table = CHashTable::Create(CHashTable::kKeyText, Mem_FreeCallback);
    int64_t stored = HttpCache_ParseTable(table, bytes.data(), static_cast<int64_t>(size),
                                          kHttpCacheEntityTagMagic);
    if (stored < table->GetCount()) __builtin_trap();
    delete table;

    std::vector<char> text(data, data + size);
    text.push_back(0);
    CPortalSession::IsLoginPage(text.data());
    CPortalSession::IsRedirectForm(text.data());
    g_data = data;
    g_size = size;
    Portal_SetPageFetch(SamePage);
    int result = CPortalSession::GetInstance()->Check(nullptr, "http://probe/");
    if (result < 0 || result > 2) __builtin_trap();
    Portal_SetPageFetch(nullptr);
    CPortalSession::Free();

    char password[kAutoPasswordBytes] = {};
    Portal_ParseAutoPassword(text.data(), password);
    if (password[kAutoPasswordBytes - 1] != 0) __builtin_trap();
    HttpCache_ParseDate(text.data());
    return 0;
}
