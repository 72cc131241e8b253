// fuzz-layer: platform
// The zip reader over arbitrary archives: the end-record search, the walk of
// the central directory, local headers, entry decoding with its CRC check,
// the folder search, and extraction into a scratch root (names that would
// leave it must be refused before anything is written). The whole-archive
// unpacking runs dry first: it must write nothing, and an archive it passes
// must then unpack whole. The same bytes read in place as a part of a host
// file, between bytes of other things, answer as the copy in memory does.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/base/mem.h"
#include "platform/files/std_dir.h"
#include "platform/files/vfs.h"
#include "platform/port/objc_bridge.h"
#include "platform/text/str.h"
#include "platform/zip/zip.h"
#include "platform/zip/zip_extract.h"
#include "platform/zip/zip_unpack.h"

namespace {

std::string g_root;
const char* Root() { return g_root.c_str(); }

unz_file* OpenCopy(const uint8_t* data, size_t size, const char16_t* name) {
    void* copy = Mem_Alloc(size ? size : 1);
    if (!copy) return nullptr;
    if (size) memcpy(copy, data, size);
    return unz_open_memory(name, copy, static_cast<int64_t>(size));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char folder[] = "/tmp/zip-fuzz-XXXXXX";
    if (!mkdtemp(folder)) abort();
    g_root = folder;
    atexit([] { rmdir(g_root.c_str()); });
    ObjCBridge bridge{};
    bridge.GetDocumentPath = Root;
    ObjC_Install(bridge);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 20)) return 0;
    unz_file* r = OpenCopy(data, size, u"KTMEM://fuzz-archive");
    if (!r) return 0;
    int entries = 0;
    while (unz_goto_next(r) && entries++ < 256) {
        uint32_t usize = 0, csize = 0, attributes = 0;
        int method = 0;
        int64_t position = 0, localInfo = 0, nameLength = 0;
        unz_get_current_info(r, &usize, &csize, &method, &position, &attributes);
        unz_get_local_info(r, &localInfo, &nameLength);
        unz_get_dos_time(r);
        unsigned char* out = nullptr;
        int64_t n = Zip_ReadEntry(r, &out);
        if (n > 0 && (!out || n != usize)) __builtin_trap();
        Mem_Free(out);
        if (entries <= 4) {
            bool safe = Zip_IsSafeEntryName(r->name, r->nameLength);
            std::u16string target(g_root.begin(), g_root.end());
            target += u"/out/";
            int done = Zip_ExtractEntry(r, target.c_str(), 1);
            if (done && !safe) __builtin_trap();  // an unsafe name was written
        }
    }
    unz_close(r);

    // The folder search over the same bytes, with a pattern from the input.
    r = OpenCopy(data, size, u"KTMEM://fuzz-search");
    if (r) {
        char pattern[8] = "*";
        if (size > 4) {
            memcpy(pattern, data + size - 4, 4);
            pattern[4] = 0;
        }
        ZipFind find{r, Str_Dup(""), Str_Dup(pattern)};
        DirEntry entry{};
        for (int i = 0; i < 256 && Zip_FindNext(&find, &entry); ++i) {
        }
        unz_close(r);
        Mem_Free(find.folder);
        Mem_Free(find.pattern);
    }
    std::u16string out(g_root.begin(), g_root.end());
    out += u"/out";
    StdDir_RemoveTree(out.c_str());

    // The first start's unpacking, dry and then for real, into a fresh folder.
    r = OpenCopy(data, size, u"KTMEM://fuzz-unpack");
    if (r) {
        std::u16string folder(g_root.begin(), g_root.end());
        folder += u"/unpack/";
        ZipUnpackFailure failure;
        bool passed = Zip_UnpackAll(r, folder.c_str(), "framework.dat", ZipWrite::kDry, &failure);
        std::string written = g_root + "/unpack";
        if (access(written.c_str(), F_OK) == 0) __builtin_trap();  // a dry run wrote
        bool unpacked =
            Zip_UnpackAll(r, folder.c_str(), "framework.dat", ZipWrite::kWrite, &failure);
        if (passed && !unpacked) __builtin_trap();  // the check passed what cannot unpack
        unz_close(r);
        folder.pop_back();
        StdDir_RemoveTree(folder.c_str());
    }

    // In place, as a part of a file that holds other bytes on both sides.
    r = OpenCopy(data, size, u"KTMEM://fuzz-part");
    const std::string file = g_root + "/part.bin";
    FILE* part = fopen(file.c_str(), "wb");
    if (!part) abort();
    const std::string around(37, 'P');
    fwrite(around.data(), 1, around.size(), part);
    fwrite(data, 1, size, part);
    fwrite(around.data(), 1, around.size(), part);
    fclose(part);
    unz_file* inPlace = unz_open_file_part(file.c_str(), static_cast<int64_t>(around.size()),
                                           static_cast<int64_t>(size));
    if (!r != !inPlace) __builtin_trap();  // one opens what the other does not
    for (int walked = 0; r && walked < 256; ++walked) {
        const int more = unz_goto_next(r);
        if (more != unz_goto_next(inPlace)) __builtin_trap();
        if (!more) break;
        uint32_t sizes[2] = {0, 0};
        const char* names[2] = {
            unz_get_current_info(r, &sizes[0], nullptr, nullptr, nullptr, nullptr),
            unz_get_current_info(inPlace, &sizes[1], nullptr, nullptr, nullptr, nullptr)};
        if (!names[0] != !names[1] || sizes[0] != sizes[1]) __builtin_trap();
        if (names[0] && strcmp(names[0], names[1]) != 0) __builtin_trap();
        unsigned char* bytes[2] = {nullptr, nullptr};
        const int64_t got[2] = {Zip_ReadEntry(r, &bytes[0]), Zip_ReadEntry(inPlace, &bytes[1])};
        if (got[0] != got[1] || (got[0] > 0 && memcmp(bytes[0], bytes[1], got[0]) != 0))
            __builtin_trap();
        Mem_Free(bytes[0]);
        Mem_Free(bytes[1]);
    }
    if (r) unz_close(r);
    if (inPlace) unz_close(inPlace);
    unlink(file.c_str());
    return 0;
}
