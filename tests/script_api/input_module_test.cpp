// Calls into the page on screen from another page at the memory ceiling:
// the copies of the answers the other page gives are the caller's, so a
// push the ceiling refuses frees them before its error goes on. A page that
// tries again and again until the text comes back loses no room on the way.
#include <lua.hpp>

#include <string>

#include "element_fixture.h"
#include "engine/script/script_limits.h"
#include "graphics/core/app_ledger.h"
#include "platform/base/mem.h"
#include "support/script_budget.h"

namespace {

using librarytest::ElementTest;

constexpr uint64_t kCeiling = uint64_t{16} << 20;
// What may stay of a call beyond its copies: the allocator's rounding of the
// states' own blocks. One leaked answer is 200 KB.
constexpr uint64_t kSlack = uint64_t{64} << 10;

class InputModuleCeiling : public ElementTest {
protected:
    void SetUp() override {
        // As the engine runs pages: what the engine allocates while page
        // code runs is charged to its application by default.
        AppLedger_ChargeAllocations();
        ElementTest::SetUp();
        ScriptLimits limits;
        limits.callTimeMs = testsupport::kUnreachableBudgetMs;
        limits.stateMemoryBytes = kCeiling;
        ScriptLimits_Set(limits);
    }
    void TearDown() override {
        ScriptLimits_Set(ScriptLimits{});
        ElementTest::TearDown();
        Mem_SetChargeHooks(MemChargeHooks{});
    }

    // What the application holds with both pages' garbage collected and
    // nothing charged ahead of their blocks.
    uint64_t Held(CScript* other) {
        lua_gc(page_->GetState(), LUA_GCCOLLECT, 0);
        lua_gc(other->GetState(), LUA_GCCOLLECT, 0);
        AppLedger_SettleAhead(app_);
        return AppLedger_Bytes(app_);
    }

    int32_t app_ = AppLedger_Current();
};

TEST_F(InputModuleCeiling, AnAnswerARefusedPushCannotTakeIsFreed) {
    engine_->m_pageRoot = root_element_;
    ASSERT_EQ(Run(page_, R"(
        big = string.rep("b", 200000)
        function Big() return big end
    )"),
              "");
    CScript* other = NewHost();
    const uint64_t before = Held(other);
    // The other page fills its memory and lets 330 KB go: the copy of the
    // answer (200 KB, charged to the application) is made, the text pushed
    // into the caller (200 KB more) is refused. It tries four times; a copy
    // that was lost would leave less room for each next try.
    EXPECT_EQ(Run(other, R"(
        collectgarbage("collect")
        local spare = string.rep("s", 330 * 1024) .. "!"
        local n = 0
        local function more(size)
          while true do n = n + 1 keep = {keep, string.rep("x", size) .. n} end
        end
        for _, size in ipairs({1048576, 65536, 4096, 256, 16, 1}) do pcall(more, size) end
        spare = nil
        collectgarbage("collect")
        local raised = 0
        for i = 1, 4 do
          local ok = pcall(CallCurScene, "Big")
          if not ok then raised = raised + 1 end
        end
        keep = nil
        collectgarbage("collect")
        expect("raised at the ceiling", raised, 4)
    )"),
              "");
    const uint64_t after = Held(other);
    EXPECT_LT(after, before + kSlack) << "before " << before << " bytes, after " << after;
    // Away from the ceiling the text comes back whole.
    EXPECT_EQ(Run(other, "expect('the answer', #CallCurScene('Big'), 200000)"), "");
    engine_->m_pageRoot = nullptr;
}

// A text the caller hands to the other page is copied first: a copy the
// ceiling refuses is the memory error, never a nil the other page receives
// in its place. The text is larger than what the application may pass its
// ceiling by while it keeps two pages (app_ledger.h).
TEST_F(InputModuleCeiling, AnArgumentThatCannotBeCopiedIsTheMemoryError) {
    engine_->m_pageRoot = root_element_;
    ASSERT_EQ(Run(page_, "function Length(text) return type(text) == 'string' and #text or -1 end"),
              "");
    CScript* other = NewHost();
    EXPECT_EQ(Run(other, R"(
        big = string.rep("a", 3 * 1048576)
        collectgarbage("collect")
        local spare = string.rep("s", 8192) .. "!"
        local n = 0
        local function more(size)
          while true do n = n + 1 keep = {keep, string.rep("x", size) .. n} end
        end
        for _, size in ipairs({1048576, 65536, 4096, 256, 16, 1}) do pcall(more, size) end
        spare = nil
        collectgarbage("collect")
        local ok, answer = pcall(CallCurScene, "Length", big)
        keep = nil
        collectgarbage("collect")
        expect("at the ceiling", ok and answer or tostring(answer):match("not enough memory"),
               "not enough memory")
        expect("away from it", CallCurScene("Length", big), 3 * 1048576)
    )"),
              "");
    engine_->m_pageRoot = nullptr;
}

}  // namespace
