#include "shell/services/map_view/map_pois.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/json/json.h"

namespace {

struct TreeFree {
    void operator()(JsonItem* item) const { Json_Delete(item); }
};

// A member as text (a number in decimal); false when it is too long or of
// another kind. Absent or null: *present false.
bool Member(const JsonItem* object, const char* key, std::string* out, bool* present = nullptr) {
    const JsonItem* item = Json_GetObjectItem(object, key);
    out->clear();
    if (present) *present = false;
    if (!item || Json_GetType(item) == kJsonNull) return true;
    if (present) *present = true;
    if (Json_GetType(item) == kJsonNumber) {
        char text[64];
        std::snprintf(text, sizeof text, "%.15g", item->number);
        *out = text;
        return true;
    }
    if (Json_GetType(item) != kJsonString || !item->string) return false;
    *out = item->string;
    return out->size() <= kMapPoiTextMaxBytes;
}

// Millionths of a degree (a number or a numeric text) as degrees within +-limit.
bool Millionths(const JsonItem* object, const char* key, double limit, double* out) {
    const JsonItem* item = Json_GetObjectItem(object, key);
    double v = NAN;
    if (item && Json_GetType(item) == kJsonNumber) {
        v = item->number;
    } else if (item && Json_GetType(item) == kJsonString && item->string && *item->string) {
        char* end = nullptr;
        v = std::strtod(item->string, &end);
        if (*end) return false;
    }
    v *= 1e-6;
    if (!std::isfinite(v) || std::fabs(v) > limit) return false;
    *out = v;
    return true;
}

}  // namespace

bool MapPois_Parse(const std::string& text, MapPois* out) {
    *out = MapPois();
    if (text.empty() || text.size() > kMapPoisMaxBytes) return false;
    std::unique_ptr<JsonItem, TreeFree> root(Json_Parse(text.c_str()));
    if (!root || Json_GetType(root.get()) != kJsonObject) return false;
    const JsonItem* type = Json_GetObjectItem(root.get(), "showType");
    if (type && Json_GetType(type) == kJsonNumber) out->showType = type->integer;
    if (type && Json_GetType(type) == kJsonString && type->string)
        out->showType = std::atoi(type->string);
    const JsonItem* list = Json_GetObjectItem(root.get(), "pois");
    if (!list || Json_GetType(list) != kJsonArray) return true;
    for (const JsonItem* item = list->child; item && out->annotations.size() < kMapPoisMax;
         item = item->next) {
        if (Json_GetType(item) != kJsonObject) continue;
        MATestAnnotation a;
        bool hasAddr = false;
        std::string url;
        if (!Millionths(item, "latitude", 90, &a.annCoord.latitude) ||
            !Millionths(item, "longitude", 180, &a.annCoord.longitude) ||
            !Member(item, "addr", &a.annTitle, &hasAddr) ||
            !Member(item, "resname", &a.annSubTitle) || !Member(item, "company", &a.company) ||
            !Member(item, "major", &a.major) || !Member(item, "id", &a.returnId) ||
            !Member(item, "url", &url))
            continue;
        if (!hasAddr) a.annTitle = "title";
        out->annotations.push_back(std::move(a));
        out->hasAddr.push_back(hasAddr);
    }
    return true;
}
