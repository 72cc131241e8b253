/*
 * Tests the engine state's starting values, how InvalidateRect joins rectangles into the dirty
 * rectangle (holding edges at the 64-bit limits instead of wrapping), the repaint flags, the live
 * sprite set, the singleton with a replaceable factory, and render-mode switching through a canvas
 * device. Each fixture test starts from a fresh state with a 240 x 320 screen rectangle.
 */
#include "graphics/core/engine_state.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "graphics/canvas/canvas.h"
#include "graphics/device/gfx_device.h"

namespace {

constexpr int64_t kMax = INT64_MAX;
constexpr int64_t kMin = INT64_MIN;

// Builds a CanvasRect in x, y, width, height order.
CanvasRect R(int64_t x, int64_t y, int64_t w, int64_t h) {
    return CanvasRect{x, y, w, h};
}

class EngineStateTest : public ::testing::Test {
protected:
    // The screen rectangle must be set, because an all-zero rectangle given to InvalidateRect
    // marks the whole screen.
    void SetUp() override { state.m_screenRect = R(0, 0, 240, 320); }
    CEngineState state;
};

TEST_F(EngineStateTest, StartsZeroedWithKeyNavigationOnAndAnEmptyLiveSet) {
    EXPECT_EQ(state.m_keyNavMode, 1);
    EXPECT_EQ(state.m_paintFlags, 0u);
    EXPECT_EQ(state.m_dirtyRect, R(0, 0, 0, 0));
    EXPECT_EQ(state.m_pageRoot, nullptr);
    EXPECT_EQ(state.m_canvas, nullptr);
    EXPECT_EQ(state.m_effectType, 0);
    EXPECT_EQ(state.m_levelTables[2][255], 0);
    ASSERT_NE(state.m_liveSprites, nullptr);
}

// Worked case: (10,10,20,20) then (50,0,10,5) gives left 10, top 0, right max(30,60) = 60 and
// bottom max(30,5) = 30, so the dirty rectangle is (10,0,50,30). With the screen: (-10,300,30,40)
// joined with (0,0,240,320) gives (-10,0,250,340). A zero width and height marks the whole screen
// wherever it is placed.
TEST_F(EngineStateTest, InvalidateRectFollowsTheUnionRules) {
    struct Step {
        CanvasRect r;
        CanvasRect dirtyAfter;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"two rectangles join as a bounding box",
         {{R(10, 10, 20, 20), R(10, 10, 20, 20)}, {R(50, 0, 10, 5), R(10, 0, 50, 30)}}},
        {"all zero marks the whole screen", {{R(0, 0, 0, 0), R(0, 0, 240, 320)}}},
        {"whole screen joins an existing rectangle",
         {{R(-10, 300, 30, 40), R(-10, 300, 30, 40)}, {R(7, 7, 0, 0), R(-10, 0, 250, 340)}}},
        {"a width alone becomes the dirty rectangle when it is empty",
         {{R(5, 5, 10, 0), R(5, 5, 10, 0)}}},
        {"a width alone leaves a non-empty dirty rectangle",
         {{R(1, 2, 3, 4), R(1, 2, 3, 4)}, {R(100, 100, 10, 0), R(1, 2, 3, 4)}}},
        {"a rectangle replaces an empty one with only a width",
         {{R(5, 5, 10, 0), R(5, 5, 10, 0)}, {R(50, 60, 2, 2), R(50, 60, 2, 2)}}},
        // Edges past the 64-bit limits are held there instead of wrapping.
        {"far right and bottom edges saturate",
         {{R(kMax - 10, kMax - 10, 100, 100), R(kMax - 10, kMax - 10, 100, 100)},
          {R(0, 0, 10, 10), R(0, 0, kMax, kMax)}}},
        {"a union spanning both limits saturates its size",
         {{R(kMin, kMin, 10, 10), R(kMin, kMin, 10, 10)},
          {R(kMax - 5, kMax - 5, 50, 50), R(kMin, kMin, kMax, kMax)}}},
        {"a negative size at the low limit saturates",
         {{R(1, 1, 1, 1), R(1, 1, 1, 1)}, {R(kMin + 3, 0, -10, 5), R(kMin + 3, 0, kMax, 5)}}},
    };
    for (const Case& c : cases) {
        // Each case gets its own state, so one case's dirty rectangle does not carry into the
        // next.
        CEngineState s;
        s.m_screenRect = R(0, 0, 240, 320);
        for (const Step& step : c.steps) {
            s.InvalidateRect(step.r);
            EXPECT_EQ(s.m_dirtyRect, step.dirtyAfter) << c.name;
            // Every call, whatever the rectangle, leaves the dirty flag set.
            EXPECT_EQ(s.m_paintFlags & kPaintDirty, kPaintDirty) << c.name;
        }
    }
}

