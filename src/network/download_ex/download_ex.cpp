// CDownloadEx: a segmented download's life (creation, start, pause, reset,
// the end of its worker, a new address) and its worker loop.
#include "network/download_ex/download_ex.h"

#include "network/download/download_io.h"
#include "network/download/download_man.h"
#include "network/download_ex/download_ex_man.h"
#include "network/pipe/http_pipe.h"
#include "platform/base/mem.h"
#include "platform/files/descriptor_gate.h"
#include "platform/files/file.h"
#include "platform/text/str.h"
#include "platform/time/clock.h"

namespace {
char* DupText(const char* text) {
    return Str_Dup(text ? text : "");
}
WChar* DupWText(const WChar* text) {
    return WStr_Dup(text ? text : u"");
}
}  // namespace

CDownloadEx* CDownloadEx::Create(const Fields& f, CDownloadExMan* manager) {
    auto* task = new CDownloadEx();
    if (!task) return nullptr;
    task->m_kind = f.kind;
    // 0: an entry of a list read without an id; the list gives it one once
    // it is read whole.
    task->m_id = f.id == 0 ? 0 : Download_TakeId(f.id);
    task->m_remote = DupText(f.remote);
    task->m_base = DupText(f.base);
    task->m_parse = DupText(f.parse);
    task->m_local = DupWText(f.local);
    task->m_title = DupWText(f.title);
    task->m_buildFun = DupText(f.buildFun);
    task->m_action = DupText(f.action);
    task->m_args = DupText(f.args);
    if (!task->m_remote || !task->m_base || !task->m_parse || !task->m_local || !task->m_title ||
        !task->m_buildFun || !task->m_action || !task->m_args) {
        delete task;
        return nullptr;
    }
    task->m_state = f.state;
    task->m_networkStamp = f.networkStamp;
    task->m_total = f.total;
    task->m_done = f.done;
    task->m_sizeLimit = f.sizeLimit;
    task->m_addTime = f.addTime ? f.addTime : Sys_Time();
    task->m_startTime = f.startTime;
    task->m_endTime = f.endTime;
    task->m_totalDownTime = f.totalDownTime;
    task->m_manager = manager;
    if (f.fresh) {
        WChar work[kDownloadPathUnits];
        if (task->WorkPath(work)) File_Delete(work);
        task->Reset();
    }
    return task;
}

CDownloadEx::~CDownloadEx() {
    // The worker has ended (the manager keeps a task until it has).
    if (m_joinable) Thread_Join(m_worker);
    Teardown();
    Tls_FreeContext(m_tlsContext);
    Mem_Free(m_remote);
    Mem_Free(m_workRemote);
    Mem_Free(m_base);
    Mem_Free(m_parse);
    Mem_Free(m_local);
    Mem_Free(m_title);
    Mem_Free(m_buildFun);
    Mem_Free(m_action);
    Mem_Free(m_args);
}

int CDownloadEx::Start(bool withThread) {
    if (m_pauseRequested && m_workerState == 1) return 0;
    // A worker from an earlier run must have ended before a new one starts.
    if (withThread && !JoinIfEnded()) return 0;
    CDownloadExMan::TaskStartSpeedWindow(this);
    {
        XCritSecHold hold(m_manager ? m_manager->GetLock() : nullptr);
        m_nextProfile.CopyFrom(CHttpPipe::GetHeaderProfile());
    }
    m_runStart = Sys_GetTickMs();
    m_downTimeAtStart = m_totalDownTime;
    m_firstBlockSeen = 0;
    m_pauseRequested = 0;
    int32_t bearer = CDownloadExMan::CurrentBearer();
    bool matches = (m_networkStamp == 1 && bearer != 1) || (m_networkStamp == 0 && bearer == 1);
    if (matches) {
        Prepare();
    } else {
        // The address belongs to the other network: the page gives a new one.
        DeleteSegments();
        if (m_state != kExPaused) m_state = kExAwaitingAddress;
        m_addressWaitStart = Sys_GetTickMs() | 1;
        CDownloadExMan::TaskSave(this);
        Download_PostEvent(kDownloadEventNewAddress, m_id);
    }
    if (withThread) {
        m_stopRequested = 0;
        m_workerState = 1;
        m_worker = Thread_Create(WorkerMain, this);
        m_joinable = m_worker != 0;
        if (!m_joinable) m_workerState = 2;
    }
    if (m_startTime == 0) m_startTime = Sys_Time();
    m_endTime = 0;
    return 1;
}

