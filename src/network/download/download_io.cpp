/*
 * Provides the file helpers a download task needs: free-space checks, Content-Range parsing,
 * naming the work file, and the writes themselves. Most downloads are written to the local path
 * plus "~", and Download_Finish renames that work file over the target. A path containing ".3gp"
 * or ".cmtv" is written in place. Writes, empty creation and size reads run inside a
 * PageDescriptors scope, and writes and size reads tell a descriptor refusal apart from other
 * failures. Free space comes from statvfs unless a probe is installed.
 */
#include "network/download/download_io.h"

#include <sys/statvfs.h>

#include <atomic>
#include <cerrno>

#include "platform/files/descriptor_gate.h"
#include "platform/files/file.h"
#include "platform/files/protected_path.h"
#include "platform/files/std_file.h"
#include "platform/files/vfs.h"
#include "platform/text/str.h"

namespace {
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// A decimal number after blanks and separators; false when there is none or
// it passes 63 bits. *p moves past it.
bool ReadNumber(const char** p, const char* separators, int64_t* out) {
    const char* s = *p;
    while (*s && (IsBlank(*s) || Str_Chr(separators, *s))) ++s;
    if (*s < '0' || *s > '9') return false;
    int64_t value = 0;
    for (; *s >= '0' && *s <= '9'; ++s) {
        // Example: with value 922337203685477580, digit 7 passes and gives INT64_MAX, while digit
        // 8 fails, since (INT64_MAX - 8) / 10 is 922337203685477579.
        if (value > (INT64_MAX - (*s - '0')) / 10) return false;
        value = value * 10 + (*s - '0');
    }
    *out = value;
    *p = s;
    return true;
}

const char* AfterBytes(const char* value) {
    const char* at = Str_IStr(value, "bytes");
    return at ? at + 5 : nullptr;
}

int64_t SystemFreeSpace(const char* folder) {
    struct statvfs fs;
    if (statvfs(folder, &fs) != 0) return -1;
    // The product is taken in unsigned 64 bits and then clamped to INT64_MAX.
    uint64_t bytes = static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize;
    return bytes > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(bytes);
}

// The probe is atomic, so it can be swapped while another thread checks space.
std::atomic<DownloadFreeSpaceProbe> g_probe{nullptr};
}  // namespace

void Download_SetFreeSpaceProbe(DownloadFreeSpaceProbe probe) {
    g_probe = probe;
}

bool Download_RoomFor(const WChar* path, int64_t n) {
    WChar real[kVfsPathUnits];
    char folder[kVfsRealPathBytes + 1];
    if (!path || !Vfs_ResolvePath(path, real, kVfsPathUnits) || !StdFile_ToUtf8Path(real, folder))
        return true;
    DownloadFreeSpaceProbe probe = g_probe.load();
    if (!probe) probe = SystemFreeSpace;
    // The file's folder, or the nearest one above it that exists already
    // (a first block makes the folders it needs).
    int64_t free = -1;
    // Example: "/d/a/b/f" probes "/d/a/b", then "/d/a", then "/d", then "/", stopping at the first
    // folder whose probe answers 0 or more.
    for (char* slash = Str_RChr(folder, '/'); slash && free < 0; slash = Str_RChr(folder, '/')) {
        *slash = 0;
        free = probe(*folder ? folder : "/");
    }
    if (free < 0) return true;
    // kDownloadFreeSpaceReserve is kept free beyond the block itself.
    return n <= free - kDownloadFreeSpaceReserve;
}

int Download_ParseContentRange(const char* value, ContentRange* out) {
    // Returns -1 for no input or a value that is too long, 0 for a value not of the form, and 1
    // when parsed.
    if (!value || !out || Str_Len(value) >= kContentRangeMax) return -1;
    const char* p = AfterBytes(value);
    if (!p) return 0;
    ContentRange range{};
    if (!ReadNumber(&p, "-", &range.start)) return 0;
    while (IsBlank(*p)) ++p;
    if (*p != '-') return 0;
    // Example: "bytes 100-199/1000" gives start 100, end 199 and total 1000.
    if (!ReadNumber(&p, "-", &range.end)) return 0;
    while (IsBlank(*p)) ++p;
    if (*p != '/') return 0;
    if (!ReadNumber(&p, "/", &range.total)) return 0;
    // A range whose end comes before its start is rejected.
    if (range.end < range.start) return 0;
    *out = range;
    return 1;
}

int64_t Download_ParseUnsatisfiedTotal(const char* value) {
    if (!value || Str_Len(value) >= kContentRangeMax) return -1;
    const char* p = AfterBytes(value);
    if (!p) return -1;
    while (IsBlank(*p)) ++p;
    if (*p != '*') return -1;
    ++p;
    while (IsBlank(*p)) ++p;
    if (*p != '/') return -1;
    int64_t total = -1;
    return ReadNumber(&p, "/", &total) ? total : -1;
}

