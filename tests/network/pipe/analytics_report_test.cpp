// The page analytics reporting through the real "HttpPipe" to a local
// server: the report policy, the periodic report on the fake clock, the
// 1 MiB batches, failed reports that keep their records, and the records'
// content.
#include <gtest/gtest.h>

#include <string>

#include "engine/analytics/analytics.h"
#include "graphics/core/engine_state.h"
#include "platform/component/component.h"
#include "sprites/base/base_sprite.h"
#include "support/fake_clock.h"
#include "support/pipe_fixture.h"

using testsupport::HttpRouteServer;

namespace {

// Each test writes a configuration for the application "demo" under the fixture's root and builds
// a CAnalytics for it, then checks the records left in cache2/analytics_demo.json or the bodies
// the local server got at /stats.
class AnalyticsReportTest : public PipeFixture {
protected:
    void SetUp() override {
        PipeFixture::SetUp();
        ASSERT_EQ(RegisterAnalyticsObserver(), 1);
        // The network is reported once here, before any CAnalytics exists in a test.
        Network(1);
        // A placeholder file makes the cache2 directory exist before any record is cached into it.
        root.write("cache2/.keep", "");
        // The /stats route answers with whatever status_ holds when each request arrives, so a
        // test can switch between failure and success between flushes, as
        // AFailedReportKeepsItsRecords does with 500 and then 200.
        server.On("/stats", [this](const HttpRouteServer::Request&, int) {
            return HttpRouteServer::Response(status_, "ok");
        });
    }

    // The extra text is spliced in before the closing brace, so it must begin with a comma:
    // ",\"reportPolicy\":4" gives {"appid":"app-1","reportUri":"<url>","reportPolicy":4}.
    void Configure(const std::string& extra) {
        root.write(
            "module/demo/analytics_config.json",
            "{\"appid\":\"app-1\",\"reportUri\":\"" + server.Url("/stats") + "\"" + extra + "}");
    }
    // The records cached for "demo" and not yet reported.
    std::string Cache() const { return root.read("cache2/analytics_demo.json"); }
    // Pumps until the sender has no report in flight.
    bool Settle(CAnalytics& analytics, int64_t reports) {
        // m_reportCount grows only for successful reports (a 500 leaves it at 0 below), so waiting
        // for a count also waits for the sender to handle the answer, not just for the server to
        // see the request.
        return PumpUntil([&] { return analytics.sender().m_reportCount >= reports; });
    }
    // Only requests to /stats are kept, in the order the server received them.
    std::vector<std::string> Bodies() {
        std::vector<std::string> out;
        for (const auto& request : server.Requests())
            if (request.target == "/stats") out.push_back(request.body);
        return out;
    }

