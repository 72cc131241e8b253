/*
 * A process-wide task queue: any thread may post closures to it, and the main thread empties it in
 * batches. One mutex guards the deque and the closed flag. The condition variable wakes
 * MainQueue_WaitForTask on each post and on shutdown.
 */
#include "shell/start/main_thread_queue.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace {

struct Queue {
    std::mutex lock;
    std::condition_variable posted;
    std::deque<MainTask> tasks;
    bool closed = false;
};

Queue& TheQueue() {
    static Queue* queue = new Queue;  // lives past static destruction: threads may still post
    return *queue;
}

}  // namespace

bool MainQueue_Post(MainTask task) {
    if (!task) return false;
    Queue& q = TheQueue();
    try {
        std::lock_guard<std::mutex> hold(q.lock);
        if (q.closed) return false;
        q.tasks.push_back(std::move(task));
    } catch (...) {
        return false;
    }
    q.posted.notify_all();
    return true;
}

int MainQueue_Drain() {
    Queue& q = TheQueue();
    std::deque<MainTask> batch;
    {
        std::lock_guard<std::mutex> hold(q.lock);
        // Takes the whole deque under the lock and runs it after releasing the lock, so a task can
        // post without deadlocking. Whatever it posts lands in the emptied queue for the next
        // drain.
        batch.swap(q.tasks);
    }
    int ran = 0;
    for (MainTask& task : batch) {
        try {
            task();
        } catch (...) {
            // A task that throws ends itself, not the frame.
        }
        ++ran;
    }
    return ran;
}

bool MainQueue_WaitForTask(int64_t timeoutMs) {
    Queue& q = TheQueue();
    std::unique_lock<std::mutex> hold(q.lock);
    // True only when a task is queued: a shutdown also ends the wait, but its empty queue gives
    // false. A negative timeout just polls.
    return q.posted.wait_for(hold, std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs),
                             [&q] { return !q.tasks.empty() || q.closed; }) &&
           !q.tasks.empty();
}

int64_t MainQueue_Pending() {
    Queue& q = TheQueue();
    std::lock_guard<std::mutex> hold(q.lock);
    return static_cast<int64_t>(q.tasks.size());
}

void MainQueue_Shutdown() {
    Queue& q = TheQueue();
    std::deque<MainTask> dropped;
    {
        std::lock_guard<std::mutex> hold(q.lock);
        q.closed = true;
        dropped.swap(q.tasks);
    }
    q.posted.notify_all();
}

void MainQueue_Reset() {
    Queue& q = TheQueue();
    std::deque<MainTask> dropped;
    {
        std::lock_guard<std::mutex> hold(q.lock);
        q.closed = false;
        dropped.swap(q.tasks);
    }
}
