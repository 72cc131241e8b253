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

// Whether the request whose redirect brought it to the address's server
// holds a record that server could not take now (MayKeepRecord).
bool OverRecordShare(const CHttpClient* client, const char* address) {
    HttpOrigin origin;
    return HttpOrigin_Parse(address, &origin) && !client->MayKeepRecord(origin);
}

bool AnyOtherWaiting(CDownloadMan* manager, const CDownload* task) {
    for (int64_t i = 0; i < manager->Count(false); ++i) {
        CDownload* other = manager->GetAt(i, false);
        if (other && other != task && other->m_state == kDownloadWaiting) return true;
    }
    return false;
}

// Whether the current user download is slow enough to give its turn to the
// tasks waiting behind it; when so, its request goes on aside and the turn
// is free. One request at a time goes on aside, for as long as it is on the
// wire whatever became of its task meanwhile, so a slow server holds at
// most one more connection; a second slow one keeps its turn until the
// first has ended.
bool SetSlowDownloadAside(CHttpPipe* pipe, CDownloadMan* manager) {
    XCritSecHold hold(manager->GetLock());
    if (pipe->m_userAsideTicket != 0) {
        if (VesselOf(pipe->m_client, pipe->m_userAsideTicket)) return false;
        pipe->m_userAsideTicket = 0;
    }
    CDownload* task = manager->Find(pipe->m_userTaskId, false);
    if (!task || task->m_state != kDownloadRunning || task->m_kind != kCmdUserDownload ||
        !AnyOtherWaiting(manager, task)) {
        return false;
    }
    CHttpVessel* vessel = VesselOf(pipe->m_client, pipe->m_userTurnTicket);
    if (!vessel || vessel->m_owner != task || vessel->m_state < kVesselSendingHead) return false;
    uint32_t elapsed = Sys_GetTickMs() - task->m_requestTick;
    int64_t held = 0;
    vessel->GetBody(&held);
    int64_t bytes = vessel->m_deliveredCount + held;
    if (elapsed < kUserDownloadAsideAfterMs || bytes * 1000 >= kStreamMinRate * int64_t{elapsed})
        return false;
    pipe->m_userAsideTicket = pipe->m_userTurnTicket;
    pipe->m_userTurnTicket = 0;
    pipe->m_userTaskId = -1;
    pipe->m_busyUserDownload = 0;
    return true;
}

// A user download request's part in the turns, settled by its ticket once
// its handler is done with it: result 1, the request is over; 0, it was
// re-armed and goes on (keeping its ticket and its part). The request that
// held the turn frees it, whatever became of its task; the request on aside
// ends the aside, and a task it left running waits for its turn again. Any
// other answer (there should be none) changes nothing. Called with the
// manager's lock held when there is a manager.
int EndUserRequest(CHttpPipe* pipe, CDownloadMan* manager, CHttpVessel* vessel, int result) {
    if (result == 0 || !vessel || vessel->m_ticket == 0) return result;
    if (vessel->m_ticket == pipe->m_userTurnTicket) {
        pipe->m_userTurnTicket = 0;
        pipe->m_busyUserDownload = 0;
    } else if (vessel->m_ticket == pipe->m_userAsideTicket) {
        pipe->m_userAsideTicket = 0;
        if (CDownload* task = AnsweredTask(manager, vessel, false))
            task->m_state = kDownloadWaiting;
    }
    return result;
}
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
    m_userTurnTicket = vessel->m_ticket;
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

namespace {
// A user download request that failed for its task: what arrived whole
// before the error is written (a resume continues after it instead of
// asking for it again); the task fails, or after a redirect the request is
// re-armed once more (0).
int UserRequestFailed(CHttpPipe* pipe, CDownloadMan* manager, CDownload* task,
                      CHttpVessel* vessel) {
    if (vessel->m_status != 0) {
        int64_t held = 0;
        vessel->GetBody(&held);
        if (held > 0) WriteDownloadBlock(task, vessel);
    }
    if (pipe->m_halted) return 1;
    if (task->m_retryCount++ >= 0) {
        FailTask(manager, task);
        return 1;
    }
    // One more attempt, after a redirect: the same request, its ticket and
    // its part in the turns go on.
    pipe->m_client->RearmVessel(vessel);
    SetRange(vessel, task->m_done, -1);
    SetMethod(vessel, task);
    task->m_requestTick = Sys_GetTickMs();
    return 0;
}

// A user download's answer for its task: written, finished, failed or asked
// for again; 1, or 0 when the request was re-armed.
int UserResponse(CHttpPipe* pipe, CDownloadMan* manager, CDownload* task, CHttpVessel* vessel) {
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
            return UserRequestFailed(pipe, manager, task, vessel);
        }
        char* target =
            task->m_redirects < kMaxRedirects ? TaskRedirectTarget(vessel, task) : nullptr;
        if (target) {
            SetRemote(task, target);
            ++task->m_redirects;
            vessel->ParseUrl(task->m_remote, pipe->m_client->GetProxyHost() ? 1 : 0);
            task->m_retryCount = -1;
            // Led to a server that could not take its record now: the
            // record goes back, and the task, still running, asks the new
            // address at a later pass like a new request, once that server
            // has a record to give.
            if (OverRecordShare(pipe->m_client, task->m_remote)) return 1;
        }
        return UserRequestFailed(pipe, manager, task, vessel);
    }
    if (IsAlreadyComplete(vessel, task)) {
        FinishTask(manager, task);
        return 1;
    }
    if (!IsSuccess(status)) return UserRequestFailed(pipe, manager, task, vessel);

    int64_t length = 0;
    const uint8_t* body = vessel->GetBody(&length);
    int64_t newDone = 0;
    int64_t total = 0;
    if (const char* header = vessel->GetHeader("Content-Range")) {
        ContentRange range{};
        int read = Download_ParseContentRange(header, &range);
        if (read < 0) return UserRequestFailed(pipe, manager, task, vessel);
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
        if (status == 206) return UserRequestFailed(pipe, manager, task, vessel);
        // A server that ignored the range of a resumed download would
        // send the file again from its start.
        if (task->m_resumedRange) return UserRequestFailed(pipe, manager, task, vessel);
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
            pipe->m_bearer == 1 && task->m_limitNotice) {
            manager->m_userSuspended = 1;
            task->m_limitNotice = 0;
            Download_PostEvent(kDownloadEventOverLimit, task->m_id);
        }
        return 1;
    }
    FinishTask(manager, task);
    return 1;
}

