#include "engine/input/input_queue.h"

#include <gtest/gtest.h>

#include "graphics/core/app_ledger.h"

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
        case InputSource::kText:
            return "T" + std::to_string(e.code);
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

enum class Do { kPush, kPop, kMerge };
struct Step {
    Do what;
    InputEvent event;
};
Step Push(const InputEvent& e) {
    return Step{Do::kPush, e};
}
const Step kPop{Do::kPop, InputEvent()};
// The input turn ran out of budget.
const Step kMerge{Do::kMerge, InputEvent()};

// The positions of a pointer trail: "x@ms" each.
std::vector<std::string> PointerTrail(const InputBlock& block) {
    std::vector<std::string> out;
    for (int64_t i = 0; i < block.Steps(1); ++i)
        out.push_back(std::to_string(block.Points()[i].x) + "@" +
                      std::to_string(block.Points()[i].id));
    return out;
}

// A press and release of the pointer and of finger 0 at x, as the shell
// sends a tap: four entries.
std::vector<InputEvent> Tap(int x, int32_t app = kApp) {
    InputEvent down = Pointer(5, x, 0, app), up = Pointer(6, x, 0, app);
    InputEvent setDown = Set(5, {0}, x), setUp = Set(6, {0}, x);
    setDown.app = setUp.app = app;
    return {down, setDown, up, setUp};
}

}  // namespace

// Every event waits apart; only when the turn ran out of budget do the
// moves still waiting merge: a move of the pointer, or of the same fingers,
// into the latest of its kind, never across a discrete event.
TEST(InputQueue, MovesWaitApartAndMergeOnlyWhenTheTurnRanOutOfBudget) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> routed;  // popped at each pop, then the rest
    };
    const Case cases[] = {
        {"moves wait apart while the turn has budget",
         {Push(Pointer(5, 1)), Push(Pointer(7, 10)), Push(Pointer(7, 20)), Push(Pointer(7, 30)),
          Push(Pointer(6, 30))},
         {"P5@1", "P7@10", "P7@20", "P7@30", "P6@30"}},
        {"pointer moves merge into the latest once the budget ran out",
         {Push(Pointer(5, 1)), Push(Pointer(7, 10)), Push(Pointer(7, 20)), Push(Pointer(7, 30)),
          Push(Pointer(6, 30)), kMerge},
         {"P5@1", "P7@30", "P6@30"}},
        {"a press, a release, a long press and a key each end a run",
         {Push(Pointer(7, 10)), Push(Pointer(5, 11)), Push(Pointer(7, 20)), Push(Pointer(8, 21)),
          Push(Pointer(7, 30)), Push(Key(9, 4)), Push(Pointer(7, 40)), Push(Pointer(7, 41)),
          Push(Pointer(6, 50)), Push(Pointer(7, 60)), kMerge},
         {"P7@10", "P5@11", "P7@20", "P8@21", "P7@30", "K9:4", "P7@41", "P6@50", "P7@60"}},
        {"pointer and set moves, as the shell sends them, merge each with its own",
         {Push(Set(5, {0}, 1)), Push(Pointer(7, 10)), Push(Set(7, {0}, 10)), Push(Pointer(7, 20)),
          Push(Set(7, {0}, 20)), Push(Pointer(6, 20)), Push(Set(6, {0}, 20)), kMerge},
         {"S5[0]@1", "P7@20", "S7[0]@20", "P6@20", "S6[0]@20"}},
        {"a set of other fingers does not merge, and starts a run of its own",
         {Push(Set(7, {0}, 10)), Push(Set(7, {0, 1}, 20)), Push(Set(7, {1, 0}, 30)),
          Push(Set(7, {1, 0}, 40)), Push(Set(7, {0}, 50)), kMerge},
         {"S7[0]@10", "S7[0,1]@20", "S7[1,0]@40", "S7[0]@50"}},
        {"a cancel ends a run",
         {Push(Set(7, {0}, 10)), Push(Set(0, {0}, 10)), Push(Set(7, {0}, 20)), kMerge},
         {"S7[0]@10", "S0[0]@10", "S7[0]@20"}},
        {"a move taken out for its turn is not merged into",
         {Push(Pointer(7, 10)), Push(Set(7, {0}, 10)), kPop, Push(Pointer(7, 20)), kPop,
          Push(Set(7, {0}, 20)), Push(Pointer(7, 30)), kMerge},
         {"P7@10", "S7[0]@10", "S7[0]@20", "P7@30"}},
        {"moves that come after a merge wait apart again",
         {Push(Pointer(7, 10)), Push(Pointer(7, 20)), kMerge, Push(Pointer(7, 30)),
          Push(Pointer(7, 40))},
         {"P7@20", "P7@30", "P7@40"}},
        {"the ring's pointer messages are never merged",
         {Push(Message(7, 10)), Push(Message(7, 20)), Push(Pointer(7, 30)), Push(Message(7, 40)),
          Push(Pointer(7, 50)), kMerge},
         {"M7@10", "M7@20", "P7@30", "M7@40", "P7@50"}},
        {"another application's move is not merged",
         {Push(Pointer(7, 10)), Push(Pointer(7, 20, 0, kApp + 1)), Push(Pointer(7, 30)), kMerge},
         {"P7@20", "P7@30"}},
    };
    for (const Case& c : cases) {
        InputQueue queue;
        std::vector<std::string> routed;
        for (const Step& s : c.steps) {
            if (s.what == Do::kPop) {
                InputEvent e;
                ASSERT_TRUE(queue.Pop(&e)) << c.name;
                routed.push_back(Name(e));
            } else if (s.what == Do::kMerge) {
                queue.MergeWaitingMoves();
            } else {
                ASSERT_TRUE(queue.Push(s.event)) << c.name;
            }
        }
        for (const std::string& n : Drain(&queue)) routed.push_back(n);
        EXPECT_EQ(routed, c.routed) << c.name;
        EXPECT_EQ(queue.Count(kApp), 0) << c.name;
    }
}

