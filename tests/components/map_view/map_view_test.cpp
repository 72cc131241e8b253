// The "MapView" component over a stand-in map: what each method asks of the
// map, the requests it only records, and the shell's answers reaching the
// observer of the latest request of their kind once (kept when none waits).
#include "components/map_view/map_view.h"

#include <string>
#include <vector>

#include "components/component_fixture.h"
#include "platform/port/objc_bridge.h"

namespace {

// One line per bridge call, in call order. Comparing the whole vector checks both which calls
// happened and their order.
std::vector<std::string> g_calls;
// Holds a message number and the first parameter as text. operator== lets whole vectors of
// messages be compared in EXPECT_EQ.
struct Message {
    int message;
    std::string text;
    bool operator==(const Message& o) const { return message == o.message && text == o.text; }
};
std::vector<Message> g_messages;

// A one-byte allocation gives each Recorder object a distinct non-null handle, which
// RecorderRelease frees.
void* RecorderCreate(const WChar*) {
    return Mem_Alloc(1);
}
int RecorderRelease(void* handle) {
    Mem_Free(handle);
    return 1;
}
// A null first parameter is recorded as "(none)". This is how the test later sees a null answer
// delivered as {16, "(none)"}.
int RecorderOnMessage(void*, int message, _tagDISPPARAMS* params, _tagVARIANT*) {
    const char* text = Params_GetUtf8(params, 0);
    g_messages.push_back({message, text ? text : "(none)"});
    return 1;
}

// SetUp resets the stored requests before registering MapView and the Recorder observer, so
// answers kept by an earlier test cannot reach this one.
class MapViewTest : public componenttest::ComponentTest {
protected:
    void SetUp() override {
        ComponentTest::SetUp();
        g_calls.clear();
        g_messages.clear();
        MapView_ResetRequests();
        ObjCBridge bridge = ObjC();
        // Each stub's return value becomes the script's answer. Open returns 1 so "open" expects
        // {1}, while Search and ShowPOIs return 0 so those expect {0}.
        bridge.MapView_Open = [](int x, int y, int w, int h) {
            g_calls.push_back("open " + std::to_string(x) + " " + std::to_string(y) + " " +
                              std::to_string(w) + " " + std::to_string(h));
            return 1;
        };
        bridge.MapView_Close = [] {
            g_calls.push_back("close");
            return 1;
        };
        bridge.MapView_GetCurrentPosition = [] {
            g_calls.push_back("locate");
            return 1;
        };
        bridge.MapView_Search = [](const char* k, int64_t la, int64_t lo, int64_t r) {
            g_calls.push_back("search " + std::string(k) + " " + std::to_string(la) + " " +
                              std::to_string(lo) + " " + std::to_string(r));
            return 0;
        };
        bridge.MapView_Reverse = [](int64_t la, int64_t lo) {
            g_calls.push_back("reverse " + std::to_string(la) + " " + std::to_string(lo));
            return 1;
        };
        // ShowMap returns nothing, yet "showMap" answers 1 in the script.
        bridge.MapView_ShowMap = [](int64_t la, int64_t lo, const char* title, int64_t refresh) {
            g_calls.push_back("show " + std::to_string(la) + " " + std::to_string(lo) + " " +
                              title + " " + std::to_string(refresh));
        };
        bridge.MapView_ShowPOIs = [](const char* text, int64_t replace) {
            g_calls.push_back("pois " + std::string(text) + " " + std::to_string(replace));
            return 0;
        };
        ObjC_Install(bridge);
        ASSERT_EQ(RegisterMapViewComponent(), 1);
        // Recorder supplies only create, release and a message handler. That is enough to act as
        // the observer object passed to MapView methods.
        ASSERT_EQ(Component_Register(u"Recorder", RecorderCreate, RecorderRelease, nullptr, nullptr,
                                     nullptr, RecorderOnMessage, 0, nullptr, nullptr),
                  1);
    }
    // Requests and stored answers are reset again after the base teardown, so nothing survives
    // into the next test.
    void TearDown() override {
        ComponentTest::TearDown();
        MapView_ResetRequests();
    }
};

}  // namespace

// The detail and route observer setters answer 1 but reach no map call. The remaining unoffered
// methods answer 0.
TEST_F(MapViewTest, MethodsDriveTheMapAndUnofferedOnesAnswerZero) {
    CScript* page = NewHost();
    EXPECT_EQ(Run(page, R"(
        map = pluginCreate("MapView")
        o = pluginCreate("Recorder")
        check{
          {"open", function() return pluginInvoke(map, "Open", 1, 2, 30, 40) end, {1}},
          {"show map", function() return pluginInvoke(map, "showMap", 39900000, 116400000, "Here", 1) end, {1}},
          {"pois", function() return pluginInvoke(map, "ShowPOIs", o, 3, '{"pois":[]}', 1) end, {0}},
          {"search", function() return pluginInvoke(map, "search", o, 4, "tea", 1, 2, 500) end, {0}},
          {"no keyword", function() return pluginInvoke(map, "search", o, 4, "", 1, 2, 500) end, {0}},
          {"reverse", function() return pluginInvoke(map, "reverse", o, 5, 3, 4) end, {1}},
          {"sign", function() return pluginInvoke(map, "SignToMap", o, 6) end, {0}},
          {"detail", function() return pluginInvoke(map, "setPoiItemDetailObserver", o, 7) end, {1}},
          {"route observer", function() return pluginInvoke(map, "setRouteObserver", o, 8) end, {1}},
          {"route", function() return pluginInvoke(map, "searchRoute", 1, "a", "b", 2, 3, "c", "d", 4, 5) end, {0}},
          {"city", function() return pluginInvoke(map, "poiSearchInCity", o, 9, "city", "tea") end, {0}},
          {"weather", function() return pluginInvoke(map, "ShowWeather", 1, 2, 3, "a", "b") end, {0}},
          {"button", function() return pluginInvoke(map, "ShowLocationButton", 1) end, {0}},
          {"draw route", function() return pluginInvoke(map, "DrawRoute", 1) end, {0}},
          {"close", function() return pluginInvoke(map, "Close") end, {1}},
        }
    )"),
              "");
    // Only six of the fifteen calls reach the map. The search with an empty keyword is absent,
    // although it also answers 0.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"open 1 2 30 40", "show 39900000 116400000 Here 1",
                                                 "pois {\"pois\":[]} 1", "search tea 1 2 500",
                                                 "reverse 3 4", "close"}));
    // Requests only register observers. No answer is delivered until a MapView_On... callback
    // runs.
    EXPECT_TRUE(g_messages.empty());
}

