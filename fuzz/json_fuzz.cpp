// fuzz-layer: platform
// The JSON parser over arbitrary text (in a buffer of exactly its length,
// so a read past the end shows); whatever parses prints in both forms, the
// compact print parses again, and the tree survives being placed in a
// built tree.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/base/mem.h"
#include "platform/json/json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<char> text(data, data + size);
    text.push_back(0);
    const char* stop = nullptr;
    JsonItem* tree = Json_ParseWithOptions(text.data(), &stop);
    if (stop < text.data() || stop > text.data() + size) __builtin_trap();
    if (!tree) return 0;
    char* compact = Json_Print(tree, 0);
    char* formatted = Json_Print(tree, 1);
    if (!compact || !formatted) __builtin_trap();  // parsed trees are never too deep to print
    JsonItem* again = Json_Parse(compact);
    if (!again) __builtin_trap();
    char* compactAgain = Json_Print(again, 0);
    if (!compactAgain) __builtin_trap();
    JsonItem* record = Json_CreateObject();
    Json_AddItemToObject(record, "tree", tree);
    Json_AddItemToObject(record, "member", Json_GetArrayItem(again, 0));
    Json_Delete(record);
    Json_Delete(again);
    Mem_Free(compact);
    Mem_Free(formatted);
    Mem_Free(compactAgain);
    return 0;
}
