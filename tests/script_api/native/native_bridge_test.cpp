// The native callback registry and LuaToJavaExec on the headless shell's
// service dispatcher: registrations by name, deliveries at the next frame,
// kept and one-shot entries, closed pages, and a callback that replaces its
// own registration while it is being delivered to.
#include "script_api/native/native_callbacks.h"
#include "script_api/system/shell_library_fixture.h"
#include "shell/bridge/plugin_exec.h"

namespace {

using librarytest::ShellLibraryTest;

// Each test appends this recorder to its own code, so gotText() lists delivered texts in arrival
// order joined by "|", or "" when nothing arrived.
constexpr const char* kRecorder = R"(
    got = {}
    function onAnswer(text) got[#got + 1] = text end
    function gotText() return table.concat(got, "|") end
)";

TEST_F(ShellLibraryTest, NamesDifferingInCaseShareOneEntry) {
    CScript* page = NewHost();
    ASSERT_EQ(Run(page, std::string(kRecorder) + R"(
        function OnAnswer(text) got[#got + 1] = "upper:" .. text end
        LuaToJavaExec("Umpush", "setListen", "", 0, "onanswer")
        LuaToJavaExec("Umpush", "setListen", "", 0, "OnAnswer")
    )"),
              "");
    EXPECT_EQ(NativeCbCount(), 1);
    NativeCallback* entry = NativeCbFind("ONANSWER");
    ASSERT_NE(entry, nullptr);
    // The single entry keeps the name of the later registration, so that registration replaced the
    // earlier one rather than adding a second.
    EXPECT_STREQ(entry->name, "OnAnswer");
    // A third spelling of the name still reaches the entry, and the "upper:" prefix in the result
    // shows the entry called OnAnswer, not onAnswer.
    NativeCbNotify("onAnswer", "x");
    EXPECT_EQ(Eval(page, "gotText()"), "upper:x");
}

TEST_F(ShellLibraryTest, KeepZeroDeliversOnceKeepOneWhileThePageLives) {
    CScript* page = NewHost();
    ASSERT_EQ(Run(page, std::string(kRecorder) + R"(
        function kept(text) got[#got + 1] = "kept:" .. text end
        LuaToJavaExec("Util", "setDateOrTimeListen", "", 0, "onAnswer")
        LuaToJavaExec("Umpush", "setListen", "", 0, "kept", 1)
    )"),
              "");
    // setDateOrTimeListen gets no sixth argument and setListen gets 1, so only "kept" survives its
    // deliveries: "1", then nothing for "2", then "kept:a" and "kept:b".
    NativeCbNotify("onAnswer", "1");
    NativeCbNotify("onAnswer", "2");  // gone after its first delivery
    NativeCbNotify("kept", "a");
    NativeCbNotify("kept", "b");
    // A name with no entry is ignored and adds nothing to got.
    NativeCbNotify("nobody", "c");
    EXPECT_EQ(Eval(page, "gotText()"), "1|kept:a|kept:b");
    // Only the kept entry is left; the one-shot entry was removed by its first delivery.
    EXPECT_EQ(NativeCbCount(), 1);
    DestroyHost(page);
    NativeCbNotify("kept", "after close");  // removes the entry, calls nothing
    EXPECT_EQ(NativeCbCount(), 0);
}

// A kept entry whose page closed must not reach a later page that defines a function of the same
// name.
TEST_F(ShellLibraryTest, AClosedPageNeverGetsAnotherPagesAnswer) {
    CScript* page = NewHost();
    ASSERT_EQ(Run(page, std::string(kRecorder) +
                            "LuaToJavaExec('Util', 'setDateOrTimeListen', '', 0, 'onAnswer', 1)"),
              "");
    DestroyHost(page);
    CScript* next = NewHost();  // may sit where the closed state was
    ASSERT_EQ(Run(next, kRecorder), "");
    NativeCbNotify("onAnswer", "late");
    EXPECT_EQ(Eval(next, "#got"), "0");
    // The late delivery drops the closed page's entry instead of moving it to the new host.
    EXPECT_EQ(NativeCbCount(), 0);
}

// "again" starts one-shot and registers itself again with an explicit 0 during delivery, so its
// second notify still finds an entry.
TEST_F(ShellLibraryTest, ACallbackMayReplaceOrRemoveItsOwnRegistration) {
    CScript* page = NewHost();
    ASSERT_EQ(Run(page, std::string(kRecorder) + R"(
        function again(text)
          got[#got + 1] = text
          LuaToJavaExec("Umpush", "setListen", "", 0, "again", 0)
        end
        function error_cb(text) got[#got + 1] = text error("boom") end
        LuaToJavaExec("Umpush", "setListen", "", 0, "again")
        LuaToJavaExec("Umpush", "setListen", "", 0, "error_cb", 1)
    )"),
              "");
    NativeCbNotify("again", "1");
    NativeCbNotify("again", "2");      // the registration made during delivery
    NativeCbNotify("error_cb", "e1");  // a failing callback keeps a kept entry
    NativeCbNotify("error_cb", "e2");
    EXPECT_EQ(Eval(page, "gotText()"), "1|2|e1|e2");
    // Two entries remain: "again" from its re-registration inside the second delivery, and the
    // kept "error_cb", which survived the error its function raised.
    EXPECT_EQ(NativeCbCount(), 2);
    // Frees every entry, kept or not.
    NativeCbFreeAll();
    EXPECT_EQ(NativeCbCount(), 0);
}

// With only three arguments LuaToJavaExec answers at once with a value: a string for
// getStorageSize and "" for an unknown action or for Upay.
TEST_F(ShellLibraryTest, ThreeArgumentsRegisterNothing) {
    CScript* page = NewHost();
    EXPECT_EQ(Run(page, R"(
        check{
          {"storage", function() return type(LuaToJavaExec("Util", "getStorageSize", "[0]")) end, {"string"}},
          {"unknown", function() return LuaToJavaExec("Util", "noSuchAction", "") end, {""}},
          {"upay", function() return LuaToJavaExec("Upay", "pay", "['1']") end, {""}},
        }
    )"),
              "");
    EXPECT_EQ(NativeCbCount(), 0);
}

TEST_F(ShellLibraryTest, LateAnswersComeAtTheNextFrame) {
    CScript* page = NewHost();
    // The picker waits for its user, as in a scripted headless run.
    DatePicker_HoldForScript(true);
    // No answer may arrive inside the chunk; every one is queued for the next frame.
    ASSERT_EQ(Run(page, std::string(kRecorder) + R"(
        function onPush(text) got[#got + 1] = "push:" .. text end
        function a_purchase_listener_longer_than_23(text) got[#got + 1] = "buy:" .. text end
        LuaToJavaExec("Util", "setDateOrTimeListen", "", 0, "onAnswer", 1)
        LuaToJavaExec("Util", "getDate", "", 0, "unused")
        LuaToJavaExec("Umpush", "setListen", "", 0, "onPush", 1)
        LuaToJavaExec("Umpush", "setPushEnable", "[0]", 0, "unused2")
        LuaToJavaExec("iap", "purchase", "['com.x.item1']", 0, "a_purchase_listener_longer_than_23", 1)
        expect("not inside the call", #got, 0)
    )"),
              "");
    // The user confirms the day after the other answers were posted.
    EXPECT_TRUE(DatePicker_Answer(0, true, "2024-02-29"));
    // The date answer is posted only after the hold is lifted, so it lands behind the push and
    // purchase answers even though its listener was set first.
    DatePicker_HoldForScript(false);
    NextFrame();
    // The answers reach onPush and the long purchase listener under its full name, not the
    // "unused" names given with getDate and setPushEnable.
    EXPECT_EQ(Eval(page, "gotText()"),
              "push:{\"message\":\"UnregisterCallback;0;0;0;0\"}|"
              "buy:{\"requestState\":\"failed\",\"err\":\"IAP Disabled\"}|"
              "{\"status\":\"1\",\"message\":\"2024-02-29\"}");
}

}  // namespace
