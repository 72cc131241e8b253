// The analytics configuration reader and the cache splitter.
#include "engine/analytics/analytics_config.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each case runs one text through AnalyticsConfig_Apply on a fresh config. Policy and interval are
// taken from numbers or numeric strings, and the interval is scaled from seconds to milliseconds
// (60 gives 60000, 1.5 gives 1500). An empty appid stays null. A policy of "3x" or true, or an
// interval of -5 or 0, falls back to 32 and 600000. Text that is not a JSON object returns 0 and
// keeps every default.
TEST(AnalyticsConfig, KeysAndTheirForms) {
    const struct {
        const char* text;
        int answer;
        const char* appid;
        int64_t policy;
        int64_t intervalMs;
    } cases[] = {
        {"{\"appid\":\"a\",\"reportPolicy\":\"3\",\"reportTimeInterval\":\"60\"}", 1, "a", 3,
         60000},
        {"{\"reportPolicy\":5,\"reportTimeInterval\":1.5}", 1, nullptr, 5, 1500},
        {"{\"appid\":\"\",\"reportPolicy\":\"3x\",\"reportTimeInterval\":-5}", 1, nullptr, 32,
         600000},
        {"{\"reportPolicy\":true,\"reportTimeInterval\":0}", 1, nullptr, 32, 600000},
        {"[1]", 0, nullptr, 32, 600000},
        {"not json", 0, nullptr, 32, 600000},
    };
    for (const auto& c : cases) {
        AnalyticsConfig config;
        EXPECT_EQ(AnalyticsConfig_Apply(&config, c.text), c.answer) << c.text;
        EXPECT_STREQ(config.appid, c.appid) << c.text;
        EXPECT_EQ(config.policy, c.policy) << c.text;
        EXPECT_EQ(config.intervalMs, c.intervalMs) << c.text;
        AnalyticsConfig_Free(&config);
    }
}

// Records are separated by NUL bytes, and the body joins only complete records into a JSON array.
// In "\0\0{"a":1}\0{"cut", the consumed count is 10: two leading NULs, seven record bytes and the
// closing NUL. The unterminated tail is left for a later split. Bare NULs are consumed but yield
// no body.
TEST(AnalyticsCache, SplitTakesCompleteRecordsOnly) {
    const struct {
        std::string data;
        const char* body;
        int64_t records;
        int64_t consumed;
    } cases[] = {
        {std::string("{\"a\":1}\0{\"b\":2}\0", 16), "[{\"a\":1},{\"b\":2}]", 2, 16},
        {std::string("\0\0{\"a\":1}\0{\"cut", 15), "[{\"a\":1}]", 1, 10},
        {std::string("{\"cut", 5), nullptr, 0, 0},
        {std::string("\0\0", 2), nullptr, 0, 2},
        {std::string(), nullptr, 0, 0},
    };
    for (const auto& c : cases) {
        AnalyticsBatch batch;
        // Split answers 1 even when no complete record exists, including on empty input.
        ASSERT_EQ(AnalyticsCache_Split(c.data.data(), static_cast<int64_t>(c.data.size()), &batch),
                  1);
        EXPECT_STREQ(batch.body, c.body);
        EXPECT_EQ(batch.records, c.records);
        EXPECT_EQ(batch.consumed, c.consumed);
        AnalyticsBatch_Free(&batch);
    }
}

}  // namespace
