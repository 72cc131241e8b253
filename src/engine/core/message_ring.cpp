/*
 * Implements a fixed-size circular queue of EngineMessage copies guarded by one mutex. read ==
 * write means empty, and a push that would make the two equal is refused, so one slot always stays
 * unused. Push, Pop and Count each hold the lock for their whole body.
 */
#include "engine/core/message_ring.h"

#include "platform/base/mem.h"
#include "platform/threads/lock.h"

struct MessageRing {
    int capacity;
    int read;
    int write;
    Mutex* lock;
    EngineMessage* records;
};

void EngineMessage_FreeText(EngineMessage* message) {
    if (!message || !EngineMessage_CarriesText(message->type)) return;
    Mem_Free(reinterpret_cast<void*>(message->p2));
    message->p2 = 0;
}

MessageRing* MessageRing_Create(int capacity) {
    // With fewer than two slots no message could ever be stored.
    if (capacity < 2) return nullptr;
    auto* ring = static_cast<MessageRing*>(Mem_Calloc(1, sizeof(MessageRing)));
    if (!ring) return nullptr;
    ring->capacity = capacity;
    ring->records = static_cast<EngineMessage*>(Mem_Calloc(capacity, sizeof(EngineMessage)));
    ring->lock = Mutex_Create();
    if (!ring->records || !ring->lock) {
        MessageRing_Free(ring);
        return nullptr;
    }
    return ring;
}

void MessageRing_Free(MessageRing* ring) {
    if (!ring) return;
    // Waiting messages are popped so that their owned texts are freed before the slots go.
    if (ring->records) {
        EngineMessage message;
        while (MessageRing_Pop(ring, &message)) EngineMessage_FreeText(&message);
        Mem_Free(ring->records);
    }
    if (ring->lock) {
        Mutex_Destroy(ring->lock);
        Mem_Free(ring->lock);
    }
    Mem_Free(ring);
}

int MessageRing_Push(MessageRing* ring, const EngineMessage* message) {
    if (!ring || !message) return 0;
    CLock hold(ring->lock);
    // Example with capacity 60: write is 59 and read is 0, so next is 0, equal to read, and the
    // ring is full with 59 messages waiting.
    int next = (ring->write + 1) % ring->capacity;
    if (next == ring->read) return 0;
    ring->records[ring->write] = *message;
    ring->write = next;
    return 1;
}

int MessageRing_Pop(MessageRing* ring, EngineMessage* destination) {
    if (!ring || !destination) return 0;
    CLock hold(ring->lock);
    if (ring->read == ring->write) return 0;
    *destination = ring->records[ring->read];
    ring->read = (ring->read + 1) % ring->capacity;
    return 1;
}

int MessageRing_Count(MessageRing* ring) {
    if (!ring) return 0;
    CLock hold(ring->lock);
    // Adding the capacity keeps the difference non-negative after the indices wrap: write 3 and
    // read 58 give 5.
    return (ring->write - ring->read + ring->capacity) % ring->capacity;
}
