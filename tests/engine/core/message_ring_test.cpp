/*
 * Tests the engine's message ring, a fixed-capacity first-in-first-out queue of EngineMessage
 * values. The tests check that it holds 59 entries and refuses the sixtieth, that order survives
 * the read and write positions wrapping around, and that an empty pop leaves its output alone.
 * They also check that freeing the ring frees the texts still queued in it, and that pushes from
 * several threads each arrive once and in order. RingDeleter lets unique_ptr call
 * MessageRing_Free, so a ring is released even when an ASSERT ends a test early.
 */
#include "engine/core/message_ring.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/base/mem.h"
#include "platform/text/str.h"

namespace {
struct RingDeleter {
    void operator()(MessageRing* ring) const { MessageRing_Free(ring); }
};
using RingPtr = std::unique_ptr<MessageRing, RingDeleter>;
}  // namespace

TEST(MessageRing, HoldsFiftyNineInOrderAndRefusesTheSixtieth) {
    RingPtr ring(MessageRing_Create());
    ASSERT_NE(ring, nullptr);
    for (int i = 0; i < 59; ++i) {
        EngineMessage m{9, i, i * 2, 0, 0};
        ASSERT_EQ(MessageRing_Push(ring.get(), &m), 1) << i;
    }
    EngineMessage extra{9, 99, 0, 0, 0};
    // Full at 59 entries: the push returns 0, and the count shows the refused message was not
    // stored.
    EXPECT_EQ(MessageRing_Push(ring.get(), &extra), 0);
    EXPECT_EQ(MessageRing_Count(ring.get()), 59);
    EngineMessage out{};
    for (int i = 0; i < 59; ++i) {
        ASSERT_EQ(MessageRing_Pop(ring.get(), &out), 1);
        EXPECT_EQ(out.p1, i);
        EXPECT_EQ(out.p2, i * 2);
    }
    // A sentinel value proves that Pop writes nothing when it fails.
    out.p1 = -7;
    EXPECT_EQ(MessageRing_Pop(ring.get(), &out), 0);
    EXPECT_EQ(out.p1, -7);  // untouched when empty
    // Wrapping around keeps the order.
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 40; ++i) {
            EngineMessage m{1, round * 100 + i, 0, 0, 0};
            ASSERT_EQ(MessageRing_Push(ring.get(), &m), 1);
        }
        for (int i = 0; i < 40; ++i) {
            ASSERT_EQ(MessageRing_Pop(ring.get(), &out), 1);
            EXPECT_EQ(out.p1, round * 100 + i);
        }
    }
}

TEST(MessageRing, FreeingTheRingFreesTheTextsStillWaiting) {
    // Run under the leak checker: the texts must not survive the ring.
    MessageRing* ring = MessageRing_Create();
    // Type 18 carries a heap text in p2 and type 9 carries a plain number, so Free must release p2
    // only for the text message.
    EngineMessage text{18, 1, reinterpret_cast<intptr_t>(Str_Dup("waiting")), 0, 0};
    EngineMessage plain{9, 1, 12345, 0, 0};  // p2 is no text here
    ASSERT_EQ(MessageRing_Push(ring, &text), 1);
    ASSERT_EQ(MessageRing_Push(ring, &plain), 1);
    MessageRing_Free(ring);
}

TEST(MessageRing, PushesFromManyThreadsArriveOnceAndInEachThreadsOrder) {
    RingPtr ring(MessageRing_Create());
    constexpr int kThreads = 4;
    constexpr int kPerThread = 2000;
    std::vector<std::thread> producers;
    for (int t = 0; t < kThreads; ++t) {
        producers.emplace_back([&ring, t] {
            for (int i = 0; i < kPerThread; ++i) {
                EngineMessage m{11, t, i, 0, 0};
                while (!MessageRing_Push(ring.get(), &m)) std::this_thread::yield();
            }
        });
    }
    std::vector<int> next(kThreads, 0);
    int received = 0;
    EngineMessage out{};
    while (received < kThreads * kPerThread) {
        if (!MessageRing_Pop(ring.get(), &out)) {
            std::this_thread::yield();
            continue;
        }
        ASSERT_EQ(out.type, 11);
        ASSERT_GE(out.p1, 0);
        ASSERT_LT(out.p1, kThreads);
        // next[t] is the next index expected from producer t, so an entry that is lost, doubled or
        // out of order for that thread fails here.
        ASSERT_EQ(out.p2, next[out.p1]) << "thread " << out.p1;
        ++next[out.p1];
        ++received;
    }
    for (std::thread& producer : producers) producer.join();
    // The consumer stopped at exactly 8000 messages, so after the joins nothing must be left in
    // the ring.
    EXPECT_EQ(MessageRing_Pop(ring.get(), &out), 0);
}
