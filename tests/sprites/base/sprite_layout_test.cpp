// Element geometry: extendstyle codes both ways, boxes relative to the
// parent, margins, the container layouts with automatic sizes, a change of
// scale and inherited fonts. The screen is 640 x 1136 and the design size
// 480 x 800 unless a test says otherwise.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "graphics/core/app_ledger.h"
#include "graphics/core/engine_state.h"
#include "graphics/font/font_pool.h"
#include "platform/port/objc_bridge.h"
#include "sprites/base/base_sprite.h"
#include "sprites/services/sprite_scale.h"
#include "support/app_ceiling.h"
#include "support/app_room.h"

// Readable rectangles in failure messages (found next to the type).
static std::ostream& operator<<(std::ostream& out, const CanvasRect& r) {
    // Lets EXPECT_EQ and the << messages print rectangles, such as the container in the flow cases
    // and the design in the scale test.
    return out << "(" << r.x << ", " << r.y << ", " << r.w << ", " << r.h << ")";
}

namespace {

// The bridge's lambdas capture nothing, so the screen size they report lives in these globals;
// BoxesFollowTheParentAndTheScreen changes them mid-test, and the fixture sets them back for each
// test.
int g_screenW = 640;
int g_screenH = 1136;

class LayoutTest : public ::testing::Test {
protected:
    // Installs the bridge and resets the scale, so no scale set by an earlier test carries over;
    // the state's screen rectangle is set to match what the bridge reports.
    LayoutTest() {
        g_screenW = 640;
        g_screenH = 1136;
        ObjCBridge bridge{};
        bridge.GetScreenWidth = [] { return g_screenW; };
        bridge.GetScreenHeight = [] { return g_screenH; };
        ObjC_Install(bridge);
        Sprite_ResetScale();
        state.m_screenRect = CanvasRect{0, 0, 640, 1136};
    }
    // Undoes the bridge and the scale, so a later test does not inherit them.
    ~LayoutTest() override {
        ObjC_Reset();
        Sprite_ResetScale();
    }
    // Places the child through SetRect, the same call the tests use to resize parents, rather than
    // by writing m_rect.
    CBaseSprite* Add(CBaseSprite* parent, CanvasRect r) {
        CBaseSprite* c = parent->AddChild(CBaseSprite::Create(&state));
        c->SetRect(r.x, r.y, r.w, r.h);
        return c;
    }
    // Creates a parentless element to act as parent;
    // ABoxUnderAPageRootWithoutASizeMeasuresTheScreen uses one with no size.
    std::unique_ptr<CBaseSprite> Root(CanvasRect r) {
        std::unique_ptr<CBaseSprite> root(CBaseSprite::Create(&state));
        root->SetRect(r.x, r.y, r.w, r.h);
        return root;
    }
    // Collects the children's rectangles in sibling order, the order in which the layouts place
    // them.
    static std::vector<CanvasRect> ChildRects(CBaseSprite* parent) {
        std::vector<CanvasRect> out;
        for (CBaseSprite* c = parent->m_firstChild; c; c = c->m_nextSibling)
            out.push_back(c->m_rect);
        return out;
    }