    // Sys_GetTickMs reads this fake clock, so the report interval and the visit times move only
    // through clock_.advance.
    testsupport::FakeClock clock_;
    int status_ = 200;
};

TEST_F(AnalyticsReportTest, PolicyAsTextSendsAfterEveryRecordAndAtStart) {
    // The policy is given as the text "3" and is read as the number 3; with it the single record
    // below is sent without any Flush or Tick.
    Configure(",\"reportPolicy\":\"3\"");
    ASSERT_EQ(AppHasAnalytics("demo"), 1);
    // A path that climbs out of the module directory counts as no configuration, like an
    // application that has none.
    EXPECT_EQ(AppHasAnalytics("../demo"), 0);
    EXPECT_EQ(AppHasAnalytics("missing"), 0);
    CAnalytics analytics;
    analytics.SetApp("demo");
    EXPECT_EQ(analytics.sender().config().policy, 3);
    analytics.AddUserEvent("{\"k\":[1,2]}", "pages\\home");
    ASSERT_TRUE(Settle(analytics, 1));
    std::vector<std::string> bodies = Bodies();
    ASSERT_EQ(bodies.size(), 1u);
    // The first 18 characters are the opening bracket and the appid field, so the body is a JSON
    // array whose records begin with the configured appid.
    EXPECT_EQ(bodies[0].substr(0, 18), "[{\"appid\":\"app-1\",");
    // The page key's backslash is reported as a slash, and the user event's JSON is embedded as an
    // object rather than a string.
    EXPECT_NE(bodies[0].find("\"pageid\":\"pages/home\""), std::string::npos);
    EXPECT_NE(bodies[0].find("\"userdata\":{\"k\":[1,2]}"), std::string::npos);
    // After a successful report the cache is empty and no .sent file is left behind.
    EXPECT_EQ(Cache(), "");
    EXPECT_FALSE(root.exists("cache2/analytics_demo.json.sent"));

    // At start: what is in the cache goes at once.
    analytics.sender().Record("{\"x\":1}");
    CAnalytics second;
    second.SetApp("demo");
    ASSERT_TRUE(Settle(second, 1));
    // The body holds only the record written straight into the cache, wrapped in an array.
    EXPECT_EQ(Bodies().back(), "[{\"x\":1}]");
}

TEST_F(AnalyticsReportTest, PeriodicReportFollowsTheFakeClock) {
    // Without reportPolicy, records wait in the cache and the periodic tick sends them.
    Configure("");
    CAnalytics analytics;
    analytics.SetApp("demo");
    // Text that is not JSON is kept, as a JSON string in userdata.
    analytics.AddUserEvent("not json {", "home");
    EXPECT_NE(Cache().find("\"userdata\":\"not json {\""), std::string::npos);
    // The first Tick starts the interval; 599999 ms later nothing goes, and one millisecond more,
    // 600000 ms in all, sends one report.
    analytics.Tick(Sys_GetTickMs());
    clock_.advance(599999);
    analytics.Tick(Sys_GetTickMs());
    Pump();
    EXPECT_TRUE(Bodies().empty());
    clock_.advance(1);
    analytics.Tick(Sys_GetTickMs());
    ASSERT_TRUE(Settle(analytics, 1));
    EXPECT_EQ(Bodies().size(), 1u);
    analytics.AddUserEvent("2", "home");
    clock_.advance(1000);
    analytics.Tick(Sys_GetTickMs());  // the next one is ten minutes away
    Pump();
    EXPECT_EQ(Bodies().size(), 1u);
}

TEST_F(AnalyticsReportTest, LargeCacheGoesInTwoReports) {
    Configure(",\"reportPolicy\":4");
    std::string cache;
    int records = 0;
    // Each record is 1008 bytes ({"r":" plus 1000 x plus "}) and a NUL separator follows it, 1009
    // bytes in the cache; the loop stops at the first size reaching 1572864 bytes (1.5 MiB), which
    // takes 1559 records.
    const std::string record = "{\"r\":\"" + std::string(1000, 'x') + "\"}";
    while (cache.size() < 1536 * 1024) {
        cache += record;
        cache += '\0';
        ++records;
    }
    root.write("cache2/analytics_demo.json", cache);
    CAnalytics analytics;
    analytics.SetApp("demo");
    // The first Flush sends what fits in one 1 MiB batch and leaves the rest cached from a record
    // boundary; the second Flush, once the first report has settled, sends the remainder.
    analytics.Flush();
    std::string rest = Cache();
    EXPECT_GT(rest.size(), 0u);
    EXPECT_EQ(rest.substr(0, record.size()), record);  // starts with the first record not sent
    ASSERT_TRUE(Settle(analytics, 1));
    analytics.Flush();
    ASSERT_TRUE(Settle(analytics, 2));
    std::vector<std::string> bodies = Bodies();
    ASSERT_EQ(bodies.size(), 2u);
    // The 2 extra bytes allow for the array's brackets around at most 1 MiB of records.
    EXPECT_LE(bodies[0].size(), 1024u * 1024u + 2);
    // Counting each {"r" opening across both bodies shows every record was sent exactly once.
    size_t sent = 0;
    for (const std::string& body : bodies)
        for (size_t at = body.find("{\"r\""); at != std::string::npos;
             at = body.find("{\"r\"", at + 1))
            ++sent;
    EXPECT_EQ(sent, static_cast<size_t>(records));
    EXPECT_FALSE(root.exists("cache2/analytics_demo.json"));
}

TEST_F(AnalyticsReportTest, AFailedReportKeepsItsRecords) {
    Configure(",\"reportPolicy\":4");
    // The first report fails; the records sit in a .sent file while it is in flight and return to
    // the cache unchanged when it fails.
    status_ = 500;
    CAnalytics analytics;
    analytics.SetApp("demo");
    analytics.AddUserEvent("1", "home");
    analytics.AddUserEvent("2", "home");
    std::string before = Cache();
    analytics.Flush();
    EXPECT_TRUE(root.exists("cache2/analytics_demo.json.sent"));
    ASSERT_TRUE(PumpUntil([&] { return !root.exists("cache2/analytics_demo.json.sent"); }));
    EXPECT_EQ(Cache(), before);
    EXPECT_EQ(analytics.sender().m_reportCount, 0);
    // With the server answering 200 again, the same records go out on the next Flush and the cache
    // empties.
    status_ = 200;
    analytics.Flush();
    ASSERT_TRUE(Settle(analytics, 1));
    EXPECT_EQ(Cache(), "");
}

TEST_F(AnalyticsReportTest, NoReportAddressSendsNothing) {
    // Policy 1 but no reportUri: nothing can be sent, so the record stays cached with its appid.
    root.write("module/demo/analytics_config.json", "{\"appid\":\"a\",\"reportPolicy\":1}");
    CAnalytics analytics;
    analytics.SetApp("demo");
    analytics.AddUserEvent("1", "home");
    Pump();
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_NE(Cache().find("\"appid\":\"a\""), std::string::npos);
}

TEST_F(AnalyticsReportTest, VisitsOfZeroSecondsWriteNothing) {
    Configure("");
    CAnalytics analytics;
    analytics.SetApp("demo");
    {
        // The sprites live in this block so they are destroyed before the engine state they were
        // built from.
        CBaseSprite home(CEngineState::GetInstance());
        CBaseSprite detail(CEngineState::GetInstance());
        home.SetNameKey("home");
        detail.SetNameKey("detail\\page");
        // Entering and leaving home within the same millisecond writes no record.
        analytics.OnPageEnter(&home, nullptr);
        analytics.OnPageLeave(&home);
        EXPECT_EQ(Cache(), "");
        // The detail visit is shown for 3000 + 2000 ms, reported as 5 seconds, and names home, the
        // page it came from, as its actionid.
        analytics.OnPageEnter(&detail, &home);
        clock_.advance(3000);
        analytics.OnPageHidden(&detail);
        clock_.advance(60000);  // hidden time does not count
        analytics.OnPageShown(&detail);
        clock_.advance(2000);
        analytics.OnPageLeave(&detail);
        std::string cache = Cache();
        EXPECT_NE(cache.find("\"pageid\":\"detail/page\""), std::string::npos);
        EXPECT_NE(cache.find("\"actionid\":\"home\""), std::string::npos);
        EXPECT_NE(cache.find("\"actiontime\":5"), std::string::npos);
        // Every page has been left, so no visit is still open.
        EXPECT_EQ(analytics.VisitCount(), 0);
    }
    CEngineState::DestroyInstance();
}

// A device without an IMSI (and no other hash source) still reports a
// defined digest: the MD5 of no bytes.
TEST_F(AnalyticsReportTest, WithoutAnImsiTheDigestOfNoBytesIsSent) {
    Configure(",\"reportPolicy\":1");
    CAnalytics analytics;
    analytics.SetApp("demo");
    // Policy 1 sends this record as soon as it is added, with no Flush.
    analytics.AddUserEvent("1", "home");
    ASSERT_TRUE(Settle(analytics, 1));
    ASSERT_EQ(Bodies().size(), 1u);
    EXPECT_NE(Bodies()[0].find("\"org_imsi\":\"\",\"imsi\":\"d41d8cd98f00b204e9800998ecf8427e\""),
              std::string::npos)
        << Bodies()[0];
}

// Switching applications: the next application gets none of the previous
// one's configuration, and the pages still open are recorded for the
// application that showed them.
TEST_F(AnalyticsReportTest, EachApplicationReportsOnlyItsOwn) {
    // demo has a report address and policy 1; the configuration of other holds only an appid.
    Configure(",\"reportPolicy\":1");
    root.write("module/other/analytics_config.json", "{\"appid\":\"app-2\"}");
    CAnalytics analytics;
    analytics.SetApp("demo");
    {
        CBaseSprite home(CEngineState::GetInstance());
        home.SetNameKey("home");
        analytics.OnPageEnter(&home, nullptr);
        clock_.advance(4000);
        // Switching while home is open closes its visit at 4000 ms for demo; the later 4000 ms and
        // OnPageLeave add nothing to the other application.
        analytics.SetApp("other");
        EXPECT_EQ(analytics.VisitCount(), 0);
        // The other application has no report address and the default policy.
        EXPECT_EQ(analytics.sender().config().reportUri, nullptr);
        EXPECT_EQ(analytics.sender().config().policy, 32);
        EXPECT_STREQ(analytics.sender().config().appid, "app-2");
        clock_.advance(4000);
        analytics.OnPageLeave(&home);
        analytics.AddUserEvent("2", "other\\page");
        Pump();
        // The open visit went into the first application's cache, as its own.
        const std::string demo = Cache();
        EXPECT_NE(demo.find("\"appid\":\"app-1\""), std::string::npos) << demo;
        EXPECT_NE(demo.find("\"pageid\":\"home\""), std::string::npos) << demo;
        EXPECT_NE(demo.find("\"actiontime\":4"), std::string::npos) << demo;
        const std::string other = root.read("cache2/analytics_other.json");
        EXPECT_EQ(other.find("home"), std::string::npos) << other;
        EXPECT_EQ(other.find("app-1"), std::string::npos) << other;
        EXPECT_NE(other.find("\"pageid\":\"other/page\""), std::string::npos) << other;
        // Only demo has a report address, so no sent body may carry the other application's appid.
        for (const std::string& body : Bodies()) EXPECT_EQ(body.find("app-2"), std::string::npos);
    }
    CEngineState::DestroyInstance();
}

// Pages without a name are separate visits and carry no shared page id.
TEST_F(AnalyticsReportTest, UnnamedPagesAreVisitedApart) {
    Configure("");
    CAnalytics analytics;
    analytics.SetApp("demo");
    {
        // first and second have no name key; only named gets one.
        CBaseSprite first(CEngineState::GetInstance());
        CBaseSprite second(CEngineState::GetInstance());
        CBaseSprite named(CEngineState::GetInstance());
        named.SetNameKey("named");
        analytics.OnPageEnter(&first, nullptr);
        clock_.advance(2000);
        analytics.OnPageEnter(&second, &first);
        // Two unnamed pages open at once are two visits, not one shared one.
        EXPECT_EQ(analytics.VisitCount(), 2);
        clock_.advance(3000);
        analytics.OnPageLeave(&first);  // 5 seconds
        clock_.advance(1000);
        analytics.OnPageLeave(&second);  // 4 seconds
        // named is entered from the unnamed second, so its record carries an empty actionid.
        analytics.OnPageEnter(&named, &second);
        clock_.advance(7000);
        analytics.OnPageLeave(&named);
        EXPECT_EQ(analytics.VisitCount(), 0);
        const std::string cache = Cache();
        EXPECT_NE(cache.find("\"actiontime\":5"), std::string::npos) << cache;
        EXPECT_NE(cache.find("\"actiontime\":4"), std::string::npos) << cache;
        EXPECT_NE(cache.find("\"pageid\":\"named\",\"actionid\":\"\",\"actiontime\":7"),
                  std::string::npos)
            << cache;
        // The unnamed visits' records are written without an empty pageid field.
        EXPECT_EQ(cache.find("\"pageid\":\"\""), std::string::npos) << cache;
    }
    CEngineState::DestroyInstance();
}

}  // namespace
