/*
 * Keeps the single upload manager and its task list, all guarded by the recursive lock from
 * GetLock. Switch builds a new manager and loads its list before freeing the old one, and
 * GetInstance makes the first one through Switch. Append and AppendMultipart check their inputs,
 * fill every field of a new task and pass it to Add, which gives it an id and saves the list.
 * State changes go through SetState, which writes the journal record when a task first finishes.
 * Tasks that a request may still use are moved to m_removed or g_retired instead of being freed.
 */
#include "network/upload/upload_man.h"

#include <atomic>
#include <cerrno>
#include <initializer_list>

#include "network/pipe/http_cmd.h"
#include "network/pipe/http_pipe.h"
#include "network/upload/upload_journal.h"
#include "platform/base/mem.h"
#include "platform/files/descriptor_gate.h"
#include "platform/files/file.h"
#include "platform/files/protected_path.h"
#include "platform/files/vfs.h"
#include "platform/port/port_fixed.h"
#include "platform/text/str.h"

namespace {
// Read and replaced only while the GetLock lock is held.
CUploadMan* g_manager = nullptr;
// Starts at 1, so an id taken from the counter is never 0; LoadTasks treats an id of 0 as one
// still to be assigned.
std::atomic<int64_t> g_nextId{1};
// Tasks whose manager went while a request owned them.
CPtrArray* g_retired = nullptr;

constexpr WChar kDefaultList[] = u"MODULE:\\uploadtask.xml";

// A null text becomes an empty copy, so a null field afterwards can only mean a failed allocation,
// which Complete then catches.
WChar* DupWText(const WChar* text) {
    return WStr_Dup(text ? text : u"");
}
char* DupText(const char* text) {
    return Str_Dup(text ? text : "");
}
// A null text counts as fitting, and a text of exactly units units is accepted.
bool Fits(const WChar* text, int64_t units) {
    return !text || WStr_Len(text) <= units;
}

// The remote address as UTF-8 must start with "http://" or "https://".
bool IsWebAddress(const WChar* remote) {
    if (!remote) return false;
    char* utf8 = WStr_ToUtf8Dup(remote);
    bool ok = utf8 && Net_IsWebAddress(utf8);
    Mem_Free(utf8);
    return ok;
}

// Every text field was set through DupWText or DupText, so a false result means some copy failed
// for want of memory.
bool Complete(const CUpload* task) {
    return task->m_remote && task->m_param && task->m_local && task->m_title && task->m_desc &&
           task->m_type && task->m_sendFile && task->m_replyFile && task->m_work[0] &&
           task->m_work[1] && task->m_work[2] && task->m_fileField && task->m_notice &&
           task->m_formFields;
}
}  // namespace

// Example: with the counter at 5, wanted 9 moves it to 10 and returns 9; with the counter at 12,
// the loop never runs and 9 is still returned. On failure compare_exchange_weak reloads next, so
// the loop also ends once another thread has pushed the counter past wanted.
int64_t Upload_TakeId(int64_t wanted) {
    if (wanted < 1) return g_nextId.fetch_add(1);
    int64_t next = g_nextId.load();
    while (next <= wanted && !g_nextId.compare_exchange_weak(next, wanted + 1)) {
    }
    return wanted;
}

bool Upload_PathAccepted(const WChar* path) {
    if (!path || !*path) return true;
    // Long paths are refused before resolving; the resolved text is thrown away and only success
    // is used.
    if (WStr_Len(path) >= kUploadPathUnits) return false;
    WChar real[kVfsPathUnits];
    return Vfs_ResolvePath(path, real, kVfsPathUnits) != 0;
}

bool Upload_ReplyPathAccepted(const WChar* path) {
    if (!path || !*path) return true;
    if (WStr_Len(path) >= kUploadPathUnits) return false;
    // A null buffer with size 0 asks only whether the path resolves for a page write.
    return ProtectedPath_ResolveForPageWrite(path, nullptr, 0) != 0;
}

