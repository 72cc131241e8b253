// fuzz-layer: shell
// Text from outside the map: the first byte picks a search reply, a
// reverse-geocoding reply or a "ShowPOIs" places text; the rest is the text.
// Parsing stays within its bounds, and every answer text made from what was
// read is valid JSON.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/json/json.h"
#include "shell/services/map_view/map_geocoder.h"
#include "shell/services/map_view/map_pois.h"

namespace {

void MustBeJson(const std::string& text) {
    JsonItem* root = Json_Parse(text.c_str());
    if (!root) std::abort();
    Json_Delete(root);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 3) {
        case 0: {
            std::vector<MapPlace> places;
            if (MapGeocoder_ParseSearch(text, &places)) {
                if (places.size() > kMapMaxPlaces) std::abort();
                MustBeJson(MapGeocoder_SearchAnswer(places));
            } else if (!places.empty()) {
                std::abort();
            }
            break;
        }
        case 1: {
            MapAddress address;
            if (MapGeocoder_ParseReverse(text, &address)) {
                const std::string composed = MapGeocoder_AddressText(address);
                MustBeJson(MapGeocoder_ReverseAnswer(composed, MapGeocoder_City(address)));
                MustBeJson(MapGeocoder_PositionAnswer(-90000000, 180000000, composed));
            }
            break;
        }
        default: {
            MapPois pois;
            if (MapPois_Parse(text, &pois)) {
                if (pois.annotations.size() > kMapPoisMax ||
                    pois.annotations.size() != pois.hasAddr.size())
                    std::abort();
                for (const MATestAnnotation& a : pois.annotations)
                    if (a.annTitle.size() > kMapPoiTextMaxBytes ||
                        !(a.annCoord.latitude >= -90 && a.annCoord.latitude <= 90))
                        std::abort();
            }
            break;
        }
    }
    return 0;
}
