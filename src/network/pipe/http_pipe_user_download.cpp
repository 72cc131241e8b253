// The network manager's user downloads: one continuous range request per
// task ("bytes=DONE-"), its body written out in blocks while it arrives;
// the kind 9 tasks whose address a page script builds first and reads out
// of the server's reply.
#include "network/download/download_io.h"
#include "network/http/http_client.h"
#include "network/http/http_connection.h"
#include "network/pipe/http_pipe.h"
#include "network/pipe/http_pipe_download.h"
#include "platform/base/mem.h"
#include "platform/files/file.h"
#include "platform/text/str.h"
#include "platform/time/clock.h"

using namespace pipe_download;

namespace {
bool IsSuccess(int64_t status) {
    return status >= 200 && status <= 299;
}

// Takes the main thread's script answer (null when the script gave none).
char* TakeAnswer(CDownload* task) {
    char* answer = task->m_scriptAnswer;
    task->m_scriptAnswer = nullptr;
    task->m_script = CDownloadMan::kScriptNone;
    return answer;
}

void SetRemote(CDownload* task, char* remote) {
    Mem_Free(task->m_remote);
    task->m_remote = remote;
}

bool AnyOtherWaiting(CDownloadMan* manager, const CDownload* task) {
    for (int64_t i = 0; i < manager->Count(false); ++i) {
        CDownload* other = manager->GetAt(i, false);
        if (other && other != task && other->m_state == kDownloadWaiting) return true;
    }
    return false;
}

// The request record carrying a task's request or answer, or null.
CHttpVessel* VesselOf(CHttpClient* client, const CDownload* task) {
    for (int i = 0; i < kHttpVessels; ++i) {
        CHttpVessel* vessel = client->GetVessel(i);
        if (vessel && vessel->m_owner == task && vessel->m_state >= kVesselSendingHead &&
            vessel->m_state <= kVesselCounted) {
            return vessel;
        }
    }
    return nullptr;
}

// Whether the current user download is slow enough to give its turn to the
// tasks waiting behind it; when so, its answer goes on aside and the turn
// is free. One download at a time goes on aside, so a slow server holds at
// most one more connection; a second slow one keeps its turn until the
// first has ended.
bool SetSlowDownloadAside(CHttpPipe* pipe, CDownloadMan* manager) {
    XCritSecHold hold(manager->GetLock());
    if (pipe->m_userAsideId >= 0) {
        CDownload* aside = manager->Find(pipe->m_userAsideId, false);
        if (aside && aside->m_state == kDownloadRunning) return false;
        pipe->m_userAsideId = -1;
    }
    CDownload* task = manager->Find(pipe->m_userTaskId, false);
    if (!task || task->m_state != kDownloadRunning || task->m_kind != kCmdUserDownload ||
        !AnyOtherWaiting(manager, task)) {
        return false;
    }
    CHttpVessel* vessel = VesselOf(pipe->m_client, task);
    if (!vessel) return false;
    uint32_t elapsed = Sys_GetTickMs() - task->m_requestTick;
    int64_t held = 0;
    vessel->GetBody(&held);
    int64_t bytes = vessel->m_deliveredCount + held;
    if (elapsed < kUserDownloadAsideAfterMs || bytes * 1000 >= kStreamMinRate * int64_t{elapsed})
        return false;
    pipe->m_userAsideId = task->m_id;
    pipe->m_userTaskId = -1;
    pipe->m_busyUserDownload = 0;
    return true;
}

// While an answer of the download that goes on aside is handled, that
// download is the current one: the handlers find it, and the turn flag they
// clear or set (set: the request was re-armed) is its own. The current
// download's task and turn come back afterwards. An aside answer that ended
// ends the aside; a task still to run then waits for its turn again.
class AsideAnswer {
public:
    AsideAnswer(CHttpPipe* pipe, CHttpVessel* vessel) : pipe_(pipe) {
        CBaseCmd* owner = vessel ? vessel->m_owner : nullptr;
        if (pipe->m_userAsideId < 0 || !owner || owner->m_kind != kCmdUserDownload) return;
        id_ = static_cast<CDownload*>(owner)->m_id;
        // Not again inside a handler that another one called.
        if (id_ != pipe->m_userAsideId || pipe->m_userTaskId == id_) return;
        active_ = true;
        savedId_ = pipe->m_userTaskId;
        savedBusy_ = pipe->m_busyUserDownload;
        pipe->m_userTaskId = id_;
        pipe->m_busyUserDownload = 1;
    }
    ~AsideAnswer() {
        if (!active_) return;
        bool goesOn = pipe_->m_busyUserDownload != 0;
        pipe_->m_userTaskId = savedId_;
        pipe_->m_busyUserDownload = savedBusy_;
        if (goesOn) return;
        pipe_->m_userAsideId = -1;
        CDownloadMan* manager = CDownloadMan::PeekInstance();
        if (!manager) return;
        XCritSecHold hold(manager->GetLock());
        CDownload* task = manager->Find(id_, false);
        if (task && task->m_state == kDownloadRunning) task->m_state = kDownloadWaiting;
    }
    AsideAnswer(const AsideAnswer&) = delete;
    AsideAnswer& operator=(const AsideAnswer&) = delete;

private:
    CHttpPipe* pipe_;
    int64_t id_ = -1;
    bool active_ = false;
    int64_t savedId_ = -1;
    int64_t savedBusy_ = 0;
};
}  // namespace

