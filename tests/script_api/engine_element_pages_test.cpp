// Element behaviour as a page sees it on a running engine: the markup is
// loaded by the engine, the page's own script reads the elements back and
// sends input through the engine's entry points.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/core/engine.h"
#include "page_fixture.h"
#include "sprites/base/base_sprite.h"
#include "sprites/services/sprites_init.h"
#include "sprites_ext/textarea/sprite_text_area.h"
#include "support/engine_env.h"

namespace {

using librarytest::LibraryRegistration;

constexpr const char* kFind = R"LUA(
function find(name) return FindChildSprite(GetCurScene(), name) end
)LUA";

class ElementPagesTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (engine_) engine_->Stop();
        if (started_) Sprites_Exit();
    }
    // Runs a page whose body holds the markup.
    void Open(const std::string& body) {
        env_.write("page.lua", "-- nothing\n");
        env_.write("page.xml",
                   "<root><header><script src='ORBITA:\\page.lua'/></header>"
                   "<body name='page' rect='0,0,480,800'>" +
                       body + "</body></root>");
        Sprites_Init();
        started_ = true;
        engine_ = env_.engine();
        ASSERT_NE(engine_, nullptr);
        ASSERT_EQ(engine_->Run(u"ORBITA:\\page.xml"), 1);
        page_ = engine_->m_pageRoot;
        ASSERT_NE(page_, nullptr);
        ASSERT_TRUE(librarytest::LoadHarness(page_->m_script));
        ASSERT_EQ(Run(kFind), "");
    }
    std::string Run(const std::string& code) { return librarytest::RunIn(page_->m_script, code); }
    CBaseSprite* Find(const char* name) { return page_->FindChildByName(name, nullptr, 1); }

    LibraryRegistration registration_;
    testsupport::EngineEnv env_{480, 800};
    testsupport::FakeClock clock_;
    CEngine* engine_ = nullptr;
    CBaseSprite* page_ = nullptr;
    bool started_ = false;
};

// The date text is written whether or not the picker holds children (build
// end runs only for an element with children).
TEST_F(ElementPagesTest, DatePickerShowsItsDateWithAndWithoutChildren) {
    Open(R"(
        <datepicker name='bare' rect='0,0,100,30' style='y-m-d' date='2014-5-16'/>
        <datepicker name='dressed' rect='0,40,100,30' style='y-m-d' date='2014-5-16' calendar-bg='bg'>
          <node name='bg' rect='0,0,10,10'/>
        </datepicker>
    )");
    EXPECT_EQ(Run(R"(
        check{
          {"without children", function() return SpriteDatePicker_GetSelDate(find("bare")) end, {"2014-5-16"}},
          {"with children", function() return SpriteDatePicker_GetSelDate(find("dressed")) end, {"2014-5-16"}},
        }
    )"),
              "");
}

// The chosen row is the row "selected" names, whether or not its rows
// carry pictures or settings for their states.
TEST_F(ElementPagesTest, ComboBoxAnswersTheSelectedRowWithOrWithoutStateReferences) {
    Open(R"(
        <combobox name='plain' rect='0,0,100,30' dragdown-rc='0,0,100,90' selected='2'>
          <combobox-item rect='0,0,100,30'/>
          <combobox-item rect='0,0,100,30'/>
          <combobox-item rect='0,0,100,30'/>
        </combobox>
        <combobox name='marked' rect='0,40,100,30' dragdown-rc='0,0,100,90' selected='2'>
          <combobox-item rect='0,0,100,30' sel='mark'><node name='mark' rect='0,0,5,5'/></combobox-item>
          <combobox-item rect='0,0,100,30' sel='mark'><node name='mark' rect='0,0,5,5'/></combobox-item>
          <combobox-item rect='0,0,100,30' sel='mark'><node name='mark' rect='0,0,5,5'/></combobox-item>
        </combobox>
    )");
    EXPECT_EQ(Run(R"(
        local function index(name)
          local combo = find(name)
          local row = SpriteCombobox_GetCurItem(combo)
          if row == nil then return "none" end
          return SpriteCombobox_GetItemIndex(combo, row)
        end
        check{
          {"rows without references", function() return index("plain") end, {2}},
          {"rows with references", function() return index("marked") end, {2}},
        }
        -- A script's choice moves the mark as well.
        SpriteCombobox_SetCurItem(find("plain"), 0)
        check{{"after a new choice", function() return index("plain") end, {0}}}
    )"),
              "");
}

