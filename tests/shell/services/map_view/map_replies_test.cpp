// What the map reads from outside: the geocoding service's replies, the
// places text of "ShowPOIs" and the launcher's map settings; and the answer
// texts made from them (valid JSON whatever the names hold).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/json/json.h"
#include "shell/services/map_view/map_geocoder.h"
#include "shell/services/map_view/map_geometry.h"
#include "shell/services/map_view/map_pois.h"
#include "shell/services/map_view/map_settings.h"

namespace {

// Only success matters, so the parsed tree is freed at once.
bool IsJson(const std::string& text) {
    JsonItem* root = Json_Parse(text.c_str());
    Json_Delete(root);
    return root != nullptr;
}

}  // namespace

// The same vector is reused, and failing cases expect a size of 0 after a success left one place,
// so each parse first empties it. The parse fails when "places" is not an array, the root is not
// an object, or the text is cut off, empty, or past kMapReplyMaxBytes. Bad entries are skipped
// while the parse still succeeds.
TEST(MapReplies, SearchRepliesBoundedAndAnsweredAsValidJson) {
    std::vector<MapPlace> places;
    struct Case {
        std::string reply;
        bool ok;
        size_t count;
    } cases[] = {
        {R"({"places":[]})", true, 0},
        {R"({"places":[{"name":"a","latitude":1,"longitude":2}]})", true, 1},
        // Unusable coordinates, a wrong kind of text: that place is left out.
        {R"({"places":[{"latitude":91,"longitude":2},{"latitude":"1e400","longitude":2},
                       {"name":5,"latitude":1,"longitude":2},{"name":[],"latitude":1,"longitude":2},
                       {"latitude":1}]})",
         true, 1},
        {R"({"places":{}})", false, 0},
        {R"([1])", false, 0},
        {R"({"places":[)", false, 0},
        {"", false, 0},
        {"{\"places\":[{\"name\":\"" + std::string(kMapTextMaxBytes + 1, 'n') +
             "\",\"latitude\":1,\"longitude\":2}]}",
         true, 0},
        {"{\"places\":[]}" + std::string(kMapReplyMaxBytes, ' '), false, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MapGeocoder_ParseSearch(c.reply, &places), c.ok) << c.reply.substr(0, 80);
        EXPECT_EQ(places.size(), c.count) << c.reply.substr(0, 80);
    }
    // Builds kMapMaxPlaces + 5 unnamed places with valid coordinates; the parse succeeds and keeps
    // only the first kMapMaxPlaces.
    std::string many = "{\"places\":[";
    for (size_t i = 0; i < kMapMaxPlaces + 5; ++i)
        many += std::string(i ? "," : "") + "{\"latitude\":1,\"longitude\":2}";
    ASSERT_TRUE(MapGeocoder_ParseSearch(many + "]}", &places));
    EXPECT_EQ(places.size(), kMapMaxPlaces);

    // Names with quotes, backslashes and control characters stay inside their strings.
    MapPlace odd;
    odd.name = "a\"b\\c\n";
    odd.city = "\x01";
    odd.latitude = -33.8675;
    odd.longitude = 151.207;
    // A default MapPlace sits beside the odd one, and the answer still parses. Coordinates are
    // written as quoted strings with six decimals, and an empty list gives "{}".
    const std::string answer = MapGeocoder_SearchAnswer({odd, MapPlace()});
    EXPECT_TRUE(IsJson(answer)) << answer;
    EXPECT_EQ(answer.substr(0, 61),
              R"({"data":[{"latitude":"-33.867500","longitude":"151.207000","n)");
    EXPECT_EQ(MapGeocoder_SearchAnswer({}), "{}");
}

// The address text joins province, district, township, neighbourhood, building and street with
// spaces, skipping the empty city, and puts the number right after the street.
TEST(MapReplies, ReverseRepliesComposeTheAddress) {
    MapAddress a;
    ASSERT_TRUE(MapGeocoder_ParseReverse(
        R"({"formatted":"f","province":"P","city":"","district":"D","township":"T",
            "neighborhood":"N","building":"B","street":"S","number":12})",
        &a));
    EXPECT_EQ(MapGeocoder_AddressText(a), "P D T N B S12号");
    // With an empty city, MapGeocoder_City falls back to the province.
    EXPECT_EQ(MapGeocoder_City(a), "P");
    a.city = "C";
    EXPECT_EQ(MapGeocoder_City(a), "C");
    EXPECT_EQ(MapGeocoder_AddressText(MapAddress()), "");
    // Parsing needs "formatted" as a string, and a city, when present, must be a string too.
    EXPECT_FALSE(MapGeocoder_ParseReverse(R"({"city":"C"})", &a));
    EXPECT_FALSE(MapGeocoder_ParseReverse(R"({"formatted":1})", &a));
    EXPECT_FALSE(MapGeocoder_ParseReverse(R"({"formatted":"f","city":{}})", &a));
    EXPECT_EQ(MapGeocoder_ReverseAnswer("a\"", "c"), R"({"address":"a\"","city":"c"})");
    // The position answer prints coordinates without fixed decimals: -1 stays "-1".
    EXPECT_EQ(MapGeocoder_PositionAnswer(-1, 2, "x"),
              R"({"latitude":"-1","longitude":"2","desc":"x"})");
}