// A merged move carries every position it took the place of, oldest first,
// with the time each arrived at, and the latest five speed samples; a
// merged set move every step of its fingers.
TEST(InputQueue, AMergedMoveCarriesEveryPositionItTookThePlaceOf) {
    InputQueue queue;
    ASSERT_TRUE(queue.Push(Pointer(5, 0, 100)));
    for (int i = 1; i <= 8; ++i) ASSERT_TRUE(queue.Push(Pointer(7, i * 10, 100 + i)));
    queue.MergeWaitingMoves();
    for (int i = 9; i <= 10; ++i) ASSERT_TRUE(queue.Push(Pointer(7, i * 10, 100 + i)));
    queue.MergeWaitingMoves();
    InputEvent e;
    InputBlock trail;
    ASSERT_TRUE(queue.Pop(&e, &trail));
    EXPECT_EQ(e.samples, 1);
    EXPECT_TRUE(trail.Empty());
    ASSERT_TRUE(queue.Pop(&e, &trail));
    EXPECT_EQ(e.a & 0xFFFF, 100);
    EXPECT_EQ(PointerTrail(trail),
              (std::vector<std::string>{"10@101", "20@102", "30@103", "40@104", "50@105",
                                        "60@106", "70@107", "80@108", "90@109"}));
    ASSERT_EQ(e.samples, kInputSamples);
    for (int i = 0; i < kInputSamples; ++i) {
        EXPECT_EQ(e.sample[i].x, (6 + i) * 10) << i;
        EXPECT_EQ(e.sample[i].ms, 106u + i) << i;
    }

    for (int i = 1; i <= 3; ++i) ASSERT_TRUE(queue.Push(Set(7, {4, 2}, i)));
    queue.MergeWaitingMoves();
    ASSERT_TRUE(queue.Pop(&e, &trail));
    EXPECT_EQ(e.points[0].x, 3);
    ASSERT_EQ(trail.Steps(2), 2);
    for (int64_t i = 0; i < 4; ++i) {
        EXPECT_EQ(trail.Points()[i].x, 1 + i / 2) << i;
        EXPECT_EQ(trail.Points()[i].id, i % 2 ? 2 : 4) << i;
    }
    EXPECT_EQ(queue.Size(), 0);
}

