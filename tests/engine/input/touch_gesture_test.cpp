/*
 * Checks how the engine turns raw touch into page input. Single-pointer callbacks through
 * OnTouchCallback reach the page as Pointer calls and are also checked for a swipe and sampled for
 * finger speed. Multi-touch sets pass through CTouchRound, which tracks fingers in at most ten
 * tracks and drops moves under its tolerance. Once the last finger lifts, it judges whether every
 * finger drew a straight line, and sprite code reads those strokes through
 * SpriteGestures_GetStraightSwipes. In the sets built here, kind 5 puts a finger down, 7 moves and
 * 6 lifts.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

#include "engine/core/engine.h"
#include "engine/input/touch_round.h"
#include "platform/base/mem.h"
#include "platform/containers/touch_set.h"
#include "sprites/base/sprite_gestures.h"
#include "support/engine_env.h"
#include "support/fake_clock.h"

using testsupport::ElementCall;
using testsupport::EngineEnv;
using testsupport::FakeClock;
using testsupport::RecordingElements;

namespace {
struct Finger {
    int64_t id, x, y;
};

// Points are written in list order from index 0, and the returned MemPtr owns the set. A temporary
// passed on with .get() therefore lives until the end of the full expression that uses it.
MemPtr<TouchSet> Set(int64_t kind, std::initializer_list<Finger> fingers) {
    MemPtr<TouchSet> set(TouchSet_Create(kind, static_cast<int64_t>(fingers.size())));
    int64_t i = 0;
    for (const Finger& f : fingers) TouchSet_SetPoint(set.get(), i++, f.id, f.x, f.y);
    return set;
}
}  // namespace

TEST(TouchGesture, ReleaseFarFromTheDownPointIsASwipe) {
    EngineEnv env(640, 1136);
    RecordingElements elements;
    CEngine* engine = env.engine();
    engine->Init(nullptr);
    engine->m_pageRoot = RecordingElements::Element(1);
    // d = min(640, 1136) / 4 = 160.
    struct Case {
        int dx, dy;
        int direction;  // 0: no swipe
    };
    // The direction codes expected are 3 leftward, 4 rightward, 1 downward (y growing) and 2
    // upward. A move of exactly 160 counts and 159 does not, and an equal diagonal such as (200,
    // 200) is read as vertical.
    const Case cases[] = {
        {-170, 5, 3}, {-159, 5, 0}, {170, -5, 4},   {5, 200, 1},
        {5, -200, 2}, {200, 200, 1}, {-200, -200, 2}, {-160, 0, 3},
    };
    for (const Case& c : cases) {
        elements.calls.clear();
        engine->OnTouchCallback(kPointerDown, testsupport::PackPointer(300, 500), 0);
        engine->OnTouchCallback(kPointerUp, testsupport::PackPointer(300 + c.dx, 500 + c.dy), 0);
        // The page gets both raw pointer calls whether or not a swipe is found; the swipe comes
        // separately as a SpriteEvent carrying MSG_EXCEPTIVEKEY and the direction.
        std::vector<ElementCall> pointer = elements.Of("Pointer");
        ASSERT_EQ(pointer.size(), 2u);
        EXPECT_EQ(pointer[0].values, (std::vector<int64_t>{kPointerDown, 300, 500}));
        EXPECT_EQ(pointer[1].values, (std::vector<int64_t>{kPointerUp, 300 + c.dx, 500 + c.dy}));
        std::vector<ElementCall> events = elements.Of("SpriteEvent");
        if (c.direction == 0) {
            EXPECT_TRUE(events.empty()) << c.dx << "," << c.dy;
        } else {
            ASSERT_EQ(events.size(), 1u) << c.dx << "," << c.dy;
            EXPECT_EQ(events[0].values, (std::vector<int64_t>{MSG_EXCEPTIVEKEY, c.direction}))
                << c.dx << "," << c.dy;
        }
    }
}

TEST(TouchGesture, PointerCodesReachThePageAndTheCleanBarMovesY) {
    EngineEnv env;
    RecordingElements elements;
    CEngine* engine = env.engine();
    engine->Init(nullptr);
    engine->m_pageRoot = RecordingElements::Element(1);
    // With the clean bar on, each forwarded y grows by its height of 40, so (10, 20) reaches the
    // page as (10, 60).
    engine->m_cleanBarFlag = 1;
    engine->m_cleanBarHeight = 40;
    engine->OnTouchCallback(kPointerMove, testsupport::PackPointer(10, 20), 0);
    engine->OnTouchCallback(kPointerLongPress, testsupport::PackPointer(10, 20), 0);
    // kGestureBegin takes x and y as the two separate arguments, yet y is still shifted: 2000
    // becomes 2040.
    engine->OnTouchCallback(kGestureBegin, 1000, 2000);  // not packed
    // Code 99 is not forwarded, so only three Pointer calls are expected.
    engine->OnTouchCallback(99, testsupport::PackPointer(1, 1), 0);
    std::vector<ElementCall> pointer = elements.Of("Pointer");
    ASSERT_EQ(pointer.size(), 3u);
    EXPECT_EQ(pointer[0].values, (std::vector<int64_t>{kPointerMove, 10, 60}));
    EXPECT_EQ(pointer[1].values, (std::vector<int64_t>{kPointerLongPress, 10, 60}));
    EXPECT_EQ(pointer[2].values, (std::vector<int64_t>{kGestureBegin, 1000, 2040}));
}

TEST(TouchGesture, FingerSpeedFromTheLastSamples) {
    FakeClock clock;
    EngineEnv env;
    CEngine* engine = env.engine();
    struct Sample {
        int64_t dt;
        int x;
    };
    struct Case {
        const char* name;
        std::vector<Sample> samples;  // the first is the down
        int speed;
    };
    // Expected speeds are pixels × 1024 / milliseconds. Steady gives 20 × 1024 / 32 = 640. With no
    // time between samples the divisor is 10 ms, so 30 px gives 3072. Turned back expects 100 px
    // over 20 ms even though the last sample steps back to 90.
    const Case cases[] = {
        {"one sample", {{0, 0}}, 0},
        {"steady", {{0, 0}, {16, 10}, {16, 20}}, 20 * 1024 / 32},
        {"same time", {{0, 0}, {0, 30}}, 30 * 1024 / 10},
        {"turned back", {{0, 0}, {10, 50}, {10, 100}, {10, 90}}, 100 * 1024 / 20},
        {"leftwards", {{0, 300}, {10, 250}, {10, 200}}, -100 * 1024 / 20},
        // Six samples: measured from the third sample before the newest.
        {"long drag", {{0, 0}, {10, 100}, {10, 200}, {10, 210}, {10, 220}, {10, 240}},
         30 * 1024 / 20},
    };
    for (const Case& c : cases) {
        bool first = true;
        for (const Sample& s : c.samples) {
            clock.advance(s.dt);
            engine->OnTouchCallback(first ? kPointerDown : kPointerMove, testsupport::PackPointer(s.x, 7), 0);
            first = false;
        }
        // y stays at 7 throughout; GetTouchSpeed(1) follows x while GetTouchSpeed(0) is expected
        // to be 0 in every case.
        EXPECT_EQ(engine->GetTouchSpeed(1), c.speed) << c.name;
        EXPECT_EQ(engine->GetTouchSpeed(0), 0) << c.name;
    }
}

TEST(TouchRound, FollowsFingersAndHandsThePageEachChange) {
    EngineEnv env(480, 800);  // tolerance 4, minimum segment 20
    CEngine* engine = env.engine();
    engine->Init(nullptr);
    CTouchRound round(engine);

    // The page's copy keeps kind 5, and reserved follows the fingers down so far: 1 here, 2 after
    // the second press.
    TouchSet* out = round.OnTouch(Set(5, {{1, 100, 100}}).get());
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->kind, 5);
    EXPECT_EQ(out->reserved, 1);
    EXPECT_EQ(out->count, 1);
    EXPECT_EQ(round.CurrentSet()->kind, 7);  // the recogniser carries on as a move

    // The second press lists the new finger first, then the one already down, and LargestCount
    // records the peak of two fingers.
    out = round.OnTouch(Set(5, {{2, 300, 100}, {1, 100, 100}}).get());
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->count, 2);
    EXPECT_EQ(out->reserved, 2);
    EXPECT_EQ(round.LargestCount(), 2);

    // A move smaller than the tolerance changes nothing.
    EXPECT_EQ(round.OnTouch(Set(7, {{1, 102, 101}, {2, 301, 100}}).get()), nullptr);
    // Both fingers move 50 px, far past the tolerance of 4, so the page gets a kind 7 set with the
    // new y.
    out = round.OnTouch(Set(7, {{1, 100, 150}, {2, 300, 150}}).get());
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->kind, 7);
    EXPECT_EQ(out->Points()[0].y, 150);

    // Lifting finger 1: the page sees kind 6 with both fingers, the
    // recogniser keeps only finger 2.
    out = round.OnTouch(Set(6, {{1, 100, 160}}).get());
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->kind, 6);
    EXPECT_EQ(out->count, 2);
    EXPECT_EQ(round.CurrentSet()->count, 1);
    EXPECT_EQ(round.CurrentSet()->Points()[0].id, 2);

    // An empty kind 0 set still yields an output, with no points in it.
    out = round.OnTouch(Set(0, {}).get());
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->count, 0);
}

TEST(TouchRound, StraightSwipesNeedEveryFingerStraight) {
    EngineEnv env(480, 800);  // minimum segment max(20, 480 / 30) = 20
    CEngine* engine = env.engine();
    engine->Init(nullptr);
    struct Case {
        const char* name;
        std::vector<std::vector<Finger>> paths;  // per finger, its points in order
        bool straight;
        double angle;  // of the first path when straight
    };
    // Angles are radians with screen y growing downward, so the upward pair expects 3π/2, within
    // 0.05. The bent path turns by atan(17/47), about 20 degrees, after a 40 px segment. The
    // tremor points lie under 20 px from the start, below the minimum segment.
    const Case cases[] = {
        {"one finger right", {{{1, 100, 400}, {1, 150, 402}, {1, 200, 398}, {1, 300, 400}}},
         true, 0.0},
        {"two fingers up",
         {{{1, 100, 600}, {1, 100, 500}, {1, 101, 400}},
          {{2, 200, 600}, {2, 200, 500}, {2, 199, 400}}},
         true, 3 * M_PI / 2},
        {"bends by 20 degrees after 40 pixels",
         {{{1, 100, 400}, {1, 140, 400}, {1, 187, 417}, {1, 234, 434}, {1, 281, 451},
           {1, 328, 468}}},
         false, 0},
        {"tremors below the segment are ignored",
         {{{1, 100, 400}, {1, 110, 410}, {1, 115, 392}, {1, 200, 400}, {1, 300, 400}}},
         true, 0.0},
        {"one straight, one bent",
         {{{1, 100, 400}, {1, 200, 400}, {1, 300, 400}},
          {{2, 100, 600}, {2, 200, 600}, {2, 200, 700}}},
         false, 0},
    };
    for (const Case& c : cases) {
        CTouchRound round(engine);
        // Fingers go down one after the other, then every path is walked in
        // step, then all fingers are lifted.
        std::vector<Finger> down;
        // Each press set puts the newest finger at index 0, then those already down in the order
        // they went down.
        for (const std::vector<Finger>& path : c.paths) {
            down.push_back(path[0]);
            MemPtr<TouchSet> set(TouchSet_Create(5, static_cast<int64_t>(down.size())));
            TouchSet_SetPoint(set.get(), 0, path[0].id, path[0].x, path[0].y);
            for (size_t i = 0; i + 1 < down.size(); ++i) {
                TouchSet_SetPoint(set.get(), static_cast<int64_t>(i + 1), down[i].id, down[i].x,
                                  down[i].y);
            }
            round.OnTouch(set.get());
        }
        // Steps follow the first path's length, so every path in a case has the same number of
        // points.
        size_t steps = c.paths[0].size();
        for (size_t step = 1; step < steps; ++step) {
            MemPtr<TouchSet> set(TouchSet_Create(7, static_cast<int64_t>(c.paths.size())));
            for (size_t f = 0; f < c.paths.size(); ++f) {
                const Finger& p = c.paths[f][step];
                TouchSet_SetPoint(set.get(), static_cast<int64_t>(f), p.id, p.x, p.y);
            }
            round.OnTouch(set.get());
        }
        // Fingers lift one per kind 6 set at their last point, and the answer is read only after
        // all have lifted.
        for (const std::vector<Finger>& path : c.paths) {
            const Finger& last = path.back();
            round.OnTouch(Set(6, {{last.id, last.x, last.y}}).get());
        }
        const CTouchBaseline* baseline = round.GetStraightSwipes();
        EXPECT_EQ(baseline != nullptr, c.straight) << c.name;
        if (!baseline || !c.straight) continue;
        // One baseline is expected per finger.
        EXPECT_EQ(round.BaselineCount(), static_cast<int64_t>(c.paths.size())) << c.name;
        EXPECT_NEAR(baseline->m_angle[0], c.angle, 0.05) << c.name;
        // Asked again without a new event: the same answer.
        EXPECT_EQ(round.GetStraightSwipes(), baseline) << c.name;
    }
}

// Eleven fingers go down one at a time. With ten tracks, the eleventh finger's point is appended
// to the tenth track (finger 9) and the count stays 10.
TEST(TouchRound, AnEleventhFingerSharesTheTenthTrack) {
    EngineEnv env;
    CTouchRound round(env.engine());
    for (int id = 0; id < 11; ++id) {
        round.OnTouch(Set(5, {{id, 10 + id * 40, 100}}).get());
    }
    EXPECT_EQ(round.CurrentSet()->count, 10);
    EXPECT_EQ(round.LargestCount(), 10);
    EXPECT_EQ(round.Track(9).m_fingerId, 9);
    EXPECT_EQ(round.Track(9).GetSize(), 2);  // finger 9's point and finger 10's
    EXPECT_EQ(round.Track(9).PointAt(1)->x, 10 + 10 * 40);
}

TEST(TouchGesture, MultiTouchReachesThePageAndTheGestureEndsWithTheLastFinger) {
    EngineEnv env;
    RecordingElements elements;
    CEngine* engine = env.engine();
    engine->Init(nullptr);
    engine->m_pageRoot = RecordingElements::Element(1);
    engine->OnMultiTouch(Set(5, {{1, 100, 100}}).get());
    engine->OnMultiTouch(Set(7, {{1, 100, 101}}).get());  // within tolerance: nothing
    engine->OnMultiTouch(Set(7, {{1, 100, 200}}).get());
    EXPECT_TRUE(elements.Of("Gesture").empty());
    // Three TouchEvent calls reach the page: the press, the 100 px move and the lift; the 1 px
    // move is dropped. The single Gesture call comes only with the last finger's lift.
    engine->OnMultiTouch(Set(6, {{1, 100, 300}}).get());
    std::vector<ElementCall> touches = elements.Of("TouchEvent");
    ASSERT_EQ(touches.size(), 3u);
    EXPECT_EQ(touches[0].values, (std::vector<int64_t>{5, 1, 1, 1, 100, 100}));
    EXPECT_EQ(touches[2].values, (std::vector<int64_t>{6, 1, 1, 1, 100, 300}));
    EXPECT_EQ(elements.Of("Gesture").size(), 1u);
}

TEST(TouchGesture, ElementsReadTheStraightStrokesOfTheLastGesture) {
    EngineEnv env;
    CEngine* engine = env.engine();
    engine->Init(nullptr);
    SpriteSwipe swipes[kSpriteMaxSwipes];
    EXPECT_EQ(SpriteGestures_GetStraightSwipes(engine, swipes, kSpriteMaxSwipes), 0);  // no gesture
    engine->OnMultiTouch(Set(5, {{1, 100, 400}}).get());
    engine->OnMultiTouch(Set(7, {{1, 200, 402}}).get());
    engine->OnMultiTouch(Set(6, {{1, 300, 400}}).get());
    // The stroke is reported by its first and last points, (100, 400) to (300, 400); the 2 px rise
    // at x 200 still leaves it straight.
    ASSERT_EQ(SpriteGestures_GetStraightSwipes(engine, swipes, kSpriteMaxSwipes), 1);
    EXPECT_EQ(swipes[0].startX, 100);
    EXPECT_EQ(swipes[0].startY, 400);
    EXPECT_EQ(swipes[0].endX, 300);
    EXPECT_EQ(swipes[0].endY, 400);
}