TEST_F(EngineStateTest, FullRepaintSetsDirtyAndFullAndKeepsOtherFlags) {
    // The paused flag is set first to show that RequestFullRepaint adds its flags and does not
    // overwrite the others.
    state.m_paintFlags = kPaintPaused;
    state.RequestFullRepaint();
    EXPECT_EQ(state.m_paintFlags, kPaintPaused | kPaintDirty | kPaintFullRepaint);
}

TEST_F(EngineStateTest, LiveSetAddsRemovesAndAnswersMembership) {
    // Two distinct addresses act as sprite keys. Add returns 1 only for a pointer not yet in the
    // set, and Remove returns 1 only for one that is. A null pointer is never added and is never a
    // member.
    int a = 0, b = 0;
    auto* sa = reinterpret_cast<CBaseSprite*>(&a);
    auto* sb = reinterpret_cast<CBaseSprite*>(&b);
    EXPECT_FALSE(state.IsLiveSprite(sa));
    EXPECT_EQ(state.AddLiveSprite(sa), 1);
    EXPECT_EQ(state.AddLiveSprite(sa), 0);
    EXPECT_EQ(state.AddLiveSprite(sb), 1);
    EXPECT_TRUE(state.IsLiveSprite(sa));
    EXPECT_EQ(state.RemoveLiveSprite(sa), 1);
    EXPECT_EQ(state.RemoveLiveSprite(sa), 0);
    EXPECT_FALSE(state.IsLiveSprite(sa));
    EXPECT_TRUE(state.IsLiveSprite(sb));
    EXPECT_FALSE(state.IsLiveSprite(nullptr));
    EXPECT_EQ(state.AddLiveSprite(nullptr), 0);
}

// The marker lets the test tell a factory-made object from a plain one, and made counts how many
// times the factory ran.
struct Derived : CEngineState {
    static int made;
    int marker = 42;
};
int Derived::made = 0;

CEngineState* MakeDerived() {
    ++Derived::made;
    return new Derived();
}

TEST(EngineStateSingleton, FactoryDecidesWhatTheInstanceIs) {
    // The instance is destroyed first, so an instance left over from an earlier test does not
    // answer GetInstance.
    CEngineState::DestroyInstance();
    EXPECT_EQ(CEngineState::PeekInstance(), nullptr);
    CEngineState* plain = CEngineState::GetInstance();
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(CEngineState::GetInstance(), plain);
    EXPECT_EQ(dynamic_cast<Derived*>(plain), nullptr);
    CEngineState::DestroyInstance();

    // SetFactory returns the previous factory, which is restored at the end so later tests get
    // plain instances again.
    CEngineState::Factory previous = CEngineState::SetFactory(MakeDerived);
    EXPECT_EQ(previous, nullptr);
    CEngineState* made = CEngineState::GetInstance();
    ASSERT_NE(dynamic_cast<Derived*>(made), nullptr);
    EXPECT_EQ(static_cast<Derived*>(made)->marker, 42);
    EXPECT_EQ(CEngineState::GetInstance(), made);
    // GetInstance was called twice but the factory ran once: it runs only when no instance exists.
    EXPECT_EQ(Derived::made, 1);
    CEngineState::DestroyInstance();
    EXPECT_EQ(CEngineState::PeekInstance(), nullptr);
    CEngineState::SetFactory(previous);
}

}  // namespace

namespace {

TEST(EngineStateRenderMode, ChangesTheScreenDeviceOptionAndAsksForAFullRepaint) {
    CEngineState state;
    // With no canvas, SetRenderMode changes nothing. Once a canvas is set, a mode the device
    // already has sets no flags. A real change sets the device option and requests a full repaint.
    state.SetRenderMode(1);  // no canvas yet: nothing
    EXPECT_EQ(state.m_paintFlags, 0u);
    CCanvas canvas(&state);
    ASSERT_EQ(canvas.Create(8, 8, kDeviceModeSoftware), 1);
    state.m_canvas = &canvas;
    state.SetRenderMode(0);  // already opaque
    EXPECT_EQ(state.m_paintFlags, 0u);
    state.SetRenderMode(5);  // any non-zero value is transparent
    EXPECT_EQ(Device_GetOption(canvas.GetDevice()), 1);
    EXPECT_EQ(state.m_paintFlags, kPaintDirty | kPaintFullRepaint);
    state.m_paintFlags = 0;
    state.SetRenderMode(1);
    EXPECT_EQ(state.m_paintFlags, 0u);
    // Cleared because the canvas, declared after the state, is destroyed first at the end of the
    // scope, and the state would otherwise keep a pointer to it.
    state.m_canvas = nullptr;
}

}  // namespace
