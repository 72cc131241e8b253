// Handler calls that need no answer and arrive once the frame's page code
// has spent its budget wait for the next frame with budget, in the order
// they came, with their arguments as they were; a page that goes takes its
// waiting calls with it, and each application has a bound of them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/script/lua_port.h"
#include "engine/script/script.h"
#include "engine/script/script_fakes.h"
#include "engine/script/script_limits.h"
#include "graphics/core/app_ledger.h"
#include "platform/base/host_notes.h"
#include "platform/component/variant.h"
#include "support/fake_clock.h"

using scriptfake::Element;

namespace {

// The lists lent to handlers, and whether each was taken back.
struct Lent {
    const _tagDISPPARAMS* list;
    bool retired;
};
std::vector<Lent> g_lent;
std::vector<std::string> g_notes;

class ScriptDeferred : public scriptfake::HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        clock_.stepPerRead(1000);  // every look at the clock finds 1 ms gone
        ScriptLimits limits;
        limits.callTimeMs = 50;
        ScriptLimits_Set(limits);
        g_lent.clear();
        g_notes.clear();
        ScriptListWatch watch{[](const _tagDISPPARAMS* list) { g_lent.push_back({list, false}); },
                              [](const _tagDISPPARAMS* list) {
                                  for (Lent& l : g_lent)
                                      if (l.list == list) l.retired = true;
                              }};
        ScriptHost_SetListWatch(&watch);
        HostNotes_Forget();
        previousWatch_ = HostNotes_SetWatch([](const char* text) { g_notes.push_back(text); });
        LuaPort_BeginFrame();
    }
    void TearDown() override {
        HostNotes_SetWatch(previousWatch_);
        ScriptHost_SetListWatch(nullptr);
        ScriptLimits_Set(ScriptLimits{});
        LuaPort_BeginFrame();
        HostTest::TearDown();
    }
    static void Define(CScript& host) {
        ASSERT_EQ(Eval(host,
                       "heard = ''\n"
                       "function Seen(m, p)\n"
                       "  if type(p) == 'table' then p = p.networkstatus .. '/' .. p.flag end\n"
                       "  heard = heard .. m .. ':' .. tostring(p) .. ';'\n"
                       "end\n"
                       "function Ended(act, user, flag) heard = heard .. 'ended ' .. user .. ' ' .. tostring(flag) .. ';' end\n"
                       "function Answer(text) heard = heard .. 'answer ' .. text .. ';' end\n"),
                  "nil");
    }
    // Spends the frame: a call that never ends is cut at the budget.
    static void SpendTheFrame(CScript& host) {
        EXPECT_EQ(Eval(host, "while true do end").rfind("ERR:", 0), 0u);
        ASSERT_TRUE(LuaPort_FrameSpent());
    }
    static std::string Heard(CScript& host) {
        LuaPort_BeginFrame();  // so that reading is not cut
        return Eval(host, "local h = heard heard = '' return h");
    }

    testsupport::FakeClock clock_;
    HostNoteWatch previousWatch_ = nullptr;
};

std::string HandleText(const void* p) {
    char text[64];
    snprintf(text, sizeof text, "%.14g", static_cast<double>(reinterpret_cast<uintptr_t>(p)));
    return text;
}

TEST_F(ScriptDeferred, NotificationsOfASpentFrameRunInTheNextInTheirOrder) {
    CScript a(Element(0)), b(Element(1));
    Define(a);
    Define(b);
    SpendTheFrame(a);
    _tagVARIANT values[2];
    Variant_SetInt(&values[0], 3);
    Variant_SetLong(&values[1], 8);
    _tagDISPPARAMS dialnet{2, values};
    _tagVARIANT pipeValues[2];
    Variant_SetInt(&pipeValues[0], 2);
    Variant_SetInt(&pipeValues[1], 77);
    _tagDISPPARAMS pipe{2, pipeValues};
    EXPECT_EQ(a.CallFunction_OnSpriteEvent("Seen", 7, &dialnet), 1);
    EXPECT_EQ(b.CallFunction_OnSpriteEvent("Seen", 8, &pipe), 1);
    _tagVARIANT end[3];
    Variant_SetObject(&end[0], Element(5));
    Variant_SetLong(&end[1], 42);
    Variant_SetBool(&end[2], false);
    _tagDISPPARAMS ended{3, end};
    EXPECT_EQ(a.CallFunction_Variant("Ended", &ended, nullptr), 1);
    EXPECT_EQ(b.CallFunction_String("Answer", "text"), 1);
    // The caller's values change after the calls: what waits is as it was.
    Variant_SetInt(&values[0], 99);
    Variant_SetInt(&pipeValues[1], 99);
    EXPECT_EQ(ScriptHost_DeferredCount(), 4);
    EXPECT_EQ(Heard(a), "");
    EXPECT_EQ(Heard(b), "");

    LuaPort_BeginFrame();
    ScriptHost_RunDeferred();
    EXPECT_EQ(ScriptHost_DeferredCount(), 0);
    EXPECT_EQ(Heard(a), "7:3/8;ended 42 false;");
    // An event's list is a copy, lent while it runs: the one that names it
    // by handle hands the copy's.
    ASSERT_EQ(g_lent.size(), 2u);
    EXPECT_NE(g_lent[0].list, &dialnet);
    EXPECT_NE(g_lent[1].list, &pipe);
    EXPECT_TRUE(g_lent[0].retired);
    EXPECT_TRUE(g_lent[1].retired);
    EXPECT_EQ(Heard(b), "8:" + HandleText(g_lent[1].list) + ";answer text;");
}

