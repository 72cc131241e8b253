#include "platform/files/temp_journal.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/base/log.h"
#include "platform/files/std_file.h"
#include "platform/files/vfs.h"

const WChar kTempJournalFolder[] = u"MODULE:\\tempfiles\\";

namespace {

// A journal holds the temporary files being written at one moment (a few)
// and the records since its last compaction. A longer one is read only this
// far (the rest was never ours to trust).
constexpr size_t kMostJournalBytes = size_t{16} << 20;
// The room a journal file is made with; one whose open records need more
// than half of it is made larger. Records go into it one after another
// until it is full, and then the open ones into a new file: rarely enough
// that its cost is nothing per temporary file, and the file stays small.
constexpr size_t kJournalBytes = 1 << 20;
// No temporary file's path is longer (StdFile_CreateTemporary).
constexpr size_t kLongestPath = kStdReplacePathBytes - 1;
// A journal file takes this name beside "<id>" when it is compacted, and
// the two names take turns.
constexpr char kOtherSuffix[] = ".1";

// A temporary file noted in this process's journal and not yet forgotten.
struct Live {
    unsigned long long id = 0;
    std::string path;
    bool made = false;
    unsigned long long device = 0;
    unsigned long long inode = 0;
};

// This process's journal in one application root: a file of fixed size,
// mapped, whose records are written by copying them in. Nothing is asked of
// the system per record, and what is copied is in the file at once for any
// later reader, whatever happens to the process: only a power cut can lose
// it (a journal is never synced: it may then miss a file, which stays, or
// name one that is gone, which the start passes over; it never names a file
// that is not the engine's). The unused rest of the file is zeros.
struct OpenJournal {
    std::string root;    // the application root, "/" ended
    std::string folder;  // the journals' folder in it, "/" ended
    std::string base;    // folder and the process id
    std::string path;    // the file in use: base, or base and kOtherSuffix
    int fd = -1;
    char* map = nullptr;
    size_t capacity = 0;
    size_t size = 0;  // where the next record goes
    std::vector<Live> live;
};

// Temporary files are made on the main thread and on workers (picture
// saves), so every use takes the lock. Never destroyed: the journals are
// closed at exit by DropAtExit, and files may be replaced until then.
struct Journals {
    std::mutex lock;
    pid_t self = 0;   // this process, kept by the fork handlers
    pid_t owner = 0;  // the process the open journals belong to
    unsigned long long lastId = 0;
    std::vector<OpenJournal> open;
    bool exitHook = false;
};

Journals& State();

// A child made by fork holds its parent's journals (mapped: what it copied
// in would land in the parent's): it learns here that none is its own. The
// lock is held across the fork, so the child's copy of it is free.
void BeforeFork() { State().lock.lock(); }
void AfterForkInParent() { State().lock.unlock(); }
void AfterForkInChild() {
    State().self = getpid();
    State().lock.unlock();
}

Journals& State() {
    static Journals* journals = [] {
        Journals* s = new Journals;
        s->self = getpid();
        pthread_atfork(BeforeFork, AfterForkInParent, AfterForkInChild);
        return s;
    }();
    return *journals;
}

std::string RealOf(const WChar* place) {
    WChar real[kVfsPathUnits];
    char utf8[kVfsRealPathBytes + 1];
    if (!Vfs_ResolvePath(place, real, kVfsPathUnits) || !StdFile_ToUtf8Path(real, utf8)) return {};
    std::string path = utf8;
    if (path.back() != '/') path += '/';
    return path;
}

// The application root and the journals' folder in it, both "/" ended;
// false when there is no application root.
bool CurrentPlaces(std::string* root, std::string* folder) {
    *root = RealOf(u"ORBITA:\\");
    *folder = RealOf(kTempJournalFolder);
    return !root->empty() && !folder->empty();
}

std::string NameOf(pid_t process) {
    char name[16];
    std::snprintf(name, sizeof name, "%x", static_cast<unsigned>(process));
    return name;
}

int HexDigit(char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// The process id a journal's name stands for ("<id>", or "<id>.1"), or 0.
pid_t ProcessOf(const std::string& name) {
    std::string digits = name;
    const size_t suffix = sizeof kOtherSuffix - 1;
    if (digits.size() > suffix && digits.compare(digits.size() - suffix, suffix, kOtherSuffix) == 0)
        digits.resize(digits.size() - suffix);
    if (digits.empty() || digits.size() > 8 || digits[0] == '0') return 0;
    unsigned long long value = 0;
    for (char c : digits) {
        const int v = HexDigit(c);
        if (v < 0) return 0;
        value = value * 16 + static_cast<unsigned>(v);
    }
    return value <= 0x7FFFFFFF ? static_cast<pid_t>(value) : 0;
}

bool ProcessIsGone(pid_t process) {
    return process > 0 && process != getpid() && kill(process, 0) != 0 && errno == ESRCH;
}

bool IsParentStep(const std::string& component) { return component == ".."; }

// Whether a real path lies below the root, with no ".." on the way.
bool Below(const std::string& path, const std::string& root) {
    if (path.size() <= root.size() || path.compare(0, root.size(), root) != 0) return false;
    size_t start = root.size();
    for (;;) {
        size_t end = path.find('/', start);
        if (IsParentStep(path.substr(start, end == std::string::npos ? end : end - start)))
            return false;
        if (end == std::string::npos) return true;
        start = end + 1;
    }
}

// --- Records ---------------------------------------------------------------

std::string NoteRecord(const Live& r) {
    char head[64];
    std::snprintf(head, sizeof head, "n %llx %zx ", r.id, r.path.size());
    return head + r.path + "\n";
}

std::string MadeRecord(const Live& r) {
    char text[80];
    std::snprintf(text, sizeof text, "m %llx %llx %llx\n", r.id, r.device, r.inode);
    return text;
}

std::string DoneRecord(unsigned long long id) {
    char text[32];
    std::snprintf(text, sizeof text, "d %llx\n", id);
    return text;
}

// The records that say what the open temporary files are.
std::string Serialise(const std::vector<Live>& live) {
    std::string text;
    for (const Live& r : live) {
        text += NoteRecord(r);
        if (r.made) text += MadeRecord(r);
    }
    return text;
}

// A hex number of at most 16 digits ended by `end`, which is stepped over.
bool ReadHex(const std::string& text, size_t* at, char end, unsigned long long* value) {
    *value = 0;
    const size_t start = *at;
    while (*at < text.size() && text[*at] != end) {
        const int v = HexDigit(text[*at]);
        if (v < 0 || *at - start == 16) return false;
        *value = *value * 16 + static_cast<unsigned>(v);
        ++*at;
    }
    if (*at == start || *at == text.size()) return false;
    ++*at;
    return true;
}

struct Record {
    char kind = 0;
    unsigned long long id = 0;
    unsigned long long device = 0;
    unsigned long long inode = 0;
    std::string path;
};

// One record at *at; false (nothing read) when it is not one.
bool ReadRecord(const std::string& text, size_t* at, Record* r) {
    size_t p = *at;
    if (text.size() - p < 2 || text[p + 1] != ' ') return false;
    r->kind = text[p];
    p += 2;
    switch (r->kind) {
        case 'n': {
            unsigned long long length = 0;
            if (!ReadHex(text, &p, ' ', &r->id) || !ReadHex(text, &p, ' ', &length)) return false;
            if (length == 0 || length > text.size() - p || text.size() - p - length < 1 ||
                text[p + length] != '\n')
                return false;
            r->path = text.substr(p, length);
            p += length + 1;
            break;
        }
        case 'm':
            if (!ReadHex(text, &p, ' ', &r->id) || !ReadHex(text, &p, ' ', &r->device) ||
                !ReadHex(text, &p, '\n', &r->inode))
                return false;
            break;
        case 'd':
            if (!ReadHex(text, &p, '\n', &r->id)) return false;
            break;
        default: return false;
    }
    *at = p;
    return true;
}

// --- The start's cleaning ----------------------------------------------------

// Whether the last component of a path is a temporary file's name of the
// process: "<target>~<process>.<count>", the target part possibly empty.
bool TemporaryNameOf(const std::string& leaf, pid_t process) {
    const size_t tilde = leaf.rfind('~');
    if (tilde == std::string::npos) return false;
    const std::string stem = NameOf(process) + ".";
    if (leaf.compare(tilde + 1, stem.size(), stem) != 0) return false;
    const size_t count = tilde + 1 + stem.size();
    if (leaf.size() == count || leaf.size() - count > 8) return false;
    for (size_t i = count; i < leaf.size(); ++i)
        if (HexDigit(leaf[i]) < 0) return false;
    return true;
}

// Removes a file a journal names when it is the engine's own temporary file
// (see temp_journal.h); a record that does not fit is logged. A name whose
// file was never made, or is gone, or was taken over since, is passed over.
void RemoveIfOurs(const Record& named, bool made, pid_t process, const std::string& root,
                  const std::string& journal) {
    const std::string& path = named.path;
    const char* refused = nullptr;
    std::vector<std::string> components;
    if (path.size() > kLongestPath) {
        refused = "a path longer than any temporary file's";
    } else if (path.find('\0') != std::string::npos) {
        refused = "a path with a NUL";
    } else if (!Below(path, root)) {
        refused = "a path outside the application root";
    } else {
        for (size_t start = root.size();;) {
            const size_t end = path.find('/', start);
            components.push_back(path.substr(start, end == std::string::npos ? end : end - start));
            if (end == std::string::npos) break;
            start = end + 1;
        }
        for (const std::string& c : components)
            if (c.empty()) refused = "a path with an empty component";
        if (!refused && !TemporaryNameOf(components.back(), process))
            refused = "a name not of its process's temporary files";
    }
    // Each folder is opened below the last without following a link, so
    // the file removed is the one the path names inside the root, and no
    // other.
    int folder = refused ? -1 : open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (size_t i = 0; folder >= 0 && i + 1 < components.size(); ++i) {
        const int next = openat(folder, components[i].c_str(),
                                O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno != ENOENT) refused = "a folder on its path that is a link or no folder";
        close(folder);
        folder = next;
    }
    struct stat st;
    if (folder >= 0 && fstatat(folder, components.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISREG(st.st_mode)) {
            refused = S_ISLNK(st.st_mode) ? "a link" : "no plain file";
        } else if (made ? static_cast<unsigned long long>(st.st_dev) == named.device &&
                              static_cast<unsigned long long>(st.st_ino) == named.inode
                        : st.st_size == 0) {
            // Not known as made: it was killed between making the file and
            // noting it, before anything was written, so it is empty.
            unlinkat(folder, components.back().c_str(), 0);
        }
    }
    if (folder >= 0) close(folder);
    if (refused)
        Sys_Log(kLogWarning, "Temporary file journal %s: a record naming %s was ignored",
                journal.c_str(), refused);
}

// Removes the temporary files a journal's text names that are still there.
void RemoveNamed(const std::string& text, pid_t process, const std::string& root,
                 const std::string& journal) {
    std::vector<Record> named;
    std::vector<int> state;  // per named file: 0 noted, 1 made, 2 done
    std::unordered_map<unsigned long long, size_t> byId;
    for (size_t at = 0; at < text.size() && text[at] != '\0';) {  // then the unused rest
        const size_t start = at;
        Record r;
        bool fits = ReadRecord(text, &at, &r);
        if (fits) {
            auto it = byId.find(r.id);
            if (r.kind == 'n') {
                fits = it == byId.end();
                if (fits) {
                    byId[r.id] = named.size();
                    named.push_back(r);
                    state.push_back(0);
                }
            } else if (r.kind == 'm') {
                fits = it != byId.end() && state[it->second] == 0;
                if (fits) {
                    named[it->second].device = r.device;
                    named[it->second].inode = r.inode;
                    state[it->second] = 1;
                }
            } else {
                fits = it != byId.end();
                if (fits) state[it->second] = 2;
            }
        }
        if (fits) continue;
        Sys_Log(kLogWarning, "Temporary file journal %s: the record at byte %zu was ignored",
                journal.c_str(), start);
        // Records end with a line end; the next one starts after it.
        at = text.find('\n', start);
        if (at == std::string::npos) break;
        ++at;
    }
    for (size_t i = 0; i < named.size(); ++i)
        if (state[i] != 2) RemoveIfOurs(named[i], state[i] == 1, process, root, journal);
}

std::string ReadJournal(int fd, const std::string& name) {
    std::string text;
    char block[4096];
    for (;;) {
        const ssize_t got = pread(fd, block, sizeof block, static_cast<off_t>(text.size()));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        if (text.size() + static_cast<size_t>(got) > kMostJournalBytes) {
            Sys_Log(kLogWarning, "Temporary file journal %s: read no further than %zu bytes",
                    name.c_str(), kMostJournalBytes);
            break;
        }
        text.append(block, static_cast<size_t>(got));
    }
    return text;
}

// Cleans up after the journal at path, of a process no longer running, and
// removes it.
void CleanUpAfter(const std::string& path, pid_t process, const std::string& root) {
    const std::string name = path.substr(path.rfind('/') + 1);
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    std::string text;
    struct stat st;
    if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) text = ReadJournal(fd, name);
    if (fd >= 0) close(fd);
    RemoveNamed(text, process, root, name);
    unlink(path.c_str());
}

// --- This process's journal --------------------------------------------------

void MakeFolders(const std::string& root, const std::string& folder) {
    for (size_t slash = folder.find('/', root.size()); slash != std::string::npos;
         slash = folder.find('/', slash + 1))
        mkdir(folder.substr(0, slash).c_str(), 0777);
}

void Unmap(OpenJournal& j) {
    if (j.map) munmap(j.map, j.capacity);
    if (j.fd >= 0) close(j.fd);
    j.map = nullptr;
    j.fd = -1;
}

// Closes a journal and removes it: it names nothing. Its folder goes too
// once no journal is left in it (another process's keeps it), so nothing of
// it shows in listings.
void Drop(OpenJournal& j) {
    if (!j.map) return;
    unlink(j.path.c_str());
    rmdir(j.folder.c_str());
    Unmap(j);
}

void DropAtExit() {
    Journals& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    if (s.owner != s.self) return;
    // A journal that still names files is left for the next start.
    for (OpenJournal& j : s.open) {
        if (j.live.empty())
            Drop(j);
        else
            Unmap(j);
    }
}

// Makes a journal file at path, exclusively, with room for capacity bytes
// of records, and maps it; false when it cannot. The room is allocated
// (not a hole), so a full disk is found out here, never by a copy into the
// mapping. A file already there is an earlier run's with the same process
// id: it is cleaned up after first. The folder may be removed by another
// process between making it and making the file in it (one that drops its
// last journal), so both are tried again.
bool Create(const OpenJournal& j, const std::string& path, size_t capacity, int* fd,
            char** map) {
    *fd = -1;
    for (int attempt = 0; attempt < 16; ++attempt) {
        *fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (*fd >= 0) break;
        if (errno == ENOENT)
            MakeFolders(j.root, j.folder);
        else if (errno == EEXIST)
            CleanUpAfter(path, State().self, j.root);
        else if (errno != EINTR)
            return false;
    }
    if (*fd < 0) return false;
    void* mapped = MAP_FAILED;
    if (posix_fallocate(*fd, 0, static_cast<off_t>(capacity)) == 0)
        mapped = mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_SHARED, *fd, 0);
    if (mapped == MAP_FAILED) {
        unlink(path.c_str());
        close(*fd);
        *fd = -1;
        return false;
    }
    *map = static_cast<char*>(mapped);
    return true;
}

