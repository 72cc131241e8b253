// fuzz-layer: platform
// Path resolution over arbitrary UTF-16 text and buffer sizes: a resolved
// path stays below the application root, has "/" separators only, no runs of
// them and no ".." component, fits its buffer with a terminator, and a
// refused path leaves the buffer empty. The zip name checks and pattern
// helpers get the same text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/base/mem.h"
#include "platform/files/vfs.h"
#include "platform/port/objc_bridge.h"
#include "platform/text/str.h"
#include "platform/zip/zip_extract.h"

namespace {
const char kRoot[] = "/fuzz/app/Documents/File";
const char* Root() { return kRoot; }
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ObjCBridge bridge{};
    bridge.GetDocumentPath = Root;
    ObjC_Install(bridge);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 4096) return 0;
    int64_t capacity = 1 + data[0] % 300;
    size_t units = (size - 1) / 2;
    std::vector<WChar> path(units + 1, 0);
    for (size_t i = 0; i < units; ++i)
        path[i] = static_cast<WChar>(data[1 + 2 * i] | data[2 + 2 * i] << 8);

    std::vector<WChar> out(capacity + 1, 0x5A5A);  // one guard unit after the buffer
    WChar separator = Vfs_ResolvePath(path.data(), out.data(), capacity);
    if (out[capacity] != 0x5A5A) __builtin_trap();
    if (!separator) {
        for (int64_t i = 0; i < capacity; ++i)
            if (out[i]) __builtin_trap();
    } else {
        int64_t n = WStr_Len(out.data());
        if (n >= capacity) __builtin_trap();
        const int64_t rootLength = sizeof kRoot - 1;
        for (int64_t i = 0; i < rootLength; ++i)
            if (out[i] != static_cast<WChar>(kRoot[i])) __builtin_trap();
        if (out[rootLength] != '/') __builtin_trap();
        for (int64_t i = 0; i < n; ++i) {
            if (out[i] == '\\') __builtin_trap();
            if (out[i] == '/' && i + 1 < n && out[i + 1] == '/') __builtin_trap();
            bool atStart = i == 0 || out[i - 1] == '/';
            bool dotdot = out[i] == '.' && i + 1 < n && out[i + 1] == '.' &&
                          (i + 2 == n || out[i + 2] == '/');
            if (atStart && dotdot) __builtin_trap();
        }
    }

    MemPtr<char> normal(Zip_NormalizePattern(path.data()));
    if (normal) {
        int64_t n = Str_Len(normal.get());
        if (n && normal.get()[0] == '/') __builtin_trap();
        Zip_IsSafeEntryName(normal.get(), n);
        Zip_MatchPattern(normal.get(), "*a*.png");
        Zip_MatchPattern("name.png", normal.get());
    }
    return 0;
}
