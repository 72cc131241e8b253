#include "platform/files/std_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/base/mem.h"
#include "platform/files/descriptor_gate.h"
#include "platform/files/temp_journal.h"
#include "platform/text/str.h"
#include "platform/text/str_format.h"

bool StdFile_ToUtf8Path(const WChar* path, char* out) {
    Mem_Set(out, 0, kVfsRealPathBytes + 1);
    if (!path) return false;
    int64_t units = WStr_Len(path);
    if (WStr_ToUtf8Buf(path, units, nullptr, 0) > kVfsRealPathBytes) return false;
    WStr_ToUtf8Buf(path, units, out, kVfsRealPathBytes);
    return out[0] != 0;
}

// A FIFO with no writer, or a device, would hold the engine in open() for
// good, and no page could end it: the descriptor is opened non-blocking,
// refused unless it is a regular file, and only then made blocking as a
// file's is; empty cuts the file once it is known to be one.
int StdFile_OpenDescriptor(const char* real, int flags, bool empty) {
    const int admitted = Descriptors_Admit();
    if (admitted == kDescriptorRefused) return -1;
    const int fd = open(real, flags | O_NONBLOCK | O_CLOEXEC, 0666);
    if (!Descriptors_Opened(fd, admitted)) {
        close(fd);
        return -1;
    }
    if (fd < 0) return -1;
    int error = 0;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        error = errno;
    } else if (!S_ISREG(st.st_mode)) {
        error = S_ISDIR(st.st_mode) ? EISDIR : ENXIO;
    } else {
        const int status = fcntl(fd, F_GETFL);
        if (status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0)
            error = errno;
        else if (empty && ftruncate(fd, 0) != 0)
            error = errno;
    }
    if (error) {
        StdFile_CloseDescriptor(fd);
        errno = error;
        return -1;
    }
    return fd;
}

int StdFile_CloseDescriptor(int fd) { return Descriptors_Close(fd); }

namespace {

// A stream on a descriptor of StdFile_OpenDescriptor.
FILE* OpenStream(const char* real, int flags, const char* mode, bool empty) {
    const int fd = StdFile_OpenDescriptor(real, flags, empty);
    if (fd < 0) return nullptr;
    FILE* stream = fdopen(fd, mode);
    if (!stream) {
        const int error = errno;
        StdFile_CloseDescriptor(fd);
        errno = error;
    }
    return stream;
}

// Every stream of this layer closes here, so a counted descriptor gives
// its place back.
int CloseStream(FILE* stream) {
    Descriptors_Closing(fileno(stream));
    return fclose(stream);
}

}  // namespace

FILE* StdFile_Open(const WChar* path, int flags) {
    char real[kVfsRealPathBytes + 1];
    if (!StdFile_ToUtf8Path(path, real)) return nullptr;
    if (flags & 4) return OpenStream(real, O_RDWR | O_CREAT | O_APPEND, "a+", false);
    if (flags & 3) return OpenStream(real, O_RDWR, "r+", false);
    return OpenStream(real, O_RDONLY, "r", false);
}

FILE* StdFile_Create(const WChar* path) {
    char real[kVfsRealPathBytes + 1];
    return StdFile_ToUtf8Path(path, real) ? OpenStream(real, O_RDWR | O_CREAT, "w+b", true)
                                          : nullptr;
}

int StdFile_Close(FILE* stream) { return stream && CloseStream(stream) == 0 ? 1 : 0; }

int64_t StdFile_Read(FILE* stream, void* buffer, int64_t n) {
    if (!stream || !buffer || n <= 0) return -1;
    size_t got = fread(buffer, 1, static_cast<size_t>(n), stream);
    return got ? static_cast<int64_t>(got) : -1;
}

int StdFile_Getc(FILE* stream) {
    if (!stream) return -1;
    int c = fgetc(stream);
    return c == EOF ? -1 : c;
}

int64_t StdFile_Write(FILE* stream, const void* data, int64_t n) {
    if (!stream || !data || n <= 0) return -1;
    size_t put = fwrite(data, 1, static_cast<size_t>(n), stream);
    return put ? static_cast<int64_t>(put) : -1;
}

int StdFile_Truncate(FILE* stream) {
    if (!stream || fflush(stream) != 0) return 0;
    off_t at = ftello(stream);
    if (at < 0) return 0;
    return ftruncate(fileno(stream), at) == 0 ? 1 : 0;
}

int64_t StdFile_Tell(FILE* stream) {
    if (!stream) return -1;
    // A zero move first settles a stream that switches between reading and writing.
    if (fseeko(stream, 0, SEEK_CUR) != 0) return -1;
    return ftello(stream);
}

