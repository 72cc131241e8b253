/*
 * Checks the process-wide main-thread task queue. Tasks posted from any thread wait until a drain,
 * which runs them in posting order on the draining thread and returns how many ran. A drain runs
 * only the tasks that were queued when it began. Shutdown drops pending tasks and refuses new
 * posts until a reset.
 */
#include "shell/start/main_thread_queue.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

class MainThreadQueue : public ::testing::Test {
protected:
    // The queue outlives each test, so resetting on both sides keeps one test's tasks or shutdown
    // state from reaching the next.
    void SetUp() override { MainQueue_Reset(); }
    void TearDown() override { MainQueue_Reset(); }
};

TEST_F(MainThreadQueue, TasksFromOtherThreadsRunOnTheDrainingThread) {
    std::vector<int> order;
    std::vector<std::thread::id> ran;
    std::thread poster([&] {
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(MainQueue_Post([&, i] {
                order.push_back(i);
                ran.push_back(std::this_thread::get_id());
            }));
    });
    // Joining first guarantees all three posts are done, so the pending count is exactly 3.
    poster.join();
    EXPECT_TRUE(order.empty());  // nothing runs before the drain
    EXPECT_EQ(MainQueue_Pending(), 3);
    EXPECT_EQ(MainQueue_Drain(), 3);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    for (auto id : ran) EXPECT_EQ(id, std::this_thread::get_id());
}

TEST_F(MainThreadQueue, TasksPostedWhileDrainingWaitForTheNextDrain) {
    int second = 0;
    MainQueue_Post([&] { MainQueue_Post([&] { ++second; }); });
    // The inner post arrives mid-drain, so this drain counts only the outer task.
    EXPECT_EQ(MainQueue_Drain(), 1);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(MainQueue_Drain(), 1);
    EXPECT_EQ(second, 1);
}

TEST_F(MainThreadQueue, WaitReturnsAsSoonAsATaskArrives) {
    // With an empty queue, a zero timeout returns false at once.
    EXPECT_FALSE(MainQueue_WaitForTask(0));
    std::thread poster([] { MainQueue_Post([] {}); });
    EXPECT_TRUE(MainQueue_WaitForTask(60000));
    poster.join();
    EXPECT_EQ(MainQueue_Drain(), 1);
}

TEST_F(MainThreadQueue, ShutdownDropsAndRefuses) {
    int ran = 0;
    MainQueue_Post([&] { ++ran; });
    MainQueue_Shutdown();
    EXPECT_FALSE(MainQueue_Post([&] { ++ran; }));
    EXPECT_EQ(MainQueue_Drain(), 0);
    EXPECT_EQ(ran, 0);
    MainQueue_Reset();
    EXPECT_TRUE(MainQueue_Post([&] { ++ran; }));
    MainQueue_Drain();
    EXPECT_EQ(ran, 1);
}

TEST_F(MainThreadQueue, AThrowingTaskEndsOnlyItself) {
    int ran = 0;
    MainQueue_Post([] { throw 1; });
    MainQueue_Post([&] { ++ran; });
    // The throwing task still counts as run, and the task after it runs.
    EXPECT_EQ(MainQueue_Drain(), 2);
    EXPECT_EQ(ran, 1);
}
