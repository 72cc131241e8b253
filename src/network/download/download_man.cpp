/*
 * Keeps the download manager singleton, hands out task ids, and adds, removes, pauses, resumes and
 * looks up tasks in the user and system lists, and picks the next one to start. Every list access
 * and task field change happens under m_lock. Append and SystemAppend save their list after adding
 * a task; Remove saves only the user list. Removed tasks move to m_removed rather than being
 * freed, because a request may still hold them; only the destructor frees them.
 */
#include "network/download/download_man.h"

#include <initializer_list>

#include "network/download/download_io.h"
#include "network/pipe/http_cmd.h"
#include "network/pipe/http_pipe.h"
#include "platform/base/mem.h"
#include "platform/text/str.h"
#include "platform/threads/hook.h"
#include "platform/threads/lock.h"

namespace {
// Set and cleared under SingletonLock; PeekInstance reads it without the lock and may see null.
std::atomic<CDownloadMan*> g_manager{nullptr};
// The next id to hand out; it only ever grows.
std::atomic<int64_t> g_nextId{1};

// Guards the creation and destruction of the singleton (the worker may ask
// for it while the main thread makes it).
Mutex* SingletonLock() {
    static Mutex* lock = Mutex_Create();
    return lock;
}

constexpr WChar kDefaultUserList[] = u"MODULE:\\downloadtask.xml";

// A null text is copied as empty, so Append and SystemAppend can read a null result as a failed
// copy.
char* DupText(const char* text) {
    return Str_Dup(text ? text : "");
}
WChar* DupWText(const WChar* text) {
    return WStr_Dup(text ? text : u"");
}

}  // namespace

void Download_PostEvent(int value, int64_t id) {
    // The value sits above the event number: value 2 (finished) gives 262 | 2 << 16 = 131334.
    Hook_PostPacked(static_cast<uint32_t>(kEventDownload) | static_cast<uint32_t>(value) << 16, id);
}

// A wanted id of 1 or more is returned as it is, even if another task already has it; the counter
// only moves past it. With the counter at 5, wanted 9 gives 9 and moves the counter to 10, and
// wanted 3 gives 3 and leaves it at 5.
int64_t Download_TakeId(int64_t wanted) {
    // The largest id leaves no id after it to hand out next: a task list
    // that names it gets a fresh id instead, as one without an id does.
    if (wanted < 1 || wanted == INT64_MAX) return g_nextId.fetch_add(1);
    int64_t next = g_nextId.load();
    // On failure compare_exchange_weak reloads next, so the loop retries until the counter is past
    // wanted, whichever thread moved it.
    while (next <= wanted && !g_nextId.compare_exchange_weak(next, wanted + 1)) {
    }
    return wanted;
}

CDownloadMan::CDownload::~CDownload() {
    Mem_Free(m_remote);
    Mem_Free(m_base);
    Mem_Free(m_parse);
    Mem_Free(m_local);
    Mem_Free(m_title);
    Mem_Free(m_buildFun);
    Mem_Free(m_scriptAnswer);
    Mem_Free(m_reply);
}

// The old address is freed only after the copy succeeded, so on failure the task keeps the address
// it had.
bool CDownloadMan::CDownload::SetRemote(const char* remote) {
    char* copy = DupText(remote);
    if (!copy) return false;
    Mem_Free(m_remote);
    m_remote = copy;
    return true;
}

CDownloadMan* CDownloadMan::GetInstance() {
    // When Create makes no manager (for example, a list was refused descriptors), null is returned
    // and the next call tries again.
    CLock hold(SingletonLock());
    if (!g_manager) {
        MemNoCharge own;  // the engine's manager, whichever page asked first
        Create(nullptr);
    }
    return g_manager;
}

CDownloadMan* CDownloadMan::PeekInstance() {
    return g_manager;
}

void CDownloadMan::Create(const WChar* path) {
    CLock hold(SingletonLock());
    if (g_manager) return;
    auto* manager = new CDownloadMan(path && *path ? path : kDefaultUserList);
    if (!manager || !manager->m_userListPath) {
        delete manager;
        return;
    }
    // Lists that could not be read make no manager: the next call tries again.
    if (!manager->LoadTasks()) {
        delete manager;
        return;
    }
    g_manager = manager;
}

void CDownloadMan::Destroy() {
    CLock hold(SingletonLock());
    CDownloadMan* manager = g_manager;
    if (!manager) return;
    // Save results are not checked: the manager is destroyed even when a list could not be
    // written.
    manager->SaveUserTasks();
    manager->SaveSystemTasks();
    g_manager = nullptr;
    delete manager;
}

