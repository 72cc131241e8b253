#pragma once
// The ring that carries finished network commands from the thread that
// finished them (the network worker, or the main thread for answers that are
// ready at once) to the frame step on the main thread. 60 records, one slot
// always free, so at most 59 wait. A full ring refuses the record and says so:
// the poster must then end the request in failure itself.
#include <cstdint>

struct CompletionRecord {
    int32_t type;  // 1 = a finished network command
    int64_t value1;  // the command object
    int64_t value2;
    int64_t spare1;
    int64_t spare2;
};

static_assert(sizeof(CompletionRecord) == 40, "records are 40 bytes");

constexpr int kCompletionRecordTypeCommand = 1;
constexpr int kCompletionQueueCapacity = 60;

struct CompletionQueue;

// The process-wide queue, made on first use.
CompletionQueue* CompletionQueue_Get();
// Appends {1, command, value, 0, 0}; 1 appended, 0 when the ring is full and
// nothing was stored. Safe from any thread.
[[nodiscard]] int CompletionQueue_Post(const void* command, int64_t value);
// Copies the oldest record out; 0 when empty (destination untouched).
int CompletionQueue_Pop(CompletionQueue* queue, CompletionRecord* destination);