// Puts the open records into a new journal file with room for `more`
// bytes after them, under the other of the journal's two names, and then
// removes the one in use: a start in between finds every open record in
// both.
bool Compact(Journals& s, OpenJournal& j, size_t more) {
    const std::string text = Serialise(j.live);
    size_t capacity = kJournalBytes;
    while (capacity < 2 * (text.size() + more)) capacity *= 2;
    const std::string next = j.map && j.path == j.base ? j.base + kOtherSuffix : j.base;
    int fd = -1;
    char* map = nullptr;
    if (!Create(j, next, capacity, &fd, &map)) return false;
    std::memcpy(map, text.data(), text.size());
    if (j.map) unlink(j.path.c_str());
    Unmap(j);
    j.fd = fd;
    j.map = map;
    j.capacity = capacity;
    j.size = text.size();
    j.path = next;
    if (!s.exitHook) s.exitHook = atexit(DropAtExit) == 0;
    return true;
}

// Copies records in after the last ones, compacting first when they do not
// fit. A record cut short by the end of the process is followed by zeros,
// and the start ignores it: the step it announced had not begun.
bool Write(Journals& s, OpenJournal& j, const std::string& text) {
    if ((!j.map || j.size + text.size() > j.capacity) && !Compact(s, j, text.size())) return false;
    std::memcpy(j.map + j.size, text.data(), text.size());
    j.size += text.size();
    return true;
}

