// The vertical cover flow: the five positions and their ears, which items
// stand where, the row following the finger at one pixel per "ratio", keys,
// the live middle item at rest and its children's presses, the guards of an
// empty row, and the row drawn on both devices.
#include "sprites_ext/vertical_coverflow/sprite_coverflow_v.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "graphics/canvas/canvas.h"
#include "graphics/pixmap/pixmap.h"
#include "sprites_ext/carousel/carousel_fixture.h"
#include "sprites_ext/special_fixture.h"
#include "sprites_ext/vertical_coverflow/sprite_coverflow_v_item.h"

namespace {

using carouseltest::CarouselFixture;
using testsupport::ElementAttributes;

// Takes a press and the capture with it, as a button does, and notes what
// reaches it.
class CPressTaker : public CBaseSprite {
public:
    explicit CPressTaker(CEngineState* engine) : CBaseSprite(engine) { AllocHandlerSlots(); }
    int OnMouseDown(int64_t, int64_t) override {
        ++downs;
        SetCapture(this);
        return 1;
    }
    int OnMouseMove(int64_t, int64_t) override {
        ++moves;
        return 0;
    }
    int OnMouseUp(int64_t, int64_t) override {
        ++ups;
        ReleaseCapture(this);
        return 1;
    }
    void OnCaptureLost(CBaseSprite* holder) override {
        if (holder) ++lost;
    }
    int downs = 0, moves = 0, ups = 0, lost = 0;
};

class CoverflowVTest : public CarouselFixture {
protected:
    // 300 x 400 without a focus size: a 300 x 200 middle, mid ear 50, ext
    // ear 25, step 50.
    CSpriteCoverflowV* Make(int items, const ElementAttributes& itemExtra = {}) {
        return static_cast<CSpriteCoverflowV*>(
            Build(CSpriteCoverflowV::Create, {{"rect", "0,0,300,400"}},
                  CSpriteCoverflowVItem::Create, Named(items, itemExtra)));
    }
    static int64_t IndexAt(CSpriteCoverflowV* flow, int k) {
        return flow->GetItemIndex(flow->GetPosition(k).item);
    }
};

TEST_F(CoverflowVTest, PositionsFromTheElementSize) {
    CSpriteCoverflowV* flow = Make(0);
    EXPECT_EQ(flow->m_focusW, 300);
    EXPECT_EQ(flow->m_focusH, 200);
    EXPECT_EQ(flow->m_step, 50);
    // E1 = 150 - 50, E2 = 100 - 25.
    struct Expected {
        int64_t x, y, w, h, ear;
    };
    const Expected expected[5] = {{0, 100, 300, 200, 100},
                                  {37, 50, 225, 150, 100},
                                  {37, 200, 225, 150, 100},
                                  {75, 25, 150, 100, 75},
                                  {75, 275, 150, 100, 75}};
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        const CSpriteCoverflowV::Position& p = flow->GetPosition(k);
        EXPECT_EQ(p.x, expected[k].x);
        EXPECT_EQ(p.y, expected[k].y);
        EXPECT_EQ(p.w, expected[k].w);
        EXPECT_EQ(p.h, expected[k].h);
        EXPECT_EQ(p.ear, expected[k].ear);
    }
    // Given ears and a focus size win; an ext ear over half the mid ear is cut.
    auto* sized =
        static_cast<CSpriteCoverflowV*>(Build(CSpriteCoverflowV::Create, {{"rect", "0,0,300,400"},
                                                                          {"focus-size", "200,100"},
                                                                          {"mid-ear", "30"},
                                                                          {"ext-ear", "20"}}));
    EXPECT_EQ(sized->m_focusW, 200);
    EXPECT_EQ(sized->m_step, 30);
    EXPECT_EQ(sized->GetPosition(3).ear, 50 - 15);
}

TEST_F(CoverflowVTest, ItemsInThePositions) {
    // One item stands in all five; A and B alternate.
    CSpriteCoverflowV* one = Make(1);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(IndexAt(one, k), 0) << k;
    CSpriteCoverflowV* two = Make(2);
    const int64_t expected[5] = {0, 1, 1, 0, 0};
    for (int k = 0; k < 5; ++k) EXPECT_EQ(IndexAt(two, k), expected[k]) << k;
    // Only the middle item takes input and ticks; the others are pictures.
    EXPECT_NE(two->GetItem(0)->m_flags & kSpriteFlagEnable, 0u);
    EXPECT_EQ(two->GetItem(1)->m_flags & kSpriteFlagEnable, 0u);
    EXPECT_NE(two->GetItem(1)->m_flags & kSpriteFlagVisible, 0u);
    // The items stay tree children.
    EXPECT_EQ(two->GetItem(1)->m_parent, two);
    EXPECT_EQ(two->GetChildCount(), 2);
    CSpriteCoverflowV* five = Make(5);
    const int64_t around[5] = {0, 1, 4, 2, 3};
    for (int k = 0; k < 5; ++k) EXPECT_EQ(IndexAt(five, k), around[k]) << k;
}

