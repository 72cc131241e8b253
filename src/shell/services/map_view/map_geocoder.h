#pragma once
// The geocoding service's replies and the answer texts made from them.
//
// A place search (<base>/search, map_settings.h) answers one JSON object:
//   {"places": [{"name": "..", "address": "..", "province": "..",
//                "city": "..", "latitude": 39.9, "longitude": 116.4,
//                "phone": ".."}, ...]}
// coordinates in degrees (numbers or numeric texts), every text optional.
// A reverse geocoding (<base>/reverse) answers:
//   {"formatted": "..", "province": "..", "city": "..", "district": "..",
//    "township": "..", "neighborhood": "..", "building": "..",
//    "street": "..", "number": ".."}
// "formatted" required, the components optional.
//
// Replies are bounded: at most kMapReplyMaxBytes, kMapMaxPlaces places (the
// rest ignored), texts of at most kMapTextMaxBytes (a place with a longer one
// is left out, never cut). Answer texts are built with JSON quoting, so
// names with quotes or backslashes stay valid JSON.
#include <cstddef>
#include <string>
#include <vector>

constexpr size_t kMapReplyMaxBytes = 256 * 1024;
constexpr size_t kMapMaxPlaces = 50;
constexpr size_t kMapTextMaxBytes = 1023;

struct MapPlace {
    std::string name;
    std::string address;
    std::string province;
    std::string city;
    std::string phone;
    double latitude = 0;
    double longitude = 0;
};

struct MapAddress {
    std::string formatted;
    std::string province;
    std::string city;
    std::string district;
    std::string township;
    std::string neighborhood;
    std::string building;
    std::string street;
    std::string number;
};

// False when the reply is not a search reply (too long, not JSON, no
// "places" array); true with the places otherwise (possibly none).
bool MapGeocoder_ParseSearch(const std::string& reply, std::vector<MapPlace>* places);
// False when the reply is not a reverse-geocoding reply.
bool MapGeocoder_ParseReverse(const std::string& reply, MapAddress* address);

// {"data":[{"latitude":"%f","longitude":"%f","name":..,"address":"province
// city address","phoneNum":..},...]}, or {} for no places.
std::string MapGeocoder_SearchAnswer(const std::vector<MapPlace>& places);
// The address's city: the city, or the province when the city is empty.
std::string MapGeocoder_City(const MapAddress& address);
// Province, city, district, township, neighbourhood and building, each with
// one blank after it, then the street, then the number with "号"; empty
// components add nothing.
std::string MapGeocoder_AddressText(const MapAddress& address);
// {"address":..,"city":..}.
std::string MapGeocoder_ReverseAnswer(const std::string& address, const std::string& city);
// {"latitude":"%d","longitude":"%d","desc":..} with millionths of a degree.
std::string MapGeocoder_PositionAnswer(long latitude, long longitude, const std::string& desc);