// A press takes the places its release (and the finger record the shell
// sends with it) will need: a release of an admitted press is never
// refused, and what is refused is refused whole, press, finger record,
// moves and release together. The bound is in places: a tap takes four.
TEST(InputQueue, APressKeepsItsReleaseAndARefusedPressIsRefusedWhole) {
    InputQueue queue(8);
    // Two taps fill the eight places; of the third nothing is taken.
    for (int t = 0; t < 3; ++t) {
        for (const InputEvent& e : Tap(10 + t)) {
            EXPECT_EQ(queue.Push(e), t < 2) << t;
            if (t == 2)
                EXPECT_EQ(queue.LastRefusal(), Name(e) == "P5@12" ? InputRefusal::kBound
                                                                  : InputRefusal::kWithPress)
                    << Name(e);
        }
    }
    EXPECT_EQ(Drain(&queue), (std::vector<std::string>{"P5@10", "S5[0]@10", "P6@10", "S6[0]@10",
                                                        "P5@11", "S5[0]@11", "P6@11",
                                                        "S6[0]@11"}));
    // A press held: keys take what is left, and the release still comes.
    ASSERT_TRUE(queue.Push(Pointer(5, 20)));
    ASSERT_TRUE(queue.Push(Set(5, {0}, 20)));
    int keys = 0;
    while (queue.Push(Key(9, keys))) ++keys;
    EXPECT_EQ(keys, 4);
    EXPECT_EQ(queue.LastRefusal(), InputRefusal::kBound);
    // Never the release.
    EXPECT_TRUE(queue.Push(Pointer(6, 21)));
    EXPECT_TRUE(queue.Push(Set(6, {0}, 21)));
    EXPECT_EQ(queue.Size(), 8);
    // A cancel after a press whose finger record was refused with it is
    // refused with it too; the press after it is heard.
    InputQueue small(4);
    ASSERT_TRUE(small.Push(Key(9, 1)));
    EXPECT_FALSE(small.Push(Pointer(5, 30)));
    EXPECT_FALSE(small.Push(Set(5, {0}, 30)));
    EXPECT_EQ(small.LastRefusal(), InputRefusal::kWithPress);
    EXPECT_FALSE(small.Push(Pointer(7, 31)));
    EXPECT_FALSE(small.Push(Set(7, {0}, 31)));
    EXPECT_FALSE(small.Push(Pointer(6, 31)));
    EXPECT_FALSE(small.Push(Set(0, {0}, 31)));
    EXPECT_EQ(small.LastRefusal(), InputRefusal::kWithPress);
    EXPECT_EQ(Drain(&small), (std::vector<std::string>{"K9:1"}));
    for (const InputEvent& e : Tap(40)) EXPECT_TRUE(small.Push(e)) << Name(e);
}

