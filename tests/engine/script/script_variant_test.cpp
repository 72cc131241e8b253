/*
 * Tests how a script host passes engine variant parameters into Lua functions and reads their
 * results back. It covers sprite and plugin events, calls bound to an element, variant calls that
 * return every result, ExecuteLua filling typed result slots, and binding a page observer
 * component. The fixture defines its Lua functions once in SetUp. Most tests call those functions
 * through the host, then read the global `got` through Eval or inspect the out records. Several
 * tests also check that the Lua stack is empty after each call, whether it succeeded or failed.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/script/script.h"
#include "engine/script/script_fakes.h"
#include "engine/script/script_param.h"
#include "platform/base/mem.h"
#include "platform/component/component.h"
#include "platform/text/str.h"

using scriptfake::Element;

namespace {

class ScriptVariant : public scriptfake::HostTest {
protected:
    // The chunk returns nothing, so Eval answers "nil" only when every definition loaded and ran.
    // `event` sorts its key=value pairs so table iteration order cannot change `got`, and its
    // return of 5 is what the plugin test reads back. `several` ends with a string holding a NUL
    // byte, and `pause` yields.
    void SetUp() override {
        HostTest::SetUp();
        ASSERT_EQ(Eval(host,
                       "function event(id, p)\n"
                       "  if type(p) == 'table' then\n"
                       "    local keys = {}\n"
                       "    for k, v in pairs(p) do keys[#keys + 1] = k .. '=' .. v end\n"
                       "    table.sort(keys)\n"
                       "    got = id .. ':' .. table.concat(keys, ',')\n"
                       "  else\n"
                       "    got = id .. ':' .. type(p) .. ':' .. tostring(p)\n"
                       "  end\n"
                       "  return 5\n"
                       "end\n"
                       "function fails() error('no') end\n"
                       "function several(...) return 1, 'x', true, nil, 'a\\0b' end\n"
                       "function record(...) local t = {...} for i = 1, select('#', ...) do t[i] = tostring(t[i]) end\n"
                       "  got = table.concat(t, ',') return 3 end\n"
                       "function compute(n, s) return n * 2, s .. '!', 'raw' end\n"
                       "function pause() coroutine.yield(1) end"),
                  "nil");
    }
    // Reads the global that the script functions leave behind.
    std::string Got() { return Eval(host, "return got"); }

    CScript host{Element(0)};
};

// Formats a pointer as a double with "%.14g", so it matches the text that `tostring` in the script
// gives for a pointer passed as a number.
std::string HandleText(const void* p) {
    char text[64];
    snprintf(text, sizeof text, "%.14g", static_cast<double>(reinterpret_cast<uintptr_t>(p)));
    return text;
}

// Ids 7 and 2 turn the two values into tables with named fields. Id 9 passes the params pointer
// itself as a number. A function that raises an error and a missing function still answer 1.
TEST_F(ScriptVariant, SpriteEventsPassTablesForNetworkAndSmsMessages) {
    _tagVARIANT values[2];
    Variant_SetInt(&values[0], 3);
    Variant_SetLong(&values[1], 8);
    _tagDISPPARAMS params{2, values};
    EXPECT_EQ(host.CallFunction_OnSpriteEvent("event", 7, &params), 1);
    EXPECT_EQ(Got(), "7:flag=8,networkstatus=3");
    EXPECT_EQ(host.CallFunction_OnSpriteEvent("event", 2, &params), 1);
    EXPECT_EQ(Got(), "2:direction=3,result=8");
    EXPECT_EQ(host.CallFunction_OnSpriteEvent("event", 9, &params), 1);
    EXPECT_EQ(Got(), "9:number:" + HandleText(&params));
    EXPECT_EQ(host.CallFunction_OnSpriteEvent("fails", 9, &params), 1);
    EXPECT_EQ(host.CallFunction_OnSpriteEvent("missing", 9, &params), 1);
}

// 0x8000 reaches the script as 32768 with an errno field, and the function's return of 5 lands in
// out.value with handled set to 1. On an error, handled is still 1 and value is reset from 9 to 0.
TEST_F(ScriptVariant, PluginEventsAnswerThroughTheOutRecord) {
    _tagVARIANT value;
    Variant_SetInt(&value, 110);
    _tagDISPPARAMS params{1, &value};
    PluginEventResult out{0, 0};
    EXPECT_EQ(host.CallFunction_OnPluginEvent("event", 0x8000, &params, &out), 1);
    EXPECT_EQ(Got(), "32768:errno=110");
    EXPECT_EQ(out.handled, 1);
    EXPECT_EQ(out.value, 5);
    EXPECT_EQ(host.CallFunction_OnPluginEvent("event", 0x8066, &params, &out), 1);
    EXPECT_EQ(Got(), "32870:number:" + HandleText(&params));
    out = {0, 9};
    EXPECT_EQ(host.CallFunction_OnPluginEvent("fails", 0x8066, &params, &out), 1);
    EXPECT_EQ(out.handled, 1);
    EXPECT_EQ(out.value, 0);
}

// The element goes first as a number, then each variant. The call answers the function's own
// return of 3, or 0 on an error. Null params still call the function with the element alone.
TEST_F(ScriptVariant, ParamsFollowTheElement) {
    _tagVARIANT values[3];
    Variant_SetDouble(&values[0], 1.5);
    Variant_SetUtf8(&values[1], "t");
    Variant_SetBool(&values[2], false);
    _tagDISPPARAMS params{3, values};
    EXPECT_EQ(host.CallFunction_Params("record", Element(1), &params), 3);
    EXPECT_EQ(Got(), HandleText(Element(1)) + ",1.5,t,false");
    EXPECT_EQ(host.CallFunction_Params("fails", Element(1), &params), 0);
    EXPECT_EQ(host.CallFunction_Params("record", Element(1), nullptr), 3);
}

// The five results map by Lua type: number to double, string to UTF-8, nil to empty, and a string
// with a NUL byte to bytes of length 3. Component_FreeParams releases the filled list. `record`
// yields one result because it returns 3. A null out list discards the results.
TEST_F(ScriptVariant, VariantCallsGiveBackEveryResult) {
    _tagVARIANT in;
    Variant_SetInt(&in, 4);
    _tagDISPPARAMS params{1, &in};
    _tagDISPPARAMS out{0, nullptr};
    ASSERT_EQ(host.CallFunction_Variant("several", &params, &out), 1);
    ASSERT_EQ(out.count, 5);
    const int types[] = {kVarDouble, kVarUtf8, kVarBool, kVarEmpty, kVarBytes};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(out.values[i].type, types[i]) << i;
    EXPECT_STREQ(out.values[1].szVal, "x");
    EXPECT_EQ(out.values[4].length, 3);
    Component_FreeParams(&out);
    // No results: an empty list. An error leaves the list untouched.
    ASSERT_EQ(host.CallFunction_Variant("record", nullptr, &out), 1);
    EXPECT_EQ(out.count, 1);
    Component_FreeParams(&out);
    _tagDISPPARAMS untouched{7, nullptr};
    EXPECT_EQ(host.CallFunction_Variant("fails", &params, &untouched), 0);
    EXPECT_EQ(untouched.count, 7);
    EXPECT_EQ(host.CallFunction_Variant("several", &params, nullptr), 1);
    EXPECT_EQ(lua_gettop(host.GetState()), 0);
}

// The first param names the function and the rest are its arguments. Each result is converted to
// the type already set in its out slot: 21*2=42 into the long, "hey!" and "raw" into buffers that
// the caller frees with Mem_Free. The slot past the three results is set to 0.
TEST_F(ScriptVariant, ExecuteLuaRunsInACoroutineAndFillsTheResultsByTheirTypes) {
    _tagVARIANT in[3];
    Variant_SetUtf8(&in[0], "compute");
    Variant_SetInt(&in[1], 21);
    Variant_SetUtf8(&in[2], "hey");
    _tagDISPPARAMS params{3, in};
    _tagVARIANT out[4];
    Variant_SetLong(&out[0], 0);
    Variant_SetUtf8(&out[1], nullptr);
    Variant_SetBytes(&out[2], nullptr, 0);
    Variant_SetDouble(&out[3], 9);  // beyond the results: absent
    _tagDISPPARAMS results{4, out};
    ASSERT_EQ(host.ExecuteLua(&params, &results), 1);
    EXPECT_EQ(out[0].llVal, 42);
    EXPECT_STREQ(out[1].szVal, "hey!");
    EXPECT_EQ(std::string(static_cast<char*>(out[2].byref), out[2].length), "raw");
    EXPECT_EQ(out[3].dblVal, 0);
    Mem_Free(out[1].szVal);
    Mem_Free(out[2].byref);
    EXPECT_EQ(lua_gettop(host.GetState()), 0);

    // A yield, an error, a name that is not UTF-8 text, a result of the wrong kind.
    Variant_SetUtf8(&in[0], "pause");
    EXPECT_EQ(host.ExecuteLua(&params, &results), 0);
    Variant_SetUtf8(&in[0], "fails");
    EXPECT_EQ(host.ExecuteLua(&params, &results), 0);
    Variant_SetInt(&in[0], 1);
    EXPECT_EQ(host.ExecuteLua(&params, &results), 0);
    Variant_SetUtf8(&in[0], "compute");
    Variant_SetUtf8(&out[0], nullptr);
    Variant_SetDouble(&out[1], 0);  // "hey!" is no number
    EXPECT_EQ(host.ExecuteLua(&params, &results), 0);
    EXPECT_EQ(lua_gettop(host.GetState()), 0);
}

// A stand-in for the engine's "Vestrel_CommObserver" class.
CBaseSprite* g_bound = nullptr;
// g_bound records the object handed to BindSprite, and g_handle's address serves as the
// component's object handle.
int g_handle = 0;

int BindSprite(void*, _tagDISPPARAMS* params, _tagVARIANT*) {
    g_bound = static_cast<CBaseSprite*>(Params_GetObject(params, 0));
    return 1;
}
// The table ends with a null entry, and 2 is passed as its size to the MethodTable helpers.
const ComponentMethod kObserverMethods[] = {{u"BindSprite", BindSprite, nullptr},
                                            {nullptr, nullptr, nullptr}};

// Without the class registered, no observer is made. Once it is registered, creating the observer
// calls BindSprite with the page's element, and the object is findable by class name until the
// host goes.
TEST_F(ScriptVariant, ThePageObserverIsBoundToThePage) {
    ASSERT_EQ(Component_Init(), 1);
    {
        CScript withoutClass(Element(3));
        withoutClass.CreatePluginObserver();
        EXPECT_EQ(withoutClass.GetPluginObserver(), nullptr);
    }
    ASSERT_EQ(Component_Register(
                  u"Vestrel_CommObserver", [](const WChar*) -> void* { return &g_handle; },
                  [](void*) { return 1; },
                  [](void* h, const WChar* names, int64_t count, int64_t* ids) {
                      return MethodTable_GetIDsOfNames(kObserverMethods, 2, h, names, count, ids);
                  },
                  nullptr,
                  [](void* h, int64_t id, _tagDISPPARAMS* p, _tagVARIANT* r) {
                      return MethodTable_Invoke(kObserverMethods, 2, h, id, p, r);
                  },
                  nullptr, 0, nullptr, nullptr),
              1);
    {
        CScript page(Element(4));
        EXPECT_EQ(page.GetPluginObserver(), nullptr);
        EXPECT_EQ(page.CreatePluginObserver(), 1);
        EXPECT_NE(page.GetPluginObserver(), nullptr);
        EXPECT_EQ(g_bound, Element(4));
        EXPECT_EQ(Component_FindObject(u"Vestrel_CommObserver", nullptr), page.GetPluginObserver());
    }
    // The observer's object goes with the host.
    EXPECT_EQ(Component_FindObject(u"Vestrel_CommObserver", nullptr), nullptr);
    Component_Shutdown();
}

}  // namespace
