// The binding framework: module order and steps, what every new state gets,
// the system globals, argument conventions, and the registry of live handles.
#include "script_api/binding/binding.h"

#include <memory>
#include <string>
#include <vector>

#include "engine/script/kv_store.h"
#include "engine/script/script_timer.h"
#include "platform/base/mem.h"
#include "platform/containers/hash_table.h"
#include "platform/text/str.h"
#include "script_api/library_fixture.h"

namespace {

using librarytest::LibraryTest;

// The names are compared index by index, so a module moved in the open order fails here as surely
// as a missing one. Registering a second time must leave the count unchanged.
TEST_F(LibraryTest, ThirtyModulesInOpenOrder) {
    const char* const expected[] = {
        "key/value store", "element tree", "list", "scroll bar", "XML", "JSON", "component",
        "timer", "text metrics", "contact picker", "system", "URL", "dialer", "chart",
        "gallery", "list view", "panorama", "tree", "cover flow", "mail", "sensor", "camera",
        "location", "calendar", "alarm", "image", "gatefold", "animation", "input",
        "native bridge"};
    // ASSERT ends the test if the registered count differs, so the loop never compares names for a
    // registry of another size.
    ASSERT_EQ(ScriptApi_GetModuleCount(), kScriptLibraryModules);
    const ScriptModule* const* modules = ScriptLibrary_Modules();
    for (int i = 0; i < kScriptLibraryModules; ++i) EXPECT_STREQ(modules[i]->name, expected[i]) << i;
    // Registering again keeps one entry per module.
    ScriptLibrary_Register();
    // The count after the second ScriptLibrary_Register call equals the first, so registration
    // replaces or skips modules already listed rather than appending them again.
    EXPECT_EQ(ScriptApi_GetModuleCount(), kScriptLibraryModules);
}

// The globals one module's open step adds to an empty state, by type.
struct Opened {
    // Counts of globals by Lua type; tables, booleans and any other types are seen but not
    // counted.
    int functions = 0;
    int numbers = 0;
    int texts = 0;
};
// luaL_newstate opens no standard library, so every global found afterwards came from the module's
// open step. A module without one yields all zeros.
Opened OpenAlone(const ScriptModule* module) {
    lua_State* L = luaL_newstate();
    if (module->open) module->open(L);
    Opened opened;
    // lua_next starts from a nil key and on each step pops the key and pushes the next key and
    // value; popping only the value leaves the key for the next call.
    lua_pushnil(L);
    while (lua_next(L, LUA_GLOBALSINDEX) != 0) {
        if (lua_type(L, -1) == LUA_TFUNCTION) ++opened.functions;
        if (lua_type(L, -1) == LUA_TNUMBER) ++opened.numbers;
        if (lua_type(L, -1) == LUA_TSTRING) ++opened.texts;
        lua_pop(L, 1);
    }
    // Each module gets its own state, closed here, so no case counts another module's globals.
    lua_close(L);
    return opened;
}

TEST_F(LibraryTest, ModulesOpenTheirFunctionsAndConstants) {
    struct Case {
        const ScriptModule* module;
        int functions, numbers, texts;
    } cases[] = {
        // The element tree's own 73, 13 of the text elements and 28 of the
        // containers, grid list snapshots and widgets; SetSpriteEditText
        // comes with the text elements.
        {&kKvStoreModule, 15, 0, 0},  {&kElementTreeModule, 73 + 14 + 28, 38, 0},
        {&kXmlModule, 18, 0, 0},       {&kJsonModule, 7, 0, 0},
        {&kComponentModule, 17, 0, 0}, {&kTimerModule, 2, 0, 0},
        {&kTextMetricsModule, 6, 0, 0},
        // The system module's file and package functions, then those of the
        // engine, application, network and device; its numbers are the two
        // base ones, seven folder kinds, and the network and log levels.
        {&kSystemModule, 32 + 104, 2 + 7 + 20, 1},
        {&kImageModule, 15, 0, 0},
        {&kAnimationModule, 16, 16, 0}, {&kInputModule, 4, 35, 0},
        {&kListModule, 18, 0, 0},      {&kScrollBarModule, 4, 0, 0},
        {&kChartModule, 13, 0, 0},     {&kGalleryModule, 11, 0, 0},
        {&kListViewModule, 22, 0, 0},  {&kPanoramaModule, 17, 0, 0},
        {&kTreeModule, 8, 0, 0},       {&kCoverFlowModule, 22, 0, 0},
        {&kGatefoldModule, 11, 0, 0},
        {&kContactPickerModule, 1, 0, 0}, {&kUrlModule, 1, 0, 0},
        {&kDialerModule, 1, 0, 0},      {&kMailModule, 1, 0, 0},
        {&kSensorModule, 3, 0, 0},      {&kCameraModule, 3, 0, 0},
        {&kLocationModule, 7, 0, 0},    {&kCalendarModule, 5, 0, 0},
        {&kAlarmModule, 5, 0, 0},       {&kNativeBridgeModule, 1, 0, 0},
    };
    // The module's name goes into each failure message, so a wrong count points to its case.
    for (const Case& c : cases) {
        Opened opened = OpenAlone(c.module);
        EXPECT_EQ(opened.functions, c.functions) << c.module->name;
        EXPECT_EQ(opened.numbers, c.numbers) << c.module->name;
        EXPECT_EQ(opened.texts, c.texts) << c.module->name;
    }
}

// Two hosts get the same probe, so both states must come out of creation with the same globals.
// The test takes an empty string from Run as a pass.
TEST_F(LibraryTest, EveryStateGetsTheWholeLibrary) {
    CScript* first = NewHost();
    CScript* second = NewHost();
    // The values table maps each MSG_ constant's value back to its name, so the last two expects
    // check that no MSG_ constant has the value 21 or 27.
    const std::string probe = R"(
        for _, name in ipairs{"registerCreate", "registerTrace", "pluginInvoke", "paramSetString",
                              "SetTimer", "CancelTimer", "GetTextSize", "SnapshotAsPng"} do
          expect(name, type(_G[name]), "function")
        end
        check{
          {"version", function() return ENGINE_VERSION end, {"4.0.15.11.beta.1"}},
          {"screen", function() return SCREEN_WIDTH, SCREEN_HEIGHT end, {480, 780}},
          {"first and last page message", function() return MSG_ACTIVATE, MSG_PERMISSION end, {0, 28}},
          {"reply amounts", function() return MSG_CACHEDATA_RELOAD, MSG_NETWORK_ERROR end, {20480, 32768}},
          {"touch kinds", function() return TOUCH_CANCEL, TOUCH_DOWN, TOUCH_LONGPRESS end, {0, 5, 8}},
          {"download states", function() return PMSG_DOWNLOAD_FINISHED, PMSG_DOWNLOAD_ALARM end, {2, 4}},
          {"input kinds", function() return KTM_MOUSEDOWN, KTM_KEYSYSTEM end, {5, 12}},
          {"key codes", function() return ApKeyExitApp, ApKeyCode_Left, ApKeyCode_Delete end, {0, 7, 26}},
        }
        local values = {}
        for name, value in pairs(_G) do
          if type(name) == "string" and name:find("^MSG_") then values[value] = name end
        end
        expect("no message 21", values[21], nil)
        expect("no message 27", values[27], nil)
    )";
    EXPECT_EQ(Run(first, probe), "");
    EXPECT_EQ(Run(second, probe), "");
    // Globals are the page's own.
    EXPECT_EQ(Run(first, "SetTimer = nil\nMSG_USER = 1"), "");
    EXPECT_EQ(Run(second, "expect('still there', type(SetTimer), 'function')\n"
                          "expect('unchanged', MSG_USER, 1000)"),
              "");
}