TEST_F(ScriptDeferred, CallsThatNeedAnAnswerOrArriveInTimeRunAtOnce) {
    CScript host(Element(0));
    Define(host);
    // With budget left, a notification runs now.
    EXPECT_EQ(host.CallFunction_OnSpriteEvent("Seen", 9, nullptr), 1);
    EXPECT_EQ(ScriptHost_DeferredCount(), 0);
    EXPECT_EQ(Heard(host), "9:0;");
    // A plug-in event whose sender waits for the answer is no notification.
    SpendTheFrame(host);
    PluginEventResult out{0, 0};
    EXPECT_EQ(host.CallFunction_OnPluginEvent("Seen", 0x66, nullptr, &out), 1);
    EXPECT_EQ(ScriptHost_DeferredCount(), 0);
    // One that wants no answer waits, and its sender hears it was not handled yet.
    PluginEventResult notice{0, 0, 1};
    EXPECT_EQ(host.CallFunction_OnPluginEvent("Seen", 0x67, nullptr, &notice), 1);
    EXPECT_EQ(notice.handled, 0);
    EXPECT_EQ(ScriptHost_DeferredCount(), 1);
    LuaPort_BeginFrame();
    ScriptHost_RunDeferred();
    EXPECT_EQ(Heard(host), "103:0;");
}

TEST_F(ScriptDeferred, WhatWaitsForAPageGoesWithIt) {
    CScript stays(Element(0));
    Define(stays);
    {
        CScript leaves(Element(1));
        Define(leaves);
        SpendTheFrame(stays);
        _tagVARIANT value;
        Variant_SetInt(&value, 1);
        _tagDISPPARAMS list{1, &value};
        leaves.CallFunction_OnSpriteEvent("Seen", 8, &list);
        stays.CallFunction_OnSpriteEvent("Seen", 9, nullptr);
        leaves.CallFunction_String("Answer", "gone");
        EXPECT_EQ(ScriptHost_DeferredCount(), 3);
    }
    EXPECT_EQ(ScriptHost_DeferredCount(), 1);
    LuaPort_BeginFrame();
    ScriptHost_RunDeferred();
    EXPECT_EQ(Heard(stays), "9:0;");
    EXPECT_TRUE(g_lent.empty());
}

TEST_F(ScriptDeferred, EachApplicationHasABoundOfWaitingCallsAndPaysForThem) {
    AppLedger_SetCurrent("deferred-b");
    CScript other(Element(1));
    const int32_t b = AppLedger_Current();
    AppLedger_SetCurrent("deferred-a");
    CScript host(Element(0));
    const int32_t a = AppLedger_Current();
    Define(host);
    Define(other);
    SpendTheFrame(host);
    const uint64_t before = AppLedger_Bytes(a) - LuaPort_MemoryInUse(host.GetState());
    for (int64_t i = 0; i < kScriptDeferredPerApp + 10; ++i)
        host.CallFunction_OnSpriteEvent("Seen", 9, nullptr);
    EXPECT_EQ(ScriptHost_DeferredCount(), kScriptDeferredPerApp);
    EXPECT_GT(AppLedger_Bytes(a) - LuaPort_MemoryInUse(host.GetState()), before);
    // The host hears once that calls could not wait.
    ASSERT_EQ(g_notes.size(), 1u);
    EXPECT_NE(g_notes[0].find("could not wait"), std::string::npos) << g_notes[0];
    // Another application's calls still wait.
    other.CallFunction_OnSpriteEvent("Seen", 10, nullptr);
    EXPECT_EQ(ScriptHost_DeferredCount(), kScriptDeferredPerApp + 1);
    // A frame runs what its budget allows; the rest waits for the next ones.
    int frames = 0;
    while (ScriptHost_DeferredCount() > 0 && frames < 1000) {
        LuaPort_BeginFrame();
        ScriptHost_RunDeferred();
        ++frames;
    }
    EXPECT_EQ(ScriptHost_DeferredCount(), 0);
    std::string expected;
    for (int64_t i = 0; i < kScriptDeferredPerApp; ++i) expected += "9:0;";
    EXPECT_EQ(Heard(host), expected);
    EXPECT_EQ(Heard(other), "10:0;");
    EXPECT_EQ(AppLedger_Bytes(a) - LuaPort_MemoryInUse(host.GetState()), before);
    (void)b;
    AppLedger_SetCurrent(nullptr);
}

}  // namespace
