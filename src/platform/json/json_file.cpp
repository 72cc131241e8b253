// JSON documents on the virtual files.
#include <cstring>

#include "platform/base/mem.h"
#include "platform/files/file.h"
#include "platform/json/json.h"

JsonItem* Json_LoadFile(const WChar* path, int /*flag*/) {
    if (!path || !*path) return nullptr;
    char* data = nullptr;
    int64_t length = File_ReadAll(path, &data);
    MemPtr<char> owned(data);
    if (length <= 0 || !data) return nullptr;
    const char* text = data;
    if (length > 3 && memcmp(text, "\xEF\xBB\xBF", 3) == 0) text += 3;
    return Json_ParseArena(text);
}