// With the bar flag set and a height of 40, SCREEN_HEIGHT is 780 + 40 = 820. Once the bridge's
// GetLayoutFlag returns 1 the bar is left out and 780 comes back. A new host is made for each
// reading.
TEST_F(LibraryTest, ScreenHeightCountsTheStatusBarWhenTheLayoutFlagIsClear) {
    CEngineState* engine = CEngineState::GetInstance();
    engine->m_cleanBarFlag = 1;
    engine->m_cleanBarHeight = 40;
    EXPECT_EQ(Eval(NewHost(), "SCREEN_HEIGHT"), "820");
    // Only GetLayoutFlag is replaced in the bridge taken from ObjC() before it is installed.
    ObjCBridge bridge = ObjC();
    bridge.GetLayoutFlag = [] { return 1; };
    ObjC_Install(bridge);
    EXPECT_EQ(Eval(NewHost(), "SCREEN_HEIGHT"), "780");
}

TEST_F(LibraryTest, ExitStepsEndTheTimerServiceAndTheStores) {
    CScript* page = NewHost();
    // registerCreate adds one store and SetTimer brings the timer service into being, so both are
    // present before the exit steps run.
    ASSERT_EQ(Run(page, "registerCreate('kept')\nSetTimer(1, 10, 'f')"), "");
    EXPECT_TRUE(CLTimer::HasInstance());
    EXPECT_EQ(GetRegisterStoreSet()->GetCount(), 1);
    // ScriptApi_ExitAll must both end the timer service and empty the store set, as the two
    // expectations after it check.
    ScriptApi_ExitAll();
    EXPECT_FALSE(CLTimer::HasInstance());
    EXPECT_EQ(GetRegisterStoreSet()->GetCount(), 0);
}

