// The network manager's system downloads: one block per scheduling pass (the
// first of 4097 bytes, then 32769 bytes at a time), each block tried five
// times; and what the download paths share.
#include "network/pipe/http_pipe_download.h"

#include "network/download/download_io.h"
#include "network/http/http_client.h"
#include "network/pipe/http_pipe.h"
#include "platform/base/mem.h"
#include "platform/text/str.h"
#include "platform/text/str_format.h"

namespace pipe_download {

CDownload* AnsweredTask(CDownloadMan* manager, const CHttpVessel* vessel, bool system) {
    CBaseCmd* owner = vessel ? vessel->m_owner : nullptr;
    if (!manager || !owner || vessel->m_ticket == 0) return nullptr;
    bool kindFits = system
                        ? owner->m_kind == kCmdSystemDownload
                        : owner->m_kind == kCmdUserDownload || owner->m_kind == kCmdScriptDownload;
    if (!kindFits) return nullptr;
    auto* task = static_cast<CDownload*>(owner);
    // Removed tasks are kept aside, never freed while the manager lives:
    // the pointer is good, and a task gone from its list is no one's.
    if (manager->Find(task->m_id, system) != task) return nullptr;
    if (task->m_state != kDownloadRunning || task->m_ticket != vessel->m_ticket) return nullptr;
    return task;
}

CHttpVessel* VesselOf(CHttpClient* client, uint64_t ticket) {
    if (!client || ticket == 0) return nullptr;
    for (int i = 0; i < kHttpVessels; ++i) {
        CHttpVessel* vessel = client->GetVessel(i);
        if (vessel && vessel->m_ticket == ticket && vessel->m_state != kVesselFree) return vessel;
    }
    return nullptr;
}

CDownload* Choose(CDownloadMan* manager, int64_t* currentId, bool system) {
    CDownload* task = *currentId >= 0 ? manager->Find(*currentId, system) : nullptr;
    if (task && (task->m_state == kDownloadStopped || task->m_state == kDownloadFinished ||
                 task->m_state == kDownloadFailed)) {
        task = nullptr;
    }
    if (!task) {
        *currentId = -1;
        task = manager->NextTask(system);
    }
    if (task) *currentId = task->m_id;
    // A task whose file could not be measured when its list was read is
    // measured before anything is asked for it; refused again, this start
    // fails and the file stays as it is.
    if (task && task->m_unmeasured) {
        if (!DownloadMan_MeasureWork(task)) {
            FailTask(manager, task);
            return nullptr;
        }
        task->m_unmeasured = 0;
    }
    return task;
}

void SetMethod(CHttpVessel* vessel, const CDownload* task) {
    if (task->m_method == 1) {
        vessel->SetPostBody(nullptr, 0);
    } else {
        vessel->SetGetBody(nullptr, 0);
    }
}

void SetRange(CHttpVessel* vessel, int64_t from, int64_t to) {
    char range[64];
    if (to >= 0) {
        Str_NFormat(range, sizeof range, "bytes=%lld-%lld", static_cast<long long>(from),
                    static_cast<long long>(to));
    } else {
        Str_NFormat(range, sizeof range, "bytes=%lld-", static_cast<long long>(from));
    }
    vessel->SetHeader("Range", range);
}

void FailTask(CDownloadMan* manager, CDownload* task) {
    task->m_state = kDownloadFailed;
    if (task->m_kind == kCmdScriptDownload) task->m_kind = kCmdUserDownload;
    Download_PostEvent(kDownloadEventFailed, task->m_id);
    if (task->m_kind == kCmdSystemDownload) {
        manager->SaveSystemTasks();
    } else {
        manager->SaveUserTasks();
    }
}

void FinishTask(CDownloadMan* manager, CDownload* task) {
    if (!Download_Finish(task->m_local)) {
        FailTask(manager, task);
        return;
    }
    task->m_state = kDownloadFinished;
    Download_PostEvent(kDownloadEventFinished, task->m_id);
    if (task->m_kind == kCmdSystemDownload) {
        manager->SaveSystemTasks();
    } else {
        manager->SaveUserTasks();
    }
}

char* TaskRedirectTarget(CHttpVessel* vessel, const CDownload* task) {
    char* target = nullptr;
    if (!HttpPipe_RedirectTarget(vessel->GetHeader("Location"), task->m_remote, vessel->m_host,
                                 vessel->m_port, &target)) {
        return nullptr;
    }
    return target;
}

bool IsAlreadyComplete(CHttpVessel* vessel, const CDownload* task) {
    if (vessel->m_status != 416 || task->m_done <= 0) return false;
    return Download_ParseUnsatisfiedTotal(vessel->GetHeader("Content-Range")) == task->m_done;
}

bool TakeTry(CDownloadMan* manager, CDownload* task) {
    if (task->m_fruitless >= kDownloadMaxFruitlessTries) {
        FailTask(manager, task);
        return false;
    }
    ++task->m_fruitless;
    return true;
}

bool RangeFits(const ContentRange& range) {
    return range.total >= 1 && range.end < range.total;
}

void FinishEmpty(CDownloadMan* manager, CDownload* task) {
    WChar work[kDownloadPathUnits];
    if (!Download_WorkPath(task->m_local, work) || !Download_CreateEmpty(work)) {
        FailTask(manager, task);
        return;
    }
    task->m_done = 0;
    task->m_total = 0;
    FinishTask(manager, task);
}

}  // namespace pipe_download

using namespace pipe_download;