bool Download_WritesDirect(const WChar* local) {
    return local && (WStr_Str(local, u".3gp") || WStr_Str(local, u".cmtv"));
}

bool Download_SuffixPath(const WChar* local, const WChar* suffix, WChar* out) {
    if (!local || !out) return false;
    int64_t n = WStr_Len(local);
    int64_t m = suffix ? WStr_Len(suffix) : 0;
    // Using >= keeps one unit for the terminator.
    if (n + m >= kDownloadPathUnits) return false;
    WStr_Cpy(out, local);
    if (m) WStr_Cat(out, suffix);
    return true;
}

bool Download_WorkPath(const WChar* local, WChar* out) {
    // Example: "a.mp3" works in "a.mp3~", while "v.3gp" works in "v.3gp" itself.
    return Download_SuffixPath(local, Download_WritesDirect(local) ? u"" : u"~", out);
}

bool Download_TargetAccepted(const WChar* local) {
    if (!local || !*local) return false;
    // The target, its work file and its ".ves" variant must all resolve for a page write.
    static const WChar* const kSuffixes[] = {u"", u"~", u".ves"};
    for (const WChar* suffix : kSuffixes) {
        WChar path[kDownloadPathUnits];
        WChar real[kVfsPathUnits];
        if (!Download_SuffixPath(local, suffix, path) ||
            !ProtectedPath_ResolveForPageWrite(path, real, kVfsPathUnits)) {
            return false;
        }
    }
    return true;
}

// A download's files are a page's: what they open counts among the
// descriptors pages hold, and past their share the write fails as one the
// file system refused.
int Download_WriteFile(const WChar* path, const void* bytes, int64_t n, int create) {
    PageDescriptors page;
    if (!path || !*path || !bytes || n <= 0) return 0;
    if (!Download_RoomFor(path, n)) return 0;
    // When create is set, the file is started over. Otherwise the existing file is reopened, and
    // it is replaced by a new one only when opening fails for a reason other than a descriptor
    // refusal.
    FileHandle* file = create ? nullptr : File_Open(path, 4);
    // No descriptor for it now is no damaged file: it stays as it is.
    if (!file && !create && Descriptors_Refused(errno)) return 0;
    if (!file) {
        if (File_Exists(path) && !File_Delete(path)) return 0;
        WChar real[kVfsPathUnits];
        if (Vfs_ResolvePath(path, real, kVfsPathUnits)) Vfs_MakeDirs(real);
        file = File_Open(path, 4);
        if (!file) return 0;
    }
    // The seek must answer 1 before any byte is written.
    bool ok = File_Seek(file, 0, 1) == 1;
    const auto* p = static_cast<const uint8_t*>(bytes);
    // Short writes are continued until every byte is written; a write that returns 0 or less fails
    // the whole call.
    while (ok && n > 0) {
        int64_t wrote = File_Write(file, p, n);
        if (wrote <= 0) {
            ok = false;
            break;
        }
        p += wrote;
        n -= wrote;
    }
    if (!File_Close(file)) ok = false;
    // Any failed seek, write or close deletes the file at path, including bytes written by earlier
    // calls.
    if (!ok) File_Delete(path);
    return ok ? 1 : 0;
}

int Download_CreateEmpty(const WChar* path) {
    PageDescriptors page;
    if (!path || !*path) return 0;
    if (File_Exists(path) && !File_Delete(path)) return 0;
    WChar real[kVfsPathUnits];
    if (Vfs_ResolvePath(path, real, kVfsPathUnits)) Vfs_MakeDirs(real);
    FileHandle* file = File_Open(path, 4);
    if (!file) return 0;
    return File_Close(file) ? 1 : 0;
}

int64_t Download_FileSize(const WChar* path) {
    PageDescriptors page;
    if (!path || !*path) return 0;
    // errno is cleared so that a stale value is not read as a refusal.
    errno = 0;
    FileHandle* file = File_Open(path, 0);
    if (!file) return Descriptors_Refused(errno) ? kDownloadFileRefused : 0;
    int64_t size = File_GetSize(file);
    File_Close(file);
    // A negative size is reported as 0.
    return size > 0 ? size : 0;
}

int Download_Finish(const WChar* local) {
    if (Download_WritesDirect(local)) return 1;
    WChar work[kDownloadPathUnits];
    if (!Download_WorkPath(local, work)) return 0;
    // The target is deleted first so that the rename has a free name.
    if (File_Exists(local)) File_Delete(local);
    return File_Rename(work, local);
}
