// The network manager's uploads: one request at a time. A resumable task
// first asks the server which byte ranges it lacks, then sends them in
// slices of 30720 bytes, one per pass; once every range it knew of went out
// it asks again, and it is finished only when the server answers that
// nothing is missing. A multipart task is one multipart/form-data POST whose
// reply body goes to the task's reply file.
//
// Every handler runs on the network worker with the upload lock held from
// finding its task to the end, and acts only on the task whose latest
// request the vessel carries (by its ticket) while it is still in the
// state the request left it in: a task paused, resumed or removed meanwhile
// is not moved by a late answer. The busy flags belong to the request in
// flight: only its own answer clears them.
#include <string>

#include "network/cache/file_container.h"
#include "network/http/http_client.h"
#include "network/pipe/http_pipe.h"
#include "network/upload/upload_man.h"
#include "network/upload/upload_reader.h"
#include "platform/base/mem.h"
#include "platform/text/str.h"

namespace {
// Request addresses are built in a buffer of this size; a longer one fails
// its task rather than being cut.
constexpr size_t kAddressBytes = 2048;

void FailTask(CUploadMan* manager, CUpload* task) {
    manager->SetState(task, kUploadFailed);
}

std::string Utf8(const WChar* text) {
    char* utf8 = WStr_ToUtf8Dup(text ? text : u"");
    std::string out = utf8 ? utf8 : "";
    Mem_Free(utf8);
    return out;
}

// remote + "UGC_GetLastUploadPos.html?T_TYPE=001&" + param, or for a slice
// remote + "UGC_FileUpload.html?" + param + "&P_START=..&P_END=..&T_TYPE=001".
// False when it does not fit the buffer.
bool BuildAddress(const CUpload* task, bool slice, int64_t start, int64_t end, char* out) {
    std::string address = Utf8(task->m_remote);
    if (slice) {
        address += "UGC_FileUpload.html?" + Utf8(task->m_param) +
                   "&P_START=" + std::to_string(start) + "&P_END=" + std::to_string(end) +
                   "&T_TYPE=001";
    } else {
        address += "UGC_GetLastUploadPos.html?T_TYPE=001&" + Utf8(task->m_param);
    }
    if (address.size() >= kAddressBytes) return false;
    Mem_Copy(out, address.c_str(), address.size() + 1);
    return true;
}

void SetSliceHeaders(CHttpVessel* vessel) {
    vessel->SetHeader("Content-Type", "application/octet-stream");
    vessel->SetHeader("Charset", "UTF-8");
    vessel->SetHeader("Cache-Control", "no-cache");
    vessel->SetHeader("Pragma", "no-cache");
}

// The slice [start, end) of the local file as the vessel's POST body; false
// when those bytes cannot all be read.
bool SetSliceBody(CHttpVessel* vessel, const CUpload* task, int64_t start, int64_t end) {
    SetSliceHeaders(vessel);
    return vessel->SetFileRangeBody(task->m_local, start, end - start) == end - start;
}

// The task whose request this vessel carried, when it is the current one,
// that request is its latest (by its ticket) and the task is still in the
// state the request left it in; the request is no longer on the wire
// either way. Called with the upload lock held.
CUpload* Answered(CHttpVessel* vessel, int64_t currentId, int32_t state) {
    auto* owner = vessel ? static_cast<CUpload*>(vessel->m_owner) : nullptr;
    bool latest = owner && vessel->m_ticket != 0 && owner->m_ticket == vessel->m_ticket;
    // Only the end of its latest request takes a task off the wire.
    if (latest) owner->m_inFlight = 0;
    CUploadMan* manager = CUploadMan::PeekInstance();
    CUpload* task = manager ? manager->Find(currentId) : nullptr;
    return latest && task == owner && task->m_state == state ? task : nullptr;
}

// Whether the vessel carries the upload request in flight, whose end frees
// the upload turn.
bool HoldsTurn(const CHttpPipe* pipe, const CHttpVessel* vessel) {
    return vessel && vessel->m_ticket != 0 && vessel->m_ticket == pipe->m_uploadTurnTicket;
}

void UpdateSent(CUpload* task) {
    task->m_sent = task->m_fileSize - task->m_missing;
    if (task->m_sent < 0) task->m_sent = 0;
}
}  // namespace