namespace {
// The range of the next system block: 4097 bytes first, then 32769 bytes,
// the end lowered to the last byte when the total is known.
void SetSystemRange(CHttpVessel* vessel, const CDownload* task, bool lower) {
    if (task->m_done == 0) {
        SetRange(vessel, 0, 4096);
        return;
    }
    int64_t end = task->m_done + 32768;
    if (lower && task->m_total > 0 && end >= task->m_total) end = task->m_total - 1;
    SetRange(vessel, task->m_done, end);
}
}  // namespace

int CHttpPipe::StartSystemDownload() {
    CDownloadMan* manager = CDownloadMan::GetInstance();
    if (!manager || !m_client || m_busySystemDownload || manager->m_systemSuspended) return 0;
    XCritSecHold hold(manager->GetLock());
    CDownload* task = Choose(manager, &m_systemTaskId, true);
    if (!task) return 0;
    if (!HttpPipe_AddressAccepted(task->m_remote)) {
        FailTask(manager, task);
        return 0;
    }
    CHttpVessel* vessel = m_client->AcquireVessel(task->m_remote, kDownloadTimeOut, task->m_app);
    if (!vessel) return 0;
    // A vessel left without a body stays free.
    if (!TakeTry(manager, task)) return 0;
    task->m_retryCount = 0;
    vessel->SetOwner(task);
    SetSystemRange(vessel, task, true);
    SetMethod(vessel, task);
    task->m_state = kDownloadRunning;
    m_systemTurnTicket = vessel->m_ticket;
    m_busySystemDownload = 1;
    return 1;
}

namespace {
// A system download request that failed: tried again (0) while tries are
// left, else the task fails (1).
int SystemRequestFailed(CHttpPipe* pipe, CDownloadMan* manager, CDownload* task,
                        CHttpVessel* vessel) {
    if (pipe->m_halted) return 1;
    if (task->m_retryCount++ >= 4) {
        FailTask(manager, task);
        return 1;
    }
    // The same request again: it keeps its ticket and the turn.
    pipe->m_client->RearmVessel(vessel);
    SetSystemRange(vessel, task, false);
    SetMethod(vessel, task);
    return 0;
}

// A system download's answer for its task; 1, or 0 when the request was
// re-armed.
int SystemResponse(CHttpPipe* pipe, CDownloadMan* manager, CDownload* task, CHttpVessel* vessel) {
    int64_t status = vessel->m_status;
    // The other method at a later pass; its start counts the try.
    if (status == 405) {
        task->m_method = task->m_method == 1 ? 0 : 1;
        return 1;
    }
    if (status == 301 || status == 302) {
        char* target =
            task->m_redirects < kMaxRedirects ? TaskRedirectTarget(vessel, task) : nullptr;
        if (!target) return SystemRequestFailed(pipe, manager, task, vessel);
        Mem_Free(task->m_remote);
        task->m_remote = target;
        ++task->m_redirects;
        return 1;
    }
    if (IsAlreadyComplete(vessel, task)) {
        FinishTask(manager, task);
        return 1;
    }
    if (status < 200 || status > 299) return SystemRequestFailed(pipe, manager, task, vessel);

    int64_t length = 0;
    const uint8_t* body = vessel->GetBody(&length);
    ContentRange range{};
    if (const char* header = vessel->GetHeader("Content-Range")) {
        // An answer that does not continue the file is asked for again (a
        // try that brought nothing).
        if (Download_ParseContentRange(header, &range) != 1 || range.start != task->m_done ||
            length < range.end - range.start + 1 || !RangeFits(range)) {
            return 1;
        }
        length = range.end - range.start + 1;
    } else {
        if (length <= 0) {
            if (status == 200) FinishEmpty(manager, task);
            return 1;
        }
        range = {0, length - 1, length};
    }
    WChar work[kDownloadPathUnits];
    if (!Download_WorkPath(task->m_local, work)) {
        FailTask(manager, task);
        return 1;
    }
    if (!Download_WriteFile(work, body, length, range.start == 0)) {
        FailTask(manager, task);
        return 1;
    }
    task->m_total = range.total;
    task->m_done = range.end + 1;
    task->m_redirects = 0;
    task->m_fruitless = 0;
    if (task->m_done >= task->m_total) FinishTask(manager, task);
    return 1;
}

// The end of a system download request (result 1; 0: re-armed, it goes
// on) frees the turn when the request held it; an answer of any other
// request changes nothing.
int EndSystemRequest(CHttpPipe* pipe, CHttpVessel* vessel, int result) {
    if (result != 0 && vessel && vessel->m_ticket != 0 &&
        vessel->m_ticket == pipe->m_systemTurnTicket) {
        pipe->m_systemTurnTicket = 0;
        pipe->m_busySystemDownload = 0;
    }
    return result;
}
}  // namespace

int CHttpPipe::OnSystemDownloadResponse(CHttpVessel* vessel) {
    CDownloadMan* manager = CDownloadMan::PeekInstance();
    if (!manager) return EndSystemRequest(this, vessel, 1);
    XCritSecHold hold(manager->GetLock());
    // Only the task whose request this answers takes its bytes: not one
    // paused or removed meanwhile, nor the task now current.
    CDownload* task = AnsweredTask(manager, vessel, true);
    return EndSystemRequest(this, vessel, task ? SystemResponse(this, manager, task, vessel) : 1);
}

int CHttpPipe::OnSystemDownloadError(CHttpVessel* vessel) {
    CDownloadMan* manager = CDownloadMan::PeekInstance();
    if (!manager || m_halted) return EndSystemRequest(this, vessel, 1);
    XCritSecHold hold(manager->GetLock());
    CDownload* task = AnsweredTask(manager, vessel, true);
    return EndSystemRequest(this, vessel,
                            task ? SystemRequestFailed(this, manager, task, vessel) : 1);
}