int64_t Upload_FileSize(const WChar* path) {
    PageDescriptors page;  // the page's file (descriptor_gate.h)
    if (!path || !*path) return -1;
    // Cleared so that a failing File_Open that sets no errno is not judged by a stale value.
    errno = 0;
    FileHandle* file = File_Open(path, 0);
    if (!file) return Descriptors_Refused(errno) ? kUploadFileRefused : -1;
    int64_t size = File_GetSize(file);
    File_Close(file);
    // A negative size from File_GetSize is reported as 0, so -1 only ever means that the open
    // failed.
    return size < 0 ? 0 : size;
}

void Upload_Notice(const CUpload* task) {
    if (task) Sys_DownloadNotify(task->m_id, task->m_notice, task->m_sent, task->m_fileSize, "", 0);
}

CUploadMan::CUpload::~CUpload() {
    for (WChar* text :
         {m_remote, m_param, m_local, m_title, m_desc, m_type, m_sendFile, m_replyFile}) {
        Mem_Free(text);
    }
    for (char* text : {m_work[0], m_work[1], m_work[2], m_fileField, m_notice, m_formFields}) {
        Mem_Free(text);
    }
}

// The notify argument is ignored; zero and negative counts leave m_sent unchanged.
void CUploadMan::CUpload::AddBytesSent(int64_t bytes, int) {
    if (bytes > 0) m_sent += bytes;
}

void CUploadMan::CUpload::ClearRanges() {
    m_ranges.Truncate(0, 0);
    m_missing = 0;
}

void CUploadMan::CUpload::AddRange(int64_t start, int64_t end) {
    // Empty or reversed ranges are dropped, so every stored pair has start < end.
    if (start >= end) return;
    int64_t size = m_ranges.GetSize();
    if (m_ranges.Add(start) <= size) return;
    if (m_ranges.Add(end) <= size + 1) {
        // Cuts the array back to its length from before this call, removing the lone start so the
        // entries stay in start/end pairs.
        m_ranges.Truncate(0, size);
        return;
    }
    m_missing += end - start;
}

// Only the first range is used. Example: with [0, 100000) and limit 30720 the slice is [0, 30720);
// with [92160, 100000) it is the whole rest, ending at 100000.
int CUploadMan::CUpload::NextSlice(int64_t* start, int64_t* end, int64_t limit) const {
    if (RangeCount() == 0) return 0;
    int64_t first = RangeStart(0);
    int64_t last = RangeEnd(0);
    *start = first;
    *end = last - first < limit ? last : first + limit;
    return 1;
}

int CUploadMan::CUpload::MarkSent(int64_t start, int64_t end) {
    if (RangeCount() == 0 || start < RangeStart(0)) return 0;
    // Unless the slice starts exactly at the first range and ends inside it, the whole first range
    // is dropped. Otherwise SetAt overwrites the range's start: marking [0, 30720) of [0, 100000)
    // leaves [30720, 100000) and lowers m_missing by 30720.
    if (start != RangeStart(0) || RangeEnd(0) < end) {
        m_ranges.RemoveAt(0);
        m_ranges.RemoveAt(0);
    } else {
        m_ranges.SetAt(0, &end);
    }
    m_missing -= end - start;
    // Clamped because m_missing can be less than the bytes taken away, for example after
    // ClearRanges set it to 0.
    if (m_missing < 0) m_missing = 0;
    return 1;
}

int CUploadMan::CUpload::DropFirstRange() {
    if (RangeCount() == 0) return 0;
    m_missing -= RangeEnd(0) - RangeStart(0);
    if (m_missing < 0) m_missing = 0;
    m_ranges.RemoveAt(0);
    m_ranges.RemoveAt(0);
    return 1;
}

XCritSec* CUploadMan::GetLock() {
    // Made once on first call and never deleted, so it outlives every manager and every retired
    // task.
    static XCritSec* lock = new XCritSec();
    return lock;
}