// After fork the child holds its parent's journals and records: none is
// the child's.
void Own(Journals& s) {
    if (s.owner == s.self) return;
    for (OpenJournal& j : s.open) Unmap(j);
    s.open.clear();
    s.owner = s.self;
}

// The open record of path and its journal.
bool FindLive(Journals& s, const char* path, OpenJournal** journal, size_t* index) {
    for (OpenJournal& j : s.open) {
        for (size_t i = j.live.size(); i-- > 0;) {
            if (j.live[i].path != path) continue;
            *journal = &j;
            *index = i;
            return true;
        }
    }
    return false;
}

// The journal of the root a path lies in: an open one, or the current
// root's, opened now (the lock is held). Null when the path is in no root.
OpenJournal* JournalFor(Journals& s, const char* path) {
    for (OpenJournal& j : s.open)
        if (Below(path, j.root)) return &j;
    std::string root, folder;
    if (!CurrentPlaces(&root, &folder) || !Below(path, root)) return nullptr;
    // The application root changed: journals of earlier ones go once they
    // name nothing (a later start in their root would take them for an
    // earlier run's).
    s.open.erase(std::remove_if(s.open.begin(), s.open.end(),
                                [](OpenJournal& j) {
                                    if (!j.live.empty()) return false;
                                    Drop(j);
                                    return true;
                                }),
                 s.open.end());
    OpenJournal j;
    j.root = root;
    j.folder = folder;
    j.base = folder + NameOf(s.owner);
    j.path = j.base;
    // What journals with this process's id hold now is an earlier run's.
    struct stat st;
    for (const std::string& name : {j.base, j.base + kOtherSuffix})
        if (lstat(name.c_str(), &st) == 0) CleanUpAfter(name, s.owner, root);
    s.open.push_back(std::move(j));
    return &s.open.back();
}

}  // namespace

