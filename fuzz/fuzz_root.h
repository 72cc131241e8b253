#pragma once
// A scratch application root for fuzz targets that read and write virtual
// files: a fresh folder under /tmp becomes the document path of the shell
// bridge, and the folder goes again when the process ends.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/files/std_dir.h"
#include "platform/port/objc_bridge.h"
#include "platform/text/str.h"

namespace fuzzroot {

inline std::string& Path() {
    static std::string path;
    return path;
}

inline const char* Root() {
    return Path().c_str();
}

// Call once, from LLVMFuzzerInitialize.
inline void Install(const char* name) {
    std::string folder = std::string("/tmp/") + name + "-fuzz-XXXXXX";
    if (!mkdtemp(&folder[0])) abort();
    Path() = folder;
    atexit([] {
        std::u16string wide(Path().begin(), Path().end());
        StdDir_RemoveTree(wide.c_str());
    });
    ObjCBridge bridge{};
    bridge.GetDocumentPath = Root;
    ObjC_Install(bridge);
}

// Writes bytes to a file below the root ("a/b.bin"), folders made.
inline bool Write(const std::string& relative, const void* data, size_t size) {
    std::string path = Path() + "/" + relative;
    for (size_t slash = path.find('/', Path().size() + 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        std::string folder = path.substr(0, slash);
        mkdir(folder.c_str(), 0700);
    }
    FILE* file = fopen(path.c_str(), "wb");
    if (!file) return false;
    bool ok = size == 0 || fwrite(data, 1, size, file) == size;
    return fclose(file) == 0 && ok;
}

// One input as `count` texts: NUL bytes separate them, and the last one
// keeps any further NULs.
inline std::vector<std::string> SplitParts(const uint8_t* data, size_t size, size_t count) {
    std::vector<std::string> parts(count);
    size_t part = 0;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0 && part + 1 < parts.size()) {
            ++part;
            continue;
        }
        parts[part] += static_cast<char>(data[i]);
    }
    return parts;
}

}  // namespace fuzzroot
