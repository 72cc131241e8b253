// What a page's scripts make the engine allocate stays under the page's
// memory ceiling or a bound of its own: documents past their size, trees
// past what the page has left, elements past the engine's element bound.
// Each hostile call fails with a script error that names it, the memory the
// process holds stays near the ceiling, and the page's later calls run.
#include <lua.hpp>

#include <string>

#include "element_fixture.h"
#include "engine/script/lua_port.h"
#include "engine/script/script_charge.h"
#include "engine/script/script_limits.h"
#include "graphics/core/app_ledger.h"
#include "platform/base/mem.h"
#include "platform/containers/ptr_set.h"
#include "support/native_memory.h"
#include "support/script_budget.h"

namespace {

using librarytest::ElementTest;

constexpr uint64_t kCeiling = uint64_t{16} << 20;
// What the process may hold beyond the ceiling: the test's own state, the
// element tree and allocator slack.
constexpr uint64_t kSlack = uint64_t{4} << 20;

class PageCeilingTest : public ElementTest {
protected:
    void SetUp() override {
        // As the engine runs pages: what the engine allocates while page
        // code runs is charged to its application by default.
        AppLedger_ChargeAllocations();
        ElementTest::SetUp();
        // A test of the ceiling, not of time.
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
};

TEST_F(PageCeilingTest, HostileDocumentsAndElementsFailWithAScriptError) {
    const std::string pastTheBound((size_t{4} << 20) + 1, ' ');
    root_.write("big.xml", pastTheBound);
    root_.write("big.json", pastTheBound);
    EXPECT_EQ(Run(page_, R"(
        local mb = 1024 * 1024
        local long = string.rep(string.rep("<a/>", 256), 4097)                -- past 4 MB
        local nodes = "<r>" .. string.rep("<a/>", 200000) .. "</r>"  -- 800 KB, a tree past the ceiling
        local items = "[" .. string.rep("1,", 300000) .. "1]"
        local model = CreateSprite("node", root)             -- a template made while there is room
        for i = 1, 10 do CreateSprite("node", model) end
        local cases = {
          {"xml text past 4 MB", function() xmlLoadString(long) end, "xmlLoadString: the text is longer than 4 MB"},
          {"xml table text past 4 MB", function() xmlLoadStringToTable(long) end, "xmlLoadStringToTable: the text is longer than 4 MB"},
          {"json text past 4 MB", function() jsonLoadString(long) end, "jsonLoadString: the text is longer than 4 MB"},
          {"json tree text past 4 MB", function() jsonOpenString(long) end, "jsonOpenString: the text is longer than 4 MB"},
          {"xml file past 4 MB", function() xmlLoadFile("ORBITA:\\big.xml") end, "xmlLoadFile: the file is longer than 4 MB"},
          {"xml table file past 4 MB", function() xmlLoadFileToTable("ORBITA:\\big.xml") end, "xmlLoadFileToTable: the file is longer than 4 MB"},
          {"json file past 4 MB", function() jsonLoadFile("ORBITA:\\big.json") end, "jsonLoadFile: the file is longer than 4 MB"},
          {"json tree file past 4 MB", function() jsonOpenFile("ORBITA:\\big.json") end, "jsonOpenFile: the file is longer than 4 MB"},
          {"markup past 4 MB", function() LoadSpriteFromString(root, long) end, "LoadSpriteFromString: the text is longer than 4 MB"},
          {"xml tree past the ceiling", function() xmlLoadString(nodes) end, "xmlLoadString: the document does not fit in the page's memory"},
          {"xml table of a tree past the ceiling", function() xmlLoadStringToTable(nodes) end, "xmlLoadStringToTable: the document does not fit"},
          {"json value of a tree past the ceiling", function() jsonLoadString(items) end, "jsonLoadString: the document does not fit"},
          {"json tree past the ceiling", function() jsonOpenString(items) end, "jsonOpenString: the document does not fit"},
          {"xml elements past the ceiling", function()
            local top = xmlNewElement(0, "top")
            local ok, message = pcall(function() for i = 1, 1000000 do xmlNewElement(top, "e") end end)
            xmlDelete(top)
            error(message)
          end, "xmlNewElement: the document does not fit in the page's memory"},
          {"elements past the bound", function() for i = 1, 20000 do CreateSprite("node", root) end end, "CreateSprite: the engine holds as many elements as pages may make"},
          {"markup past the bound", function() LoadSpriteFromString(root, "<root><body><node/></body></root>") end, "LoadSpriteFromString: the engine holds as many elements"},
          {"copies past the bound", function() LoadSpriteFromSprite(root, model) end, "LoadSpriteFromSprite: the engine holds as many elements"},
        }
        for _, case in ipairs(cases) do expect_error(case[1], case[2], case[3]) end
        long, nodes, items = nil, nil, nil
        ClearChildSprite(root)
        collectgarbage("collect")
        -- Later calls run.
        local small = xmlLoadString("<r><a b='c'/></r>")
        expect("a small document", xmlElementGetAttr(xmlFindElement(small, small, "a"), "b"), "c")
        xmlDelete(small)
        expect("a small value", jsonLoadString("[1,2]"), {[0] = 1, [1] = 2})
        expect("an element", CreateSprite("node", root) ~= 0, true)
    )"),
              "");
}

// A loop of new XML elements ends with the memory error wherever the
// ceiling falls within an element's bytes: the page first holds a text of
// each length of a stride longer than what one element costs, so the last
// element that fits ends at every offset from the ceiling. No allocation of
// the engine's own for the element (its handle's record) may fail where the
// element's charge just fitted: the element would be dropped for a handle of
// 0 with no error, and the loop would run on to its end.
TEST_F(PageCeilingTest, NewElementsEndWithTheMemoryErrorWhereverTheCeilingFalls) {
    ScriptLimits limits = ScriptLimits_Get();
    limits.stateMemoryBytes = uint64_t{2} << 20;  // some thousands of elements
    ScriptLimits_Set(limits);
    for (int pad = 0; pad <= 224; pad += 32) {
        EXPECT_EQ(Run(page_, "pad = string.rep('p', " + std::to_string(pad) + R"()
            local top = xmlNewElement(0, "top")
            local made = 0
            local ok, message = pcall(function()
              for i = 1, 1000000 do
                if xmlNewElement(top, "e") == 0 then return end
                made = made + 1
              end
            end)
            xmlDelete(top)
            expect_error("new elements", function() error(message) end,
                         "xmlNewElement: the document does not fit in the page's memory")
            expect("some made", made > 1000, true)
            pad = nil
            collectgarbage("collect")
        )"),
                  "")
            << "a text of " << pad << " bytes held";
    }
}

// The texts a page puts on elements count once against its ceiling: a
// megabyte given as a name or a data text, by each call that sets or copies
// one, adds a megabyte to what the application holds, never two (the text's
// own charge and the default charge of its copy's allocation). A copy's
// texts are made charged by default, then taken into the script's charge.
TEST_F(PageCeilingTest, ElementTextsCountOnce) {
    struct Case {
        const char* name;
        const char* call;
    };
    const Case cases[] = {
        {"SetSpriteData", "SetSpriteData(e, big)"},
        {"SetSpriteName", "SetSpriteName(e, big)"},
        {"SetSpriteProperty data", "SetSpriteProperty(e, 'data', big)"},
        {"SetSpriteProperty name", "SetSpriteProperty(e, 'name', big)"},
        {"LoadSpriteFromSprite", "LoadSpriteFromSprite(e, model)"},
    };
    constexpr uint64_t kText = uint64_t{1} << 20;
    const int32_t app = LuaPort_StateApp(page_->GetState());
    for (const Case& c : cases) {
        ASSERT_EQ(Run(page_, R"(
            big = string.rep("d", 1048576)
            e = CreateSprite("node", root)
            model = CreateSprite("node", root)
            SetSpriteData(CreateSprite("node", model), big)
            collectgarbage("collect")
        )"),
                  "")
            << c.name;
        // Elements an earlier case removed go first, with their texts.
        ScriptTick();
        ASSERT_EQ(Run(page_, "collectgarbage('collect')"), "") << c.name;
        const uint64_t before = AppLedger_Bytes(app);
        const std::string called = Run(page_, std::string(c.call) + "\ncollectgarbage('collect')\n");
        EXPECT_EQ(called, "") << c.name;
        const uint64_t added = AppLedger_Bytes(app) - before;
        // The interpreter's own garbage moves the count by some bytes.
        EXPECT_GT(added, kText - kText / 8) << c.name;
        EXPECT_LT(added, kText + kText / 8) << c.name;
        EXPECT_EQ(Run(page_, "ClearChildSprite(root)\nbig, e, model = nil\ncollectgarbage('collect')\n"),
                  "")
            << c.name;
    }
}

// Trees a page keeps behind handles count against its ceiling until they go:
// loading more fails once the page's memory and its trees reach it, the
// process holds about the ceiling and no more, and freeing the trees makes
// room again.
TEST_F(PageCeilingTest, TreesKeptBehindHandlesCountUntilTheyGo) {
    struct Case {
        const char* load;
        const char* free;
        const char* error;
    };
    const Case cases[] = {
        {"xmlLoadString('<r>' .. string.rep('<a/>', 10000) .. '</r>')", "xmlDelete",
         "xmlLoadString: the document does not fit"},
        {"jsonOpenString('[' .. string.rep('1,', 20000) .. '1]')", "jsonRelease",
         "jsonOpenString: the document does not fit"},
    };
    for (const Case& c : cases) {
        uint64_t before = testsupport::NativeBytesInUse();
        EXPECT_EQ(Run(page_, std::string("kept = {}\n"
                                         "expect_error('kept', function()\n"
                                         "  for i = 1, 200 do kept[i] = ") +
                                 c.load +
                                 " end\n"
                                 "end, '" +
                                 c.error +
                                 "')\n"
                                 "expect('some fit', #kept > 2, true)\n"),
                  "")
            << c.load;
        EXPECT_LT(testsupport::NativeBytesInUse() - before, kCeiling + kSlack) << c.load;
        EXPECT_LE(LuaPort_MemoryInUse(page_->GetState()), kCeiling) << c.load;
        EXPECT_EQ(Run(page_, std::string("for _, t in ipairs(kept) do ") + c.free +
                                 "(t) end\n"
                                 "kept = nil\n"
                                 "collectgarbage('collect')\n"
                                 "local again = " +
                                 c.load +
                                 "\n"
                                 "expect('room again', again ~= nil and again ~= 0, true)\n" +
                                 c.free + "(again)\n"),
                  "")
            << c.load;
    }
}

// The engine's element bound holds for every way a script makes elements,
// and the count of live elements never passes it.
TEST_F(PageCeilingTest, ElementsStopAtTheBound) {
    const int64_t limit = ScriptCharge_ElementLimit();
    EXPECT_EQ(Run(page_, R"(
        expect_error("markup", function()
          for i = 1, 100 do
            LoadSpriteFromString(root, "<root><body>" .. string.rep("<node/>", 1000) .. "</body></root>")
          end
        end, "LoadSpriteFromString: the engine holds as many elements")
        expect_error("single", function() CreateSprite("node") end, "CreateSprite")
    )"),
              "");
    EXPECT_LE(engine_->m_liveSprites->GetCount(), limit);
    EXPECT_EQ(Run(page_,
                  "ClearChildSprite(root)\n"
                  "expect('room again', CreateSprite('node', root) ~= 0, true)\n"),
              "");
}

}  // namespace