int CHttpPipe::StartUpload() {
    if (!m_client || m_busyUploadQuery || m_busyUploadTransfer) return 0;
    XCritSecHold hold(CUploadMan::GetLock());
    CUploadMan* manager = CUploadMan::GetInstance();
    if (!manager) return 0;
    CUpload* task = m_uploadTaskId >= 0 ? manager->Find(m_uploadTaskId) : nullptr;
    if (task && (task->m_state == kUploadPaused || task->m_state == kUploadFinished ||
                 task->m_state == kUploadFailed)) {
        task = nullptr;
    }
    if (!task) {
        m_uploadTaskId = -1;
        task = manager->FirstWaiting();
    }
    if (!task) return 0;
    m_uploadTaskId = task->m_id;
    char address[kAddressBytes];

    if (task->m_kind == kCmdMultipartUpload) {
        std::string remote = Utf8(task->m_remote);
        if (!HttpPipe_AddressAccepted(remote.c_str())) {
            FailTask(manager, task);
            return 0;
        }
        CHttpVessel* vessel = m_client->AcquireVessel(remote.c_str(), kUploadTimeOut, task->m_app);
        if (!vessel) return 0;
        vessel->SetOwner(task);
        task->m_retryCount = 0;
        task->m_total = 0;
        if (CHttpClient::BuildMultipart(vessel, task->m_sendFile) <= 0) {
            vessel->Reset();
            FailTask(manager, task);
            return 0;
        }
        task->m_sent = 0;
        task->m_inFlight = 1;
        manager->SetState(task, kUploadSending);
        m_uploadTurnTicket = vessel->m_ticket;
        m_busyUploadTransfer = 1;
        return 1;
    }

    // Ranges already sent to their end are done with; with none left the
    // server is asked what it still lacks.
    int64_t start = 0;
    int64_t end = 0;
    while (task->NextSlice(&start, &end, kUploadSliceBytes) && start >= end) {
        task->DropFirstRange();
    }
    if (task->RangeCount() == 0) {
        if (!BuildAddress(task, false, 0, 0, address) || !HttpPipe_AddressAccepted(address)) {
            FailTask(manager, task);
            return 0;
        }
        CHttpVessel* vessel = m_client->AcquireVessel(address, kUploadTimeOut, task->m_app);
        if (!vessel) return 0;
        task->m_kind = kCmdUploadQuery;
        task->m_retryCount = 0;
        vessel->SetOwner(task);
        vessel->SetGetBody(nullptr, 0);
        task->m_inFlight = 1;
        manager->SetState(task, kUploadQuerying);
        m_uploadTurnTicket = vessel->m_ticket;
        m_busyUploadQuery = 1;
        return 1;
    }

    // A server asking for bytes past the end gets what the file has.
    int64_t size = Upload_FileSize(task->m_local);
    if (size < 0 || start >= size) {
        FailTask(manager, task);
        return 0;
    }
    if (end > size) end = size;
    if (!BuildAddress(task, true, start, end, address) || !HttpPipe_AddressAccepted(address)) {
        FailTask(manager, task);
        return 0;
    }
    CHttpVessel* vessel = m_client->AcquireVessel(address, kUploadTimeOut, task->m_app);
    if (!vessel) return 0;
    task->m_kind = kCmdUploadSlice;
    task->m_retryCount = 0;
    vessel->SetOwner(task);
    if (!SetSliceBody(vessel, task, start, end)) {
        vessel->Reset();
        FailTask(manager, task);
        return 0;
    }
    m_sliceStart = start;
    m_sliceEnd = end;
    task->m_inFlight = 1;
    manager->SetState(task, kUploadSending);
    m_uploadTurnTicket = vessel->m_ticket;
    m_busyUploadTransfer = 1;
    return 1;
}

int CHttpPipe::OnUploadPositionReply(CHttpVessel* vessel) {
    if (HoldsTurn(this, vessel)) m_busyUploadQuery = 0;
    XCritSecHold hold(CUploadMan::GetLock());
    CUpload* task = Answered(vessel, m_uploadTaskId, kUploadQuerying);
    if (!task) return 1;
    CUploadMan* manager = CUploadMan::PeekInstance();
    int64_t length = 0;
    const uint8_t* body = vessel->GetBody(&length);
    auto* reply = static_cast<UploadPositionReply*>(Mem_Alloc(sizeof(UploadPositionReply)));
    if (!reply) return 1;  // tried again at the next pass
    int read = UploadReply_Parse(reinterpret_cast<const char*>(body), length, reply);
    if (read != 1) {
        Mem_Free(reply);
        return OnUploadPositionError(vessel);
    }
    task->ClearRanges();
    if (reply->status == 11) {
        // Nothing received yet: the whole file is missing.
        int64_t size = Upload_FileSize(task->m_local);
        task->m_fileSize = size > 0 ? size : 0;
        task->AddRange(0, task->m_fileSize);
        UpdateSent(task);
        manager->SetState(task, size < 0    ? kUploadFailed
                                : size == 0 ? kUploadFinished
                                            : kUploadSending);
    } else if (reply->status == 1) {
        // Measured again where it can be: a task appended while its open was
        // refused has no size yet. Refused now, the slice tells it.
        int64_t size = Upload_FileSize(task->m_local);
        if (size >= 0) task->m_fileSize = size;
        for (int64_t i = 0; i < reply->count; ++i) {
            task->AddRange(reply->ranges[2 * i], reply->ranges[2 * i + 1]);
        }
        UpdateSent(task);
        // Only empty ranges: the server has every byte.
        manager->SetState(task, reply->count == 0 ? kUploadFinished : kUploadSending);
    } else {
        manager->SetState(task, kUploadFailed);
    }
    Mem_Free(reply);
    // A round counts as progress only when the server lacks fewer bytes than
    // at its best round so far: measured against the round before, a server
    // that swings between "nothing received" and one missing range would
    // look like progress every other round and take the file for ever. One
    // that never beats its best fails the task after a few rounds.
    if (task->m_state == kUploadSending) {
        bool progress = task->m_bestMissing < 0 || task->m_missing < task->m_bestMissing;
        task->m_staleRounds = progress ? 0 : task->m_staleRounds + 1;
        if (progress) task->m_bestMissing = task->m_missing;
        if (task->m_staleRounds >= kUploadMaxStaleRounds) manager->SetState(task, kUploadFailed);
    }
    return 1;
}