CUploadMan* CUploadMan::GetInstance() {
    XCritSecHold hold(GetLock());
    if (!g_manager) {
        MemNoCharge own;  // the engine's manager, whichever page asked first
        // The lock is recursive, so Switch can take it again here; if loading fails, g_manager
        // stays null and null is returned.
        Switch(nullptr);
    }
    return g_manager;
}

CUploadMan* CUploadMan::PeekInstance() {
    XCritSecHold hold(GetLock());
    return g_manager;
}

void CUploadMan::Switch(const WChar* path, const WorkMeter* meter) {
    XCritSecHold hold(GetLock());
    // An overlong path changes nothing: the current manager is neither saved nor replaced.
    if (path && WStr_Len(path) >= kUploadPathUnits) return;
    // The list is saved before the other one is read: naming the same file
    // again reads what the manager kept.
    if (g_manager) g_manager->Leave();
    auto* manager = new CUploadMan(path && *path ? path : kDefaultList);
    // When loading fails, only the new manager is deleted; the old one stays current, and Leave
    // has already saved its list.
    if (!manager || !manager->m_listPath || !manager->LoadTasks(meter)) {
        delete manager;
        return;
    }
    // The old manager is freed only after the new one has loaded, then the new one is installed.
    FreeCurrent();
    g_manager = manager;
}

void CUploadMan::Leave() {
    for (int64_t i = 0; i < m_tasks.GetSize(); ++i)
        Upload_Notice(static_cast<CUpload*>(m_tasks.GetAt(i)));
    SaveTasks();
}

void CUploadMan::FreeCurrent() {
    CUploadMan* manager = g_manager;
    if (!manager) return;
    // Cleared before the delete, so the global never points at a manager being torn down.
    g_manager = nullptr;
    delete manager;
    // While a network pipe exists, a request may still hold a retired task, so those are kept for
    // a later FreeRetired.
    if (!CHttpPipe::PeekInstance()) FreeRetired();
}

void CUploadMan::Destroy() {
    XCritSecHold hold(GetLock());
    if (g_manager) g_manager->Leave();
    FreeCurrent();
}

void CUploadMan::FreeRetired() {
    XCritSecHold hold(GetLock());
    if (!g_retired) return;
    for (int64_t i = 0; i < g_retired->GetSize(); ++i)
        delete static_cast<CUpload*>(g_retired->GetAt(i));
    delete g_retired;
    g_retired = nullptr;
}

// m_listPath is null if the copy fails, which Switch checks for.
CUploadMan::CUploadMan(const WChar* path) : m_listPath(WStr_Dup(path)) {}

CUploadMan::~CUploadMan() {
    for (CPtrArray* list : {&m_tasks, &m_removed}) {
        for (int64_t i = 0; i < list->GetSize(); ++i) {
            auto* task = static_cast<CUpload*>(list->GetAt(i));
            // A request on the wire still points at its task.
            if (task->m_inFlight) {
                // Created on first need and shared by every manager destroyed later, until
                // FreeRetired empties it.
                if (!g_retired) g_retired = new CPtrArray(4);
                if (g_retired && g_retired->Add(task) >= 0) continue;
            }
            delete task;
        }
        // Both arrays drop their pointers, since each task has been either freed or handed to
        // g_retired.
        list->Clear();
    }
    Mem_Free(m_listPath);
}

// Both kinds of task must share the remote. Resumable tasks then match on param, and multipart
// tasks on send file. Append passes no send file and AppendMultipart passes no param, so a
// resumable task and a multipart task never clash with each other.
bool CUploadMan::HasDuplicate(const WChar* remote, const WChar* param,
                              const WChar* sendFile) const {
    for (int64_t i = 0; i < m_tasks.GetSize(); ++i) {
        auto* task = static_cast<CUpload*>(m_tasks.GetAt(i));
        if (WStr_Cmp(task->m_remote, remote) != 0) continue;
        if (param && task->m_kind != kCmdMultipartUpload && WStr_Cmp(task->m_param, param) == 0)
            return true;
        if (sendFile && task->m_kind == kCmdMultipartUpload &&
            WStr_Cmp(task->m_sendFile, sendFile) == 0)
            return true;
    }
    return false;
}

