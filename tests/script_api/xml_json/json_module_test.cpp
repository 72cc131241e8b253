// The JSON functions from page scripts: conversions, files, tree handles and
// their misuse, and trees a page leaves open.
#include <string>

#include "engine/analytics/analytics.h"
#include "engine/script/lua_port.h"
#include "engine/script/script_limits.h"
#include "graphics/core/engine_state.h"
#include "script_api/binding/binding_handles.h"
#include "script_api/library_fixture.h"
#include "support/fake_clock.h"

namespace {

using librarytest::LibraryTest;

TEST_F(LibraryTest, JsonConvertsToScriptValues) {
    root_.write("module/data.json", "\xEF\xBB\xBF{\"list\": [1, \"two\"], \"ok\": true}");
    CScript* page = NewHost();
    EXPECT_EQ(Run(page, R"(
        check{
          {"array from 0", function() return jsonLoadString("[10, 20]") end, {{[0] = 10, [1] = 20}}},
          {"empty array", function() return jsonLoadString("[]") end, {nil, n = 1}},
          {"object", function() return jsonLoadString('{"a": {"b": null, "c": false}, "d": 1.5}') end,
           {{a = {c = false}, d = 1.5}}},
          {"empty object", function() return jsonLoadString("{}") end, {{}}},
          {"text", function() return jsonLoadString('"x"') end, {"x"}},
          {"null", function() return jsonLoadString("null") end, {nil, n = 1}},
          {"parse error", function() return jsonLoadString("{") end, {nil, n = 1}},
          {"file", function() return jsonLoadFile("MODULE:\\data.json") end,
           {{list = {[0] = 1, [1] = "two"}, ok = true}}},
          {"empty path", function() return jsonLoadFile("") end, {nil, n = 1}},
          {"missing file", function() return jsonOpenFile("MODULE:\\none.json") end, {nil, n = 1}},
          {"outside the root", function() return jsonLoadFile("MODULE:\\..\\..\\etc\\passwd") end, {nil, n = 1}},
        }
        local deep = string.rep("[", 400) .. string.rep("]", 400)
        expect("deep arrays stop at nil", type(jsonLoadString(deep)), "table")
        local tree = jsonOpenString('{"Name": "n", "list": [1]}', 1)
        check{
          {"whole tree", function() return jsonToTable(tree) end, {{Name = "n", list = {[0] = 1}}}},
          {"member ignoring case", function() return jsonToTable(tree, "name") end, {"n"}},
          {"absent member", function() return jsonToTable(tree, "x") end, {nil, n = 1}},
        }
        jsonRelease(tree)
        local file = jsonOpenFile("MODULE:\\data.json")
        expect("opened file", jsonToTable(file, "ok"), true)
        jsonRelease(file)
        appendAnalytic("event")
    )"),
              "");
    EXPECT_EQ(ScriptHandles_Count(kHandleJsonTree), 0);
}

// A document of many values is turned into script values, or a tree of many
// nodes into text, inside one call: the conversion stops at the frame's
// deadline, and the instruction after the call never runs. Every look at the clock finds 1 ms gone, the budget is
// 50 ms; the watchdog is off, so the conversion's own looks must find it.
TEST_F(LibraryTest, DocumentConversionsStopAtTheDeadlineInsideTheCall) {
    testsupport::FakeClock clock;
    clock.stepPerRead(1000);
    LuaPort_SetWatchdog(false);
    const struct {
        const char* name;
        const char* call;
    } cases[] = {
        {"jsonLoadString", "jsonLoadString(json)"},
        {"jsonToTable", "jsonToTable(tree)"},
        {"xmlLoadStringToTable", "xmlLoadStringToTable(xml)"},
        {"xmlSaveString", "xmlSaveString(doc)"},
        {"xmlSaveFile", "xmlSaveFile(doc, 'USERDATA:\\\\saved.xml')"},
    };
    root_.write("userdata/saved.xml", "<old/>");
    CScript* page = NewHost();
    LuaPort_BeginFrame();
    ASSERT_EQ(Run(page, "json = '[' .. string.rep('1,', 2^18) .. '1]'\n"
                        "xml = '<a>' .. string.rep('<b>1</b><c>2</c>', 2^16) .. '</a>'"),
              "");
    LuaPort_BeginFrame();
    ASSERT_EQ(Run(page, "tree = jsonOpenString(json)"), "");
    LuaPort_BeginFrame();
    ASSERT_EQ(Run(page, "doc = xmlLoadString(xml)"), "");
    // The documents are made within the default budget (their parses are
    // metered too); the conversions get 50 ms.
    ScriptLimits limits;
    limits.callTimeMs = 50;
    ScriptLimits_Set(limits);
    for (const auto& c : cases) {
        LuaPort_BeginFrame();
        std::string result = Run(page, std::string("done = nil local v = ") + c.call + " done = true");
        EXPECT_NE(result.find("script call ran out of time (50 ms)"), std::string::npos)
            << c.name << ": " << result;
        LuaPort_BeginFrame();
        EXPECT_EQ(Eval(page, "tostring(done)"), "nil") << c.name;
    }
    // The stopped save left the old file as it was.
    EXPECT_EQ(root_.read("userdata/saved.xml"), "<old/>");
    LuaPort_BeginFrame();
    EXPECT_EQ(Run(page, "jsonRelease(tree) xmlDelete(doc)"), "");
    LuaPort_SetWatchdog(true);
    ScriptLimits_Set(ScriptLimits{});
    LuaPort_BeginFrame();
}

TEST_F(LibraryTest, JsonHandlesAreChecked) {
    CScript* page = NewHost();
    EXPECT_EQ(Run(page, R"(
        local tree = jsonOpenString('{"a": 1}')
        local freed = jsonOpenString('[1]')
        jsonRelease(freed)
        local node = xmlLoadString('<a/>')
        for _, case in ipairs{{"zero", 0}, {"released", freed}, {"never handed out", tree + 16},
                              {"xml node", node}} do
          check{
            {case[1] .. " table", function() return jsonToTable(case[2]) end, {nil, n = 1}},
            {case[1] .. " release", function() return jsonRelease(case[2]) end, {n = 0}},
          }
        end
        expect("tree intact", jsonToTable(tree), {a = 1})
        expect("node intact", xmlSaveString(node), "<a />\n")
        open_tree = tree
    )"),
              "");
    EXPECT_EQ(ScriptHandles_Count(kHandleJsonTree), 1);
    DestroyHost(page);
    EXPECT_EQ(ScriptHandles_Count(kHandleJsonTree), 0);
    EXPECT_EQ(ScriptHandles_Count(kHandleXmlNode), 0);
}

// An event goes to the current application's analytics, recorded in its
// cache (no report address, so nothing is sent); without analytics it goes
// nowhere.
TEST_F(LibraryTest, AppendAnalyticRecordsForTheCurrentApplication) {
    root_.write("module/demo/analytics_config.json", "{\"appid\":\"app-1\"}");
    root_.write("cache2/.keep", "");
    CScript* page = NewHost();
    EXPECT_EQ(Run(page, "appendAnalytic('{\"before\":1}')"), "");

    CAnalytics analytics;
    analytics.SetApp("demo");
    CEngineState::GetInstance()->m_analytics = &analytics;
    EXPECT_EQ(Run(page, "appendAnalytic('{\"n\":[1,2]}')"), "");
    CEngineState::GetInstance()->m_analytics = nullptr;

    std::string cache = root_.read("cache2/analytics_demo.json");
    EXPECT_NE(cache.find("\"userdata\":{\"n\":[1,2]}"), std::string::npos) << cache;
    // The page has no name, so the record names none (never a shared "").
    EXPECT_EQ(cache.find("\"pageid\""), std::string::npos) << cache;
    EXPECT_EQ(cache.find("before"), std::string::npos) << cache;
}

}  // namespace
