// CDownloadMan's two list files: the user list (its path set at creation,
// "MODULE:\downloadtask.xml" by default) and the system list
// ("MODULE:\sysdownloadtask.xml").

#include <initializer_list>
#include "network/download/download_io.h"
#include "network/download/download_man.h"
#include "network/download/task_list.h"
#include "platform/base/mem.h"
#include "platform/files/file.h"

namespace {
constexpr WChar kSystemList[] = u"MODULE:\\sysdownloadtask.xml";
}  // namespace

CDownload* DownloadMan_ReadTask(mxml_node_t* element, bool system) {
    auto* task = new CDownload();
    if (!task) return nullptr;
    task->m_kind = system ? kCmdSystemDownload : kCmdUserDownload;
    task->m_id = TaskList_GetNumber(element, "id", -1);
    task->m_state = TaskList_GetState(element);
    task->m_total = TaskList_GetSize(element, "max-size");
    task->m_bearerStamp = static_cast<int32_t>(TaskList_GetNumber(element, "bUseWLan", 0));
    task->m_sizeLimit = TaskList_GetSize(element, "nSizeUpperLimit");
    task->m_timeOut = TaskList_GetSize(element, "nTimeOut");
    task->m_remote = TaskList_GetText(element, "remote");
    task->m_base = system ? TaskList_GetText(nullptr, "") : TaskList_GetText(element, "base");
    task->m_parse = system ? TaskList_GetText(nullptr, "") : TaskList_GetText(element, "parse");
    task->m_buildFun = TaskList_GetText(element, "BuildUrlFun");
    task->m_title = TaskList_GetWText(element, "title");
    task->m_local = TaskList_GetWText(element, "local");
    bool complete = task->m_remote && task->m_base && task->m_parse && task->m_buildFun &&
                    task->m_title && task->m_local;
    // A target outside the application root is never written; an empty one
    // (an element without attributes) is kept, it can never run.
    if (!complete || (*task->m_local && !Download_TargetAccepted(task->m_local))) {
        delete task;
        return nullptr;
    }
    // An entry without an id gets one once every list is read, so it cannot
    // take the id of an entry further down.
    task->m_id = task->m_id >= 1 ? Download_TakeId(task->m_id) : 0;
    WChar work[kDownloadPathUnits];
    bool hasWork = Download_WorkPath(task->m_local, work);
    task->m_unmeasured = DownloadMan_MeasureWork(task) ? 0 : 1;
    // Killed between the rename onto the target and the list save: no work
    // file, and a target of the recorded size. The task is finished.
    if (hasWork && task->m_state != kDownloadFinished && task->m_total > 0 &&
        !Download_WritesDirect(task->m_local) && !File_Exists(work) &&
        Download_FileSize(task->m_local) == task->m_total) {
        task->m_state = kDownloadFinished;
        task->m_done = task->m_total;
        task->m_resumedRange = 0;
    }
    return task;
}

bool DownloadMan_MeasureWork(CDownload* task) {
    WChar work[kDownloadPathUnits];
    int64_t done = Download_WorkPath(task->m_local, work) ? Download_FileSize(work) : 0;
    if (done == kDownloadFileRefused) return false;
    task->m_done = done;
    task->m_resumedRange = done != 0 ? 1 : 0;
    return true;
}

namespace {

bool WriteTask(mxml_node_t* list, const CDownload* task, bool system) {
    mxml_node_t* e = TaskList_AddTask(list);
    if (!e) return false;
    bool ok = TaskList_SetNumber(e, "id", task->m_id) &&
              TaskList_SetNumber(e, "status", task->m_state) &&
              (!system || TaskList_SetNumber(e, "cur-size", task->m_done)) &&
              TaskList_SetNumber(e, "max-size", task->m_total) &&
              TaskList_SetNumber(e, "bUseWLan", task->m_bearerStamp) &&
              TaskList_SetNumber(e, "nSizeUpperLimit", task->m_sizeLimit) &&
              TaskList_SetNumber(e, "nTimeOut", task->m_timeOut) &&
              TaskList_SetText(e, "remote", task->m_remote);
    if (ok && !system) {
        ok = TaskList_SetText(e, "base", task->m_base) &&
             TaskList_SetText(e, "parse", task->m_parse);
    }
    return ok && TaskList_SetText(e, "BuildUrlFun", task->m_buildFun) &&
           TaskList_SetWText(e, "title", task->m_title) &&
           TaskList_SetWText(e, "local", task->m_local);
}
}  // namespace

void CDownloadMan::ReadList(void* tree, bool system) {
    XCritSecHold hold(&m_lock);
    CPtrArray* list = List(system);
    auto* root = static_cast<mxml_node_t*>(tree);
    int64_t read = 0;
    for (mxml_node_t* e = TaskList_First(root); e && read < kTaskListMaxTasks;
         e = TaskList_Next(e), ++read) {
        CDownload* task = DownloadMan_ReadTask(e, system);
        if (task && list->Add(task) < 0) delete task;
    }
}

int CDownloadMan::LoadTasks() {
    for (bool system : {false, true}) {
        bool refused = false;
        mxml_node_t* tree = TaskList_Load(system ? kSystemList : m_userListPath, &refused);
        // A list that could not be opened for want of descriptors was not
        // read: a manager made without its tasks would save over them.
        if (refused) return 0;
        if (!tree) continue;
        ReadList(tree, system);
        mxmlDelete(tree);
    }
    // Entries read without an id take new ones after every listed id.
    XCritSecHold hold(&m_lock);
    for (bool system : {false, true}) {
        CPtrArray* list = List(system);
        for (int64_t i = 0; i < list->GetSize(); ++i) {
            auto* task = static_cast<CDownload*>(list->GetAt(i));
            if (task->m_id == 0) task->m_id = Download_TakeId(-1);
        }
    }
    return 1;
}

int CDownloadMan::SaveList(bool system) {
    XCritSecHold hold(&m_lock);
    mxml_node_t* list = nullptr;
    mxml_node_t* tree = TaskList_NewTree(&list);
    if (!tree) return 0;
    CPtrArray* tasks = List(system);
    bool complete = true;
    for (int64_t i = 0; complete && i < tasks->GetSize(); ++i) {
        complete = WriteTask(list, static_cast<CDownload*>(tasks->GetAt(i)), system);
    }
    // A list that lost a task is not written: the old file stays.
    int saved = complete ? TaskList_Save(tree, system ? kSystemList : m_userListPath) : 0;
    mxmlDelete(tree);
    return saved;
}

int CDownloadMan::SaveUserTasks() {
    return SaveList(false);
}

int CDownloadMan::SaveSystemTasks() {
    return SaveList(true);
}
