// fuzz-layer: platform
// Mirror images over arbitrary packages: the mount builds the index (every
// entry's local name must equal its central one), the listing of the mount
// folder and its sub-folders names files, and each listed file that opens
// reads exactly its size (an entry whose bytes miss their CRC never opens).
// With the first byte's low bit set, the first listed file is also written
// back, and a package that took the write-back must mount again and serve
// the new bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_root.h"
#include "platform/files/dir.h"
#include "platform/files/file.h"
#include "platform/files/vfs.h"
#include "platform/text/str.h"
#include "platform/zip/mirror_image.h"
#include "platform/zip/zip.h"

namespace {

constexpr int kMaxFiles = 64;

// Listed file names below the mount folder ("a.txt", "sub/b.txt").
void ListFiles(const std::u16string& folder, const std::u16string& prefix, int depth,
               std::vector<std::u16string>* files) {
    DirEntry entry{};
    std::u16string pattern = u"ORBITA:\\fw\\" + folder + u"*";
    DirListing* listing = Dir_Open(pattern.c_str(), &entry);
    if (!listing) return;
    std::vector<std::u16string> folders;
    do {
        std::u16string name(entry.name);
        if (name.empty()) continue;
        if (entry.directory) {
            folders.push_back(name);
        } else if (files->size() < kMaxFiles) {
            files->push_back(prefix + name);
        }
    } while (Dir_Read(listing, &entry));
    Dir_Close(listing);
    if (depth == 0) return;
    for (const std::u16string& sub : folders)
        ListFiles(folder + sub + u"\\", prefix + sub + u"\\", depth - 1, files);
}

// The bytes of a virtual file, or false when it does not open; *sized tells
// whether they are as many as its size.
bool ReadWhole(const std::u16string& path, std::string* bytes, bool* sized) {
    FileHandle* f = File_Open(path.c_str(), 8);  // the package only
    if (!f) return false;
    int64_t size = File_GetSize(f);
    char buffer[4096];
    for (int64_t n; (n = File_Read(f, buffer, sizeof buffer)) > 0;)
        bytes->append(buffer, static_cast<size_t>(n));
    File_Close(f);
    *sized = static_cast<int64_t>(bytes->size()) == size;
    return true;
}

// How many entries of the package carry the name, ignoring case.
int CountNamed(const std::u16string& name) {
    std::string utf8;
    for (char16_t c : name) {
        if (c >= 0x80) return -1;  // the listing's names are compared as ASCII here
        utf8 += c == u'\\' ? '/' : static_cast<char>(c);
    }
    unz_file* r = unz_open(u"ORBITA:\\pkg.zip", 0);
    if (!r) return -1;
    int count = 0;
    while (unz_goto_next(r)) count += Str_ICmp(r->name, utf8.c_str()) == 0;
    unz_close(r);
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzroot::Install("mirror-image");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1 << 20)) return 0;
    const uint8_t mode = data[0];
    MirrorImage_ReleaseAll();
    std::u16string fw(fuzzroot::Path().begin(), fuzzroot::Path().end());
    fw += u"/fw";
    StdDir_RemoveTree(fw.c_str());
    if (!fuzzroot::Write("pkg.zip", data + 1, size - 1)) return 0;
    if (MirrorImage_Install(u"ORBITA:\\pkg.zip", nullptr, u"ORBITA:\\fw\\", 1,
                            (mode & 2) ? 8 : 0) != 1)
        return 0;
    std::vector<std::u16string> files;
    ListFiles(u"", u"", 2, &files);
    for (const std::u16string& name : files) {
        std::string bytes;
        bool sized = false;
        if (ReadWhole(u"ORBITA:\\fw\\" + name, &bytes, &sized) && !sized) __builtin_trap();
    }
    if ((mode & 1) && !files.empty()) {
        const std::u16string path = u"ORBITA:\\fw\\" + files[0];
        // Only a name that one entry carries has one answer after the rewrite.
        const bool single = CountNamed(files[0]) == 1;
        FileHandle* f = File_Open(path.c_str(), 9);
        if (f) {
            File_Write(f, "written back", 12);
            File_Truncate(f);
            int kept = File_Close(f);
            if (kept) {
                // The package took the new entry: it mounts again and serves it.
                StdDir_RemoveTree(fw.c_str());
                MirrorImage_ReleaseAll();
                if (MirrorImage_Install(u"ORBITA:\\pkg.zip", nullptr, u"ORBITA:\\fw\\", 1, 0) != 1)
                    __builtin_trap();
                std::string bytes;
                bool sized = false;
                if (single && (!ReadWhole(path, &bytes, &sized) || bytes != "written back"))
                    __builtin_trap();
            }
        }
    }
    MirrorImage_ReleaseAll();
    return 0;
}
