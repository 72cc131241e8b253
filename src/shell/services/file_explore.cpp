/*
 * Searches a folder inside the application root for files whose names end with an extension, on a
 * thread of its own, and reports each match to the main thread one at a time. A search walks the
 * tree twice in sorted name order: the first walk counts the matches, and the second delivers each
 * with its size, the count and a percent. Before the next match is sent, the thread waits until
 * the main thread has handled the current one. Only one search is current; starting a new one or
 * cancelling marks the old one cancelled and wakes its waiting thread, and shutdown joins every
 * search thread started.
 */
#include "shell/services/file_explore.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/log.h"
#include "platform/port/port_request.h"
#include "shell/bridge/objc_device.h"
#include "shell/start/host_state.h"
#include "shell/start/main_thread_queue.h"

namespace {

// Folders nested deeper than this are not searched.
constexpr int kMaxDepth = 64;

// Shared by the search thread and the main-thread tasks it posts; lock and handled guard each
// hand-off in Deliver.
struct Search {
    std::string folder;  // ends with "/"
    std::string extension;
    std::atomic<bool> cancelled{false};
    std::mutex lock;
    std::condition_variable handled;
    int64_t total = 0;
    int64_t reported = 0;
};

struct Explorer {
    std::mutex lock;
    std::shared_ptr<Search> current;
    std::vector<std::thread> threads;
};

Explorer& TheExplorer() {
    static Explorer explorer;
    return explorer;
}

bool IsCurrent(const std::shared_ptr<Search>& search) {
    std::lock_guard<std::mutex> hold(TheExplorer().lock);
    return TheExplorer().current == search;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

template <class Visit>
void Walk(const std::string& folder, const std::string& extension, const Search& search, int depth,
          Visit visit) {
    // A depth bound keeps a very deep tree from exhausting the thread's stack.
    if (depth > kMaxDepth) return;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    std::vector<std::string> names;
    while (struct dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    // Sorting makes both walks meet the same files in the same order, so the count from the first
    // walk matches the deliveries of the second.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        if (search.cancelled) return;
        std::string path = folder + name;
        struct stat st;
        // Symbolic links are skipped, so a link back to a parent folder cannot make the walk loop.
        if (lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) continue;
        if (S_ISDIR(st.st_mode)) {
            Walk(path + "/", extension, search, depth + 1, visit);
        } else if (FileExplore_Matches(name.c_str(), extension.c_str())) {
            visit(path, static_cast<int64_t>(st.st_size));
        }
    }
}

// Hands one answer to the main thread and waits until it was handled or the
// search was cancelled (a cancelled search's answers are dropped there).
void Deliver(const std::shared_ptr<Search>& search, const std::string& path, int64_t size,
             int64_t percent) {
    auto done = std::make_shared<bool>(false);
    int64_t total = search->total;
    bool posted = MainQueue_Post([search, done, path, size, total, percent] {
        if (!search->cancelled && IsCurrent(search))
            Sys_OnFileExploreResult(path.c_str(), size, total, percent);
        std::lock_guard<std::mutex> hold(search->lock);
        *done = true;
        search->handled.notify_all();
    });
    // If the post fails, nothing would ever set done, so the thread goes on without waiting.
    if (!posted) return;
    std::unique_lock<std::mutex> hold(search->lock);
    // Waking on cancelled as well lets CancelCurrent release a thread whose answer a newer search
    // has made irrelevant.
    search->handled.wait(hold, [&] { return *done || search->cancelled.load(); });
}

void Run(std::shared_ptr<Search> search) {
    if (!search->folder.empty()) {
        Walk(search->folder, search->extension, *search, 0,
             [&](const std::string&, int64_t) { ++search->total; });
        int64_t lastPercent = -1;
        Walk(search->folder, search->extension, *search, 0, [&](const std::string& path, int64_t size) {
            // With total 0 this always returns, so the percent below never divides by zero, and it
            // never exceeds 100.
            if (search->reported >= search->total) return;  // files that appeared after counting
            ++search->reported;
            // With 4 counted files, the deliveries carry 25, 50, 75 and 100.
            lastPercent = search->reported * 100 / search->total;
            Deliver(search, path, size, lastPercent);
        });
        // Once the last counted file has been delivered at 100, no closing answer follows.
        if (lastPercent >= 100 || search->cancelled) {
            Sys_Log(kLogInfo, "doSearchFolderFiles end");
            return;
        }
    }
    // Nothing found, or fewer files than counted: the search still ends.
    if (!search->cancelled) Deliver(search, std::string(), 0, 100);
    Sys_Log(kLogInfo, "doSearchFolderFiles end");
}

void CancelCurrent(Explorer& e) {
    std::shared_ptr<Search> old;
    {
        std::lock_guard<std::mutex> hold(e.lock);
        old.swap(e.current);
    }
    if (!old) return;
    old->cancelled = true;
    std::lock_guard<std::mutex> hold(old->lock);
    old->handled.notify_all();
}

// The folder with "/" separators and a trailing "/", when it lies inside
// the application root; empty otherwise.
std::string ConfinedFolder(const char* folder) {
    std::string f = folder ? folder : "";
    std::replace(f.begin(), f.end(), '\\', '/');
    if (f.empty()) return f;
    if (f.back() != '/') f += '/';
    std::string root = std::string(Host_DocumentPath()) + "/";
    // An empty document path gives a root of "/", which is refused rather than letting every
    // absolute path match.
    if (root.size() <= 1 || f.compare(0, root.size(), root) != 0) return std::string();
    // Because a trailing "/" was added, a folder ending in ".." or "." is also caught here.
    if (f.find("/../") != std::string::npos || f.find("/./") != std::string::npos)
        return std::string();
    return f;
}

}  // namespace

bool FileExplore_Matches(const char* name, const char* extension) {
    std::string ext = extension ? extension : "";
    // "*.TXT" becomes ".TXT" and matches "a.txt"; "txt" gets a leading dot; "", "*" and "*.*"
    // match every name.
    if (ext.compare(0, 1, "*") == 0) ext.erase(0, 1);
    if (ext.empty() || ext == ".*") return true;
    if (ext[0] != '.') ext.insert(0, 1, '.');
    std::string n = name ? name : "";
    if (n.size() < ext.size()) return false;
    for (size_t i = 0; i < ext.size(); ++i)
        if (Lower(n[n.size() - ext.size() + i]) != Lower(ext[i])) return false;
    return true;
}

void objC_FileExplore(const char* folder, const char* extension) {
    Explorer& e = TheExplorer();
    // The running search ends at once once cancelled; its thread is gathered here.
    FileExplore_Shutdown();
    auto search = std::make_shared<Search>();
    search->folder = ConfinedFolder(folder);
    search->extension = extension ? extension : "";
    std::lock_guard<std::mutex> hold(e.lock);
    e.current = search;
    try {
        e.threads.emplace_back(Run, search);
    } catch (...) {
        // With no current search, this request never gets any answer.
        e.current.reset();
        Sys_Log(kLogError, "file search thread could not start");
    }
}

void objC_CancelFileExplore() { CancelCurrent(TheExplorer()); }

void FileExplore_Shutdown() {
    Explorer& e = TheExplorer();
    CancelCurrent(e);
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> hold(e.lock);
        threads.swap(e.threads);
    }
    for (std::thread& t : threads)
        if (t.joinable()) t.join();
}
