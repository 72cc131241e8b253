#include "shell/start/first_run.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "platform/base/log.h"
#include "shell/start/host_state.h"
#include "shell/start/shell_files.h"
#include "shell/start/user_defaults.h"

namespace {

constexpr const char* kVersionKey = "AppVersion";
constexpr const char* kArchiveName = "bin.zip";
// The packaged archive is copied whole; anything larger is not ours.
constexpr size_t kMaxArchiveBytes = size_t{256} << 20;

std::vector<std::string> ListFolder(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return names;
    while (struct dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    return names;
}

// Removes a file or a folder with its contents. Links are removed, never
// followed, so nothing outside the root is touched.
void RemoveTree(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) {
        for (const std::string& name : ListFolder(path)) RemoveTree(path + "/" + name);
        rmdir(path.c_str());
    } else {
        unlink(path.c_str());
    }
}

void CopyArchive(const std::string& root, const std::string& bundleArchive) {
    std::string target = root + "/" + kArchiveName;
    struct stat st;
    if (lstat(target.c_str(), &st) == 0) return;
    // Copied a block at a time, written beside and renamed, so an
    // interrupted copy leaves no half archive.
    const ShellCopy copy =
        bundleArchive.empty() ? ShellCopy::kUnreadable
                              : ShellFile_CopyAtomic(bundleArchive, target, 0600, kMaxArchiveBytes);
    if (copy == ShellCopy::kUnreadable)
        Sys_Log(kLogWarning, "no packaged archive at %s", bundleArchive.c_str());
    else if (copy == ShellCopy::kNotWritten)
        Sys_Log(kLogError, "copying the packaged archive to %s failed", target.c_str());
}

}  // namespace

bool FirstRun_IsNewer(const std::string& bundleVersion, const std::string* storedVersion) {
    return !storedVersion || bundleVersion.compare(*storedVersion) > 0;
}

const std::string* FirstRun_InstalledVersion() { return UserDefaults_GetText(kVersionKey); }

bool FirstRun_Check(const std::string& bundleVersion, const std::string& bundleArchive,
                    bool whenDifferent) {
    const std::string* stored = UserDefaults_GetText(kVersionKey);
    const bool due = whenDifferent ? !stored || *stored != bundleVersion
                                   : FirstRun_IsNewer(bundleVersion, stored);
    if (!due) return false;
    std::string root = Host_DocumentPath();
    if (root.empty()) return false;
    Sys_Log(kLogInfo, "first run of version %s", bundleVersion.c_str());
    for (const std::string& name : ListFolder(root)) {
        if (name.find("userdata") == std::string::npos) RemoveTree(root + "/" + name);
    }
    CopyArchive(root, bundleArchive);
    if (!UserDefaults_SetText(kVersionKey, bundleVersion))
        Sys_Log(kLogError, "storing the version %s failed", bundleVersion.c_str());
    return true;
}
