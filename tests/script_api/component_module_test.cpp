// The component functions from page scripts: creating, calling and releasing
// instances of a test class with typed arguments and out-values, the class
// registry, and the argument list of a component message read and written by
// an OnPluginEvent handler.
#include <cstring>
#include <string>

#include "library_fixture.h"
#include "platform/base/mem.h"
#include "platform/component/component.h"
#include "platform/text/str.h"

namespace {

using librarytest::LibraryTest;

// What the "Record" method received.
struct Received {
    // Filled by pushing p->values[i].type for every entry the call received, so its length shows
    // how many slots Record was handed; the declared-type test expects twelve.
    std::vector<int32_t> types;
    int64_t along = 0;
    int32_t anint = 0;
    double adouble = 0;
    std::string bytes;
    std::string wide;
    // Filled by Params_GetObject on slot 5: a number naming no live instance leaves this null, as
    // the 4096 and engine-only cases expect.
    void* object = nullptr;     // the object argument as a handle
    // Filled by Params_GetUserValue on slot 5, which returned 4096 unchanged for the script number
    // 4096 even when no handle arrived.
    void* userValue = nullptr;  // the same as it came
    std::string utf8;
    int32_t boolean = 0;
    std::string owned;
    // Counts Record calls since the last reset, so a test can tell one call from none or several.
    int calls = 0;
};
// Reset to a fresh Received in every SetUp, so each test starts from zero calls and empty values.
Received g_received;

// Label's output points at this buffer rather than a copy, and the script is expected to read
// "static label".
char g_label[] = "static label";

// Signatures: types and directions (1 input, 0 output) per method.
struct Signature {
    // One variant per parameter with only its type set; GetTypes hands out a pointer into this
    // vector.
    std::vector<_tagVARIANT> types;
    // Parallel to types: each entry is a long, 1 for an input and 0 for an output.
    std::vector<_tagVARIANT> directions;
    // Rebuilt by GetTypes on each call to point at the vectors, so the lists stay valid while this
    // Signature is unchanged.
    _tagDISPPARAMS typeList{0, nullptr};
    _tagDISPPARAMS directionList{0, nullptr};
};

// The extraDirections count is popped from the end of the directions, leaving fewer directions
// than types; for example {{kVarInt,1},{kVarInt,1}} with 1 gives two types and one direction,
// which the Mismatch call is expected to reject by returning nothing.
Signature MakeSignature(std::initializer_list<std::pair<int32_t, int>> params, int64_t extraDirections = 0) {
    Signature s;
    for (auto [type, input] : params) {
        _tagVARIANT t = {};
        t.type = type;
        s.types.push_back(t);
        _tagVARIANT d = {};
        Variant_SetLong(&d, input);
        s.directions.push_back(d);
    }
    for (int64_t i = 0; i < extraDirections; ++i) s.directions.pop_back();
    return s;
}

// Points at SetUp's static array; GetTypes indexes it by method id without checking for null, so
// SetUp must run first.
Signature* g_signatures = nullptr;

// Each enumerator is also the method id that GetIDs returns and that GetTypes and Invoke switch
// on; kNames must keep the same order, and kBind is reached by the name "BindSprite".
enum Method { kAdd, kGreet, kLabel, kRecord, kPair, kFail, kMismatch, kHuge, kEcho, kBind, kMethodCount };
const char16_t* const kNames[kMethodCount] = {u"Add",  u"Greet",    u"Label", u"Record", u"Pair",
                                              u"Fail", u"Mismatch", u"Huge",  u"Echo",   u"BindSprite"};
// Written only by BindSprite; the observer test reads it after the script's call.
void* g_bound = nullptr;

// Every registered class shares these callbacks: each instance is a fresh 8-byte block and the
// class name is ignored.
void* Create(const WChar*) { return Mem_Alloc(8); }
// Frees the block and reports success with 1.
int Release(void* handle) {
    Mem_Free(handle);
    return 1;
}

// Compares the name against each entry of kNames and writes only ids[0]; an unknown name returns
// 0, which the test expects to make pluginInvoke return nothing.
int GetIDs(void*, const WChar* names, int64_t, int64_t* ids) {
    for (int i = 0; i < kMethodCount; ++i)
        if (WStr_Cmp(names, reinterpret_cast<const WChar*>(kNames[i])) == 0) {
            ids[0] = i;
            return 1;
        }
    return 0;
}

int GetTypes(void*, int64_t id, _tagDISPPARAMS** types, _tagDISPPARAMS** directions,
             _tagVARIANT* result) {
    // Ids outside 0..9 are refused before g_signatures is indexed.
    if (id < 0 || id >= kMethodCount) return 0;
    Signature& s = g_signatures[id];
    // The count comes from each vector's own size, so Mismatch reports 2 types but 1 direction.
    s.typeList = {static_cast<int64_t>(s.types.size()), s.types.data()};
    s.directionList = {static_cast<int64_t>(s.directions.size()), s.directions.data()};
    *types = &s.typeList;
    *directions = &s.directionList;
    // Sets the result to the long 1 and returns 1 for every known id.
    Variant_SetLong(result, 1);
    return 1;
}

// Converts through a UTF-8 duplicate that is freed after copying; a null duplicate yields an empty
// string.
std::string Narrow(const WChar* text) {
    char* utf8 = WStr_ToUtf8Dup(text);
    std::string out = utf8 ? utf8 : "";
    Mem_Free(utf8);
    return out;
}

// Dispatches on the method id; Fail, Mismatch and Huge have no case and return 0, which the script
// sees as a call with no return values.
int Invoke(void*, int64_t id, _tagDISPPARAMS* p, _tagVARIANT* result) {
    switch (id) {
        // The "Add" call with one argument gives 2, so a missing integer input arrives as 0.
        case kAdd: Variant_SetLong(result, Params_GetInt(p, 0) + Params_GetInt(p, 1)); return 1;
        case kGreet: {
            // The missing-text case is expected to give "hello ", not "hello ?", so a missing text
            // input arrives as an empty string rather than null.
            std::string text = std::string("hello ") + (Params_GetUtf8(p, 0) ? Params_GetUtf8(p, 0) : "?");
            // Slot 1 is Greet's declared output; it gets an owned copy of the text so the value
            // outlives this call.
            _tagVARIANT* out = Params_At(p, 1);
            out->type = kVarUtf8Owned;
            out->szVal = Str_Dup(text.c_str());
            // The result is the text length: "hello ada" gives 9 and "hello " gives 6, and the
            // script receives the result before the output.
            Variant_SetLong(result, static_cast<int64_t>(text.size()));
            return 1;
        }
        // No result is set, so the script gets only the output text.
        case kLabel: Variant_SetUtf8(Params_At(p, 0), g_label); return 1;
        // Reads slots 0 to 8 without checking p->count, relying on the list holding every declared
        // slot even for the Record(1) and Record() calls.
        case kRecord: {
            Received& r = g_received;
            ++r.calls;
            r.types.clear();
            for (int64_t i = 0; i < p->count; ++i) r.types.push_back(p->values[i].type);
            r.along = p->values[0].llVal;
            r.anint = p->values[1].intVal;
            r.adouble = p->values[2].dblVal;
            // Copies exactly length bytes, so the embedded zero in "b\0y" survives as three bytes;
            // a null pointer counts as empty.
            r.bytes.assign(static_cast<const char*>(p->values[3].byref ? p->values[3].byref : ""),
                           static_cast<size_t>(p->values[3].length));
            r.wide = Narrow(p->values[4].wszVal);
            r.object = Params_GetObject(p, 5);
            r.userValue = Params_GetUserValue(p, 5);
            // A null pointer is recorded as "(null)" so it cannot pass for an empty string in the
            // expectations.
            r.utf8 = p->values[6].szVal ? p->values[6].szVal : "(null)";
            r.boolean = p->values[7].intVal;
            r.owned = p->values[8].szVal ? p->values[8].szVal : "(null)";
            return 1;
        }
        case kPair:
            // The pair fills the output slot and true becomes the result, so the script receives
            // true, 11, 22.
            Variant_SetPair(Params_At(p, 0), 11, 22);
            Variant_SetBool(result, true);
            return 1;
        case kBind:
            // A number that names no live element arrives as null here.
            g_bound = Params_GetObject(p, 0);
            return 1;
        case kEcho:
            // The output points into the input's bytes.
            Variant_SetBytes(Params_At(p, 1), p->values[0].byref, p->values[0].length);
            return 1;
        default: return 0;
    }
}

// Ignores every message and returns 0.
int OnMessage(void*, int, _tagDISPPARAMS*, _tagVARIANT*) { return 0; }

class ComponentModuleTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        // Static so g_signatures stays valid after SetUp returns; every entry is reassigned in
        // each SetUp.
        static Signature signatures[kMethodCount];
        signatures[kAdd] = MakeSignature({{kVarInt, 1}, {kVarInt, 1}});
        signatures[kGreet] = MakeSignature({{kVarUtf8, 1}, {kVarUtf8, 0}});
        signatures[kLabel] = MakeSignature({{kVarUtf8, 0}});
        // Twelve parameters in slot order; the last three are declared empty, pair and number, and
        // the test expects each of them to arrive as kVarEmpty.
        signatures[kRecord] = MakeSignature({{kVarLong, 1}, {kVarInt, 1}, {kVarDouble, 1},
                                             {kVarBytes, 1}, {kVarWStr, 1}, {kVarObject, 1},
                                             {kVarUtf8, 1}, {kVarBool, 1}, {kVarUtf8Owned, 1},
                                             {kVarEmpty, 1}, {kVarPair, 1}, {kVarNumber, 1}});
        signatures[kPair] = MakeSignature({{kVarPair, 0}});
        signatures[kFail] = MakeSignature({{kVarInt, 1}});
        signatures[kMismatch] = MakeSignature({{kVarInt, 1}, {kVarInt, 1}}, 1);
        // Huge gets 65 integer inputs; the script call with this signature is expected to return
        // nothing.
        signatures[kHuge] = Signature{};
        for (int i = 0; i < 65; ++i) {
            _tagVARIANT t = {};
            t.type = kVarInt;
            signatures[kHuge].types.push_back(t);
            // The same variant is reused: after its type-only copy is pushed, it is overwritten as
            // the long 1 and pushed as the direction.
            Variant_SetLong(&t, 1);
            signatures[kHuge].directions.push_back(t);
        }
        signatures[kEcho] = MakeSignature({{kVarBytes, 1}, {kVarBytes, 0}});
        signatures[kBind] = MakeSignature({{kVarObject, 1}});
        g_signatures = signatures;
        g_received = Received{};
        // The registry must be initialised before any registration; TearDown calls
        // Component_Shutdown after the base TearDown.
        ASSERT_EQ(Component_Init(), 1);
        // Registered first, at index 0, with version "1.2" and a description, matching the
        // Registry test's info table.
        ASSERT_EQ(Component_Register(u"ScriptCalc", Create, Release, GetIDs, GetTypes, ::Invoke,
                                     OnMessage, 0, u"a calculator for scripts", u"1.2"),
                  1);
        // Registered at index 1 with kMoldStatic, which the Registry test reads back as
        // PluginIsStatic 1.
        ASSERT_EQ(Component_Register(u"SharedThing", Create, Release, GetIDs, GetTypes, ::Invoke,
                                     OnMessage, kMoldStatic, nullptr, nullptr),
                  1);
        // The third registration makes the total of three that the Registry test expects.
        ASSERT_EQ(Component_Register(u"Vestrel_CommObserver", Create, Release, GetIDs, GetTypes,
                                     ::Invoke, OnMessage, 0, nullptr, nullptr),
                  1);
    }
    void TearDown() override {
        LibraryTest::TearDown();
        Component_Shutdown();
    }
};

