// The pattern lock: a touch path through the cells, the middle cells taken
// on the way, the pattern text handed to OnComplete, the "visit" text, the
// cell layout under a page scale, and the lock drawn on both devices.
#include "sprites_ext/pattern_lock/sprite_maze_lock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "sprites/services/sprite_scale.h"
#include "sprites_ext/special_fixture.h"
#include "support/image_env.h"

namespace {

using specialtest::SpecialFixture;
using testsupport::ImageEnv;

// The lock at (10, 20), 240 x 240 with 60 x 60 cells and no margin: cell
// centres at 30, 120 and 210 on both axes.
class MazeLockTest : public SpecialFixture {
protected:
    void SetUp() override {
        SpecialFixture::SetUp();
        page.env.state.m_screenRect = CanvasRect{0, 0, 300, 480};
        page.root()->m_rect = CanvasRect{0, 0, 300, 480};
        lock = static_cast<CSpriteMazeLock*>(Add(CSpriteMazeLock::Create,
                                                 {{"name", "lock"},
                                                  {"rect", "10,20,240,240"},
                                                  {"cell-size", "60,60"},
                                                  {"OnComplete", "Done"}}));
    }
    void TearDown() override {
        Sprite_ResetScale();
        SpecialFixture::TearDown();
    }
    // A cell's centre on the page.
    static int64_t PX(int cell) { return 10 + 30 + 90 * (cell % 3); }
    static int64_t PY(int cell) { return 20 + 30 + 90 * (cell / 3); }

    void MoveTo(int64_t* x, int64_t* y, int64_t tx, int64_t ty) {
        const int64_t distance = std::max(std::llabs(tx - *x), std::llabs(ty - *y));
        const int64_t steps = std::max<int64_t>(1, distance / 5);
        const int64_t x0 = *x, y0 = *y;
        for (int64_t i = 1; i <= steps; ++i)
            page.root()->OnMouseMove(x0 + (tx - x0) * i / steps, y0 + (ty - y0) * i / steps);
        *x = tx;
        *y = ty;
    }
    // Presses on the first cell, drags straight through the others in turn
    // (or jumps onto each in one move) and lets go on the last.
    void Drag(const std::vector<int>& cells, bool jump = false) {
        int64_t x = PX(cells[0]), y = PY(cells[0]);
        page.Press(x, y);
        for (size_t i = 1; i < cells.size(); ++i) {
            if (jump) {
                x = PX(cells[i]);
                y = PY(cells[i]);
                page.root()->OnMouseMove(x, y);
            } else {
                MoveTo(&x, &y, PX(cells[i]), PY(cells[i]));
            }
        }
        page.Release(x, y);
    }
    std::string Visited() const {
        char text[CSpriteMazeLock::kCells + 1];
        lock->PatternText(text);
        return text;
    }
    // The texts OnComplete received, in order.
    std::vector<std::string> Completions() const {
        std::vector<std::string> out;
        for (const auto& call : page.script.calls) {
            if (call.function != "Done") continue;
            EXPECT_EQ(call.form, "IntString");
            EXPECT_EQ(call.element, lock);
            out.push_back(call.texts.empty() ? "" : call.texts[0]);
        }
        return out;
    }

    CSpriteMazeLock* lock = nullptr;
};

TEST_F(MazeLockTest, MiddleCellOfPairsTwoStepsApart) {
    struct Case {
        int a, b, middle;
    };
    const Case cases[] = {{0, 2, 1}, {2, 0, 1}, {0, 8, 4}, {2, 6, 4}, {0, 6, 3}, {1, 7, 4},
                          {3, 5, 4}, {0, 1, -1}, {0, 4, -1}, {0, 5, -1}, {0, 7, -1}, {4, 4, -1},
                          {-1, 2, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(CSpriteMazeLock::MiddleCell(c.a, c.b), c.middle) << c.a << "," << c.b;
}

TEST_F(MazeLockTest, DragsVisitTheCellsOnTheirWay) {
    struct Case {
        std::vector<int> path;
        const char* pattern;
    };
    const Case cases[] = {
        {{0, 2}, "012"},      {{0, 8}, "048"},     {{0, 5}, "05"}, {{2, 6}, "246"},
        {{6, 0, 2}, "63012"},  // cells passed on the way, or jumped over, count
        {{4, 0, 8}, "40"},     // from 0, 8 lies beyond the visited 4: not taken
    };
    for (bool jump : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.pattern) + (jump ? " jump" : " drag"));
            page.script.calls.clear();
            Drag(c.path, jump);
            EXPECT_EQ(Visited(), c.pattern);
            const std::vector<std::string> done = Completions();
            ASSERT_EQ(done.size(), 1u);
            EXPECT_EQ(done[0], c.pattern);
            EXPECT_EQ(lock->m_pressed, 0);
            EXPECT_EQ(page.root()->m_capturedChild, nullptr);
        }
    }
}

