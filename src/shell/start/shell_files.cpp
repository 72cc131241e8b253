#include "shell/start/shell_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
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
    std::string temp = path + ".tmpXXXXXX";
    int fd = mkstemp(&temp[0]);
    if (fd < 0) return false;
    bool ok = fchmod(fd, mode) == 0 && WriteAll(fd, bytes) && fsync(fd) == 0;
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

bool ShellFile_ReadAttribute(const std::string& path, std::string* out, size_t limit) {
    if (!out) return false;
    out->clear();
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
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i != path.size() && path[i] != '/') continue;
        std::string part = path.substr(0, i);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ShellFile_Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}
