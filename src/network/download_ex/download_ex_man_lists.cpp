// CDownloadExMan's list file, "MODULE:\downloadextask.xml".

#include <initializer_list>
#include "network/download/download_io.h"
#include "network/download/download_man.h"
#include "network/download/task_list.h"
#include "network/download_ex/download_ex.h"
#include "network/download_ex/download_ex_man.h"
#include "platform/base/mem.h"
#include "platform/files/file.h"

namespace {
// Holds the eight strings read from one element and frees each with Mem_Free on every exit, on the
// early null return and also after CDownloadEx::Create has returned.
struct Texts {
    char* remote;
    char* base;
    char* parse;
    char* buildFun;
    char* action;
    char* args;
    WChar* title;
    WChar* local;
    ~Texts() {
        for (char* t : {remote, base, parse, buildFun, action, args}) Mem_Free(t);
        Mem_Free(title);
        Mem_Free(local);
    }
};

// Appends one element to the list; the chain of && stops at the first setter that fails, and false
// makes Save keep the old file. The "bUseWLan" attribute holds m_networkStamp.
bool WriteTask(mxml_node_t* list, const CDownloadEx* task) {
    mxml_node_t* e = TaskList_AddTask(list);
    return e && TaskList_SetNumber(e, "id", task->m_id) &&
           TaskList_SetNumber(e, "status", task->m_state) &&
           TaskList_SetNumber(e, "max-size", task->m_total) &&
           TaskList_SetNumber(e, "cur-size", task->m_done) &&
           TaskList_SetNumber(e, "bUseWLan", task->m_networkStamp) &&
           TaskList_SetNumber(e, "nSizeUpperLimit", task->m_sizeLimit) &&
           TaskList_SetText(e, "remote", task->m_remote) &&
           TaskList_SetText(e, "base", task->m_base) &&
           TaskList_SetText(e, "parse", task->m_parse) &&
           TaskList_SetText(e, "BuildUrlFun", task->m_buildFun) &&
           TaskList_SetText(e, "strAction", task->m_action) &&
           TaskList_SetText(e, "strArgs", task->m_args) &&
           TaskList_SetNumber(e, "AddTime", task->m_addTime) &&
           TaskList_SetNumber(e, "StartTime", task->m_startTime) &&
           TaskList_SetNumber(e, "EndTime", task->m_endTime) &&
           TaskList_SetWText(e, "title", task->m_title) &&
           TaskList_SetWText(e, "local", task->m_local) &&
           TaskList_SetNumber(e, "TotalDownTime", task->m_totalDownTime);
}
}  // namespace