int CHttpPipe::StartUserDownload() {
    CDownloadMan* manager = CDownloadMan::GetInstance();
    if (!manager || !m_client || manager->m_userSuspended) return 0;
    if (m_busyUserDownload && !SetSlowDownloadAside(this, manager)) return 0;
    XCritSecHold hold(manager->GetLock());
    CDownload* task = Choose(manager, &m_userTaskId, false);
    if (!task) return 0;
    if (task->m_kind == kCmdUserDownload && !task->m_addressFresh && task->m_bearerStamp != 0 &&
        *task->m_base && *task->m_buildFun) {
        task->m_kind = kCmdScriptDownload;
    }
    if (task->m_kind == kCmdScriptDownload) {
        switch (task->m_script) {
            case CDownloadMan::kScriptNone:
                // The page's script runs on the main thread; its answer is
                // taken up at a later pass.
                task->m_script = CDownloadMan::kScriptBuild;
                task->m_state = kDownloadRunning;
                return 0;
            case CDownloadMan::kScriptBuilt: {
                char* address = TakeAnswer(task);
                if (!address) {
                    FailTask(manager, task);
                    return 0;
                }
                SetRemote(task, address);
                break;
            }
            case CDownloadMan::kScriptParsed: {
                char* address = TakeAnswer(task);
                if (!address) {
                    FailTask(manager, task);
                    return 0;
                }
                // The download starts again from its beginning at the new address.
                SetRemote(task, address);
                task->m_bearerStamp = static_cast<int32_t>(m_bearer.load());
                task->m_retryCount = 0;
                task->m_kind = kCmdUserDownload;
                task->m_done = 0;
                task->m_resumedRange = 0;
                task->m_addressFresh = 1;
                break;
            }
            default:
                return 0;  // still waiting for the main thread
        }
    }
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
    if (task->m_kind == kCmdScriptDownload) {
        vessel->SetGetBody(nullptr, 0);
    } else {
        task->m_addressFresh = 0;
        SetRange(vessel, task->m_done, -1);
        SetMethod(vessel, task);
    }
    task->m_state = kDownloadRunning;
    task->m_requestTick = Sys_GetTickMs();
    m_busyUserDownload = 1;
    return 1;
}

// Writes the buffered part of a user download's body; 1 written, 0 when the
// answer does not fit the task or the write failed. Every body is streamed
// to the file, whatever delimits it (a length, chunks, the close).
static int WriteDownloadBlock(CDownload* task, CHttpVessel* vessel) {
    int64_t length = 0;
    const uint8_t* body = vessel->GetBody(&length);
    if (!IsSuccess(vessel->m_status) || length <= 0) return 0;
    bool first = !vessel->m_firstBlock;
    ContentRange range{};
    int64_t total = 0;  // 0: known only once the body has ended
    const char* rangeHeader = vessel->GetHeader("Content-Range");
    if (rangeHeader) {
        if (Download_ParseContentRange(rangeHeader, &range) != 1 || !RangeFits(range)) return 0;
        total = range.total;
    } else {
        // A part without its place in the file cannot be written anywhere.
        if (vessel->m_status == 206) return 0;
        // A server that ignored the range of a resumed download fails it.
        if (first && task->m_done > 0 && task->m_resumedRange) return 0;
        if (first) {
            // The whole file again: it is written from its start.
            task->m_done = 0;
            task->m_total = 0;
        }
        int64_t announced = vessel->m_state == kVesselCounted ? vessel->m_announcedLength : 0;
        range = {0, announced > 0 ? announced - 1 : INT64_MAX - 1, announced};
        total = announced;
    }
    if (first && (range.start > task->m_done || range.end + 1 < task->m_done)) return 0;
    // Where this block lies in the file: the answer's start and what of its
    // body went out in earlier blocks. It must lie inside the answer's range
    // and must not leave a gap after what the file holds.
    int64_t at = range.start + vessel->m_deliveredCount;
    if (at > task->m_done || (total > 0 && length > range.end + 1 - at)) return 0;
    // Bytes the file already holds are not written twice: a resumed answer
    // may overlap them by more than one block.
    int64_t skip = task->m_done - at;
    if (task->m_done != 0 && task->m_total != 0 && total != 0 && task->m_total != total) return 0;
    WChar work[kDownloadPathUnits];
    if (!Download_WorkPath(task->m_local, work)) return 0;
    if (task->m_done == 0) File_Delete(work);
    if (skip < length) {
        bool append = File_Exists(work);
        // A new file starts at the file's first byte.
        if (!append && at + skip != 0) return 0;
        if (!Download_WriteFile(work, body + skip, length - skip, append ? 0 : 1)) return 0;
        task->m_done = at + length;
        task->m_fruitless = 0;
    }
    task->m_retryCount = 0;
    if (total > 0) task->m_total = total;
    vessel->m_firstBlock = 1;
    vessel->m_deliveredCount += length;
    vessel->m_body.Reset();
    return 1;
}