CDownloadMan::CDownloadMan(const WChar* path) : m_userListPath(WStr_Dup(path)) {}

CDownloadMan::~CDownloadMan() {
    // Tasks in the removed list are freed here too, and nowhere else.
    for (CPtrArray* list : {&m_userTasks, &m_systemTasks, &m_removed}) {
        for (int64_t i = 0; i < list->GetSize(); ++i)
            delete static_cast<CDownload*>(list->GetAt(i));
        list->Clear();
    }
    Mem_Free(m_userListPath);
}

int64_t CDownloadMan::Append(const char* remote, const char* base, const char* parse,
                             const WChar* local, const WChar* title, int64_t sizeLimit,
                             const char* buildFun, int64_t timeOut) {
    // Gives -1 for an address that is not a web address, a refused target, a duplicate, or any
    // failed copy or add.
    if (!Net_IsWebAddress(remote) || !Download_TargetAccepted(local)) return -1;
    if (!title) title = u"";
    XCritSecHold hold(&m_lock);
    for (int64_t i = 0; i < m_userTasks.GetSize(); ++i) {
        auto* task = static_cast<CDownload*>(m_userTasks.GetAt(i));
        // A duplicate has the same target and title, whatever its address. A failed duplicate is
        // put back in line with fresh tries, but the call still gives -1.
        if (WStr_Cmp(task->m_local, local) == 0 && WStr_Cmp(task->m_title, title) == 0) {
            if (task->m_state == kDownloadFailed) {
                task->m_fruitless = 0;
                task->m_state = kDownloadWaiting;
            }
            return -1;
        }
    }
    auto* task = new CDownload();
    if (!task) return -1;
    task->m_kind = kCmdUserDownload;
    // Negative time-outs and size limits are kept as 0.
    task->m_timeOut = timeOut > 0 ? timeOut : 0;
    task->m_remote = DupText(remote);
    task->m_base = DupText(base);
    task->m_parse = DupText(parse);
    task->m_local = DupWText(local);
    task->m_title = DupWText(title);
    task->m_buildFun = DupText(buildFun);
    task->m_sizeLimit = sizeLimit > 0 ? sizeLimit : 0;
    CHttpPipe* pipe = CHttpPipe::PeekInstance();
    // Stamps the pipe's current bearer on the task; 0 when no pipe exists.
    task->m_bearerStamp = pipe ? static_cast<int32_t>(pipe->m_bearer.load()) : 0;
    if (!task->m_remote || !task->m_base || !task->m_parse || !task->m_local || !task->m_title ||
        !task->m_buildFun || m_userTasks.Add(task) < 0) {
        delete task;
        return -1;
    }
    // The id is taken only once the task is safely in the list, still under the lock.
    task->m_id = Download_TakeId(-1);
    SaveUserTasks();
    return task->m_id;
}

int64_t CDownloadMan::SystemAppend(const char* remote, const WChar* local, const WChar* title,
                                   int64_t timeOut) {
    if (!Net_IsWebAddress(remote) || !Download_TargetAccepted(local)) return -1;
    if (!title) title = u"";
    XCritSecHold hold(&m_lock);
    for (int64_t i = 0; i < m_systemTasks.GetSize(); ++i) {
        auto* task = static_cast<CDownload*>(m_systemTasks.GetAt(i));
        // System duplicates must also match the address.
        if (Str_Cmp(task->m_remote, remote) == 0 && WStr_Cmp(task->m_local, local) == 0 &&
            WStr_Cmp(task->m_title, title) == 0) {
            return -1;
        }
    }
    auto* task = new CDownload();
    if (!task) return -1;
    task->m_kind = kCmdSystemDownload;
    task->m_timeOut = timeOut > 0 ? timeOut : 0;
    task->m_remote = DupText(remote);
    // System tasks have no base, parse or build function; empty texts keep those fields non-null.
    task->m_base = DupText("");
    task->m_parse = DupText("");
    task->m_local = DupWText(local);
    task->m_title = DupWText(title);
    task->m_buildFun = DupText("");
    CHttpPipe* pipe = CHttpPipe::PeekInstance();
    task->m_bearerStamp = pipe ? static_cast<int32_t>(pipe->m_bearer.load()) : 0;
    if (!task->m_remote || !task->m_base || !task->m_parse || !task->m_local || !task->m_title ||
        !task->m_buildFun || m_systemTasks.Add(task) < 0) {
        delete task;
        return -1;
    }
    task->m_id = Download_TakeId(-1);
    SaveSystemTasks();
    return task->m_id;
}

