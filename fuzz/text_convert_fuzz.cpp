// fuzz-layer: platform
// UTF-8 -> UTF-16 -> UTF-8 and GBK -> UTF-8 over arbitrary bytes, with small
// capacities so the bounds checks are exercised.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/base/mem.h"
#include "platform/text/gbk.h"
#include "platform/text/str.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    int64_t units = Str_Utf8ToWBuf(bytes, size, nullptr, 0);
    std::vector<WChar> wide(units + 1);
    int64_t got = Str_Utf8ToWBuf(bytes, size, wide.data(), units);
    if (got != units) __builtin_trap();
    int64_t capacity = size % 7;  // also a tight buffer
    std::vector<WChar> tight(capacity + 1);
    Str_Utf8ToWBuf(bytes, size, tight.data(), capacity);

    int64_t need = WStr_ToUtf8Buf(wide.data(), got, nullptr, 0);
    std::vector<char> back(need + 1);
    if (WStr_ToUtf8Buf(wide.data(), got, back.data(), need) != need) __builtin_trap();
    std::vector<char> cut(capacity + 1);
    if (WStr_ToUtf8Buf(wide.data(), got, cut.data(), capacity) > capacity) __builtin_trap();

    int64_t length = 0;
    char* text = Gbk_ToUtf8Dup(data, size, &length);
    if (text && Str_Len(text) != length) __builtin_trap();
    Mem_Free(text);
    return 0;
}
