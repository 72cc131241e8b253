/*
 * Checks how the script host calls a page's Lua handlers: how each calling form turns the
 * handler's return into an int, how arguments arrive in Lua, and how touch and contact records
 * become tables. The fixture defines a set of global Lua functions once per test and calls them
 * through the host's CallFunction_ forms. Most tests read results back through Eval, and the
 * argument tests do so through record and seenText. Later tests add a shared per-frame time
 * budget, host lookup from a Lua state, and calls refused for lack of room in the page's memory,
 * whose notes are gathered in g_notes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/script/lua_port.h"
#include "engine/script/script.h"
#include "engine/script/script_fakes.h"
#include "engine/script/script_limits.h"
#include "graphics/core/app_ledger.h"
#include "platform/component/variant.h"
#include "platform/base/host_notes.h"
#include "platform/base/mem.h"
#include "platform/containers/touch_set.h"
#include "support/fake_clock.h"

using scriptfake::Element;
using scriptfake::TheWorld;

namespace {

class ScriptCall : public scriptfake::HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        ASSERT_NE(host.GetState(), nullptr);
        // record saves select('#', ...) as n so that trailing nil arguments still count, and
        // seenText runs tostring over indices 1..n, so a nil argument would appear as "nil" in the
        // joined text.
        ASSERT_EQ(Eval(host,
                       "function nothing() end\n"
                       "function zero() return 0 end\n"
                       "function twelve() return '12' end\n"
                       "function yes() return true end\n"
                       "function fraction() return 7.9 end\n"
                       "function negative() return -3.7 end\n"
                       "function huge() return 1e20 end\n"
                       "function text() return 'twelve' end\n"
                       "function fails() error('boom') end\n"
                       "function record(...) seen = {n = select('#', ...), ...} return 12 end\n"
                       "function seenText()\n"
                       "  local out = {}\n"
                       "  for i = 1, seen.n do out[i] = tostring(seen[i]) end\n"
                       "  return table.concat(out, ',')\n"
                       "end"),
                  "nil");
    }

    std::string Seen() { return Eval(host, "return seenText()"); }

    // The fixture's page host, bound to Element(0); the later host-lookup test expects Element(0)
    // back as its page sprite.
    CScript host{Element(0)};
};

// The table pins the Sprite form's result rule: no value gives 1, a numeric string converts ("12"
// gives 12), fractions truncate toward zero (7.9 gives 7, -3.7 gives -3), 1e20 clamps to
// 2147483647, other text or true gives 1, and an error or a missing function gives 0.
TEST_F(ScriptCall, HandlerResultRule) {
    struct Case {
        const char* function;
        int result;
    } cases[] = {{"nothing", 1},  {"zero", 0},      {"twelve", 12},       {"yes", 1},
                 {"fraction", 7}, {"negative", -3}, {"huge", 2147483647}, {"text", 1},
                 {"fails", 0},    {"missing", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(host.CallFunction_Sprite(c.function, Element(1)), c.result) << c.function;
}

TEST_F(ScriptCall, EachFormAnswersItsOwnValues) {
    TouchSet* touches = TouchSet_Create(5, 1);
    TouchSet_SetPoint(touches, 0, 3, 10, 20);
    ContactRecord contact{u"Ann", u"123", nullptr};
    // The forms do not agree: Timer, SpriteIntInt and SpriteIntInt2 answer 1 rather than the
    // handler's 12; IntBool, SpriteBool and IntString answer -1 on failure; and Contacts,
    // StringString, StringInt3 and Stub answer 1 either way.
    struct Form {
        const char* name;
        std::function<int(const char*)> call;
        int success;  // calling "twelve"
        int error;    // calling "fails"
    } forms[] = {
        {"SpritePoint", [&](const char* f) { return host.CallFunction_SpritePoint(f, Element(1), 1, 2); }, 12, 0},
        {"SpriteTwoPoints", [&](const char* f) { return host.CallFunction_SpriteTwoPoints(f, Element(1), 1, 2, 3, 4); }, 12, 0},
        {"Touch", [&](const char* f) { return host.CallFunction_Touch(f, Element(1), touches); }, 12, 0},
        {"SpriteIntInt", [&](const char* f) { return host.CallFunction_SpriteIntInt(f, Element(1), 1, 2); }, 1, 0},
        {"SpriteIntInt2", [&](const char* f) { return host.CallFunction_SpriteIntInt2(f, Element(1), 1, 2); }, 1, 0},
        {"Timer", [&](const char* f) { return host.CallFunction_Timer(f, 9); }, 1, 0},
        {"Sprite", [&](const char* f) { return host.CallFunction_Sprite(f, Element(1)); }, 12, 0},
        {"SpriteInt", [&](const char* f) { return host.CallFunction_SpriteInt(f, Element(1), 4); }, 12, 0},
        {"Int3", [&](const char* f) { return host.CallFunction_Int3(f, 1, 2, 3); }, 12, 0},
        {"IntBool", [&](const char* f) { return host.CallFunction_IntBool(f, 1, true); }, 12, -1},
        {"SpriteBool", [&](const char* f) { return host.CallFunction_SpriteBool(f, Element(1), true); }, 12, -1},
        {"IntString", [&](const char* f) { return host.CallFunction_IntString(f, 1, "tap"); }, 12, -1},
        {"SpriteStrings", [&](const char* f) { return host.CallFunction_SpriteStrings(f, Element(1), "a", "b"); }, 12, 0},
        {"ItemLoaded", [&](const char* f) { return host.CallFunction_ItemLoaded(f, Element(1), Element(2), 0); }, 12, 1},
        {"Contacts", [&](const char* f) { return host.CallFunction_Contacts(f, 0, &contact); }, 1, 1},
        {"StringString", [&](const char* f) { return host.CallFunction_StringString(f, "a", "b"); }, 1, 1},
        {"StringInt3", [&](const char* f) { return host.CallFunction_StringInt3(f, "a", 1, 2, 3); }, 1, 1},
        {"Stub", [&](const char* f) { return host.CallFunction_Stub(f); }, 1, 1},
    };
    // Each form is called three times: with a handler that returns a value, with one that raises
    // an error, and with a name that is not defined.
    for (const Form& form : forms) {
        EXPECT_EQ(form.call("twelve"), form.success) << form.name;
        EXPECT_EQ(form.call("fails"), form.error) << form.name;
        EXPECT_EQ(form.call("missing"), form.error) << form.name;
    }
    // Handler errors are dropped, never reported.
    EXPECT_TRUE(TheWorld().reports.empty());
    // The touch set is released with Mem_Free after the loop, because every Touch call used it.
    Mem_Free(touches);
}

TEST_F(ScriptCall, ArgumentsArriveAsHandlesNumbersTextsAndBooleans) {
    // The element pointer is passed to Lua as a number. It is formatted with %.14g so that it
    // matches the text tostring gives for it in seenText.
    double handle = static_cast<double>(reinterpret_cast<uintptr_t>(Element(1)));
    char handleText[64];
    snprintf(handleText, sizeof handleText, "%.14g", handle);
    std::string h = handleText;

    // With scale 2, the point (7, -7) becomes 3.5 and -3.5, which truncate to 3 and -3.
    TheWorld().scale = 2.0;
    host.CallFunction_SpritePoint("record", Element(1), 7, -7);
    EXPECT_EQ(Seen(), h + ",3,-3");  // page units, truncated toward zero
    TheWorld().convertPoints = true;
    host.CallFunction_SpriteTwoPoints("record", Element(1), 1, 2, 3, 4);
    EXPECT_EQ(Seen(), h + ",1001,2002,1003,2004");
    host.CallFunction_IntBool("record", 5, false);
    EXPECT_EQ(Seen(), "5,false");
    host.CallFunction_SpriteBool("record", Element(1), true);
    EXPECT_EQ(Seen(), h + ",true");
    // A null text arrives as an empty string rather than nil, so the joined result is "5," and not
    // "5,nil".
    host.CallFunction_IntString("record", 5, nullptr);
    EXPECT_EQ(Seen(), "5,");
    host.CallFunction_SpriteStrings("record", Element(1), "name", "value");
    EXPECT_EQ(Seen(), h + ",name,value");
    // 2^40 = 1099511627776 comes back exact, so the 64-bit timer id is not cut to 32 bits.
    host.CallFunction_Timer("record", int64_t{1} << 40);
    EXPECT_EQ(Seen(), "1099511627776");
    host.CallFunction_StringInt3("record", "t", 1, 2, 3);
    EXPECT_EQ(Seen(), "t,1,2,3");
}

// Traced values: type 7, id 4 (taken from reserved), two points, and the points (10,20) and
// (31,41) divided by scale 2 and truncated to (5,10) and (15,20).
TEST_F(ScriptCall, TouchTableHoldsEveryPointInPageUnits) {
    TheWorld().scale = 2.0;
    TouchSet* touches = TouchSet_Create(7, 2);
    touches->reserved = 4;
    TouchSet_SetPoint(touches, 0, 1, 10, 20);
    TouchSet_SetPoint(touches, 1, 2, 31, 41);
    ASSERT_EQ(Eval(host,
                   "function touch(e, t)\n"
                   "  local p = t.points\n"
                   "  got = table.concat({t.type, t.id, #p, p[1].id, p[1].x, p[1].y,\n"
                   "                      p[2].id, p[2].x, p[2].y}, ',')\n"
                   "  return 3\n"
                   "end"),
              "nil");
    EXPECT_EQ(host.CallFunction_Touch("touch", Element(1), touches), 3);
    EXPECT_EQ(Eval(host, "return got"), "7,4,2,1,5,10,2,15,20");
    // No points: nothing is called.
    touches->count = 0;
    EXPECT_EQ(host.CallFunction_Touch("touch", Element(1), touches), 0);
    EXPECT_EQ(host.CallFunction_Touch("touch", Element(1), nullptr), 0);
    Mem_Free(touches);
}

TEST_F(ScriptCall, ContactTableStartsAtZeroWithCutTexts) {
    // 200 characters of 3 UTF-8 bytes each make 600 bytes, which the name is cut to 126 bytes.
    std::u16string longName(200, u'\u4E2D');  // three bytes each in UTF-8
    ContactRecord second{u"Bob", u"456", nullptr};
    ContactRecord first{longName.c_str(), u"123", &second};
    ASSERT_EQ(Eval(host,
                   "function picked(ok, list)\n"
                   "  if not list then got = ok .. ',nil' return end\n"
                   "  got = table.concat({ok, #list[0].name, list[0].tel, list[1].name,\n"
                   "                      list[1].tel, tostring(list[2])}, ',')\n"
                   "end"),
              "nil");
    // The list is indexed from 0, and index 2 is nil after the two records. A status of 0 reaches
    // the handler as ok 1.
    EXPECT_EQ(host.CallFunction_Contacts("picked", 0, &first), 1);
    EXPECT_EQ(Eval(host, "return got"), "1,126,123,Bob,456,nil");  // 42 whole characters
    EXPECT_EQ(host.CallFunction_Contacts("picked", 1, &first), 1);
    // A nonzero status gives ok 0 and no list, and a null record list also gives no list. The call
    // answers 1 in every case.
    EXPECT_EQ(Eval(host, "return got"), "0,nil");
    EXPECT_EQ(host.CallFunction_Contacts("picked", 0, nullptr), 1);
    EXPECT_EQ(Eval(host, "return got"), "1,nil");
}

TEST_F(ScriptCall, EveryCallLeavesTheStackAsItFoundIt) {
    lua_State* L = host.GetState();
    ASSERT_EQ(lua_gettop(L), 0);
    const char* result = nullptr;
    // 100000 calls cycle through success, error, a missing name, a handler that returns nothing,
    // and a zero return. Each must leave the stack empty, so a single leaked slot shows up at once
    // and would otherwise pile up over many calls.
    for (int i = 0; i < 100000; ++i) {
        switch (i % 5) {
            case 0: host.CallFunction_Sprite("twelve", Element(1)); break;
            case 1: host.CallFunction_Sprite("fails", Element(1)); break;
            case 2: host.CallFunction_IntString("missing", i, "x"); break;
            case 3: host.CallFunction_Timer("nothing", i); break;
            case 4: host.CallFunction_SpritePoint("zero", Element(1), i, i); break;
        }
        ASSERT_EQ(lua_gettop(L), 0) << i;
    }
    // Loading scripts, including one that fails, and setting query globals must also leave the
    // stack empty.
    host.LoadScript("return 5", &result);
    host.LoadScript("error('x')", &result);
    char query[] = "a=1&b";
    host.SetQueryGlobals(query);
    EXPECT_EQ(lua_gettop(L), 0);
}

// Handlers, answers and page chunks of every page share the frame's budget:
// once one of them has spent it, the others run no page code until the next
// frame, and the error of a cut chunk is reported as any other. Making a
// page's state needs no budget.
TEST_F(ScriptCall, HandlersOfEveryPageShareTheFramesBudget) {
    testsupport::FakeClock clock;
    // With 1 ms per clock read and a 50 ms limit, spin is cut after about fifty reads, and that
    // spends the frame for every host.
    clock.stepPerRead(1000);  // every look at the clock finds 1 ms gone
    ScriptLimits limits;
    limits.callTimeMs = 50;
    ScriptLimits_Set(limits);
    // A chunk as pages hand it over: its length, then its text.
    const std::string text = "marked = 1";
    // The chunk is a native-order int32 length followed by the text, which makes 4 + 10 = 14 bytes
    // here.
    std::string chunk(sizeof(int32_t), '\0');
    const int32_t length = static_cast<int32_t>(text.size());
    std::memcpy(&chunk[0], &length, sizeof length);
    chunk += text;

    ASSERT_EQ(Eval(host, "function spin() while true do end end"), "nil");
    EXPECT_EQ(host.CallFunction_String("spin", "x"), 0);
    CScript other{Element(2)};
    ASSERT_NE(other.GetState(), nullptr);
    // other is a different page, yet its chunk is refused in the spent frame; the test then
    // expects the last report to carry the time-out text.
    EXPECT_EQ(other.RunBuffer(chunk.data(), "chunk", 0), 0);
    ASSERT_FALSE(TheWorld().reports.empty());
    EXPECT_NE(TheWorld().reports.back().find("script call ran out of time (50 ms)"),
              std::string::npos)
        << TheWorld().reports.back();
    // record is refused too, so seen stays nil; the check after BeginFrame confirms that it never
    // ran.
    EXPECT_EQ(host.CallFunction_Sprite("record", Element(1)), 0);
    // Only a new frame restores the budget; after it the same chunk and handler run and answer 1
    // and 12.
    LuaPort_BeginFrame();
    EXPECT_EQ(Eval(host, "return tostring(seen == nil)"), "true");
    EXPECT_EQ(Eval(other, "return tostring(marked == nil)"), "true");
    EXPECT_EQ(other.RunBuffer(chunk.data(), "chunk", 0), 1);
    EXPECT_EQ(Eval(other, "return marked"), "1");
    EXPECT_EQ(host.CallFunction_Sprite("record", Element(1)), 12);
    ScriptLimits_Set(ScriptLimits{});
}

TEST_F(ScriptCall, HostsAreFoundByTheirMainStateOnly) {
    lua_State* L = host.GetState();
    EXPECT_EQ(CScript::FromState(L), &host);
    EXPECT_EQ(CScript::GetPageSprite(L), Element(0));
    // A coroutine thread shares the main state's globals but is not found as a host, so a handler
    // running in a thread cannot find its page this way.
    lua_State* co = lua_newthread(L);
    EXPECT_EQ(CScript::FromState(co), nullptr);
    EXPECT_EQ(CScript::GetPageSprite(co), nullptr);
    lua_pop(L, 1);
    EXPECT_EQ(CScript::FromState(nullptr), nullptr);
    {
        // A host made with no element is still found from its state, and its page sprite is null.
        // Once it is destroyed, the outer host's lookup still works.
        CScript engineHost(nullptr);
        EXPECT_EQ(CScript::FromState(engineHost.GetState()), &engineHost);
        EXPECT_EQ(CScript::GetPageSprite(engineHost.GetState()), nullptr);
    }
    EXPECT_EQ(CScript::FromState(L), &host);
}

}  // namespace

namespace {

// The watch lambdas capture nothing, so notes are collected here at namespace scope.
std::vector<std::string> g_notes;

}  // namespace

// A handler whose call the page's memory has no room for (not even the call
// itself) answers the call's failure, and the host is told once; a timer's
// call that cannot be made is left to its caller, which keeps it.
TEST_F(ScriptCall, ACallThatCannotBeMadeIsToldToTheHostOnce) {
    // Notes from earlier tests are forgotten and the previous watch is saved, so that it can be
    // restored before the count is checked.
    g_notes.clear();
    HostNotes_Forget();
    HostNoteWatch outer = HostNotes_SetWatch([](const char* text) { g_notes.push_back(text); });
    // A page of an application of its own: no other state's garbage makes
    // room for it.
    AppLedger_SetCurrent("calls-full");
    CScript page{Element(2)};
    ASSERT_EQ(Eval(page, "function twelve() return 12 end function nothing() end"), "nil");
    const int32_t app = AppLedger_Current();
    // Held at the ceiling from outside, topped up before each call: the
    // collection of the page's garbage after a refused call brings no room.
    uint64_t held = 0;
    // hold fills the app's ledger up to the state memory ceiling and adds the filled amount to
    // held, so the whole amount can be returned at the end. If the ledger is already at or above
    // the ceiling, it adds nothing.
    auto hold = [&] {
        AppLedger_SettleAhead(app);
        const uint64_t ceiling = ScriptLimits_Get().stateMemoryBytes;
        const uint64_t bytes = AppLedger_Bytes(app);
        if (bytes >= ceiling) return;
        AppLedger_AddBytes(app, static_cast<int64_t>(ceiling - bytes));
        held += ceiling - bytes;
    };
    hold();
    // Both refused calls answer 0, but only one note is expected, because the host is told once.
    EXPECT_EQ(page.CallFunction_Sprite("twelve", Element(1)), 0);
    hold();
    EXPECT_EQ(page.CallFunction_Sprite("twelve", Element(1)), 0);
    hold();
    bool unmade = false;
    // The timer form reports through unmade instead of a note, which leaves it to the caller to
    // keep the timer.
    EXPECT_EQ(page.CallFunction_Timer("nothing", 1, &unmade), 0);
    EXPECT_TRUE(unmade);
    // The held bytes are returned before the watch is restored and before the calls that need room
    // are made.
    AppLedger_AddBytes(app, -static_cast<int64_t>(held));
    HostNotes_SetWatch(outer);
    ASSERT_EQ(g_notes.size(), 1u);
    EXPECT_NE(g_notes[0].find("the call of twelve could not be made"), std::string::npos) << g_notes[0];
    // With room the same calls are made.
    EXPECT_EQ(page.CallFunction_Timer("nothing", 1, &unmade), 1);
    EXPECT_FALSE(unmade);
    EXPECT_EQ(page.CallFunction_Sprite("twelve", Element(1)), 12);
    HostNotes_Forget();
    AppLedger_SetCurrent(nullptr);
}

// A text argument is copied into the page as the call is made; when the
// page's memory refuses that copy the call was not made either, as when it
// refuses the call itself: the host is told once, and with room the same
// call is made. Before, such a call was dropped with nothing told.
TEST_F(ScriptCall, ACallWhoseTextArgumentCannotBeCopiedIsToldAsNotMade) {
    g_notes.clear();
    HostNotes_Forget();
    HostNoteWatch outer = HostNotes_SetWatch([](const char* text) { g_notes.push_back(text); });
    AppLedger_SetCurrent("text-arguments-full");
    CScript page{Element(2)};
    ASSERT_EQ(Eval(page, "function echo(element, text) got = text return #text end"), "nil");
    const int32_t app = AppLedger_Current();
    const std::u16string text(4096, u'w');
    auto call = [&] {
        // The variant is built anew on each call, so the second call copies the same
        // 4096-character text.
        _tagVARIANT argument{};
        Variant_SetWStr(&argument, text.c_str());
        _tagDISPPARAMS params{1, &argument};
        return page.CallFunction_Params("echo", Element(1), &params);
    };
    AppLedger_SettleAhead(app);
    const uint64_t ceiling = ScriptLimits_Get().stateMemoryBytes;
    // Room for the call and its element, not for the text's 4 KB.
    constexpr uint64_t kRoom = 1024;
    // The min keeps the subtraction from wrapping. For example, with a ceiling of 1,000,000 and
    // 200,000 bytes in use, 798,976 bytes are held and 1024 bytes of room remain. If the bytes in
    // use plus 1024 already reach the ceiling, nothing is held.
    const uint64_t held = ceiling - std::min(ceiling, AppLedger_Bytes(app) + kRoom);
    AppLedger_AddBytes(app, static_cast<int64_t>(held));
    EXPECT_EQ(call(), 0);
    AppLedger_AddBytes(app, -static_cast<int64_t>(held));
    HostNotes_SetWatch(outer);
    ASSERT_EQ(g_notes.size(), 1u);
    EXPECT_NE(g_notes[0].find("the call of echo could not be made"), std::string::npos) << g_notes[0];
    // 4096 ASCII 'w' characters are 4096 bytes in UTF-8, so #text answers 4096 once there is room.
    EXPECT_EQ(call(), 4096);
    HostNotes_Forget();
    AppLedger_SetCurrent(nullptr);
}