// An address request that failed for its task: once more after a
// redirect (0), else the task fails.
int AddressRequestFailed(CHttpPipe* pipe, CDownloadMan* manager, CDownload* task,
                         CHttpVessel* vessel) {
    if (task->m_retryCount++ < 0 && !pipe->m_halted) {
        pipe->m_client->RearmVessel(vessel);
        vessel->SetGetBody(nullptr, 0);
        return 0;
    }
    FailTask(manager, task);
    return 1;
}

// The reply of a task's address request is kept for the page's parser.
int AddressReply(CHttpPipe* pipe, CDownloadMan* manager, CDownload* task, CHttpVessel* vessel) {
    if (vessel->m_status != 200) return AddressRequestFailed(pipe, manager, task, vessel);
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
}  // namespace

int CHttpPipe::OnPartialData(CHttpVessel* vessel) {
    CDownloadMan* manager = CDownloadMan::PeekInstance();
    if (!manager) return 1;
    XCritSecHold hold(manager->GetLock());
    // A block of an answer that its task no longer waits for goes nowhere;
    // the client then drops the connection.
    CDownload* task = AnsweredTask(manager, vessel, false);
    if (!task || task->m_kind != kCmdUserDownload) return 1;
    if (WriteDownloadBlock(task, vessel)) return 1;
    FailTask(manager, task);
    return 0;
}

// Every handler of a user download's answer acts only on the task whose
// request the answer is (AnsweredTask), never on the task that has the turn
// now nor any other: the answer of a task that was paused, removed or has
// started anew goes nowhere (the client drops its connection). What the
// request meant for the turns is settled at its end (EndUserRequest).
int CHttpPipe::OnUserDownloadResponse(CHttpVessel* vessel) {
    CDownloadMan* manager = CDownloadMan::PeekInstance();
    if (!manager) return EndUserRequest(this, nullptr, vessel, 1);
    XCritSecHold hold(manager->GetLock());
    CDownload* task = AnsweredTask(manager, vessel, false);
    int result = task ? UserResponse(this, manager, task, vessel) : 1;
    return EndUserRequest(this, manager, vessel, result);
}

int CHttpPipe::OnUserDownloadError(CHttpVessel* vessel) {
    CDownloadMan* manager = CDownloadMan::PeekInstance();
    if (!manager) return EndUserRequest(this, nullptr, vessel, 1);
    XCritSecHold hold(manager->GetLock());
    CDownload* task = AnsweredTask(manager, vessel, false);
    int result = task ? UserRequestFailed(this, manager, task, vessel) : 1;
    return EndUserRequest(this, manager, vessel, result);
}

int CHttpPipe::OnDownloadAddressResponse(CHttpVessel* vessel) {
    CDownloadMan* manager = CDownloadMan::PeekInstance();
    if (!manager) return EndUserRequest(this, nullptr, vessel, 1);
    XCritSecHold hold(manager->GetLock());
    CDownload* task = AnsweredTask(manager, vessel, false);
    int result = task ? AddressReply(this, manager, task, vessel) : 1;
    return EndUserRequest(this, manager, vessel, result);
}

int CHttpPipe::OnDownloadAddressError(CHttpVessel* vessel) {
    CDownloadMan* manager = CDownloadMan::PeekInstance();
    if (!manager) return EndUserRequest(this, nullptr, vessel, 1);
    XCritSecHold hold(manager->GetLock());
    CDownload* task = AnsweredTask(manager, vessel, false);
    int result = task ? AddressRequestFailed(this, manager, task, vessel) : 1;
    return EndUserRequest(this, manager, vessel, result);
}
