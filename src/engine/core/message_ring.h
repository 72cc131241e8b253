#pragma once
// The engine message ring: device events and posted work wait here until the
// next engine tick dispatches them on the main thread. 60 records with one
// slot always free, so at most 59 wait; a full ring refuses.
//
// Pushes may come from any thread (the network manager posts download state
// changes from its own threads); the one reader is the main thread's tick.
// A lock per ring serialises pushes with each other and with the drain, and a
// record is complete before the write index moves.
#include <cstdint>

// One message. p2 is pointer-wide because messages 17, 18 and 24 carry a
// UTF-8 text there (from Mem_Alloc), which the dispatch frees.
struct EngineMessage {
    int32_t type;
    int32_t p1;
    intptr_t p2;
    int32_t p3;
    int32_t p4;
};

// Message types whose p2 is an owned text.
inline bool EngineMessage_CarriesText(int32_t type) {
    return type == 17 || type == 18 || type == 24;
}
// Frees the text of a message that carries one and clears p2.
void EngineMessage_FreeText(EngineMessage* message);

constexpr int kMessageRingCapacity = 60;

struct MessageRing;

// A new empty ring of the given capacity (at least 2); null when out of memory.
MessageRing* MessageRing_Create(int capacity = kMessageRingCapacity);
// Frees the ring; the texts of messages still waiting go with it.
void MessageRing_Free(MessageRing* ring);
// Copies the message in; 1, or 0 when the ring is full (or null) and nothing
// was stored. Ownership of a carried text passes to the ring only on 1.
int MessageRing_Push(MessageRing* ring, const EngineMessage* message);
// Copies the oldest message out; 1, or 0 when the ring is empty (the
// destination is then untouched).
int MessageRing_Pop(MessageRing* ring, EngineMessage* destination);
// Messages waiting.
int MessageRing_Count(MessageRing* ring);
