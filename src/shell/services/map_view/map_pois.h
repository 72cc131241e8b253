#pragma once
// The places text of "ShowPOIs":
//   {"showType": n, "pois": [{"latitude": millionths, "longitude":
//    millionths, "addr": "..", "resname": "..", "company": "..",
//    "major": "..", "id": .., "url": ".."}, ...]}
// Bounded: at most kMapPoisMaxBytes of text and kMapPoisMax places; a place
// without a usable coordinate or with a text over kMapPoiTextMaxBytes is
// left out (never cut).
#include <cstddef>
#include <string>
#include <vector>

#include "shell/services/map_view/ma_test_annotation.h"

constexpr size_t kMapPoisMaxBytes = 1024 * 1024;
constexpr size_t kMapPoisMax = 1000;
constexpr size_t kMapPoiTextMaxBytes = 1023;

struct MapPois {
    int showType = 0;
    // One annotation per usable place, in the text's order: title "addr"
    // (null when absent: hasAddr false and the title "title"), subtitle
    // "resname", company, major and returnId "id".
    std::vector<MATestAnnotation> annotations;
    std::vector<bool> hasAddr;
};

// False when the text is not such an object (too long, not JSON).
bool MapPois_Parse(const std::string& text, MapPois* out);
