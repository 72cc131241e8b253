#include "platform/files/std_dir.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/base/base_class.h"
#include "platform/files/descriptor_gate.h"
#include "platform/files/std_file.h"
#include "platform/text/str.h"

struct StdDir : BaseClass {
    std::string folder;               // UTF-8, without the trailing "/"
    std::vector<std::string> names;  // in the order the system gave them
    size_t next = 0;
};

namespace {

// What reading one name of a folder costs in a meter's units (a call into
// the system), and what keeping it costs in bytes besides its text.
constexpr uint64_t kNameUnits = 64;
constexpr uint64_t kNameBytes = 48;

// Whether a name passes an extension filter (empty: no filter).
bool PassesFilter(const std::string& name, const std::string& filter) {
    if (filter.empty()) return true;
    if (name.size() <= filter.size()) return name == filter;
    return name.compare(name.size() - filter.size(), filter.size(), filter) == 0;
}

// The filter of a pattern: its text from the last "."; none for "." or ".*".
std::string FilterOf(const std::string& pattern) {
    size_t dot = pattern.rfind('.');
    if (dot == std::string::npos) return {};
    std::string filter = pattern.substr(dot);
    if (filter == "." || filter == ".*") return {};
    return filter;
}

bool FillEntry(StdDir* listing, DirEntry* entry) {
    if (listing->next >= listing->names.size()) return false;
    const std::string& name = listing->names[listing->next++];
    Mem_Set(entry->name, 0, sizeof entry->name);
    Str_Utf8ToWBuf(name.c_str(), static_cast<int64_t>(name.size()), entry->name,
                   kDirEntryNameUnits - 1);
    entry->directory = 0;
    entry->modified = 0;
    entry->changed = 0;
    std::string full = listing->folder + "/" + name;
    struct stat st;
    if (lstat(full.c_str(), &st) == 0) {
        entry->directory = S_ISDIR(st.st_mode) ? 1 : 0;
        entry->modified = st.st_mtime;
        entry->changed = st.st_ctime;
    }
    return true;
}

// A folder opened for reading its names, its descriptor counted among the
// pages' when the thread acts for a page (null past their share, errno
// EMFILE). Every folder this file opens closes through CloseFolder.
DIR* OpenFolder(const char* folder) {
    const int admitted = Descriptors_Admit();
    if (admitted == kDescriptorRefused) return nullptr;
    DIR* d = opendir(folder);
    if (!Descriptors_Opened(d ? dirfd(d) : -1, admitted)) {
        closedir(d);
        return nullptr;
    }
    return d;
}

void CloseFolder(DIR* d) {
    Descriptors_Closing(dirfd(d));
    closedir(d);
}

// Removes a folder and its contents; links are removed, never followed.
bool RemoveTree(const std::string& folder) {
    if (DIR* d = OpenFolder(folder.c_str())) {
        std::vector<std::string> names;
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        CloseFolder(d);
        for (const std::string& name : names) {
            std::string full = folder + "/" + name;
            struct stat st;
            if (lstat(full.c_str(), &st) != 0) continue;
            if (S_ISDIR(st.st_mode))
                RemoveTree(full);
            else
                remove(full.c_str());
        }
    }
    return rmdir(folder.c_str()) == 0;
}

}  // namespace

int StdDir_Create(const WChar* path) {
    char real[kVfsRealPathBytes + 1];
    return StdFile_ToUtf8Path(path, real) && mkdir(real, 0777) == 0 ? 1 : 0;
}

int StdDir_RemoveTree(const WChar* path) {
    char real[kVfsRealPathBytes + 1];
    if (!StdFile_ToUtf8Path(path, real)) return 0;
    std::string folder = real;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return RemoveTree(folder) ? 1 : 0;
}

StdDir* StdDir_Open(const WChar* pattern, DirEntry* entry) {
    int64_t status = kDirNothing;
    return StdDir_OpenBounded(pattern, entry, INT64_MAX, nullptr, &status);
}

StdDir* StdDir_OpenBounded(const WChar* pattern, DirEntry* entry, int64_t limit,
                           const WorkMeter* meter, int64_t* status) {
    *status = kDirNothing;
    char real[kVfsRealPathBytes + 1];
    if (!entry || !StdFile_ToUtf8Path(pattern, real)) return nullptr;
    std::string text = real;
    size_t slash = text.rfind('/');
    if (slash == std::string::npos) return nullptr;
    std::string filter = FilterOf(text.substr(slash + 1));
    std::string folder = text.substr(0, slash);
    DIR* d = OpenFolder(slash == 0 ? "/" : folder.c_str());
    if (!d) return nullptr;
    StdDir* listing = new StdDir;
    if (!listing) {
        CloseFolder(d);
        return nullptr;
    }
    listing->folder = folder;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (!WorkMeter_Step(meter, kNameUnits + name.size(), 0)) {
            *status = kDirStopped;
            break;
        }
        if (!filter.empty() && (name == "." || name == "..")) continue;
        if (!PassesFilter(name, filter)) continue;
        if (static_cast<int64_t>(listing->names.size()) >= limit) {
            *status = kDirTooMany;
            break;
        }
        if (!WorkMeter_Step(meter, 0, static_cast<int64_t>(kNameBytes + name.size()))) {
            *status = kDirStopped;
            break;
        }
        listing->names.push_back(name);
    }
    CloseFolder(d);
    if (*status != kDirNothing || !FillEntry(listing, entry)) {
        delete listing;
        return nullptr;
    }
    *status = kDirListed;
    return listing;
}

int StdDir_Read(StdDir* listing, DirEntry* entry) {
    return listing && entry && FillEntry(listing, entry) ? 1 : 0;
}

void StdDir_Free(StdDir* listing) { delete listing; }