// A module of its own, to see the table rules.
int Answer(lua_State* L) {
    lua_pushinteger(L, 42);
    return 1;
}

// The "cut" row has a null function and the {3, nullptr} row a null name. Registration stops at
// each of them, so "after" and FOUR never become globals although they follow valid-looking rows.
TEST(BindingTables, RegistrationStopsAtTheEndRow) {
    const ScriptFunction functions[] = {
        {"first", Answer}, {"alias", Answer}, {"cut", nullptr}, {"after", Answer}, {nullptr, nullptr}};
    const ScriptConstant constants[] = {{1, "ONE"}, {-2, "MINUS_TWO"}, {3, nullptr}, {4, "FOUR"}};
    lua_State* L = luaL_newstate();
    Binding_OpenModule(L, constants, functions);
    // Each global calls its row's function once the call's time has been
    // looked at: the function is the closure's one upvalue.
    lua_getglobal(L, "first");
    // lua_getupvalue pushes the upvalue. After the next two lines the stack is first, its upvalue,
    // alias, its upvalue, so -1 is alias's function and -3 is first's.
    ASSERT_NE(lua_getupvalue(L, -1, 1), nullptr);
    lua_getglobal(L, "alias");
    ASSERT_NE(lua_getupvalue(L, -1, 1), nullptr);
    EXPECT_EQ(lua_tocfunction(L, -1), &Answer);
    EXPECT_EQ(lua_tocfunction(L, -3), &Answer);
    lua_getglobal(L, "first");
    // Calling the registered wrapper reaches Answer, which returns 42.
    lua_call(L, 0, 1);
    EXPECT_EQ(lua_tointeger(L, -1), 42);
    lua_getglobal(L, "after");
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_getglobal(L, "MINUS_TWO");
    EXPECT_EQ(lua_tointeger(L, -1), -2);
    lua_getglobal(L, "FOUR");
    EXPECT_TRUE(lua_isnil(L, -1));
    // Only the rows before the end row count: first and alias, and ONE and MINUS_TWO.
    EXPECT_EQ(Binding_CountFunctions(functions), 2);
    EXPECT_EQ(Binding_CountConstants(constants), 2);
    lua_close(L);
}

