// A script state's memory is charged to its application before the allocator
// makes the block, so whoever reads the charges while a block is being made
// (another thread charging the application, a look at what the process
// holds) never finds the state holding a block nobody is charged for.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "engine/script/lua_port.h"
#include "engine/script/lua_test_util.h"
#include "graphics/core/app_ledger.h"
#include "support/native_memory.h"

namespace {

#ifdef TESTSUPPORT_ASAN
// Blocks this large made on the watching thread are looked at as they are
// made: from inside the allocator, after it counted the block and before
// it returned it.
constexpr size_t kWatched = size_t{4} << 20;

thread_local lua_State* t_watched = nullptr;
thread_local int32_t t_app = -1;
thread_local bool t_seen = false;
// The application's charges beyond what the state had counted when the
// block was made, and the block's size.
thread_local int64_t t_beyondCounted = 0;
thread_local size_t t_size = 0;

void OnMalloc(const volatile void*, size_t size) {
    if (!t_watched || size < kWatched || t_seen) return;
    t_seen = true;
    t_size = size;
    t_beyondCounted = static_cast<int64_t>(AppLedger_Bytes(t_app)) -
                      static_cast<int64_t>(LuaPort_MemoryInUse(t_watched));
}
void OnFree(const volatile void*) {}
#endif

TEST(LuaPortMemory, AStatesBlockIsChargedBeforeTheAllocatorMakesIt) {
#ifndef TESTSUPPORT_ASAN
    GTEST_SKIP() << "the allocator's hooks are the address sanitizer's";
#else
    static const int installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree);
    ASSERT_NE(installed, 0);
    AppLedger_SetCurrent("charge-order");
    const int32_t app = AppLedger_Current();
    luatest::State s;
    ASSERT_EQ(LuaPort_StateApp(s.L), app);
    const struct {
        const char* name;
        const char* before;   // run first, unwatched
        const char* watched;  // makes one block of 4 MB or more
    } cases[] = {
        // A text of 8 MB, made whole in a block of the state's.
        {"a new block", "", "big = string.rep('x', 8 * 1048576)"},
        // A list of 2^19 numbers doubled: its 8 MB block grows to 16 MB (the
        // allocator makes the new block before it lets the old one go).
        {"a block that grows", "t = {} for i = 1, 524288 do t[i] = i end", "t[524289] = 0"},
    };
    for (const auto& c : cases) {
        s.Eval("big = nil t = nil collectgarbage()");
        ASSERT_EQ(s.Eval(c.before), "") << c.name;
        const uint64_t before = AppLedger_Bytes(app);
        t_watched = s.L;
        t_app = app;
        t_seen = false;
        const std::string result = s.Eval(c.watched);
        t_watched = nullptr;
        EXPECT_EQ(result, "") << c.name;
        ASSERT_TRUE(t_seen) << c.name << ": no block of 4 MB was made";
        // The growth is charged already: the whole block for a new one, at
        // least half of it for one that doubled.
        EXPECT_GE(t_beyondCounted, static_cast<int64_t>(t_size / 2))
            << c.name << ": a block of " << t_size << " bytes was made with only "
            << t_beyondCounted << " bytes charged beyond the state's count";
        // And the charges follow the state once the block is made.
        EXPECT_EQ(AppLedger_Bytes(app), LuaPort_MemoryInUse(s.L)) << c.name;
        EXPECT_GT(AppLedger_Bytes(app), before) << c.name;
    }
    s.Eval("big = nil t = nil collectgarbage()");
    AppLedger_SetCurrent(nullptr);
#endif
}

}  // namespace