// After the first move the grid's item holds the focus; the direction keys
// still move through the grid.
TEST_F(ElementPagesTest, GridListKeepsAnsweringDirectionKeys) {
    Open(R"(
        <list name='grid' rect='0,0,300,300' col='3' line='3' current='0'>
          <list-item rect='0,0,100,100'/><list-item rect='0,0,100,100'/><list-item rect='0,0,100,100'/>
          <list-item rect='0,0,100,100'/><list-item rect='0,0,100,100'/><list-item rect='0,0,100,100'/>
          <list-item rect='0,0,100,100'/><list-item rect='0,0,100,100'/><list-item rect='0,0,100,100'/>
        </list>
    )");
    EXPECT_EQ(Run(R"(
        local grid = find("grid")
        SetSpriteFocus(grid)
        local seen = {}
        for _, key in ipairs{ApKeyCode_Right, ApKeyCode_Right, ApKeyCode_Down, ApKeyCode_Left,
                             ApKeyCode_Down, ApKeyCode_Up} do
          SendKeyEvent(KTM_KEYDOWN, key)
          SendKeyEvent(KTM_KEYUP, key)
          seen[#seen + 1] = SpriteList_GetCurItem(grid)
        end
        expect("current items", seen, {1, 2, 5, 4, 7, 4})
    )"),
              "");
}

// Numbers of comma-separated attributes stop at the ends of the 64-bit
// range instead of wrapping round to small ones.
TEST_F(ElementPagesTest, CommaSeparatedNumbersSaturate) {
    Open(R"(
        <node name='far' rect='18446744073709551626,0,10,10'
              padding='18446744073709551626,0,0,0' margin='-18446744073709551626,0,0,0'/>
        <node name='near' rect='-18446744073709551626,9223372036854775807,10,10'/>
        <node name='plain' rect='5,6,7,8'/>
    )");
    EXPECT_EQ(Run(R"(
        local function rect(name)
          local x, y, w, h = GetSpriteRect(find(name))
          return x, y, w, h
        end
        local x, y = rect("far")
        local nx, ny = rect("near")
        check{
          {"past the top", function() return x >= 9.2e18 end, {true}},
          {"past the bottom", function() return nx <= -9.2e18 end, {true}},
          {"largest", function() return ny >= 9.2e18 end, {true}},
          {"ordinary", function() return rect("plain") end, {5, 6, 7, 8}},
        }
    )"),
              "");
    CBaseSprite* far = Find("far");
    ASSERT_NE(far, nullptr);
    ASSERT_NE(far->m_layout, nullptr);
    EXPECT_EQ(far->m_layout->paddings[0], INT64_MAX);
    EXPECT_EQ(far->m_layout->margins[0], INT64_MIN);
}

// Rolling keeps going across the wrap of the 32-bit tick count and after
// the clock is set back: the text rests 2.6 s at its start, then moves 2
// pixels every 100 ms.
TEST_F(ElementPagesTest, TextAreaRollingSurvivesTickWrapAndClockSetBack) {
    Open(R"(
        <textarea name='area' rect='0,0,60,20' line-height='20' line-dis='1' step='2' loop='1'
                  text='a\nb\nc\nd\ne\nf\ng\nh'/>
    )");
    auto* area = static_cast<CSpriteTextArea*>(Find("area"));
    ASSERT_NE(area, nullptr);
    ASSERT_TRUE(area->IsOverflow());
    struct Case {
        const char* name;
        uint32_t startTick;
        int64_t jumpMs;  // how far the clock moves while the text rolls
    } cases[] = {
        {"steady", 1000000, 0},
        {"across the wrap", 0xFFFFFFFFu - 2700, 0},
        {"set back an hour", 50000000, -3600000},
        {"set back a second", 50000000, -1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        area->m_contentY = 0;
        area->m_rollPause = 0;
        area->m_lastRollTime = 0;
        clock_.setTickMs(c.startTick);
        auto tick = [&](int64_t ms) {
            clock_.advance(ms);
            engine_->Tick();
        };
        tick(0);
        EXPECT_EQ(area->m_rollPause, 1) << "resting";
        tick(2500);
        EXPECT_EQ(area->m_contentY, 0) << "still resting";
        tick(100);
        EXPECT_EQ(area->m_contentY, -2);
        tick(100);
        ASSERT_EQ(area->m_contentY, -4);
        // The clock moves (or the tick count wraps on its own in the
        // meantime); the text goes on rolling within a step or two.
        tick(c.jumpMs);
        for (int i = 0; i < 3; ++i) tick(100);
        EXPECT_LE(area->m_contentY, -10);
        EXPECT_GE(area->m_contentY, -12);
    }
}

}  // namespace