CDownloadEx* DownloadExMan_ReadTask(mxml_node_t* e, CDownloadExMan* manager) {
    Texts t{TaskList_GetText(e, "remote"),    TaskList_GetText(e, "base"),
            TaskList_GetText(e, "parse"),     TaskList_GetText(e, "BuildUrlFun"),
            TaskList_GetText(e, "strAction"), TaskList_GetText(e, "strArgs"),
            TaskList_GetWText(e, "title"),    TaskList_GetWText(e, "local")};
    // Every text field must be present; an empty string counts as present, and an empty local path
    // skips the target check below.
    if (!t.remote || !t.base || !t.parse || !t.buildFun || !t.action || !t.args || !t.title ||
        !t.local) {
        return nullptr;
    }
    // A target outside the application root is never written.
    if (*t.local && !Download_TargetAccepted(t.local)) return nullptr;
    CDownloadEx::Fields f{};
    f.kind = kCmdUserDownload;
    // Without an id: one is given once the whole list is read (0 until then).
    int64_t id = TaskList_GetNumber(e, "id", -1);
    // A missing id reads as the default -1, and any value below 1 becomes 0, so it is numbered
    // later in ReadList.
    f.id = id >= 1 ? id : 0;
    f.remote = t.remote;
    f.base = t.base;
    f.parse = t.parse;
    f.local = t.local;
    f.title = t.title;
    f.state = TaskList_GetState(e);
    f.networkStamp = static_cast<int32_t>(TaskList_GetNumber(e, "bUseWLan", 0));
    f.total = TaskList_GetSize(e, "max-size");
    f.done = TaskList_GetSize(e, "cur-size");
    f.sizeLimit = TaskList_GetSize(e, "nSizeUpperLimit");
    f.buildFun = t.buildFun;
    f.action = t.action;
    f.args = t.args;
    f.addTime = TaskList_GetNumber(e, "AddTime", 0);
    f.startTime = TaskList_GetNumber(e, "StartTime", 0);
    f.endTime = TaskList_GetNumber(e, "EndTime", 0);
    f.totalDownTime = TaskList_GetNumber(e, "TotalDownTime", 0);
    // Killed between the rename onto the target and the list save: no work
    // file, no state file, and a target of the recorded size. The task is
    // finished.
    WChar work[kDownloadPathUnits];
    WChar state[kDownloadPathUnits];
    // The task counts as finished only if each of these holds: it was not already finished, its
    // size is known, writes do not go straight to the target, both the work path and the ".ves"
    // path can be formed, neither file exists, and the target's size matches. For example, a total
    // of 5000 and a 5000-byte target with neither file present gives a finished task with 5000
    // done.
    if (f.state != kExFinished && f.total > 0 && !Download_WritesDirect(t.local) &&
        Download_WorkPath(t.local, work) && Download_SuffixPath(t.local, u".ves", state) &&
        !File_Exists(work) && !File_Exists(state) && Download_FileSize(t.local) == f.total) {
        f.state = kExFinished;
        f.done = f.total;
    }
    return CDownloadEx::Create(f, manager);
}

void CDownloadExMan::ReadList(void* tree) {
    XCritSecHold hold(&m_lock);
    int64_t read = 0;
    // At most kTaskListMaxTasks elements are read, and rejected ones count toward that limit; any
    // elements after it are ignored.
    for (mxml_node_t* e = TaskList_First(static_cast<mxml_node_t*>(tree));
         e && read < kTaskListMaxTasks; e = TaskList_Next(e), ++read) {
        CDownloadEx* task = DownloadExMan_ReadTask(e, this);
        // A task the array cannot take is deleted here, so it is not lost.
        if (task && m_tasks.Add(task) < 0) delete task;
    }
    // Id-less tasks are numbered only after the loop has read every element.
    for (int64_t i = 0; i < m_tasks.GetSize(); ++i) {
        auto* task = static_cast<CDownloadEx*>(m_tasks.GetAt(i));
        if (task->m_id == 0) task->m_id = Download_TakeId(-1);
    }
}

int CDownloadExMan::Load() {
    {
        // Existing tasks are deleted under the lock, but the lock is released before the file is
        // read; ReadList takes it again.
        XCritSecHold hold(&m_lock);
        for (int64_t i = 0; i < m_tasks.GetSize(); ++i) {
            delete static_cast<CDownloadEx*>(m_tasks.GetAt(i));
        }
        m_tasks.Clear();
    }
    bool refused = false;
    mxml_node_t* tree = TaskList_Load(m_listPath, &refused);
    // A list that could not be opened for want of descriptors was not read:
    // a manager made without its tasks would save over them.
    if (refused) return 0;
    // A missing or unreadable file gives no tree; the result is an empty list and success.
    if (!tree) return 1;
    ReadList(tree);
    mxmlDelete(tree);
    return 1;
}

int CDownloadExMan::Save() {
    // The lock is held for the whole save, so the list cannot change while it is being written.
    XCritSecHold hold(&m_lock);
    mxml_node_t* list = nullptr;
    mxml_node_t* tree = TaskList_NewTree(&list);
    if (!tree) return 0;
    bool complete = true;
    // The loop stops at the first task that could not be written.
    for (int64_t i = 0; complete && i < m_tasks.GetSize(); ++i) {
        complete = WriteTask(list, static_cast<CDownloadEx*>(m_tasks.GetAt(i)));
    }
    // A list that lost a task is not written: the old file stays.
    int saved = complete ? TaskList_Save(tree, m_listPath) : 0;
    mxmlDelete(tree);
    return saved;
}