TEST_F(CoverflowVTest, TheRowFollowsTheFingerAtOnePixelPerRatio) {
    CSpriteCoverflowV* flow = Make(4);
    // ratio = max(step, FH / 2) / step + 1 = 3.
    Press(150, 200);
    EXPECT_EQ(Move(150, 220), 1);  // past the slop: 20 / 3 = 6, 2 carried over
    EXPECT_EQ(flow->m_dragging, 1);
    EXPECT_EQ(flow->m_offset, 6);
    EXPECT_EQ(Move(150, 227), 1);  // 7 + 2 carried = 3 ratios
    EXPECT_EQ(flow->m_offset, 9);
    // Past half a step the next item becomes current and the offset jumps.
    Move(150, 227 + 3 * 17);
    EXPECT_EQ(flow->GetCurIndex(), 1);
    EXPECT_EQ(flow->m_offset, 26 - 50);
    Release(150, 278);
    EXPECT_FALSE(flow->IsPressed());
    // The snap brings it back to rest on that item.
    EXPECT_TRUE(TickUntil([&] { return flow->m_offset == 0; }));
    EXPECT_EQ(flow->GetCurIndex(), 1);
}

TEST_F(CoverflowVTest, KeysWrapAndSlideIn) {
    CSpriteCoverflowV* flow = Make(3, {{"OnSelect", "Select"}, {"OnFocus", "Focus"}});
    flow->SetCurItem(2);
    EXPECT_EQ(flow->OnKeyUp(10), 1);
    EXPECT_EQ(flow->GetCurIndex(), 0);
    EXPECT_EQ(flow->m_offset, -25);
    EXPECT_EQ(flow->OnKeyUp(9), 1);
    EXPECT_EQ(flow->GetCurIndex(), 2);
    EXPECT_EQ(flow->m_offset, 25);
    EXPECT_EQ(flow->OnKeyUp(3), 1);
    EXPECT_EQ(CallsOf("Select"), std::vector<CBaseSprite*>{flow->GetItem(2)});
    EXPECT_EQ(CallsOf("Focus").back(), flow->GetItem(2));
    EXPECT_EQ(flow->OnKeyUp(4), 0);
}

TEST_F(CoverflowVTest, AButtonInTheMiddleItemKeepsItsPressUntilTheSlop) {
    CSpriteCoverflowV* flow = Make(3);
    auto* button = new CPressTaker(page.state());
    flow->GetItem(0)->AddChild(button);
    button->SetRect(100, 50, 100, 100);  // inside the middle item at (0, 100)
    // A frame puts the middle item in its place.
    CCanvas canvas(page.state());
    ASSERT_EQ(canvas.Create(300, 480, kDeviceModeSoftware), 1);
    CBaseSprite::DrawThroughProtocol(flow, &canvas);
    Press(150, 200);
    EXPECT_EQ(button->downs, 1);
    EXPECT_TRUE(flow->IsPressed());
    EXPECT_FALSE(CBaseSprite::IsTailCapture(flow));
    Move(150, 203);  // within the slop: still the button's
    EXPECT_EQ(button->lost, 0);
    EXPECT_EQ(flow->m_dragging, 0);
    Move(150, 225);
    EXPECT_EQ(button->lost, 1);
    EXPECT_EQ(flow->m_dragging, 1);
    EXPECT_TRUE(CBaseSprite::IsTailCapture(flow));
    // While dragging, the other positions show pictures of their items.
    EXPECT_NE(flow->GetItem(0)->GetPicture(), nullptr);
    Release(150, 225);
    EXPECT_FALSE(CBaseSprite::IsTailCapture(flow));
}

