/*
 * Turns outside bytes into analytics state: AnalyticsConfig_Apply reads a JSON object into an
 * AnalyticsConfig, and AnalyticsCache_Split cuts 0-terminated records from the cache's front into
 * one JSON array body. Apply changes only the fields whose values pass their checks and keeps the
 * rest. The two Free functions release the owned texts or body.
 */
#include "engine/analytics/analytics_config.h"

#include <cerrno>
#include <cstdlib>

#include "platform/base/mem.h"
#include "platform/json/json.h"
#include "platform/text/str.h"

namespace {

// A number, or a text holding only a decimal number; false otherwise.
bool NumberOf(const JsonItem* item, double* value) {
    if (!item) return false;
    int type = Json_GetType(item);
    if (type == kJsonNumber) {
        *value = Json_GetDouble(item);
        return *value == *value;  // not NaN
    }
    if (type != kJsonString) return false;
    const char* text = Json_GetString(item);
    if (!text || !*text) return false;
    char* end = nullptr;
    errno = 0;
    // strtoll in base 10 accepts a sign, so "-5" gets through here and Apply's range checks reject
    // it; errno catches overflow and *end rejects trailing text such as "12s".
    long long n = std::strtoll(text, &end, 10);
    if (errno || !end || *end) return false;
    *value = static_cast<double>(n);
    return true;
}

void ReplaceText(char** field, const JsonItem* item) {
    if (!item || Json_GetType(item) != kJsonString) return;
    const char* text = Json_GetString(item);
    if (!text || !*text) return;
    // The copy is made before the old text is freed, so a failed Str_Dup keeps the current value.
    char* copy = Str_Dup(text);
    if (!copy) return;
    Mem_Free(*field);
    *field = copy;
}

}  // namespace

int AnalyticsConfig_Apply(AnalyticsConfig* config, const char* text) {
    if (!config || !text) return 0;
    JsonItem* root = Json_Parse(text);
    if (!root || Json_GetType(root) != kJsonObject) {
        Json_Delete(root);
        return 0;
    }
    ReplaceText(&config->appid, Json_GetObjectItem(root, "appid"));
    ReplaceText(&config->reportUri, Json_GetObjectItem(root, "reportUri"));
    ReplaceText(&config->updateUri, Json_GetObjectItem(root, "updateUri"));
    double value = 0;
    // A policy outside 0..0x7FFFFFFF leaves the current bits unchanged.
    if (NumberOf(Json_GetObjectItem(root, "reportPolicy"), &value) && value >= 0 &&
        value <= 0x7FFFFFFF)
        config->policy = static_cast<int64_t>(value);
    // Up to a year; a longer interval is no interval anyone means.
    if (NumberOf(Json_GetObjectItem(root, "reportTimeInterval"), &value) && value >= 1 &&
        value <= 366.0 * 24 * 3600)
        config->intervalMs = static_cast<int64_t>(value * 1000);
    Json_Delete(root);
    return 1;
}

void AnalyticsConfig_Free(AnalyticsConfig* config) {
    if (!config) return;
    config->appid = static_cast<char*>(Mem_Free(config->appid));
    config->reportUri = static_cast<char*>(Mem_Free(config->reportUri));
    config->updateUri = static_cast<char*>(Mem_Free(config->updateUri));
}

int AnalyticsCache_Split(const char* data, int64_t length, AnalyticsBatch* batch) {
    if (!batch) return 0;
    *batch = AnalyticsBatch{};
    // Empty input still succeeds, with no records and nothing consumed.
    if (!data || length <= 0) return 1;
    // The body is never longer than the records plus the brackets.
    auto* body = static_cast<char*>(Mem_Alloc(static_cast<uint64_t>(length) + 3));
    if (!body) return 0;
    int64_t out = 0;
    body[out++] = '[';
    int64_t start = 0;
    int64_t consumed = 0;
    // For example, "a\0\0bc\0d" (7 bytes) gives "[a,bc]" with 2 records and consumed 6, so "d"
    // stays in the cache.
    for (int64_t i = 0; i < length; ++i) {
        if (data[i] != 0) continue;
        if (i > start) {
            Mem_Copy(body + out, data + start, static_cast<uint64_t>(i - start));
            out += i - start;
            body[out++] = ',';
            ++batch->records;
        }
        start = i + 1;
        consumed = start;
    }
    batch->consumed = consumed;
    if (batch->records == 0) {
        Mem_Free(body);
        return 1;
    }
    body[out - 1] = ']';
    body[out] = 0;
    batch->body = body;
    batch->bodyLength = out;
    return 1;
}

void AnalyticsBatch_Free(AnalyticsBatch* batch) {
    if (!batch) return;
    Mem_Free(batch->body);
    *batch = AnalyticsBatch{};
}
