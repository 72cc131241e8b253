#include "graphics/core/app_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr uint64_t kMb = uint64_t{1} << 20;

// An owned value that counts how many of its kind are alive, so a test sees
// that the queue destroys what it drops.
struct Owned {
    static int alive;
    MemPtr<char> text;
    Owned() { ++alive; }
    explicit Owned(const char* t) : text(static_cast<char*>(Mem_Alloc(std::string(t).size() + 1))) {
        std::string(t).copy(text.get(), std::string::npos);
        text.get()[std::string(t).size()] = 0;
        ++alive;
    }
    Owned(Owned&& other) noexcept : text(std::move(other.text)) { ++alive; }
    Owned& operator=(Owned&& other) noexcept {
        text = std::move(other.text);
        return *this;
    }
    ~Owned() { --alive; }
    std::string Text() const { return text ? text.get() : "<moved>"; }
};
int Owned::alive = 0;

// Two applications of the test's own names under a small ceiling; the
// ledger is left as it was found.
class AppQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        ceiling_ = AppLedger_Ceiling();
        AppLedger_SetCeiling(kMb);
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        AppLedger_SetCurrent((name + "-b").c_str());
        b_ = AppLedger_Current();
        AppLedger_SetCurrent(name.c_str());
        a_ = AppLedger_Current();
        ASSERT_GT(a_, 0);
        ASSERT_GT(b_, 0);
        ASSERT_NE(a_, b_);
        Owned::alive = 0;
    }
    void TearDown() override {
        EXPECT_EQ(AppLedger_Bytes(a_), 0u) << "a charge was not given back";
        EXPECT_EQ(AppLedger_Bytes(b_), 0u) << "a charge was not given back";
        EXPECT_EQ(Owned::alive, 0) << "an entry was not destroyed";
        AppLedger_SetCurrent(nullptr);
        AppLedger_SetCeiling(ceiling_);
    }
    static std::vector<std::string> Drain(AppQueue<Owned>* queue) {
        std::vector<std::string> out;
        Owned value;
        while (queue->Pop(&value)) out.push_back(value.Text());
        return out;
    }
    uint64_t ceiling_ = 0;
    int32_t a_ = 0, b_ = 0;
};

TEST_F(AppQueueTest, EntriesComeOutInTheirOrderAcrossTheRingsGrowth) {
    AppQueue<Owned> queue(1000);
    std::vector<std::string> expected;
    // Pushes and pops interleaved, so the ring wraps before it grows.
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(queue.Push(a_, 0, Owned(std::to_string(i).c_str())));
    Owned first;
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(queue.Pop(&first));
        EXPECT_EQ(first.Text(), std::to_string(i));
    }
    for (int i = 10; i < 100; ++i) ASSERT_TRUE(queue.Push(i % 2 ? a_ : b_, 0, Owned(std::to_string(i).c_str())));
    for (int i = 5; i < 100; ++i) expected.push_back(std::to_string(i));
    EXPECT_EQ(queue.Size(), 95);
    EXPECT_EQ(queue.Front().Text(), "5");
    EXPECT_EQ(queue.Back().Text(), "99");
    EXPECT_EQ(Drain(&queue), expected);
    EXPECT_TRUE(queue.Empty());
}

TEST_F(AppQueueTest, EachApplicationHasItsOwnBound) {
    AppQueue<Owned> queue(3);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(queue.Push(a_, 0, Owned("a")));
    // The fourth of a is refused, and stays its caller's.
    Owned refused("a4");
    EXPECT_FALSE(queue.Push(a_, 0, std::move(refused)));
    EXPECT_EQ(refused.Text(), "a4");
    EXPECT_EQ(queue.Quota().Count(a_), 3);
    // Another application is not held back by a's entries.
    EXPECT_TRUE(queue.Push(b_, 0, Owned("b")));
    EXPECT_EQ(queue.Quota().Count(b_), 1);
    // Room comes back as entries leave.
    Owned out;
    ASSERT_TRUE(queue.Pop(&out));
    EXPECT_TRUE(queue.Push(a_, 0, Owned("a5")));
    EXPECT_EQ(Drain(&queue), (std::vector<std::string>{"a", "a", "b", "a5"}));
    EXPECT_EQ(queue.Quota().Count(a_), 0);
}

TEST_F(AppQueueTest, EntriesAreChargedToTheirApplicationUntilTheyLeave) {
    AppQueue<Owned> queue(100);
    const uint64_t entry = AppQueue<Owned>::EntryBytes();
    ASSERT_TRUE(queue.Push(a_, 1000, Owned("x")));
    ASSERT_TRUE(queue.Push(b_, 10, Owned("y")));
    EXPECT_EQ(AppLedger_Bytes(a_), entry + 1000);
    EXPECT_EQ(AppLedger_Bytes(b_), entry + 10);
    Owned out;
    ASSERT_TRUE(queue.Pop(&out));
    EXPECT_EQ(AppLedger_Bytes(a_), 0u);
    EXPECT_EQ(AppLedger_Bytes(b_), entry + 10);
    // What would pass the application's ceiling is refused, and nothing of
    // it is charged.
    EXPECT_FALSE(queue.Push(a_, kMb, Owned("big")));
    EXPECT_EQ(AppLedger_Bytes(a_), 0u);
    EXPECT_TRUE(queue.Push(a_, kMb - entry, Owned("fits")));
    EXPECT_EQ(AppLedger_Bytes(a_), kMb);
    EXPECT_FALSE(queue.Push(a_, 0, Owned("no room left")));
    queue.Clear();
    EXPECT_EQ(AppLedger_Bytes(a_), 0u);
    EXPECT_EQ(AppLedger_Bytes(b_), 0u);
}

TEST_F(AppQueueTest, AnOwnerThatGoesTakesItsEntriesAndTheOthersKeepTheirOrder) {
    {
        AppQueue<Owned> queue(100);
        for (const char* t : {"a1", "b1", "a2", "b2", "a3"})
            ASSERT_TRUE(queue.Push(t[0] == 'a' ? a_ : b_, 5, Owned(t)));
        EXPECT_EQ(queue.RemoveIf([](Owned& v) { return v.Text()[0] == 'b'; }), 2);
        EXPECT_EQ(AppLedger_Bytes(b_), 0u);
        EXPECT_EQ(Owned::alive, 3);
        std::vector<std::string> seen;
        queue.ForEach([&](Owned& v) { seen.push_back(v.Text()); });
        EXPECT_EQ(seen, (std::vector<std::string>{"a1", "a2", "a3"}));
        ASSERT_TRUE(queue.Push(b_, 0, Owned("b3")));
        // The queue goes with entries in it: they go with it, charges given back.
    }
    EXPECT_EQ(Owned::alive, 0);
}

}  // namespace