TEST_F(CoverflowVTest, EmptyRowAndRemovedChildren) {
    CSpriteCoverflowV* flow = Make(0);
    EXPECT_EQ(flow->ApplyOffset(40, 0), 0);
    Press(150, 200);
    EXPECT_EQ(Move(150, 240), 0);
    Release(150, 240);
    EXPECT_EQ(flow->OnKeyUp(10), 0);

    // Items a script takes out of the tree directly leave the row.
    CSpriteCoverflowV* three = Make(3);
    CBaseSprite* gone = three->GetItem(1);
    three->RemoveChild(gone);
    delete gone;
    Tick();
    EXPECT_EQ(three->GetItemCount(), 2);
    EXPECT_EQ(three->GetItemIndex(gone), -1);
    for (int k = 0; k < 5; ++k) EXPECT_NE(three->GetPosition(k).item, gone);

    // The row's own operations.
    auto* extra = CSpriteCoverflowVItem::Create(page.state());
    EXPECT_EQ(three->AddItem(page.root()), 0);
    EXPECT_EQ(three->InsertItem(0, extra), 1);
    EXPECT_EQ(three->m_firstChild, extra);
    EXPECT_EQ(three->SetCurItem(2), 1);
    std::unique_ptr<CBaseSprite> removed(three->GetItem(2));
    EXPECT_EQ(three->RemoveItem(removed.get()), 1);
    EXPECT_EQ(removed->m_parent, nullptr);
    EXPECT_EQ(three->GetCurIndex(), 0);  // past the end: back to the first
    std::vector<CBaseSprite*> left{three->GetItem(0), three->GetItem(1)};
    EXPECT_EQ(three->RemoveAllItem(0), 1);
    EXPECT_EQ(three->GetItemCount(), 0);
    EXPECT_EQ(three->m_firstChild, nullptr);
    for (CBaseSprite* item : left) {
        EXPECT_EQ(item->m_parent, nullptr);
        delete item;
    }
}

// Scripts read the items' visible, active and enable flags: only the five
// positions' items are visible and only the middle one takes input and
// ticks, whatever was set on the others in between, as the row is filled
// one item at a time, moves, or has flags set from outside.
TEST_F(CoverflowVTest, ShownFlagsFollowThePositionsThroughAddsAndOutsideChanges) {
    CSpriteCoverflowV* flow = Make(0);
    const uint32_t shown = kSpriteFlagVisible | kSpriteFlagActive | kSpriteFlagEnable;
    auto check = [&](const char* step) {
        SCOPED_TRACE(step);
        for (int64_t i = 0; i < flow->GetItemCount(); ++i) {
            CSpriteCoverflowVItem* item = flow->GetItem(i);
            bool placed = false;
            for (int k = 0; k < 5; ++k) placed = placed || flow->GetPosition(k).item == item;
            uint32_t expected = placed ? kSpriteFlagVisible : 0u;
            if (i == flow->GetCurIndex()) expected = shown;
            EXPECT_EQ(item->m_flags & shown, expected) << "item " << i;
        }
    };
    for (int i = 0; i < 9; ++i) {
        auto* item = CSpriteCoverflowVItem::Create(page.state());
        ASSERT_EQ(flow->AddItem(item), 1);
        check(("add " + std::to_string(i)).c_str());
    }
    flow->SetCurItem(4);
    check("current moved");
    // Set from outside (a script, an attribute) on items out of view.
    struct Outside {
        const char* what;
        void (*set)(CBaseSprite*);
    };
    const Outside outside[] = {
        {"shown", [](CBaseSprite* e) { e->SetVisible(1, 1); }},
        {"visible attribute", [](CBaseSprite* e) { e->SetProperty("visible", "true", 1); }},
        {"enabled", [](CBaseSprite* e) { e->SetEnable(1); }},
        {"active attribute", [](CBaseSprite* e) { e->SetProperty("active", "true", 1); }},
        {"enable attribute", [](CBaseSprite* e) { e->SetProperty("enable", "true", 1); }},
    };
    for (const Outside& o : outside) {
        CSpriteCoverflowVItem* far = flow->GetItem(0);
        o.set(far);
        ASSERT_NE(far->m_flags & shown, 0u) << o.what;
        ASSERT_EQ(flow->AddItem(CSpriteCoverflowVItem::Create(page.state())), 1);
        check(o.what);
    }
    EXPECT_EQ(flow->OnKeyUp(10), 1);
    check("key");
}

// ---- On screen ----

class CoverflowVDrawTest : public specialtest::SpecialFixture {};

TEST_F(CoverflowVDrawTest, AtRestAndMidDrag) {
    auto* flow = static_cast<CSpriteCoverflowV*>(
        Add(CSpriteCoverflowV::Create, {{"rect", "8,0,48,48"}, {"focus-size", "40,20"}}));
    const uint32_t colors[4] = {0xFFE04040, 0xFF40C040, 0xFF4060E0, 0xFFE0C040};
    for (uint32_t color : colors) {
        CBaseSprite* item = Add(CSpriteCoverflowVItem::Create, {}, flow);
        AddFill(color, "0,0,40,20", item);
        AddFill(0xFFFFFFFF, "4,4,8,8", item);
    }
    testsupport::ElementPage::Finish(flow);
    // The corners of the small white squares, smoothed differently by the
    // two devices' scaling of the item pictures: two pixels here.
    unmatchedAllowed = 4;
    Draw();
    EXPECT_TRUE(Matches("coverflowv_rest"));
    flow->RefreshItemPixmaps();
    flow->ApplyOffset(3, 0);
    Draw();
    EXPECT_TRUE(Matches("coverflowv_drag"));
}

}  // namespace
