// Invalidation rectangles through frames, hidden ancestors and detached
// trees, and the geometry helpers they share with drawing.
#include <gtest/gtest.h>

#include <memory>

#include "graphics/core/engine_state.h"
#include "sprites/base/base_sprite.h"

namespace {

// Vetoes every invalidation that passes through it.
class CVetoSprite : public CBaseSprite {
public:
    // Handler slots are allocated on construction; with FilterInvalidate answering 0, an
    // invalidation from any descendant leaves m_paintFlags at 0 in AFilterOnTheWayCanVetoIt.
    explicit CVetoSprite(CEngineState* engine) : CBaseSprite(engine) { AllocHandlerSlots(); }
    int FilterInvalidate(CanvasRect*, CBaseSprite*) override { return 0; }
};

class InvalidateTest : public ::testing::Test {
protected:
    // The root spans the whole 320 x 480 screen and is both flagged and registered as the page
    // root; OnlyThePageOnScreenIsMadeDirty shows that a tree not registered this way leaves the
    // state untouched.
    InvalidateTest() {
        state.m_screenRect = CanvasRect{0, 0, 320, 480};
        root->m_rect = CanvasRect{0, 0, 320, 480};
        root->m_flags2 |= kSpritePageRoot;
        state.m_pageRoot = root.get();
    }
    // Writes m_rect directly rather than through SetRect, so the only invalidation that adding
    // causes comes from AddChild, as TreeChangesInvalidateTheParent expects.
    CBaseSprite* Add(CBaseSprite* parent, CanvasRect r, bool frame) {
        CBaseSprite* e = parent->AddChild(CBaseSprite::Create(&state));
        e->m_rect = r;
        if (frame) e->m_flags |= kSpriteFlagFrame;
        return e;
    }
    // Adding children already dirties their parents, so each test clears the state after building
    // its tree and before the call it checks.
    void ClearDirty() {
        state.m_dirtyRect = CanvasRect{};
        state.m_paintFlags = 0;
    }