// POI coordinates are millionths of a degree, given as a number or a numeric string: 39916527
// becomes 39.916527. The entries "north", 1000000000 (a thousand degrees) and the bare 7 are
// dropped, leaving two.
TEST(MapReplies, PlacesTextOfShowPois) {
    MapPois pois;
    ASSERT_TRUE(MapPois_Parse(R"({"showType":"14","pois":[
        {"latitude":39916527,"longitude":"116397128","addr":"A","resname":"R","id":"x7"},
        {"latitude":1,"longitude":2},
        {"latitude":"north","longitude":2},
        {"latitude":1000000000,"longitude":2},
        7]})",
                              &pois));
    // A showType given as the string "14" is read as 14.
    EXPECT_EQ(pois.showType, 14);
    ASSERT_EQ(pois.annotations.size(), 2u);
    EXPECT_NEAR(pois.annotations[0].annCoord.latitude, 39.916527, 1e-12);
    EXPECT_NEAR(pois.annotations[0].annCoord.longitude, 116.397128, 1e-12);
    EXPECT_EQ(pois.annotations[0].annTitle, "A");
    EXPECT_EQ(pois.annotations[0].returnId, "x7");
    // Without "addr" the title defaults to "title", and hasAddr records false for that entry.
    EXPECT_EQ(pois.annotations[1].annTitle, "title");
    EXPECT_EQ(pois.hasAddr, (std::vector<bool>{true, false}));
    EXPECT_TRUE(MapPois_Parse(R"({"showType":2})", &pois));
    EXPECT_TRUE(pois.annotations.empty());
    EXPECT_FALSE(MapPois_Parse("", &pois));
    EXPECT_FALSE(MapPois_Parse("[]", &pois));
    EXPECT_FALSE(MapPois_Parse(std::string(kMapPoisMaxBytes + 1, ' '), &pois));
}

// All empty is accepted. The tile template needs {z}, {x} and {y} and must not be a file link. The
// service must be http(s) with no query string. A key may not hold a space, and a value of
// kMapSettingMaxBytes bytes is too long. A reason is written exactly when the check fails.
TEST(MapReplies, SettingsAndAddresses) {
    struct Case {
        MapSettings settings;
        bool ok;
    } cases[] = {
        {{"", "", ""}, true},
        {{"https://t.example/{z}/{x}/{y}.png?k={key}", "http://g.example/api", "abc"}, true},
        {{"https://t.example/{z}/{x}.png", "", ""}, false},
        {{"file:///tmp/{z}/{x}/{y}.png", "", ""}, false},
        {{"", "ftp://g.example", ""}, false},
        {{"", "http://g.example/api?x=1", ""}, false},
        {{"", "", "a b"}, false},
        {{std::string(kMapSettingMaxBytes, 'x'), "", ""}, false},
    };
    for (const Case& c : cases) {
        std::string reason;
        EXPECT_EQ(MapSettings_Check(c.settings, &reason), c.ok) << c.settings.tiles;
        EXPECT_EQ(reason.empty(), c.ok);
    }
    // With no addresses configured, the address builders return empty text.
    EXPECT_EQ(MapSettings_TileAddress(1, 2, 3), "");
    EXPECT_EQ(MapSettings_SearchAddress("x", 1, 2, 3), "");
    ASSERT_TRUE(MapSettings_Set(
        {"https://t.example/{z}/{x}/{y}.png?k={key}", "http://g.example/api", "k&y"}));
    // {z}, {x} and {y} take 3, 4 and 5, and the key is percent-encoded, so "&" becomes %26.
    EXPECT_EQ(MapSettings_TileAddress(3, 4, 5), "https://t.example/3/4/5.png?k=k%26y");
    // "/search" is appended to the service address, and the keywords are percent-encoded UTF-8
    // (the space becomes %20). The location is latitude then longitude with six decimals; reverse
    // lookups use "/reverse" and a fixed radius of 10000.
    EXPECT_EQ(MapSettings_SearchAddress("茶 &x", 39.9, -116.4, 500),
              "http://g.example/api/search?keywords=%E8%8C%B6%20%26x&location=39.900000,"
              "-116.400000&radius=500&key=k%26y");
    EXPECT_EQ(MapSettings_ReverseAddress(1, 2),
              "http://g.example/api/reverse?location=1.000000,2.000000&radius=10000&key=k%26y");
    // A rejected Set leaves the previous settings in place, so the key is still "k&y".
    EXPECT_FALSE(MapSettings_Set({"bad", "", ""}));
    EXPECT_EQ(MapSettings_Get().key, "k&y");
    // The settings are shared state, so they are reset to empty for later tests.
    ASSERT_TRUE(MapSettings_Set(MapSettings()));
}

TEST(MapReplies, WebMercatorProjection) {
    // At zoom 2 the origin maps to 512, half of 256 × 2², so the world spans 256 pixels at zoom 0
    // and doubles with each zoom level.
    const MapPoint origin = Map_Project({0, 0}, 2);
    EXPECT_DOUBLE_EQ(origin.x, 512);
    EXPECT_NEAR(origin.y, 512, 1e-9);
    // kMapMaxLatitude at longitude -180 projects to the top-left corner, (0, 0).
    const MapPoint corner = Map_Project({kMapMaxLatitude, -180}, 3);
    EXPECT_NEAR(corner.x, 0, 1e-9);
    EXPECT_NEAR(corner.y, 0, 1e-6);
    const MapCoordinate back = Map_Unproject(Map_Project({39.9, 116.4}, 15), 15);
    EXPECT_NEAR(back.latitude, 39.9, 1e-9);
    EXPECT_NEAR(back.longitude, 116.4, 1e-9);
    // A tenth of a degree around Beijing fits 320 x 240 at zoom 11, not 12.
    EXPECT_EQ(Map_ZoomForSpan({39.9179, 116.3974}, 0.1, 0.1, 320, 240), 11);
}
