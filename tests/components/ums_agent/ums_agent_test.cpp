// The "UmsAgent" component: every call reaches the usage-report stub and
// answers 1; calls with too few arguments do nothing.
#include "components/ums_agent/ums_agent.h"

#include "components/component_fixture.h"
#include "platform/port/objc_bridge.h"

namespace {

// Each stub call is recorded as "method:a:b:v", with "-" standing for a null text.
std::vector<std::string> g_reports;

class UmsAgentTest : public componenttest::ComponentTest {
protected:
    void SetUp() override {
        ComponentTest::SetUp();
        g_reports.clear();
        ObjCBridge bridge = ObjC();
        // The stub returns its method number, yet every script call answers 1; for example,
        // SendEvent reaches the stub as 0. The answer therefore does not come from the stub.
        bridge.UmsAgent_Stub = [](int64_t method, const char* a, const char* b, int64_t v) {
            g_reports.push_back(std::to_string(method) + ":" + (a ? a : "-") + ":" + (b ? b : "-") +
                                ":" + std::to_string(v));
            return method;
        };
        ObjC_Install(bridge);
        ASSERT_EQ(RegisterUmsAgentComponent(), 1);
    }
};

}  // namespace

// pluginRelease at the end of the script adds no report. The record holds exactly the five method
// calls.
TEST_F(UmsAgentTest, UsageReportsReachTheStub) {
    CScript* page = NewHost();
    EXPECT_EQ(Run(page, R"(
        local ums = pluginCreate("UmsAgent")
        check{
          {"event", function() return pluginInvoke(ums, "SendEvent", "tap", "home") end, {1}},
          {"error", function() return pluginInvoke(ums, "SendError", "oops") end, {1}},
          {"policy", function() return pluginInvoke(ums, "SetDefaultReportPolicy", 3) end, {1}},
          {"activate", function() return pluginInvoke(ums, "OnActivate", "home", "x") end, {1}},
          {"deactivate", function() return pluginInvoke(ums, "OnDeactivate") end, {1}},
        }
        pluginRelease(ums)
    )"),
              "");
    // Method numbers run 0 to 4 in call order. The policy 3 arrives as v with both texts null, and
    // OnDeactivate sends no texts and 0.
    EXPECT_EQ(g_reports, (std::vector<std::string>{"0:tap:home:0", "1:oops:-:0", "2:-:-:3",
                                                   "3:home:x:0", "4:-:-:0"}));
}

TEST_F(UmsAgentTest, TooFewArgumentsDoNothing) {
    using componenttest::Long;
    using componenttest::Utf8;
    // Each entry names a method with arguments. The empty g_reports afterwards shows that the stub
    // never ran.
    ExpectTooFewArgumentsDoNothing(Create(u"UmsAgent"), {{u"SendEvent", {Utf8("a"), Utf8("b")}},
                                                         {u"SendError", {Utf8("a")}},
                                                         {u"SetDefaultReportPolicy", {Long(1)}},
                                                         {u"OnActivate", {Utf8("a"), Utf8("b")}}});
    EXPECT_TRUE(g_reports.empty());
}
