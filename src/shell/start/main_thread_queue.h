#pragma once
// The shell's main-thread queue. Background threads (file search, contacts
// export, late answers) post closures here; the host's frame loop drains the
// queue before each EngineTick, so engine code only ever runs on the main
// thread. Tests drain it explicitly.
#include <cstdint>
#include <functional>

using MainTask = std::function<void()>;

// Queues a task from any thread; false (task dropped) after a shutdown or
// when memory runs out.
bool MainQueue_Post(MainTask task);
// Runs, on the calling (main) thread, the tasks queued before the call, in
// order; tasks they post wait for the next drain. The number run.
int MainQueue_Drain();
// Blocks until a task is queued or the time-out (milliseconds of real time)
// passes; whether a task is waiting. For idle hosts and for tests that wait
// on a background thread.
bool MainQueue_WaitForTask(int64_t timeoutMs);
// Number of queued tasks.
int64_t MainQueue_Pending();
// Drops every queued task and refuses new ones (process exit).
void MainQueue_Shutdown();
// Accepts tasks again after a shutdown, with an empty queue (tests).
void MainQueue_Reset();
