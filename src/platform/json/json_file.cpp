// JSON documents on the virtual files.
#include <cstring>

#include "platform/base/mem.h"
#include "platform/files/file.h"
#include "platform/json/json.h"

JsonItem* Json_LoadFile(const WChar* path, int /*flag*/) {
    return Json_LoadFileMetered(path, nullptr, nullptr, nullptr);
}

JsonItem* Json_LoadFileMetered(const WChar* path, FileReadStop stop, const WorkMeter* meter,
                               int64_t* status) {
    int64_t ignored = 0;
    if (!status) status = &ignored;
    *status = kFileReadFailed;
    if (!path || !*path) return nullptr;
    // The file's bytes are held for the parse on the same behalf as its
    // tree: the meter is told of them as they are read, and given them back
    // once they are freed, so that what it keeps told is the tree's.
    char* data = nullptr;
    int64_t length = File_ReadAllMetered(path, kFileReadAllBytes, &data, stop, meter);
    MemPtr<char> owned(data);
    if (length < 0) *status = length;
    if (length <= 0 || !data) return nullptr;
    *status = 0;
    const char* text = data;
    if (length > 3 && memcmp(text, "\xEF\xBB\xBF", 3) == 0) text += 3;
    JsonItem* tree = Json_ParseMetered(text, nullptr, meter);
    owned.reset();
    WorkMeter_Step(meter, 0, -(length + 1));
    return tree;
}
