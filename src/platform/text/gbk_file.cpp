// GBK text files converted to UTF-8, read through the virtual files.
#include "platform/base/mem.h"
#include "platform/files/file.h"
#include "platform/text/gbk.h"
#include "platform/text/str.h"

namespace {
constexpr int64_t kGbkFileLimit = 1048576;
}

void File_ConvertGbkToUtf8(const char* targetCharset, const char* sourceCharset,
                           const WChar* path, int64_t* length, char** text) {
    if (!path || !targetCharset || !sourceCharset) return;
    if (Str_Cmp(sourceCharset, "GBK") != 0 || Str_Cmp(targetCharset, "UTF-8") != 0) return;
    FileHandle* file = File_Open(path, 2);
    if (!file) return;
    // Only the first 1 MB is read: a longer file gives the text of its
    // start, and its size never decides what is allocated.
    int64_t size = File_GetSize(file);
    if (size > kGbkFileLimit) size = kGbkFileLimit;
    MemPtr<unsigned char> bytes(
        size >= 0 ? static_cast<unsigned char*>(Mem_Calloc(size + 1, 1)) : nullptr);
    int64_t got = 0;
    while (bytes && got < size) {
        int64_t n = File_Read(file, bytes.get() + got, size - got);
        if (n <= 0) break;
        got += n;
    }
    File_Close(file);
    if (!bytes || got != size) return;
    int64_t converted = 0;
    char* utf8 = Gbk_ToUtf8Dup(bytes.get(), size, &converted);
    if (!utf8) return;
    if (length) *length = converted;
    if (text)
        *text = utf8;
    else
        Mem_Free(utf8);
}
