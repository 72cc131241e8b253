// fuzz-layer: platform
// Downloaded files as the whole-file readers take them: the file container
// header (50 4B 07 08 and a digest) comes off, a body that ends with the
// compressed mark (50 4B 09 0A) is inflated, and the XML loader reads the
// same file the same way. The first byte chooses the wrapping around the
// rest, so compressed streams from the input meet every path. A read gives
// its content with a terminator after it, or fails; a bounded inflation
// that would pass its bound gives nothing at all.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_root.h"
#include "platform/base/mem.h"
#include "platform/files/file.h"
#include "platform/xml/xml.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzroot::Install("file-container");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1 << 20)) return 0;
    const uint8_t mode = data[0];
    std::string file;
    if (mode & 1) file += std::string("\x50\x4B\x07\x08", 4) + std::string(16, '\x5A');
    file.append(reinterpret_cast<const char*>(data + 1), size - 1);
    if (mode & 2) file += std::string("\x50\x4B\x09\x0A", 4);
    if (!fuzzroot::Write("download.bin", file.data(), file.size())) return 0;

    char* text = nullptr;
    int64_t n = File_ReadAll(u"ORBITA:\\download.bin", &text);
    if (n > 0 && (!text || text[n] != 0)) __builtin_trap();
    if (n <= 0 && text) __builtin_trap();
    Mem_Free(text);

    FileHandle* handle = File_Open(u"ORBITA:\\download.bin", 0);
    if (handle) {
        mxml_node_t* tree = Xml_LoadFile(nullptr, handle, nullptr);
        File_Close(handle);
        if (tree) mxmlDelete(tree);
    }

    // The inflation itself, with a bound small enough to be reached.
    unsigned char* out = nullptr;
    const int64_t limit = 1 + (mode >> 2) * 4096;
    int64_t inflated = Inflate_BufferBounded(data + 1, static_cast<int64_t>(size - 1), limit, &out);
    if (inflated > limit || (inflated <= 0 && out) ||
        (inflated > 0 && (!out || out[inflated] != 0)))
        __builtin_trap();
    Mem_Free(out);
    return 0;
}