    CEngineState state;
    std::unique_ptr<CBaseSprite> root{CBaseSprite::Create(&state)};
};

// The parent frame ends at (150, 220), so the child's 80 x 40 at (100, 200) keeps only 50 x 20.
TEST_F(InvalidateTest, AFrameElementIsCutByItsFrameParent) {
    CBaseSprite* parent = Add(root.get(), {0, 0, 150, 220}, true);
    CBaseSprite* e = Add(parent, {100, 200, 80, 40}, true);
    ClearDirty();
    e->Invalidate(nullptr);
    EXPECT_EQ(state.m_dirtyRect, (CanvasRect{100, 200, 50, 20}));
    EXPECT_TRUE(state.m_paintFlags & kPaintDirty);
}

// The container sits at 50 + 100 = 150 and 50 + 120 = 170 on screen; the outer frame ends at 250
// both ways, leaving 100 across and 80 down.
TEST_F(InvalidateTest, ANonFrameChildEscalatesToItsContainerClippedAbove) {
    CBaseSprite* outer = Add(root.get(), {50, 50, 200, 200}, true);
    CBaseSprite* container = Add(outer, {100, 120, 300, 300}, true);
    CBaseSprite* child = Add(container, {10, 10, 5, 5}, false);
    ClearDirty();
    child->Invalidate(nullptr);
    // The container's whole rectangle, in screen terms, cut by the outer frame.
    EXPECT_EQ(state.m_dirtyRect, (CanvasRect{150, 170, 100, 80}));
}

// The part at (5, 6) inside e at (0, 0) inside the container at (100, 200) lands at (105, 206),
// keeping its 7 x 8.
TEST_F(InvalidateTest, AGivenRectangleTravelsInParentCoordinates) {
    CBaseSprite* container = Add(root.get(), {100, 200, 50, 50}, true);
    CBaseSprite* e = Add(container, {0, 0, 50, 50}, true);
    ClearDirty();
    CanvasRect part{5, 6, 7, 8};
    e->Invalidate(&part);
    EXPECT_EQ(state.m_dirtyRect, (CanvasRect{105, 206, 7, 8}));
}

TEST_F(InvalidateTest, AHiddenAncestorStopsEveryInvalidationBelowIt) {
    CBaseSprite* group = Add(root.get(), {10, 10, 100, 100}, false);
    CBaseSprite* framed = Add(group, {0, 0, 20, 20}, true);
    CBaseSprite* plain = Add(group, {0, 0, 20, 20}, false);
    // Only the group is hidden; its children keep their own visible flags, yet neither a framed
    // child, a plain child nor a SetRect reaches the state.
    group->m_flags &= ~kSpriteFlagVisible;
    ClearDirty();
    framed->Invalidate(nullptr);
    plain->Invalidate(nullptr);
    plain->SetRect(5, 5, 30, 30);
    EXPECT_EQ(state.m_dirtyRect, CanvasRect{});
    EXPECT_EQ(state.m_paintFlags, 0u);
    // The hidden element itself still reports its own area.
    group->Invalidate(nullptr);
    // The group is not a frame, so its own invalidation escalates to the root and dirties the
    // whole page.
    EXPECT_EQ(state.m_dirtyRect, (CanvasRect{0, 0, 320, 480}));
}

TEST_F(InvalidateTest, OnlyThePageOnScreenIsMadeDirty) {
    // This tree is never registered as the page root, so neither its frame child nor its own root
    // dirties anything.
    std::unique_ptr<CBaseSprite> other(CBaseSprite::Create(&state));
    CBaseSprite* e = other->AddChild(CBaseSprite::Create(&state));
    e->m_flags |= kSpriteFlagFrame;
    e->m_rect = CanvasRect{1, 1, 5, 5};
    ClearDirty();
    e->Invalidate(nullptr);
    other->Invalidate(nullptr);
    EXPECT_EQ(state.m_paintFlags, 0u);
    root->Invalidate(nullptr);
    EXPECT_EQ(state.m_dirtyRect, (CanvasRect{0, 0, 320, 480}));
}

TEST_F(InvalidateTest, AFilterOnTheWayCanVetoIt) {
    auto* veto = new CVetoSprite(&state);
    veto->m_rect = CanvasRect{0, 0, 100, 100};
    veto->m_flags |= kSpriteFlagFrame;
    root->AddChild(veto);
    CBaseSprite* e = Add(veto, {1, 1, 5, 5}, true);
    ClearDirty();
    e->Invalidate(nullptr);
    EXPECT_EQ(state.m_paintFlags, 0u);
}

// The old area covers 10..30 both ways and the new one 50..60 across and 60..70 down; their union
// spans 10..60 and 10..70, hence 50 x 60.
TEST_F(InvalidateTest, SetRectInvalidatesTheOldAndTheNewArea) {
    CBaseSprite* e = Add(root.get(), {10, 10, 20, 20}, true);
    ClearDirty();
    e->SetRect(50, 60, 10, 10);
    EXPECT_EQ(state.m_dirtyRect, (CanvasRect{10, 10, 50, 60}));
    EXPECT_EQ(e->m_rect, (CanvasRect{50, 60, 10, 10}));
    // A new rectangle without area: only the old one.
    ClearDirty();
    e->SetRect(0, 0, 0, 10);
    EXPECT_EQ(state.m_dirtyRect, (CanvasRect{50, 60, 10, 10}));
}

// Both AddChild and RemoveChild dirty the container's full rectangle, not just the 1 x 1 child.
TEST_F(InvalidateTest, TreeChangesInvalidateTheParent) {
    CBaseSprite* container = Add(root.get(), {30, 40, 50, 60}, true);
    ClearDirty();
    CBaseSprite* e = Add(container, {0, 0, 1, 1}, false);
    EXPECT_EQ(state.m_dirtyRect, (CanvasRect{30, 40, 50, 60}));
    ClearDirty();
    container->RemoveChild(e);
    delete e;
    EXPECT_EQ(state.m_dirtyRect, (CanvasRect{30, 40, 50, 60}));
}

// The child at (-5, 15) is relative to e at (10, 10), covering 5..15 across and 25..55 down;
// united with e's 10..30 both ways, that gives (5, 10, 25, 45), and the empty child adds nothing.
TEST_F(InvalidateTest, BoundRectUnitesTheChildrenUnlessFramed) {
    CBaseSprite* e = Add(root.get(), {10, 10, 20, 20}, false);
    Add(e, {-5, 15, 10, 30}, false);
    Add(e, {0, 0, 0, 100}, false);  // empty: adds nothing
    EXPECT_EQ(e->GetBoundRect(), (CanvasRect{5, 10, 25, 45}));
    e->m_flags |= kSpriteFlagFrame;
    EXPECT_EQ(e->GetBoundRect(), (CanvasRect{10, 10, 20, 20}));
}

TEST_F(InvalidateTest, ScreenPositionAndClippingThroughAncestors) {
    root->m_rect.x = 2;
    CBaseSprite* a = Add(root.get(), {10, 20, 40, 40}, true);
    CBaseSprite* b = Add(a, {5, 5, 100, 100}, false);
    CBaseSprite* c = Add(b, {1, 2, 3, 4}, false);
    // Positions add up: c lands at 2 + 10 + 5 + 1 = 18 and 0 + 20 + 5 + 2 = 27, while b's 100 x
    // 100 at (5, 5) is cut to a's 40 x 40, leaving 35 x 35.
    int64_t x = 0, y = 0;
    c->GetScreenPos(&x, &y);
    EXPECT_EQ(x, 18);
    EXPECT_EQ(y, 27);
    CanvasRect r = b->m_rect;
    b->ClipRectToAncestors(&r);
    EXPECT_EQ(r, (CanvasRect{17, 25, 35, 35}));  // cut by the frame a, then moved by the root
}

}  // namespace