// Past the bound waiting moves give their places: runs merge first (their
// positions kept in the trail), then, for a discrete event, the oldest lone
// move goes and the queue says so. A move that finds no place joins the
// move it continues. Another application has places of its own.
TEST(InputQueue, PastTheBoundWaitingMovesGiveTheirPlaces) {
    InputQueue queue(4);
    ASSERT_TRUE(queue.Push(Key(9, 1)));
    ASSERT_TRUE(queue.Push(Pointer(7, 10)));
    ASSERT_TRUE(queue.Push(Pointer(7, 20)));
    ASSERT_TRUE(queue.Push(Pointer(7, 30)));
    // A key: the run merges into its latest.
    ASSERT_TRUE(queue.Push(Key(9, 2)));
    EXPECT_FALSE(queue.DroppedMove());
    ASSERT_TRUE(queue.Push(Pointer(7, 40)));
    ASSERT_TRUE(queue.Push(Pointer(7, 50)));  // joins the move at 40
    std::vector<std::string> routed;
    std::vector<std::vector<std::string>> trails;
    auto drain = [&] {
        routed.clear();
        trails.clear();
        InputEvent e;
        InputBlock trail;
        while (queue.Pop(&e, &trail)) {
            routed.push_back(Name(e));
            trails.push_back(PointerTrail(trail));
        }
    };
    drain();
    EXPECT_EQ(routed, (std::vector<std::string>{"K9:1", "P7@30", "K9:2", "P7@50"}));
    EXPECT_EQ(trails[1], (std::vector<std::string>{"10@0", "20@0"}));
    EXPECT_EQ(trails[3], (std::vector<std::string>{"40@0"}));

    // Lone moves: a discrete event drops the oldest, until none is left.
    ASSERT_TRUE(queue.Push(Pointer(7, 10)));
    ASSERT_TRUE(queue.Push(Key(9, 1)));
    ASSERT_TRUE(queue.Push(Pointer(7, 20)));
    ASSERT_TRUE(queue.Push(Key(9, 2)));
    ASSERT_TRUE(queue.Push(Key(9, 3)));
    EXPECT_TRUE(queue.DroppedMove());
    ASSERT_TRUE(queue.Push(Key(9, 4)));
    EXPECT_TRUE(queue.DroppedMove());
    // Nothing but discrete events: refused, nothing dropped.
    EXPECT_FALSE(queue.Push(Key(9, 5)));
    EXPECT_EQ(queue.LastRefusal(), InputRefusal::kBound);
    EXPECT_FALSE(queue.DroppedMove());
    EXPECT_FALSE(queue.Push(Pointer(7, 60)));
    EXPECT_EQ(queue.LastRefusal(), InputRefusal::kBound);
    ASSERT_TRUE(queue.Push(Pointer(5, 70, 0, kApp + 1)));
    drain();
    EXPECT_EQ(routed, (std::vector<std::string>{"K9:1", "K9:2", "K9:3", "K9:4", "P5@70"}));
    EXPECT_EQ(queue.Count(kApp), 0);
    EXPECT_EQ(queue.Count(kApp + 1), 0);
}

// Near its ceiling an application's discrete events take the places kept
// charged for it while it had room, so its own room stays its handlers';
// a release of an admitted press is taken past the ceiling when none is
// left; its moves join the move they continue; what is refused says
// memory. Every charge goes back.
TEST(InputQueue, NearTheCeilingDiscreteEventsKeepAReserve) {
    const uint64_t ceiling = AppLedger_Ceiling();
    AppLedger_SetCeiling(uint64_t{1} << 20);
    AppLedger_SetCurrent("input-queue-ceiling");
    const int32_t app = AppLedger_Current();
    const uint64_t before = AppLedger_Bytes(app);
    {
        InputQueue queue;
        queue.KeepReserve(app);
        EXPECT_EQ(queue.ReserveFree(app), kInputReservePlaces);
        const uint64_t reserved = AppLedger_Bytes(app) - before;
        EXPECT_GT(reserved, 0u);
        // The application holds all but a few bytes of its ceiling.
        const uint64_t fill = (uint64_t{1} << 20) - AppLedger_Bytes(app) - 100;
        AppLedger_AddBytes(app, static_cast<int64_t>(fill));
        auto at = [app](InputEvent e) {
            e.app = app;
            return e;
        };
        ASSERT_TRUE(queue.Push(at(Pointer(5, 1))));
        ASSERT_TRUE(queue.Push(at(Set(5, {0}, 1))));
        // No room for a move of its own, and none waits to join.
        EXPECT_FALSE(queue.Push(at(Pointer(7, 2))));
        EXPECT_EQ(queue.LastRefusal(), InputRefusal::kMemory);
        int keys = 0;
        while (keys < 1000 && queue.Push(at(Key(9, keys)))) ++keys;
        EXPECT_EQ(keys, kInputReservePlaces - 2);
        EXPECT_EQ(queue.LastRefusal(), InputRefusal::kMemory);
        // Nothing was charged for them: the room left is the page's.
        EXPECT_EQ(AppLedger_Bytes(app), before + reserved + fill);
        EXPECT_TRUE(queue.Push(at(Pointer(6, 3))));
        EXPECT_TRUE(queue.Push(at(Set(6, {0}, 3))));
        EXPECT_EQ(queue.Size(), kInputReservePlaces + 2);
        // Routed, the places go back to the reserve, charged as they were.
        InputEvent e;
        while (queue.Pop(&e)) {
        }
        EXPECT_EQ(queue.ReserveFree(app), kInputReservePlaces);
        EXPECT_EQ(AppLedger_Bytes(app), before + reserved + fill);
        AppLedger_AddBytes(app, -static_cast<int64_t>(fill));
        // Another application on screen: the reserve is given back.
        queue.KeepReserve(-1);
        EXPECT_EQ(AppLedger_Bytes(app), before);
        queue.KeepReserve(app);
    }
    EXPECT_EQ(AppLedger_Bytes(app), before);
    AppLedger_SetCurrent(nullptr);
    AppLedger_SetCeiling(ceiling);
}

