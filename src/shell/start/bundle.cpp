#include "shell/start/bundle.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/base/mem.h"
#include "platform/text/crc32.h"
#include "platform/zip/mirror_image.h"
#include "platform/zip/zip.h"
#include "platform/zip/zip_extract.h"
#include "platform/zip/zip_unpack.h"
#include "shell/start/shell_files.h"

namespace {

constexpr const char* kContentPrefix = "content-";
constexpr const char* kFrameworkEntry = "framework.dat";
constexpr const WChar kFrameworkName[] = u"framework.dat";
constexpr const char* kStartPage = "vivozi.xml";
// Where the first start unpacks the archive.
constexpr const WChar kRoot[] = u"ORBITA:\\";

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

// Walks every entry; visit(reader, name, data) may refuse one. False with a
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
        const char* name = unz_get_current_info(reader, &size, nullptr, nullptr, nullptr, nullptr);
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
            if (!visit(reader, entry, std::string(reinterpret_cast<char*>(data), size), error))
                return false;
        } else if (!visit(reader, entry, std::string(), error)) {
            return false;
        }
    }
    if (visited != unz_get_count(reader))
        return Fail(error, what + ": the archive's directory is damaged after entry " +
                               std::to_string(visited));
    return true;
}

// Why the first start could not unpack the archive, naming the entry.
std::string Unpackable(const std::string& path, const ZipUnpackFailure& failure) {
    if (failure.outcome == kZipEntryDirectoryEnds)
        return path + ": the archive's directory is damaged after entry " +
               std::to_string(failure.entry);
    if (failure.entry == 0 && failure.name.empty())
        return path + ": cannot be unpacked: there is no application root to unpack it into";
    const std::string entry =
        failure.name.empty() ? std::to_string(failure.entry) : failure.name;
    return path + ": entry " + entry + " cannot be unpacked: " + Zip_OutcomeText(failure.outcome);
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

bool Bundle_Check(const std::string& path, const std::string& bytes, std::string* error,
                  std::vector<std::string>* notes) {
    Reader archive(u"launcher-bundle", bytes);
    unz_file* reader = archive.get();
    if (!reader) return Fail(error, path + ": not a zip archive, or cut short (no end record)");
    // The first start unpacks the archive into the application root; that
    // same unpacking, run dry here, meets whatever it would fail on before
    // anything is stored. Installing empties the root first: a failure met
    // only then would leave no application at all.
    ZipUnpackFailure failure;
    if (!Zip_UnpackAll(reader, kRoot, kFrameworkEntry, ZipWrite::kDry, &failure))
        return Fail(error, Unpackable(path, failure));
    // The framework package the unpacking writes: the mount must serve its
    // start page.
    unsigned char* data = nullptr;
    int64_t size = Zip_GotoNamedEntry(reader, kFrameworkName) ? Zip_ReadEntry(reader, &data) : 0;
    MemPtr<unsigned char> owned(data);
    if (size <= 0) return true;
    const std::string package = path + ": " + kFrameworkEntry;
    bool startServed = false;
    bool walked = Walk(
        u"launcher-bundle-package", package,
        std::string(reinterpret_cast<char*>(data), static_cast<size_t>(size)),
        [&](unz_file* inner, const std::string& name, const std::string&, std::string* reason) {
            MirrorEntryVerdict verdict = MirrorImage_JudgeEntry(inner);
            if (name == kStartPage) {
                if (verdict == kMirrorCompressed)
                    return Fail(reason, package + ": entry " + name +
                                            " is compressed; the start page must be stored (make "
                                            "the package with app_pack)");
                if (verdict != kMirrorServed)
                    return Fail(reason, package + ": the start page " + name +
                                            " cannot be read in place (its headers disagree)");
                startServed = true;
            } else if (notes && verdict == kMirrorCompressed) {
                notes->push_back(package + ": entry " + name +
                                 " is compressed: pages cannot open it from the mounted package "
                                 "(zipExtractFile still can)");
            } else if (notes && verdict != kMirrorServed && verdict != kMirrorFolder) {
                notes->push_back(package + ": entry " + name +
                                 " cannot be read in place (its headers disagree): the mounted "
                                 "package leaves it out");
            }
            return true;
        },
        error);
    if (walked && !startServed)
        return Fail(error, package + ": the start page " + kStartPage + " is missing");
    return walked;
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
