/*
 * Keeps the process-wide list of segmented download tasks, saves it to the list file after each
 * change, and caps how many tasks run at once at m_maxRunning. Page calls take m_lock to change
 * the list or task states. Waiting for a worker (StopWorker) happens outside that lock, and the
 * task is checked again with Contains afterwards, because RemoveEx may have dropped it in the
 * meantime. Workers report back through the static Task* helpers, which reach the manager through
 * the task's own m_manager pointer. The singleton is created lazily under SingletonLock. On
 * Destroy, tasks whose worker has not ended are parked in g_orphans, and their manager in
 * g_retired, until ReapOrphans can free both.
 */
#include "network/download_ex/download_ex_man.h"

#include "network/download/download_io.h"
#include "network/download/download_man.h"
#include "network/download_ex/download_ex.h"
#include "network/pipe/http_cmd.h"
#include "network/pipe/http_pipe.h"
#include "platform/base/mem.h"
#include "platform/threads/lock.h"
#include "platform/time/clock.h"

namespace {
CDownloadExMan* g_manager = nullptr;
// Tasks whose worker still runs after its stop wait, and managers that were
// destroyed while such a task still pointed at them.
CPtrArray* g_orphans = nullptr;
CPtrArray* g_retired = nullptr;

Mutex* SingletonLock() {
    // Created on first use and never freed, so it outlives every manager.
    static Mutex* lock = Mutex_Create();
    return lock;
}

constexpr WChar kListPath[] = u"MODULE:\\downloadextask.xml";
constexpr uint32_t kSpeedWindowMaxMs = 3600000;

// Only these three states take one of the m_maxRunning slots; paused, waiting, failed and finished
// tasks do not.
bool IsRunningState(int32_t state) {
    return state == kExDownloading || state == kExAwaitingAddress || state == kExConnecting;
}

// Creates the list on first use with room for 16 entries.
void AddTo(CPtrArray** list, void* item) {
    if (!*list) *list = new CPtrArray(16);
    if (*list) (*list)->Add(item);
}
}  // namespace

CDownloadExMan* CDownloadExMan::GetInstance() {
    CLock hold(SingletonLock());
    if (!g_manager) {
        MemNoCharge own;  // the engine's manager, whichever page asked first
        Create();
    }
    return g_manager;
}

CDownloadExMan* CDownloadExMan::PeekInstance() {
    return g_manager;
}

// Leftover orphans are reaped on each attempt, even when a manager already exists.
void CDownloadExMan::Create() {
    CLock hold(SingletonLock());
    ReapOrphans();
    if (g_manager) return;
    auto* manager = new CDownloadExMan();
    // A manager whose list path could not be copied is dropped, and g_manager stays null.
    if (!manager || !manager->m_listPath) {
        delete manager;
        return;
    }
    // A list that could not be read makes no manager: the next call tries
    // again.
    if (!manager->Load()) {
        delete manager;
        return;
    }
    g_manager = manager;
}

// g_manager is cleared first under the singleton lock, so a later GetInstance builds a fresh
// manager instead of returning this one.
void CDownloadExMan::Destroy() {
    CDownloadExMan* manager = nullptr;
    {
        CLock hold(SingletonLock());
        manager = g_manager;
        g_manager = nullptr;
    }
    if (!manager) return;
    // Every worker is asked to stop, last task first, without the lock.
    CPtrArray tasks(16);
    {
        XCritSecHold hold(&manager->m_lock);
        for (int64_t i = manager->m_tasks.GetSize() - 1; i >= 0; --i) {
            tasks.Add(manager->m_tasks.GetAt(i));
        }
    }
    for (int64_t i = 0; i < tasks.GetSize(); ++i) {
        static_cast<CDownloadEx*>(tasks.GetAt(i))->StopWorker(kExStopWaitMs);
    }
    // Saved after the stop requests so the stored states match where the workers left off.
    manager->Save();
    {
        XCritSecHold hold(&manager->m_lock);
        // Emptying the list keeps the destructor from deleting tasks that are now handled one by
        // one below.
        manager->m_tasks.Clear();
    }
    bool kept = false;
    for (int64_t i = 0; i < tasks.GetSize(); ++i) {
        auto* task = static_cast<CDownloadEx*>(tasks.GetAt(i));
        if (task->JoinIfEnded()) {
            delete task;
        } else {
            CLock hold(SingletonLock());
            AddTo(&g_orphans, task);
            kept = true;
        }
    }
    CLock hold(SingletonLock());
    if (kept) {
        // A kept task's m_manager still points here and its worker may call the Task* helpers, so
        // the manager cannot be freed yet.
        AddTo(&g_retired, manager);
    } else {
        delete manager;
    }
    ReapOrphans();
}

