#pragma once
// Where the map's pictures and places come from, set by the launcher (no
// service or key is built in):
//
//  - tiles: an address template of 256-pixel XYZ raster tiles (Web
//    Mercator) with "{z}", "{x}" and "{y}", and "{key}" where the service
//    wants the key, e.g. "https://tiles.example/{z}/{x}/{y}.png?k={key}";
//  - geocoder: the base address of a JSON geocoding service that answers
//      <base>/search?keywords=K&location=LAT,LON&radius=R[&key=KEY]
//      <base>/reverse?location=LAT,LON&radius=10000[&key=KEY]
//    (degrees with 6 decimals, metres) with the replies map_geocoder.h
//    describes;
//  - key: the service key, put into both.
//
// Unset, the map shows a grey grid and searches answer that nothing was
// found. Main thread.
#include <string>

struct MapSettings {
    std::string tiles;
    std::string geocoder;
    std::string key;
};

// Longest template, base address and key taken.
constexpr size_t kMapSettingMaxBytes = 1024;

// Whether the values may be used: an "http://" or "https://" template with
// "{z}", "{x}" and "{y}", a base address of that kind without "?" or "#",
// a key of printable characters without blanks; empty values are unset.
// False with a reason otherwise.
bool MapSettings_Check(const MapSettings& settings, std::string* reason);
// Takes settings that passed the check (others are ignored, false).
bool MapSettings_Set(const MapSettings& settings);
const MapSettings& MapSettings_Get();

// The address of a tile, or "" without a template.
std::string MapSettings_TileAddress(int zoom, int x, int y);
// The geocoder's addresses, or "" without a geocoder.
std::string MapSettings_SearchAddress(const std::string& keyword, double latitude, double longitude,
                                      double radius);
std::string MapSettings_ReverseAddress(double latitude, double longitude);
// Every byte but letters, digits and "-._~" as %XX.
std::string Map_PercentEncode(const std::string& text);