TEST_F(MazeLockTest, AVisitedMiddleCellBlocksTheJumpUntilAnotherCellLeadsThere) {
    int64_t x = PX(1), y = PY(1);
    page.Press(x, y);
    MoveTo(&x, &y, PX(0), PY(0));
    EXPECT_EQ(Visited(), "10");
    // 2 lies two steps from 0 with 1 between, visited: not taken.
    page.root()->OnMouseMove(PX(2), PY(2));
    EXPECT_EQ(Visited(), "10");
    page.root()->OnMouseMove(PX(3), PY(3));
    page.root()->OnMouseMove(PX(2), PY(2));
    EXPECT_EQ(Visited(), "1032");
    page.Release(PX(2), PY(2));
    EXPECT_EQ(Completions(), std::vector<std::string>{"1032"});
}

TEST_F(MazeLockTest, APressBetweenCellsStartsEmptyAndTheFirstCellReachedLeads) {
    int64_t x = 10 + 75, y = 20 + 75;  // between 0 and 4
    page.Press(x, y);
    EXPECT_EQ(lock->m_pressed, 1);
    EXPECT_EQ(lock->m_visitCount, 0);
    EXPECT_EQ(page.root()->m_capturedChild, lock);
    MoveTo(&x, &y, PX(4), PY(4));
    MoveTo(&x, &y, PX(5), PY(5));
    page.Release(x, y);
    EXPECT_EQ(Completions(), std::vector<std::string>{"45"});
}

TEST_F(MazeLockTest, ReleasingWithoutACellFiresNothingAndThePatternStaysUntilTheNextPress) {
    page.Tap(10 + 75, 20 + 75);
    EXPECT_TRUE(Completions().empty());
    lock->SetProperty("visit", "048", 1);
    EXPECT_EQ(Visited(), "048");
    page.Press(10 + 75, 20 + 75);
    EXPECT_EQ(Visited(), "");
    page.Release(10 + 75, 20 + 75);
    // Moves without a press belong to nobody.
    EXPECT_EQ(lock->OnMouseMove(30, 30), 0);
}

TEST_F(MazeLockTest, CaptureKeepsTheGestureOutsideTheLockAndWithoutAHandlerNothingIsCalled) {
    CSpriteMazeLock* bare = static_cast<CSpriteMazeLock*>(
        Add(CSpriteMazeLock::Create, {{"rect", "10,270,240,240"}, {"cell-size", "60,60"}}));
    page.Press(40, 300);
    page.root()->OnMouseMove(290, 470);  // outside every cell, still tracked
    EXPECT_EQ(bare->m_pointer[0], 280);
    page.root()->OnMouseMove(130, 300);
    EXPECT_EQ(bare->m_visitCount, 2);
    page.Release(5, 5);
    EXPECT_EQ(bare->FireComplete(), 0);
    EXPECT_TRUE(page.script.calls.empty());
}

TEST_F(MazeLockTest, ALostCaptureEndsTheGestureWithoutAnEvent) {
    int64_t x = PX(0), y = PY(0);
    page.Press(x, y);
    MoveTo(&x, &y, PX(1), PY(1));
    // The engine takes the capture back (a pause does).
    CBaseSprite::ReleaseCapture(CBaseSprite::GetTailCaptureSprite(page.root()));
    EXPECT_EQ(lock->m_pressed, 0);
    EXPECT_EQ(Visited(), "01");
    page.Release(x, y);
    EXPECT_TRUE(Completions().empty());
}

