// fuzz-layer: network
// What the upload manager reads from servers and from disk: the first byte
// picks the reader, the rest is its input. Even: a position reply; odd: an
// upload task list, each task read as the manager reads it. Nothing may
// read or write out of bounds; what is taken back must hold.
#include <cstddef>
#include <cstdint>

#include "fuzz_root.h"
#include "network/download/task_list.h"
#include "network/upload/upload_man.h"
#include "network/upload/upload_reader.h"

namespace {
void CheckReply(const uint8_t* data, size_t size) {
    static UploadPositionReply reply;
    if (UploadReply_Parse(reinterpret_cast<const char*>(data), static_cast<int64_t>(size),
                          &reply) != 1) {
        return;
    }
    if (reply.count < 0 || reply.count > reply.phases || reply.phases > kUploadMaxPhases)
        __builtin_trap();
    for (int64_t i = 0; i < reply.count; ++i) {
        if (reply.ranges[2 * i] < 0 || reply.ranges[2 * i] >= reply.ranges[2 * i + 1])
            __builtin_trap();
    }
}

void CheckList(const uint8_t* data, size_t size) {
    mxml_node_t* tree =
        TaskList_Parse(reinterpret_cast<const char*>(data), static_cast<int64_t>(size));
    int64_t read = 0;
    for (mxml_node_t* e = TaskList_First(tree); e && read < kTaskListMaxTasks;
         e = TaskList_Next(e), ++read) {
        UploadListEntry entry;
        if (UploadList_ReadEntry(e, &entry) != 1) continue;
        if (entry.state != kUploadPaused && entry.state != kUploadFinished &&
            entry.state != kUploadFailed)
            __builtin_trap();
        if (WStr_Len(entry.title) > kUploadShortTextUnits ||
            WStr_Len(entry.remote) > kUploadLongTextUnits || !Upload_PathAccepted(entry.local) ||
            !Upload_PathAccepted(entry.sendFile) || !Upload_ReplyPathAccepted(entry.replyFile) ||
            entry.timeOut < 0)
            __builtin_trap();
        UploadList_FreeEntry(&entry);
    }
    if (tree) mxmlDelete(tree);
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzroot::Install("upload-reply");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    if (data[0] % 2 == 0) {
        CheckReply(data + 1, size - 1);
    } else {
        CheckList(data + 1, size - 1);
    }
    return 0;
}