void CDownloadEx::Pause() {
    int32_t expected = kExWaiting;
    if (m_state.compare_exchange_strong(expected, kExPaused)) return;
    m_pauseRequested = 1;
}

void CDownloadEx::Reset() {
    DeleteSegments();
    WChar state[kDownloadPathUnits];
    if (StatePath(state)) File_Delete(state);
    m_total = 0;
    m_done = 0;
    m_state = kExWaiting;
}

int CDownloadEx::StopWorker(int64_t waitMs) {
    if (!m_joinable) return 1;
    m_stopRequested = 1;
    uint32_t start = Sys_GetTickMs();
    // The worker checks the flag at least every pass (about 100 ms).
    while (m_workerState != 2 && static_cast<int64_t>(Sys_GetTickMs() - start) < waitMs) {
        Sleep_Ms(10);
    }
    return JoinIfEnded() ? 1 : 0;
}

bool CDownloadEx::JoinIfEnded() {
    if (!m_joinable) return true;
    if (m_workerState != 2) return false;
    Thread_Join(m_worker);
    m_joinable = false;
    return true;
}

void CDownloadEx::UpdateUrl(const char* address) {
    if (m_state != kExAwaitingAddress) return;
    if (!address || !*address) {
        // The next pass fails the task with code 4.
        m_addressWaitStart = 0;
        return;
    }
    char* copy = Str_Dup(address);
    if (!copy) return;
    // The worker may be taking its copies: it does so under this lock.
    XCritSecHold hold(m_manager ? m_manager->GetLock() : nullptr);
    Mem_Free(m_remote);
    m_remote = copy;
    m_networkStamp = CDownloadExMan::CurrentBearer() != 1 ? 1 : 0;
    // The worker (still waiting in state 7) goes on with it; without one a
    // new worker starts.
    if (m_workerState == 1) {
        m_nextProfile.CopyFrom(CHttpPipe::GetHeaderProfile());
        m_addressArrived = 1;
    } else {
        Start(true);
    }
}

void* CDownloadEx::WorkerMain(void* argument) {
    // A page's task: every file and socket the worker opens counts among
    // the descriptors pages hold (descriptor_gate.h).
    PageDescriptors page;
    auto* task = static_cast<CDownloadEx*>(argument);
    while (!task->m_stopRequested) {
        uint32_t start = Sys_GetTickMs();
        task->m_passWritten = 0;
        task->m_passOpened = 0;
        task->m_passAdvanced = 0;
        task->m_passReceived = 0;
        if (task->RunPass() != 1) break;
        // A pass that asked again (a connection that failed, an answer that
        // was refused) or did nothing at all (a wait) is paced.
        bool moved =
            task->m_passWritten > 0 || task->m_passAdvanced > 0 || task->m_passReceived > 0;
        int64_t elapsed = static_cast<int64_t>(Sys_GetTickMs() - start);
        if ((task->m_passOpened > 0 || !moved) && elapsed < kExPassMs && !task->m_stopRequested)
            Sleep_Ms(kExPassMs - (elapsed > 0 ? elapsed : 0));
    }
    task->Teardown();
    if (task->m_deleteRequested.exchange(0)) task->DeleteFiles();
    task->m_workerState = 2;
    return nullptr;
}

void CDownloadEx::DeleteSegments() {
    ++m_generation;
    for (int64_t i = 0; i < m_segmentCount; ++i) {
        delete m_segments[i];
        m_segments[i] = nullptr;
    }
    m_segmentCount = 0;
    m_active = 0;
}

void CDownloadEx::DeleteFiles() {
    WChar path[kDownloadPathUnits];
    if (StatePath(path)) File_Delete(path);
    if (WorkPath(path)) File_Delete(path);
}

void CDownloadEx::Teardown() {
    DeleteSegments();
    m_file.Close();
    if (m_stateFile) {
        File_Close(m_stateFile);
        m_stateFile = nullptr;
    }
}

