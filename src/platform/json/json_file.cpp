// JSON documents on the virtual files.
#include <cstring>

#include "platform/base/mem.h"
#include "platform/files/file.h"
#include "platform/json/json.h"

// The flag is ignored: this is the metered load with no stop check, no meter and no status.
JsonItem* Json_LoadFile(const WChar* path, int /*flag*/) {
    return Json_LoadFileMetered(path, nullptr, nullptr, nullptr);
}

JsonItem* Json_LoadFileMetered(const WChar* path, FileReadStop stop, const WorkMeter* meter,
                               int64_t* status) {
    int64_t ignored = 0;
    if (!status) status = &ignored;
    *status = kFileReadFailed;
    if (!path || !*path) return nullptr;
    char* data = nullptr;
    int64_t length = File_ReadAllBounded(path, kFileReadAllBytes, &data, stop);
    MemPtr<char> owned(data);
    // A negative read result is the read's own error code and becomes the status; an empty file
    // keeps kFileReadFailed.
    if (length < 0) *status = length;
    if (length <= 0 || !data) return nullptr;
    *status = 0;
    const char* text = data;
    if (length > 3 && memcmp(text, "\xEF\xBB\xBF", 3) == 0) text += 3;
    return Json_ParseMetered(text, nullptr, meter);
}