// pluginCreate returns a handle and a second value of 1; a failed creation gives 0 and 1, and any
// refused call gives no values at all.
TEST_F(ComponentModuleTest, CreateInvokeAndRelease) {
    CScript* page = NewHost();
    EXPECT_EQ(Run(page, R"(
        local calc, one = pluginCreate("ScriptCalc")
        expect("second value", one, 1)
        expect("handle", calc ~= 0, true)
        check{
          {"add", function() return pluginInvoke(calc, "Add", 2, 40) end, {42}},
          {"add with defaults", function() return pluginInvoke(calc, "Add", 2) end, {2}},
          {"result then output text", function() return pluginInvoke(calc, "Greet", "ada", "ignored") end,
           {9, "hello ada"}},
          {"missing text input is empty", function() return pluginInvoke(calc, "Greet") end, {6, "hello "}},
          {"empty result: only the output", function() return pluginInvoke(calc, "Label") end, {"static label"}},
          {"pair output", function() return pluginInvoke(calc, "Pair") end, {true, 11, 22}},
          {"output pointing into an input", function() return pluginInvoke(calc, "Echo", "a\0b") end, {"a\0b"}},
          {"method fails", function() return pluginInvoke(calc, "Fail", 1) end, {n = 0}},
          {"unknown method", function() return pluginInvoke(calc, "Nope") end, {n = 0}},
          {"unusable signature", function() return pluginInvoke(calc, "Mismatch", 1, 2) end, {n = 0}},
          {"too many parameters", function() return pluginInvoke(calc, "Huge") end, {n = 0}},
          {"over-long method name", function() return pluginInvoke(calc, string.rep("A", 200)) end, {n = 0}},
          {"no result, no outputs", function() return pluginInvoke(calc, "Record", 1) end, {n = 0}},
        }
        local named = pluginCreate("ScriptCalc", "nick")
        expect("named", named ~= 0, true)
        check{
          {"nickname taken", function() return pluginCreate("ScriptCalc", "nick") end, {0, 1}},
          {"unknown class", function() return pluginCreate("NoSuchClass") end, {0, 1}},
          {"over-long class", function() return pluginCreate(string.rep("C", 300)) end, {0, 1}},
        }
        pluginRelease(calc)
        check{
          {"released instance", function() return pluginInvoke(calc, "Add", 1, 2) end, {n = 0}},
          {"released twice", function() return pluginRelease(calc) end, {n = 0}},
          {"forged instance", function() return pluginInvoke(named + 16, "Add", 1, 2) end, {n = 0}},
          {"handle 0", function() return pluginInvoke(0, "Add", 1, 2) end, {n = 0}},
          {"other instance still there", function() return pluginInvoke(named, "Add", 1, 2) end, {3}},
        }
        pluginRelease(named)
    )"),
              "");
}

