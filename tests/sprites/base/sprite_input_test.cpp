// Pointer routing through the tree, the capture chain, multi-touch and
// swipe handlers, the per-frame tick walk and the touch slop, driven by
// injected events and a recording script host.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "graphics/core/engine_state.h"
#include "platform/base/mem.h"
#include "platform/containers/touch_set.h"
#include "sprites/base/base_sprite.h"
#include "sprites/base/sprite_gestures.h"
#include "sprites/services/sprite_services.h"
#include "support/fake_clock.h"
#include "support/fake_sprite_script.h"

namespace {

using testsupport::FakeSpriteScript;

// Logs the capture and tick operations it receives.
class CLogSprite : public CBaseSprite {
public:
    // The log vector is borrowed, not owned: every sprite of a test appends to the fixture's one
    // log, so the order of entries across sprites is what the tests compare.
    CLogSprite(CEngineState* engine, const char* name, std::vector<std::string>* log)
        : CBaseSprite(engine), log(log) {
        // The tick test names handlers on these sprites (aTick, pageTick), so the slots are
        // allocated here, before any SetHandlerName call.
        AllocHandlerSlots();
        // The name key feeds m_name->text, which both overrides print; without it the log lines
        // would have no owner.
        SetNameKey(name);
    }
    // The new holder is passed in; ReleaseCapture passes none, which is why a release logs "right
    // lost to none", while a takeover logs the new holder's name.
    void OnCaptureLost(CBaseSprite* holder) override {
        log->push_back(std::string(m_name->text) + " lost to " +
                       (holder && holder->m_name ? holder->m_name->text : "none"));
    }
    // The entry is logged before the base tick runs, so the log shows an element ahead of its
    // children, e.g. "page tick 77" before "a tick 77".
    void OnTick(uint32_t now) override {
        log->push_back(std::string(m_name->text) + " tick " + std::to_string(now));
        CBaseSprite::OnTick(now);
    }
    // Points at the fixture's log, or at whatever vector the sprite was built with.
    std::vector<std::string>* log;
};

// Routes injected pointer, touch and gesture events into a tree under one root, with the fake
// script recording each handler call as "function x,y".
class InputTest : public ::testing::Test {
protected:
    InputTest() {
        // The screen's short side sets the default touch slop: 640 / 30 gives 21 in integer
        // division.
        state.m_screenRect = CanvasRect{0, 0, 640, 1136};
        root->SetNameKey("root");
        root->SetRect(0, 0, 640, 1136);
        // Only the root gets the script host; children added below it still show up in script,
        // while a sprite outside this tree records nothing.
        root->m_script = script.host();
    }

