// Synthetic input and page slides from a page script on a running engine.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/engine.h"
#include "page_fixture.h"
#include "sprites/services/sprites_init.h"
#include "support/engine_env.h"

namespace {

using librarytest::LibraryRegistration;

// The fixture boots a running engine on input.xml. Its "pad" node writes each mouse and key event
// it gets into the page's global events table, so a script can compare what arrived.
class EngineInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        env_.write("input.lua", R"(
            events = {}
            local function note(text) events[#events + 1] = text end
            function Down(e, x, y) note("down " .. x .. "," .. y) return 1 end
            function Up(e, x, y) note("up " .. x .. "," .. y) return 1 end
            function Key(e, key) note("key " .. key) return 1 end
        )");
        // The pad's origin is 100,100, so a screen point reaches its handlers less that offset:
        // 150,160 arrives as 50,60.
        env_.write("input.xml",
                   "<root><header><script src='ORBITA:\\input.lua'/></header>"
                   "<body name='input' rect='0,0,480,800'>"
                   "<node name='pad' rect='100,100,200,200' OnMouseDown='Down' OnMouseUp='Up' OnKeyDown='Key'/>"
                   "</body></root>");
        // As the engine's start does.
        Sprites_Init();
        engine_ = env_.engine();
        ASSERT_NE(engine_, nullptr);
        // Run answers 1 once the page is loaded. m_pageRoot is then the body whose script the
        // tests use.
        ASSERT_EQ(engine_->Run(u"ORBITA:\\input.xml"), 1);
        page_ = engine_->m_pageRoot;
        ASSERT_NE(page_, nullptr);
        // LoadHarness gives the page script the check, expect and expect_error helpers the test
        // chunks call.
        ASSERT_TRUE(librarytest::LoadHarness(page_->m_script));
    }
    // The engine is stopped before Sprites_Exit, the reverse of SetUp's order, since the running
    // page still holds sprites.
    void TearDown() override {
        if (engine_) engine_->Stop();
        Sprites_Exit();
    }
    std::string Run(const std::string& code) { return librarytest::RunIn(page_->m_script, code); }

    LibraryRegistration registration_;
    testsupport::EngineEnv env_{480, 800};
    testsupport::FakeClock clock_;
    CEngine* engine_ = nullptr;
    CBaseSprite* page_ = nullptr;
};

// The expect runs right after the Send calls inside the same chunk, so the events must have
// reached the handlers before those calls returned, with no tick in between.
TEST_F(EngineInputTest, PointerAndKeyEventsAreRoutedAtOnce) {
    EXPECT_EQ(Run(R"(
        SetSpriteFocus(FindChildSprite(GetCurScene(), "pad"))
        SendMouseEvent(KTM_MOUSEDOWN, 150, 160)
        SendMouseEvent(KTM_MOUSEUP, 151, 161)
        SendKeyEvent(KTM_KEYDOWN, ApKeyCode_Enter)
        expect("routed before the calls returned", events, {"down 50,60", "up 51,61", "key 3"})
        expect_error("no y", function() SendMouseEvent(5, 1) end, "bad argument #3")
        expect_error("no key", function() SendKeyEvent(9) end, "bad argument #2")
    )"),
              "");
}

// The first two calls are refused. 0 names no element, and other + 8 is a number that matches no
// live one. The one slide started is what makes a second call answer 0.
TEST_F(EngineInputTest, SlidesTowardsAnotherPage) {
    EXPECT_EQ(Run(R"(
        other = CreateSprite("node")
        check{
          {"none", function() return SetCurSceneForAnimate(0, 1, 0, 0, 0) end, {0}},
          {"forged", function() return SetCurSceneForAnimate(other + 8, 1, 0, 0, 0) end, {0}},
          {"starts", function() return SetCurSceneForAnimate(other, 0, 0, 1, 0) end, {1}},
          {"one at a time", function() return SetCurSceneForAnimate(other, 0, 0, 1, 0) end, {0}},
        }
        expect_error("missing limit", function() SetCurSceneForAnimate(other, 1, 2, 3) end, "bad argument #5")
    )"),
              "");
    CBaseSprite* other = nullptr;
    {
        // The script holds an element as a number carrying its address. Reading the global back
        // and casting it gives the same CBaseSprite*, and the pop leaves the Lua stack as it was.
        lua_State* L = page_->m_script->GetState();
        lua_getglobal(L, "other");
        other = reinterpret_cast<CBaseSprite*>(static_cast<uintptr_t>(lua_tonumber(L, -1)));
        lua_pop(L, 1);
    }
    ASSERT_NE(other, nullptr);
    // The slide turned the loose node into a page root, and a non-null m_slide shows that it is
    // still under way.
    EXPECT_TRUE(other->IsPageRoot());
    EXPECT_NE(engine_->m_slide, nullptr);
}

}  // namespace
