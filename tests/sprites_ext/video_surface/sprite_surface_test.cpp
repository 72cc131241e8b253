// The video surface: black without a frame, the shared state's life with
// the surfaces, alternate draws, the frame fitted with its bars through the
// frame hook, and the style attribute.
#include "sprites_ext/video_surface/sprite_surface.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/mem.h"
#include "sprites_ext/special_fixture.h"
#include "sprites_ext/video_surface/surface_frame.h"

namespace {

using specialtest::RectText;
using specialtest::SpecialFixture;

// One entry per call of the frame hook: the rectangle it is given, the frame data pointer, and the
// two values passed through, which `SetFrame` sets to 7 and 9.
struct HookCall {
    int32_t x, y, w, h;
    void* data;
    uintptr_t v1, v2;
};
// The hook is a plain function pointer and cannot carry state, so calls are collected here;
// `SetUp` clears this list so each test sees only its own draws.
std::vector<HookCall> g_hookCalls;

// Records the call and draws nothing, so the frame's place keeps whatever the background put
// there.
void RecordingHook(GfxDevice*, int32_t x, int32_t y, int32_t w, int32_t h, void* data,
                   uintptr_t v1, uintptr_t v2, int) {
    g_hookCalls.push_back({x, y, w, h, data, v1, v2});
}

class SurfaceTest : public SpecialFixture {
protected:
    void SetUp() override {
        SpecialFixture::SetUp();
        g_hookCalls.clear();
        // The base `SetUp` runs first; the previous hook returned here is put back in `TearDown`,
        // so no other test draws through this recorder.
        previousHook = SpriteSurface_SetFrameHook(&RecordingHook);
    }
    void TearDown() override {
        SpriteSurface_SetFrameHook(previousHook);
        SpecialFixture::TearDown();
    }
    CSpriteSurface* Make(const std::string& rect, CBaseSprite* parent = nullptr) {
        return static_cast<CSpriteSurface*>(
            Add(CSpriteSurface::Create, {{"rect", rect.c_str()}}, parent));
    }
    // A frame of w x h handed in as a producer would.
    void SetFrame(uint64_t w, uint64_t h) {
        // 7 and 9 come back as `v1` and `v2` in the hook call; a return of 1 means the frame was
        // taken, which needs at least one surface alive.
        ASSERT_EQ(SpriteSurface_SetFrame(w, h, Mem_Alloc(16), Mem_Alloc(8), 7, 9), 1);
    }
    // Every pixel of the rectangle on the software device must be opaque black; an empty rectangle
    // passes.
    bool AllBlackIn(int x0, int y0, int w, int h) const {
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x)
                if (SoftAt(x, y) != 0xFF000000u) return false;
        return true;
    }

    SurfaceFrameHook previousHook = nullptr;
};

// The white fill sits at (12, 12) to (20, 20) on the page. So (14, 14) shows the child, (30, 30)
// the surface's black, and (4, 4), outside the surface, the grey background; three rounds show the
// black on every draw, not only the first.
TEST_F(SurfaceTest, WithoutAFrameEveryDrawIsBlackUnderTheChildren) {
    CSpriteSurface* surface = Make("8,8,40,30");
    AddFill(0xFFFFFFFF, RectText(4, 4, 8, 8), surface);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        Draw(0xFF808080);
        EXPECT_EQ(SoftAt(30, 30), 0xFF000000u);
        EXPECT_EQ(SoftAt(14, 14), 0xFFFFFFFFu);
        EXPECT_EQ(SoftAt(4, 4), 0xFF808080u);
    }
    EXPECT_EQ(surface->m_frameShown, 1);
    EXPECT_TRUE(g_hookCalls.empty());
    EXPECT_TRUE(Matches("surface_black"));
    EXPECT_TRUE(DevicesAgree(0));
}

TEST_F(SurfaceTest, TheSharedStateLivesFromTheFirstSurfaceToTheLast) {
    EXPECT_EQ(SpriteSurface_SharedState(), nullptr);
    // With no surface there is no shared state, so a frame is refused with 0.
    EXPECT_EQ(SpriteSurface_SetFrame(4, 4, nullptr, nullptr, 0, 0), 0);
    CSpriteSurface* a = Make("0,0,10,10");
    const SurfaceFrameState* state = SpriteSurface_SharedState();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->surfaceCount, 1);
    EXPECT_NE(state->lock, nullptr);
    // Sized from the screen: 64 x 48.
    EXPECT_EQ(state->tableBytes[0], kW * 2);
    EXPECT_EQ(state->tableBytes[1], kW * 2);
    EXPECT_EQ(state->tableBytes[2], (kW + kH) * 8);
    EXPECT_EQ(state->tableBytes[3], (kW + kH) * 8);
    // A clone is a second surface on the same state and takes the same screen width.
    CBaseSprite* b = a->Clone();
    EXPECT_EQ(state->surfaceCount, 2);
    EXPECT_EQ(static_cast<CSpriteSurface*>(b)->m_screen.w, kW);
    delete b;
    EXPECT_EQ(SpriteSurface_SharedState(), state);
    EXPECT_EQ(state->surfaceCount, 1);
    // Once the last surface is deleted, the shared state is gone.
    page.root()->RemoveChild(a);
    delete a;
    EXPECT_EQ(SpriteSurface_SharedState(), nullptr);
    // A new surface makes it again.
    Make("0,0,10,10");
    ASSERT_NE(SpriteSurface_SharedState(), nullptr);
    EXPECT_EQ(SpriteSurface_SharedState()->surfaceCount, 1);
}

