#include "engine/input/input_queue.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace {

constexpr int32_t kApp = 3;

InputEvent Pointer(int code, int x, uint32_t ms = 0, int32_t app = kApp) {
    InputEvent e;
    e.source = InputSource::kPointer;
    e.code = code;
    e.a = x | (7 << 16);
    e.app = app;
    if (code == 5 || code == 7) {
        e.samples = 1;
        e.sample[0] = InputSample{x, 7, ms};
    }
    return e;
}

InputEvent Message(int code, int x) {
    InputEvent e;
    e.source = InputSource::kPointerMessage;
    e.code = code;
    e.a = x;
    e.app = kApp;
    return e;
}

InputEvent Key(int kind, int key) {
    InputEvent e;
    e.source = InputSource::kKey;
    e.code = kind;
    e.a = key;
    e.app = kApp;
    return e;
}

// A set of the kind with one point a finger at x.
InputEvent Set(int64_t kind, std::initializer_list<int64_t> fingers, int64_t x) {
    InputEvent e;
    e.source = InputSource::kTouches;
    e.set.kind = kind;
    e.set.count = static_cast<int64_t>(fingers.size());
    int64_t i = 0;
    for (int64_t id : fingers) e.points[i++] = TouchPoint{x, 7, id};
    e.app = kApp;
    return e;
}

// "P7@40" a pointer event (code, x), "M7@40" a ring message, "K9:4" a key,
// "S7[0,1]@40" a set (kind, ids, the first point's x).
std::string Name(const InputEvent& e) {
    switch (e.source) {
        case InputSource::kPointer:
            return "P" + std::to_string(e.code) + "@" + std::to_string(e.a & 0xFFFF);
        case InputSource::kPointerMessage:
            return "M" + std::to_string(e.code) + "@" + std::to_string(e.a);
        case InputSource::kKey:
            return "K" + std::to_string(e.code) + ":" + std::to_string(e.a);
        case InputSource::kTouches: {
            std::string s = "S" + std::to_string(e.set.kind) + "[";
            for (int64_t i = 0; i < e.set.count; ++i)
                s += (i ? "," : "") + std::to_string(e.points[i].id);
            return s + "]@" + std::to_string(e.set.count ? e.points[0].x : 0);
        }
    }
    return "?";
}

std::vector<std::string> Drain(InputQueue* queue) {
    std::vector<std::string> out;
    InputEvent e;
    while (queue->Pop(&e)) out.push_back(Name(e));
    return out;
}

struct Step {
    bool pop;
    InputEvent event;
};
Step Push(const InputEvent& e) {
    return Step{false, e};
}
const Step kPop{true, InputEvent()};

}  // namespace

// What merges: a move of the pointer, or of the same fingers, into the move
// of its kind that still waits, until a discrete event comes between.
TEST(InputQueue, MovesMergeIntoTheWaitingMoveUntilADiscreteEventComes) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> routed;  // popped at each pop, then the rest
    };
    const Case cases[] = {
        {"pointer moves merge into the latest",
         {Push(Pointer(5, 1)), Push(Pointer(7, 10)), Push(Pointer(7, 20)), Push(Pointer(7, 30)),
          Push(Pointer(6, 30))},
         {"P5@1", "P7@30", "P6@30"}},
        {"a press, a release, a long press and a key each end a run",
         {Push(Pointer(7, 10)), Push(Pointer(5, 11)), Push(Pointer(7, 20)), Push(Pointer(8, 21)),
          Push(Pointer(7, 30)), Push(Key(9, 4)), Push(Pointer(7, 40)), Push(Pointer(7, 41)),
          Push(Pointer(6, 50)), Push(Pointer(7, 60))},
         {"P7@10", "P5@11", "P7@20", "P8@21", "P7@30", "K9:4", "P7@41", "P6@50", "P7@60"}},
        {"pointer and set moves, as the shell sends them, merge each with its own",
         {Push(Set(5, {0}, 1)), Push(Pointer(7, 10)), Push(Set(7, {0}, 10)), Push(Pointer(7, 20)),
          Push(Set(7, {0}, 20)), Push(Pointer(6, 20)), Push(Set(6, {0}, 20))},
         {"S5[0]@1", "P7@20", "S7[0]@20", "P6@20", "S6[0]@20"}},
        {"a set of other fingers does not merge, and starts a run of its own",
         {Push(Set(7, {0}, 10)), Push(Set(7, {0, 1}, 20)), Push(Set(7, {1, 0}, 30)),
          Push(Set(7, {1, 0}, 40)), Push(Set(7, {0}, 50))},
         {"S7[0]@10", "S7[0,1]@20", "S7[1,0]@40", "S7[0]@50"}},
        {"a cancel ends a run",
         {Push(Set(7, {0}, 10)), Push(Set(0, {0}, 10)), Push(Set(7, {0}, 20))},
         {"S7[0]@10", "S0[0]@10", "S7[0]@20"}},
        {"a move taken out for its turn is not merged into",
         {Push(Pointer(7, 10)), Push(Set(7, {0}, 10)), kPop, Push(Pointer(7, 20)), kPop,
          Push(Set(7, {0}, 20)), Push(Pointer(7, 30))},
         {"P7@10", "S7[0]@10", "P7@30", "S7[0]@20"}},
        {"the ring's pointer messages are never merged",
         {Push(Message(7, 10)), Push(Message(7, 20)), Push(Pointer(7, 30)), Push(Message(7, 40)),
          Push(Pointer(7, 50))},
         {"M7@10", "M7@20", "P7@30", "M7@40", "P7@50"}},
        {"another application's move is not merged",
         {Push(Pointer(7, 10)), Push(Pointer(7, 20, 0, kApp + 1)), Push(Pointer(7, 30))},
         {"P7@10", "P7@20", "P7@30"}},
    };
    for (const Case& c : cases) {
        InputQueue queue;
        std::vector<std::string> routed;
        for (const Step& s : c.steps) {
            if (s.pop) {
                InputEvent e;
                ASSERT_TRUE(queue.Pop(&e)) << c.name;
                routed.push_back(Name(e));
            } else {
                ASSERT_TRUE(queue.Push(s.event)) << c.name;
            }
        }
        for (const std::string& n : Drain(&queue)) routed.push_back(n);
        EXPECT_EQ(routed, c.routed) << c.name;
        EXPECT_EQ(queue.Count(kApp), 0) << c.name;
    }
}

