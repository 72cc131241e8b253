#pragma once
// The two readers of outside input in the page analytics: the application's
// analytics configuration (a JSON object, possibly downloaded) and the cache
// file of records waiting to be reported (JSON texts, each ending with a 0
// byte). Both are pure functions over bytes, so they are fuzzed directly.
#include <cstdint>

// Configuration files larger than this are not read.
constexpr int64_t kAnalyticsConfigMaxBytes = 64 * 1024;
// At most this much of the cache goes into one report.
constexpr int64_t kAnalyticsReportMaxBytes = 0x100000;

struct AnalyticsConfig {
    char* appid = nullptr;  // owned texts, or null
    char* reportUri = nullptr;
    char* updateUri = nullptr;
    int64_t policy = 32;  // report policy bits
    int64_t intervalMs = 600000;
};

// Applies the keys of a JSON object text to the configuration: "appid",
// "reportUri" and "updateUri" (non-empty texts replace the current value),
// "reportPolicy" (a number or a text holding a decimal number) and
// "reportTimeInterval" (seconds, a positive number or decimal text; stored in
// milliseconds). Values of another type are ignored. 1 when the text is a
// JSON object, else 0 and nothing changes.
int AnalyticsConfig_Apply(AnalyticsConfig* config, const char* text);
void AnalyticsConfig_Free(AnalyticsConfig* config);

// One report cut from the front of the cache.
struct AnalyticsBatch {
    char* body = nullptr;  // "[" + records joined by "," + "]" (owned), null when none
    int64_t bodyLength = 0;
    int64_t records = 0;
    int64_t consumed = 0;  // bytes of the cache the records came from
};

// Splits what was read from the front of the cache (length bytes) into a
// report: every complete record (ended by a 0 byte), empty ones skipped; a
// record cut by the end of what was read stays for later. 1, or 0 when memory
// ran out (nothing taken).
int AnalyticsCache_Split(const char* data, int64_t length, AnalyticsBatch* batch);
void AnalyticsBatch_Free(AnalyticsBatch* batch);