void TempJournal_Note(const char* path) {
    if (!path) return;
    Journals& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    Own(s);
    OpenJournal* j = JournalFor(s, path);
    if (!j) return;
    Live r;
    r.id = ++s.lastId;
    r.path = path;
    if (Write(s, *j, NoteRecord(r))) j->live.push_back(std::move(r));
}

void TempJournal_Made(const char* path, int fd) {
    if (!path) return;
    Journals& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    if (s.owner != s.self) return;  // nothing noted in this process
    OpenJournal* j = nullptr;
    size_t i = 0;
    struct stat st;
    if (!FindLive(s, path, &j, &i) || fstat(fd, &st) != 0) return;
    Live& r = j->live[i];
    r.device = static_cast<unsigned long long>(st.st_dev);
    r.inode = static_cast<unsigned long long>(st.st_ino);
    r.made = Write(s, *j, MadeRecord(r));
}

void TempJournal_Forget(const char* path) {
    if (!path || !*path) return;
    Journals& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    if (s.owner != s.self) return;  // nothing noted in this process
    OpenJournal* j = nullptr;
    size_t i = 0;
    if (!FindLive(s, path, &j, &i)) return;
    const unsigned long long id = j->live[i].id;
    j->live.erase(j->live.begin() + static_cast<std::ptrdiff_t>(i));
    // When even this does not fit, the next compaction leaves it out.
    Write(s, *j, DoneRecord(id));
}

void TempJournal_RemoveLeftovers() {
    std::string root, folder;
    if (!CurrentPlaces(&root, &folder)) return;
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            if (ProcessOf(e->d_name) != 0) names.push_back(e->d_name);
        closedir(d);
    }
    Journals& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    Own(s);
    for (const std::string& name : names) {
        const pid_t process = ProcessOf(name);
        const std::string path = folder + name;
        if (process == s.owner) {
            // This process's own, unless it is an earlier run's with the
            // same id.
            bool mine = false;
            for (const OpenJournal& j : s.open) mine = mine || (j.map && j.path == path);
            if (mine) continue;
        } else if (!ProcessIsGone(process)) {
            continue;  // a running process's own
        }
        CleanUpAfter(path, process, root);
    }
    // Nothing of the journals shows in listings once none is left.
    rmdir(folder.c_str());
}
