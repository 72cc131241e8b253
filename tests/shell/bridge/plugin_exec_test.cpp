// The shell's native service dispatcher: its action table, the parameter
// forms, the keychain secret kept out of the log, and late answers that wait
// for the next frame.
#include "shell/bridge/plugin_exec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/mem.h"
#include "platform/text/str.h"
#include "script_api/native/native_callbacks.h"
#include "shell/start/main_thread_queue.h"
#include "shell/start/child_process.h"
#include "shell/start/host_state.h"
#include "support/fake_clock.h"
#include "support/shell_home.h"
#include "support/time_zone.h"
#include "support/virtual_display.h"

namespace {

// Every answer a native callback receives, in delivery order, as "name=text". SetUp clears it, so
// each test starts with no answers.
std::vector<std::string> g_delivered;

// Record is the callback of every handler Listen makes. The context is the listener's name, so
// text T delivered to "onPicked" appends "onPicked=T".
void Record(void* context, const char* text) {
    g_delivered.push_back(std::string(static_cast<const char*>(context)) + "=" + text);
}

// Registers a zero-filled handler whose context is the name itself, so answers routed to that name
// reach Record and land in g_delivered.
void Listen(const char* name) {
    auto* handler = static_cast<NativeHandler*>(Mem_Calloc(1, sizeof(NativeHandler)));
    *handler = NativeHandler{const_cast<char*>(name), Record, nullptr};
    NativeCbRegister(Str_Dup(name), handler);
}

class PluginExec : public ::testing::Test {
protected:
    void SetUp() override { g_delivered.clear(); }
    // These run after every test, after its body, so registrations and dispatcher state from one
    // test are not what the next sees.
    void TearDown() override {
        NativeCbFreeAll();
        PluginExec_Reset();
    }
    // The fourth argument is always 0. The callback is empty unless a test names the listener that
    // late answers go to.
    static std::string Exec(const char* service, const char* action, const char* parameters,
                            const char* callback = "") {
        return objC_PluginExec(service, action, parameters, 0, callback);
    }
    // As a member it is built before SetUp and destroyed after TearDown.
    testsupport::ShellHome home_;
};

TEST_F(PluginExec, ImmediateAnswers) {
    // getStorageSize answers at once, with a status of 111 in its JSON.
    EXPECT_NE(Exec("Util", "getStorageSize", "[0]").find("\"status\":111"), std::string::npos);
    // Each of these service and action pairs answers the empty string at once, whatever form its
    // parameters take.
    const struct {
        const char* service;
        const char* action;
        const char* parameters;
    } empty[] = {
        {"Util", "noSuchAction", ""},   {"Upay", "pay", "['1']"},       {"Nobody", "x", ""},
        {"Umeng", "onEvent", "['e']"},  {"Umeng", "unknown", ""},       {"iap", "purchase", "[]"},
        {"Util", "appRecommend", "12"}, {"Umpush", "setTags", "['t']"},
    };
    for (const auto& c : empty) EXPECT_EQ(Exec(c.service, c.action, c.parameters), "") << c.action;
    // The JSON answer carries a message field and spans several lines.
    std::string width = Exec("Util", "getRealScreenWidth", "");
    EXPECT_NE(width.find("\"message\""), std::string::npos);
    EXPECT_NE(width.find('\n'), std::string::npos);  // pretty-printed
}

// appRecommend reads a bare leading number: "123" gives 123, but "['123']" begins with a bracket
// and gives 0. gotoAppStore takes 456 from the first item of "['456','x']".
TEST_F(PluginExec, StorePagesTakeTheLeadingInteger) {
    Exec("Util", "appRecommend", "123");
    EXPECT_EQ(PluginExec_LastStorePage(), 123);
    Exec("Util", "appRecommend", "['123']");
    EXPECT_EQ(PluginExec_LastStorePage(), 0);
    Exec("Util", "gotoAppStore", "['456','x']");
    EXPECT_EQ(PluginExec_LastStorePage(), 456);
}

// Quoted items come back in order, and "[']", whose quote never closes, yields none. SingleValue
// answers the one quoted item, and "" for an unquoted one such as [1].
TEST_F(PluginExec, ParameterForms) {
    EXPECT_EQ(objC_ParseParamList("['a','b','c']"), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(objC_ParseParamList("['a']"), (std::vector<std::string>{"a"}));
    EXPECT_TRUE(objC_ParseParamList("[']").empty());
    EXPECT_EQ(PluginExec_SingleValue("['id']"), "id");
    EXPECT_EQ(PluginExec_SingleValue("[1]"), "");
}

// The secret holds a % sign, so Read must hand it back byte for byte, and captured stdout must
// never contain it.
TEST_F(PluginExec, KeychainRoundTripStaysOutOfTheLog) {
    testing::internal::CaptureStdout();
    std::string written = Exec("KeyChainUtils", "Write", "s3cr%et!");
    std::string read = Exec("KeyChainUtils", "Read", "");
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(written, "true");
    EXPECT_EQ(read, "s3cr%et!");
    EXPECT_EQ(log.find("s3cr%et!"), std::string::npos);
    EXPECT_EQ(Exec("KeyChainUtils", "Delete", ""), "true");
    EXPECT_EQ(Exec("KeyChainUtils", "Read", ""), "");
}

// setListen names the listener. Turning push on with [1] delivers nothing, while turning it off
// with [0] queues an UnregisterCallback message that arrives only when MainQueue_Drain runs.
TEST_F(PluginExec, UnregisterMessageReachesThePushListenerAtTheNextFrame) {
    const char* name = "push_listener_with_a_name_over_23_bytes";
    Listen(name);
    Exec("Umpush", "setListen", "", name);
    Exec("Umpush", "setPushEnable", "[1]");
    Exec("Umpush", "setPushEnable", "[0]");
    EXPECT_TRUE(g_delivered.empty());
    MainQueue_Drain();
    EXPECT_EQ(g_delivered,
              (std::vector<std::string>{std::string(name) +
                                        "={\"message\":\"UnregisterCallback;0;0;0;0\"}"}));
}

// The real pickers on a virtual display, used as a user would: the day
// picker opens on the day shown (the engine clock's) and answers the day
// chosen; the time picker answers a typed time, and on
// cancel or a time it cannot read the time it showed. Without a window the
// picker is cancelled at once.
TEST_F(PluginExec, DesktopPickersAnswerTheUsersChoice) {
    testsupport::ScopedTimeZone zone("UTC0");
    testsupport::FakeClock clock;
    // set takes microseconds: 1905465600 seconds times 1000000.
    clock.set(int64_t{1905465600} * 1000000);  // 2030-05-20 00:00:00
    Listen("onPicked");
    Exec("Util", "setDateOrTimeListen", "", "onPicked");
    // The answer is queued, not delivered, until the drain on the next line.
    Exec("Util", "getDate", "");
    MainQueue_Drain();
    ASSERT_EQ(g_delivered,
              (std::vector<std::string>{"onPicked={\"status\":\"1\",\"message\":\"2030-05-20\"}"}));
    g_delivered.clear();

    testsupport::VirtualDisplay display;
    // Without a display or either tool, the rest is skipped; the windowless answer above has
    // already been checked.
    if (!display.ok() || !ChildProcess_OnPath("zenity") || !ChildProcess_OnPath("xdotool"))
        GTEST_SKIP() << "needs Xvfb, zenity and xdotool: " << display.error();
    Host_SetDesktopWindow(true);
    auto user = [](const char* title, std::vector<std::string> keys) {
        testsupport::VirtualDisplay::TypeInto(title, keys);
    };
    // Waits up to 60 s at a time and drains until one more answer arrives. A failed ASSERT returns
    // only from this lambda.
    auto await = [] {
        size_t before = g_delivered.size();
        while (g_delivered.size() == before) {
            ASSERT_TRUE(MainQueue_WaitForTask(60000));
            MainQueue_Drain();
        }
    };
    Exec("Util", "getDate", "");
    // Six requests open five pickers, so five answers are expected.
    Exec("Util", "getDate", "");  // the picker is open: no second one
    // The real calendar opens on the clock's day, not the machine's.
    user("Date", {"Return"});
    await();
    Exec("Util", "getDate", "");
    user("Date", {"Return"});
    await();
    Exec("Util", "getTime", "");
    user("Time", {"ctrl+a", "1", "3", "colon", "0", "5", "colon", "0", "9", "Return"});
    await();
    Exec("Util", "getTime", "");
    // "25" is no time the picker can read, so it answers the time it showed, the 13:05:09 chosen
    // before.
    user("Time", {"ctrl+a", "2", "5", "Return"});
    await();
    Exec("Util", "getTime", "");
    // Escape cancels, which also answers the shown 13:05:09.
    user("Time", {"Escape"});
    await();
    const std::string head = "onPicked={\"status\":\"1\",\"message\":\"";
    EXPECT_EQ(g_delivered, (std::vector<std::string>{
                               head + "2030-05-20\"}", head + "2030-05-20\"}",
                               head + "13:05:09\"}", head + "13:05:09\"}", head + "13:05:09\"}"}));
}

}  // namespace
