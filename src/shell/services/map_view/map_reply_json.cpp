/*
 * Two readers for members of a parsed reply object, used by the reply parsers. The text reader
 * turns a member into a bounded string; the degrees reader turns it into a finite, scaled number
 * within a limit.
 */
#include "shell/services/map_view/map_reply_json.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/json/json.h"

bool MapReplyJson_Text(const JsonItem* object, const char* key, size_t maxBytes, std::string* out,
                       bool* present) {
    const JsonItem* item = Json_GetObjectItem(object, key);
    // Cleared before any check, so every return path leaves a defined value.
    out->clear();
    if (present) *present = false;
    // An absent or null member counts as an empty text and succeeds.
    if (!item || Json_GetType(item) == kJsonNull) return true;
    if (present) *present = true;
    if (Json_GetType(item) == kJsonNumber) {
        char text[64];
        // "%.15g" writes 3 as "3" and 0.1 as "0.1".
        std::snprintf(text, sizeof text, "%.15g", item->number);
        *out = text;
        return true;
    }
    if (Json_GetType(item) != kJsonString || !item->string) return false;
    *out = item->string;
    // The length is checked after copying, so a rejected text still fills *out.
    return out->size() <= maxBytes;
}

bool MapReplyJson_Degrees(const JsonItem* object, const char* key, double scale, double limit,
                          double* out) {
    const JsonItem* item = Json_GetObjectItem(object, key);
    // v starts as NaN, so an absent member, an empty text or another kind fails the finiteness
    // test.
    double v = NAN;
    if (item && Json_GetType(item) == kJsonNumber) {
        v = item->number;
    } else if (item && Json_GetType(item) == kJsonString && item->string && *item->string) {
        char* end = nullptr;
        v = std::strtod(item->string, &end);
        // Trailing characters reject the text, so "12abc" fails.
        if (*end) return false;
    }
    v *= scale;
    if (!std::isfinite(v) || std::fabs(v) > limit) return false;
    *out = v;
    return true;
}
