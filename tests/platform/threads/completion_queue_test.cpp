#include "platform/threads/completion_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "platform/threads/thread.h"

namespace {
const void* Command(intptr_t n) { return reinterpret_cast<const void*>(n); }

// The queue is process-wide: each test starts from an empty ring.
class Completion : public ::testing::Test {
protected:
    void SetUp() override {
        CompletionRecord r;
        while (CompletionQueue_Pop(CompletionQueue_Get(), &r)) {
        }
    }
};
}  // namespace

TEST_F(Completion, RingHoldsFiftyNineAndOneSlotStaysFree) {
    CompletionQueue* q = CompletionQueue_Get();
    EXPECT_EQ(q, CompletionQueue_Get());
    for (int i = 1; i <= 59; ++i) ASSERT_EQ(CompletionQueue_Post(Command(i), i * 10), 1) << i;
    EXPECT_EQ(CompletionQueue_Post(Command(60), 0), 0);  // refused, and the poster knows

    CompletionRecord r{};
    ASSERT_EQ(CompletionQueue_Pop(q, &r), 1);
    EXPECT_EQ(r.type, 1);
    EXPECT_EQ(r.value1, 1);
    EXPECT_EQ(r.value2, 10);
    EXPECT_EQ(r.spare1, 0);
    EXPECT_EQ(r.spare2, 0);
    EXPECT_EQ(CompletionQueue_Post(Command(61), 610), 1);  // room for exactly one more
    EXPECT_EQ(CompletionQueue_Post(Command(62), 620), 0);

    // Everything comes out in order, across the ring's end.
    std::vector<int64_t> got;
    while (CompletionQueue_Pop(q, &r)) got.push_back(r.value1);
    ASSERT_EQ(got.size(), 59u);
    EXPECT_EQ(got.front(), 2);
    EXPECT_EQ(got[57], 59);
    EXPECT_EQ(got.back(), 61);
}

TEST_F(Completion, PoppingAnEmptyRingLeavesTheDestination) {
    CompletionRecord r{7, 8, 9, 10, 11};
    EXPECT_EQ(CompletionQueue_Pop(CompletionQueue_Get(), &r), 0);
    EXPECT_EQ(r.type, 7);
    EXPECT_EQ(r.value1, 8);
    EXPECT_EQ(r.spare2, 11);
    EXPECT_EQ(CompletionQueue_Pop(nullptr, &r), 0);
}

namespace {
constexpr int kPerWriter = 20000;

struct Writer {
    intptr_t id;
    std::atomic<int> refused{0};
};

void* Produce(void* argument) {
    auto* w = static_cast<Writer*>(argument);
    for (int64_t seq = 0; seq < kPerWriter;) {
        if (CompletionQueue_Post(Command(w->id), seq))
            ++seq;
        else
            ++w->refused;  // full: this poster learns it and tries again
    }
    return nullptr;
}
}  // namespace

// The network thread and the main thread post at once while the frame step
// drains: nothing lost, nothing doubled, each writer's records in order.
TEST_F(Completion, TwoWritersAndOneReader) {
    Writer network{1}, main{2};
    ThreadHandle a = Thread_Create(Produce, &network);
    ThreadHandle b = Thread_Create(Produce, &main);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    int64_t next[3] = {0, 0, 0};
    int received = 0;
    CompletionRecord r;
    while (received < 2 * kPerWriter) {
        if (!CompletionQueue_Pop(CompletionQueue_Get(), &r)) continue;
        ASSERT_EQ(r.type, 1);
        ASSERT_TRUE(r.value1 == 1 || r.value1 == 2);
        ASSERT_EQ(r.value2, next[r.value1]) << "writer " << r.value1;
        ++next[r.value1];
        ++received;
    }
    Thread_Join(a);
    Thread_Join(b);
    EXPECT_EQ(next[1], kPerWriter);
    EXPECT_EQ(next[2], kPerWriter);
    EXPECT_EQ(CompletionQueue_Pop(CompletionQueue_Get(), &r), 0);
}
