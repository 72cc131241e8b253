/*
 * Keeps one process-wide settings record, lets a candidate replace it only after it passes the
 * check, and builds the tile, search and reverse addresses from whatever is current at the time of
 * each call. Every address builder returns an empty string while its setting is unset, and every
 * value put into a query goes through the percent encoder first.
 */
#include "shell/services/map_view/map_settings.h"

#include <cstdio>

namespace {

MapSettings& Current() {
    static MapSettings settings;
    return settings;
}

// True only when the text starts with either scheme: an rfind from position 0 can match nothing
// but a prefix.
bool WebAddress(const std::string& text) {
    return text.rfind("http://", 0) == 0 || text.rfind("https://", 0) == 0;
}

bool Printable(const std::string& text) {
    // Rejects space, control bytes, DEL and every byte of 0x80 and above, so any non-ASCII
    // character fails.
    for (unsigned char c : text)
        if (c <= 0x20 || c >= 0x7F) return false;
    return true;
}

void ReplaceAll(std::string* text, const std::string& from, const std::string& to) {
    // The search resumes after the inserted text, so a replacement that itself holds the pattern
    // is not replaced again and the loop ends.
    for (size_t at = text->find(from); at != std::string::npos;
         at = text->find(from, at + to.size()))
        text->replace(at, from.size(), to);
}

std::string Degrees(double v) {
    char text[64];
    // Six decimals, e.g. 51.5 becomes "51.500000".
    std::snprintf(text, sizeof text, "%.6f", v);
    return text;
}

std::string KeyParameter() {
    const std::string& key = Current().key;
    // An empty key adds no parameter at all rather than an empty "&key=".
    return key.empty() ? "" : "&key=" + Map_PercentEncode(key);
}

}  // namespace

bool MapSettings_Check(const MapSettings& s, std::string* reason) {
    auto fail = [&](const char* why) {
        if (reason) *reason = why;
        return false;
    };
    if (s.tiles.size() > kMapSettingMaxBytes || s.geocoder.size() > kMapSettingMaxBytes ||
        s.key.size() > kMapSettingMaxBytes)
        return fail("a map setting is too long");
    if (!s.tiles.empty() &&
        (!WebAddress(s.tiles) || !Printable(s.tiles) || s.tiles.find("{z}") == std::string::npos ||
         s.tiles.find("{x}") == std::string::npos || s.tiles.find("{y}") == std::string::npos))
        return fail("the tile template must be an http(s) address with {z}, {x} and {y}");
    // A query or fragment is refused because the search and reverse paths are appended straight to
    // this base.
    if (!s.geocoder.empty() && (!WebAddress(s.geocoder) || !Printable(s.geocoder) ||
                                s.geocoder.find_first_of("?#") != std::string::npos))
        return fail("the geocoder must be an http(s) address without a query");
    if (!Printable(s.key)) return fail("the map key may not hold blanks or control characters");
    return true;
}

bool MapSettings_Set(const MapSettings& settings) {
    // Invalid settings leave the current ones untouched.
    if (!MapSettings_Check(settings, nullptr)) return false;
    Current() = settings;
    return true;
}

const MapSettings& MapSettings_Get() {
    return Current();
}

std::string MapSettings_TileAddress(int zoom, int x, int y) {
    std::string address = Current().tiles;
    if (address.empty()) return "";
    ReplaceAll(&address, "{z}", std::to_string(zoom));
    ReplaceAll(&address, "{x}", std::to_string(x));
    ReplaceAll(&address, "{y}", std::to_string(y));
    // Every occurrence of each placeholder is replaced: with ".../{z}/{x}/{y}.png", zoom 3, x 5
    // and y 2 give ".../3/5/2.png", and an empty key turns "{key}" into nothing.
    ReplaceAll(&address, "{key}", Map_PercentEncode(Current().key));
    return address;
}

std::string MapSettings_SearchAddress(const std::string& keyword, double latitude, double longitude,
                                      double radius) {
    const std::string& base = Current().geocoder;
    if (base.empty()) return "";
    char metres[32];
    // Whole metres: 1500.4 is written as "1500".
    std::snprintf(metres, sizeof metres, "%.0f", radius);
    return base + "/search?keywords=" + Map_PercentEncode(keyword) +
           "&location=" + Degrees(latitude) + "," + Degrees(longitude) + "&radius=" + metres +
           KeyParameter();
}

std::string MapSettings_ReverseAddress(double latitude, double longitude) {
    const std::string& base = Current().geocoder;
    if (base.empty()) return "";
    return base + "/reverse?location=" + Degrees(latitude) + "," + Degrees(longitude) +
           "&radius=10000" + KeyParameter();
}

std::string Map_PercentEncode(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // High nibble then low nibble: a space, byte 0x20, becomes "%20".
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}
