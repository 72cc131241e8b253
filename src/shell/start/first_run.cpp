#include "shell/start/first_run.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/base/log.h"
#include "platform/zip/zip.h"
#include "platform/zip/zip_unpack.h"
#include "shell/start/host_state.h"
#include "shell/start/shell_files.h"
#include "shell/start/user_defaults.h"

namespace {

constexpr const char* kVersionKey = "AppVersion";
constexpr const char* kArchiveName = "bin.zip";
// The packaged archive is copied whole; anything larger is not ours.
constexpr size_t kMaxArchiveBytes = size_t{256} << 20;

// A new version is made whole in this folder of the root before anything of
// the installed one is touched: the copied archive, the tree it unpacks to
// and, once that tree is whole, the note that says so. The name holds no
// "userdata", so a first run would remove it like any other entry.
constexpr const char* kStaging = ".new";
constexpr const char* kStagedTree = "root";
constexpr const char* kWholeNote = "whole";
constexpr const WChar kStagedTreeDrive[] = u"ORBITA:\\.new\\root\\";
// The framework package is unpacked last, as at the engine's first start.
constexpr const char* kFrameworkEntry = "framework.dat";
constexpr size_t kWholeNoteMax = 1 << 20;

bool KeptByFirstRun(const std::string& name) {
    return name.find("userdata") != std::string::npos;
}

bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

bool IsFolder(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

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

// Moves a staged entry to its place. An entry the first run keeps (user
// data) is merged into what is there, file by file, as unpacking over it
// would; any other takes the place whole.
bool MoveIntoPlace(const std::string& from, const std::string& to, bool merge) {
    if (merge && IsFolder(from) && IsFolder(to)) {
        bool moved = true;
        for (const std::string& name : ListFolder(from))
            moved = MoveIntoPlace(from + "/" + name, to + "/" + name, true) && moved;
        rmdir(from.c_str());
        return moved;
    }
    RemoveTree(to);
    return rename(from.c_str(), to.c_str()) == 0;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Puts a whole staged version in the installed one's place and records it.
// The note names the version and the staged tree's entries, so a switch cut
// short is finished the same way at the next start: an entry already moved
// is no longer staged and stays where it is now. Nothing is logged between
// removing an entry and moving its successor in (the log lives in the root).
void SwitchToStaged(const std::string& root, const std::vector<std::string>& note) {
    const std::string staging = root + "/" + kStaging;
    const std::string tree = staging + "/" + kStagedTree;
    const std::string& version = note[0];
    const std::vector<std::string> entries(note.begin() + 1, note.end());
    auto listed = [&](const std::string& name) {
        for (const std::string& entry : entries)
            if (entry == name) return true;
        return false;
    };
    for (const std::string& name : ListFolder(root)) {
        if (name != kStaging && !KeptByFirstRun(name) && !listed(name))
            RemoveTree(root + "/" + name);
    }
    std::vector<std::string> unmoved;
    for (const std::string& name : entries) {
        const std::string from = tree + "/" + name;
        if (!Exists(from)) continue;
        if (!MoveIntoPlace(from, root + "/" + name, KeptByFirstRun(name)))
            unmoved.push_back(name + " (" + std::strerror(errno) + ")");
    }
    for (const std::string& name : unmoved)
        Sys_Log(kLogError, "installing version %s: %s could not be moved into place",
                version.c_str(), name.c_str());
    if (!UserDefaults_SetText(kVersionKey, version))
        Sys_Log(kLogError, "storing the version %s failed", version.c_str());
    RemoveTree(staging);
}

// Installs as first runs always did when there is no archive to install: the root
// is emptied and the version stored, so the copy is not tried again.
void InstallNothing(const std::string& root, const std::string& version) {
    for (const std::string& name : ListFolder(root)) {
        if (!KeptByFirstRun(name)) RemoveTree(root + "/" + name);
    }
    if (!UserDefaults_SetText(kVersionKey, version))
        Sys_Log(kLogError, "storing the version %s failed", version.c_str());
}

// Copies the archive into the staging folder and unpacks it there. False
// with the reason logged; what was staged is then removed.
bool Stage(const std::string& root, const std::string& version, const std::string& archive) {
    const std::string staging = root + "/" + kStaging;
    const std::string copy = staging + "/" + kArchiveName;
    const std::string tree = staging + "/" + kStagedTree;
    const std::string* installed = UserDefaults_GetText(kVersionKey);
    const std::string kept =
        installed ? "version " + *installed + " stays installed" : "nothing was installed";
    auto fail = [&](const std::string& why) {
        Sys_Log(kLogError, "installing version %s failed: %s; %s", version.c_str(), why.c_str(),
                kept.c_str());
        RemoveTree(staging);
        return false;
    };
    if (!ShellFile_MakeDirs(tree))
        return fail("the folder " + tree + " could not be made: " + std::strerror(errno));
    // Copied a block at a time, written beside and renamed, so an
    // interrupted copy leaves no half archive.
    errno = 0;
    const ShellCopy copied = ShellFile_CopyAtomic(archive, copy, 0600, kMaxArchiveBytes);
    const int copyError = errno;
    if (copied == ShellCopy::kUnreadable) return fail("the archive " + archive + " is unreadable");
    if (copied == ShellCopy::kNotWritten)
        return fail("copying the archive to " + copy + " failed" +
                    (copyError ? std::string(": ") + std::strerror(copyError) : std::string()));

    unz_file* reader = unz_open_file_part(copy.c_str(), 0, -1);
    if (!reader) return fail("the copied archive " + copy + " is not a zip archive");
    ZipUnpackFailure failure;
    errno = 0;
    const bool unpacked =
        Zip_UnpackAll(reader, kStagedTreeDrive, kFrameworkEntry, ZipWrite::kWrite, &failure);
    const int unpackError = errno;
    unz_close(reader);
    if (!unpacked) {
        std::string why = "unpacking the archive failed at entry " +
                          std::to_string(static_cast<long long>(failure.entry)) + " (" +
                          failure.name + "): " + Zip_OutcomeText(failure.outcome);
        if (failure.outcome == kZipEntryNotStored && unpackError)
            why += std::string(" (") + std::strerror(unpackError) + ")";
        return fail(why);
    }
    // The engine empties the archive once it is unpacked; this one is.
    unlink(copy.c_str());
    if (!ShellFile_WriteAtomic(tree + "/" + kArchiveName, std::string(), 0600))
        return fail("the emptied archive could not be written: " +
                    std::string(std::strerror(errno)));
    std::string note = version + "\n";
    for (const std::string& name : ListFolder(tree)) {
        // Moving such an entry in would take the staging folder's place.
        if (name == kStaging)
            return fail("the archive holds an entry named " + name + ", which the install uses");
        note += name + "\n";
    }
    if (!ShellFile_WriteAtomic(staging + "/" + kWholeNote, note, 0600))
        return fail("the staged version could not be marked whole: " +
                    std::string(std::strerror(errno)));
    return true;
}

}  // namespace

bool FirstRun_IsNewer(const std::string& bundleVersion, const std::string* storedVersion) {
    return !storedVersion || bundleVersion.compare(*storedVersion) > 0;
}

const std::string* FirstRun_InstalledVersion() { return UserDefaults_GetText(kVersionKey); }

void FirstRun_FinishInterrupted() {
    const std::string root = Host_DocumentPath();
    if (root.empty()) return;
    const std::string staging = root + "/" + kStaging;
    if (!Exists(staging)) return;
    std::string text;
    std::vector<std::string> note;
    if (ShellFile_Read(staging + "/" + kWholeNote, &text, kWholeNoteMax)) note = Lines(text);
    if (note.empty() || note[0].empty()) {
        Sys_Log(kLogWarning, "removing what an unfinished install left in %s", staging.c_str());
        RemoveTree(staging);
        return;
    }
    Sys_Log(kLogInfo, "finishing the install of version %s that was cut short", note[0].c_str());
    SwitchToStaged(root, note);
}

bool FirstRun_Check(const std::string& bundleVersion, const std::string& bundleArchive,
                    bool whenDifferent) {
    FirstRun_FinishInterrupted();
    const std::string* stored = UserDefaults_GetText(kVersionKey);
    const bool due = whenDifferent ? !stored || *stored != bundleVersion
                                   : FirstRun_IsNewer(bundleVersion, stored);
    if (!due) return false;
    std::string root = Host_DocumentPath();
    if (root.empty()) return false;
    Sys_Log(kLogInfo, "first run of version %s", bundleVersion.c_str());
    if (bundleArchive.empty() || !Exists(bundleArchive)) {
        Sys_Log(kLogWarning, "no packaged archive at %s", bundleArchive.c_str());
        InstallNothing(root, bundleVersion);
        return true;
    }
    if (!Stage(root, bundleVersion, bundleArchive)) return false;
    std::string text;
    if (!ShellFile_Read(root + "/" + kStaging + "/" + kWholeNote, &text, kWholeNoteMax)) {
        Sys_Log(kLogError, "installing version %s failed: its note could not be read back",
                bundleVersion.c_str());
        RemoveTree(root + "/" + kStaging);
        return false;
    }
    SwitchToStaged(root, Lines(text));
    return true;
}
