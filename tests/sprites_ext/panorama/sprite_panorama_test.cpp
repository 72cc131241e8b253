// The panorama's pages and motion: the half-viewport rule, the ends of each
// style, going to a page the shorter way, the 12-tick snap, the flick held
// back by a resting finger, the fling kept in its page, the two-finger
// lift, the drag handed over by OnJoinItem, and an empty panorama.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sprites/services/sprite_script.h"
#include "sprites_ext/panorama/panorama_fixture.h"
#include "support/page_world.h"

namespace {

using pagertest::PanoramaFixture;

class PanoramaTest : public PanoramaFixture {
public:
    void DrawAll() { Draw(); }
};

TEST_F(PanoramaTest, PagesAreAtLeastHalfTheViewportAndTheHalfDecides) {
    CSpritePanorama* p = Panorama("0,0,200,100", {60, 60, 300});
    // Two narrow pages at half the viewport, side by side, full height.
    EXPECT_EQ(p->GetItem(0)->m_rect.w, 100);
    EXPECT_EQ(p->GetItem(1)->m_rect.x, 100);
    EXPECT_EQ(p->GetItem(1)->m_rect.h, 100);
    EXPECT_EQ(p->GetItem(2)->m_rect.w, 300);
    EXPECT_EQ(p->m_totalExtent, 500);
    struct Case {
        int64_t position, laps, index;
    };
    const Case cases[] = {
        {0, 0, 0},     // page 0 starts in view and covers exactly half
        {-1, 0, 1},    // page 0 starts before the view: half is not enough
        {-101, 0, 2},  // page 1 only half covers; page 2 starts in view
        {-250, 0, 2},  // page 2 covers the whole viewport
        {-400, 1, 0},  // page 2's last 100 in view, the next lap's page 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        p->m_position[0] = c.position;
        int64_t laps = -9, index = -9;
        p->GetCurItem(&laps, &index);
        EXPECT_EQ(index, c.index);
        EXPECT_EQ(laps, c.laps);
    }
    // Drawn at position 0 neither narrow page holds the centre strictly.
    p->m_position[0] = 0;
    Draw();
    EXPECT_EQ(p->m_lastSelected, -1);
    EXPECT_EQ(p->PositionOf(1, 2), -500 - 200);
    int64_t next = 0;
    EXPECT_EQ(p->PositionOf(0, 1, &next), -100);
    EXPECT_EQ(next, -200);
    EXPECT_EQ(p->PositionOf(0, 9), -500);  // the index stops at the count
}

TEST_F(PanoramaTest, DragsStopAtTheEndsTheStyleKeeps) {
    struct Case {
        const char* style;
        bool headBlocked, endBlocked;
    };
    const Case cases[] = {
        {"", true, true},
        {"forward", true, false},
        {"backward", false, true},
        {"circle", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        page.script.calls.clear();
        CSpritePanorama* p = Panorama("0,0,200,100", {200, 200, 200}, c.style);
        // Right from the start, towards earlier content: after the slop
        // sample, three samples each push against the start (or wrap).
        Drag(100, 50, 6, 4);
        EXPECT_EQ(Calls("Head"), c.headBlocked ? 3 : 0);
        EXPECT_EQ(p->Position(), c.headBlocked ? 0 : 18);
        Up(124, 50);
        for (int i = 0; i < 20; ++i) Tick();
        ASSERT_EQ(p->Position(), 0);

        // Left from the last page, past the end: 27 samples of 10 after
        // the slop.
        p->SetCurItem(2, 0);
        ASSERT_EQ(p->Position(), -400);
        Drag(100, 50, -10, 28);
        EXPECT_EQ(Calls("Trail"), c.endBlocked ? 27 : 0);
        EXPECT_EQ(p->Position(), c.endBlocked ? -400 : -670);
        Up(100 - 280, 50);
        page.root()->RemoveChild(p);
        delete p;
    }
}

TEST_F(PanoramaTest, SetCurItemGoesTheShorterWay) {
    // n + 1 is page 1.
    CSpritePanorama* p = Panorama("0,0,200,100", {200, 200, 200, 200});
    EXPECT_EQ(p->SetCurItem(5, 0), 1);
    EXPECT_EQ(p->m_curPage, 1);
    EXPECT_EQ(p->Position(), -200);
    EXPECT_EQ(p->SetCurItem(1, 1), 0);   // already there
    EXPECT_EQ(p->SetCurItem(-3, 1), 0);  // a negative index names no page
    EXPECT_EQ(LastMove(), -200);

    // Four pages from 0 to 2: two steps either way, forward without wrap.
    CSpritePanorama* four = Panorama("0,0,200,100", {200, 200, 200, 200}, "circle");
    ASSERT_EQ(four->SetCurItem(2, 1), 1);
    EXPECT_EQ(four->m_laps, 0);
    EXPECT_EQ(four->Position(), -200);  // one page short of the target
    EXPECT_EQ(four->m_snapRemainder[0], -200);
    EXPECT_EQ(four->m_lastSelected, 1);

    // Five pages from 0 to 4 in a circle: one step back into the lap before.
    CSpritePanorama* five = Panorama("0,0,200,100", {200, 200, 200, 200, 200}, "circle");
    ASSERT_EQ(five->SetCurItem(4, 1), 1);
    EXPECT_EQ(five->m_laps, -1);
    EXPECT_EQ(five->m_curPage, 4);
    EXPECT_EQ(five->Position() + five->m_snapRemainder[0], five->PositionOf(-1, 4));
    EXPECT_EQ(five->m_snapRemainder[0], 200);
    EXPECT_EQ(five->m_lastSelected, 0);

    // Bounded: the long way round, never wrapping.
    CSpritePanorama* bounded = Panorama("0,0,200,100", {200, 200, 200, 200, 200});
    ASSERT_EQ(bounded->SetCurItem(4, 1), 1);
    EXPECT_EQ(bounded->m_laps, 0);
    EXPECT_EQ(bounded->Position() + bounded->m_snapRemainder[0], -800);
}

TEST_F(PanoramaTest, ASnapTakesTwelveTicksWhateverItsLength) {
    for (int64_t length : {1000, 200, 7}) {
        SCOPED_TRACE(length);
        CSpritePanorama* p = Panorama("0,0,200,100", {200, 200, 200, 200, 200, 200, 200});
        p->m_snapRemainder[0] = -length;
        int ticks = 0;
        while (p->m_snapRemainder[0] != 0 && ticks < 50) {
            Tick();
            ++ticks;
        }
        EXPECT_LE(ticks, 12);
        EXPECT_EQ(p->Position(), -length);
        EXPECT_EQ(LastMove(), -length);
        page.root()->RemoveChild(p);
        delete p;
    }
    // A remainder beyond 36/40 of the viewport takes all twelve.
    CSpritePanorama* p = Panorama("0,0,200,100", {200, 200, 200});
    p->m_snapRemainder[0] = -200;
    int ticks = 0;
    while (p->m_snapRemainder[0] != 0) {
        Tick();
        ++ticks;
    }
    EXPECT_EQ(ticks, 12);
}

TEST_F(PanoramaTest, AFingerRestingBeforeTheReleaseEndsTheFlick) {
    page.env.touchSpeed[1] = -2048;  // 2 pixels a millisecond to the left
    for (bool rest : {false, true}) {
        SCOPED_TRACE(rest);
        CSpritePanorama* p = Panorama("0,0,200,100", {200, 200, 200});
        Drag(150, 50, -6, 6);  // 24 pixels moved after the slop
        ASSERT_EQ(p->m_dragState, 1);
        ASSERT_LT(p->m_directionSpeed, 0);
        if (rest) {
            Tick(159);
            EXPECT_LT(p->m_directionSpeed, 0);
            Tick(1);
            EXPECT_EQ(p->m_directionSpeed, 0);
            EXPECT_EQ(p->m_flingVelocity, 0);
        }
        Up(114, 50);
        // The flick goes on to the next page; after a rest the page in view
        // comes back.
        EXPECT_EQ(p->Position() + p->m_snapRemainder[0], rest ? 0 : -200);
        page.root()->RemoveChild(p);
        delete p;
    }
}

TEST_F(PanoramaTest, AFlingStaysInsideItsPage) {
    // One page of 600 in a viewport of 200: the fling stops where the
    // page's end meets the viewport's end, or at its start.
    CSpritePanorama* p = Panorama("0,0,200,100", {600, 200});
    p->m_position[0] = -300;
    p->m_flingVelocity = -5000;
    p->m_lastMoveTime = Sys_GetTickMs();
    Tick(16);
    EXPECT_EQ(p->Position(), -400);
    EXPECT_EQ(LastMove(), -400);
    p->m_flingVelocity = 8000;
    p->m_lastMoveTime = Sys_GetTickMs();
    for (int i = 0; i < 40 && p->m_flingVelocity != 0; ++i) Tick(16);
    EXPECT_EQ(p->Position(), 0);
    EXPECT_EQ(p->m_flingVelocity, 0);
    // A slow fling slows down and stops by itself.
    p->m_position[0] = -200;
    p->m_flingVelocity = -1100;
    p->m_lastMoveTime = Sys_GetTickMs();
    Tick(16);  // counted as 50 ms: 1100 x 50 / 1024 = 53 pixels
    EXPECT_EQ(p->Position(), -254);
    EXPECT_EQ(p->m_flingVelocity, -1100 + 1100 * 50 / 300);
}

TEST_F(PanoramaTest, LiftingOneOfTwoFingersLetsTheOtherDragOn) {
    CSpritePanorama* p = Panorama("0,100,200,100", {200, 200, 200});
    Drag(150, 150, -6, 4);
    ASSERT_EQ(p->m_dragState, 1);
    const int64_t before = p->Position();
    // Finger 1 lifts; finger 0 stands at screen (60, 130).
    TouchSet* set = Touches(6, 1, {{60, 130, 0}, {126, 150, 1}});
    p->OnTouchEvent(set);
    Mem_Free(set);
    EXPECT_EQ(p->m_lastPoint[0], 60);
    EXPECT_EQ(p->m_lastPoint[1], 30);
    // The next sample of the remaining finger moves by its own delta.
    Step(50, 130);
    EXPECT_EQ(p->Position(), before - 10);
    // A set that is not a lift of one of two does nothing.
    set = Touches(7, 0, {{10, 130, 0}, {126, 150, 1}});
    p->OnTouchEvent(set);
    Mem_Free(set);
    EXPECT_EQ(p->m_lastPoint[0], 50);
}

// The table's element-returning form: the element the test names.
CBaseSprite* g_joinAnswer = nullptr;
int g_joinCalls = 0;
CBaseSprite* JoinAnswer(CScript*, const char*, CBaseSprite*, CBaseSprite*) {
    ++g_joinCalls;
    return g_joinAnswer;
}

// Takes over a drag and writes down where.
class CTaker : public CBaseSprite {
public:
    explicit CTaker(CEngineState* engine) : CBaseSprite(engine) { AllocHandlerSlots(); }
    int TakeOverDrag(int64_t x, int64_t y) override {
        takenX = x;
        takenY = y;
        return 1;
    }
    int64_t takenX = INT64_MIN, takenY = INT64_MIN;
};

TEST_F(PanoramaTest, OnJoinItemHandsTheDragToALiveElementOnly) {
    SpriteScriptOps ops = SpriteScript_Ops();
    ops.callSpriteForSprite = JoinAnswer;
    SpriteScript_SetOps(&ops);
    g_joinCalls = 0;
    CSpritePanorama* p = Panorama("0,0,200,100", {200, 200, 200});
    auto* taker = new CTaker(page.state());
    page.root()->AddChild(taker);
    taker->SetRect(30, 200, 50, 50);

    for (bool live : {false, true}) {
        SCOPED_TRACE(live);
        CBaseSprite* dead = new CTaker(page.state());
        delete dead;
        g_joinAnswer = live ? static_cast<CBaseSprite*>(taker) : dead;
        p->m_position[0] = -200;
        p->m_snapRemainder[0] = 0;
        p->m_curPage = 1;
        // Left past the page's start (-200), then back across it.
        Drag(100, 50, -6, 2);
        ASSERT_EQ(p->Position(), -206);
        Step(128, 50);
        EXPECT_EQ(g_joinCalls, live ? 2 : 1);
        if (live) {
            EXPECT_EQ(p->Position(), -200);
            EXPECT_EQ(p->m_dragState, 0);
            EXPECT_EQ(page.root()->m_capturedChild, taker);
            // The point as if the position had stood at -200 (x 128 less
            // the 40 moved, plus the 6 the position lay past it), in the
            // taker's coordinates.
            EXPECT_EQ(taker->takenX, 128 - 40 + 6 - 30);
            EXPECT_EQ(taker->takenY, 50 - 200);
        } else {
            EXPECT_EQ(p->Position(), -166);
            EXPECT_EQ(taker->takenX, INT64_MIN);
        }
        Up(128, 50);
        CBaseSprite::ReleaseCapture(taker);
    }
}

TEST_F(PanoramaTest, AnEmptyPanoramaAnswersNothing) {
    CSpritePanorama* p = Panorama("0,0,200,100", {});
    int64_t laps = 5, index = 5;
    p->GetCurItem(&laps, &index);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(laps, 0);
    EXPECT_EQ(p->OnMouseDown(10, 10), 0);
    EXPECT_EQ(p->OnMouseMove(40, 10), 0);
    EXPECT_EQ(p->OnMouseUp(40, 10), 0);
    EXPECT_EQ(p->SetCurItem(3, 1), 0);
    EXPECT_EQ(p->OnKeyDown(3), 0);
    EXPECT_EQ(p->PositionOf(0, 2), 0);
    Tick();
    Draw();
    EXPECT_EQ(p->Position(), 0);
}

TEST_F(PanoramaTest, PageOperationsKeepTheListAndTheChildrenTogether) {
    CSpritePanorama* p = Panorama("0,0,200,100", {200, 200}, "", "foreground", "fg");
    auto* extra = static_cast<CSpritePanoramaItem*>(CSpritePanoramaItem::Create(page.state()));
    extra->SetRect(0, 0, 50, 10);
    ASSERT_EQ(p->InsertItem(1, extra), 1);
    EXPECT_EQ(p->GetItemIndex(extra), 1);
    EXPECT_EQ(p->GetItem(2)->m_rect.x, 300);
    EXPECT_EQ(testsupport::ChildNames(p), "page0,?,page1");
    auto* fg = static_cast<CSpritePanoramaItem*>(CSpritePanoramaItem::Create(page.state()));
    fg->SetProperty("name", "fg", 0);
    ASSERT_EQ(p->AddItem(fg, 1), 1);
    EXPECT_EQ(p->m_foreground, fg);
    EXPECT_EQ(p->GetItemCount(), 3);
    EXPECT_EQ(p->GetItemIndex(fg), -1);
    EXPECT_EQ(fg->m_parent, p);
    EXPECT_EQ(p->RemoveItem(extra), 1);
    EXPECT_EQ(p->RemoveItem(extra), 0);
    delete extra;
    EXPECT_EQ(p->m_totalExtent, 400);
    // A page deleted behind the panorama's back leaves its list.
    CBaseSprite* gone = p->GetItem(1);
    p->RemoveChild(gone);
    delete gone;
    Draw();
    EXPECT_EQ(p->GetItemCount(), 1);
    EXPECT_EQ(p->m_totalExtent, 200);
    // Cleared without deleting: the pages leave the tree and stay the
    // caller's.
    CBaseSprite* first = p->GetItem(0);
    EXPECT_EQ(p->ClearItem(0, 1), 1);
    EXPECT_EQ(p->GetItemCount(), 0);
    EXPECT_EQ(p->m_foreground, fg);
    EXPECT_EQ(p->GetChildCount(), 1);
    EXPECT_EQ(first->m_parent, nullptr);
    delete first;
}

// A page added alone is placed at the end without laying the others out
// again, unless something may have moved them since the last layout: after
// every add, laying all pages out once more changes no rectangle and no
// total, whatever happened between the adds.
TEST_F(PanoramaTest, PagesAddedOneByOneLieWhereALayoutOfAllPutsThem) {
    struct Case {
        const char* name;
        const char* style;
        void (*change)(PanoramaTest* test, CSpritePanorama* p);
    };
    const Case cases[] = {
        {"nothing", "", [](PanoramaTest*, CSpritePanorama*) {}},
        {"a page made wider", "",
         [](PanoramaTest*, CSpritePanorama* p) {
             CBaseSprite* first = p->GetItem(0);
             first->SetRect(first->m_rect.x, first->m_rect.y, first->m_rect.w + 70, 10);
         }},
        {"a page's rectangle written and repainted", "",
         [](PanoramaTest*, CSpritePanorama* p) {
             CBaseSprite* second = p->GetItem(1);
             second->m_rect.w = 333;
             second->Invalidate(nullptr);
         }},
        {"the panorama resized", "",
         [](PanoramaTest*, CSpritePanorama* p) { p->SetRect(0, 0, 360, 80); }},
        {"the panorama's rectangle written", "",
         [](PanoramaTest*, CSpritePanorama* p) { p->m_rect.w = 360; }},
        {"the first pages drawn in the next lap", "circle",
         [](PanoramaTest* test, CSpritePanorama* p) {
             p->SetCurItem(p->GetItemCount() - 1, 0);
             test->DrawAll();
             // Laid out again, and drawn once more: only the drawing moves
             // the pages now.
             p->Relayout();
             test->DrawAll();
         }},
        {"a page taken out of the children, then changed", "",
         [](PanoramaTest*, CSpritePanorama* p) {
             CBaseSprite* first = p->GetItem(0);
             p->RemoveChild(first);
             first->SetRect(first->m_rect.x, first->m_rect.y, 90, 10);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSpritePanorama* p = Panorama("0,0,200,100", {60, 150, 300}, c.style);
        CBaseSprite* first = p->GetItem(0);
        std::vector<CBaseSprite*> added;
        for (int64_t i = 0; i < 3; ++i) {
            if (i == 1) c.change(this, p);
            auto* extra =
                static_cast<CSpritePanoramaItem*>(CSpritePanoramaItem::Create(page.state()));
            extra->SetRect(0, 0, 40 + 100 * i, 10);
            ASSERT_EQ(p->AddItem(extra, 1), 1);
            added.push_back(extra);
            std::vector<CanvasRect> rects;
            for (int64_t k = 0; k < p->GetItemCount(); ++k) rects.push_back(p->GetItem(k)->m_rect);
            const int64_t total = p->m_totalExtent;
            p->Relayout();
            EXPECT_EQ(p->m_totalExtent, total) << "after add " << i;
            for (int64_t k = 0; k < p->GetItemCount(); ++k) {
                const CanvasRect r = p->GetItem(k)->m_rect;
                EXPECT_TRUE(r.x == rects[k].x && r.y == rects[k].y && r.w == rects[k].w &&
                            r.h == rects[k].h)
                    << "after add " << i << ", page " << k;
            }
        }
        if (first->m_parent != p) {
            EXPECT_EQ(p->RemoveItem(first), 1);
            delete first;
        }
    }
}

TEST_F(PanoramaTest, AVerticalPanoramaSlidesAlongYAndTellsTheCentredPage) {
    page.env.touchSpeed[0] = -2048;  // upwards, 2 pixels a millisecond
    auto* p = Make<CSpritePanorama>(
        {{"rect", "0,0,100,200"}, {"sort", "vertical"}, {"OnMovePanorama", "Moved"}});
    for (int i = 0; i < 3; ++i) {
        const std::string name = "page" + std::to_string(i);
        CBaseSprite* item = page.Add(
            &CSpritePanoramaItem::Create,
            {{"rect", "0,0,100,200"}, {"name", name.c_str()}, {"OnSelect", "Selected"}}, p);
        testsupport::ElementPage::Finish(item);
    }
    testsupport::ElementPage::Finish(p);
    ASSERT_FALSE(p->Horizontal());
    EXPECT_EQ(p->GetItem(2)->m_rect.y, 400);
    EXPECT_EQ(p->m_totalExtent, 600);

    // The page over the centre hears OnSelect once it is drawn.
    Draw();
    ASSERT_EQ(Calls("Selected"), 1);
    EXPECT_EQ(LastCall("Selected")->element, p->GetItem(0));

    // Up by 30 after the slop sample; a sideways sample does not move it.
    Later(20);
    Down(50, 150);
    for (int i = 1; i <= 6; ++i) Step(50, 150 - 6 * i);
    EXPECT_EQ(p->m_position[1], -30);
    EXPECT_EQ(p->m_position[0], 0);
    Step(20, 114);
    EXPECT_EQ(p->m_position[1], -30);
    EXPECT_EQ(LastMove(), -30);
    // Released while moving up: the next page comes in.
    Up(20, 114);
    EXPECT_EQ(p->m_snapRemainder[1], -170);
    for (int i = 0; i < 12; ++i) Tick();
    EXPECT_EQ(p->m_position[1], -200);
    EXPECT_EQ(p->m_curPage, 1);
    Draw();
    ASSERT_EQ(Calls("Selected"), 2);
    EXPECT_EQ(LastCall("Selected")->element, p->GetItem(1));

    // With "navigation_auto" off the finger no longer moves it.
    p->SetProperty("navigation_auto", "false", 1);
    Later(20);
    Down(50, 150);
    for (int i = 1; i <= 6; ++i) Step(50, 150 - 6 * i);
    Up(50, 114);
    EXPECT_EQ(p->m_position[1], -200);
    EXPECT_EQ(p->m_snapRemainder[1], 0);
}

TEST_F(PanoramaTest, PosIsScaledFromTheDesignSize) {
    // A screen of 300 x 480 against the design size 480 x 800.
    CSpritePanorama* p = Panorama("0,0,200,100", {200}, "", "pos", "48,80");
    EXPECT_EQ(p->m_pos[0], 30);
    EXPECT_EQ(p->m_pos[1], 48);
    p->SetProperty("sort", "Vertical", 1);
    EXPECT_FALSE(p->Horizontal());
    EXPECT_EQ(p->GetItem(0)->m_rect.h, 100);
    EXPECT_EQ(p->GetItem(0)->m_rect.w, 200);
}

}  // namespace