int CHttpPipe::OnPartialData(CHttpVessel* vessel) {
    AsideAnswer aside(this, vessel);
    CDownloadMan* manager = CDownloadMan::PeekInstance();
    auto* owner = static_cast<CDownload*>(vessel->m_owner);
    if (!manager) return 1;
    XCritSecHold hold(manager->GetLock());
    CDownload* task = manager->Find(m_userTaskId, false);
    if (!task || task != owner || task->m_state != kDownloadRunning) {
        // The client drops the connection of a task that no longer runs.
        if (owner && owner->m_kind == kCmdUserDownload && owner->m_state == kDownloadRunning) {
            owner->m_state = kDownloadStopped;
        }
        return 1;
    }
    if (WriteDownloadBlock(task, vessel)) return 1;
    FailTask(manager, task);
    return 0;
}

int CHttpPipe::OnUserDownloadResponse(CHttpVessel* vessel) {
    AsideAnswer aside(this, vessel);
    m_busyUserDownload = 0;
    CDownloadMan* manager = CDownloadMan::PeekInstance();
    if (!manager) return 1;
    XCritSecHold hold(manager->GetLock());
    CDownload* task = manager->Find(m_userTaskId, false);
    if (!task || task->m_state != kDownloadRunning) return 1;
    int64_t status = vessel->m_status;
    // The other method at a later pass; its start counts the try.
    if (status == 405) {
        task->m_method = task->m_method == 1 ? 0 : 1;
        return 1;
    }
    if (status == 301 || status == 302) {
        if (*task->m_base) {
            task->m_kind = kCmdScriptDownload;
            if (task->m_retryCount++ < 0) return 1;
            return OnUserDownloadError(vessel);
        }
        char* target =
            task->m_redirects < kMaxRedirects ? TaskRedirectTarget(vessel, task) : nullptr;
        if (target) {
            SetRemote(task, target);
            ++task->m_redirects;
            vessel->ParseUrl(task->m_remote, m_client->GetProxyHost() ? 1 : 0);
            task->m_retryCount = -1;
        }
        return OnUserDownloadError(vessel);
    }
    if (IsAlreadyComplete(vessel, task)) {
        FinishTask(manager, task);
        return 1;
    }
    if (!IsSuccess(status)) return OnUserDownloadError(vessel);

    int64_t length = 0;
    const uint8_t* body = vessel->GetBody(&length);
    int64_t newDone = 0;
    int64_t total = 0;
    if (const char* header = vessel->GetHeader("Content-Range")) {
        ContentRange range{};
        int read = Download_ParseContentRange(header, &range);
        if (read < 0) return OnUserDownloadError(vessel);
        // An answer that does not fit the file is asked for again; the next
        // start counts the try.
        if (read == 0 || !RangeFits(range)) return 1;
        if (!vessel->m_firstBlock && (range.start > task->m_done || range.end + 1 < task->m_done ||
                                      length < range.end - range.start + 1)) {
            return 1;
        }
        // Where the rest of the body lies in the file (after the blocks
        // written while it arrived); bytes the file holds already are
        // skipped, and nothing past the range is taken.
        int64_t at = range.start + vessel->m_deliveredCount;
        if (at < task->m_done) {
            int64_t skip = task->m_done - at < length ? task->m_done - at : length;
            body += skip;
            length -= skip;
            at += skip;
        }
        int64_t room = range.end + 1 - at;
        if (length > room) length = room > 0 ? room : 0;
        // The file changed on the server: the bytes on disk are of another file.
        if (task->m_done != 0 && task->m_total != 0 && range.total != task->m_total) {
            FailTask(manager, task);
            return 1;
        }
        task->m_resumedRange = 1;
        newDone = range.end + 1;
        total = range.total;
    } else {
        // A part without its place in the file cannot be written anywhere.
        if (status == 206) return OnUserDownloadError(vessel);
        // A server that ignored the range of a resumed download would
        // send the file again from its start.
        if (task->m_resumedRange) return OnUserDownloadError(vessel);
        total = vessel->m_deliveredCount + length;
        if (total == 0) {
            // An empty file is a finished empty download; another empty
            // answer is a try that brought nothing.
            if (status == 200) FinishEmpty(manager, task);
            return 1;
        }
        // A whole answer to a resumed request: the file again from its start.
        if (!vessel->m_firstBlock) task->m_done = 0;
        newDone = total;
    }
    // What the file will hold must be where the answer ends.
    if (task->m_done + length != newDone || newDone > total) {
        FailTask(manager, task);
        return 1;
    }
    WChar work[kDownloadPathUnits];
    bool written = Download_WorkPath(task->m_local, work);
    if (written && task->m_done == 0) File_Delete(work);
    if (written && length > 0) written = Download_WriteFile(work, body, length, task->m_done == 0);
    if (!written) {
        FailTask(manager, task);
        return 1;
    }
    task->m_retryCount = 0;
    if (length > 0) task->m_fruitless = 0;
    task->m_done = newDone;
    task->m_total = total;
    task->m_redirects = 0;
    // Finished only with a file of the whole length.
    if (task->m_done == task->m_total && Download_FileSize(work) != task->m_total) {
        FailTask(manager, task);
        return 1;
    }
    if (task->m_done < task->m_total) {
        if (task->m_sizeLimit > 0 && task->m_total - task->m_done > task->m_sizeLimit &&
            m_bearer == 1 && task->m_limitNotice) {
            manager->m_userSuspended = 1;
            task->m_limitNotice = 0;
            Download_PostEvent(kDownloadEventOverLimit, task->m_id);
        }
        return 1;
    }
    FinishTask(manager, task);
    return 1;
}

