/*
 * Reads the geocoding service's search and reverse replies into MapPlace and MapAddress, and
 * builds the answer texts sent back from them. Parse bounds the reply and requires a JSON object.
 * Members then go through the shared MapReplyJson readers, which bound texts and coordinates.
 * Answers are assembled by string concatenation, with every value passed through ShellJson_Quote.
 */
#include "shell/services/map_view/map_geocoder.h"

#include <cstdio>
#include <memory>

#include "platform/json/json.h"
#include "shell/services/map_view/map_reply_json.h"
#include "shell/start/shell_json.h"

namespace {

// Lets unique_ptr free the parsed tree with Json_Delete on every return path.
struct TreeFree {
    void operator()(JsonItem* item) const { Json_Delete(item); }
};
using Tree = std::unique_ptr<JsonItem, TreeFree>;

Tree Parse(const std::string& reply) {
    // Empty or oversized replies are rejected before any parsing.
    if (reply.empty() || reply.size() > kMapReplyMaxBytes) return nullptr;
    Tree root(Json_Parse(reply.c_str()));
    if (!root || Json_GetType(root.get()) != kJsonObject) return nullptr;
    return root;
}

bool Text(const JsonItem* object, const char* key, std::string* out) {
    return MapReplyJson_Text(object, key, kMapTextMaxBytes, out);
}

bool Degrees(const JsonItem* object, const char* key, double limit, double* out) {
    // A scale of 1 because the search reply's coordinates are already in degrees.
    return MapReplyJson_Degrees(object, key, 1.0, limit, out);
}

std::string Fixed(double v) {
    char text[64];
    // "%f" always gives six decimals, so 39.9 becomes "39.900000".
    std::snprintf(text, sizeof text, "%f", v);
    return text;
}

}  // namespace

bool MapGeocoder_ParseSearch(const std::string& reply, std::vector<MapPlace>* places) {
    places->clear();
    Tree root = Parse(reply);
    if (!root) return false;
    const JsonItem* list = Json_GetObjectItem(root.get(), "places");
    if (!list || Json_GetType(list) != kJsonArray) return false;
    // Stops once kMapMaxPlaces places are kept; skipped items do not count toward the cap.
    for (const JsonItem* item = list->child; item && places->size() < kMapMaxPlaces;
         item = item->next) {
        if (Json_GetType(item) != kJsonObject) continue;
        MapPlace p;
        // One bad member drops the whole place. Absent texts just stay empty, but both coordinates
        // are required.
        if (!Text(item, "name", &p.name) || !Text(item, "address", &p.address) ||
            !Text(item, "province", &p.province) || !Text(item, "city", &p.city) ||
            !Text(item, "phone", &p.phone) || !Degrees(item, "latitude", 90, &p.latitude) ||
            !Degrees(item, "longitude", 180, &p.longitude))
            continue;
        places->push_back(std::move(p));
    }
    return true;
}

bool MapGeocoder_ParseReverse(const std::string& reply, MapAddress* a) {
    *a = MapAddress();
    Tree root = Parse(reply);
    if (!root) return false;
    const JsonItem* formatted = Json_GetObjectItem(root.get(), "formatted");
    // Text alone would accept a missing or numeric "formatted", so a string is demanded here.
    if (!formatted || Json_GetType(formatted) != kJsonString) return false;
    const JsonItem* r = root.get();
    // Evaluation stops at the first failing member. Members read before it stay filled even though
    // false is returned.
    return Text(r, "formatted", &a->formatted) && Text(r, "province", &a->province) &&
           Text(r, "city", &a->city) && Text(r, "district", &a->district) &&
           Text(r, "township", &a->township) && Text(r, "neighborhood", &a->neighborhood) &&
           Text(r, "building", &a->building) && Text(r, "street", &a->street) &&
           Text(r, "number", &a->number);
}

std::string MapGeocoder_SearchAnswer(const std::vector<MapPlace>& places) {
    // No places gives "{}", not an empty "data" array.
    if (places.empty()) return "{}";
    std::string out = "{\"data\":[";
    for (size_t i = 0; i < places.size(); ++i) {
        const MapPlace& p = places[i];
        if (i) out += ',';
        // Coordinates are sent as quoted texts. The address always joins province, city and
        // address with blanks, even when some of them are empty.
        out += "{\"latitude\":" + ShellJson_Quote(Fixed(p.latitude)) +
               ",\"longitude\":" + ShellJson_Quote(Fixed(p.longitude)) +
               ",\"name\":" + ShellJson_Quote(p.name) +
               ",\"address\":" + ShellJson_Quote(p.province + " " + p.city + " " + p.address) +
               ",\"phoneNum\":" + ShellJson_Quote(p.phone) + "}";
    }
    return out + "]}";
}

std::string MapGeocoder_City(const MapAddress& a) {
    return a.city.empty() ? a.province : a.city;
}

std::string MapGeocoder_AddressText(const MapAddress& a) {
    std::string out;
    // Each non-empty part adds itself and one blank. Province "A", empty city, street "S" and
    // number "5" give "A S5号".
    for (const std::string* part :
         {&a.province, &a.city, &a.district, &a.township, &a.neighborhood, &a.building})
        if (!part->empty()) out += *part + " ";
    out += a.street;
    if (!a.number.empty()) out += a.number + "号";
    return out;
}

std::string MapGeocoder_ReverseAnswer(const std::string& address, const std::string& city) {
    return "{\"address\":" + ShellJson_Quote(address) + ",\"city\":" + ShellJson_Quote(city) + "}";
}

std::string MapGeocoder_PositionAnswer(long latitude, long longitude, const std::string& desc) {
    // The millionths are written as quoted decimal integers.
    return "{\"latitude\":" + ShellJson_Quote(std::to_string(latitude)) +
           ",\"longitude\":" + ShellJson_Quote(std::to_string(longitude)) +
           ",\"desc\":" + ShellJson_Quote(desc) + "}";
}