// A merged move carries the samples of the moves it took the place of, the
// latest five, with the time each arrived at.
TEST(InputQueue, AMergedMoveCarriesTheLatestSamples) {
    InputQueue queue;
    ASSERT_TRUE(queue.Push(Pointer(5, 0, 100)));
    for (int i = 1; i <= 8; ++i) ASSERT_TRUE(queue.Push(Pointer(7, i * 10, 100 + i)));
    InputEvent e;
    ASSERT_TRUE(queue.Pop(&e));
    EXPECT_EQ(e.samples, 1);
    ASSERT_TRUE(queue.Pop(&e));
    ASSERT_EQ(e.samples, kInputSamples);
    for (int i = 0; i < kInputSamples; ++i) {
        EXPECT_EQ(e.sample[i].x, (4 + i) * 10) << i;
        EXPECT_EQ(e.sample[i].ms, 104u + i) << i;
    }
    EXPECT_EQ(e.a & 0xFFFF, 80);
}

// Past the bound the application's oldest waiting moves give their places,
// the places the queue keeps for merging following them; once no move is
// left, a new event is refused and nothing changes. Another application has
// places of its own.
TEST(InputQueue, PastTheBoundTheOldestMovesGoThenInputIsRefused) {
    InputQueue queue(3);
    ASSERT_TRUE(queue.Push(Pointer(7, 10)));
    ASSERT_TRUE(queue.Push(Pointer(5, 11)));
    ASSERT_TRUE(queue.Push(Pointer(7, 20)));
    // A set move: the oldest move (10) goes; the pointer move at 20 moves
    // one place nearer, and the next pointer move still merges into it.
    ASSERT_TRUE(queue.Push(Set(7, {0}, 20)));
    ASSERT_TRUE(queue.Push(Pointer(7, 30)));
    EXPECT_EQ(queue.Size(), 3);
    // A release: the pointer move goes, then the set move for a key.
    ASSERT_TRUE(queue.Push(Pointer(6, 31)));
    ASSERT_TRUE(queue.Push(Key(9, 4)));
    // Nothing but discrete events: refused, and nothing dropped.
    EXPECT_FALSE(queue.Push(Pointer(5, 40)));
    EXPECT_FALSE(queue.Push(Pointer(7, 41)));
    EXPECT_EQ(queue.Count(kApp), 3);
    ASSERT_TRUE(queue.Push(Pointer(5, 50, 0, kApp + 1)));
    EXPECT_EQ(Drain(&queue), (std::vector<std::string>{"P5@11", "P6@31", "K9:4", "P5@50"}));
    EXPECT_EQ(queue.Count(kApp), 0);
    EXPECT_EQ(queue.Count(kApp + 1), 0);

    // The merge place follows a drop before it.
    ASSERT_TRUE(queue.Push(Pointer(7, 10)));
    ASSERT_TRUE(queue.Push(Pointer(5, 11)));
    ASSERT_TRUE(queue.Push(Pointer(7, 20)));
    ASSERT_TRUE(queue.Push(Set(7, {0}, 1)));  // drops 10
    ASSERT_TRUE(queue.Push(Pointer(7, 30)));  // merges into 20's place
    EXPECT_EQ(Drain(&queue), (std::vector<std::string>{"P5@11", "P7@30", "S7[0]@1"}));
}