// A capacity of 8 holds seven units plus the terminator. An eighth unit makes Binding_ToWide fail
// and leave an empty buffer instead of a truncated text.
TEST(BindingTexts, OverLongTextsAreRefusedNotCut) {
    WChar buffer[8];
    EXPECT_TRUE(Binding_ToWide("seven..", buffer, 8));
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(buffer)), u"seven..");
    EXPECT_FALSE(Binding_ToWide("eight...", buffer, 8));
    EXPECT_EQ(buffer[0], 0);
    EXPECT_TRUE(Binding_ToWide("ü€", buffer, 3));  // two units from five bytes
    // A null text counts as success and gives an empty buffer.
    EXPECT_TRUE(Binding_ToWide(nullptr, buffer, 8));
    EXPECT_EQ(buffer[0], 0);
}

// The cut form keeps the text's first units, a character never split: the
// same answer as converting the whole text and cutting it, however long the
// text (only its start is converted).
TEST(BindingTexts, TheCutFormKeepsTheFirstWholeCharacters) {
    const std::string huge(1 << 20, 'x');
    const struct {
        const char* name;
        std::string text;
        int64_t capacity;
    } cases[] = {
        {"shorter than the buffer", "abc", 8},
        {"as long as the buffer holds", "seven..", 8},
        {"one longer", "eight...", 8},
        {"three-byte characters cut", "\xe4\xb8\xad\xe6\x96\x87\xe4\xb8\xad\xe6\x96\x87", 3},
        {"four-byte characters cut", "\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80", 2},
        {"mixed widths cut mid-way", "a\xc3\xbc\xe2\x82\xac\xf0\x9f\x98\x80" "b", 4},
        {"a text of a megabyte", huge, 16},
        {"an empty text", "", 4},
        {"a buffer of one unit", "abc", 1},
    };
    // Each case is checked against the full conversion from Str_Utf8ToWDup, cut by the next lines.
    for (const auto& c : cases) {
        WChar* whole = Str_Utf8ToWDup(c.text.c_str());
        ASSERT_NE(whole, nullptr) << c.name;
        std::u16string expected(reinterpret_cast<const char16_t*>(whole));
        Mem_Free(whole);
        // One unit is kept for the terminator. "one longer" has 8 units at capacity 8 and is cut
        // to 7; "a buffer of one unit" is cut to 0; the megabyte text is cut to 15.
        if (static_cast<int64_t>(expected.size()) > c.capacity - 1) expected.resize(c.capacity - 1);
        // The buffer has one element past the capacity, filled with 0x7777 as a sentinel. A write
        // beyond capacity changes it and fails the last check.
        std::vector<WChar> buffer(static_cast<size_t>(c.capacity) + 1, 0x7777);
        // The return value is the number of units written, not counting the terminator.
        EXPECT_EQ(Binding_ToWideCut(c.text.c_str(), buffer.data(), c.capacity),
                  static_cast<int64_t>(expected.size()))
            << c.name;
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(buffer.data())), expected)
            << c.name;
        EXPECT_EQ(buffer[static_cast<size_t>(c.capacity)], 0x7777) << c.name << ": past the buffer";
    }
}

TEST_F(LibraryTest, CoroutinesFindTheirPage) {
    CScript* page = NewHost();
    lua_State* main = page->GetState();
    lua_State* co = lua_newthread(main);
    // Binding_HostState maps a coroutine back to the main state it was made from and maps the main
    // state to itself.
    EXPECT_EQ(Binding_HostState(co), main);
    EXPECT_EQ(Binding_HostState(main), main);
    // Pops the thread that lua_newthread pushed, leaving the main stack as it was.
    lua_pop(main, 1);
}

