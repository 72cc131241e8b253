/*
 * Turns the "ShowPOIs" places text into a MapPois, with one annotation per usable place. The show
 * type and list are read from a bounded JSON object. Each place's members go through the shared
 * MapReplyJson readers; coordinates are given in millionths of a degree.
 */
#include "shell/services/map_view/map_pois.h"

#include <cstdlib>
#include <memory>

#include "platform/json/json.h"
#include "shell/services/map_view/map_reply_json.h"

namespace {

struct TreeFree {
    void operator()(JsonItem* item) const { Json_Delete(item); }
};

bool Member(const JsonItem* object, const char* key, std::string* out, bool* present = nullptr) {
    return MapReplyJson_Text(object, key, kMapPoiTextMaxBytes, out, present);
}

// Millionths of a degree as degrees.
bool Millionths(const JsonItem* object, const char* key, double limit, double* out) {
    // Scaled before the limit check, so 39900000 becomes 39.9.
    return MapReplyJson_Degrees(object, key, 1e-6, limit, out);
}

}  // namespace

bool MapPois_Parse(const std::string& text, MapPois* out) {
    *out = MapPois();
    if (text.empty() || text.size() > kMapPoisMaxBytes) return false;
    std::unique_ptr<JsonItem, TreeFree> root(Json_Parse(text.c_str()));
    if (!root || Json_GetType(root.get()) != kJsonObject) return false;
    const JsonItem* type = Json_GetObjectItem(root.get(), "showType");
    // Read as a number or a numeric text. An absent member leaves 0, and atoi gives 0 for a
    // non-numeric text.
    if (type && Json_GetType(type) == kJsonNumber) out->showType = type->integer;
    if (type && Json_GetType(type) == kJsonString && type->string)
        out->showType = std::atoi(type->string);
    const JsonItem* list = Json_GetObjectItem(root.get(), "pois");
    // A text without a "pois" array still succeeds, with no places.
    if (!list || Json_GetType(list) != kJsonArray) return true;
    for (const JsonItem* item = list->child; item && out->annotations.size() < kMapPoisMax;
         item = item->next) {
        if (Json_GetType(item) != kJsonObject) continue;
        MATestAnnotation a;
        bool hasAddr = false;
        std::string url;
        // "url" is read only to check it; a place whose url is too long or of another kind is
        // dropped, and its value is discarded.
        if (!Millionths(item, "latitude", 90, &a.annCoord.latitude) ||
            !Millionths(item, "longitude", 180, &a.annCoord.longitude) ||
            !Member(item, "addr", &a.annTitle, &hasAddr) ||
            !Member(item, "resname", &a.annSubTitle) || !Member(item, "company", &a.company) ||
            !Member(item, "major", &a.major) || !Member(item, "id", &a.returnId) ||
            !Member(item, "url", &url))
            continue;
        // A place with "addr" absent or null gets the title "title".
        if (!hasAddr) a.annTitle = "title";
        out->annotations.push_back(std::move(a));
        // Pushed together with the annotation, so both vectors keep the same index for each place.
        out->hasAddr.push_back(hasAddr);
    }
    return true;
}