// Each script value is converted by the type declared for its slot: 2^40 becomes a long, -7.9 an
// int of -7, the number 99 the text "99", and the number 0 a boolean 1 because 0 is true in Lua.
TEST_F(ComponentModuleTest, InputsAreConvertedByDeclaredType) {
    CScript* page = NewHost();
    EXPECT_EQ(Run(page, R"(
        calc = pluginCreate("ScriptCalc")
        pluginInvoke(calc, "Record", 2^40, -7.9, 1.25, "b\0y", "wide ü", calc, 99, 0, "owned", "e", "p", "n")
    )"),
              "");
    // Looks up the instance the script created by class name, so its handle can be compared with
    // the object argument Record received.
    CToy* calc = Component_FindObject(u"ScriptCalc", nullptr);
    ASSERT_NE(calc, nullptr);
    // Released after the lookup, because a released handle is no longer a live instance.
    EXPECT_EQ(Run(page, "pluginRelease(calc)"), "");
    Received& r = g_received;
    ASSERT_EQ(r.calls, 1);
    EXPECT_EQ(r.types, (std::vector<int32_t>{kVarLong, kVarInt, kVarDouble, kVarBytes, kVarWStr,
                                             kVarObject, kVarUtf8, kVarBool, kVarUtf8Owned,
                                             kVarEmpty, kVarEmpty, kVarEmpty}));
    EXPECT_EQ(r.along, int64_t{1} << 40);
    EXPECT_EQ(r.anint, -7);
    EXPECT_EQ(r.adouble, 1.25);
    EXPECT_EQ(r.bytes, std::string("b\0y", 3));
    EXPECT_EQ(r.wide, "wide ü");
    EXPECT_EQ(r.object, calc);  // a live instance's handle
    EXPECT_EQ(r.utf8, "99");
    EXPECT_EQ(r.boolean, 1);  // 0 is a true value
    EXPECT_EQ(r.owned, "owned");

    // A number that names no live object is no handle: none arrives, only
    // the number as it was given, for a receiver that hands it back.
    EXPECT_EQ(Run(page, R"(
        local calc = pluginCreate("ScriptCalc")
        pluginInvoke(calc, "Record", 1, 1, 1, "", "", 4096)
        pluginRelease(calc)
    )"),
              "");
    // The earlier handle argument is gone, showing that slot 5 is written afresh on every call.
    EXPECT_EQ(r.object, nullptr);
    EXPECT_EQ(r.userValue, reinterpret_cast<void*>(4096));

    // Nothing given: the defaults of each type.
    EXPECT_EQ(Run(page, R"(
        local calc = pluginCreate("ScriptCalc")
        pluginInvoke(calc, "Record")
        pluginRelease(calc)
    )"),
              "");
    // With no arguments, every slot of the previous call is replaced by its type's default.
    EXPECT_EQ(r.along, 0);
    EXPECT_EQ(r.bytes, "");
    EXPECT_EQ(r.wide, "");
    EXPECT_EQ(r.utf8, "");
    EXPECT_EQ(r.boolean, 0);
    EXPECT_EQ(r.object, nullptr);
}