TEST_F(MazeLockTest, VisitTextReadsDistinctCellsOfTheFirstNineCharacters) {
    struct Case {
        const char* text;
        const char* list;
    };
    const Case cases[] = {
        {"8a83 0 7 5", "8307"}, {"012345678", "012345678"}, {"999", ""},
        {"", ""}, {"00000000012", "0"}, {"87654321012345678", "876543210"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(lock->SetProperty("visit", c.text, 0));
        EXPECT_EQ(Visited(), c.list) << c.text;
    }
}

TEST_F(MazeLockTest, BandAndSizeAttributes) {
    EXPECT_TRUE(lock->SetProperty("band-alpha", "300", 0));
    EXPECT_EQ(lock->m_bandAlpha, 44);
    EXPECT_TRUE(lock->SetProperty("band-color", "#102030", 0));
    EXPECT_EQ(lock->m_bandColor, 0xFF102030u);
    // Lengths stop at the 16-bit field's ends and never go negative.
    EXPECT_TRUE(lock->SetProperty("band-width", "100000", 1));
    EXPECT_EQ(lock->m_bandWidth, INT16_MAX);
    EXPECT_TRUE(lock->SetProperty("touch-area", "-5", 1));
    EXPECT_EQ(lock->m_touchArea, 0);
    EXPECT_TRUE(lock->SetProperty("cell-size", "-4,70000", 1));
    EXPECT_EQ(lock->m_cellSize[0], 0);
    EXPECT_EQ(lock->m_cellSize[1], INT16_MAX);
    // An empty picture reference is refused.
    EXPECT_FALSE(lock->SetProperty("cell-default", "", 0));
}

TEST_F(MazeLockTest, PageScaleScalesTheCellLayout) {
    Sprite_SetScale(1.5f);
    lock->SetProperty("band-width", "20", 0);
    lock->SetProperty("cell-margin", "10,4", 0);
    lock->SetProperty("cell-size", "40,41", 1);
    EXPECT_EQ(lock->m_scaledBandWidth, 30);
    EXPECT_EQ(lock->m_scaledTouchArea, 45);
    EXPECT_EQ(lock->m_scaledCellSize[0], 60);
    EXPECT_EQ(lock->m_scaledCellSize[1], 62);  // 61.5 rounds up
    // Margins 15 and 6 scaled; the far centre rounds the odd half inward.
    EXPECT_EQ(lock->m_centres[0][0], 15 + 30);
    EXPECT_EQ(lock->m_centres[4][0], 120);
    EXPECT_EQ(lock->m_centres[8][0], 240 - 15 - 30);
    EXPECT_EQ(lock->m_centres[0][1], 6 + 31);
    EXPECT_EQ(lock->m_centres[8][1], 240 - 6 - 31);
    // A new rectangle lays the cells out again.
    lock->SetRect(10, 20, 120, 120);
    EXPECT_EQ(lock->m_centres[4][0], 60);
}

TEST_F(MazeLockTest, CloneCopiesTheLayoutAndPatternButNotThePress) {
    lock->SetProperty("visit", "246", 0);
    page.Press(PX(0), PY(0));
    CBaseSprite* copy = lock->Clone();
    page.Release(PX(0), PY(0));
    auto* c = static_cast<CSpriteMazeLock*>(copy);
    EXPECT_EQ(c->m_pressed, 0);
    EXPECT_EQ(c->m_visitCount, 1);
    EXPECT_EQ(c->m_centres[8][0], 210);
    EXPECT_EQ(c->m_scaledCellSize[0], 60);
    EXPECT_STREQ(copy->GetTagName(), "mazelock");
    EXPECT_EQ(copy->GetHandlerCount(), kMazeLockHandlerCount);
    EXPECT_EQ(copy->m_flags, kSpriteFlagVisible | kSpriteFlagEnable | kSpriteFlagFrame);
    delete copy;
}

TEST_F(MazeLockTest, DrawsTheBandUnderTheCellPictures) {
    page.root()->RemoveChild(lock);
    delete lock;
    page.env.state.m_screenRect = CanvasRect{0, 0, kW, kH};
    page.root()->m_rect = CanvasRect{0, 0, kW, kH};
    page.env.Put(u"MODULE:\\app\\dot.png", ImageEnv::SolidPng(8, 8, 0xFF909090));
    page.env.Put(u"MODULE:\\app\\lit.png", ImageEnv::SolidPng(8, 8, 0xFFF0C000));
    lock = static_cast<CSpriteMazeLock*>(Add(CSpriteMazeLock::Create,
                                             {{"rect", "8,0,48,48"},
                                              {"cell-size", "8,8"},
                                              {"cell-margin", "4,4"},
                                              {"cell-default", "file://dot.png"},
                                              {"cell-highlight", "file://lit.png"},
                                              {"band-width", "6"},
                                              {"band-alpha", "255"},
                                              {"band-color", "#2080E0"},
                                              {"touch-area", "6"},
                                              {"visit", "0148"}}));
    // The band is a feathered soft line: GL interpolates its feather across
    // the band, software steps it line by line, so the edges of the band
    // differ in value by design. Both devices must show the same facts.
    compareDevices = false;
    Draw();
    for (bool onGl : {false, true}) {
        auto at = [&](int x, int y) { return onGl ? GlAt(x, y) : SoftAt(x, y); };
        EXPECT_EQ(at(8 + 8, 8), 0xFFF0C000u) << onGl;   // cell 0 lit
        EXPECT_EQ(at(8 + 40, 8), 0xFF909090u) << onGl;  // cell 2 not
        EXPECT_EQ(at(8 + 16, 8), 0xFF2080E0u) << onGl;  // band 0 -> 1
        EXPECT_EQ(at(8 + 40, 40), 0xFFF0C000u) << onGl; // cell 8 lit, the last
        EXPECT_EQ(at(8 + 4, 28), 0xFF404040u) << onGl;  // between cells, off the band
    }
    EXPECT_TRUE(Matches("mazelock_pattern", 0, 2));
}

}  // namespace
