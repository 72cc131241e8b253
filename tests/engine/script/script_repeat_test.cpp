// One load of many items from the same files: the host hears each distinct
// error once, with how often it came, when the load ends; a script file that
// does not compile is compiled once; and the page (its report address) still
// hears every failure as it did.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/script/error_watch.h"
#include "engine/script/lua_test_util.h"
#include "engine/script/script.h"
#include "engine/script/script_fakes.h"
#include "engine/script/script_repeat.h"
#include "support/vfs_root.h"

using luatest::StartsWith;
using scriptfake::Element;
using scriptfake::TheWorld;

namespace {

std::vector<std::string>& Told() {
    static std::vector<std::string> told;
    return told;
}
void Tell(const char* text) {
    Told().push_back(text);
}

class ScriptRepeat : public scriptfake::HostTest {
protected:
    void SetUp() override {
        scriptfake::HostTest::SetUp();
        Told().clear();
        previous_ = EngineErrors_SetWatch(Tell);
    }
    void TearDown() override {
        EngineErrors_SetWatch(previous_);
        scriptfake::HostTest::TearDown();
    }
    testsupport::VfsRoot root;
    EngineErrorWatch previous_ = nullptr;
};

TEST_F(ScriptRepeat, EachDistinctErrorIsToldOnceWithItsCountWhenTheLoadEnds) {
    {
        ScriptRepeatScope load;
        for (int i = 0; i < 180; ++i)
            EngineErrors_Note("row.lua:3: attempt to call a nil value\nstack traceback:\n\t[C]: ?");
        EngineErrors_Note("handler Fill: page.lua:7: bad row");
        {
            // A load inside the load (a callback that loads items) adds to it.
            ScriptRepeatScope inner;
            EngineErrors_Note("handler Fill: page.lua:7: bad row");
        }
        EXPECT_TRUE(Told().empty());
    }
    EXPECT_EQ(Told(), (std::vector<std::string>{
                          "row.lua:3: attempt to call a nil value (180 times in one load of items)",
                          "handler Fill: page.lua:7: bad row (2 times in one load of items)"}));
    // Outside a load an error is told as it comes, traceback and all, and
    // once a run: a page meeting it again adds nothing to the host's log.
    Told().clear();
    EngineErrors_Note("a.lua:1: x\nstack traceback:");
    EngineErrors_Note("a.lua:1: x\nstack traceback:");
    EXPECT_EQ(Told(), (std::vector<std::string>{"a.lua:1: x\nstack traceback:"}));
}

TEST_F(ScriptRepeat, ManyDifferentErrorsStayBounded) {
    {
        ScriptRepeatScope load;
        for (int i = 0; i < 1000; ++i)
            EngineErrors_Note(("row.lua:" + std::to_string(i + 1) + ": x").c_str());
    }
    ASSERT_EQ(Told().size(), 65u);
    EXPECT_EQ(Told().front(), "row.lua:1: x");
    EXPECT_EQ(Told().back(), "and 936 more errors in one load of items, not told one by one");
}

// The file is changed after its first compile failed: a file compiled again
// would now run. Within the load it fails with its first error, unread; the
// page's report address hears each failure; after the load it compiles anew.
TEST_F(ScriptRepeat, AFileThatDoesNotCompileIsCompiledOncePerLoad) {
    root.write("row.lua", "x = 1\n\nfunction broken(\n");
    CScript first(Element(0)), second(Element(1)), third(Element(2));
    {
        ScriptRepeatScope load;
        EXPECT_EQ(first.RunFile("ORBITA:\\row.lua"), 0);
        root.write("row.lua", "ran = 'again'\n");
        EXPECT_EQ(second.RunFile("ORBITA:\\row.lua"), 0);
        EXPECT_EQ(Eval(second, "return ran"), "nil");
    }
    ASSERT_EQ(TheWorld().reports.size(), 2u);
    EXPECT_TRUE(StartsWith(TheWorld().reports[0], "[string \"ORBITA:\\row.lua\"]:4:"))
        << TheWorld().reports[0];
    EXPECT_EQ(TheWorld().reports[1], TheWorld().reports[0]);
    ASSERT_EQ(Told().size(), 1u);
    EXPECT_EQ(Told()[0], TheWorld().reports[0] + " (2 times in one load of items)");
    // A new load reads and compiles the file again.
    EXPECT_EQ(third.RunFile("ORBITA:\\row.lua"), 1);
    EXPECT_EQ(Eval(third, "return ran"), "again");
}

// A file that fails as it runs is run for every item: each item's state is
// its own, and the failure may differ from item to item.
TEST_F(ScriptRepeat, AFileThatFailsAsItRunsRunsForEveryItem) {
    root.write("row.lua", "count = (count or 0) + 1\nerror('row failed')\n");
    CScript first(Element(0)), second(Element(1));
    {
        ScriptRepeatScope load;
        EXPECT_EQ(first.RunFile("ORBITA:\\row.lua"), 0);
        EXPECT_EQ(second.RunFile("ORBITA:\\row.lua"), 0);
        EXPECT_EQ(Eval(second, "return count"), "1");
    }
    EXPECT_EQ(TheWorld().reports.size(), 2u);
    ASSERT_EQ(Told().size(), 1u);
    EXPECT_EQ(Told()[0],
              "[string \"ORBITA:\\row.lua\"]:2: row failed (2 times in one load of items)");
}

}  // namespace
