// The "Bestpay" component: "PostMsg" reaches the observer of the last order
// with the order's event id and the text's leading digits, only while that
// observer lives; and from a loaded page, its OnPluginEvent handler.
#include "components/bestpay/bestpay.h"

#include "components/component_fixture.h"
#include "engine/core/engine_observers.h"
#include "platform/port/objc_bridge.h"
#include "script_api/page_fixture.h"

namespace {

// One OnMessage call: its code plus the type and integer of each parameter. The whole thing is
// compared, so order and counts both matter.
struct Message {
    int code;
    std::vector<int32_t> types;
    std::vector<int64_t> values;
    bool operator==(const Message& o) const {
        return code == o.code && types == o.types && values == o.values;
    }
};
// Shared by every Recorder instance, so the expected list also shows which calls produced no
// message.
std::vector<Message> g_messages;
// Each order text the Bestpay_Stub bridge entry received, in order; a null text is recorded as
// "(none)".
std::vector<std::string> g_orders;

// A one-byte allocation gives each instance its own handle; the name argument is ignored.
void* RecorderCreate(const WChar*) {
    return Mem_Alloc(1);
}
int RecorderRelease(void* handle) {
    Mem_Free(handle);
    return 1;
}
// Reads llVal for every parameter whatever its type. Null params give empty lists.
int RecorderOnMessage(void*, int code, _tagDISPPARAMS* params, _tagVARIANT*) {
    Message m{code, {}, {}};
    for (int64_t i = 0; params && i < params->count; ++i) {
        m.types.push_back(params->values[i].type);
        m.values.push_back(params->values[i].llVal);
    }
    g_messages.push_back(m);
    return 1;
}

class BestpayTest : public componenttest::ComponentTest {
protected:
    void SetUp() override {
        ComponentTest::SetUp();
        g_messages.clear();
        g_orders.clear();
        // Runs before registration, next to the clears above, so each test starts from the
        // component's reset state.
        Bestpay_Reset();
        ObjCBridge bridge = ObjC();
        bridge.Bestpay_Stub = [](const char* order) {
            g_orders.push_back(order ? order : "(none)");
            return order;
        };
        ObjC_Install(bridge);
        ASSERT_EQ(RegisterBestpayComponent(), 1);
        // Recorder has only a release and a message handler, which is enough to serve as a pay
        // observer.
        ASSERT_EQ(Component_Register(u"Recorder", RecorderCreate, RecorderRelease, nullptr, nullptr,
                                     nullptr, RecorderOnMessage, 0, nullptr, nullptr),
                  1);
    }
};

}  // namespace

TEST_F(BestpayTest, PostMsgReachesTheLiveObserverOfTheLastOrder) {
    CScript* page = NewHost();
    EXPECT_EQ(Run(page, R"(
        pay = pluginCreate("Bestpay")
        first = pluginCreate("Recorder")
        second = pluginCreate("Recorder")
        check{
          {"no order yet", function() return pluginInvoke(pay, "PostMsg", 1, "5") end, {1}},
          {"order", function() return pluginInvoke(pay, "PayOrder", first, 700, "order=1") end, {1}},
          {"digits then letters", function() return pluginInvoke(pay, "PostMsg", 3, "12ab") end, {1}},
          {"no leading digits", function() return pluginInvoke(pay, "PostMsg", 4, "ab") end, {1}},
          {"IPay", function() return pluginInvoke(pay, "IPay", first, 1, "x") end, {1}},
          {"AliPay", function() return pluginInvoke(pay, "AliPay", first, 1, "x") end, {1}},
          {"a later order", function() return pluginInvoke(pay, "PayOrder", second, 701, "order=2") end, {1}},
          {"to the later observer", function() return pluginInvoke(pay, "PostMsg", 5, "-9") end, {1}},
        }
        pluginRelease(second)
        check{
          {"released observer", function() return pluginInvoke(pay, "PostMsg", 6, "1") end, {1}},
          {"forged observer", function() return pluginInvoke(pay, "PayOrder", second + 8, 702, "") end, {1}},
          {"not sent to it", function() return pluginInvoke(pay, "PostMsg", 7, "1") end, {1}},
        }
    )"),
              "");
    // Trace: PostMsg 1 comes before any order and sends nothing. PayOrder(first, 700) makes "12ab"
    // arrive as (3, 12) and "ab" as (4, 0). After PayOrder(second, 701), "-9" arrives as (5, -9).
    // Once second is released, and again after the order with second + 8, nothing more is
    // recorded.
    EXPECT_EQ(g_messages,
              (std::vector<Message>{
                  {700, {1, 1}, {3, 12}}, {700, {1, 1}, {4, 0}}, {701, {1, 1}, {5, -9}}}));
    // Only PayOrder reaches the bridge; IPay and AliPay add no order text.
    EXPECT_EQ(g_orders, (std::vector<std::string>{"order=1", "order=2", ""}));
}

TEST_F(BestpayTest, TooFewArgumentsDoNothing) {
    using componenttest::Long;
    using componenttest::Object;
    using componenttest::Utf8;
    CToy* recorder = Create(u"Recorder");
    // PostMsg's shortened row keeps only the Long, so a text argument is needed before anything is
    // sent.
    ExpectTooFewArgumentsDoNothing(Create(u"Bestpay"),
                                   {{u"PayOrder", {Object(recorder), Long(1), Utf8("o")}},
                                    {u"IPay", {Object(recorder), Long(1), Utf8("o")}},
                                    {u"AliPay", {Object(recorder), Long(1), Utf8("o")}},
                                    {u"PostMsg", {Long(1), Utf8("2")}}});
    EXPECT_TRUE(g_orders.empty());
    EXPECT_TRUE(g_messages.empty());
}

namespace {

class BestpayPageTest : public librarytest::PageTest {};

}  // namespace

TEST_F(BestpayPageTest, PostMsgReachesThePagesOnPluginEvent) {
    // The engine's page observer, in place before the page loads.
    RegisterEngineObservers();
    ASSERT_EQ(RegisterBestpayComponent(), 1);
    WritePage("pay", "", R"(
        got = {}
        function Pay_OnPlugin(message, params)
          got[#got + 1] = {message, paramCount(params), paramGetInteger(params, 0),
                           paramGetInteger(params, 1)}
          return 1
        end
    )");
    // The body's OnPluginEvent attribute names the script function that receives plugin events for
    // this page.
    world_.write("pay.xml",
                 "<root><header><script src='ORBITA:\\pay.lua'/></header>"
                 "<body name='pay' OnPluginEvent='Pay_OnPlugin'></body></root>");
    ASSERT_EQ(Navigation()->Navigate(Url("pay").c_str(), 0, 1), 1);
    world_.PumpAll();
    CBaseSprite* page = Current();
    ASSERT_NE(page, nullptr);
    // PayOrder uses the page's own observer with event 4242. PostMsg(2, "37 apples") should reach
    // Pay_OnPlugin as message 4242 with two parameters, 2 and 37.
    EXPECT_EQ(Run(page, R"(
        local pay = pluginCreate("Bestpay")
        expect("observer", pluginGetObserver() ~= 0, true)
        pluginInvoke(pay, "PayOrder", pluginGetObserver(), 4242, "order")
        pluginInvoke(pay, "PostMsg", 2, "37 apples")
        expect("event", got, {{4242, 2, 2, 37}})
        pluginRelease(pay)
    )"),
              "");
}