// A press's places are paid by its release or cancel whichever application
// is on screen when that arrives: it counts as the press's application's.
// Round after round of presses whose ends come for another application
// (a handler switched applications in between) are all heard, however many
// rounds the bound would hold but a few of.
TEST(InputQueue, AReleaseForAnotherApplicationPaysItsPress) {
    constexpr int32_t kOther = kApp + 1;
    auto from = [](InputEvent e, int32_t app) {
        e.app = app;
        return e;
    };
    struct Case {
        const char* name;
        std::vector<InputEvent> press, end;  // the end arrives for kOther
    };
    const Case cases[] = {
        {"the pointer and its finger released",
         {Pointer(5, 10), Set(5, {0}, 10)},
         {Pointer(6, 10, 0, kOther), from(Set(6, {0}, 10), kOther)}},
        {"the pointer released, its finger cancelled",
         {Pointer(5, 10), Set(5, {0}, 10)},
         {Pointer(6, 10, 0, kOther), from(Set(0, {}, 10), kOther)}},
        {"two fingers released one by one",
         {Set(5, {1, 2}, 10)},
         {from(Set(6, {2}, 10), kOther), from(Set(6, {1}, 10), kOther)}},
    };
    for (const Case& c : cases) {
        InputQueue queue(8);
        for (int round = 0; round < 50; ++round) {
            for (const InputEvent& e : c.press) ASSERT_TRUE(queue.Push(e)) << c.name << round;
            for (const InputEvent& e : c.end) ASSERT_TRUE(queue.Push(e)) << c.name << round;
            EXPECT_EQ(queue.Count(kApp), static_cast<int64_t>(c.press.size() + c.end.size()))
                << c.name;
            EXPECT_EQ(queue.Count(kOther), 0) << c.name;
            InputEvent e;
            while (queue.Pop(&e)) {
            }
        }
        // Nothing is owed any more: the whole bound is the application's.
        for (int key = 0; key < 8; ++key) EXPECT_TRUE(queue.Push(Key(9, key))) << c.name << key;
    }
    // The release counted for the press's application ends the run of the
    // other's moves around it all the same.
    InputQueue queue;
    ASSERT_TRUE(queue.Push(Pointer(5, 1)));
    for (const InputEvent& e : {Pointer(7, 10, 0, kOther), Pointer(6, 10, 0, kOther),
                                Pointer(7, 20, 0, kOther), Pointer(7, 30, 0, kOther)})
        ASSERT_TRUE(queue.Push(e));
    queue.MergeWaitingMoves();
    EXPECT_EQ(Drain(&queue), (std::vector<std::string>{"P5@1", "P7@10", "P6@10", "P7@30"}));
}

