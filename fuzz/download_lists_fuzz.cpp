// fuzz-layer: network
// What the download managers read from disk and from servers: the first
// byte picks the reader, the rest is its input. 0: a ".ves" state file
// (the next 8 bytes give the size of the file it describes); 1, 2, 3: the
// user, system and segmented task lists, each task read as the managers
// read it; 4: a "Content-Range" value and the total of a 416 answer.
// Nothing may read or write out of bounds; what is taken back must hold.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_root.h"
#include "network/download/download_io.h"
#include "network/download/download_man.h"
#include "network/download/task_list.h"
#include "network/download_ex/download_ex.h"
#include "network/download_ex/download_ex_man.h"

namespace {
void CheckState(const uint8_t* data, size_t size) {
    if (size < 8) return;
    int64_t fileSize = 0;
    for (int i = 0; i < 8; ++i) fileSize = fileSize << 8 | data[i];
    static ExSegmentRecord records[kExMaxSegments];
    int64_t n = DownloadEx_ReadState(data + 8, static_cast<int64_t>(size - 8), fileSize, records,
                                     kExMaxSegments);
    if (n > kExMaxSegments) __builtin_trap();
    int64_t done = 0;
    for (int64_t i = 0; i < n; ++i) {
        const ExSegmentRecord& r = records[i];
        if (r.start < 0 || r.done < 0 || (r.done > 0 && r.start + r.done > fileSize))
            __builtin_trap();
        done += r.done;
    }
    if (n > 0 && done > fileSize) __builtin_trap();
}

void CheckList(const uint8_t* data, size_t size, int which) {
    mxml_node_t* tree =
        TaskList_Parse(reinterpret_cast<const char*>(data), static_cast<int64_t>(size));
    int64_t read = 0;
    for (mxml_node_t* e = TaskList_First(tree); e && read < kTaskListMaxTasks;
         e = TaskList_Next(e), ++read) {
        if (which == 3) {
            CDownloadEx* task = DownloadExMan_ReadTask(e, nullptr);
            if (task && (task->m_total < 0 || task->m_done < 0)) __builtin_trap();
            delete task;
        } else {
            CDownload* task = DownloadMan_ReadTask(e, which == 2);
            if (task) {
                int32_t state = task->m_state;
                if (state != 3 && state != 4 && state != 5) __builtin_trap();
                // 0: no id in the list; the list reader gives one at its end.
                if (task->m_total < 0 || task->m_id < 0) __builtin_trap();
                if (*task->m_local && !Download_TargetAccepted(task->m_local)) __builtin_trap();
            }
            delete task;
        }
    }
    if (tree) mxmlDelete(tree);
}

void CheckRange(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    ContentRange range{};
    if (Download_ParseContentRange(text.c_str(), &range) == 1) {
        if (range.start < 0 || range.end < range.start || range.total < 0) __builtin_trap();
    }
    Download_ParseUnsatisfiedTotal(text.c_str());
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzroot::Install("download-lists");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    switch (data[0] % 5) {
        case 0:
            CheckState(data + 1, size - 1);
            break;
        case 1:
        case 2:
        case 3:
            CheckList(data + 1, size - 1, data[0] % 5);
            break;
        default:
            CheckRange(data + 1, size - 1);
            break;
    }
    return 0;
}
