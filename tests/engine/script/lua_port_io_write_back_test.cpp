// A page's close of a package entry waits for the package's rewrite only as
// long as half of what its page code has left: the page gets its answer and
// goes on in the same frame, the bytes are read back at once, and the
// package takes them when the rewrite has run.
#include <gtest/gtest.h>

#include <string>

#include "engine/script/lua_test_util.h"
#include "engine/script/script_limits.h"
#include "platform/zip/mirror_image.h"
#include "support/fake_clock.h"
#include "support/vfs_root.h"

namespace {

TEST(LuaPortIoWriteBack, APagesCloseDoesNotWaitForARewriteThatCannotRun) {
    testsupport::VfsRoot root;
    ASSERT_EQ(testsupport::RunZipScript(root, R"(
with zipfile.ZipFile('p.zip', 'w') as z:
    z.writestr('e.txt', 'base')
)"),
              0);
    ASSERT_EQ(MirrorImage_Install(u"ORBITA:\\p.zip", nullptr, u"ORBITA:\\m\\", 2, 0), 1);
    luatest::State state;
    // The page's time is the test's: every look at the clock moves it on, so
    // a wait for the rewrite, which looks at it as it waits, ends whatever
    // the machine's load, at half of what the page code had left.
    testsupport::FakeClock clock;
    clock.stepPerRead(10000);
    const ScriptLimits before = ScriptLimits_Get();
    ScriptLimits limits = before;
    limits.callTimeMs = 1000;
    ScriptLimits_Set(limits);
    MirrorImage_HoldWriteBacks(true);
    EXPECT_EQ(state.EvalAsEngine(R"(
        local f = assert(io.open("ORBITA:\\m\\e.txt", "a"))
        assert(f:write("1"))
        local closed = f:close()
        local g = assert(io.open("ORBITA:\\m\\e.txt", "r"))
        local text = g:read("*a")
        g:close()
        return closed, text
    )"),
              "true|base1");
    ScriptLimits_Set(before);
    EXPECT_EQ(MirrorImage_PendingWriteBacks(), 1);
    MirrorImage_HoldWriteBacks(false);
    MirrorImage_FinishWriteBacks();
    EXPECT_TRUE(testsupport::ArchiveHolds(root, "p.zip", "assert z.read('e.txt') == b'base1'"));
    MirrorImage_ReleaseAll();
}

}  // namespace