// Returns how many orphaned tasks still have a live worker. A retired manager is freed only once
// no orphan refers to it, so ending the last orphan of a manager lets the next call free that
// manager as well.
int64_t CDownloadExMan::ReapOrphans() {
    CLock hold(SingletonLock());
    int64_t left = 0;
    for (int64_t i = g_orphans ? g_orphans->GetSize() - 1 : -1; i >= 0; --i) {
        auto* task = static_cast<CDownloadEx*>(g_orphans->GetAt(i));
        if (task->JoinIfEnded()) {
            g_orphans->RemoveAt(i);
            delete task;
        } else {
            ++left;
        }
    }
    for (int64_t i = g_retired ? g_retired->GetSize() - 1 : -1; i >= 0; --i) {
        auto* manager = static_cast<CDownloadExMan*>(g_retired->GetAt(i));
        bool used = false;
        for (int64_t j = 0; g_orphans && j < g_orphans->GetSize() && !used; ++j) {
            used = static_cast<CDownloadEx*>(g_orphans->GetAt(j))->m_manager == manager;
        }
        if (!used) {
            g_retired->RemoveAt(i);
            delete manager;
        }
    }
    if (g_orphans && g_orphans->GetSize() == 0) {
        delete g_orphans;
        g_orphans = nullptr;
    }
    if (g_retired && g_retired->GetSize() == 0) {
        delete g_retired;
        g_retired = nullptr;
    }
    return left;
}

// m_stopRequested is set before the stop wait. If the wait times out, the task is parked as an
// orphan instead of being deleted under a running worker.
void CDownloadExMan::Retire(CDownloadEx* task) {
    task->m_stopRequested = 1;
    if (task->StopWorker(kExStopWaitMs)) {
        delete task;
        return;
    }
    CLock hold(SingletonLock());
    AddTo(&g_orphans, task);
}

CDownloadExMan::CDownloadExMan() : m_listPath(WStr_Dup(kListPath)) {}

CDownloadExMan::~CDownloadExMan() {
    for (int64_t i = 0; i < m_tasks.GetSize(); ++i)
        delete static_cast<CDownloadEx*>(m_tasks.GetAt(i));
    Mem_Free(m_listPath);
}

bool CDownloadExMan::IsRunning(const CDownloadEx* task) const {
    return IsRunningState(task->m_state);
}

// Counts the tasks in running states; callers hold m_lock.
int64_t CDownloadExMan::RunningCount() const {
    int64_t n = 0;
    for (int64_t i = 0; i < m_tasks.GetSize(); ++i) {
        n += IsRunning(static_cast<CDownloadEx*>(m_tasks.GetAt(i)));
    }
    return n;
}

bool CDownloadExMan::Contains(const CDownloadEx* task) const {
    return m_tasks.Find(task) >= 0;
}

int64_t CDownloadExMan::AppendEx(const char* remote, const WChar* local, const WChar* title,
                                 const char* base, const char* parse, int64_t sizeLimit,
                                 const char* buildFun, const char* action, const char* args) {
    // Rejected before the lock is taken: a remote that is not a web address, or a local target
    // that is not accepted, gives -1.
    if (!Net_IsWebAddress(remote) || !Download_TargetAccepted(local)) return -1;
    if (!title) title = u"";
    XCritSecHold hold(&m_lock);
    for (int64_t i = 0; i < m_tasks.GetSize(); ++i) {
        auto* task = static_cast<CDownloadEx*>(m_tasks.GetAt(i));
        // A task with the same local path and title counts as a duplicate; the remote address is
        // not compared.
        if (WStr_Cmp(task->m_local, local) != 0 || WStr_Cmp(task->m_title, title) != 0) continue;
        // Only a failed duplicate whose worker has ended is reused: it is reset, restarted if a
        // slot is free, and its existing id is returned. Any other duplicate gives -1.
        if (task->m_state != kExFailed || !task->JoinIfEnded()) return -1;
        task->Reset();
        Save();
        if (RunningCount() < m_maxRunning) task->Start(true);
        return task->m_id;
    }
    CDownloadEx::Fields f{};
    f.kind = kCmdSegmentConnection;
    f.id = -1;
    f.remote = remote;
    f.base = base;
    f.parse = parse;
    f.local = local;
    f.title = title;
    f.state = kExWaiting;
    // Gets 1 for any bearer other than 1; with no pipe, CurrentBearer gives 0, so the result is
    // also 1.
    f.networkStamp = CurrentBearer() != 1 ? 1 : 0;
    f.fresh = true;
    f.sizeLimit = sizeLimit;
    f.buildFun = buildFun;
    f.action = action;
    f.args = args;
    CDownloadEx* task = CDownloadEx::Create(f, this);
    if (!task) return -1;
    if (m_tasks.Add(task) < 0) {
        delete task;
        return -1;
    }
    // When every slot is taken, the new task stays waiting until StartNext picks it up.
    if (RunningCount() < m_maxRunning) task->Start(true);
    Save();
    return task->m_id;
}