    // A child at the rectangle, hit-tested (not a mushroom), with handlers
    // named after it for the pointer events.
    CBaseSprite* Child(CBaseSprite* parent, const char* name, CanvasRect r) {
        // AddChild hands back the child it was given, so the new sprite can be set up through that
        // pointer.
        CBaseSprite* c = parent->AddChild(CBaseSprite::Create(&state));
        c->SetNameKey(name);
        c->SetRect(r.x, r.y, r.w, r.h);
        // Clearing the mushroom flag makes the child hit-test against its rectangle; a mushroom
        // takes every point, wherever it lies.
        c->m_flags &= ~kSpriteFlagMushroom;
        const std::string n = name;
        // Handler names carry the element's name, so a recorded line such as "b.down 10,20" tells
        // both who heard the event and in what coordinates.
        c->SetHandlerName(kHandlerOnMouseDown, (n + ".down").c_str());
        c->SetHandlerName(kHandlerOnMouseUp, (n + ".up").c_str());
        c->SetHandlerName(kHandlerOnMouseMove, (n + ".move").c_str());
        c->SetHandlerName(kHandlerOnMouseLongPress, (n + ".long").c_str());
        return c;
    }
    // No rectangle and no handlers: used where only the tree shape matters, as in the capture and
    // tick tests.
    CLogSprite* LogChild(CBaseSprite* parent, const char* name) {
        auto* c = new CLogSprite(&state, name, &log);
        parent->AddChild(c);
        return c;
    }
    // Declared before root, because root's initializer takes &state; in reverse order of
    // destruction root goes first, while state and script still exist.
    CEngineState state;
    FakeSpriteScript script;
    std::unique_ptr<CBaseSprite> root{CBaseSprite::Create(&state)};
    std::vector<std::string> log;
};

using Strings = std::vector<std::string>;

// ---- Pointer routing ----

TEST_F(InputTest, TheTopmostChildUnderThePointGoesFirstThenTheOneBelow) {
    // a covers 0 to 100 and b covers 50 to 150, so the point (60,70) lies in both; b, added later,
    // is on top.
    Child(root.get(), "a", {0, 0, 100, 100});
    Child(root.get(), "b", {50, 50, 100, 100});
    // b gets (60-50, 70-50) = (10,20); with no result set, the fake answers 1, which counts as
    // consumed.
    EXPECT_EQ(root->OnMouseDown(60, 70), 1);
    EXPECT_EQ(script.Lines(), (Strings{"b.down 10,20"}));

    // The later child declines: the earlier one gets the same point in its
    // own coordinates, and the root's own handler is not reached.
    script.calls.clear();
    // With b answering 0, the walk goes on to a, which sits at the origin and so gets the point
    // unchanged.
    script.SetResult("b.down", 0);
    root->SetHandlerName(kHandlerOnMouseDown, "root.down");
    // a consumes it, so root.down, set just above, never runs.
    EXPECT_EQ(root->OnMouseDown(60, 70), 1);
    EXPECT_EQ(script.Lines(), (Strings{"b.down 10,20", "a.down 60,70"}));

    // Outside both children only the root's handler hears it.
    script.calls.clear();
    // The root has no move handler and no child lies under (300,300), so nobody takes the move.
    EXPECT_EQ(root->OnMouseMove(300, 300), 0);
    // The root's own handler gets its own coordinates, here the same as the screen's.
    root->OnMouseDown(300, 300);
    EXPECT_EQ(script.Lines(), (Strings{"root.down 300,300"}));
}

// Neither child contains (5,5) by rectangle alone; only the flags decide who hears it.
TEST_F(InputTest, MushroomsTakeEveryPointAndDisabledChildrenNone) {
    // far is a mushroom 95 pixels away, yet it gets the point in its own coordinates: 5-100 = -95.
    CBaseSprite* far = Child(root.get(), "far", {100, 100, 10, 10});
    far->m_flags |= kSpriteFlagMushroom;
    CBaseSprite* off = Child(root.get(), "off", {0, 0, 50, 50});
    off->m_flags |= kSpriteFlagMushroom;
    // off contains the point and is a mushroom, but being disabled it is skipped.
    off->m_flags &= ~kSpriteFlagEnable;
    script.SetResult("far.long", 0);
    // far.long answers 0 and the root has no long-press handler, so the event ends unconsumed.
    EXPECT_EQ(root->OnMouseLongPress(5, 5), 0);
    EXPECT_EQ(script.Lines(), (Strings{"far.long -95,-95"}));
}

// knob sits at 100+10 = 110 on both axes, and cover, added last, lies over everything.
TEST_F(InputTest, ACapturedChildGetsEveryEventEvenOutsideItself) {
    // Capture skips the cover and the normal hit test: (5,5) becomes (-105,-105) and (400,400)
    // becomes (290,290) for the knob.
    CBaseSprite* panel = Child(root.get(), "panel", {100, 100, 200, 200});
    CBaseSprite* knob = Child(panel, "knob", {10, 10, 20, 20});
    Child(root.get(), "cover", {0, 0, 640, 1136});
    CBaseSprite::SetCapture(knob);
    script.SetResult("knob.down", 0);
    // Far outside the knob and under the cover: still only the knob, and
    // its refusal is the answer.
    EXPECT_EQ(root->OnMouseDown(5, 5), 0);
    // The knob's up handler has no result set, so the fake's 1 comes back.
    EXPECT_EQ(root->OnMouseUp(400, 400), 1);
    EXPECT_EQ(script.Lines(), (Strings{"knob.down -105,-105", "knob.up 290,290"}));
}

// field lies in group, and both start at or inside the origin, so (20,20) is (10,10) for field and
// (20,20) for group.
TEST_F(InputTest, AnUnconsumedReleaseFocusesAnAutofocusElement) {
    CBaseSprite* group = Child(root.get(), "group", {0, 0, 300, 300});
    CBaseSprite* field = Child(group, "field", {10, 10, 50, 50});
    CBaseSprite* other = Child(root.get(), "other", {400, 400, 10, 10});
    // Only field is marked; group, though it is also under the point, is not focused.
    field->SetProperty("autofocus", "true", 0);
    for (CBaseSprite* e : {root.get(), group, field, other}) {
        const std::string n = e->m_name->text;
        e->SetHandlerName(kHandlerOnSetFocus, (n + ".set").c_str());
        e->SetHandlerName(kHandlerOnLostFocus, (n + ".lost").c_str());
    }
    // other holds the focus first, so the move must tell other and root that they lost it.
    CBaseSprite::SetFocus(other);
    script.calls.clear();
    // Both field and group decline the release, which is what leaves it unconsumed.
    script.SetResult("field.up", 0);
    script.SetResult("group.up", 0);

    // The root has no up handler, so after both declines the answer is 0.
    EXPECT_EQ(root->OnMouseUp(20, 20), 0);
    EXPECT_EQ(root->m_focus, field);
    EXPECT_EQ(CBaseSprite::HasFocus(field), 1);
    // The focus moves between field's handler and group's: field.up, then the loss and gain calls,
    // and only then group.up.
    EXPECT_EQ(script.Lines(),
              (Strings{"field.up 10,10", "other.lost 0,0", "root.lost 0,0", "field.set 0,0",
                       "group.set 0,0", "root.set 0,0", "group.up 20,20"}));

    // A consumed release focuses nothing.
    CBaseSprite::SetFocus(other);
    // Once field consumes the release, no autofocus happens and other keeps the focus.
    script.SetResult("field.up", 1);
    root->OnMouseUp(20, 20);
    EXPECT_EQ(root->m_focus, other);
}

// ---- Capture chain ----

TEST_F(InputTest, SetCaptureMovesTheChainAndTellsTheOldHolders) {
    // Two branches under the root, each with a child, so the capture can move between subtrees.
    CLogSprite* left = LogChild(root.get(), "left");
    CLogSprite* leftKnob = LogChild(left, "leftKnob");
    CLogSprite* right = LogChild(root.get(), "right");
    CLogSprite* rightKnob = LogChild(right, "rightKnob");

    // In the calls of this test, the returned element is where the old and new chains meet: root
    // when nothing held it, root between branches, right when moving up its own chain.
    EXPECT_EQ(CBaseSprite::SetCapture(leftKnob), root.get());
    // Each ancestor links one step down toward the holder; the chain is root→left→leftKnob.
    EXPECT_EQ(root->m_capturedChild, left);
    EXPECT_EQ(left->m_capturedChild, leftKnob);
    // The tail is found by following those links from the root to their end.
    EXPECT_EQ(CBaseSprite::GetTailCaptureSprite(root.get()), leftKnob);
    EXPECT_EQ(CBaseSprite::IsTailCapture(leftKnob), 1);
    EXPECT_EQ(CBaseSprite::IsTailCapture(left), 0);
    // Nothing held the capture before, so nobody is told of a loss.
    EXPECT_TRUE(log.empty());

    // The old holders below the common ancestor let go, deepest first.
    EXPECT_EQ(CBaseSprite::SetCapture(rightKnob), root.get());
    // Only the left links are cut, deepest first; root's link is simply redirected to right.
    EXPECT_EQ(log, (Strings{"leftKnob lost to rightKnob", "left lost to rightKnob"}));
    EXPECT_EQ(left->m_capturedChild, nullptr);
    EXPECT_EQ(root->m_capturedChild, right);

    // Taking the capture up the same chain only cuts below the new holder.
    log.clear();
    // right is already on the chain, so only its link to rightKnob is cut.
    EXPECT_EQ(CBaseSprite::SetCapture(right), right);
    EXPECT_EQ(log, (Strings{"rightKnob lost to right"}));
    EXPECT_EQ(CBaseSprite::GetTailCaptureSprite(root.get()), right);

    log.clear();
    // The release clears the links that lead to right, from right up to the root.
    CBaseSprite::ReleaseCapture(right);
    EXPECT_EQ(log, (Strings{"right lost to none"}));
    EXPECT_EQ(root->m_capturedChild, nullptr);
    EXPECT_EQ(CBaseSprite::GetTailCaptureSprite(root.get()), nullptr);
}

// An element gives back only the links that lead to it: one passed over
// by a newer holder leaves that holder's chain whole, and a release from
// below a cut stops where the links name another child.
TEST_F(InputTest, ReleasingGivesBackOnlyTheCaptureTheElementHolds) {
    CLogSprite* left = LogChild(root.get(), "left");
    CLogSprite* leftKnob = LogChild(left, "leftKnob");
    CLogSprite* right = LogChild(root.get(), "right");
    CLogSprite* rightKnob = LogChild(right, "rightKnob");

    // After these two calls the chain is root→right→rightKnob; left's link has been cut.
    CBaseSprite::SetCapture(leftKnob);
    CBaseSprite::SetCapture(rightKnob);
    log.clear();
    // No link leads to leftKnob or left any more, so both releases change nothing and log nothing.
    CBaseSprite::ReleaseCapture(leftKnob);
    CBaseSprite::ReleaseCapture(left);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(CBaseSprite::GetTailCaptureSprite(root.get()), rightKnob)
        << "the holder keeps the pointer";

    // right lets go above its knob, leaving the knob's own link; then the
    // capture goes left. The knob's late release clears only that link.
    CBaseSprite::ReleaseCapture(right);
    // right's release cut root's link but left right's own link to its knob standing.
    EXPECT_EQ(right->m_capturedChild, rightKnob);
    // The root now links to left, so right's leftover link leads nowhere from the root.
    CBaseSprite::SetCapture(leftKnob);
    log.clear();
    // Walking up from the knob clears right's link and logs both, then stops at the root, whose
    // link names left.
    CBaseSprite::ReleaseCapture(rightKnob);
    EXPECT_EQ(log, (Strings{"rightKnob lost to none", "right lost to none"}));
    EXPECT_EQ(right->m_capturedChild, nullptr);
    EXPECT_EQ(root->m_capturedChild, left);
    EXPECT_EQ(CBaseSprite::GetTailCaptureSprite(root.get()), leftKnob);
}

// Removing the holder from the tree also removes the capture links that led to it.
TEST_F(InputTest, RemovingTheHolderCutsTheChain) {
    CBaseSprite* panel = Child(root.get(), "panel", {0, 0, 10, 10});
    CBaseSprite::SetCapture(panel);
    root->RemoveChild(panel);
    // The removed panel is no longer deleted by the root, so the test takes ownership.
    std::unique_ptr<CBaseSprite> owned(panel);
    EXPECT_EQ(CBaseSprite::GetTailCaptureSprite(root.get()), nullptr);
    root->SetHandlerName(kHandlerOnMouseDown, "root.down");
    // With the chain cut, the event goes through normal routing to the root's handler.
    root->OnMouseDown(1, 1);
    EXPECT_EQ(script.Lines(), (Strings{"root.down 1,1"}));
}

// ---- Touch slop ----

TEST_F(InputTest, TouchSlopIsAThirtiethOfTheShortSideAtLeastTheTolerance) {
    CBaseSprite* e = Child(root.get(), "e", {0, 0, 10, 10});
    // 640 / 30 = 21, on both axes.
    EXPECT_EQ(e->GetTouchSlop(), 21);
    EXPECT_EQ(e->GetTouchSlopX(), 21);
    // One value sets both axes: 30 is above 21, so it is used.
    e->SetProperty("critical-section", "30", 0);
    EXPECT_EQ(e->GetTouchSlopX(), 30);
    EXPECT_EQ(e->GetTouchSlopY(), 30);
    // Two values set x and y apart: 5 falls below the screen's 21 and is raised to it, while 40
    // stays.
    e->SetProperty("critical-section", "5,40", 0);
    EXPECT_EQ(e->GetTouchSlopX(), 21);
    EXPECT_EQ(e->GetTouchSlopY(), 40);
    // A turned screen has the same short side; no engine, no slop.
    state.m_screenRect = CanvasRect{0, 0, 1136, 640};
    // The short side is still 640 when the screen is turned, so the slop is still 21.
    EXPECT_EQ(e->GetTouchSlop(), 21);
    // A sprite made without an engine has no screen to measure, so its slop is 0.
    std::unique_ptr<CBaseSprite> loose(CBaseSprite::Create(nullptr));
    EXPECT_EQ(loose->GetTouchSlop(), 0);
}

// ---- Multi-touch ----

struct TouchCase {
    const char* label;
    // 5 is a press, 6 a release, 7 a move and 0 a cancel, judging by the cases below.
    int64_t kind;
    // Set into the touch set's reserved field; the three-finger cases give it the id of the finger
    // that changed.
    int64_t reserved;
    std::vector<TouchPoint> points;  // screen coordinates
    // Points are given as x, y, id.
    const char* expected;            // "function x1,y1,x2,y2", or "" for no call
};

class DualTouchTest : public InputTest, public ::testing::WithParamInterface<TouchCase> {};

TEST_P(DualTouchTest, SelectsTheHandlerAndOrdersThePointsByTouchId) {
    const TouchCase& tc = GetParam();
    // pad sits at (100,200), so (150,250) becomes (50,50) in its coordinates.
    CBaseSprite* pad = Child(root.get(), "pad", {100, 200, 300, 300});
    pad->SetHandlerName(kHandlerOnDualDown, "dualDown");
    pad->SetHandlerName(kHandlerOnDualUp, "dualUp");
    pad->SetHandlerName(kHandlerOnDualMove, "dualMove");
    // MemPtr frees the set at the end of the test.
    MemPtr<TouchSet> set(TouchSet_Create(tc.kind, static_cast<int64_t>(tc.points.size())));
    set->reserved = tc.reserved;
    for (size_t i = 0; i < tc.points.size(); ++i)
        TouchSet_SetPoint(set.get(), static_cast<int64_t>(i), tc.points[i].id, tc.points[i].x,
                          tc.points[i].y);
    pad->OnTouchEvent(set.get());
    // An empty expected string means the pad must make no call at all.
    const Strings expected = tc.expected[0] ? Strings{tc.expected} : Strings{};
    EXPECT_EQ(script.Lines(), expected) << tc.label;
}

// Dual handlers get the points with the lower id first: in the first case id 1 at (10,10) precedes
// id 4. A third finger pressing ends the pair with dualUp; a third finger lifting (id 5) restarts
// the other two with dualDown. Cancels, one finger and three moving make no call.
INSTANTIATE_TEST_SUITE_P(
    Sets, DualTouchTest,
    ::testing::Values(
        TouchCase{"two down, higher id first in the set",
                  5,
                  0,
                  {{150, 250, 4}, {110, 210, 1}},
                  "dualDown 10,10,50,50"},
        TouchCase{"two moving", 7, 0, {{110, 210, 0}, {120, 220, 3}}, "dualMove 10,10,20,20"},
        TouchCase{"two up", 6, 0, {{110, 210, 2}, {120, 220, 2}}, "dualUp 20,20,10,10"},
        TouchCase{"a third finger down",
                  5,
                  9,
                  {{110, 210, 1}, {120, 220, 0}, {130, 230, 9}},
                  "dualUp 20,20,10,10"},
        TouchCase{"the third finger up keeps the other two",
                  6,
                  5,
                  {{110, 210, 7}, {120, 220, 5}, {130, 230, 2}},
                  "dualDown 30,30,10,10"},
        TouchCase{"cancelled", 0, 0, {{110, 210, 0}, {120, 220, 1}}, ""},
        TouchCase{"one finger", 5, 0, {{110, 210, 0}}, ""},
        TouchCase{"three moving", 7, 0, {{110, 210, 0}, {120, 220, 1}, {130, 230, 2}}, ""}));

// pad is at 100+10 and 200+20, so (150,260) becomes (40,40) and (111,221) becomes (1,1).
TEST_F(InputTest, TheTouchHandlerGetsTheWholeSetInElementCoordinates) {
    CBaseSprite* panel = Child(root.get(), "panel", {100, 200, 300, 300});
    CBaseSprite* pad = Child(panel, "pad", {10, 20, 100, 100});
    pad->SetHandlerName(kHandlerOnTouchEvent, "touch");
    pad->SetHandlerName(kHandlerOnDualDown, "dualDown");
    script.SetResult("touch", 7);
    MemPtr<TouchSet> set(TouchSet_Create(5, 2));
    TouchSet_SetPoint(set.get(), 0, 3, 150, 260);
    TouchSet_SetPoint(set.get(), 1, 1, 111, 221);
    // The touch handler takes the set instead of the dual handlers, and its answer comes back as
    // is.
    EXPECT_EQ(pad->OnTouchEvent(set.get()), 7);
    ASSERT_EQ(script.calls.size(), 1u);
    EXPECT_EQ(script.calls[0].function, "touch");
    // Kind 5, reserved 0, count 2, then x, y and id for each point in set order, not sorted by id.
    EXPECT_EQ(script.calls[0].values, (std::vector<int64_t>{5, 0, 2, 40, 40, 3, 1, 1, 1}));
    // The caller's set is untouched.
    EXPECT_EQ(set->Points()[0].x, 150);
}

TEST_F(InputTest, ACapturedChildTakesTouchesFirstAndElementsOffAPageCallNothing) {
    CBaseSprite* pad = Child(root.get(), "pad", {0, 0, 100, 100});
    pad->SetHandlerName(kHandlerOnTouchEvent, "padTouch");
    root->SetHandlerName(kHandlerOnTouchEvent, "rootTouch");
    CBaseSprite::SetCapture(pad);
    MemPtr<TouchSet> set(TouchSet_Create(7, 1));
    // The captured pad takes the set first and, answering 1, keeps it from the root.
    EXPECT_EQ(root->OnTouchEvent(set.get()), 1);
    script.SetResult("padTouch", 0);
    // When the pad declines, the root's own handler runs; the set's single point is all zeros.
    EXPECT_EQ(root->OnTouchEvent(set.get()), 1);
    EXPECT_EQ(script.Lines(),
              (Strings{"padTouch 7,0,1,0,0,0", "padTouch 7,0,1,0,0,0", "rootTouch 7,0,1,0,0,0"}));

    std::unique_ptr<CBaseSprite> loose(CBaseSprite::Create(&state));
    loose->SetHandlerName(kHandlerOnTouchEvent, "looseTouch");
    // A sprite outside the tree calls nothing and answers 0, so the count stays at 3.
    EXPECT_EQ(loose->OnTouchEvent(set.get()), 0);
    EXPECT_EQ(script.calls.size(), 3u);
}

// ---- Swipes ----

std::vector<SpriteSwipe> g_swipes;
// The count the fake source reports; -1 stands for a source that finds no strokes.
int64_t g_swipeAnswer = -1;

// Copies at most capacity strokes but reports g_swipeAnswer regardless of how many it copied.
int64_t TestSwipes(CEngineState*, SpriteSwipe* out, int64_t capacity) {
    for (size_t i = 0; i < g_swipes.size() && static_cast<int64_t>(i) < capacity; ++i)
        out[i] = g_swipes[i];
    return g_swipeAnswer;
}

class SwipeTest : public InputTest {
protected:
    // Installs the fake source and keeps the old one, which the destructor puts back.
    SwipeTest() { previous = SpriteGestures_SetSwipeSource(TestSwipes); }
    ~SwipeTest() override { SpriteGestures_SetSwipeSource(previous); }
    void Strokes(std::vector<SpriteSwipe> swipes) {
        g_swipes = std::move(swipes);
        // Reports exactly as many strokes as were given.
        g_swipeAnswer = static_cast<int64_t>(g_swipes.size());
    }
    SpriteSwipeSource previous;
};

// A stroke is start x, start y, end x, end y; (10,10) to (200,40) runs mostly rightwards.
TEST_F(SwipeTest, OneFingerSwipesCallTheSingleHandlerWithItsName) {
    root->SetHandlerName(kHandlerOnGestureSingleRight, "right");
    Strokes({{10, 10, 200, 40}});
    EXPECT_EQ(root->OnGesture(), 1);
    ASSERT_EQ(script.calls.size(), 1u);
    // The handler is called with its event name as text, not with the function name "right".
    EXPECT_EQ(script.calls[0].form, "IntString");
    EXPECT_EQ(script.calls[0].texts, (Strings{"OnGestureSingleRight"}));

    // Leftwards (no handler), diagonal, two fingers or no straight strokes:
    // nothing.
    script.calls.clear();
    // Leftwards, with only a right handler set, is ignored.
    Strokes({{200, 10, 10, 40}});
    EXPECT_EQ(root->OnGesture(), 0);
    // A stroke as wide as it is tall is not taken as a swipe.
    Strokes({{10, 10, 60, 60}});
    EXPECT_EQ(root->OnGesture(), 0);
    // Two fingers call only double handlers, and none is set here.
    Strokes({{10, 10, 200, 10}, {10, 50, 200, 50}});
    EXPECT_EQ(root->OnGesture(), 0);
    // A negative count means no strokes.
    g_swipeAnswer = -1;
    EXPECT_EQ(root->OnGesture(), 0);
    EXPECT_TRUE(script.calls.empty());
}

TEST_F(SwipeTest, TwoFingersMustAgreeForTheDoubleHandlers) {
    root->SetHandlerName(kHandlerOnGestureDoubleLeft, "dleft");
    root->SetHandlerName(kHandlerOnGestureSingleLeft, "sleft");
    script.SetResult("dleft", 5);
    // Both strokes run leftwards, so dleft runs and its answer 5 is returned.
    Strokes({{300, 10, 100, 20}, {300, 80, 90, 60}});
    EXPECT_EQ(root->OnGesture(), 5);
    // The fingers disagree, so neither the double nor the single handler runs.
    Strokes({{300, 10, 100, 20}, {100, 80, 300, 60}});
    EXPECT_EQ(root->OnGesture(), 0);
    // One finger calls the single handler; the fake's default answer 1 comes back.
    Strokes({{300, 10, 100, 20}});
    EXPECT_EQ(root->OnGesture(), 1);
    EXPECT_EQ(script.Lines(), (Strings{"dleft", "sleft"}));
}

TEST_F(SwipeTest, WithoutASourceThereAreNoSwipes) {
    // With no source there are no strokes and so no calls.
    SpriteGestures_SetSwipeSource(nullptr);
    root->SetHandlerName(kHandlerOnGestureSingleRight, "right");
    EXPECT_EQ(root->OnGesture(), 0);
    EXPECT_TRUE(script.calls.empty());
}

// ---- Tick ----

std::vector<uint32_t> g_controllerTicks;

TEST_F(InputTest, TheTickWalksActiveChildrenThenTheHandler) {
    SpriteServices services{};
    // The lambda captures nothing, so it can be used as a plain function pointer; it records into
    // the global instead.
    services.tickActCtrl = [](CSpriteActCtrl*, uint32_t now) { g_controllerTicks.push_back(now); };
    SpriteServices_Set(&services);
    g_controllerTicks.clear();
    // The page is not under the root, so it gets its own script host below.
    auto* page = new CLogSprite(&state, "page", &log);
    std::unique_ptr<CBaseSprite> owned(page);
    page->m_script = script.host();
    page->SetHandlerName(kHandlerOnTick, "pageTick");
    CLogSprite* a = LogChild(page, "a");
    CLogSprite* sleeping = LogChild(page, "sleeping");
    CLogSprite* b = LogChild(page, "b");
    LogChild(b, "b1");
    // An inactive child is skipped, and nothing of it appears in the log.
    sleeping->SetProperty("active", "false", 0);
    a->SetHandlerName(kHandlerOnTick, "aTick");
    // The page's controller, as an element finds it by looking it up.
    int controller = 0;
    // The controller is only an address handed to the hook; the hook above never reads through it.
    page->m_actCtrl = reinterpret_cast<CSpriteActCtrl*>(&controller);

    // Children tick depth-first after the page logs; the script shows aTick before pageTick, and
    // the controller hook runs once.
    page->OnTick(77);
    EXPECT_EQ(log, (Strings{"page tick 77", "a tick 77", "b tick 77", "b1 tick 77"}));
    EXPECT_EQ(script.Lines(), (Strings{"aTick", "pageTick"}));
    EXPECT_EQ(g_controllerTicks, (std::vector<uint32_t>{77}));
    // Clearing the controller and the services keeps the hook from reaching later tests.
    page->m_actCtrl = nullptr;
    SpriteServices_Set(nullptr);
}

}  // namespace
