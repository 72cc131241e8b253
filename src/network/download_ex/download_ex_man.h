#pragma once
// CDownloadExMan: owns the segmented download tasks, keeps them in
// "MODULE:\downloadextask.xml", runs at most one at a time (the others
// wait), can suspend all at once, measures the download speed and reports
// the end of every task as event 262.
//
// Threads. Component methods run on the main thread; a task's worker calls
// back (bytes written, list saves, its end) through the static Task*
// functions, which take the task's manager's lock and change nothing for a
// task that left the list. One recursive lock guards every list access,
// RemoveEx, PauseEx and SuspendAll included. No lock is held while waiting
// for a worker; a worker that misses the wait is never killed: its task (and
// the task's manager, even after Destroy) stays alive until the worker has
// ended, and it is joined then.
#include <atomic>
#include <cstdint>

#include "network/http/xcrit_sec.h"
#include "platform/containers/array.h"
#include "platform/text/wstr.h"

class CDownloadEx;
class CDownloadExMan;
struct _mxml_node_s;

// A task from a list element (the list reader); null when out of memory or
// when its target is not a path the manager takes. An element without an
// id gives id 0: the reader gives it one once the whole list is read.
CDownloadEx* DownloadExMan_ReadTask(_mxml_node_s* element, CDownloadExMan* manager);

class CDownloadExMan {
public:
    static CDownloadExMan* GetInstance();
    static CDownloadExMan* PeekInstance();
    static void Create();
    static void Destroy();

    // Reads the list file (a missing or unreadable one is an empty list); 0
    // when it could not be opened for want of descriptors: Create then makes
    // no manager.
    int Load();
    // Reads tasks from a loaded list tree.
    void ReadList(void* tree);
    int Save();

    int64_t AppendEx(const char* remote, const WChar* local, const WChar* title, const char* base,
                     const char* parse, int64_t sizeLimit, const char* buildFun, const char* action,
                     const char* args);
    int RemoveEx(int64_t id);
    int PauseEx(int64_t id, bool startNext);
    int ResumeEx(int64_t id);
    int ResetEx(int64_t id);
    int SuspendAll(int32_t mode);
    int UpdateUrl(int64_t id, const char* address);
    int64_t Count();
    CDownloadEx* Find(int64_t id);
    CDownloadEx* GetAt(int64_t index);
    // "GetSpeedInfoEx": milliseconds since the window start and the bytes
    // written since; the window restarts when bytes were counted or it is
    // older than an hour.
    void GetSpeed(int64_t* elapsedMs, int64_t* bytes);
    XCritSec* GetLock() { return &m_lock; }

    // Called by a task (its worker or its start).
    static int TaskSuspended(CDownloadEx* task);
    static int64_t TaskSetting(CDownloadEx* task);
    static void TaskBytes(CDownloadEx* task, int64_t n);
    static void TaskStartSpeedWindow(CDownloadEx* task);
    static void TaskSave(CDownloadEx* task);
    static void TaskEnd(CDownloadEx* task, bool finished);
    // The network manager's bearer (1 carrier network) and whether it is down.
    static int32_t CurrentBearer();
    static bool NetworkIsDown();

    // Tasks whose worker missed its stop wait: joined and freed once ended,
    // and the managers they kept. The number still waiting.
    static int64_t ReapOrphans();

    int64_t m_maxRunning = 1;
    int64_t m_segmentsPerTask = 1;
    std::atomic<int32_t> m_suspendAll{0};

    CDownloadExMan(const CDownloadExMan&) = delete;
    CDownloadExMan& operator=(const CDownloadExMan&) = delete;

private:
    CDownloadExMan();
    ~CDownloadExMan();
    void OnTaskEnd(CDownloadEx* task, bool finished);
    // Starts the first waiting task when fewer than the maximum run.
    void StartNext();
    bool IsRunning(const CDownloadEx* task) const;
    // Stops a task's worker (no lock may be held) and frees the task, or
    // keeps it as an orphan until its worker ends.
    static void Retire(CDownloadEx* task);
    int64_t RunningCount() const;
    bool Contains(const CDownloadEx* task) const;

    XCritSec m_lock;
    WChar* m_listPath = nullptr;
    CPtrArray m_tasks{16};
    std::atomic<int64_t> m_speedStart{-1};  // tick of the window start, -1 none
    std::atomic<int64_t> m_speedBytes{0};
};