bool CDownloadEx::TakeAddress() {
    XCritSecHold hold(m_manager ? m_manager->GetLock() : nullptr);
    char* copy = Str_Dup(m_remote ? m_remote : "");
    if (!copy) return false;
    Mem_Free(m_workRemote);
    m_workRemote = copy;
    return m_profile.CopyFrom(&m_nextProfile) != 0;
}

int CDownloadEx::Prepare() {
    // A task without its copies opens nothing: its first connection fails
    // and the tries end it.
    TakeAddress();
    if (LoadState() < 0) {
        // Its files could not be read for want of descriptors: they stay as
        // they are, and this run fails as one whose file could not be used
        // (a resume reads them again).
        m_errorCode = kExErrorWrite;
        m_state = kExFailed;
        CDownloadExMan::TaskEnd(this, false);
        return 0;
    }
    m_state = kExConnecting;
    if (m_segmentCount > 0 && m_total > 0 && m_done >= m_total) {
        // Every byte was written before the last run ended (a kill before
        // the rename): the task finishes without asking for anything.
        AddProgress(0);
        return 1;
    }
    if (m_segmentCount > 0) return 1;
    WChar work[kDownloadPathUnits];
    if (WorkPath(work)) File_Delete(work);
    int64_t length = CDownloadExMan::TaskSetting(this) == 1 ? -1 : 512;
    auto* segment = new CDownloadExSegment(this, 0, 0, 0, length);
    if (!segment) return 0;
    m_segments[0] = segment;
    m_segmentCount = 1;
    OpenSegment(segment);
    return 1;
}

void CDownloadEx::Fail(int64_t index, int32_t code) {
    m_errorCode = code;
    CDownloadExSegment* segment =
        index >= 0 && index < m_segmentCount ? m_segments[index] : nullptr;
    if (segment) {
        if (segment->m_state == 1 && segment->m_socket >= 0) --m_active;
        segment->CloseSocket();
        if (index != 0) {
            for (int64_t i = 0; i < m_segmentCount; ++i) {
                if (i != index && m_segments[i]->m_state == 1) {
                    segment->m_state = 0;
                    return;
                }
            }
        }
    }
    DeleteSegments();
    if (m_pauseRequested || m_deleteRequested || m_stopRequested) return;
    m_state = kExFailed;
    m_file.Close();
    if (m_stateFile) {
        File_Close(m_stateFile);
        m_stateFile = nullptr;
    }
    CDownloadExMan::TaskEnd(this, false);
}

void CDownloadEx::AddProgress(int64_t n) {
    if (m_done + n < m_total) {
        m_done += n;
        return;
    }
    m_done = m_done + n < m_total ? m_done + n : m_total;
    m_file.Close();
    if (m_stateFile) {
        File_Close(m_stateFile);
        m_stateFile = nullptr;
    }
    // The work file becomes the target before the state goes: a kill in
    // between leaves a whole target and a state file that a resume drops.
    if (!Download_Finish(m_local)) {
        Fail(-1, kExErrorWrite);
        return;
    }
    WChar state[kDownloadPathUnits];
    if (StatePath(state)) File_Delete(state);
    DeleteSegments();
    m_state = kExFinished;
    CDownloadExMan::TaskEnd(this, true);
}

int CDownloadEx::RunPass() {
    if (m_deleteRequested.exchange(0)) {
        Teardown();
        DeleteFiles();
        return 0;
    }
    if (m_pauseRequested) {
        m_state = kExPaused;
        Teardown();
        return 0;
    }
    int32_t state = m_state;
    if (state == kExWaiting || state == kExPaused || state == kExFinished || state == kExFailed ||
        CDownloadExMan::TaskSuspended(this)) {
        Teardown();
        return 0;
    }
    if (state == kExAwaitingAddress) {
        if (m_pauseRequested || m_deleteRequested || m_stopRequested) return 0;
        uint32_t waitStart = m_addressWaitStart;
        if (waitStart == 0 || Sys_GetTickMs() - waitStart > kExAddressWaitMs - 1) {
            m_state = kExFailed;
            m_errorCode = kExErrorNoAddress;
            CDownloadExMan::TaskEnd(this, false);
            return 0;
        }
        if (m_addressArrived.exchange(0)) {
            // The download goes on from its state file at the new address.
            Prepare();
            return 1;
        }
        // The pass pace is the wait.
        return 1;
    }
    if (m_segmentCount == 0) return 0;
    return PollSegments();
}