TEST_F(LibraryTest, RegistryOfLiveHandles) {
    int a = 0, b = 0, tree = 0, other = 0;
    EXPECT_FALSE(ScriptHandles_IsLive(kHandleXmlNode, &a));
    // The owner is optional: &other is registered with none and so is not removed by RemoveOwned.
    EXPECT_EQ(ScriptHandles_Add(kHandleXmlNode, &a, &tree), 1);
    EXPECT_EQ(ScriptHandles_Add(kHandleXmlNode, &b, &tree), 1);
    EXPECT_EQ(ScriptHandles_Add(kHandleXmlNode, &other, nullptr), 1);
    EXPECT_TRUE(ScriptHandles_IsLive(kHandleXmlNode, &a));
    EXPECT_FALSE(ScriptHandles_IsLive(kHandleJsonTree, &a));  // kinds are apart
    // Both entries owned by &tree go at once and the count of removed entries is returned.
    EXPECT_EQ(ScriptHandles_RemoveOwned(kHandleXmlNode, &tree), 2);
    EXPECT_FALSE(ScriptHandles_IsLive(kHandleXmlNode, &b));
    EXPECT_TRUE(ScriptHandles_IsLive(kHandleXmlNode, &other));

    // Objects are listed by owner and forgotten whatever their holds.
    ScriptHandles_Add(kHandleJsonTree, &a, &tree);
    // &a is added twice under &tree, yet ListOwned gives it once. The caller frees the returned
    // array with Mem_Free.
    ScriptHandles_Add(kHandleJsonTree, &a, &tree);
    ScriptHandles_Add(kHandleJsonTree, &b, &other);
    const void** owned = nullptr;
    ASSERT_EQ(ScriptHandles_ListOwned(kHandleJsonTree, &tree, &owned), 1);
    EXPECT_EQ(owned[0], &a);
    Mem_Free(owned);
    // With no objects owned, the count is 0 and the array pointer is set to null.
    EXPECT_EQ(ScriptHandles_ListOwned(kHandleJsonTree, &a, &owned), 0);
    EXPECT_EQ(owned, nullptr);
    // A single Forget drops the entry whatever its hold count. Here there were two holds, and a
    // second Forget finds nothing and returns 0.
    EXPECT_EQ(ScriptHandles_Forget(kHandleJsonTree, &a), 1);
    EXPECT_FALSE(ScriptHandles_IsLive(kHandleJsonTree, &a));
    EXPECT_EQ(ScriptHandles_Forget(kHandleJsonTree, &a), 0);
    ScriptHandles_Forget(kHandleJsonTree, &b);

    // Holds are counted: a list lent twice (nested handlers) stays known
    // until both are taken back.
    ScriptHandles_Add(kHandleArgList, &a);
    // Two adds make two holds, so the first Remove below leaves the list live.
    ScriptHandles_Add(kHandleArgList, &a);
    ScriptHandles_Remove(kHandleArgList, &a);
    EXPECT_TRUE(ScriptHandles_IsLive(kHandleArgList, &a));
    ScriptHandles_Remove(kHandleArgList, &a);
    EXPECT_FALSE(ScriptHandles_IsLive(kHandleArgList, &a));
    // Removing a list that is no longer registered returns 0.
    EXPECT_EQ(ScriptHandles_Remove(kHandleArgList, &a), 0);

    // Kinds tracked elsewhere are not registered here.
    EXPECT_EQ(ScriptHandles_Add(kHandleElement, &a), 0);
    // For elements the check follows the engine's live-sprite set: Add refuses with 0, and
    // liveness changes only through AddLiveSprite and RemoveLiveSprite.
    EXPECT_FALSE(ScriptHandles_IsLive(kHandleElement, &a));
    CEngineState* engine = CEngineState::GetInstance();
    engine->AddLiveSprite(reinterpret_cast<CBaseSprite*>(&a));
    EXPECT_TRUE(ScriptHandles_IsLive(kHandleElement, &a));
    engine->RemoveLiveSprite(reinterpret_cast<CBaseSprite*>(&a));
    EXPECT_FALSE(ScriptHandles_IsLive(kHandleElement, &a));

    // A store counts as live between its acquire and its release.
    RegisterStore* store = RegisterStoreSet_Acquire("registry", nullptr);
    EXPECT_TRUE(ScriptHandles_IsLive(kHandleStore, store));
    RegisterStoreSet_Release("registry");
    EXPECT_FALSE(ScriptHandles_IsLive(kHandleStore, store));

    CScript* page = NewHost();
    // A host's state is live; any other address is not. Components are not registered here, and
    // null is never live.
    EXPECT_TRUE(ScriptHandles_IsLive(kHandleState, page->GetState()));
    EXPECT_FALSE(ScriptHandles_IsLive(kHandleState, &a));
    EXPECT_FALSE(ScriptHandles_IsLive(kHandleComponent, &a));
    EXPECT_FALSE(ScriptHandles_IsLive(kHandleXmlNode, nullptr));
}

