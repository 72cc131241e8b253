// Natives of the script library that make native copies (a file name's wide
// form, a file and its read block) while a script error may leave them by a
// long jump: the memory error of a state at its ceiling, or a bad argument.
// Called again and again at the ceiling, they keep nothing native.
#include <gtest/gtest.h>

#include <string>

#include "engine/script/lua_port.h"
#include "engine/script/lua_test_util.h"
#include "engine/script/script_limits.h"
#include "support/native_memory.h"
#include "support/script_budget.h"
#include "support/vfs_root.h"

namespace {

struct ScopedCeiling {
    explicit ScopedCeiling(uint64_t bytes) {
        ScriptLimits limits;
        // Not a test of time: the loops end however busy the machine is.
        limits.callTimeMs = testsupport::kUnreachableBudgetMs;
        limits.stateMemoryBytes = bytes;
        ScriptLimits_Set(limits);
    }
    ~ScopedCeiling() { ScriptLimits_Set(ScriptLimits{}); }
};

// The names are made before the state is filled to its ceiling with what it
// keeps, in smaller and smaller pieces, so that almost nothing more fits
// (the chunk name loadfile makes is one of them, so that making it again
// needs no room). The call, a function and its arguments, is made through
// pcall: a closure made for each call would not fit. The chunk answers
// whether calls met the ceiling: raised, or answered the memory error (as
// loadfile does when its file or block is refused).
std::string Script(const std::string& call, int times) {
    return R"LUA(
local long = 'ORBITA:\\' .. string.rep('d', 1000)
local code = 'ORBITA:\\' .. string.rep('c', 200) .. '.luac'
local chunkName = '@' .. code
local notText = {}
local keep, n, size = nil, 0, 0
local function fill()
  while true do n = n + 1 keep = {keep, string.rep('x', size) .. n} end
end
for _, piece in ipairs({65536, 4096, 256, 16, 1}) do
  size = piece
  pcall(fill)
end
local failed = 0
for i = 1, )LUA" +
           std::to_string(times) + " do local ok, _, why = pcall(" + call +
           ") if not ok or why == 'not enough memory' then failed = failed + 1 end end\n"
           "keep = nil collectgarbage()\n"
           "return failed > 0\n";
}

TEST(LuaPortCeiling, NativesKeepNothingWhenAScriptErrorLeavesThem) {
    testsupport::VfsRoot root;
    // A precompiled chunk, refused from a plain file: loadfile reads it and
    // tells the refusal.
    root.write(std::string(200, 'c') + ".luac", luatest::Precompile("return 7"));
    ScopedCeiling ceiling(uint64_t{8} << 20);
    const char* const calls[] = {
        "io.open, long",  "io.lines, long", "os.remove, long", "os.rename, long, notText",
        "loadfile, code",
    };
    constexpr int kTimes = 1000;
    for (const char* call : calls) {
        SCOPED_TRACE(call);
        // Once first, for what the first call of each kind makes for good.
        {
            luatest::State s;
            EXPECT_EQ(s.EvalAsEngine(Script(call, 10)), "true");
        }
        const uint64_t before = testsupport::NativeBytesInUse();
        {
            luatest::State s;
            EXPECT_EQ(s.EvalAsEngine(Script(call, kTimes)), "true");
        }
        const uint64_t after = testsupport::NativeBytesInUse();
        // A thousand lost copies would be two megabytes at the least.
        const int64_t kept = static_cast<int64_t>(after) - static_cast<int64_t>(before);
        EXPECT_LT(kept, int64_t{64} << 10);
    }
}

// A text longer than the ceiling is refused with the memory error as soon as
// its length is known, whatever it would take to make: a date of 12 MB, a
// module's list of the files tried of 100 MB.
TEST(LuaPortCeiling, TextsPastTheCeilingAreRefusedWithTheMemoryError) {
    testsupport::VfsRoot root;
    ScopedCeiling ceiling(uint64_t{8} << 20);
    luatest::State s;
    EXPECT_EQ(s.EvalAsEngine("return pcall(os.date, string.rep('%c', 2^19), 0)"),
              "false|not enough memory");
    EXPECT_EQ(s.EvalAsEngine("package.path = string.rep('?;', 100)\n"
                             "return pcall(require, string.rep('m', 2^20))"),
              "false|not enough memory");
    // The state goes on.
    EXPECT_EQ(s.EvalAsEngine("return #os.date('%Y', 0)"), "4");
}

}  // namespace