    CEngineState state;
};

using Rects = std::vector<CanvasRect>;

// ---- Extendstyle codes ----

struct CodeCase {
    // Either a four-character code or a shorter one, which must leave the element pending.
    const char* code;
    const char* padding;  // the element's own, or null
    // Written to m_designRect after the code has been set.
    CanvasRect design;
    // Passed to DesignToScreen; some codes read it and others ignore it.
    CanvasRect input;
    // What DesignToScreen should answer for this code, design and input.
    CanvasRect expected;
};

// With a 640 x 1136 screen over 480 x 800, code 1 scales x and w by 640 / 480 and y and h by 1136
// / 800, truncating, so 30, 40, 60, 80 become 40, 56 (from 56.8), 80 and 113 (from 113.6). Code 8
// follows the previous sibling: x = 10 + 50 = 60 and y = 20 + 30 = 50.
TEST_F(LayoutTest, ExtendstyleCodesDeriveTheRectangle) {
    // Parent 301 x 500; previous sibling at (10, 20, 50, 30).
    const CodeCase cases[] = {
        {"1111", nullptr, {30, 40, 60, 80}, {1, 2, 3, 4}, {40, 56, 80, 113}},
        {"4444", nullptr, {30, 40, 60, 80}, {1, 2, 3, 4}, {30, 40, 60, 80}},
        {"9444", nullptr, {0, 0, 100, 80}, {}, {100, 0, 100, 80}},
        {"8844", nullptr, {0, 0, 100, 80}, {}, {60, 50, 100, 80}},
        {"5544", "0,7,3,0", {0, 0, 100, 80}, {}, {194, 417, 100, 80}},
        {"4474", nullptr, {30, 40, 60, 80}, {}, {30, 40, 271, 80}},
        {"4464", "0,7,0,0", {30, 40, 60, 80}, {}, {30, 40, 264, 80}},
        {"4446", "0,0,3,0", {30, 40, 60, 80}, {}, {30, 40, 60, 457}},
        {"4447", nullptr, {30, 40, 60, 80}, {}, {30, 40, 60, 460}},
        {"4442", nullptr, {30, 40, 60, 80}, {}, {30, 40, 60, 73}},
        // A height from the parent uses y before y is centred.
        {"4947", nullptr, {30, 40, 60, 80}, {0, 5, 0, 0}, {30, 2, 60, 495}},
        {"4444h", nullptr, {30, 40, 60, 80}, {0, 0, 100, 50}, {30, 40, 160, 80}},
        {"4444W", nullptr, {30, 40, 60, 80}, {0, 0, 100, 50}, {30, 40, 60, 30}},
        {"4444h", nullptr, {30, 40, 60, 80}, {0, 0, 100, 0}, {30, 40, 0, 80}},
        {"0000", nullptr, {30, 40, 60, 80}, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {"444", nullptr, {30, 40, 60, 80}, {1, 2, 3, 4}, {1, 2, 3, 4}},
    };
    // Code 5 places against the far edges inside the padding: 301 - 7 - 100 = 194 and 500 - 3 - 80
    // = 417. Code 7 stretches to the parent's edge, 301 - 30 = 271 and 500 - 40 = 460, while code
    // 6 stops short by the padding, 271 - 7 = 264 and 460 - 3 = 457.
    for (const CodeCase& c : cases) {
        // A fresh parent for each case keeps the 301 x 500 size and the sibling at (10, 20, 50,
        // 30) the same for every code.
        auto parent = Root({0, 0, 301, 500});
        Add(parent.get(), {10, 20, 50, 30});
        CBaseSprite* e = Add(parent.get(), {0, 0, 0, 0});
        if (c.padding) e->SetProperty("padding", c.padding, 0);
        e->SetProperty("extendstyle", c.code, 0);
        e->m_designRect = c.design;
        // In 4947 the height 500 - 5 = 495 comes from the input y, and y is then centred as (500 -
        // 495) / 2 = 2. The suffix h derives the width from the height with the input's
        // proportions, 80 * 100 / 50 = 160, and W derives the height from the width, 60 * 50 / 100
        // = 30; an input height of 0 gives a width of 0.
        EXPECT_EQ(e->DesignToScreen(c.input), c.expected) << c.code;
        // Only a whole code counts as converted.
        const uint32_t pending = std::string(c.code).size() >= 4 ? 0u : kSpriteDesignPending;
        EXPECT_EQ(e->m_flags2 & kSpriteDesignPending, pending) << c.code;
    }
}

TEST_F(LayoutTest, CodesNeedingAParentOrSiblingKeepTheInput) {
    std::unique_ptr<CBaseSprite> e(CBaseSprite::Create(&state));
    // This code reads a previous sibling and the parent, neither of which this parentless element
    // has.
    e->SetProperty("extendstyle", "8597", 0);
    EXPECT_EQ(e->DesignToScreen({1, 2, 3, 4}), (CanvasRect{1, 2, 3, 4}));
}

// Whichever of the two attributes arrives second, the element ends up at the same screen rectangle
// that code 1111 gives in the table.
TEST_F(LayoutTest, TheRectAttributeAndTheCodeMeetInEitherOrder) {
    Sprite_SetPageScaling(1);
    auto parent = Root({0, 0, 640, 1136});
    CBaseSprite* codeFirst = Add(parent.get(), {});
    codeFirst->SetProperty("extendstyle", "1111", 0);
    codeFirst->SetProperty("rect", "30,40,60,80", 0);
    CBaseSprite* rectFirst = Add(parent.get(), {});
    rectFirst->SetProperty("rect", "30,40,60,80", 0);
    rectFirst->SetProperty("extendstyle", "1111", 0);
    EXPECT_EQ(codeFirst->m_rect, (CanvasRect{40, 56, 80, 113}));
    EXPECT_EQ(rectFirst->m_rect, (CanvasRect{40, 56, 80, 113}));
    // Back into page units for scripts, fractions included.
    EXPECT_EQ(codeFirst->ScreenToDesign(codeFirst->m_rect), (CanvasRect{30, 40, 60, 80}));
}

TEST_F(LayoutTest, ScreenToDesignDividesByTheScaleExceptForScreenCodes) {
    auto parent = Root({0, 0, 640, 1136});
    CBaseSprite* e = Add(parent.get(), {});
    // Without a code there is nothing to convert back, and the answer is the empty rectangle.
    EXPECT_EQ(e->ScreenToDesign({40, 56, 80, 112}), (CanvasRect{}));
    e->SetProperty("extendstyle", "4144", 0);
    Sprite_SetScale(2.0f);
    // At scale 2, x, w and h are halved (40 to 20, 80 to 40, 112 to 56), while the y under code 1
    // is divided by the screen ratio instead: 142 / 1.42 = 100.
    EXPECT_EQ(e->ScreenToDesign({40, 142, 80, 112}), (CanvasRect{20, 100, 40, 56}));
}

// ---- Boxes ----

TEST_F(LayoutTest, BoxesPlaceTheElementInItsParent) {
    struct Case {
        const char* box;
        CanvasRect expected;
    };
    // In the 400 x 300 parent, 50% and 25% give 200 and 75; a missing position centres, (400 -
    // 100) / 2 = 150 and (300 - 50) / 2 = 125, and the 320 wide 64ce box at (400 - 320) / 2 = 40.
    // With six pixel values the width is whatever the edges leave: 400 - 10 - 20 = 370 and 300 -
    // 10 - 20 = 270.
    const Case cases[] = {
        {"10,20,50%,25%", {10, 20, 200, 75}},
        {",,100,50", {150, 125, 100, 50}},
        {",,64ce", {40, 0, 320, 0}},
        {",,50cp,50cp", {141, 91, 117, 117}},
        {"10,10,100,100,20,20", {10, 10, 370, 270}},
        // Not all pixels: the left value wins across, the bottom one down.
        {"10%,10%,100,100,20,20", {40, 180, 100, 100}},
        {"10%,,50%,,30%", {40, 0, 200, 0}},
        {",10%,,50%,,30%", {0, 60, 0, 150}},
        {",10,,50%,,20", {0, 10, 0, 270}},
        // A value without digits is absent; a unit that is none is pixels.
        {"10,,abc,40", {0, 130, 0, 40}},
        {"5,5,10px,10", {5, 5, 10, 10}},
        {",,,,10,20", {0, 0, 0, 0}},
        {"0,0,-50,-5", {0, 0, 0, 0}},
    };
    // When not every value is in pixels, 10% of 400 gives x = 40, while down the page the bottom
    // 20 places the height of 100 at 300 - 20 - 100 = 180. In the same way a 30% bottom (90) puts
    // a 50% height (150) at 300 - 90 - 150 = 60, and the 10% top goes unused.
    for (const Case& c : cases) {
        auto parent = Root({0, 0, 400, 300});
        // The starting (7, 7, 7, 7) shows that the box replaces the rectangle rather than
        // adjusting it.
        CBaseSprite* e = Add(parent.get(), {7, 7, 7, 7});
        e->SetProperty("box", c.box, 0);
        EXPECT_EQ(e->m_rect, c.expected) << c.box;
        // A box writes the design rectangle too, with the same values as the screen one.
        EXPECT_EQ(e->m_designRect, c.expected) << c.box;
    }
}

TEST_F(LayoutTest, BoxesFollowTheParentAndTheScreen) {
    auto parent = Root({0, 0, 400, 300});
    CBaseSprite* e = Add(parent.get(), {});
    e->SetProperty("box", "0,0,50%,64ce", 0);
    // 64ce follows the screen width rather than the parent: 320 here and 160 once the screen is
    // 320 wide. 50% follows the parent: 200, then 100, then 50.
    EXPECT_EQ(e->m_rect, (CanvasRect{0, 0, 200, 320}));
    // The parent's new size lays its boxed children out again.
    parent->SetRect(0, 0, 200, 300);
    EXPECT_EQ(e->m_rect, (CanvasRect{0, 0, 100, 320}));
    // A screen that changed size counts at the next layout.
    g_screenW = 320;
    g_screenH = 480;
    parent->SetRect(0, 0, 100, 300);
    EXPECT_EQ(e->m_rect, (CanvasRect{0, 0, 50, 160}));
    EXPECT_EQ(e->LayoutByBox(nullptr), 0);
}

TEST_F(LayoutTest, ABoxUnderAPageRootWithoutASizeMeasuresTheScreen) {
    auto root = Root({0, 0, 0, 0});
    CBaseSprite* e = Add(root.get(), {});
    e->SetProperty("box", ",,100%,50%", 0);
    // The root has no size, so the percentages are taken of the 640 x 1136 screen: width 640,
    // height 568, centred at (1136 - 568) / 2 = 284.
    EXPECT_EQ(e->m_rect, (CanvasRect{0, 284, 640, 568}));
}

TEST_F(LayoutTest, AnAccumulatorCarriesTheRoundingFromItemToItem) {
    auto parent = Root({0, 0, 100, 100});
    CBaseSprite* e = Add(parent.get(), {});
    e->SetProperty("box", ",,0.5%,10", 0);
    // 0.5% of 100 is half a pixel, which truncates to 0 when laid out without an accumulator.
    EXPECT_EQ(e->m_rect.w, 0);
    int64_t acc[6] = {};
    e->LayoutByBox(acc);
    EXPECT_EQ(e->m_rect.w, 0);
    // The dropped half is kept in acc[2], the width slot of the six; the second call adds another
    // half, so the width becomes 1 and the slot returns to 0.
    EXPECT_EQ(acc[2], 256);
    e->LayoutByBox(acc);
    EXPECT_EQ(e->m_rect.w, 1);
    EXPECT_EQ(acc[2], 0);
    // The accumulator is used only during the call; the box keeps no pointer to it.
    EXPECT_EQ(e->m_box->accumulator, nullptr);
}

// ---- Margins ----

TEST_F(LayoutTest, MarginsPlaceTheElementAgainstTheParentsEdges) {
    auto parent = Root({0, 0, 200, 100});
    CBaseSprite* nearEdges = Add(parent.get(), {0, 0, 20, 10});
    nearEdges->SetProperty("margin", "5,6,7,8", 0);
    // The order is top, right, bottom, left: left 8 gives x and top 5 gives y, and with those set
    // the right and bottom values are stored as 0.
    EXPECT_EQ(nearEdges->m_rect, (CanvasRect{8, 5, 20, 10}));
    const int64_t* m = nearEdges->m_layout->margins;
    EXPECT_EQ(std::vector<int64_t>(m, m + 4), (std::vector<int64_t>{5, 0, 0, 8}));

    CBaseSprite* farEdges = Add(parent.get(), {0, 0, 20, 10});
    farEdges->SetProperty("margin", "0,6,7,0", 0);
    // With only right and bottom given, the element sits at 200 - 6 - 20 = 174 and 100 - 7 - 10 =
    // 83.
    EXPECT_EQ(farEdges->m_rect, (CanvasRect{174, 83, 20, 10}));
}

TEST_F(LayoutTest, AScreenCodeScalesTheMarginsOnce) {
    auto parent = Root({0, 0, 640, 1136});
    CBaseSprite* e = Add(parent.get(), {});
    e->SetProperty("extendstyle", "4414", 0);
    e->SetProperty("margin", "0,0,0,30", 0);
    // Code 1 in the x position scales the left margin by 640 / 480 when it is set, turning 30 into
    // 40, and clears the pending flag; RescaleMargins then leaves 40 as it is, so the margin is
    // not scaled twice.
    EXPECT_EQ(e->m_layout->margins[3], 40);
    EXPECT_EQ(e->m_rect.x, 40);
    EXPECT_EQ(e->m_flags2 & kSpriteMarginsPending, 0u);
    e->RescaleMargins();
    EXPECT_EQ(e->m_layout->margins[3], 40);
}

// ---- Container layouts ----

struct FlowCase {
    // The value given to the container's type attribute.
    const char* type;
    // The container's rectangle; the children are placed relative to it.
    CanvasRect container;
    Rects children;
    // Children that the layout cannot place keep the rectangles they got from Add.
    Rects expected;
};

// line stacks the children downwards at 0, 10 and 10 + 30 = 40. LINE fills rows across: 40 + 40
// fits in 100, and the third child wraps below the tallest so far, at 30. In the 35-high container
// the second child would end at 40, so it and any after it stay where they were.
TEST_F(LayoutTest, FlowingLayoutsPlaceTheChildrenInRows) {
    const FlowCase cases[] = {
        {"line",
         {0, 0, 100, 100},
         {{5, 5, 60, 10}, {5, 5, 60, 30}, {5, 5, 60, 10}},
         {{0, 0, 60, 10}, {0, 10, 60, 30}, {0, 40, 60, 10}}},
        // The row height is the tallest child so far, in any row.
        {"LINE",
         {0, 0, 100, 100},
         {{5, 5, 40, 30}, {5, 5, 40, 10}, {5, 5, 40, 10}},
         {{0, 0, 40, 30}, {40, 0, 40, 10}, {0, 30, 40, 10}}},
        {"line",
         {0, 0, 100, 35},
         {{5, 5, 60, 20}, {5, 5, 60, 20}},
         {{0, 0, 60, 20}, {5, 5, 60, 20}}},
        // A first child that does not fit stops everything.
        {"line",
         {0, 0, 100, 100},
         {{5, 5, 160, 20}, {5, 5, 10, 10}},
         {{5, 5, 160, 20}, {5, 5, 10, 10}}},
        // A child too wide for any row ends the layout, also under rows of
        // no height.
        {"line",
         {0, 0, 100, 100},
         {{5, 5, 60, 0}, {5, 5, 160, 10}, {5, 5, 10, 10}},
         {{0, 0, 60, 0}, {5, 5, 160, 10}, {5, 5, 10, 10}}},
        {"fallow",
         {0, 0, 100, 100},
         {{5, 5, 30, 10}, {5, 5, 30, 10}, {5, 5, 30, 10}},
         {{0, 0, 30, 10}, {30, 0, 30, 10}, {60, 0, 30, 10}}},
        {"fallow",
         {0, 0, 100, 100},
         {{5, 5, 30, 10}, {5, 5, 30, 10}, {5, 5, 30, 10}, {5, 5, 30, 10}},
         {{2, 0, 30, 10}, {34, 0, 30, 10}, {66, 0, 30, 10}, {35, 10, 30, 10}}},
        // Stopped at a child taller than the container: that child's width
        // counts into the last row, which then has no room to spread.
        {"fallow",
         {0, 0, 100, 20},
         {{5, 5, 30, 10}, {5, 5, 30, 10}, {5, 5, 30, 10}, {5, 5, 30, 30}},
         {{0, 0, 30, 10}, {30, 0, 30, 10}, {60, 0, 30, 10}, {5, 5, 30, 30}}},
        {"fallow2",
         {0, 0, 100, 20},
         {{5, 5, 60, 15}, {5, 5, 60, 15}, {5, 5, 60, 15}},
         {{20, 0, 60, 15}, {20, 15, 60, 15}, {20, 30, 60, 15}}},
        {"fallow2",
         {0, 0, 100, 20},
         {{5, 5, 60, 15}, {5, 5, 120, 15}},
         {{0, 0, 60, 15}, {5, 5, 120, 15}}},
    };
    // fallow with four children spreads the full row of three, where 10 spare pixels give x = 2,
    // 34 and 66, and centres the lone last child at (100 - 30) / 2 = 35. fallow2 centres each
    // 60-wide child on its own row at (100 - 60) / 2 = 20 and runs past the 20-high bottom, but a
    // child wider than the container stops it.
    for (const FlowCase& c : cases) {
        auto container = Root(c.container);
        for (const CanvasRect& r : c.children) Add(container.get(), r);
        // Setting type is what lays out the children that were added before it.
        container->SetProperty("type", c.type, 0);
        EXPECT_EQ(ChildRects(container.get()), c.expected) << c.type << " " << c.container;
    }
}

TEST_F(LayoutTest, AGridFillsItsCellsAndWakesThem) {
    auto grid = Root({0, 0, 100, 100});
    // Heights of 10 to 14 tell the five children apart.
    for (int i = 0; i < 5; ++i) Add(grid.get(), {99, 99, 10, 10 + i});
    CBaseSprite* hidden = grid->m_firstChild->m_nextSibling->m_nextSibling;
    hidden->SetVisible(0, 0);
    CBaseSprite* disabled = hidden->m_nextSibling;
    disabled->SetProperty("enable", "false", 0);
    // Setting the column and row counts does not lay the grid out; setting type does.
    grid->SetProperty("grid-col", "2", 0);
    grid->SetProperty("grid-line", "2", 0);
    EXPECT_EQ(ChildRects(grid.get()).front(), (CanvasRect{99, 99, 10, 10}));  // no relayout yet
    grid->SetProperty("type", "grid", 0);
    // Two columns by two rows of 10-wide cells, each row as tall as its tallest child, so the
    // second row starts at 11; the fifth child, beyond the four cells, keeps its rectangle.
    EXPECT_EQ(
        ChildRects(grid.get()),
        (Rects{
            {0, 0, 10, 10}, {10, 0, 10, 11}, {0, 11, 10, 12}, {10, 11, 10, 13}, {99, 99, 10, 14}}));
    // Placing the children in the grid makes the hidden child visible and the disabled one enabled
    // again.
    EXPECT_TRUE(hidden->m_flags & kSpriteFlagVisible);
    EXPECT_TRUE(disabled->m_flags & kSpriteFlagEnable);

    // No cells, no placement.
    grid->SetProperty("grid-col", "0", 0);
    grid->m_firstChild->SetRect(50, 50, 10, 10);
    // With zero columns there are no cells, so a relayout leaves the first child where SetRect put
    // it.
    grid->Layout(0, nullptr);
    EXPECT_EQ(grid->m_firstChild->m_rect, (CanvasRect{50, 50, 10, 10}));
}

TEST_F(LayoutTest, AutomaticSizesGrowAfterABuildAndFollowTheChildrenInALayout) {
    auto root = Root({0, 0, 640, 1136});
    CBaseSprite* box = Add(root.get(), {0, 0, 200, 20});
    // Code 3 in both size positions makes the width and the height automatic.
    box->SetProperty("extendstyle", "4433", 0);
    box->SetRect(0, 0, 200, 20);
    Add(box, {10, 0, 40, 30});
    Add(box, {30, 5, 50, 10});
    // After the build the box only grows: the tallest child ends at 0 + 30 = 30, beyond its 20,
    // while the children's right edge at 30 + 50 = 80 is under 200, so the width stays.
    box->BuildChildrenFinished();
    EXPECT_EQ(box->m_rect, (CanvasRect{0, 0, 200, 30}));
    // OnSpriteEvent with 5 fits the box exactly to its children, 80 wide and 30 high, shrinking
    // the width.
    box->OnSpriteEvent(5, nullptr);
    EXPECT_EQ(box->m_rect, (CanvasRect{0, 0, 80, 30}));

    // Without children the size collapses.
    box->RemoveAllChildren();
    // With no children, a layout collapses both automatic sizes to 0.
    box->Layout(0, nullptr);
    EXPECT_EQ(box->m_rect, (CanvasRect{0, 0, 0, 0}));
}

TEST_F(LayoutTest, ANewScaleRecomputesChildrenWithoutBoxes) {
    auto root = Root({0, 0, 640, 1136});
    CBaseSprite* plain = Add(root.get(), {});
    plain->m_designRect = CanvasRect{10, 20, 30, 40};
    CBaseSprite* inner = Add(plain, {});
    inner->m_designRect = CanvasRect{1, 1, 5, 5};
    CBaseSprite* boxed = Add(root.get(), {});
    boxed->SetProperty("box", "10,10,50,50", 0);
    CBaseSprite* coded = Add(root.get(), {});
    coded->SetProperty("extendstyle", "4444", 0);
    coded->m_designRect = CanvasRect{10, 20, 30, 40};
    Sprite_SetScale(2.0f);
    // At scale 2 the plain element and its child double their design rectangles, the boxed element
    // keeps the 50 x 50 its box gives, and code 4444 keeps the design values unscaled.
    root->OnScaleChanged(1);
    EXPECT_EQ(plain->m_rect, (CanvasRect{20, 40, 60, 80}));
    EXPECT_EQ(inner->m_rect, (CanvasRect{2, 2, 10, 10}));
    EXPECT_EQ(boxed->m_rect, (CanvasRect{10, 10, 50, 50}));
    EXPECT_EQ(coded->m_rect, (CanvasRect{10, 20, 30, 40}));
}

// A scale change reads the records of a page's lists ahead, several lists
// at a time: a page wider than those reads go and of lists of every length
// (none, one, many) is placed whole, every element once by its own design.
TEST_F(LayoutTest, ANewScaleReachesEveryElementOfAWideAndDeepPage) {
    auto root = Root({0, 0, 640, 1136});
    std::vector<std::pair<CBaseSprite*, CanvasRect>> placed;  // element, design
    int made = 0;
    auto make = [&](CBaseSprite* parent) {
        CBaseSprite* e = Add(parent, {});
        ++made;
        // Design values taken from the counter differ from element to element, so an element
        // placed from another's design would show up.
        e->m_designRect = CanvasRect{made % 50, made % 70, 10 + made % 7, 5 + made % 3};
        placed.emplace_back(e, e->m_designRect);
        return e;
    };
    // 40 children, each with i % 5 grandchildren, and under each grandchild (i + j) % 4 chains of
    // two more, give lists of none, one and many elements at several depths.
    for (int i = 0; i < 40; ++i) {
        CBaseSprite* child = make(root.get());
        for (int j = 0; j < i % 5; ++j) {
            CBaseSprite* grandchild = make(child);
            for (int k = 0; k < (i + j) % 4; ++k) make(make(grandchild));
        }
    }
    Sprite_SetScale(2.0f);
    root->OnScaleChanged(1);
    // Every element must be exactly twice its own design, with nothing skipped or placed from
    // another element's design.
    for (const auto& [element, design] : placed) {
        EXPECT_EQ(element->m_rect,
                  (CanvasRect{design.x * 2, design.y * 2, design.w * 2, design.h * 2}))
            << "design " << design;
    }
    // Checks that the tree is large enough to span several of the lists read together.
    EXPECT_GT(made, 200);
}

TEST_F(LayoutTest, InlineStylesSetAttributesAndLayOutTheChildren) {
    auto root = Root({0, 0, 100, 100});
    Add(root.get(), {5, 5, 60, 10});
    Add(root.get(), {5, 5, 60, 10});
    // One css value sets two attributes: type line stacks the two children at 0 and 10, and
    // grid-col is stored as the column count.
    root->SetProperty("css", "type:line;grid-col:3", 0);
    EXPECT_EQ(ChildRects(root.get()), (Rects{{0, 0, 60, 10}, {0, 10, 60, 10}}));
    EXPECT_EQ(root->m_layout->columns, 3);
}

// ---- Fonts ----

TEST_F(LayoutTest, FontSettingsAreInheritedOneByOne) {
    auto root = Root({0, 0, 100, 100});
    CBaseSprite* group = Add(root.get(), {});
    CBaseSprite* label = Add(group, {});
    EXPECT_EQ(std::u16string(label->GetFontFamily()), u"REDIRUZEDU");
    // With no font setting on the way up, the size is 12, the style 1 and auto 1.
    EXPECT_EQ(label->GetFontSize(), 12);
    EXPECT_EQ(label->GetFontStyle(), 1);
    EXPECT_EQ(label->GetFontAuto(), 1);

    group->SetProperty("font-size", "20", 0);
    group->SetProperty("font-style", "bold", 0);
    // A setting on the group reaches its child, and bold reads back as style 2.
    EXPECT_EQ(label->GetFontSize(), 20);
    EXPECT_EQ(label->GetFontStyle(), 2);

    label->SetProperty("font-family", "Serif", 0);
    label->SetProperty("font-auto", "false", 0);
    // An empty value removes the group's style, so the label falls back to style 1 while its size
    // still comes from the group.
    group->SetProperty("font-style", "", 0);
    int64_t kind = -1;
    EXPECT_EQ(label->GetFontSize(&kind), 20);
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(label->GetFontStyle(), 1);
    // Settings made on the label apply to it alone; the group keeps the default family and auto.
    EXPECT_EQ(std::u16string(label->GetFontFamily()), u"Serif");
    EXPECT_EQ(std::u16string(group->GetFontFamily()), u"REDIRUZEDU");
    EXPECT_EQ(label->GetFontAuto(), 0);
    EXPECT_EQ(group->GetFontAuto(), 1);
}

TEST_F(LayoutTest, TheFontComesFromThePoolBySettings) {
    CFontPool pool(nullptr);
    // The pool lives on this test's stack, so the state refers to it only until the end, where the
    // pointer is cleared.
    state.m_fontPool = &pool;
    auto root = Root({0, 0, 100, 100});
    CBaseSprite* label = Add(root.get(), {});
    // Without any record: the default font with style 0.
    CFontHandle* plain = pool.GetFont(u"REDIRUZEDU", 12, 0, 0, 1);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(label->GetFont(), plain);
    root->SetProperty("font-size", "20", 0);
    label->SetProperty("font-family", "Serif", 0);
    // The label's own family combined with the size inherited from the root selects the pool's
    // font, and asking the pool again with the same settings gives the same handle.
    EXPECT_EQ(label->GetFont(), pool.GetFont(u"Serif", 20, 0, 1, 1));
    EXPECT_NE(label->GetFont(), plain);
    state.m_fontPool = nullptr;
    // Without a pool the element has no font to return.
    EXPECT_EQ(label->GetFont(), nullptr);
}

// The text attributes of layout (extendstyle, type, css), and the element's
// class, data text and name, set with the element's application a given
// number of bytes short of where the engine's charges are refused, for every
// number up to what the copy takes: the element holds the new text, or the
// set answers 0 with the old text kept, never neither.
TEST_F(LayoutTest, ATextAttributeTakesItsCopyOrKeepsTheOldText) {
    // Every allocation of the application is charged against an 8 MiB ceiling.
    testsupport::AppCeiling charged("layout-text-ceiling", uint64_t{8} << 20,
                                    /*everyAllocation=*/true);
    const int32_t app = charged.app();
    struct Attribute {
        const char* name;
        const char* old;
        // Reads back where each attribute keeps its text, or null when it holds none.
        const char* (*held)(const CBaseSprite*);
    };
    const Attribute attributes[] = {
        {"extendstyle", "1111", [](const CBaseSprite* e) -> const char* { return e->m_extendStyle; }},
        {"type", "hbox", [](const CBaseSprite* e) -> const char* {
             return e->m_layout ? e->m_layout->type : nullptr;
         }},
        {"css", "left:1px", [](const CBaseSprite* e) -> const char* { return e->m_css; }},
        {"class", "plain", [](const CBaseSprite* e) -> const char* { return e->m_class; }},
        {"data", "kept", [](const CBaseSprite* e) -> const char* { return e->m_data; }},
        {"name", "first", [](const CBaseSprite* e) -> const char* {
             return e->m_name ? e->m_name->text : nullptr;
         }},
    };
    // Longer than any old text, so that a room that fits the old one may not
    // fit it.
    const std::string text(300, '0');
    for (const Attribute& a : attributes) {
        SCOPED_TRACE(a.name);
        std::unique_ptr<CBaseSprite> root = Root(CanvasRect{0, 0, 480, 800});
        CBaseSprite* e = Add(root.get(), CanvasRect{0, 0, 100, 100});
        int taken = 0, kept = 0;
        // Rooms from 0 to 400 bytes in steps of 4 range from too small for a copy of the
        // 300-character text to enough for it.
        for (uint64_t room = 0; room <= 400; room += 4) {
            SCOPED_TRACE(room);
            // The old value is set outside the charged block, and this must succeed, so each room
            // starts from the same text.
            ASSERT_TRUE(e->SetProperty(a.name, a.old, 1));
            int answer = 0;
            {
                // Allocations are charged to the application only inside this block, with room
                // bytes left before they are refused.
                AppLedgerScope acting(app);
                testsupport::AppRoom at(app, room);
                answer = e->SetProperty(a.name, text.c_str(), 1);
            }
            // A null text shows as (none), so that no std::string is built from a null pointer.
            const std::string held = a.held(e) ? a.held(e) : "(none)";
            if (answer) {
                EXPECT_EQ(held, text);
                ++taken;
            } else {
                EXPECT_EQ(held, a.old);
                ++kept;
            }
        }
        // Both outcomes must occur, so the rooms tried reach past the point where the copy fits.
        EXPECT_GT(taken, 0);
        EXPECT_GT(kept, 0);
    }
}

}  // namespace