int64_t CUploadMan::Add(CUpload* task) {
    // Add takes ownership: a task that is incomplete or cannot be stored is deleted, and -1 is
    // returned.
    if (!Complete(task) || m_tasks.Add(task) < 0) {
        delete task;
        return -1;
    }
    // The id is taken only after the task is in the list, and the list is saved at once.
    task->m_id = Upload_TakeId(-1);
    SaveTasks();
    return task->m_id;
}

int64_t CUploadMan::Append(const WChar* remote, const WChar* param, const WChar* local,
                           const WChar* title, const WChar* desc, const WChar* type,
                           int64_t timeOut, int32_t resumable, const char* notice) {
    // Defaulting to empty lets a missing param pass Fits and match a stored empty param in
    // HasDuplicate.
    if (!param) param = u"";
    if (!IsWebAddress(remote) || !Fits(remote, kUploadLongTextUnits) ||
        !Fits(param, kUploadLongTextUnits) || !local || !*local || !Upload_PathAccepted(local)) {
        return -1;
    }
    // Held from the duplicate check through Add, so two calls with the same remote and param
    // cannot both get in.
    XCritSecHold hold(GetLock());
    if (HasDuplicate(remote, param, nullptr)) return -1;
    auto* task = new CUpload();
    if (!task) return -1;
    task->m_kind = kCmdUploadQuery;
    // A non-positive timeout is stored as 0.
    task->m_timeOut = timeOut > 0 ? timeOut : 0;
    task->m_remote = DupWText(remote);
    task->m_param = DupWText(param);
    task->m_local = DupWText(local);
    task->m_title = DupWText(title);
    task->m_desc = DupWText(desc);
    task->m_type = DupWText(type);
    // The multipart-only fields are empty copies, so Complete still passes for a resumable task.
    task->m_sendFile = DupWText(nullptr);
    task->m_replyFile = DupWText(nullptr);
    for (char*& work : task->m_work) work = DupText(nullptr);
    task->m_fileField = DupText(nullptr);
    task->m_notice = DupText(notice);
    task->m_formFields = DupText(nullptr);
    // A refused open measured nothing: the size is taken again when the
    // task is resumed or its server says what it lacks.
    int64_t size = Upload_FileSize(local);
    task->m_fileSize = size > 0 ? size : 0;
    // Before any reply the whole file counts as missing; a refused or failed measurement gives 0
    // here.
    task->m_missing = task->m_fileSize;
    task->m_resumable = resumable;
    return Add(task);
}

int64_t CUploadMan::AppendMultipart(const WChar* remote, const WChar* sendFile,
                                    const WChar* replyFile, const char* fileField,
                                    const char* formFields, const char* notice) {
    if (!IsWebAddress(remote) || !Fits(remote, kUploadLongTextUnits) || !sendFile || !*sendFile ||
        !Upload_PathAccepted(sendFile) || !Upload_ReplyPathAccepted(replyFile)) {
        return -1;
    }
    XCritSecHold hold(GetLock());
    if (HasDuplicate(remote, nullptr, sendFile)) return -1;
    auto* task = new CUpload();
    if (!task) return -1;
    task->m_kind = kCmdMultipartUpload;
    task->m_method = 1;
    task->m_timeOut = kMultipartTimeOut;
    task->m_remote = DupWText(remote);
    task->m_param = DupWText(nullptr);
    task->m_local = DupWText(nullptr);
    task->m_title = DupWText(nullptr);
    task->m_desc = DupWText(nullptr);
    task->m_type = DupWText(nullptr);
    task->m_sendFile = DupWText(sendFile);
    task->m_replyFile = DupWText(replyFile);
    for (char*& work : task->m_work) work = DupText(nullptr);
    task->m_fileField = DupText(fileField);
    task->m_notice = DupText(notice);
    task->m_formFields = DupText(formFields);
    int64_t size = Upload_FileSize(sendFile);
    task->m_fileSize = size > 0 ? size : 0;
    task->m_missing = task->m_fileSize;
    // A multipart task is never resumable, whatever the caller might want.
    task->m_resumable = 0;
    return Add(task);
}