int64_t StdFile_GetSize(FILE* stream) {
    if (!stream) return 0;
    fflush(stream);  // buffered writes count as part of the file
    struct stat st;
    if (fstat(fileno(stream), &st) != 0) return 0;
    return st.st_size;
}

int StdFile_Seek(FILE* stream, int64_t offset, int whence) {
    if (!stream) return 0;
    int origin;
    switch (whence) {
        case 0: origin = SEEK_SET; break;
        case 1: origin = SEEK_END; break;
        case 2: origin = SEEK_CUR; break;
        default: return 0;
    }
    return fseeko(stream, static_cast<off_t>(offset), origin) == 0 ? 1 : 0;
}

int64_t StdFile_GetMTime(FILE* stream) {
    struct stat st;
    if (!stream || fstat(fileno(stream), &st) != 0) return 0;
    return st.st_mtime;
}

int64_t StdFile_GetCTime(FILE* stream) {
    struct stat st;
    if (!stream || fstat(fileno(stream), &st) != 0) return 0;
    return st.st_ctime;
}

int64_t StdFile_CopyRange(FILE* from, int64_t at, FILE* to, int64_t n) {
    if (!from || !to || at < 0 || n < 0 || fflush(to) != 0) return -1;
    // The destination's stream and descriptor agree on its position only
    // once the stream has no bytes of its own pending (flushed above) and
    // is told where the descriptor ended (fseeko below).
    const int in = fileno(from), out = fileno(to);
    loff_t offset = at;
    int64_t copied = 0;
    while (copied < n) {
        // Copied by the kernel within its page cache (or shared, where the
        // file system can), never through this process.
        ssize_t step = copy_file_range(in, &offset, out, nullptr,
                                       static_cast<size_t>(n - copied), 0);
        if (step > 0) {
            copied += step;
            continue;
        }
        if (step == 0) break;  // the source ended
        if (errno == EINTR) continue;
        if (copied == 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL ||
                            errno == EOPNOTSUPP)) {
            // A pair of files the call cannot serve: read and written here.
            unsigned char buffer[65536];
            while (copied < n) {
                const size_t want = static_cast<size_t>(
                    n - copied < static_cast<int64_t>(sizeof buffer) ? n - copied : sizeof buffer);
                ssize_t got = pread(in, buffer, want, offset);
                if (got < 0 && errno == EINTR) continue;
                if (got <= 0) break;
                ssize_t put = write(out, buffer, static_cast<size_t>(got));
                if (put != got) return -1;
                offset += got;
                copied += got;
            }
        }
        break;
    }
    if (fseeko(to, 0, SEEK_CUR) != 0) return -1;
    return copied;
}

int StdFile_Exists(const WChar* path) {
    // Asked of the file's status, not by opening it, so nothing can block
    // or be counted: what may be read, as a read-only open answered before
    // (a folder too: a rename never replaces one, and callers that ask of a
    // folder keep their answer). A FIFO or a device is nothing a file
    // layer's caller can use.
    char real[kVfsRealPathBytes + 1];
    struct stat st;
    return StdFile_ToUtf8Path(path, real) && stat(real, &st) == 0 &&
                   (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) && access(real, R_OK) == 0
               ? 1
               : 0;
}

