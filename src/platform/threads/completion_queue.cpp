#include "platform/threads/completion_queue.h"

#include <mutex>

struct CompletionQueue {
    // Writers from two threads and the reader take this lock for the few
    // instructions of a copy, so a record is whole before anyone can pop it.
    std::mutex mutex;
    int capacity = kCompletionQueueCapacity;
    int read = 0;
    int write = 0;
    CompletionRecord records[kCompletionQueueCapacity] = {};
};

CompletionQueue* CompletionQueue_Get() {
    static CompletionQueue queue;
    return &queue;
}

int CompletionQueue_Post(const void* command, int64_t value) {
    CompletionQueue* q = CompletionQueue_Get();
    std::lock_guard<std::mutex> hold(q->mutex);
    int next = q->write + 1 == q->capacity ? 0 : q->write + 1;
    if (next == q->read) return 0;
    q->records[q->write] = {kCompletionRecordTypeCommand, reinterpret_cast<intptr_t>(command),
                            value, 0, 0};
    q->write = next;
    return 1;
}

int CompletionQueue_Pop(CompletionQueue* q, CompletionRecord* destination) {
    if (!q || !destination) return 0;
    std::lock_guard<std::mutex> hold(q->mutex);
    if (q->read == q->write) return 0;
    *destination = q->records[q->read];
    q->read = q->read + 1 == q->capacity ? 0 : q->read + 1;
    return 1;
}
