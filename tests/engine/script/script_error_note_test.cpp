// What the host is told of a script error names its place, file and line,
// as the error's traceback does, even where the message itself names none:
// an error raised inside a native function or with error's level 0, and a
// stack overflow whose traceback is longer than the report address hears.
// The page's report address hears the same text as before.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/script/error_watch.h"
#include "engine/script/lua_test_util.h"
#include "engine/script/script.h"
#include "engine/script/script_error_note.h"
#include "engine/script/script_fakes.h"
#include "engine/script/script_limits.h"
#include "support/script_budget.h"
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

// A chunk as the page loader hands it over: a 32-bit length, then the bytes.
std::string Chunk(const std::string& bytes) {
    int32_t length = static_cast<int32_t>(bytes.size());
    return std::string(reinterpret_cast<const char*>(&length), sizeof length) + bytes;
}

class ScriptErrorNote : public scriptfake::HostTest {
protected:
    void SetUp() override {
        scriptfake::HostTest::SetUp();
        Told().clear();
        previous_ = EngineErrors_SetWatch(Tell);
        // Not a test of time: a stack overflow takes its time on a busy machine.
        ScriptLimits limits;
        limits.callTimeMs = testsupport::kUnreachableBudgetMs;
        ScriptLimits_Set(limits);
    }
    void TearDown() override {
        ScriptLimits_Set(ScriptLimits{});
        EngineErrors_SetWatch(previous_);
        scriptfake::HostTest::TearDown();
    }
    testsupport::VfsRoot root;
    EngineErrorWatch previous_ = nullptr;
};

TEST_F(ScriptErrorNote, TheHostIsToldWhereTheErrorIs) {
    struct Case {
        const char* name;
        std::string file;  // page.lua, or "" for the page's inline chunk
        std::string inlineChunk;
        std::string told;  // the start of what the host is told
        bool longText;     // longer than the report address hears
    };
    const char kPage[] = "[string \"ORBITA:\\page.lua\"]";
    const std::vector<Case> cases = {
        {"an error inside a native function", "x = 1\ntable.sort({1, 'x'})\n", "",
         std::string(kPage) + ":2: attempt to compare ", false},
        {"an error raised with level 0", "x = 1\n\nerror('plain', 0)\n", "",
         std::string(kPage) + ":3: plain \r\nstack traceback:\n", false},
        {"a stack overflow",
         "local function recurse_without_end(n)\n  return 1 + recurse_without_end(n + 1)\nend\n"
         "recurse_without_end(1)\n",
         "", std::string(kPage) + ":2: stack overflow\r\nstack traceback:\n", true},
        {"an error that names its place already", "local t = nil\nreturn t.x\n", "",
         std::string(kPage) + ":2: attempt to index local 't' (a nil value)\r\n", false},
        {"an error raised at the caller's line", "check(nil)\n", "",
         std::string(kPage) + ":1: a value is needed \r\nstack traceback:\n", false},
        {"the page's inline script", "", "x = 1\n\ntable.sort({1, 'x'})\n",
         "ORBITA:\\page.xml:3: attempt to compare ", false},
        {"an error after one a pcall caught",
         "local ok = pcall(error, 'caught', 0)\n\ntable.sort({1, 'x'})\n", "",
         std::string(kPage) + ":3: attempt to compare ", false},
        {"a number raised with level 0", "x = 1\nerror(42, 0)\n", "", std::string(kPage) + ":2: 42",
         false},
    };
    // A function of another file that blames its caller.
    root.write("lib.lua",
               "function check(v)\n  if v == nil then error('a value is needed', 2) end\nend\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TheWorld().reports.clear();
        Told().clear();
        CScript host(Element(0));
        ASSERT_EQ(host.RunFile("ORBITA:\\lib.lua"), 1);
        if (!c.file.empty()) {
            root.write("page.lua", c.file);
            EXPECT_EQ(host.RunFile("ORBITA:\\page.lua"), 0);
        } else {
            const std::string chunk = Chunk(c.inlineChunk);
            EXPECT_EQ(host.RunBuffer(chunk.data(), "@ORBITA:\\page.xml"), 0);
        }
        ASSERT_EQ(Told().size(), 1u);
        const std::string& told = Told()[0];
        EXPECT_TRUE(StartsWith(told, c.told)) << told;
        // The place is said once.
        const std::string place = c.told.substr(0, c.told.find(": "));
        const std::string line = told.substr(0, told.find('\r'));
        EXPECT_EQ(line.find(place, 1), std::string::npos) << line;
        // The report address hears the error's text as the page made it:
        // the whole of a short one, the end of a long one.
        ASSERT_EQ(TheWorld().reports.size(), 1u);
        const std::string& report = TheWorld().reports[0];
        if (!c.longText) {
            ASSERT_GE(told.size(), report.size());
            EXPECT_EQ(told.substr(told.size() - report.size()), report);
        } else {
            EXPECT_EQ(report.size(), 1023u);
            EXPECT_FALSE(StartsWith(report, c.told)) << report;
            EXPECT_EQ(told.size(), 1023u);
        }
    }
}

TEST_F(ScriptErrorNote, ANoteIsBoundedAndCutBetweenCharacters) {
    char note[64];
    // Without a place, the text as it is, as much as fits.
    const std::string text = "boom \r\nstack traceback:\n\t[C]: in function 'error'\n\t[C]: ?";
    ScriptError_HostNote("", text.data(), text.size(), note, sizeof note);
    EXPECT_EQ(std::string(note), text.substr(0, sizeof note - 1));
    // A long message keeps its start, the place in front; two-byte
    // characters are never cut in half.
    const std::string place = "[string \"a.lua\"]:7";
    std::string message;
    for (int i = 0; i < 40; ++i) message += "\xC3\xA9";
    for (size_t size : {sizeof note, sizeof note - 1}) {
        SCOPED_TRACE(size);
        ScriptError_HostNote(place.c_str(), message.data(), message.size(), note, size);
        const std::string told = note;
        EXPECT_TRUE(StartsWith(told, place + ": \xC3\xA9")) << told;
        EXPECT_LE(told.size(), size - 1);
        EXPECT_GE(told.size(), size - 2);
        EXPECT_EQ((told.size() - place.size() - 2) % 2, 0u) << told;
    }
}

}  // namespace