int CHttpPipe::OnUserDownloadError(CHttpVessel* vessel) {
    AsideAnswer aside(this, vessel);
    // Cleared here too: a request that failed on the wire never reached the
    // response handler, and a set flag would hold every later download.
    m_busyUserDownload = 0;
    CDownloadMan* manager = CDownloadMan::PeekInstance();
    if (!manager) return 1;
    XCritSecHold hold(manager->GetLock());
    CDownload* task = manager->Find(m_userTaskId, false);
    if (!task || task->m_state != kDownloadRunning) return 1;
    // What arrived whole before the error is written: a resume continues
    // after it instead of asking for it again.
    if (vessel && vessel->m_owner == task && vessel->m_status != 0) {
        int64_t held = 0;
        vessel->GetBody(&held);
        if (held > 0) WriteDownloadBlock(task, vessel);
    }
    if (m_halted) return 1;
    if (task->m_retryCount++ >= 0) {
        FailTask(manager, task);
        return 1;
    }
    // One more attempt, after a redirect.
    m_client->RearmVessel(vessel);
    SetRange(vessel, task->m_done, -1);
    SetMethod(vessel, task);
    task->m_requestTick = Sys_GetTickMs();
    m_busyUserDownload = 1;
    return 0;
}

int CHttpPipe::OnDownloadAddressResponse(CHttpVessel* vessel) {
    m_busyUserDownload = 0;
    CDownloadMan* manager = CDownloadMan::PeekInstance();
    if (!manager) return 1;
    XCritSecHold hold(manager->GetLock());
    CDownload* task = manager->Find(m_userTaskId, false);
    if (!task || task->m_state != kDownloadRunning) return 1;
    if (vessel->m_status != 200) return OnDownloadAddressError(vessel);
    int64_t length = 0;
    const uint8_t* body = vessel->GetBody(&length);
    uint8_t* copy = length > 0 ? static_cast<uint8_t*>(Mem_Alloc(length)) : nullptr;
    if (length > 0 && !copy) {
        FailTask(manager, task);
        return 1;
    }
    if (copy) Mem_Copy(copy, body, length);
    Mem_Free(task->m_reply);
    task->m_reply = copy;
    task->m_replyLength = length;
    // The page's parser runs on the main thread; a later pass takes it up.
    task->m_script = CDownloadMan::kScriptParse;
    return 1;
}

int CHttpPipe::OnDownloadAddressError(CHttpVessel* vessel) {
    m_busyUserDownload = 0;
    CDownloadMan* manager = CDownloadMan::PeekInstance();
    if (!manager) return 1;
    XCritSecHold hold(manager->GetLock());
    CDownload* task = manager->Find(m_userTaskId, false);
    if (!task || task->m_state != kDownloadRunning) return 1;
    if (task->m_retryCount++ < 0 && !m_halted) {
        m_client->RearmVessel(vessel);
        vessel->SetGetBody(nullptr, 0);
        m_busyUserDownload = 1;
        return 0;
    }
    FailTask(manager, task);
    return 1;
}
