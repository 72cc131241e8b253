// Write-backs of closed working copies into their packages, on a thread of
// their own. A write-back rewrites the whole package (zip_rewrite.cpp): its
// cost grows with the package and the entry, and a package may be 4 GB, so
// the engine's thread never does it. The close that queues it waits for it
// only as long as its caller allows (MirrorImage_SetWriteBackWait); the
// file is at the entry's path by then, so what was written is read back
// whatever the package's rewrite comes to. The one thread takes the jobs in
// the order they came: each rewrite starts from what the one before left.
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/log.h"
#include "platform/files/std_file.h"
#include "platform/text/wstr.h"
#include "platform/time/clock.h"
#include "platform/zip/mirror_image.h"
#include "platform/zip/mirror_image_internal.h"
#include "platform/zip/zip.h"

namespace mirror {

struct WriteBack {
    std::u16string package;  // the package's real path
    std::string name;        // the entry's name in it (UTF-8)
    FILE* source = nullptr;  // the working copy, read from its start
    bool done = false;
    int result = 0;
};

}  // namespace mirror

namespace {

using mirror::WriteBack;

struct Writer {
    std::mutex lock;
    std::condition_variable wake;   // a job came, or the hold was lifted
    std::condition_variable ended;  // a job ended
    std::deque<WriteBack*> queue;   // not yet ended, the running one first
    // Ended and not yet settled by the engine's thread; the close that
    // waited takes its own job out.
    std::vector<WriteBack*> finished;
    bool hold = false;
};

int64_t (*g_allowance)() = nullptr;

// Made at the first write-back and never destroyed: the thread outlives
// every static of the process, which its work uses (the journal of
// temporary files, the allocator's hooks). A process that ends while a
// rewrite runs leaves the package as it was and the file at its path.
Writer* g_writer = nullptr;

void Run(WriteBack* job) {
    // The bytes go into the package durable, and so does the file at the
    // entry's path that holds the same bytes.
    fsync(fileno(job->source));
    unz_file* reader = unz_open(job->package.c_str(), 0);
    job->result = reader ? unz_replace_entry_from(reader, job->name.c_str(), job->source) : 0;
    unz_close(reader);
    StdFile_Close(job->source);
    job->source = nullptr;
}

void Work(Writer* w) {
    std::unique_lock<std::mutex> hold(w->lock);
    for (;;) {
        w->wake.wait(hold, [w] { return !w->queue.empty() && !w->hold; });
        WriteBack* job = w->queue.front();
        hold.unlock();
        Run(job);
        hold.lock();
        w->queue.pop_front();
        job->done = true;
        w->finished.push_back(job);
        w->ended.notify_all();
    }
}

Writer* TheWriter() {
    if (g_writer) return g_writer;
    auto* w = new (std::nothrow) Writer;
    if (!w) return nullptr;
    try {
        std::thread(Work, w).detach();
    } catch (...) {
        delete w;
        return nullptr;
    }
    g_writer = w;
    return w;
}

// After a rewrite the package's mounts read what it left.
void Settle(WriteBack* job) {
    if (job->result) {
        mirror::ReloadPackage(job->package.c_str());
    } else {
        char name[kVfsRealPathBytes + 1];
        if (!StdFile_ToUtf8Path(job->package.c_str(), name))
            name[0] = 0;
        Sys_Log(kLogWarning, "the package %s could not take %s; the file stays at its path",
                name, job->name.c_str());
    }
    delete job;
}

void TakeOut(std::vector<WriteBack*>* list, WriteBack* job) {
    for (size_t i = 0; i < list->size(); ++i) {
        if ((*list)[i] == job) {
            list->erase(list->begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}

// Waits on w's lock (held) while busy() holds, at most the close's
// allowance (none: until it no longer holds); whether it ended in time.
// The allowance is measured by the engine's work clock, which a test may
// stand still (the wait then lasts until it ends), so the wait looks at the
// clock every few milliseconds instead of sleeping for the allowance.
template <typename Busy>
bool WaitWithin(Writer* w, std::unique_lock<std::mutex>& hold, Busy busy) {
    const int64_t allowance = g_allowance ? g_allowance() : -1;
    const uint32_t start = Sys_GetWorkTickMs();
    while (busy()) {
        if (allowance >= 0 && static_cast<int64_t>(Sys_GetWorkTickMs() - start) >= allowance)
            return false;
        w->ended.wait_for(hold, std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace

namespace mirror {

WriteBack* QueueWriteBack(const WChar* package, const char* name, FILE* source) {
    Writer* w = TheWriter();
    if (!w || !package || !name || !source) return nullptr;
    auto* job = new (std::nothrow) WriteBack;
    if (!job) return nullptr;
    try {
        job->package.assign(package, static_cast<size_t>(WStr_Len(package)));
        job->name = name;
        std::lock_guard<std::mutex> hold(w->lock);
        w->queue.push_back(job);
    } catch (...) {
        delete job;
        return nullptr;
    }
    job->source = source;
    w->wake.notify_one();
    return job;
}

int AwaitWriteBack(WriteBack* job) {
    Writer* w = g_writer;
    std::unique_lock<std::mutex> hold(w->lock);
    // Not ended in time: it ends later, and settles then.
    if (!WaitWithin(w, hold, [job] { return !job->done; })) return -1;
    TakeOut(&w->finished, job);
    hold.unlock();
    const int result = job->result;
    if (result) ReloadPackage(job->package.c_str());
    delete job;
    return result;
}

void AwaitPackage(const WChar* package) {
    Writer* w = g_writer;
    if (!w || !package) return;
    std::unique_lock<std::mutex> hold(w->lock);
    WaitWithin(w, hold, [w, package] {
        for (const WriteBack* job : w->queue)
            if (WStr_Cmp(job->package.c_str(), package) == 0) return true;
        return false;
    });
}

}  // namespace mirror

void MirrorImage_SetWriteBackWait(int64_t (*allowanceMs)()) { g_allowance = allowanceMs; }

void MirrorImage_SettleWriteBacks() {
    Writer* w = g_writer;
    if (!w) return;
    std::vector<WriteBack*> ended;
    {
        std::lock_guard<std::mutex> hold(w->lock);
        if (w->finished.empty()) return;
        ended.swap(w->finished);
    }
    for (WriteBack* job : ended) Settle(job);
}

void MirrorImage_FinishWriteBacks() {
    Writer* w = g_writer;
    if (!w) return;
    {
        std::unique_lock<std::mutex> hold(w->lock);
        w->hold = false;
        w->wake.notify_one();
        w->ended.wait(hold, [w] { return w->queue.empty(); });
    }
    MirrorImage_SettleWriteBacks();
}

int MirrorImage_PendingWriteBacks() {
    Writer* w = g_writer;
    if (!w) return 0;
    std::lock_guard<std::mutex> hold(w->lock);
    return static_cast<int>(w->queue.size());
}

void MirrorImage_HoldWriteBacks(bool hold) {
    Writer* w = TheWriter();
    if (!w) return;
    std::lock_guard<std::mutex> lock(w->lock);
    w->hold = hold;
    if (!hold) w->wake.notify_one();
}
