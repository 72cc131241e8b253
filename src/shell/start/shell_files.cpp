/*
 * File helpers for the shell, built on POSIX calls. Bounded reads refuse non-regular or oversized
 * files. Writes and copies go to a temporary file beside the target, which is renamed over it only
 * after fsync. There is also a non-blocking small read for attributes and directory creation.
 * ShellFile_ReadMetered also passes byte counts and reserved memory to WorkMeter_Step, and takes
 * the memory back when it fails.
 */
#include "shell/start/shell_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

// Files copied or read through are taken a block of this size at a time.
constexpr size_t kCopyBlock = 64 * 1024;

// write may take fewer bytes than asked, so the loop resumes at done until every byte is written;
// it retries on EINTR and fails on any other error.
bool WriteAll(int fd, const char* bytes, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t n = write(fd, bytes + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool ShellFile_WriteAtomic(const std::string& path, const std::string& bytes, mode_t mode) {
    if (path.empty()) return false;
    // The temporary sits in the target's directory, so rename replaces the target in one step and
    // a reader sees the old file or the new one, never part of one.
    std::string temp = path + ".tmpXXXXXX";
    int fd = mkstemp(&temp[0]);
    if (fd < 0) return false;
    // fsync comes before rename so the bytes are on disk before the name points at them; fchmod
    // replaces mkstemp's own mode with the caller's.
    bool ok = fchmod(fd, mode) == 0 && WriteAll(fd, bytes.data(), bytes.size()) && fsync(fd) == 0;
    // A failed close fails the write too, and on any failure the temporary is removed.
    ok = (close(fd) == 0) && ok;
    if (ok && rename(temp.c_str(), path.c_str()) == 0) return true;
    unlink(temp.c_str());
    return false;
}

bool ShellFile_Read(const std::string& path, std::string* out, size_t limit) {
    return ShellFile_ReadMetered(path, out, limit, nullptr);
}

bool ShellFile_ReadMetered(const std::string& path, std::string* out, size_t limit,
                           const WorkMeter* meter) {
    if (!out) return false;
    out->clear();
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
              static_cast<unsigned long long>(st.st_size) <= limit;
    char buffer[4096];
    // What the meter was told the text holds: its room, grown by doubling
    // and told before it is made.
    size_t told = 0;
    while (ok) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        const size_t size = out->size() + static_cast<size_t>(n);
        if (size > limit) {
            ok = false;
            break;
        }
        if (meter && size > told) {
            // With 4096-byte reads, told goes 0, 4096, 8192, 16384 over the first three reads, so
            // the meter hears of 4096, 4096 and 8192 more bytes; room is capped at limit.
            size_t room = told < sizeof buffer ? sizeof buffer : told * 2;
            if (room < size) room = size;
            if (room > limit) room = limit;
            if (!WorkMeter_Step(meter, 0, static_cast<int64_t>(room - told))) {
                ok = false;
                break;
            }
            told = room;
            out->reserve(room);
        }
        out->append(buffer, static_cast<size_t>(n));
        if (!WorkMeter_Step(meter, static_cast<uint64_t>(n), 0)) ok = false;
    }
    close(fd);
    if (!ok) {
        // Its memory goes now, and what the meter was told of it with it.
        std::string().swap(*out);
        if (told) WorkMeter_Step(meter, 0, -static_cast<int64_t>(told));
    }
    return ok;
}

namespace {

// Opens a regular file of at most limit bytes to read it; -1 otherwise.
int OpenWithin(const std::string& path, size_t limit) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
        static_cast<unsigned long long>(st.st_size) <= limit)
        return fd;
    close(fd);
    return -1;
}

// Reads the file to its end a block at a time (limit bytes at most: it may
// have grown since it was opened); false when a read fails, it is larger or
// take answers false.
bool ReadThrough(int fd, size_t limit, const std::function<bool(const char*, size_t)>& take) {
    char buffer[kCopyBlock];
    size_t total = 0;
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // A result of 0 is end of file and counts as success; a negative result other than EINTR
        // is failure.
        if (n <= 0) return n == 0;
        total += static_cast<size_t>(n);
        if (total > limit || !take(buffer, static_cast<size_t>(n))) return false;
    }
}

}  // namespace

bool ShellFile_ReadBlocks(const std::string& path, size_t limit,
                          const std::function<bool(const char* bytes, size_t n)>& take) {
    int fd = OpenWithin(path, limit);
    if (fd < 0) return false;
    const bool ok = ReadThrough(fd, limit, take);
    close(fd);
    return ok;
}

ShellCopy ShellFile_CopyAtomic(const std::string& source, const std::string& path, mode_t mode,
                               size_t limit) {
    int in = OpenWithin(source, limit);
    if (in < 0) return ShellCopy::kUnreadable;
    std::string temp = path + ".tmpXXXXXX";
    int out = path.empty() ? -1 : mkstemp(&temp[0]);
    if (out < 0) {
        close(in);
        return ShellCopy::kNotWritten;
    }
    bool written = fchmod(out, mode) == 0;
    const bool read = written && ReadThrough(in, limit, [&](const char* bytes, size_t n) {
                          written = WriteAll(out, bytes, n);
                          return written;
                      });
    close(in);
    bool ok = read && written && fsync(out) == 0;
    ok = (close(out) == 0) && ok;
    if (ok && rename(temp.c_str(), path.c_str()) == 0) return ShellCopy::kCopied;
    unlink(temp.c_str());
    // kUnreadable when the source was larger than limit or failed to read while every write
    // succeeded; kNotWritten for a failed temporary, chmod, write, fsync, close or rename.
    return written && !read ? ShellCopy::kUnreadable : ShellCopy::kNotWritten;
}

bool ShellFile_ReadAttribute(const std::string& path, std::string* out, size_t limit) {
    if (!out) return false;
    out->clear();
    // With O_NONBLOCK, a read that would block returns an error and the call fails. There is no
    // fstat size check; the limit applies to bytes as they arrive.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    bool ok = true;
    char buffer[256];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        if (out->size() + static_cast<size_t>(n) > limit) {
            ok = false;
            break;
        }
        out->append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    if (!ok) out->clear();
    return ok;
}

bool ShellFile_MakeDirs(const std::string& path) {
    if (path.empty()) return false;
    // Creates each prefix ending at a '/', then the whole path: "a/b/c" makes "a", "a/b" and
    // "a/b/c" with mode 0700. Starting at 1 skips the root of an absolute path.
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i != path.size() && path[i] != '/') continue;
        std::string part = path.substr(0, i);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat st;
    // The final stat rejects a path that exists as something other than a directory, which mkdir's
    // EEXIST let through.
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ShellFile_Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}
