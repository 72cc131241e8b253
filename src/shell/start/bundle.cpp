#include "shell/start/bundle.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/base/mem.h"
#include "platform/text/crc32.h"
#include "platform/zip/zip.h"
#include "platform/zip/zip_extract.h"
#include "shell/start/shell_files.h"

namespace {

constexpr const char* kContentPrefix = "content-";
constexpr const char* kFrameworkEntry = "framework.dat";
constexpr int kMethodStored = 0;

bool Fail(std::string* error, const std::string& reason) {
    if (error) *error = reason;
    return false;
}

bool IsFolder(const char* name) {
    size_t n = std::strlen(name);
    return n > 0 && name[n - 1] == '/';
}

// An archive in memory, closed on every path out. Memory files are known by
// name: an archive and the package inside it each need their own.
class Reader {
public:
    Reader(const WChar* name, const std::string& bytes) {
        void* copy = Mem_Alloc(bytes.size() ? bytes.size() : 1);
        if (!copy) return;
        Mem_Copy(copy, bytes.data(), static_cast<uint64_t>(bytes.size()));
        // The reader takes the buffer in every case.
        reader_ = unz_open_memory(name, copy, static_cast<int64_t>(bytes.size()));
    }
    ~Reader() {
        if (reader_) unz_close(reader_);
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    unz_file* get() const { return reader_; }

private:
    unz_file* reader_ = nullptr;
};

// Walks every entry; visit(name, method, size) may refuse one. False with a
// reason for a damaged directory or an entry whose data does not read.
template <typename Visit>
bool Walk(const WChar* memoryName, const std::string& what, const std::string& bytes, Visit visit,
          std::string* error) {
    Reader archive(memoryName, bytes);
    unz_file* reader = archive.get();
    if (!reader) return Fail(error, what + ": not a zip archive, or cut short (no end record)");
    int visited = 0;
    while (unz_goto_next(reader)) {
        ++visited;
        uint32_t size = 0;
        int method = 0;
        const char* name = unz_get_current_info(reader, &size, nullptr, &method, nullptr, nullptr);
        if (!name)
            return Fail(error, what + ": entry " + std::to_string(visited) +
                                   " is damaged or lies outside the archive");
        std::string entry = name;
        if (!IsFolder(name) && size > 0) {
            unsigned char* data = nullptr;
            int64_t n = Zip_ReadEntry(reader, &data);
            MemPtr<unsigned char> owned(data);
            if (n != static_cast<int64_t>(size))
                return Fail(error, what + ": entry " + entry + " cannot be read (damaged)");
            if (!visit(entry, method, std::string(reinterpret_cast<char*>(data), size), error))
                return false;
        } else if (!visit(entry, method, std::string(), error)) {
            return false;
        }
    }
    if (visited != unz_get_count(reader))
        return Fail(error, what + ": the archive's directory is damaged after entry " +
                               std::to_string(visited));
    return true;
}

}  // namespace

bool Bundle_Read(const std::string& path, std::string* bytes, std::string* error) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return Fail(error, "cannot read the bundle " + path + ": " + std::strerror(errno));
    if (!S_ISREG(st.st_mode)) return Fail(error, "the bundle " + path + " is not a file");
    if (static_cast<unsigned long long>(st.st_size) > kBundleMaxBytes)
        return Fail(error, "the bundle " + path + " is " +
                               std::to_string(static_cast<long long>(st.st_size) >> 20) +
                               " MB, over the limit of " + std::to_string(kBundleMaxBytes >> 20) +
                               " MB");
    if (!ShellFile_Read(path, bytes, kBundleMaxBytes))
        return Fail(error, "cannot read the bundle " + path);
    return true;
}

bool Bundle_Check(const std::string& path, const std::string& bytes, std::string* error) {
    return Walk(
        u"launcher-bundle", path, bytes,
        [&path](const std::string& name, int, const std::string& data, std::string* why) {
            if (name != kFrameworkEntry) return true;
            const std::string package = path + ": " + kFrameworkEntry;
            return Walk(
                u"launcher-bundle-package", package, data,
                [&package](const std::string& inner, int method, const std::string&,
                           std::string* reason) {
                    if (method == kMethodStored || IsFolder(inner.c_str())) return true;
                    return Fail(reason, package + ": entry " + inner +
                                            " is compressed; a framework package holds only "
                                            "stored entries (make it with app_pack)");
                },
                why);
        },
        error);
}

std::string Bundle_ContentVersion(const std::string& bytes) {
    char text[48];
    std::snprintf(text, sizeof text, "%s%08x-%llx", kContentPrefix,
                  Crc32_Update(0, bytes.data(), static_cast<int64_t>(bytes.size())),
                  static_cast<unsigned long long>(bytes.size()));
    return text;
}

bool Bundle_IsContentVersion(const std::string& version) {
    return version.compare(0, std::strlen(kContentPrefix), kContentPrefix) == 0;
}
