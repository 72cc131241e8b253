// The walk of the first-run unpacking, for real or dry.
#include "platform/zip/zip_unpack.h"

#include <set>
#include <string>

#include "platform/files/vfs.h"
#include "platform/text/str.h"
#include "platform/zip/zip.h"
#include "platform/zip/zip_format.h"

namespace {

// The places a dry run has given out, so that it fails where the disk would:
// a file cannot be written where a folder is needed, nor below a file.
class Places {
public:
    // folderLength: of the compared form of the folder unpacked into; only
    // the components after it are the archive's.
    explicit Places(int64_t folderLength) : folderLength_(folderLength) {}
    bool Take(const WChar* place) {
        // "a/./b" is "a/b" on the disk.
        WChar compared[kVfsPathUnits];
        if (!Vfs_ComparedPath(place, compared, false)) return false;
        const std::u16string path(compared);
        if (folders_.count(path)) return false;
        for (size_t at = path.find('/', static_cast<size_t>(folderLength_));
             at != std::u16string::npos; at = path.find('/', at + 1)) {
            if (files_.count(path.substr(0, at))) return false;
        }
        files_.insert(path);
        for (size_t at = path.find('/', static_cast<size_t>(folderLength_));
             at != std::u16string::npos; at = path.find('/', at + 1))
            folders_.insert(path.substr(0, at));
        return true;
    }

private:
    int64_t folderLength_;
    std::set<std::u16string> files_;
    std::set<std::u16string> folders_;
};

}  // namespace

bool Zip_UnpackAll(unz_file* r, const WChar* folder, const char* last, ZipWrite write,
                   ZipUnpackFailure* failure) {
    ZipUnpackFailure first;
    bool complete = true;
    auto fail = [&](int64_t entry, const char* name, ZipEntryOutcome outcome) {
        if (complete) {
            first.entry = entry;
            first.name = name ? name : "";
            first.outcome = outcome;
        }
        complete = false;
    };
    WChar real[kVfsPathUnits];
    int64_t n = r && folder && Vfs_ResolvePath(folder, real, kVfsPathUnits) ? WStr_Len(real) : 0;
    if (n > 0 && real[n - 1] != '/' && n + 1 < kVfsPathUnits) {
        real[n++] = '/';
        real[n] = 0;
    }
    if (n == 0 || real[n - 1] != '/') {
        fail(0, nullptr, kZipEntryNoPlace);
        if (failure) *failure = first;
        return false;
    }
    if (write == ZipWrite::kWrite) Vfs_MakeDirs(real);
    WChar compared[kVfsPathUnits];
    Places places(Vfs_ComparedPath(real, compared, false) ? WStr_Len(compared) : 0);
    WChar place[kVfsPathUnits];
    bool hasLast = false;
    int64_t visited = 0;
    r->positioned = false;
    while (unz_goto_next(r)) {
        ++visited;
        uint32_t size = 0;
        const char* name = unz_get_current_info(r, &size, nullptr, nullptr, nullptr, nullptr);
        if (!name) {
            fail(visited, r->name, kZipEntryDamaged);
            continue;
        }
        if (last && Str_Cmp(name, last) == 0) {
            hasLast = true;
            continue;
        }
        ZipEntryOutcome outcome = Zip_ExtractEntryAs(r, real, 1, write, place);
        // Folders and empty files are not written and are no failure.
        if (outcome != kZipEntryWritten) {
            if (size > 0) fail(visited, name, outcome);
        } else if (write == ZipWrite::kDry && !places.Take(place)) {
            fail(visited, name, kZipEntryPlaceTaken);
        }
    }
    // A walk that ended early met a damaged directory record.
    if (visited != unz_get_count(r)) fail(visited, nullptr, kZipEntryDirectoryEnds);
    if (complete && hasLast) {
        WChar wideLast[kVfsPathUnits];
        int64_t units = Str_Utf8ToWBuf(last, Str_Len(last), nullptr, 0);
        WChar target[kVfsPathUnits];
        if (units >= kVfsPathUnits || n + units >= kVfsPathUnits) {
            fail(0, last, kZipEntryNoPlace);
        } else {
            Str_Utf8ToWBuf(last, Str_Len(last), wideLast, units);
            wideLast[units] = 0;
            WStr_Cpy(target, real);
            WStr_Cpy(target + n, wideLast);
            if (!Zip_GotoNamedEntry(r, wideLast)) {
                fail(0, last, kZipEntryFolderName);  // only folder entries of the name
            } else {
                const int64_t entry = static_cast<int64_t>(r->currentIndex) + 1;
                ZipEntryOutcome outcome = Zip_ExtractEntryAs(r, target, 0, write, place);
                if (outcome != kZipEntryWritten)
                    fail(entry, last, outcome);
                else if (write == ZipWrite::kDry && !places.Take(place))
                    fail(entry, last, kZipEntryPlaceTaken);
            }
        }
    }
    r->positioned = false;
    if (failure) *failure = first;
    return complete;
}