int CHttpPipe::OnUploadPositionError(CHttpVessel* vessel) {
    if (HoldsTurn(this, vessel)) m_busyUploadQuery = 0;
    XCritSecHold hold(CUploadMan::GetLock());
    CUpload* task = Answered(vessel, m_uploadTaskId, kUploadQuerying);
    if (!task) return 1;
    if (task->m_retryCount++ < 0 && !m_halted) {
        m_client->RearmVessel(vessel);
        vessel->SetGetBody(nullptr, 0);
        task->m_inFlight = 1;
        m_busyUploadQuery = 1;
        return 0;
    }
    CUploadMan::PeekInstance()->SetState(task, kUploadFailed);
    return 1;
}

int CHttpPipe::OnUploadSliceReply(CHttpVessel* vessel) {
    if (HoldsTurn(this, vessel)) m_busyUploadTransfer = 0;
    XCritSecHold hold(CUploadMan::GetLock());
    CUpload* task = Answered(vessel, m_uploadTaskId, kUploadSending);
    if (!task) return 1;
    if (vessel->m_status >= 200 && vessel->m_status <= 299) {
        task->m_refusals = 0;
        task->MarkSent(m_sliceStart, m_sliceEnd);
        UpdateSent(task);
        return 1;
    }
    // A refused slice is sent again; a server that keeps refusing fails
    // the task.
    if (++task->m_refusals >= kUploadMaxRefusals) {
        CUploadMan::PeekInstance()->SetState(task, kUploadFailed);
    }
    return 1;
}

int CHttpPipe::OnUploadSliceError(CHttpVessel* vessel) {
    if (HoldsTurn(this, vessel)) m_busyUploadTransfer = 0;
    XCritSecHold hold(CUploadMan::GetLock());
    CUpload* task = Answered(vessel, m_uploadTaskId, kUploadSending);
    if (!task) return 1;
    if (task->m_retryCount++ < 0 && !m_halted) {
        // The same slice again on the same address.
        m_client->RearmVessel(vessel);
        if (SetSliceBody(vessel, task, m_sliceStart, m_sliceEnd)) {
            task->m_inFlight = 1;
            m_busyUploadTransfer = 1;
            return 0;
        }
    }
    CUploadMan::PeekInstance()->SetState(task, kUploadFailed);
    return 1;
}

int CHttpPipe::OnMultipartReply(CHttpVessel* vessel) {
    if (HoldsTurn(this, vessel)) m_busyUploadTransfer = 0;
    XCritSecHold hold(CUploadMan::GetLock());
    CUpload* task = Answered(vessel, m_uploadTaskId, kUploadSending);
    if (!task) return 1;
    int32_t state = kUploadFailed;
    if (vessel->m_status == 200) {
        int64_t length = 0;
        const uint8_t* body = vessel->GetBody(&length);
        // The reply file is replaced whole or left as it was; a reply that
        // cannot be written fails the task.
        bool written = length <= 0 || !*task->m_replyFile ||
                       FileContainer_WriteRaw(task->m_replyFile, body, length) == 1;
        state = written ? kUploadFinished : kUploadFailed;
    }
    Upload_Notice(task);
    CUploadMan::PeekInstance()->SetState(task, state);
    return 1;
}

int CHttpPipe::OnMultipartError(CHttpVessel* vessel) {
    if (HoldsTurn(this, vessel)) m_busyUploadTransfer = 0;
    XCritSecHold hold(CUploadMan::GetLock());
    CUpload* task = Answered(vessel, m_uploadTaskId, kUploadSending);
    if (!task) return 1;
    CUploadMan::PeekInstance()->SetState(task, kUploadFailed);
    Upload_Notice(task);
    task->m_sent = 0;
    return 1;
}
