// fuzz-layer: engine
// Key/value store files over arbitrary bytes: whatever a file loads into a
// store is saved again and must load back identical, key for key and byte
// for byte (control bytes and text that is not UTF-8 included).
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "engine/script/kv_store.h"
#include "fuzz_root.h"
#include "platform/containers/hash_table.h"
#include "platform/files/file.h"

namespace {

std::map<std::string, std::string> Contents(RegisterStore* store) {
    std::map<std::string, std::string> values;
    CHashTable::Iteration it;
    CHashTable::FirstEntry(&it, store->m_values);
    const void* key = nullptr;
    while (CHashTable::NextEntry(&it, &key)) {
        const char* name = static_cast<const char*>(key);
        const char* text = RegisterStore_GetString(store, name);
        values[name] = text ? std::string("=") + text : std::string("<none>");
    }
    return values;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzroot::Install("kv-store");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 20)) return 0;
    if (!fuzzroot::Write("in.xml", data, size)) return 0;
    RegisterStore* loaded = RegisterStoreSet_Acquire("loaded", nullptr);
    RegisterStore_Clear(loaded);
    RegisterStore_Load(loaded, u"ORBITA:\\in.xml");
    std::map<std::string, std::string> first = Contents(loaded);
    // An empty key is never saved, as the store's file form has no place for it.
    first.erase("");
    if (!first.empty()) {
        if (RegisterStore_Save(loaded, u"ORBITA:\\out.xml") != 1) __builtin_trap();
        RegisterStore* again = RegisterStoreSet_Acquire("again", nullptr);
        RegisterStore_Clear(again);
        if (RegisterStore_Load(again, u"ORBITA:\\out.xml") != 1) __builtin_trap();
        if (Contents(again) != first) __builtin_trap();
        RegisterStoreSet_Release("again");
    }
    RegisterStoreSet_Release("loaded");
    return 0;
}
