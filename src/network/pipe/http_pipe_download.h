#pragma once
// What the network manager's download paths share (system downloads in
// http_pipe_download.cpp, user downloads in http_pipe_user_download.cpp).
// Every function here runs on the network worker with the download
// manager's lock held.
#include <cstdint>

#include "network/download/download_io.h"
#include "network/download/download_man.h"

class CHttpClient;
class CHttpVessel;

namespace pipe_download {

// A download follows at most this many redirects between two written blocks.
constexpr int64_t kMaxRedirects = 5;
// A user download whose answer has brought less than the streaming rate
// floor (kStreamMinRate bytes a second since its request started) once
// this long has passed gives its turn to the tasks waiting behind it: its
// answer goes on beside them, and the rate window still ends it.
constexpr uint32_t kUserDownloadAsideAfterMs = 10000;

// The task a download answer belongs to: the vessel's owner, while it is a
// task of the list (system or user), still runs and its latest request is
// the one this vessel carries. Null for an answer of a task that was
// paused, removed or has ended, or of a request it no longer waits for:
// such an answer goes nowhere and acts on no task.
CDownload* AnsweredTask(CDownloadMan* manager, const CHttpVessel* vessel, bool system);
// The vessel carrying the request with this ticket, or null when that
// request is over (no ticket: null).
CHttpVessel* VesselOf(CHttpClient* client, uint64_t ticket);

// The task to start for a list: the current one when it is still to run,
// else the manager's next task (which becomes current); null when none.
CDownload* Choose(CDownloadMan* manager, int64_t* currentId, bool system);
// GET or POST without body by the task's method.
void SetMethod(CHttpVessel* vessel, const CDownload* task);
// A "Range" header "bytes=FROM-TO", or "bytes=FROM-" for TO < 0.
void SetRange(CHttpVessel* vessel, int64_t from, int64_t to);
// Failed: state 5, event 262 value 3, the list saved.
void FailTask(CDownloadMan* manager, CDownload* task);
// Finished: the work file renamed onto the target (unless written
// directly), state 4, event 262 value 2, the list saved. A rename that
// fails fails the task.
void FinishTask(CDownloadMan* manager, CDownload* task);
// The redirect target of a 301 or 302 answer for a task (Mem_Free), or null.
char* TaskRedirectTarget(CHttpVessel* vessel, const CDownload* task);
// A 416 answer "bytes */N" for a task with N bytes done: every byte is there.
bool IsAlreadyComplete(CHttpVessel* vessel, const CDownload* task);
// A request about to start is one more try: true, counted. A task whose
// last kDownloadMaxFruitlessTries requests brought no byte of the file
// fails instead (false). Every write of file bytes clears the count.
bool TakeTry(CDownloadMan* manager, CDownload* task);
// Whether a read "Content-Range" can describe a part of a file: a total of
// at least 1 and an end inside it.
bool RangeFits(const ContentRange& range);
// A whole answer without a byte (a 200 of length 0): the file is empty. The
// work file is made empty and the task finished (a failed write fails it).
void FinishEmpty(CDownloadMan* manager, CDownload* task);

}  // namespace pipe_download