// The engine's own classes take addresses only the engine hands out: pages
// can neither make them nor pass one of their instances on.
TEST_F(ComponentModuleTest, TheEnginesOwnClassesAreNotForPages) {
    // kMoldEngineOnly marks the class as one that only the engine may create.
    ASSERT_EQ(Component_Register(u"EngineCalc", Create, Release, GetIDs, GetTypes, ::Invoke,
                                 OnMessage, kMoldEngineOnly, nullptr, nullptr),
              1);
    CToy* own = nullptr;
    // The engine creates the instance by name; the page then sees it only as a bare number.
    ASSERT_EQ(Component_CreateObject(u"EngineCalc", nullptr, &own), 1);
    CScript* page = NewHost();
    // The handle is handed over as a Lua number, the way a page could learn or guess it.
    lua_pushnumber(page->GetState(), static_cast<lua_Number>(reinterpret_cast<uintptr_t>(own)));
    lua_setglobal(page->GetState(), "own");
    EXPECT_EQ(Run(page, R"(
        check{
          {"made by name", function() return pluginCreate("EngineCalc") end, {0, 1}},
          {"in another case", function() return pluginCreate("enginecalc") end, {0, 1}},
        }
        local calc = pluginCreate("ScriptCalc")
        pluginInvoke(calc, "Record", 1, 1, 1, "", "", own)
        pluginRelease(calc)
        check{
          {"called by its handle", function() return pluginInvoke(own, "Add", 1, 2) end, {n = 0}},
          {"released by its handle", function() return pluginRelease(own) end, {n = 0}},
        }
    )"),
              "");
    // The one Record call ran, but the engine's instance did not arrive as an object argument.
    EXPECT_EQ(g_received.calls, 1);
    EXPECT_EQ(g_received.object, nullptr);
    // The page's release was refused, so the instance is still live and must be released here.
    EXPECT_TRUE(Component_IsLive(own));  // still the engine's
    Component_ReleaseObject(own);
}