int CDownloadExMan::RemoveEx(int64_t id) {
    CDownloadEx* task = nullptr;
    {
        XCritSecHold hold(&m_lock);
        task = Find(id);
        if (!task) return 1;
        // Taken out of the list first, so a worker that ends later finds Contains false in
        // OnTaskEnd and posts no event for it.
        m_tasks.RemoveAt(m_tasks.Find(task));
        // An unfinished task's worker deletes its files as it ends.
        if (task->m_state != kExFinished) task->m_deleteRequested = 1;
        Save();
    }
    if (!task->JoinIfEnded()) {
        // Its worker deletes the files as it ends.
        Retire(task);
    } else {
        if (task->m_deleteRequested) task->DeleteFiles();
        delete task;
    }
    // The removed task may have held a running slot, so the next waiting task gets a chance to
    // start.
    XCritSecHold hold(&m_lock);
    StartNext();
    return 1;
}

int CDownloadExMan::PauseEx(int64_t id, bool startNext) {
    XCritSecHold hold(&m_lock);
    CDownloadEx* task = Find(id);
    if (task) {
        // A running task is paused, and a waiting task becomes paused so StartNext skips it. Tasks
        // in other states are unchanged, yet the list is still saved.
        if (IsRunning(task)) {
            task->Pause();
            // It no longer counts as running.
            task->m_state = kExPaused;
        } else if (task->m_state == kExWaiting) {
            task->m_state = kExPaused;
        }
    }
    if (startNext) StartNext();
    Save();
    return 1;
}

int CDownloadExMan::ResumeEx(int64_t id) {
    CDownloadEx* task = nullptr;
    {
        XCritSecHold hold(&m_lock);
        task = Find(id);
        if (!task) return 1;
        int32_t state = task->m_state;
        // Only waiting, paused or failed tasks can be resumed. When all slots are busy, the task
        // is queued as waiting instead of started.
        if (state != kExWaiting && state != kExPaused && state != kExFailed) return 1;
        if (RunningCount() >= m_maxRunning) {
            task->m_state = kExWaiting;
            Save();
            return 1;
        }
    }
    // The worker of the last run ends first (it may still be tearing down).
    task->StopWorker(kExStopWaitMs);
    XCritSecHold hold(&m_lock);
    // The task may have been removed while this call waited without the lock.
    if (!Contains(task)) return 1;
    task->m_state = kExWaiting;
    if (!task->Start(true)) task->m_state = kExWaiting;
    Save();
    return 1;
}

int CDownloadExMan::ResetEx(int64_t id) {
    CDownloadEx* task = nullptr;
    {
        XCritSecHold hold(&m_lock);
        task = Find(id);
        if (!task) return 1;
        if (task->m_state != kExFailed && task->m_state != kExPaused) return 1;
    }
    task->StopWorker(kExStopWaitMs);
    XCritSecHold hold(&m_lock);
    if (!Contains(task)) return 1;
    // A failed task is reset to start over, while a paused task just returns to waiting. The state
    // is read again because it may have changed during the stop wait.
    if (task->m_state == kExFailed) {
        task->Reset();
    } else if (task->m_state == kExPaused) {
        task->m_state = kExWaiting;
    }
    if (RunningCount() < m_maxRunning) task->Start(true);
    Save();
    return 1;
}

int CDownloadExMan::SuspendAll(int32_t mode) {
    // m_suspendAll is read and set without m_lock; workers read it through TaskSuspended.
    if (m_suspendAll == mode) return 1;
    m_suspendAll = mode;
    // Suspending only sets the flag. Resuming (mode 0) stops each task in a running state and
    // starts it again once its worker has ended.
    if (mode != 0) return 1;
    CPtrArray restart(16);
    {
        XCritSecHold hold(&m_lock);
        for (int64_t i = 0; i < m_tasks.GetSize(); ++i) {
            auto* task = static_cast<CDownloadEx*>(m_tasks.GetAt(i));
            if (IsRunning(task)) restart.Add(task);
        }
    }
    for (int64_t i = 0; i < restart.GetSize(); ++i) {
        static_cast<CDownloadEx*>(restart.GetAt(i))->StopWorker(kExStopWaitMs);
    }
    XCritSecHold hold(&m_lock);
    for (int64_t i = 0; i < restart.GetSize(); ++i) {
        auto* task = static_cast<CDownloadEx*>(restart.GetAt(i));
        if (Contains(task) && IsRunning(task)) task->Start(true);
    }
    return 1;
}

int CDownloadExMan::UpdateUrl(int64_t id, const char* address) {
    XCritSecHold hold(&m_lock);
    CDownloadEx* task = Find(id);
    // Only a task waiting for an address accepts one, and the list is saved only when the address
    // is not empty.
    if (!task || task->m_state != kExAwaitingAddress) return 1;
    task->UpdateUrl(address);
    if (address && *address) Save();
    return 1;
}