int CUploadMan::Remove(int64_t id) {
    XCritSecHold hold(GetLock());
    bool removed = false;
    // Walks backwards so RemoveAt does not shift entries not yet visited; every task with this id
    // is removed, not just the first.
    for (int64_t i = m_tasks.GetSize() - 1; i >= 0; --i) {
        auto* task = static_cast<CUpload*>(m_tasks.GetAt(i));
        if (task->m_id != id) continue;
        Upload_Notice(task);
        m_tasks.RemoveAt(i);
        if (m_removed.Add(task) < 0) {
            // Kept in the list rather than freed under a request that may
            // still own it.
            m_tasks.InsertAt(i, task);
            continue;
        }
        removed = true;
    }
    // Saved at once, so a removed task does not come back at the next start.
    if (removed) SaveTasks();
    // Returns 1 even when no task had this id.
    return 1;
}

int CUploadMan::Pause(int64_t id) {
    XCritSecHold hold(GetLock());
    CUpload* task = Find(id);
    if (!task) return 0;
    // Clears the ranges and sets m_missing to 0; SetState saves the list only if the state was not
    // already paused.
    task->ClearRanges();
    Upload_Notice(task);
    SetState(task, kUploadPaused);
    return 1;
}

int CUploadMan::Resume(int64_t id) {
    XCritSecHold hold(GetLock());
    CUpload* task = Find(id);
    if (!task) return 0;
    // The file as it is now: it may have changed since it was last
    // measured, or not have been measured at all (its open refused).
    int64_t size = Upload_FileSize(task->m_kind == kCmdMultipartUpload ? task->m_sendFile
                                                                        : task->m_local);
    // A refused open returns before anything is touched, so the task keeps its size and state.
    if (size == kUploadFileRefused) return 0;
    task->m_fileSize = size > 0 ? size : 0;
    task->m_refusals = 0;
    // -1 means no position reply has been seen since this resume, and the stale count starts again
    // from 0.
    task->m_bestMissing = -1;
    task->m_staleRounds = 0;
    SetState(task, kUploadWaiting);
    return 1;
}

int64_t CUploadMan::Count() {
    XCritSecHold hold(GetLock());
    return m_tasks.GetSize();
}

CUpload* CUploadMan::Find(int64_t id) {
    // The lock is recursive, so callers that already hold it, like Pause and Resume, can call
    // this.
    XCritSecHold hold(GetLock());
    for (int64_t i = 0; i < m_tasks.GetSize(); ++i) {
        auto* task = static_cast<CUpload*>(m_tasks.GetAt(i));
        if (task->m_id == id) return task;
    }
    return nullptr;
}

CUpload* CUploadMan::GetAt(int64_t index) {
    XCritSecHold hold(GetLock());
    return index >= 0 && index < m_tasks.GetSize() ? static_cast<CUpload*>(m_tasks.GetAt(index))
                                                   : nullptr;
}

CUpload* CUploadMan::FirstWaiting() {
    XCritSecHold hold(GetLock());
    for (int64_t i = 0; i < m_tasks.GetSize(); ++i) {
        auto* task = static_cast<CUpload*>(m_tasks.GetAt(i));
        // Tasks are searched in list order, so the earliest added or loaded waiting task goes
        // first.
        if (task->m_state == kUploadWaiting) return task;
    }
    return nullptr;
}

void CUploadMan::SetState(CUpload* task, int32_t state) {
    if (!task) return;
    XCritSecHold hold(GetLock());
    // The record is written only on the change into finished and before the state is stored; its
    // result is ignored. SaveTasks skips finished tasks, so saving afterwards drops the task from
    // the list file.
    if (state == kUploadFinished && task->m_state != kUploadFinished) UploadJournal_Append(task);
    bool changed = task->m_state != state;
    task->m_state = state;
    if (changed) SaveTasks();
}