TEST_F(SurfaceTest, AFrameShowsFromTheSecondDrawFittedWithBars) {
    CSpriteSurface* surface = Make("0,0,48,32");
    SetFrame(640, 480);
    // Drawn on the software device only, so each `DrawOn` is one draw of this surface.
    DrawOn(soft.get(), 0xFF808080);
    // The first draw of this surface paints black without the frame.
    EXPECT_TRUE(g_hookCalls.empty());
    DrawOn(soft.get(), 0xFF808080);
    ASSERT_EQ(g_hookCalls.size(), 1u);
    const HookCall& call = g_hookCalls.back();
    // 48 x 32 takes a 4:3 frame at 43 x 32 with bars of 2 and 3.
    EXPECT_EQ(call.x, 2);
    EXPECT_EQ(call.y, 0);
    EXPECT_EQ(call.w, 43);
    EXPECT_EQ(call.h, 32);
    EXPECT_EQ(call.v1, 7u);
    EXPECT_EQ(call.v2, 9u);
    EXPECT_EQ(call.data, SpriteSurface_SharedState()->frameData);
    EXPECT_TRUE(AllBlackIn(0, 0, 2, 32));
    EXPECT_TRUE(AllBlackIn(45, 0, 3, 32));
    // The frame's place is left to the hook (which draws nothing here).
    EXPECT_EQ(SoftAt(20, 10), 0xFF808080u);
    EXPECT_EQ(surface->m_frameShown, 1);
}

TEST_F(SurfaceTest, TwoSurfacesDrawnAlternatelyNeverReachTheFrame) {
    Make("0,0,20,20");
    Make("30,0,20,20");
    SetFrame(640, 480);
    // Each `Draw` draws both surfaces in turn, so neither is drawn twice running and the hook is
    // never called.
    for (int i = 0; i < 3; ++i) Draw();
    EXPECT_TRUE(g_hookCalls.empty());
    EXPECT_TRUE(AllBlackIn(30, 0, 20, 20));
}

TEST_F(SurfaceTest, FitTurnsAFrameOfTheOtherOrientation) {
    struct Case {
        int64_t w, h;
        uint64_t fw, fh;
        int64_t g, k;
    };
    const Case cases[] = {
        {320, 480, 640, 480, 320, 427},  // turned, fits the width
        {480, 320, 640, 480, 427, 320},  // fits the height
        {320, 320, 640, 480, 320, 240},
        {100, 100, 0, 480, 0, 0},
        {0, 0, 640, 480, 0, 0},
    };
    for (const Case& c : cases) {
        // Presetting -1 shows that both outputs are written even when the result is zero.
        int64_t g = -1, k = -1;
        SpriteSurface_FitFrame(c.w, c.h, c.fw, c.fh, &g, &k);
        EXPECT_EQ(g, c.g) << c.w << "x" << c.h;
        EXPECT_EQ(k, c.k) << c.w << "x" << c.h;
    }
    // Frame sides as large as the field holds do not overflow.
    int64_t g = 0, k = 0;
    // An area INT64_MAX wide and 2 high with a 2^64-1 by 1 frame keeps the full width and rounds
    // the height to 0.
    SpriteSurface_FitFrame(INT64_MAX, 2, UINT64_MAX, 1, &g, &k);
    EXPECT_EQ(g, INT64_MAX);
    EXPECT_EQ(k, 0);
}

TEST_F(SurfaceTest, TallAreaShowsATurnedFrameWithBarsAboveAndBelow) {
    // A 320 x 480 screen is taller than wide, so the 640 x 480 frame is fitted turned.
    page.env.state.m_screenRect = CanvasRect{0, 0, 320, 480};
    Make("0,0,32,48");
    SetFrame(640, 480);
    DrawOn(soft.get());
    DrawOn(soft.get());
    ASSERT_EQ(g_hookCalls.size(), 1u);
    const HookCall& call = g_hookCalls.back();
    EXPECT_EQ(call.w, 32);
    EXPECT_EQ(call.h, 43);  // (32 * 640 + 240) / 480
    EXPECT_EQ(call.y, 2);   // bars of 2 and 3
    // Rows 0 and 1 and rows 45 to 47 are the bars around the 43 rows of frame.
    EXPECT_TRUE(AllBlackIn(0, 0, 32, 2));
    EXPECT_TRUE(AllBlackIn(0, 45, 32, 3));
}

TEST_F(SurfaceTest, StyleIgnoresCaseAndRefusesOtherWords) {
    CSpriteSurface* surface = Make("0,0,4,4");
    // Style words match without regard to case.
    EXPECT_TRUE(surface->SetProperty("style", "CENTER", 0));
    EXPECT_EQ(surface->m_style, kSurfaceStyleCenter);
    EXPECT_TRUE(surface->SetProperty("style", "Tile", 0));
    EXPECT_EQ(surface->m_style, kSurfaceStyleTile);
    // Unknown and empty words return false and leave the last accepted style, Tile, in place.
    EXPECT_FALSE(surface->SetProperty("style", "stretch", 0));
    EXPECT_FALSE(surface->SetProperty("style", "", 0));
    EXPECT_EQ(surface->m_style, kSurfaceStyleTile);
    // A clone keeps the style, the "surface" tag and the base handler count.
    CBaseSprite* copy = surface->Clone();
    EXPECT_EQ(static_cast<CSpriteSurface*>(copy)->m_style, kSurfaceStyleTile);
    EXPECT_STREQ(copy->GetTagName(), "surface");
    EXPECT_EQ(copy->GetHandlerCount(), kSpriteBaseHandlerCount);
    delete copy;
}

}  // namespace
