#pragma once
// What the tests of a script state at its application's ceiling share: the
// ceiling for one test (a state's memory ceiling of the test's choosing and
// a time budget no machine reaches, for tests not about time) and an
// application of its own, named for the test.
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/script/script_limits.h"
#include "graphics/core/app_ledger.h"
#include "support/script_budget.h"

namespace luatest {

class AppCeilingTest : public ::testing::Test {
protected:
    explicit AppCeilingTest(uint64_t ceiling) : ceiling_(ceiling) {}

    void SetUp() override {
        ScriptLimits limits;
        limits.callTimeMs = testsupport::kUnreachableBudgetMs;
        limits.stateMemoryBytes = ceiling_;
        ScriptLimits_Set(limits);
        AppLedger_SetCurrent(::testing::UnitTest::GetInstance()->current_test_info()->name());
        app_ = AppLedger_Current();
    }
    void TearDown() override {
        AppLedger_SetCurrent(nullptr);
        ScriptLimits_Set(ScriptLimits{});
    }

    const uint64_t ceiling_;
    int32_t app_ = 0;
};

}  // namespace luatest