// The element argument is checked in one step for a plain number; every
// value must still be refused or accepted as the general handle check does.
int ViaElement(lua_State* L) {
    Push_Handle(L, Arg_Element(L, 1));
    return 1;
}
int ViaGeneralCheck(lua_State* L) {
    Push_Handle(L, Arg_Live(L, 1, kHandleElement));
    return 1;
}

// Each argument goes through both functions under pcall, and the "ok value" texts must match.
// Refusals must therefore raise the same errors as well as accept the same values. An empty
// argument means a call with none.
TEST_F(LibraryTest, ElementArgumentsAreCheckedAsEveryHandleIs) {
    int live = 0, gone = 0;
    CEngineState* engine = CEngineState::GetInstance();
    engine->AddLiveSprite(reinterpret_cast<CBaseSprite*>(&live));
    const auto liveNumber = static_cast<double>(reinterpret_cast<uintptr_t>(&live));
    const auto goneNumber = static_cast<double>(reinterpret_cast<uintptr_t>(&gone));
    // Owning the state through unique_ptr closes it even when an ASSERT below leaves the test
    // early.
    std::unique_ptr<lua_State, void (*)(lua_State*)> state(luaL_newstate(), lua_close);
    lua_State* L = state.get();
    luaL_openlibs(L);
    lua_register(L, "viaElement", ViaElement);
    lua_register(L, "viaGeneral", ViaGeneralCheck);
    lua_pushnumber(L, liveNumber);
    lua_setglobal(L, "live");
    lua_pushnumber(L, goneNumber);
    lua_setglobal(L, "gone");
    const char* const arguments[] = {
        "live", "live + 0.75", "-live", "gone", "0", "-1", "0.5", "tostring(live)",
        "tostring(live) .. ' '", "'0x10'", "'abc'", "nil", "true", "{}", "print", "",
        "1e300", "-1e300", "1/0", "0/0", "2^63"};
    for (const char* argument : arguments) {
        std::string results[2];
        const char* const functions[] = {"viaElement", "viaGeneral"};
        for (int k = 0; k < 2; ++k) {
            // For "gone" the chunk is: local ok, v = pcall(viaElement, gone) return tostring(ok)
            // .. ' ' .. tostring(v).
            std::string chunk = std::string("local ok, v = pcall(") + functions[k] +
                                (argument[0] ? std::string(", ") + argument : std::string()) +
                                ") return tostring(ok) .. ' ' .. tostring(v)";
            // pcall catches the functions' errors, so luaL_dostring fails only if the chunk itself
            // does not run.
            ASSERT_EQ(luaL_dostring(L, chunk.c_str()), 0) << lua_tostring(L, -1);
            results[k] = lua_tostring(L, -1);
            lua_pop(L, 1);
        }
        EXPECT_EQ(results[0], results[1]) << argument;
    }
    // The live one is found, the others are none.
    ASSERT_EQ(luaL_dostring(L, "return viaElement(live) == live and viaElement(gone) == 0"), 0);
    EXPECT_TRUE(lua_toboolean(L, -1));
    // The state is closed before the live sprite is removed.
    state.reset();
    engine->RemoveLiveSprite(reinterpret_cast<CBaseSprite*>(&live));
}

}  // namespace