int CDownloadMan::Remove(int64_t id, bool system) {
    XCritSecHold hold(&m_lock);
    CPtrArray* list = List(system);
    // Walks backwards so that RemoveAt does not skip the next entry. Every task with the id is
    // moved, and 1 is returned even when none matched.
    for (int64_t i = list->GetSize() - 1; i >= 0; --i) {
        auto* task = static_cast<CDownload*>(list->GetAt(i));
        if (task->m_id != id) continue;
        // A running request stops at its next block.
        if (task->m_state == kDownloadRunning) task->m_state = kDownloadStopped;
        list->RemoveAt(i);
        if (m_removed.Add(task) < 0) {
            // Kept in its list rather than freed under a request that may
            // still own it.
            list->InsertAt(i, task);
        }
    }
    // A system list change is written only at the next system save, for example in Destroy.
    if (!system) SaveUserTasks();
    return 1;
}

int CDownloadMan::Pause(int64_t id, bool system) {
    XCritSecHold hold(&m_lock);
    CDownload* task = Find(id, system);
    if (!task) return 0;
    // Finished and failed tasks keep their state; 1 is given whenever the task exists.
    if (task->m_state != kDownloadFinished && task->m_state != kDownloadFailed) {
        task->m_state = kDownloadStopped;
    }
    return 1;
}

int CDownloadMan::Resume(int64_t id, bool system) {
    XCritSecHold hold(&m_lock);
    CDownload* task = Find(id, system);
    if (!task) return 0;
    // A page that asks again gives the server its tries again.
    if (system) {
        // Any unfinished system task, even a running one, goes back to waiting.
        if (task->m_state != kDownloadFinished) {
            task->m_fruitless = 0;
            task->m_state = kDownloadWaiting;
        }
        return 1;
    }
    // A running user task is left as it is.
    if (task->m_state == kDownloadRunning) return 1;
    if (task->m_state != kDownloadFinished) {
        task->m_fruitless = 0;
        task->m_state = kDownloadWaiting;
    }
    task->m_limitNotice = 1;
    // The resumed task becomes the next to start only when no task is preferred yet and no user
    // task is running.
    if (m_preferredNext < 0) {
        bool running = false;
        for (int64_t i = 0; i < m_userTasks.GetSize() && !running; ++i) {
            running = static_cast<CDownload*>(m_userTasks.GetAt(i))->m_state == kDownloadRunning;
        }
        if (!running) m_preferredNext = task->m_id;
    }
    return 1;
}

int64_t CDownloadMan::Count(bool system) {
    XCritSecHold hold(&m_lock);
    return List(system)->GetSize();
}

CDownload* CDownloadMan::Find(int64_t id, bool system) {
    // The lock is taken again even when the caller already holds it; the header calls it
    // recursive.
    XCritSecHold hold(&m_lock);
    CPtrArray* list = List(system);
    for (int64_t i = 0; i < list->GetSize(); ++i) {
        auto* task = static_cast<CDownload*>(list->GetAt(i));
        if (task->m_id == id) return task;
    }
    return nullptr;
}

CDownload* CDownloadMan::FindAny(int64_t id) {
    // The user list is searched first, so an id found in both lists gives the user task.
    CDownload* task = Find(id, false);
    return task ? task : Find(id, true);
}

CDownload* CDownloadMan::GetAt(int64_t index, bool system) {
    XCritSecHold hold(&m_lock);
    CPtrArray* list = List(system);
    return index >= 0 && index < list->GetSize() ? static_cast<CDownload*>(list->GetAt(index))
                                                 : nullptr;
}

CDownload* CDownloadMan::NextTask(bool system) {
    XCritSecHold hold(&m_lock);
    // The preferred id is forgotten even when that task is gone or no longer waiting; the first
    // waiting task in list order is then taken.
    if (!system && m_preferredNext >= 0) {
        CDownload* preferred = Find(m_preferredNext, false);
        m_preferredNext = -1;
        if (preferred && preferred->m_state == kDownloadWaiting) return preferred;
    }
    CPtrArray* list = List(system);
    for (int64_t i = 0; i < list->GetSize(); ++i) {
        auto* task = static_cast<CDownload*>(list->GetAt(i));
        if (task->m_state == kDownloadWaiting) return task;
    }
    return nullptr;
}