TEST_F(MapViewTest, AnswersReachTheLatestObserverOnceAndAreKept) {
    CToy* map = Create(u"MapView");
    CToy* first = Create(u"Recorder");
    CToy* second = Create(u"Recorder");
    using componenttest::Long;
    using componenttest::Object;
    using componenttest::Utf8;
    _tagVARIANT result;
    // Two position requests before an answer: only the second hears it.
    ASSERT_EQ(Call(map, u"getCurrentPosition", {Object(first), Long(11)}, &result), 1);
    ASSERT_EQ(Call(map, u"getCurrentPosition", {Object(second), Long(12)}, &result), 1);
    const char kPosition[] = R"({"latitude":"39900000","longitude":"116400000","desc":"Road 1"})";
    // The second request (message 12) replaced the first. After delivery the request is cleared,
    // so the repeat call reaches nobody, but its text stays stored.
    MapView_OnCurrentPosition(kPosition);
    MapView_OnCurrentPosition(kPosition);  // nobody waits any more
    EXPECT_EQ(g_messages, (std::vector<Message>{{12, kPosition}}));
    EXPECT_STREQ(MapView_StoredAnswer(MapViewRequest::kCurrentPosition), kPosition);

    // An answer that finds no observer is kept.
    g_messages.clear();
    // No reverse request is pending, so this answer reaches no observer and is only stored.
    MapView_OnReverseResult(R"({"address":"Road 1","city":"Town"})");
    EXPECT_TRUE(g_messages.empty());
    EXPECT_STREQ(MapView_StoredAnswer(MapViewRequest::kReverse),
                 R"({"address":"Road 1","city":"Town"})");
    // Once a reverse request with message 13 is pending, the next answer goes to the first
    // Recorder under 13.
    ASSERT_EQ(Call(map, u"reverse", {Object(first), Long(13), Long(1), Long(2)}, &result), 1);
    MapView_OnReverseResult(R"({"address":"","city":""})");
    EXPECT_EQ(g_messages, (std::vector<Message>{{13, R"({"address":"","city":""})"}}));

    // A search answered keeps its answer when asked again for the same place;
    // another search drops it.
    g_messages.clear();
    ASSERT_EQ(Call(map, u"search",
                   {Object(first), Long(14), Utf8("tea"), Long(1), Long(2), Long(300)}, &result),
              1);
    // This answer reaches the first Recorder as {14, "{}"} and is also stored.
    MapView_OnSearchResult("{}");
    // Same keyword, place and radius 300 as request 14. The stored "{}" survives, but request 15
    // is not answered with it and never appears in g_messages.
    ASSERT_EQ(Call(map, u"search",
                   {Object(second), Long(15), Utf8("tea"), Long(1), Long(2), Long(300)}, &result),
              1);
    EXPECT_STREQ(MapView_StoredAnswer(MapViewRequest::kSearch), "{}");
    // Changing only the radius from 300 to 900 counts as a different search, which drops the
    // stored answer.
    ASSERT_EQ(Call(map, u"search",
                   {Object(second), Long(16), Utf8("tea"), Long(1), Long(2), Long(900)}, &result),
              1);
    EXPECT_EQ(MapView_StoredAnswer(MapViewRequest::kSearch), nullptr);
    MapView_OnSearchResult(nullptr);  // a null answer only frees the stored one
    // The null answer went to request 16's observer (the second Recorder), recorded as "(none)".
    // Request 15 was replaced by 16 before any answer came.
    EXPECT_EQ(g_messages, (std::vector<Message>{{14, "{}"}, {16, "(none)"}}));
}

TEST_F(MapViewTest, TooFewArgumentsDoNothing) {
    using componenttest::Long;
    using componenttest::Object;
    using componenttest::Utf8;
    CToy* o = Create(u"Recorder");
    ExpectTooFewArgumentsDoNothing(
        Create(u"MapView"),
        {{u"Open", {Long(0), Long(0), Long(1), Long(1)}},
         {u"getCurrentPosition", {Object(o), Long(1)}},
         {u"search", {Object(o), Long(1), Utf8("a"), Long(1), Long(2), Long(3)}},
         {u"reverse", {Object(o), Long(1), Long(1), Long(2)}},
         {u"showMap", {Long(1), Long(2), Utf8("t"), Long(0)}},
         {u"ShowPOIs", {Object(o), Long(1), Utf8("{}"), Long(0)}}});
    // No bridge call was made, so none of these calls reached the map.
    EXPECT_TRUE(g_calls.empty());
}
