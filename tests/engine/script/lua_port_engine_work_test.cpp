// The engine's own work on a script state (collecting its garbage, letting a
// registry entry go) at the application's ceiling: it runs in a protected
// call and is given its few blocks past the ceiling, so a block it is
// refused never reaches the interpreter's panic, which would end the
// process. Only page code meets "not enough memory", and every state goes
// on.
//
// A state whose string table grew for many strings that are gone shrinks
// it at each full collection, through a new block half the size: a
// collection that frees nothing still needs that block. Such a state is
// what makes the engine's work meet the ceiling here.
#include <gtest/gtest.h>

#include <string>

#include "engine/script/app_ceiling_fixture.h"
#include "engine/script/lua_port.h"
#include "engine/script/lua_test_util.h"
#include "graphics/core/app_ledger.h"

namespace {

using luatest::StartsWith;

constexpr uint64_t kCeiling = uint64_t{24} << 20;

// The ceiling for one test, and an application of its own.
class LuaPortEngineWork : public luatest::AppCeilingTest {
protected:
    LuaPortEngineWork() : AppCeilingTest(kCeiling) {}

    // Leaves the state with a string table grown for 200,000 strings, none of
    // them left, and no other garbage: its next collection frees little and
    // needs a block of half a megabyte for the smaller table.
    static void GrowStringTable(luatest::State& s) {
        ASSERT_EQ(s.EvalAsEngine("local made = {} for i = 1, 200000 do made[i] = 'string ' .. i "
                                 "end made = nil collectgarbage() return 1"),
                  "1");
    }

    // Fills the application's count up to room bytes short of the ceiling
    // with a charge of the test's own, given back by Unfill.
    void FillTo(uint64_t room) {
        AppLedger_SettleAhead(app_);
        const uint64_t held = AppLedger_Bytes(app_);
        filler_ = held + room < kCeiling ? kCeiling - held - room : 0;
        AppLedger_AddBytes(app_, static_cast<int64_t>(filler_));
    }
    void Unfill() {
        AppLedger_AddBytes(app_, -static_cast<int64_t>(filler_));
        filler_ = 0;
    }

    uint64_t filler_ = 0;
};

// Calls the page's global function name as the engine calls page code (at a
// safe point, in protected mode), compiling nothing on the way: its results
// described, "ERR:" and the error, or "PANIC".
std::string CallGlobal(luatest::State& s, const char* name) {
    struct Call {
        const char* name;
        int status;
    } call{name, -1};
    const int top = lua_gettop(s.L);
    LuaPort_BeginFrame();
    const int safe = LuaPort_SafeCall(
        s.L,
        [](lua_State* L, void* user) {
            auto* c = static_cast<Call*>(user);
            lua_getfield(L, LUA_GLOBALSINDEX, c->name);
            c->status = LuaPort_PCall(L, 0, LUA_MULTRET);
        },
        &call);
    if (!safe) return "PANIC";
    std::string out = (call.status != 0 ? "ERR:" : "") + luatest::Describe(s.L, top + 1);
    lua_settop(s.L, top);
    return out;
}

// A page fills the ceiling; to make room the engine collects the other
// state of its application, whose collection needs a block of its own
// while nothing is left to release.
TEST_F(LuaPortEngineWork, AnotherStatesCollectionAtTheCeilingNeverEndsTheProcess) {
    luatest::State kept;
    luatest::State page;
    GrowStringTable(kept);
    const uint64_t before = LuaPort_MemoryInUse(kept.L);
    const std::string filled = page.EvalAsEngine(
        "keep = nil local n = 0 while true do n = n + 1 keep = {keep, string.rep('x', 4096) .. n} "
        "end");
    EXPECT_TRUE(StartsWith(filled, "ERR:not enough memory")) << filled;
    // The collection was made: the kept state's table is smaller.
    EXPECT_LT(LuaPort_MemoryInUse(kept.L), before);
    EXPECT_LE(AppLedger_Bytes(app_), kCeiling);
    EXPECT_EQ(page.EvalAsEngine("keep = nil collectgarbage() return #string.rep('y', 65536)"),
              "65536");
    EXPECT_EQ(kept.EvalAsEngine("return #string.rep('z', 65536)"), "65536");
}

// A native collects the page's own state before it makes a long text that
// does not fit. The collection's block for the smaller table is the
// engine's: given past the ceiling, it frees the room the text then takes.
TEST_F(LuaPortEngineWork, ANativesCollectionMakesTheRoomItWasFor) {
    luatest::State page;
    GrowStringTable(page);
    // A table of 131,072 slots (1 MB) whose collection takes half a
    // megabyte first: 300 KB of room is too little for that block, and
    // enough for the text and its copy once the collection is done.
    FillTo(uint64_t{300} << 10);
    const std::string made = page.EvalInFrame("return #string.rep('x', 200 * 1024)");
    Unfill();
    EXPECT_EQ(made, "204800");
}

// The interpreter makes room on a suspended coroutine's stack, and the
// texts it answers a resumption with, where nothing of its own protects the
// coroutine: a block refused there would have nowhere to go. The room for
// the resumer's values is the engine's step, past the ceiling; the texts
// are kept made with the state.
TEST_F(LuaPortEngineWork, ResumingACoroutineAtTheCeilingAnswersThePage) {
    const struct {
        const char* name;
        const char* setUp;   // run with room
        uint64_t room;       // then left to the application
        const char* answer;  // of Run
    } cases[] = {
        // Two thousand values: the resumer's stack takes them (32 KB), the
        // coroutine's must grow as much again.
        {"a coroutine resumed with many values",
         "args = {} for i = 1, 2000 do args[i] = i end "
         "co = coroutine.create(function() return 'ran' end) "
         "function Run() return coroutine.resume(co, unpack(args)) end",
         uint64_t{40} << 10, "true|ran"},
        // A coroutine that resumed another is not suspended: resumed by
        // that one with many values, it answers so without growing.
        {"a coroutine that resumed another, resumed with many values",
         "args = {} for i = 1, 2000 do args[i] = i end "
         "a = coroutine.create(function() return coroutine.resume(b) end) "
         "b = coroutine.create(function() return coroutine.resume(a, unpack(args)) end) "
         "function Run() return coroutine.resume(a) end",
         uint64_t{40} << 10, "true|true|false|cannot resume normal coroutine"},
        // Each coroutine resumes the next; the one two hundred calls deep
        // is refused, with a text nothing is left to make.
        {"coroutines resumed too deep",
         "cos = {} for i = 1, 300 do cos[i] = coroutine.create(function() "
         "return select(2, coroutine.resume(cos[i + 1] or cos[i])) end) end "
         "function Run() return coroutine.resume(cos[1]) end",
         0, "true|C stack overflow"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        luatest::State page;
        ASSERT_EQ(page.EvalAsEngine(c.setUp), "");
        FillTo(c.room);
        const std::string answer = CallGlobal(page, "Run");
        Unfill();
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(page.EvalAsEngine("return 1 + 1"), "2");
    }
}

}  // namespace
