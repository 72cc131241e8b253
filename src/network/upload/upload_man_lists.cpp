// CUploadMan's list file: "Root" / "List" / "Task", one element per task
// that is not finished, in list order. A resumable task carries "id",
// "title", "desc", "type", "remote", "local", "param", "status" and
// "nTimeOut"; a multipart task adds "kind" (7), "send", "reply",
// "fileField", "formFields" and "notice", so it comes back as a multipart
// task (a list without them loads every task as a resumable one). The file
// is replaced through a temporary file.
#include <mxml.h>

#include "network/download/task_list.h"
#include "network/upload/upload_man.h"
#include "network/upload/upload_reader.h"
#include "platform/base/mem.h"
#include "platform/text/str.h"

namespace {

bool WriteTask(mxml_node_t* list, const CUpload* task) {
    mxml_node_t* e = TaskList_AddTask(list);
    if (!e) return false;
    bool ok =
        TaskList_SetNumber(e, "id", task->m_id) && TaskList_SetWText(e, "title", task->m_title) &&
        TaskList_SetWText(e, "desc", task->m_desc) && TaskList_SetWText(e, "type", task->m_type) &&
        TaskList_SetWText(e, "remote", task->m_remote) &&
        TaskList_SetWText(e, "local", task->m_local) &&
        TaskList_SetWText(e, "param", task->m_param) &&
        TaskList_SetNumber(e, "status", task->m_state) &&
        TaskList_SetNumber(e, "nTimeOut", task->m_timeOut);
    if (ok && task->m_kind == kCmdMultipartUpload) {
        ok = TaskList_SetNumber(e, "kind", kCmdMultipartUpload) &&
             TaskList_SetWText(e, "send", task->m_sendFile) &&
             TaskList_SetWText(e, "reply", task->m_replyFile) &&
             TaskList_SetText(e, "fileField", task->m_fileField) &&
             TaskList_SetText(e, "formFields", task->m_formFields) &&
             TaskList_SetText(e, "notice", task->m_notice);
    }
    return ok;
}

CUpload* MakeTask(const UploadListEntry& entry) {
    auto* task = new CUpload();
    if (!task) return nullptr;
    bool multipart = entry.multipart != 0;
    task->m_kind = multipart ? kCmdMultipartUpload : kCmdUploadQuery;
    task->m_method = multipart ? 1 : 0;
    task->m_resumable = multipart ? 0 : 1;
    task->m_state = entry.state;
    task->m_timeOut = entry.timeOut;
    task->m_remote = entry.remote;
    task->m_param = entry.param;
    task->m_local = entry.local;
    task->m_title = entry.title;
    task->m_desc = entry.desc;
    task->m_type = entry.type;
    task->m_sendFile = entry.sendFile;
    task->m_replyFile = entry.replyFile;
    task->m_fileField = entry.fileField;
    task->m_formFields = entry.formFields;
    task->m_notice = entry.notice;
    for (char*& work : task->m_work) work = Str_Dup("");
    // An entry without an id gets one once the whole list is read, so it
    // cannot take the id of an entry further down.
    task->m_id = entry.id >= 1 ? Upload_TakeId(entry.id) : 0;
    int64_t size = Upload_FileSize(multipart ? task->m_sendFile : task->m_local);
    task->m_fileSize = size > 0 ? size : 0;
    task->m_missing = task->m_fileSize;
    return task;
}

}  // namespace

int CUploadMan::LoadTasks(const WorkMeter* meter) {
    bool stopped = false;
    bool refused = false;
    mxml_node_t* tree = meter ? TaskList_LoadMetered(m_listPath, meter, &stopped, &refused)
                              : TaskList_Load(m_listPath, &refused);
    // A list that could not be opened for want of descriptors was not read,
    // as one whose read was stopped: a manager made without its tasks would
    // save over them.
    if (stopped || refused) return 0;
    if (!tree) return 1;
    XCritSecHold hold(GetLock());
    int64_t read = 0;
    for (mxml_node_t* e = TaskList_First(tree); e && read < kTaskListMaxTasks;
         e = TaskList_Next(e), ++read) {
        UploadListEntry entry;
        if (UploadList_ReadEntry(e, &entry) != 1) continue;
        CUpload* task = MakeTask(entry);
        if (!task) {
            UploadList_FreeEntry(&entry);
            continue;
        }
        if (m_tasks.Add(task) < 0) delete task;
    }
    for (int64_t i = 0; i < m_tasks.GetSize(); ++i) {
        auto* task = static_cast<CUpload*>(m_tasks.GetAt(i));
        if (task->m_id == 0) task->m_id = Upload_TakeId(-1);
    }
    mxmlDelete(tree);
    return 1;
}

int CUploadMan::SaveTasks() {
    XCritSecHold hold(GetLock());
    mxml_node_t* list = nullptr;
    mxml_node_t* tree = TaskList_NewTree(&list);
    if (!tree) return 0;
    bool complete = true;
    for (int64_t i = 0; complete && i < m_tasks.GetSize(); ++i) {
        auto* task = static_cast<CUpload*>(m_tasks.GetAt(i));
        if (task->m_state != kUploadFinished) complete = WriteTask(list, task);
    }
    // A list that lost a task is not written: the old file stays.
    int saved = complete ? TaskList_Save(tree, m_listPath) : 0;
    mxmlDelete(tree);
    return saved;
}