// Wrong argument types raise Lua errors naming the argument's position and the function, unlike
// the failures that return nothing.
TEST_F(ComponentModuleTest, ArgumentErrors) {
    CScript* page = NewHost();
    EXPECT_EQ(Run(page, R"(
        local calc = pluginCreate("ScriptCalc")
        expect_error("nil instance", function() pluginInvoke(nil, "Add") end, "bad argument #1 to 'pluginInvoke'")
        expect_error("missing method", function() pluginInvoke(calc) end, "bad argument #2")
        expect_error("text for an integer input", function() pluginInvoke(calc, "Add", "x") end, "bad argument #3")
        expect_error("table for a text input", function() pluginInvoke(calc, "Greet", {}) end, "bad argument #3")
        expect_error("nil nickname", function() pluginCreate("ScriptCalc", nil) end, "bad argument #2")
        expect_error("missing class", function() pluginCreate() end, "bad argument #1")
        expect_error("list handle", function() paramCount() end, "bad argument #1 to 'paramCount'")
        expect_error("index", function() paramGetType(0) end, "bad argument #2")
        expect("an argument error left the instance alone", pluginInvoke(calc, "Add", 1, 1), 2)
        pluginRelease(calc)
    )"),
              "");
}

// Indices start at 0, so index 3 is past the three classes; pluginChangeStatus returns 1 for a
// known class and 2 for an unknown one.
TEST_F(ComponentModuleTest, Registry) {
    CScript* page = NewHost();
    EXPECT_EQ(Run(page, R"(
        local total = pluginGetTotalCount()
        expect("three classes", total, 3)
        local info = pluginGetInfoByName("ScriptCalc")
        expect("info", info, {PluginName = "ScriptCalc", PluginStatus = 3, PluginVersion = "1.2",
                              PluginDesc = "a calculator for scripts", PluginIsStatic = 0})
        expect("by index", pluginGetInfoByIndex(1).PluginName, "SharedThing")
        expect("static flag", pluginGetInfoByIndex(1).PluginIsStatic, 1)
        check{
          {"index past the end", function() return pluginGetInfoByIndex(3) end, {nil, n = 1}},
          {"unknown name", function() return pluginGetInfoByName("Nope") end, {nil, n = 1}},
          {"over-long name", function() return pluginGetInfoByName(string.rep("S", 40)) end, {nil, n = 1}},
          {"install", function() return pluginInstall("a", "b", "c", "d", "e") end, {11}},
          {"uninstall", function() return pluginUnInstall("ScriptCalc") end, {12}},
          {"disable", function() return pluginChangeStatus("ScriptCalc", 2) end, {1}},
          {"enable", function() return pluginChangeStatus("ScriptCalc", 1) end, {1}},
          {"unknown class state", function() return pluginChangeStatus("Nope", 1) end, {2}},
          {"no observer without a page", function() return pluginGetObserver() end, {0}},
        }
        expect("status back", pluginGetInfoByName("ScriptCalc").PluginStatus, 3)
    )"),
              "");
}