int64_t CDownloadExMan::Count() {
    XCritSecHold hold(&m_lock);
    return m_tasks.GetSize();
}

// Takes m_lock itself even though most callers already hold it, so the lock is entered again on
// the same thread.
CDownloadEx* CDownloadExMan::Find(int64_t id) {
    XCritSecHold hold(&m_lock);
    for (int64_t i = 0; i < m_tasks.GetSize(); ++i) {
        auto* task = static_cast<CDownloadEx*>(m_tasks.GetAt(i));
        if (task->m_id == id) return task;
    }
    return nullptr;
}

CDownloadEx* CDownloadExMan::GetAt(int64_t index) {
    XCritSecHold hold(&m_lock);
    // Out-of-range indexes, including negative ones, give null rather than failing.
    return index >= 0 && index < m_tasks.GetSize() ? static_cast<CDownloadEx*>(m_tasks.GetAt(index))
                                                   : nullptr;
}

void CDownloadExMan::GetSpeed(int64_t* elapsedMs, int64_t* bytes) {
    uint32_t now = Sys_GetTickMs();
    int64_t start = m_speedStart;
    // The subtraction is done in 32 bits, so it stays correct across a tick counter wrap. A start
    // of -1 means no window yet, which reports 0 ms.
    uint32_t elapsed = start >= 0 ? now - static_cast<uint32_t>(start) : 0;
    int64_t counted = m_speedBytes;
    *elapsedMs = elapsed;
    *bytes = counted;
    // The window restarts when bytes were counted or more than an hour has passed. For example,
    // with a start of 1000, now 3000 and 500 bytes, the call reports 2000 ms and 500 bytes, then
    // the start becomes 3000. Subtracting the reported count instead of zeroing keeps bytes that
    // workers added during the call.
    if (counted > 0 || elapsed > kSpeedWindowMaxMs) {
        m_speedStart = now;
        m_speedBytes -= counted;
    }
}

// Starts at most one waiting task, the first in list order whose previous worker has ended;
// callers hold m_lock.
void CDownloadExMan::StartNext() {
    if (RunningCount() >= m_maxRunning) return;
    for (int64_t i = 0; i < m_tasks.GetSize(); ++i) {
        auto* task = static_cast<CDownloadEx*>(m_tasks.GetAt(i));
        if (task->m_state == kExWaiting && task->JoinIfEnded()) {
            task->Start(true);
            return;
        }
    }
}

void CDownloadExMan::OnTaskEnd(CDownloadEx* task, bool finished) {
    {
        XCritSecHold hold(&m_lock);
        if (!Contains(task)) return;
        task->m_endTime = Sys_Time();
        Save();
        StartNext();
    }
    // The event is posted after the lock is released.
    Download_PostEvent(finished ? kDownloadEventFinished : kDownloadEventFailed, task->m_id);
}

int CDownloadExMan::TaskSuspended(CDownloadEx* task) {
    return task->m_manager && task->m_manager->m_suspendAll ? 1 : 0;
}

int64_t CDownloadExMan::TaskSetting(CDownloadEx* task) {
    // A task without a manager falls back to 1.
    return task->m_manager ? task->m_manager->m_segmentsPerTask : 1;
}

void CDownloadExMan::TaskBytes(CDownloadEx* task, int64_t n) {
    if (task->m_manager) task->m_manager->m_speedBytes += n;
}

void CDownloadExMan::TaskStartSpeedWindow(CDownloadEx* task) {
    CDownloadExMan* manager = task->m_manager;
    int64_t none = -1;
    // The compare-exchange sets the window start only while it is still -1, so the first worker to
    // report opens the window and later ones leave it alone.
    if (manager) manager->m_speedStart.compare_exchange_strong(none, Sys_GetTickMs());
}

void CDownloadExMan::TaskSave(CDownloadEx* task) {
    CDownloadExMan* manager = task->m_manager;
    if (!manager) return;
    XCritSecHold hold(&manager->m_lock);
    if (manager->Contains(task)) manager->Save();
}

void CDownloadExMan::TaskEnd(CDownloadEx* task, bool finished) {
    if (task->m_manager) task->m_manager->OnTaskEnd(task, finished);
}

int32_t CDownloadExMan::CurrentBearer() {
    CHttpPipe* pipe = CHttpPipe::PeekInstance();
    // Gives 0 when no pipe exists.
    return pipe ? static_cast<int32_t>(pipe->m_bearer.load()) : 0;
}

bool CDownloadExMan::NetworkIsDown() {
    CHttpPipe* pipe = CHttpPipe::PeekInstance();
    return pipe && pipe->m_down;
}
