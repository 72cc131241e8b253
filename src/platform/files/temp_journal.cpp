#include "platform/files/temp_journal.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "platform/files/std_file.h"
#include "platform/files/vfs.h"

const WChar kTempJournalFolder[] = u"MODULE:\\tempfiles\\";

namespace {

// A journal holds the temporary files being written at one moment: a few.
// A longer one is read only this far (the rest was never ours to trust).
constexpr size_t kMostJournalBytes = size_t{1} << 20;

struct Record {
    std::string path;
    unsigned long long device;
    unsigned long long inode;
};

// This process's journal. Temporary files are made on the main thread and
// on workers (picture saves), so every use takes the lock.
struct Journal {
    std::mutex lock;
    pid_t owner = 0;  // the process the open journal belongs to
    int fd = -1;
    std::string path;
    std::vector<Record> records;
};

Journal& State() {
    static Journal journal;
    return journal;
}

bool FolderPath(std::string* out) {
    WChar real[kVfsPathUnits];
    char utf8[kVfsRealPathBytes + 1];
    if (!Vfs_ResolvePath(kTempJournalFolder, real, kVfsPathUnits) ||
        !StdFile_ToUtf8Path(real, utf8))
        return false;
    *out = utf8;
    if (out->back() != '/') *out += '/';
    return true;
}

std::string NameOf(pid_t process) {
    char name[16];
    std::snprintf(name, sizeof name, "%x", static_cast<unsigned>(process));
    return name;
}

// The process id a journal's name stands for, or 0.
pid_t ProcessOf(const char* name) {
    unsigned long long value = 0;
    int digits = 0;
    for (const char* p = name; *p; ++p, ++digits) {
        int v = *p >= '0' && *p <= '9' ? *p - '0' : *p >= 'a' && *p <= 'f' ? *p - 'a' + 10 : -1;
        if (v < 0 || digits == 8) return 0;
        value = value * 16 + static_cast<unsigned>(v);
    }
    return digits > 0 && value <= 0x7FFFFFFF ? static_cast<pid_t>(value) : 0;
}

bool ProcessIsGone(pid_t process) {
    return process > 0 && process != getpid() && kill(process, 0) != 0 && errno == ESRCH;
}

// One record: "<device> <inode> <path length> <path>\n", numbers in hex, so
// a path may hold any byte.
std::string Serialise(const std::vector<Record>& records) {
    std::string text;
    for (const Record& r : records) {
        char head[64];
        std::snprintf(head, sizeof head, "%llx %llx %zx ", r.device, r.inode, r.path.size());
        text += head;
        text += r.path;
        text += '\n';
    }
    return text;
}

bool ReadHex(const std::string& text, size_t* at, unsigned long long* value) {
    *value = 0;
    size_t start = *at;
    while (*at < text.size() && text[*at] != ' ') {
        char c = text[*at];
        int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (v < 0 || *at - start == 16) return false;
        *value = *value * 16 + static_cast<unsigned>(v);
        ++*at;
    }
    if (*at == start || *at == text.size()) return false;
    ++*at;  // the space
    return true;
}

// Removes the files a journal's text names, each only while the file at its
// path is still the one that was noted: a name taken over since (by a page,
// or by anyone) is left alone. A cut last record ends the reading.
void RemoveNamed(const std::string& text) {
    size_t at = 0;
    while (at < text.size()) {
        unsigned long long device = 0, inode = 0, length = 0;
        if (!ReadHex(text, &at, &device) || !ReadHex(text, &at, &inode) ||
            !ReadHex(text, &at, &length) || length == 0 || length > text.size() - at ||
            text.size() - at - length < 1 || text[at + length] != '\n')
            return;
        std::string path = text.substr(at, length);
        at += length + 1;
        struct stat st;
        if (path.find('\0') != std::string::npos || lstat(path.c_str(), &st) != 0) continue;
        if (S_ISREG(st.st_mode) && static_cast<unsigned long long>(st.st_dev) == device &&
            static_cast<unsigned long long>(st.st_ino) == inode)
            unlink(path.c_str());
    }
}

std::string ReadJournal(int fd) {
    std::string text;
    char block[4096];
    while (text.size() < kMostJournalBytes) {
        ssize_t got = pread(fd, block, sizeof block, static_cast<off_t>(text.size()));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        text.append(block, static_cast<size_t>(got));
    }
    return text;
}

// Rewrites the journal whole. Not synced: after a power cut a journal may
// miss a file (which then stays) or name one that is gone (which the
// identity check passes over), never name a file that is not ours.
void Write(Journal& j) {
    if (j.fd < 0) return;
    const std::string text = Serialise(j.records);
    size_t done = 0;
    while (done < text.size()) {
        ssize_t put =
            pwrite(j.fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return;
        done += static_cast<size_t>(put);
    }
    if (ftruncate(j.fd, static_cast<off_t>(text.size())) != 0) return;
}

// Closes this process's journal and removes it: it names nothing now, or
// its records move elsewhere. Its folder goes too once no journal is left in
// it (another process's keeps it), so nothing of it shows in listings.
void Drop(Journal& j) {
    if (j.fd < 0) return;
    unlink(j.path.c_str());
    rmdir(j.path.substr(0, j.path.rfind('/')).c_str());
    close(j.fd);
    j.fd = -1;
    j.path.clear();
}

// Opens this process's journal in the current application root, making it
// when there is none; false when there is none to write. The lock is held.
bool Ready(Journal& j) {
    pid_t self = getpid();
    if (j.owner != self) {
        // First use, or a child after fork holding its parent's journal and
        // records: neither is the child's.
        if (j.fd >= 0) close(j.fd);
        j.fd = -1;
        j.path.clear();
        j.records.clear();
        j.owner = self;
    }
    std::string folder;
    if (!FolderPath(&folder)) return false;
    const std::string path = folder + NameOf(self);
    if (j.fd >= 0 && path == j.path) return true;
    // The application root changed: the records move to the new journal,
    // and the old one must not outlive them (a later start in the old root
    // would take it for an earlier run's).
    Drop(j);
    const int flags = O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW;
    int fd = open(path.c_str(), flags, 0600);
    if (fd < 0 && errno == ENOENT) {
        WChar real[kVfsPathUnits];
        if (Vfs_ResolvePath(kTempJournalFolder, real, kVfsPathUnits)) Vfs_MakeDirs(real);
        fd = open(path.c_str(), flags, 0600);
    }
    if (fd < 0) return false;
    // What it already holds is an earlier run's with the same id.
    RemoveNamed(ReadJournal(fd));
    j.fd = fd;
    j.path = path;
    Write(j);
    return true;
}

}  // namespace

void TempJournal_Add(const char* path, int fd) {
    struct stat st;
    if (!path || !*path || fstat(fd, &st) != 0) return;
    Journal& j = State();
    std::lock_guard<std::mutex> hold(j.lock);
    if (!Ready(j)) return;
    j.records.push_back({path, static_cast<unsigned long long>(st.st_dev),
                         static_cast<unsigned long long>(st.st_ino)});
    Write(j);
}

void TempJournal_Forget(const char* path) {
    if (!path || !*path) return;
    Journal& j = State();
    std::lock_guard<std::mutex> hold(j.lock);
    if (j.owner != getpid()) return;  // nothing noted in this process yet
    for (size_t i = 0; i < j.records.size(); ++i) {
        if (j.records[i].path != path) continue;
        j.records.erase(j.records.begin() + static_cast<std::ptrdiff_t>(i));
        // With nothing being written there is no journal: none is left for
        // the next start to read, and none shows in the folder meanwhile.
        if (j.records.empty())
            Drop(j);
        else
            Write(j);
        return;
    }
}

void TempJournal_RemoveLeftovers() {
    std::string folder;
    if (!FolderPath(&folder)) return;
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            if (ProcessOf(e->d_name) != 0) names.push_back(e->d_name);
        closedir(d);
    }
    Journal& j = State();
    std::lock_guard<std::mutex> hold(j.lock);
    const pid_t self = getpid();
    for (const std::string& name : names) {
        const pid_t process = ProcessOf(name.c_str());
        const std::string path = folder + name;
        if (process == self ? j.owner == self && j.fd >= 0 && j.path == path
                            : !ProcessIsGone(process))
            continue;  // a running process's own
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) continue;
        struct stat st;
        std::string text;
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) text = ReadJournal(fd);
        close(fd);
        RemoveNamed(text);
        unlink(path.c_str());
    }
}
