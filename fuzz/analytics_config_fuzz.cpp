// fuzz-layer: engine
// The page analytics' readers of outside input: the configuration (a JSON
// object that may come from the network) and the splitter that cuts a report
// from the front of the record cache. The first input byte chooses the
// reader; the splitter's body must hold exactly the complete records.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/analytics/analytics_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    size_t length = size - 1;
    if (data[0] & 1) {
        std::string text(bytes, length);
        AnalyticsConfig config;
        AnalyticsConfig_Apply(&config, text.c_str());
        if (config.intervalMs < 1000 || config.policy < 0) __builtin_trap();
        AnalyticsConfig_Free(&config);
        return 0;
    }
    AnalyticsBatch batch;
    if (!AnalyticsCache_Split(bytes, static_cast<int64_t>(length), &batch)) return 0;
    if (batch.consumed < 0 || batch.consumed > static_cast<int64_t>(length)) __builtin_trap();
    if (batch.records > 0 && (batch.body[0] != '[' || batch.body[batch.bodyLength - 1] != ']'))
        __builtin_trap();
    if (batch.records == 0 && batch.body) __builtin_trap();
    AnalyticsBatch_Free(&batch);
    return 0;
}
