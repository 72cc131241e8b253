// One read or write of a long text works through it block by block and
// stops at the frame's deadline inside the call: a whole file, a line as long
// as the file, and a write of a text as long as the page's memory.
#include <gtest/gtest.h>

#include <string>

#include "engine/script/lua_port.h"
#include "engine/script/lua_test_util.h"
#include "engine/script/script_limits.h"
#include "support/fake_clock.h"
#include "support/vfs_root.h"

namespace {

// Every look at the clock finds 1 ms gone and the budget is 50 ms: a call
// stops after some fifty looks, about 3 MB of reading or writing. The
// watchdog is off: the call's own looks must find the deadline.
TEST(LuaPortIoDeadline, LongReadsAndWritesStopInsideTheCall) {
    testsupport::VfsRoot root;
    root.write("long.txt", std::string(size_t{16} << 20, 'x'));
    testsupport::FakeClock clock;
    clock.stepPerRead(1000);
    ScriptLimits limits;
    limits.callTimeMs = 50;
    ScriptLimits_Set(limits);
    LuaPort_SetWatchdog(false);
    const struct {
        const char* name;
        const char* call;
    } cases[] = {
        {"reading the whole file", "io.open('ORBITA:\\\\long.txt'):read('*a')"},
        {"reading a line as long as the file", "io.open('ORBITA:\\\\long.txt'):read('*l')"},
        {"reading 16 MB by count", "io.open('ORBITA:\\\\long.txt'):read(2^24)"},
        {"writing 16 MB", "local f = io.open('ORBITA:\\\\out.txt', 'w') f:write(text)"},
    };
    luatest::State s;
    ASSERT_EQ(s.Eval("text = string.rep('y', 2^24)"), "");
    for (const auto& c : cases) {
        ASSERT_EQ(s.Eval("done = nil"), "");
        const std::string result = s.EvalAsEngine(std::string(c.call) + " done = true");
        EXPECT_NE(result.find("script call ran out of time (50 ms)"), std::string::npos)
            << c.name << ": " << result;
        EXPECT_EQ(s.Eval("return done"), "nil") << c.name;
    }
    // The write stopped part way.
    EXPECT_LT(root.read("out.txt").size(), size_t{16} << 20);
    LuaPort_SetWatchdog(true);
    ScriptLimits_Set(ScriptLimits{});
    LuaPort_BeginFrame();
}

}  // namespace