// CreatePluginObserver gives the page an instance; pluginGetObserver returns it, even from a
// coroutine running on that page.
TEST_F(ComponentModuleTest, ThePageObserver) {
    CScript* page = NewHost();
    ASSERT_EQ(page->CreatePluginObserver(), 1);
    ASSERT_NE(page->GetPluginObserver(), nullptr);
    EXPECT_EQ(Run(page, R"(
        local observer = pluginGetObserver()
        expect("an instance", observer ~= 0, true)
        expect("a coroutine's page", coroutine.wrap(function() return pluginGetObserver() end)(), observer)
        expect("callable", select("#", pluginInvoke(observer, "BindSprite", 4096)), 0)
    )"),
              "");
    // 4096 names no live element: the observer is given none.
    EXPECT_EQ(g_bound, nullptr);
    // A fresh page without an observer reports 0.
    EXPECT_EQ(Eval(NewHost(), "pluginGetObserver()"), "0");
}

// The handler reads and writes a native list only while CallFunction_OnPluginEvent runs;
// afterwards the same value reads as empty and writes do nothing.
TEST_F(ComponentModuleTest, MessageArgumentListsWhileTheHandlerRuns) {
    CScript* page = NewHost();
    // Buffers the handler writes into in place: a write that fits replaces the text, and a longer
    // one leaves it as it was.
    char utf8[] = "abcdefgh";
    WChar wide[] = u"wxyz";
    char bytes[] = "12345678";
    _tagVARIANT values[9] = {};
    Variant_SetLong(&values[0], 5);
    Variant_SetInt(&values[1], -3);
    Variant_SetDouble(&values[2], 1.5);
    Variant_SetUtf8(&values[3], utf8);
    Variant_SetWStr(&values[4], wide);
    Variant_SetBytes(&values[5], bytes, 8);
    Variant_SetObject(&values[6], reinterpret_cast<void*>(4096));
    // Set directly rather than through a setter; paramGetInteger is expected to read the 9 back.
    values[7].type = kVarNumber;
    values[7].intVal = 9;
    Variant_SetBool(&values[8], true);
    // Nine values, so indexes 9 and -1 are out of range and report type 0 or empty text.
    _tagDISPPARAMS list{9, values};

    ASSERT_EQ(Run(page, R"(
        function OnPlugin(message, p)
          kept = p
          check{
            {"message", function() return message end, {77}},
            {"count", function() return paramCount(p) end, {9}},
            {"types", function()
               local t = {}
               for i = 0, 9 do t[#t + 1] = paramGetType(p, i) end
               return t
             end, {{1, 2, 3, 7, 5, 4, 6, 10, 9, 0}}},
            {"type out of range", function() return paramGetType(p, -1) end, {0}},
            {"long", function() return paramGetInteger(p, 0) end, {5}},
            {"int", function() return paramGetInteger(p, 1) end, {-3}},
            {"object", function() return paramGetInteger(p, 6) end, {4096}},
            {"script number", function() return paramGetInteger(p, 7) end, {9}},
            {"double is not an integer", function() return paramGetInteger(p, 2) end, {0}},
            {"double", function() return paramGetNumber(p, 2) end, {1.5}},
            {"long is not a number", function() return paramGetNumber(p, 0) end, {0}},
            {"utf8", function() return paramGetString(p, 3) end, {"abcdefgh"}},
            {"utf16", function() return paramGetString(p, 4) end, {"wxyz"}},
            {"number is no text", function() return paramGetString(p, 2) end, {""}},
            {"bytes", function() return paramGetData(p, 5) end, {"12345678"}},
            {"other type as data", function() return paramGetData(p, 0) end, {""}},
            {"data out of range", function() return paramGetData(p, 9) end, {""}},
          }
          paramSetString(p, 3, "xyz")
          paramSetString(p, 3, "far too long for the buffer")
          paramSetString(p, 4, "ab")
          paramSetString(p, 5, "hello world")
          paramSetString(p, 9, "past the end")
          paramSetString(p, 0, "a number")
          expect("set utf8", paramGetString(p, 3), "xyz")
          expect("set utf16", paramGetString(p, 4), "ab")
          expect("set bytes cut to the room", paramGetData(p, 5), "hello w")
          return 1
        end
    )"),
              "");
    PluginEventResult out = {};
    // The message 77 and the list go to the named handler, whose return value of 1 comes back in
    // out.value.
    EXPECT_EQ(page->CallFunction_OnPluginEvent("OnPlugin", 77, &list, &out), 1);
    EXPECT_EQ(out.value, 1);
    // check calls inside the handler run outside Run, so their failures are read back from
    // __failures here.
    EXPECT_EQ(Eval(page, "table.concat(__failures, '\\n')"), "");
    EXPECT_STREQ(utf8, "xyz");
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(wide)), u"ab");
    // The eleven-byte text was cut to seven bytes and the list's length updated to match.
    EXPECT_EQ(values[5].length, 7);
    // Text written to a long slot was ignored.
    EXPECT_EQ(values[0].llVal, 5);

    // Once the handler has returned, the list is no longer the script's.
    EXPECT_EQ(Run(page, R"(
        check{
          {"stale count", function() return paramCount(kept) end, {0}},
          {"stale type", function() return paramGetType(kept, 0) end, {0}},
          {"stale text", function() return paramGetString(kept, 3) end, {""}},
          {"forged list", function() return paramGetData(123456, 0) end, {""}},
          {"stale write", function() return paramSetString(kept, 3, "q") end, {n = 0}},
        }
    )"),
              "");
    // The write through the stale list left the buffer as the handler had set it.
    EXPECT_STREQ(utf8, "xyz");
}

}  // namespace
