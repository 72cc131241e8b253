#include "shell/start/bundle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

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
// Where the first start unpacks the archive, and the framework package in it.
constexpr const WChar kRoot[] = u"ORBITA:\\";
constexpr const WChar kFrameworkPlace[] = u"ORBITA:\\framework.dat";
// Entries that lie in an archive as they are: stored, not encrypted.
constexpr int kMethodStored = 0;
constexpr uint16_t kFlagEncrypted = 1;

bool Fail(std::string* error, const std::string& reason) {
    if (error) *error = reason;
    return false;
}

bool IsFolder(const char* name) {
    size_t n = std::strlen(name);
    return n > 0 && name[n - 1] == '/';
}

// A reader closed on every path out.
class Reader {
public:
    explicit Reader(unz_file* reader) : reader_(reader) {}
    ~Reader() {
        if (reader_) unz_close(reader_);
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    unz_file* get() const { return reader_; }

private:
    unz_file* reader_;
};

// Whether the current entry's data reads to its end with its size and
// CRC-32. The dry extraction reads it so, a block at a time, without
// holding it; it needs a place to not write to: the package's own.
bool ReadsWhole(unz_file* reader) {
    return Zip_ExtractEntryAs(reader, kFrameworkPlace, 0, ZipWrite::kDry, nullptr) ==
           kZipEntryWritten;
}

// The framework package, the archive's current entry, as an archive of its
// own: read in place when the archive stores it as it is; a compressed one
// is unpacked into memory, that entry alone (memory files are known by
// name: it has one of its own).
unz_file* OpenPackage(unz_file* archive, const std::string& path) {
    uint32_t size = 0, compressed = 0;
    int method = -1;
    int64_t data = 0;
    if (!unz_get_current_info(archive, &size, &compressed, &method, &data, nullptr)) return nullptr;
    if (method == kMethodStored && !(archive->bitFlags & kFlagEncrypted) && size == compressed)
        return unz_open_file_part(path.c_str(), data, size);
    unsigned char* bytes = nullptr;
    const int64_t n = Zip_ReadEntry(archive, &bytes);
    // The reader takes the buffer in every case.
    return n > 0 ? unz_open_memory(u"launcher-bundle-package", bytes, n) : nullptr;
}

// Walks every entry of the package; each one that holds bytes must read to
// its end, and the mount must serve the start page. False with a reason
// for a damaged directory, an entry whose data does not read or a start
// page the mount cannot serve.
bool CheckPackage(unz_file* reader, const std::string& package, std::string* error,
                  std::vector<std::string>* notes) {
    bool startServed = false;
    int visited = 0;
    while (unz_goto_next(reader)) {
        ++visited;
        uint32_t size = 0;
        const char* name = unz_get_current_info(reader, &size, nullptr, nullptr, nullptr, nullptr);
        if (!name)
            return Fail(error, package + ": entry " + std::to_string(visited) +
                                   " is damaged or lies outside the archive");
        const std::string entry = name;
        if (!IsFolder(name) && size > 0 && !ReadsWhole(reader))
            return Fail(error, package + ": entry " + entry + " cannot be read (damaged)");
        const MirrorEntryVerdict verdict = MirrorImage_JudgeEntry(reader);
        if (entry == kStartPage) {
            if (verdict == kMirrorCompressed)
                return Fail(error, package + ": entry " + entry +
                                       " is compressed; the start page must be stored (make "
                                       "the package with app_pack)");
            if (verdict != kMirrorServed)
                return Fail(error, package + ": the start page " + entry +
                                       " cannot be read in place (its headers disagree)");
            startServed = true;
        } else if (notes && verdict == kMirrorCompressed) {
            notes->push_back(package + ": entry " + entry +
                             " is compressed: pages cannot open it from the mounted package "
                             "(zipExtractFile still can)");
        } else if (notes && verdict != kMirrorServed && verdict != kMirrorFolder) {
            notes->push_back(package + ": entry " + entry +
                             " cannot be read in place (its headers disagree): the mounted "
                             "package leaves it out");
        }
    }
    if (visited != unz_get_count(reader))
        return Fail(error, package + ": the archive's directory is damaged after entry " +
                               std::to_string(visited));
    if (!startServed)
        return Fail(error, package + ": the start page " + kStartPage + " is missing");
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

bool Bundle_Readable(const std::string& path, std::string* error) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return Fail(error, "cannot read the bundle " + path + ": " + std::strerror(errno));
    if (!S_ISREG(st.st_mode)) return Fail(error, "the bundle " + path + " is not a file");
    if (static_cast<unsigned long long>(st.st_size) > kBundleMaxBytes)
        return Fail(error, "the bundle " + path + " is " +
                               std::to_string(static_cast<long long>(st.st_size) >> 20) +
                               " MB, over the limit of " + std::to_string(kBundleMaxBytes >> 20) +
                               " MB");
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return Fail(error, "cannot read the bundle " + path);
    close(fd);
    return true;
}

bool Bundle_Check(const std::string& path, std::string* error, std::vector<std::string>* notes) {
    Reader archive(unz_open_file_part(path.c_str(), 0, -1));
    unz_file* reader = archive.get();
    if (!reader) return Fail(error, path + ": not a zip archive, or cut short (no end record)");
    // The first start unpacks the archive into the application root; that
    // same unpacking, run dry here, meets whatever it would fail on before
    // anything is stored. Installing empties the root first: a failure met
    // only then would leave no application at all.
    ZipUnpackFailure failure;
    if (!Zip_UnpackAll(reader, kRoot, kFrameworkEntry, ZipWrite::kDry, &failure))
        return Fail(error, Unpackable(path, failure));
    // The framework package the unpacking writes (it read whole there): the
    // mount must serve its start page.
    if (!Zip_GotoNamedEntry(reader, kFrameworkName)) return true;
    const std::string package = path + ": " + kFrameworkEntry;
    Reader inner(OpenPackage(reader, path));
    if (!inner.get())
        return Fail(error, package + ": not a zip archive, or cut short (no end record)");
    return CheckPackage(inner.get(), package, error, notes);
}

bool Bundle_ContentVersion(const std::string& path, std::string* version, std::string* error) {
    if (!Bundle_Readable(path, error)) return false;
    uint32_t crc = 0;
    unsigned long long size = 0;
    const bool read = ShellFile_ReadBlocks(path, kBundleMaxBytes, [&](const char* bytes, size_t n) {
        crc = Crc32_Update(crc, bytes, static_cast<int64_t>(n));
        size += n;
        return true;
    });
    if (!read) return Fail(error, "cannot read the bundle " + path);
    char text[48];
    std::snprintf(text, sizeof text, "%s%08x-%llx", kContentPrefix, crc, size);
    *version = text;
    return true;
}

bool Bundle_IsContentVersion(const std::string& version) {
    return version.compare(0, std::strlen(kContentPrefix), kContentPrefix) == 0;
}