// A drag far longer than the trail holds, every move arriving as the shell
// sends it (the pointer's move, then its finger record) with no turn in
// between: nothing is refused; the pointer's trail and the finger's each
// hold kInputTrailPoints positions, in order; past them moves merge
// without their positions, and the latest position is the last routed.
TEST(InputQueue, PastTheTrailsBoundMovesMergeWithoutTheirPositions) {
    constexpr int kMoves = kInputTrailPoints + 2000;
    InputQueue queue;
    ASSERT_TRUE(queue.Push(Pointer(5, 0)));
    ASSERT_TRUE(queue.Push(Set(5, {0}, 0)));
    for (int x = 1; x <= kMoves; ++x) {
        ASSERT_TRUE(queue.Push(Pointer(7, x))) << x;
        ASSERT_TRUE(queue.Push(Set(7, {0}, x))) << x;
    }
    ASSERT_TRUE(queue.Push(Pointer(6, kMoves)));
    InputEvent e;
    InputBlock trail;
    int64_t pointerTrail = 0, setTrail = 0;
    int lastPointer = 0, lastSet = 0;
    std::string last;
    while (queue.Pop(&e, &trail)) {
        last = Name(e);
        if (e.source == InputSource::kPointer && e.code == 7) {
            for (int64_t i = 0; i < trail.Steps(1); ++i)
                ASSERT_EQ(trail.Points()[i].x, pointerTrail + i + 1) << i;
            pointerTrail += trail.Steps(1);
            ASSERT_GT(e.a & 0xFFFF, lastPointer);
            lastPointer = static_cast<int>(e.a & 0xFFFF);
        } else if (e.source == InputSource::kTouches && e.set.kind == 7) {
            for (int64_t i = 0; i < trail.Steps(1); ++i)
                ASSERT_EQ(trail.Points()[i].x, setTrail + i + 1) << i;
            setTrail += trail.Steps(1);
            ASSERT_GT(e.points[0].x, lastSet);
            lastSet = static_cast<int>(e.points[0].x);
        }
    }
    EXPECT_EQ(pointerTrail, kInputTrailPoints);
    EXPECT_EQ(setTrail, kInputTrailPoints);
    EXPECT_EQ(lastPointer, kMoves);
    EXPECT_EQ(lastSet, kMoves);
    EXPECT_EQ(last, "P6@" + std::to_string(kMoves));
}

// A trail grows in place: a merge adds what it adds without making the
// trail anew. Moves pushed one by one past a small bound merge one by one,
// each freeing the place the next takes, so the application's charge moves
// only when the trail's room doubles, a handful of times in thousands of
// merges; and all of it goes back once the moves are routed.
TEST(InputQueue, ATrailGrowsInPlace) {
    AppLedger_SetCurrent("input-queue-trail");
    const int32_t app = AppLedger_Current();
    const uint64_t before = AppLedger_Bytes(app);
    {
        InputQueue queue(16);
        auto at = [app](InputEvent e) {
            e.app = app;
            return e;
        };
        ASSERT_TRUE(queue.Push(at(Pointer(5, 0))));
        int changes = 0;
        uint64_t charged = AppLedger_Bytes(app);
        for (int x = 1; x <= 6000; ++x) {
            ASSERT_TRUE(queue.Push(at(Pointer(7, x)))) << x;
            if (AppLedger_Bytes(app) != charged) ++changes;
            charged = AppLedger_Bytes(app);
        }
        EXPECT_LE(changes, 30);
        InputEvent e;
        while (queue.Pop(&e)) {
        }
    }
    EXPECT_EQ(AppLedger_Bytes(app), before);
    AppLedger_SetCurrent(nullptr);
}

// A move refused at the bound says why: no move waits, or the waiting
// moves are each kept apart by discrete events, none it continues.
TEST(InputQueue, AMoveRefusedAtTheBoundSaysWhy) {
    InputQueue keys(4), apart(4);
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(keys.Push(Key(9, i)));
    EXPECT_FALSE(keys.Push(Pointer(7, 1)));
    EXPECT_EQ(keys.LastRefusal(), InputRefusal::kBound);
    for (const InputEvent& e : {Pointer(7, 1), Key(9, 1), Pointer(7, 2), Key(9, 2)})
        ASSERT_TRUE(apart.Push(e));
    EXPECT_FALSE(apart.Push(Pointer(7, 3)));
    EXPECT_EQ(apart.LastRefusal(), InputRefusal::kBoundApart);
}