bool StdFile_Stamp(const WChar* path, int64_t* size, int64_t* modifiedNs) {
    char real[kVfsRealPathBytes + 1];
    struct stat st;
    if (!StdFile_ToUtf8Path(path, real) || stat(real, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    *size = static_cast<int64_t>(st.st_size);
    *modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

int StdFile_Delete(const WChar* path) {
    char real[kVfsRealPathBytes + 1];
    return StdFile_ToUtf8Path(path, real) && remove(real) == 0 ? 1 : 0;
}

int StdFile_Rename(const WChar* from, const WChar* to) {
    char a[kVfsRealPathBytes + 1], b[kVfsRealPathBytes + 1];
    if (!StdFile_ToUtf8Path(from, a) || !StdFile_ToUtf8Path(to, b)) return 0;
    return rename(a, b) == 0 ? 1 : 0;
}

int StdFile_Move(const WChar* from, const WChar* to) { return StdFile_Rename(from, to); }

namespace {

// Best effort: a file system that cannot sync folders still has the file.
void SyncFolderOf(const char* path) {
    const char* slash = Str_RChr(path, '/');
    std::string folder = slash ? std::string(path, static_cast<size_t>(slash - path + 1)) : ".";
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// This process's id, which every temporary file's name holds: asked of the
// system once, not once per file (a child made by fork asks again).
std::atomic<pid_t> g_process{0};
void ForgetProcess() { g_process.store(0, std::memory_order_relaxed); }
pid_t Process() {
    static const bool watched = pthread_atfork(nullptr, nullptr, ForgetProcess) == 0;
    (void)watched;
    pid_t process = g_process.load(std::memory_order_relaxed);
    if (process == 0) {
        process = getpid();
        g_process.store(process, std::memory_order_relaxed);
    }
    return process;
}

}  // namespace

void StdFile_RemoveLeftovers() {
    TempJournal_RemoveLeftovers();
}

FILE* StdFile_CreateTemporary(const char* target, char* temporary) {
    static std::atomic<uint32_t> counter{0};
    temporary[0] = 0;
    if (!target || !*target || Str_Len(target) > kVfsRealPathBytes) return nullptr;
    // Beside the target (so the rename stays on one file system), named by
    // process and count, and never taken over: two writers of one target,
    // or a leftover of a crashed run, cannot meet in one temporary file.
    // A target whose name is near the longest a folder allows gets a short
    // name of its own in the same folder instead.
    const char* slash = Str_RChr(target, '/');
    int64_t folderLength = slash ? slash - target + 1 : 0;
    bool shortName = false;
    for (int attempt = 0; attempt < 64; ++attempt) {
        unsigned process = static_cast<unsigned>(Process()), count = ++counter;
        if (shortName)
            Str_NFormat(temporary, kStdReplacePathBytes, "%.*s~%x.%x",
                        static_cast<int>(folderLength), target, process, count);
        else
            Str_NFormat(temporary, kStdReplacePathBytes, "%s~%x.%x", target, process, count);
        // Noted before it is made, so that a run ending at any moment from
        // here on leaves nothing the next start cannot remove.
        TempJournal_Note(temporary);
        // Made exclusively: never a file, or anything else, already there.
        FILE* stream = OpenStream(temporary, O_RDWR | O_CREAT | O_EXCL, "wb+", false);
        if (!stream) {
            const int error = errno;
            TempJournal_Forget(temporary);
            if (error == EEXIST) continue;
            if (error == ENAMETOOLONG && !shortName) {
                shortName = true;
                continue;
            }
            break;
        }
        TempJournal_Made(temporary, fileno(stream));
        return stream;
    }
    temporary[0] = 0;
    return nullptr;
}

FILE* StdFile_BeginReplace(StdReplace* replace, const WChar* target, bool durable) {
    Mem_Set(replace, 0, sizeof *replace);
    replace->durable = durable;
    if (!StdFile_ToUtf8Path(target, replace->target)) return nullptr;
    replace->stream = StdFile_CreateTemporary(replace->target, replace->temporary);
    return replace->stream;
}

int StdFile_CommitReplace(StdReplace* replace) {
    if (!replace->stream) return 0;
    bool ok = fflush(replace->stream) == 0 && !ferror(replace->stream);
    if (ok && replace->durable) ok = fsync(fileno(replace->stream)) == 0;
    ok = CloseStream(replace->stream) == 0 && ok;
    replace->stream = nullptr;
    // The rename replaces the target in one step: at no moment is there no
    // file, or half of one, at its name.
    if (ok) ok = StdFile_PlaceTemporary(replace->temporary, replace->target);
    if (!ok) StdFile_DropTemporary(replace->temporary);
    // The rename itself lives in the folder: without syncing it a power cut
    // could bring back the old file (or none) after the new data reached the
    // disk.
    if (ok && replace->durable) SyncFolderOf(replace->target);
    return ok ? 1 : 0;
}

void StdFile_AbortReplace(StdReplace* replace) {
    if (!replace->stream) return;
    CloseStream(replace->stream);
    replace->stream = nullptr;
    StdFile_DropTemporary(replace->temporary);
}

int StdFile_ReplaceWith(const WChar* target, const void* bytes, int64_t n) {
    StdReplace replace;
    errno = 0;
    if (!StdFile_BeginReplace(&replace, target, true)) return errno ? errno : EIO;
    if (n > 0 && StdFile_Write(replace.stream, bytes, n) != n) {
        const int error = errno ? errno : EIO;
        StdFile_AbortReplace(&replace);
        return error;
    }
    errno = 0;
    if (!StdFile_CommitReplace(&replace)) return errno ? errno : EIO;
    return 0;
}

bool StdFile_PlaceTemporary(const char* temporary, const char* target) {
    if (!temporary || !*temporary || !target || rename(temporary, target) != 0) return false;
    TempJournal_Forget(temporary);
    return true;
}

void StdFile_DropTemporary(const char* temporary) {
    if (!temporary || !*temporary) return;
    remove(temporary);
    TempJournal_Forget(temporary);
}
