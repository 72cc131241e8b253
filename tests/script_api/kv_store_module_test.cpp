// The key/value store functions from page scripts: stores shared between
// pages, value conversions, table copies in and out, files, argument errors
// and handles that name no live store.
#include <string>

#include "engine/script/kv_store.h"
#include "engine/script/script_limits.h"
#include "library_fixture.h"
#include "platform/text/str.h"
#include "support/native_memory.h"
#include "support/script_budget.h"

namespace {

using librarytest::LibraryTest;

// Each key keeps what it was given and converts when read as another kind. For example, 7.9 set as
// an integer reads back as 7, "12.75 apples" reads as the number 12.75, and 2.5 reads as the text
// "2.500000". A missing key gives 0, "" or nil, and a check row {nil, n = 1} demands exactly one
// nil answer.
TEST_F(LibraryTest, StoreValuesAndConversions) {
    // Every test makes its own page; the stores themselves are reached by name, not through the
    // page.
    CScript* page = NewHost();
    EXPECT_EQ(Run(page, R"(
        local s, made = registerCreate("values")
        expect("made", made, true)
        registerSetNumber(s, "n", 2.5)
        registerSetInteger(s, "i", 7.9)
        registerSetString(s, "t", "12.75 apples")
        registerSetString(s, "num", 42)
        check{
          {"missing number", function() return registerGetNumber(s, "x") end, {0}},
          {"missing integer", function() return registerGetInteger(s, "x") end, {0}},
          {"missing text", function() return registerGetString(s, "x") end, {""}},
          {"missing table", function() return registerGetTable(s, "x") end, {nil, n = 1}},
          {"number", function() return registerGetNumber(s, "n") end, {2.5}},
          {"number as integer", function() return registerGetInteger(s, "n") end, {2}},
          {"integer truncated", function() return registerGetInteger(s, "i") end, {7}},
          {"integer as number", function() return registerGetNumber(s, "i") end, {7}},
          {"text parsed", function() return registerGetNumber(s, "t") end, {12.75}},
          {"text as integer", function() return registerGetInteger(s, "t") end, {12}},
          {"number given as text", function() return registerGetString(s, "num") end, {"42"}},
          {"number becomes text", function() return registerGetString(s, "n") end, {"2.500000"}},
          {"and still reads back", function() return registerGetNumber(s, "n") end, {2.5}},
          {"setters answer nothing", function() return registerSetNumber(s, "z", 1) end, {n = 0}},
        }
        registerRemove(s, "n")
        expect("removed", registerGetString(s, "n"), "")
        registerSetInteger(s, "traced", 5)
        registerTrace()
        expect("trace turns values into texts", registerGetTable(s, "traced"), nil)
        expect("still the value", registerGetInteger(s, "traced"), 5)
        registerClear(s)
        expect("cleared", registerGetInteger(s, "i"), 0)
    )"),
              "");
}

// A store is counted once per registerCreate with its name. Here the count is 1 after the first
// page and 2 after the second, and the second page's two registerRelease calls bring it to 0 and
// free the store for both pages.
TEST_F(LibraryTest, StoresAreSharedAndCountedByName) {
    CScript* first = NewHost();
    CScript* second = NewHost();
    EXPECT_EQ(Run(first, R"(
        local s, made = registerCreate("shared")
        expect("first made", made, true)
        registerSetString(s, "greeting", "hello")
        shared = s
    )"),
              "");
    // The handle is a number, so it is formatted without decimals to be pasted into the second
    // page's source as a literal.
    std::string handle = Eval(first, "string.format('%.0f', shared)");
    EXPECT_EQ(Run(second, "local s, made = registerCreate('shared')\n"
                          "expect('same store', s, " + handle + ")\n"
                          "expect('not made again', made, false)\n"
                          "expect('value seen', registerGetString(s, 'greeting'), 'hello')\n"
                          "registerRelease('shared')\nregisterRelease('shared')\n"),
              "");
    // Both holders gone: the old handle names no store, in either page.
    EXPECT_EQ(Run(first, R"(
        check{
          {"freed store reads nothing", function() return registerGetString(shared, "greeting") end, {""}},
          {"freed store takes nothing", function() return registerSetString(shared, "k", "v") end, {n = 0}},
        }
        local again, made = registerCreate("shared")
        expect("made anew", made, true)
        expect("new store is empty", registerGetString(again, "greeting"), "")
    )"),
              "");
}

// A table is copied in by global name and read back as a fresh table in another page. The expected
// profile leaves out the empty nothing table, sparse numeric keys 10 and 20 come back as positions
// 1 and 2 in either order, and a function value is dropped while the keys after it keep their
// positions.
TEST_F(LibraryTest, StoreTablesRoundTrip) {
    CScript* writer = NewHost();
    CScript* reader = NewHost();
    EXPECT_EQ(Run(writer, R"(
        local s = registerCreate("tables")
        profile = {name = "ada", age = 36, admin = true, tags = {"x", "y", {deep = {1, 2}}},
                   nothing = {}}
        registerSetTable(s, "profile", "profile")
        sparse = {[10] = "a", [20] = "b"}
        registerSetTable(s, "sparse", "sparse")
        withFunction = {1, print, 3, f = print}
        registerSetTable(s, "fn", "withFunction")
        registerSetTable(s, "missing", "noSuchGlobal")
        notTable = 5
        registerSetTable(s, "number", "notTable")
        -- Replacing a table frees the old copy.
        registerSetTable(s, "sparse", "sparse")
    )"),
              "");
    // Another page reads them back.
    EXPECT_EQ(Run(reader, R"(
        local s = registerCreate("tables")
        expect("profile", registerGetTable(s, "profile"),
               {name = "ada", age = 36, admin = true, tags = {"x", "y", {deep = {1, 2}}}})
        local sparse = registerGetTable(s, "sparse")
        expect("numeric keys become positions", sparse[1] ~= nil and sparse[2] ~= nil, true)
        expect("values kept", (sparse[1] == "a" and sparse[2] == "b") or (sparse[1] == "b" and sparse[2] == "a"), true)
        local fn = registerGetTable(s, "fn")
        expect("function value is nil, position still used", fn, {[1] = 1, [3] = 3})
        expect("missing global", registerGetTable(s, "missing"), nil)
        expect("global not a table", registerGetTable(s, "number"), nil)
        expect("a table reads as no text", registerGetString(s, "profile"), "")
    )"),
              "");
}

// References back to a table already being copied are dropped, so self and back are gone. A 200
// level chain reads back with 63 next links.
TEST_F(LibraryTest, StoreTableCopiesStopAtCyclesAndDepth) {
    CScript* page = NewHost();
    EXPECT_EQ(Run(page, R"(
        local s = registerCreate("cycles")
        loop = {name = "loop"}
        loop.self = loop
        loop.inner = {back = loop, keep = 1}
        registerSetTable(s, "loop", "loop")
        expect("cycle cut", registerGetTable(s, "loop"), {name = "loop", inner = {keep = 1}})
        deep = {}
        local t = deep
        for i = 1, 200 do t.next = {level = i}; t = t.next end
        registerSetTable(s, "deep", "deep")
        local back = registerGetTable(s, "deep")
        local levels = 0
        while back.next do back = back.next; levels = levels + 1 end
        expect("nesting kept up to the limit", levels, 63)
    )"),
              "");
}

// Each field of a chain of 22 tables holds the next table twice: copied per
// path that is four million tables. Copied once per table, the store keeps a
// few kilobytes, and the page reads back the same sharing.
TEST_F(LibraryTest, StoreTablesSharingSubTablesAreCopiedOnce) {
    CScript* page = NewHost();
    // This is measured around the writer's run only, so the 1 MB bound below covers the store's
    // copies of both tables.
    uint64_t before = testsupport::NativeBytesInUse();
    EXPECT_EQ(Run(page, R"(
        local s = registerCreate("shared tables")
        local t = {leaf = "end"}
        for i = 1, 22 do t = {a = t, b = t, level = i} end
        fan = t
        registerSetTable(s, "fan", "fan")
        diamond = {}
        local common = {n = 1}
        diamond.left = {x = common}
        diamond.right = {y = common, list = {common, common}}
        registerSetTable(s, "diamond", "diamond")
    )"),
              "");
    EXPECT_LT(testsupport::NativeBytesInUse() - before, uint64_t{1} << 20);
    // A different page reads them back, so the sharing checked with rawequal comes from the
    // store's copy, not from the writer's own tables.
    CScript* reader = NewHost();
    EXPECT_EQ(Run(reader, R"(
        local s = registerCreate("shared tables")
        local t = registerGetTable(s, "fan")
        local levels = 0
        while t.a do
          expect("level " .. t.level .. " shares its fields", rawequal(t.a, t.b), true)
          t = t.a
          levels = levels + 1
        end
        expect("every level read back", levels, 22)
        expect("the innermost table", t, {leaf = "end"})
        local d = registerGetTable(s, "diamond")
        expect("values", d, {left = {x = {n = 1}}, right = {y = {n = 1}, list = {{n = 1}, {n = 1}}}})
        expect("one table for every field", rawequal(d.left.x, d.right.y) and
               rawequal(d.right.list[1], d.left.x) and rawequal(d.right.list[2], d.left.x), true)
        -- Replacing and removing free the shared copies (the sanitizer sees a
        -- double free or a leak otherwise).
        registerSetTable(s, "diamond", "noSuchGlobal")
        registerRemove(s, "fan")
    )"),
              "");
}

// What stores may hold is bounded: a text or table past one value's bound, or
// past what all stores hold together, is a script error, the key keeps its
// value and the page goes on.
TEST_F(LibraryTest, StoreValuesPastTheirBoundsAreScriptErrors) {
    // Worked numbers: a 7.5 MB text fits one value but an 8 MB one does not. Eight 7.5 MB chunks
    // take 60 MB, and a ninth would make 67.5 MB. Rewriting chunk8 stays at 60 MB only because its
    // old room is freed first, and removing chunk1 leaves 52.5 MB, so chunk9 brings it back to 60.
    CScript* page = NewHost();
    EXPECT_EQ(Run(page, R"(
        local s = registerCreate("bounded")
        registerSetString(s, "k", "old")
        registerSetTable(s, "t", "string")
        local mb = 1024 * 1024
        -- Long texts built a kilobyte at a time (a byte at a time is slow).
        local function text(c, megabytes) return string.rep(string.rep(c, 1024), megabytes * 1024) end
        big = {}
        for i = 1, 300000 do big[i] = i end
        keyed = {}
        keyed[text("k", 9)] = 1
        texts = {text("x", 9)}
        local cases = {
          {"text past one value", function() registerSetString(s, "k", text("x", 8)) end, "registerSetString"},
          {"table of too many entries", function() registerSetTable(s, "t", "big") end, "registerSetTable"},
          {"table with a too long key", function() registerSetTable(s, "t", "keyed") end, "registerSetTable"},
          {"table with a too long text", function() registerSetTable(s, "t", "texts") end, "registerSetTable"},
        }
        for _, case in ipairs(cases) do
          expect_error(case[1], case[2], case[3] .. ": the " .. (case[3] == "registerSetString" and "text" or "table") .. " does not fit")
        end
        expect("the text kept", registerGetString(s, "k") == "old", true)
        expect("the table kept", type(registerGetTable(s, "t")), "table")
        -- Together: 64 MB for the application, so the ninth 7.5 MB text has no room.
        local chunk = text("y", 7.5)
        for i = 1, 8 do registerSetString(s, "chunk" .. i, chunk) end
        expect_error("past all stores together", function() registerSetString(s, "chunk9", chunk) end, "does not fit")
        -- Replacing a value frees its room first; removing one makes room.
        registerSetString(s, "chunk8", chunk)
        registerRemove(s, "chunk1")
        registerSetString(s, "chunk9", chunk)
        -- Keys count too: numbers under new keys fill the last 4 MB.
        expect_error("past all stores with keys", function()
          for i = 1, 1000000 do registerSetNumber(s, "n" .. i, i) end
        end, "registerSetNumber: the value does not fit in the key/value stores")
        registerClear(s)
        registerSetString(s, "after", "still works")
        expect("later calls run", registerGetString(s, "after"), "still works")
    )"),
              "");
}

// registerSave writes the store as XML. registerLoad with 1 as its third argument clears the
// target store first, and without it the loaded keys are added to the ones already there. Table
// values are skipped on save, and "Zürich" must come back byte for byte.
TEST_F(LibraryTest, StoreFilesRoundTrip) {
    CScript* page = NewHost();
    EXPECT_EQ(Run(page, R"(
        local s = registerCreate("files")
        registerSetString(s, "city", "Zürich")
        registerSetInteger(s, "count", 3)
        registerSetTable(s, "skipped", "string")
        registerSave(s, "ORBITA:\\store.xml")
        local t = registerCreate("loaded")
        registerSetString(t, "old", "gone")
        registerLoad(t, "ORBITA:\\store.xml", 1)
        check{
          {"text loaded", function() return registerGetString(t, "city") end, {"Zürich"}},
          {"integer loaded as text", function() return registerGetInteger(t, "count") end, {3}},
          {"tables are not saved", function() return registerGetTable(t, "skipped") end, {nil, n = 1}},
          {"cleared first", function() return registerGetString(t, "old") end, {""}},
        }
        registerSetString(t, "kept", "yes")
        registerLoad(t, "ORBITA:\\store.xml")
        expect("no clear without the flag", registerGetString(t, "kept"), "yes")
    )"),
              "");
    // The ORBITA drive maps onto the test root, where the saved file must be.
    EXPECT_TRUE(root_.exists("store.xml"));
}

// A text keeps every byte, 0 bytes too: read back, and read from the file
// it was saved to.
TEST_F(LibraryTest, StoreTextsKeepTheirZeroBytes) {
    // A read as a number gives 0 for every one of these texts, since none starts with digits. This
    // shows the zero bytes were kept as text and not cut off into something that parses.
    CScript* page = NewHost();
    EXPECT_EQ(Run(page, R"(
        local values = {"a\0b", "\0", "\0\0lead", "trail\0", "\0" .. string.rep("x", 300) .. "\0z"}
        local s = registerCreate("zero bytes")
        for i, v in ipairs(values) do registerSetString(s, "k" .. i, v) end
        registerSave(s, "ORBITA:\\zero.xml")
        local t = registerCreate("zero bytes back")
        registerLoad(t, "ORBITA:\\zero.xml")
        for i, v in ipairs(values) do
          expect("read back " .. i, registerGetString(s, "k" .. i), v)
          expect("loaded " .. i, registerGetString(t, "k" .. i), v)
          expect("as a number " .. i, registerGetNumber(t, "k" .. i), 0)
        end
    )"),
              "");
}

// The first path is too long, the second is in the engine's framework folder and the third climbs
// above the drive. Each save is refused without a script error.
TEST_F(LibraryTest, StorePathsAreRefusedWhenTooLongOrProtected) {
    CScript* page = NewHost();
    EXPECT_EQ(Run(page, R"(
        local s = registerCreate("paths")
        registerSetString(s, "a", "b")
        registerSave(s, "ORBITA:\\" .. string.rep("d", 250) .. ".xml")
        registerSave(s, "ORBITA:\\framework\\planted.xml")
        registerSave(s, "ORBITA:\\..\\outside.xml")
    )"),
              "");
    EXPECT_FALSE(root_.exists(std::string(250, 'd') + ".xml"));
    // A refused long name must not leave a file or folder under a shortened name either.
    EXPECT_FALSE(root_.exists(std::string(246, 'd')));
    EXPECT_FALSE(root_.exists("framework/planted.xml"));
}

// Wrong argument types raise errors, and an explicit nil for registerLoad's optional flag is one
// of them. A number that names no live store is never an error: getters give their defaults and
// setters and clear give nothing, while the real store keeps its value.
TEST_F(LibraryTest, StoreArgumentErrorsAndForgedHandles) {
    CScript* page = NewHost();
    EXPECT_EQ(Run(page, R"(
        expect_error("nil handle", function() registerGetNumber(nil, "k") end, "bad argument #1 to 'registerGetNumber'")
        expect_error("missing key", function() registerGetString(0) end, "bad argument #2")
        expect_error("table as key", function() registerSetString(0, {}, "v") end, "string expected, got table")
        expect_error("missing name", function() registerCreate() end, "bad argument #1 to 'registerCreate'")
        expect_error("nil optional clear", function() registerLoad(0, "p", nil) end, "bad argument #3")
        local real = registerCreate("real")
        registerSetString(real, "k", "v")
        check{
          {"handle 0", function() return registerGetString(0, "k") end, {""}},
          {"forged handle", function() return registerGetString(real + 8, "k") end, {""}},
          {"forged integer", function() return registerGetInteger(123456789, "k") end, {0}},
          {"forged table", function() return registerGetTable(4096, "k") end, {nil, n = 1}},
          {"forged setter", function() return registerSetTable(4096, "k", "string") end, {n = 0}},
          {"forged clear", function() return registerClear(1) end, {n = 0}},
          {"real store untouched", function() return registerGetString(real, "k") end, {"v"}},
          {"number accepted as key", function() return registerGetString(real, 5) end, {""}},
        }
    )"),
              "");
}

// A store at the page's memory ceiling. Only the script states meet it here:
// the engine's own copies are not charged, so a copy can be well under way
// when the state refuses it a block.
class StoreCeiling : public LibraryTest {
protected:
    // Only memory can stop a call here: the time budget is set out of reach and each script state
    // is held to 16 MB.
    void SetUp() override {
        LibraryTest::SetUp();
        ScriptLimits limits;
        limits.callTimeMs = testsupport::kUnreachableBudgetMs;
        limits.stateMemoryBytes = uint64_t{16} << 20;
        ScriptLimits_Set(limits);
    }
    void TearDown() override {
        // The default limits are restored before the base tears down, so later fixtures start
        // unlimited.
        ScriptLimits_Set(ScriptLimits{});
        LibraryTest::TearDown();
    }
};

// Each level of a nested table takes room on the stack while it is copied,
// so a deep table grows the stack the call began with; at the ceiling that
// block is refused, with the memory error, after the outer levels were
// copied. The refusal lets what was copied go, and the key keeps its value.
TEST_F(StoreCeiling, ATableTheStackCannotGrowForIsRefusedAndLetGo) {
    // Sixty levels, each holding a 16 KB text, plus twenty coroutines that each try one copy of
    // it. They are all built before the baseline measurement, so only what a failed copy leaves
    // behind is counted.
    CScript* page = NewHost();
    ASSERT_EQ(Run(page, R"(
        s = registerCreate("deep")
        old = {a = 1}
        registerSetTable(s, "k", "old")
        deep = {}
        local t = deep
        -- The text in the array part is copied before the level below.
        for i = 1, 60 do t[1] = string.rep("d", 16384) .. i t.next = {} t = t.next end
        -- A new coroutine's stack is small: each copy in one must grow it.
        cos = {}
        for i = 1, 20 do
          cos[i] = coroutine.create(function() return pcall(registerSetTable, s, "k", "deep") end)
        end
        collectgarbage("collect")
    )"),
              "");
    // This is taken after the setup's collection, with the coroutines already made.
    const uint64_t before = testsupport::NativeBytesInUse();
    // Memory is filled in ever smaller pieces until even one byte is refused, so the coroutine's
    // next stack growth fails. Each resume must give true (the coroutine ran), false (pcall caught
    // the error) and a message starting "not enough memory". Any other result is kept in other to
    // show up in the failure.
    EXPECT_EQ(Run(page, R"(
        local n = 0
        local function more(size)
          while true do n = n + 1 keep = {keep, string.rep("x", size) .. n} end
        end
        local sizes = {65536, 4096, 256, 16, 1}
        local raised, other = 0, nil
        pcall(more, 1048576)
        for i = 1, #cos do
          -- Up to the ceiling again: the refusal may have made some room.
          for j = 1, #sizes do pcall(more, sizes[j]) end
          local resumed, done, err = coroutine.resume(cos[i])
          if resumed and not done and tostring(err):find("^not enough memory") then
            raised = raised + 1
          elseif not other then
            other = tostring(resumed) .. " " .. tostring(done) .. " " .. tostring(err)
          end
        end
        keep, cos = nil, nil
        collectgarbage("collect")
        expect("the memory error at the ceiling", raised, 20)
        expect("or else", other, nil)
        local kept = registerGetTable(s, "k")
        expect("the key keeps its value", kept.a == 1 and kept.next == nil, true)
    )"),
              "");
    // A copy lost would hold the texts of the levels copied before the
    // stack had to grow: 16 KB each, at least three of them.
    const uint64_t after = testsupport::NativeBytesInUse();
    // The bound is checked after the script dropped keep and cos and collected them, so only
    // blocks the refused copies failed to free stay counted.
    EXPECT_LT(after, before + (uint64_t{256} << 10)) << "before " << before << ", after " << after;
    // Away from the ceiling the table is kept whole.
    EXPECT_EQ(Run(page, R"(
        registerSetTable(s, "k", "deep")
        local t, depth = registerGetTable(s, "k"), 0
        while t and t[1] do depth, t = depth + 1, t.next end
        expect("all of it", depth, 60)
    )"),
              "");
}

}  // namespace
