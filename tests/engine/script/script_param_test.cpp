/*
 * Checks how script values and engine variants convert in both directions: ScriptParam_FromStack
 * reads one stack position into a _tagVARIANT by a wanted type, ScriptParam_Push and
 * ScriptParam_PushList push variants back, and ScriptParam_ListFromStack builds a parameter list
 * from a stack range. Each test runs on the fixture's own Lua state, which SetUp fills with six
 * known values. The object test also brings up the component registry and the engine state
 * singleton, and it takes both down again at its end. Blocks that a conversion allocates are
 * handed back to the caller, who releases them with Mem_Free or Params_FreeCopy.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/script/lua_test_util.h"
#include "engine/script/script_param.h"
#include "graphics/core/engine_state.h"
#include "platform/base/mem.h"
#include "platform/component/component.h"
#include "platform/text/str.h"

namespace {

class ScriptParam : public ::testing::Test {
protected:
    void SetUp() override {
        // Stack: 42, "héllo", 2.5, true, nil, "a\0b"; position 9 is absent.
        ASSERT_EQ(luaL_loadstring(L, "return 42, 'h\\195\\169llo', 2.5, true, nil, 'a\\0b'"), 0);
        ASSERT_EQ(lua_pcall(L, 0, LUA_MULTRET, 0), 0);
        ASSERT_EQ(lua_gettop(L), 6);
    }

    luatest::State state;
    // Declared after state, so state is built first and L can be taken from it.
    lua_State* L = state.L;
};

TEST_F(ScriptParam, FromStackConvertsByTheWantedType) {
    struct Case {
        int position;
        int type;
        const char* expected;  // type:value as Describe below writes it
    } cases[] = {
        {1, kVarLong, "1:42"},
        {3, kVarLong, "1:2"},
        {9, kVarLong, "1:0"},
        {1, kVarInt, "2:42"},
        {9, kVarInt, "2:0"},
        {1, kVarObject, "6:42 plain"},
        {5, kVarObject, "6:0"},
        {9, kVarObject, "6:0"},
        {3, kVarDouble, "3:2.5"},
        {1, kVarDouble, "3:42"},
        {9, kVarDouble, "3:0"},
        {4, kVarBool, "9:1"},
        {5, kVarBool, "9:0"},
        {1, kVarBool, "9:1"},
        {9, kVarBool, "9:0"},
        {2, kVarUtf8, "7:h\xC3\xA9llo"},
        {1, kVarUtf8, "7:42"},
        {9, kVarUtf8, "7:"},
        {2, kVarUtf8Owned, "11:h\xC3\xA9llo"},
        {9, kVarUtf8Owned, "11:"},
        {2, kVarWStr, "5:h\xC3\xA9llo"},
        {9, kVarWStr, "5:"},
        {6, kVarBytes, "4:a\\0b/3"},
        {9, kVarBytes, "4:null/0"},
        {1, kVarEmpty, "0:"},
        // Nothing is written for these: the value keeps its marker.
        {1, kVarPair, "99:"},
        {1, kVarNumber, "99:"},
        {1, 42, "99:"},
    };
    for (const Case& c : cases) {
        _tagVARIANT v;
        Variant_Clear(&v);
        // 99 is a marker: if it survives the call, FromStack wrote no type at all.
        v.type = 99;
        // Reads without popping, so the stack stays at six values through every case, as checked
        // after the loop.
        void* made = ScriptParam_FromStack(L, c.position, c.type, &v);
        std::string got = std::to_string(v.type) + ":";
        switch (v.type) {
            case kVarLong: got += std::to_string(v.llVal); break;
            case kVarInt:
            case kVarBool: got += std::to_string(v.intVal); break;
            case kVarObject:
                got += std::to_string(reinterpret_cast<intptr_t>(v.byref));
                if (v.length == kObjectPlainNumber) got += " plain";
                break;
            case kVarDouble: {
                char number[32];
                snprintf(number, sizeof number, "%g", v.dblVal);
                got += number;
                break;
            }
            case kVarUtf8:
            case kVarUtf8Owned: got += v.szVal; break;
            case kVarWStr: {
                char* text = WStr_ToUtf8Dup(v.wszVal);
                got += text;
                Mem_Free(text);
                break;
            }
            case kVarBytes:
                if (!v.byref) {
                    got += "null";
                } else {
                    std::string bytes(static_cast<const char*>(v.byref), v.length);
                    // The embedded zero of "a\0b" is spelled out as \0 so that the whole
                    // three-byte copy shows up in the text.
                    got += bytes.replace(bytes.find('\0'), 1, "\\0");
                }
                got += "/" + std::to_string(v.length);
                break;
        }
        EXPECT_EQ(got, c.expected) << "position " << c.position << " type " << c.type;
        // For these types the returned pointer is the block the variant points at, and the caller
        // frees it. Every other type returns null, and Mem_Free is then called on null.
        bool returnsBlock = c.type == kVarBytes || c.type == kVarWStr || c.type == kVarUtf8 ||
                            c.type == kVarUtf8Owned;
        if (returnsBlock && v.byref) {
            EXPECT_EQ(made, v.byref);
        }
        if (!returnsBlock) {
            EXPECT_EQ(made, nullptr);
        }
        Mem_Free(made);
    }
    EXPECT_EQ(lua_gettop(L), 6);
}

// An object value from a script is a handle only when it names a live
// element or a live component instance of a class a page may hold; any
// other number, whatever it points at, is a plain number: handed back as it
// came, but never given out as an object.
TEST_F(ScriptParam, ObjectsAreHandlesOfLiveElementsAndPageComponents) {
    ASSERT_EQ(Component_Init(), 1);
    auto create = [](const WChar*) -> void* { return Mem_Alloc(1); };
    auto release = [](void* handle) {
        Mem_Free(handle);
        return 1;
    };
    ASSERT_EQ(Component_Register(u"PageThing", create, release, nullptr, nullptr, nullptr, nullptr,
                                 0, nullptr, nullptr),
              1);
    ASSERT_EQ(Component_Register(u"EngineThing", create, release, nullptr, nullptr, nullptr,
                                 nullptr, kMoldEngineOnly, nullptr, nullptr),
              1);
    CToy* page = nullptr;
    CToy* engineOwn = nullptr;
    CToy* released = nullptr;
    ASSERT_EQ(Component_CreateObject(u"PageThing", nullptr, &page), 1);
    ASSERT_EQ(Component_CreateObject(u"EngineThing", nullptr, &engineOwn), 1);
    ASSERT_EQ(Component_CreateObject(u"PageThing", nullptr, &released), 1);
    // Created and then released, so its address once named a valid instance but no longer does.
    Component_ReleaseObject(released);
    CEngineState& engine = *CEngineState::GetInstance();
    int element = 0, gone = 0;
    auto* live = reinterpret_cast<CBaseSprite*>(&element);
    engine.AddLiveSprite(live);
    engine.AddLiveSprite(reinterpret_cast<CBaseSprite*>(&gone));
    // Added and then removed, so the engine state no longer counts this address as live.
    engine.RemoveLiveSprite(reinterpret_cast<CBaseSprite*>(&gone));
    char block[16];
    struct Case {
        const char* name;
        const void* value;
        bool passes;
    } cases[] = {
        {"a live element", live, true},
        {"an element no longer alive", &gone, false},
        {"a page's component instance", page, true},
        {"the engine's own instance", engineOwn, false},
        {"a released instance", released, false},
        {"any other address", block, false},
        {"a small number", reinterpret_cast<const void*>(4096), false},
        {"a negative number", reinterpret_cast<const void*>(intptr_t{-5}), false},
        {"none", nullptr, true},
    };
    for (const Case& c : cases) {
        // The address goes in as a script number, the form a page holds a handle in.
        lua_pushnumber(L, static_cast<lua_Number>(reinterpret_cast<intptr_t>(c.value)));
        _tagVARIANT v;
        Variant_Clear(&v);
        ScriptParam_FromStack(L, lua_gettop(L), kVarObject, &v);
        lua_pop(L, 1);
        _tagDISPPARAMS list{1, &v};
        EXPECT_EQ(v.type, kVarObject) << c.name;
        // Only live elements, page-class instances and null pass as objects. Any other value still
        // comes back unchanged through Params_GetUserValue.
        EXPECT_EQ(Params_GetObject(&list, 0), c.passes ? c.value : nullptr) << c.name;
        EXPECT_EQ(Params_GetUserValue(&list, 0), c.value) << c.name;
        // As it comes back to a script.
        ScriptParam_Push(L, &v);
        // Both sides go through lua_Number, so the pushed value equals the number the script sent
        // in.
        EXPECT_EQ(lua_tonumber(L, -1), static_cast<lua_Number>(reinterpret_cast<intptr_t>(c.value)))
            << c.name;
        lua_pop(L, 1);
    }
    CEngineState::DestroyInstance();
    Component_Shutdown();
}

TEST_F(ScriptParam, BytesAreACopyThatOutlivesTheScriptString) {
    lua_pushstring(L, std::string(100, 'q').c_str());
    _tagVARIANT v;
    // Position 7 is the string pushed just above, on top of SetUp's six values.
    void* made = ScriptParam_FromStack(L, 7, kVarBytes, &v);
    ASSERT_NE(made, nullptr);
    const char* script = lua_tostring(L, 7);
    EXPECT_NE(v.byref, static_cast<const void*>(script));
    lua_settop(L, 0);
    // Emptying the stack and running a full collection leaves the script string free to be
    // reclaimed, so the read below can only succeed from the copy.
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_EQ(std::string(static_cast<const char*>(v.byref), v.length), std::string(100, 'q'));
    // The copy carries a terminating zero after its 100 bytes.
    EXPECT_EQ(static_cast<const char*>(v.byref)[100], 0);
    Mem_Free(made);
}

TEST_F(ScriptParam, AValueThatCannotBeConvertedIsAnArgumentError) {
    lua_register(L, "convert", [](lua_State* L) -> int {
        _tagVARIANT v;
        // The wanted type comes from the script. 3, 7 and 9 are the type numbers the first test
        // sees for double, UTF-8 text and bool.
        ScriptParam_FromStack(L, 1, static_cast<int>(lua_tointeger(L, 2)), &v);
        return 0;
    });
    EXPECT_TRUE(luatest::StartsWith(state.Eval("convert('text', 3)"),
                                    "ERR:t:1: bad argument #1 to 'convert' (number expected, got string)"));
    EXPECT_TRUE(luatest::StartsWith(state.Eval("convert({}, 7)"),
                                    "ERR:t:1: bad argument #1 to 'convert' (string expected, got table)"));
    // A table read as a bool raises no error, and convert returns nothing.
    EXPECT_EQ(state.Eval("convert({}, 9)"), "");
}

TEST_F(ScriptParam, PushGivesEachTypeItsScriptValue) {
    lua_settop(L, 0);
    WChar wide[] = u"w\u00E9";
    char bytes[] = {'x', 0, 'y'};
    _tagVARIANT values[13];
    for (auto& v : values) Variant_Clear(&v);
    Variant_SetLong(&values[1], int64_t{1} << 40);
    Variant_SetInt(&values[2], -5);
    Variant_SetDouble(&values[3], 0.5);
    Variant_SetBytes(&values[4], bytes, 3);
    Variant_SetWStr(&values[5], wide);
    Variant_SetObject(&values[6], reinterpret_cast<void*>(0x1234));
    Variant_SetUtf8(&values[7], "utf");
    Variant_SetPair(&values[8], 3, 4);
    Variant_SetBool(&values[9], true);
    values[10].type = kVarNumber;
    values[10].intVal = 10;
    values[11].type = kVarUtf8Owned;
    values[11].szVal = Str_Dup("owned");
    values[12].type = 12;
    int pushed[13];
    // values[0] stays cleared and pushes nil. Each push returns how many stack slots it filled.
    for (int i = 0; i < 13; ++i) pushed[i] = ScriptParam_Push(L, &values[i]);
    EXPECT_EQ(luatest::Describe(L, 1),
              std::string("nil|1099511627776|-5|0.5|x") + '\0' + "y|w\xC3\xA9|4660|utf|3|4|true|10|owned");
    EXPECT_EQ(pushed[8], 2);
    EXPECT_EQ(pushed[12], 0);
    EXPECT_EQ(pushed[1], 1);
    // Pushing an owned string frees its text and clears the pointer.
    EXPECT_EQ(values[11].szVal, nullptr);  // freed after the push
}

TEST_F(ScriptParam, ListsFromAndBackToTheStack) {
    lua_settop(L, 0);
    ASSERT_EQ(luaL_loadstring(L, "return 'skip', nil, true, 3, 's', 'a\\0b', {}, print"), 0);
    ASSERT_EQ(lua_pcall(L, 0, LUA_MULTRET, 0), 0);
    // Values are taken from the positions after the given one, so 'skip' at position 1 is left out
    // and positions 2 to 8 give seven entries.
    _tagDISPPARAMS* list = ScriptParam_ListFromStack(L, 1);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count, 7);
    // 'a\0b' becomes bytes because of its embedded zero. A table and a function have no variant
    // form and become empty.
    const int types[] = {kVarEmpty, kVarBool, kVarDouble, kVarUtf8, kVarBytes, kVarEmpty, kVarEmpty};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(list->values[i].type, types[i]) << i;
    EXPECT_EQ(list->values[4].length, 3);
    EXPECT_STREQ(list->values[3].szVal, "s");
    EXPECT_EQ(ScriptParam_ListFromStack(L, -1), nullptr);
    // Position 8 is the top, so there is nothing after it to list, and the call answers null.
    EXPECT_EQ(ScriptParam_ListFromStack(L, 8), nullptr);

    lua_settop(L, 0);
    // Pushing starts at entry 1, which skips the leading nil, so six values come back.
    EXPECT_EQ(ScriptParam_PushList(L, list, 1), 6);  // tables and functions come back as nil
    EXPECT_EQ(luatest::Describe(L, 1), std::string("true|3|s|a") + '\0' + "b|nil|nil");
    lua_settop(L, 0);
    // A negative start pushes all seven entries.
    EXPECT_EQ(ScriptParam_PushList(L, list, -3), 7);
    // The list and its copied blocks are released together.
    Params_FreeCopy(list);
}

}  // namespace
