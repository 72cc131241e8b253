// The shell's map behind the "MapView" component, driven through the
// component as pages drive it: tiles from a loopback tile server land where
// the projection puts them (a grey grid without a server), "showMap" and
// "ShowPOIs" change the annotations, a fake geocoding service's replies
// become the answer texts (and failures answers of their own), and locating
// through a stand-in for the location service answers only the latest
// observer.
#include "shell/services/map_view/map_view_engine.h"

#include <glib.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "components/component_fixture.h"
#include "components/map_view/map_view.h"
#include "graphics/bitmap/bitmap.h"
#include "graphics/codec/codec_jpeg.h"
#include "network/pipe/http_pipe.h"
#include "network/pipe/http_pipe_component.h"
#include "platform/files/dir.h"
#include "platform/files/file.h"
#include "platform/port/objc_bridge.h"
#include "platform/threads/completion_queue.h"
#include "platform/threads/hook.h"
#include "shell/bridge/objc_device.h"
#include "shell/bridge/objc_map_view.h"
#include "shell/services/location_engine.h"
#include "shell/services/map_view/map_drawing.h"
#include "shell/services/map_view/map_fetcher.h"
#include "shell/services/map_view/map_settings.h"
#include "shell/start/main_thread_queue.h"
#include "shell/window/overlay_views.h"
#include "support/fake_geoclue.h"
#include "support/http_route_server.h"
#include "support/image_fixtures.h"
#include "support/private_bus.h"

namespace {

using testsupport::HttpRouteServer;

struct Message {
    int message;
    std::string text;
    bool operator==(const Message& o) const { return message == o.message && text == o.text; }
};
std::vector<Message> g_messages;

void* RecorderCreate(const WChar*) {
    return Mem_Alloc(1);
}
int RecorderRelease(void* handle) {
    Mem_Free(handle);
    return 1;
}
int RecorderOnMessage(void*, int message, _tagDISPPARAMS* params, _tagVARIANT*) {
    const char* text = Params_GetUtf8(params, 0);
    g_messages.push_back({message, text ? text : "(none)"});
    return 1;
}

// The canvas (dark grey) with the shell's views composed over it.
constexpr int kCanvas = 160;
std::vector<uint8_t> Presented() {
    std::vector<uint8_t> rgba(kCanvas * kCanvas * 4, 0);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = rgba[i + 1] = rgba[i + 2] = 40;
        rgba[i + 3] = 255;
    }
    OverlayViews_Compose(rgba.data(), kCanvas, kCanvas);
    return rgba;
}
std::string PixelOf(const std::vector<uint8_t>& rgba, int x, int y) {
    const uint8_t* p = &rgba[(static_cast<size_t>(y) * kCanvas + x) * 4];
    return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
}

// The colour a tile of the test server has.
std::string TileColour(int z, int x, int y) {
    return std::to_string(50 + 60 * x) + "," + std::to_string(50 + 60 * y) + "," +
           std::to_string(30 * z);
}

class MapViewEngineTest : public componenttest::ComponentTest {
protected:
    void SetUp() override {
        ComponentTest::SetUp();
        g_messages.clear();
        MainQueue_Reset();
        MapView_ResetRequests();
        LocationEngine::sharedInstance()->reset();
        ObjCBridge bridge = ObjC();
        bridge.MapView_Open = objC_MapView_Open;
        bridge.MapView_Close = objC_MapView_Close;
        bridge.MapView_GetCurrentPosition = objC_MapView_GetCurrentPosition;
        bridge.MapView_Search = objC_MapView_Search;
        bridge.MapView_Reverse = objC_MapView_Reverse;
        bridge.MapView_ShowMap = objC_MapView_ShowMap;
        bridge.MapView_ShowPOIs = objC_MapView_ShowPOIs;
        ObjC_Install(bridge);
        ASSERT_EQ(RegisterMapViewComponent(), 1);
        ASSERT_EQ(RegisterHttpPipeComponent(), 1);
        ASSERT_EQ(Component_Register(u"Recorder", RecorderCreate, RecorderRelease, nullptr, nullptr,
                                     nullptr, RecorderOnMessage, 0, nullptr, nullptr),
                  1);
        ASSERT_TRUE(server_.ok());
        // The network manager runs and the network is up, as the shell reports it.
        Create(u"HttpPipe");
        Hook_DispatchEvent(kEventNetworkState, 7, 1);
        objC_MapView_SetScale(1);
        objC_MapView_Init(nullptr);
        engine_ = MapViewEngine::sharedInstance();
        ASSERT_NE(engine_, nullptr);
        map_ = Create(u"MapView");
    }
    void TearDown() override {
        objC_MapView_Release();
        MapSettings_Set(MapSettings());
        LocationEngine::sharedInstance()->reset();
        ComponentTest::TearDown();
        MapView_ResetRequests();
        CompletionRecord record;
        while (CompletionQueue_Pop(CompletionQueue_Get(), &record)) {
        }
    }

    // A frame step's share of the work: the network manager's answers, the
    // main-thread queue, the GLib main context.
    // The number of the network manager's records handed over.
    static int Step() {
        int records = 0;
        CompletionRecord record;
        while (CompletionQueue_Pop(CompletionQueue_Get(), &record)) {
            ++records;
            CToy* pipe = Component_FindObject(u"HttpPipe", nullptr);
            int64_t id = -1;
            if (!pipe || !Component_GetIDsOfNames(pipe, u"OnCompleteCmd", 1, &id)) continue;
            _tagVARIANT values[2];
            Variant_SetLong(&values[0], record.value1);
            Variant_SetInt(&values[1], static_cast<int32_t>(record.value2));
            _tagDISPPARAMS params{2, values};
            _tagVARIANT result;
            Variant_Clear(&result);
            Component_Invoke(pipe, id, &params, &result);
        }
        MainQueue_Drain();
        g_main_context_iteration(nullptr, FALSE);
        return records;
    }
    // Waits for the event (the limit only ends a hang).
    static bool Until(const std::function<bool()>& done,
                      int timeoutMs = testsupport::kDesktopServiceWaitMs) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            Step();
            if (done()) return true;
            if (std::chrono::steady_clock::now() >= end) return false;
            std::this_thread::yield();
        }
    }

    int64_t Invoke(const char16_t* method, std::vector<_tagVARIANT> args) {
        _tagVARIANT result;
        Call(map_, method, std::move(args), &result);
        return result.type == kVarLong ? result.llVal : -999;
    }
    void UseGeocoder() {
        MapSettings settings;
        settings.geocoder = server_.Url("/geo");
        settings.key = "0123456789abcdef0123456789abcdef";
        ASSERT_TRUE(MapSettings_Set(settings));
    }
    // The request target the geocoder gets for an address of MapSettings_*.
    std::string Target(const std::string& address) {
        return address.substr(server_.Url("").size());
    }

    HttpRouteServer server_;
    MapViewEngine* engine_ = nullptr;
    CToy* map_ = nullptr;
};

}  // namespace

TEST_F(MapViewEngineTest, TilesFromTheTileServerLandWhereTheProjectionPutsThem) {
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y)
            server_.Serve("/tiles/2/" + std::to_string(x) + "/" + std::to_string(y) + ".png",
                          testsupport::EncodeSolidPng(256, 256, 50 + 60 * x, 50 + 60 * y, 60),
                          "Content-Type: image/png\r\n");
    MapSettings settings;
    settings.tiles = server_.Url("/tiles/{z}/{x}/{y}.png");
    ASSERT_TRUE(MapSettings_Set(settings));

    EXPECT_EQ(Invoke(u"Open", {componenttest::Long(0), componenttest::Long(0),
                               componenttest::Long(128), componenttest::Long(128)}),
              1);
    // Centred on the meeting point of tiles (1..2, 1..2) at zoom 2: world
    // pixels 448..575 on both axes, so the view's quarters are four tiles.
    engine_->mapview()->setZoomLevel(2);
    engine_->mapview()->setCenterCoordinate({0, 0});
    Presented();  // drawing asks for the tiles in sight
    ASSERT_TRUE(Until([this] { return engine_->tiles().waiting() == 0; }));
    const std::vector<uint8_t> shown = Presented();
    // Nearest-pixel drawing of solid tiles: exact colours (tolerance 0).
    EXPECT_EQ(PixelOf(shown, 32, 32), TileColour(2, 1, 1));
    EXPECT_EQ(PixelOf(shown, 100, 20), TileColour(2, 2, 1));
    EXPECT_EQ(PixelOf(shown, 20, 100), TileColour(2, 1, 2));
    EXPECT_EQ(PixelOf(shown, 120, 120), TileColour(2, 2, 2));
    // The tile edge falls between view pixels 63 and 64.
    EXPECT_EQ(PixelOf(shown, 63, 10), TileColour(2, 1, 1));
    EXPECT_EQ(PixelOf(shown, 64, 10), TileColour(2, 2, 1));
    // The engine's picture stays outside the rectangle.
    EXPECT_EQ(PixelOf(shown, 140, 140), "40,40,40");
    EXPECT_EQ(server_.CountOf("/tiles/2/1/1.png"), 1);
    EXPECT_EQ(server_.CountOf("/tiles/2/0/0.png"), 0);

    // A tile fetched once is read from its cached file afterwards.
    engine_->tiles().clear();
    Presented();
    ASSERT_TRUE(Until([this] { return engine_->tiles().waiting() == 0; }));
    EXPECT_EQ(PixelOf(Presented(), 32, 32), TileColour(2, 1, 1));
    EXPECT_EQ(server_.CountOf("/tiles/2/1/1.png"), 1);

    // Closed, the map shows nothing.
    EXPECT_EQ(Invoke(u"Close", {}), 1);
    EXPECT_EQ(PixelOf(Presented(), 32, 32), "40,40,40");
}

// The map's requests carry plain numbers as their user values, which pages
// may give too: its observer is the shell's own, so no page can make one and
// answer a request the map still waits for.
TEST_F(MapViewEngineTest, PagesCannotMakeTheObserverOfTheMapsRequests) {
    server_.Serve("/tile.png", testsupport::EncodeSolidPng(8, 8, 1, 2, 3));
    bool answered = false;
    ASSERT_TRUE(MapFetcher::sharedInstance()->fetch(server_.Url("/tile.png"), u"CACHE:\\tile.png",
                                                    false, [&](bool ok) { answered = ok; }));
    ASSERT_TRUE(Until([&] { return answered; }));
    EXPECT_NE(Component_FindObject(u"MapView_HttpObserver", nullptr), nullptr);
    EXPECT_EQ(Run(NewHost(), R"(
        check{{"made by name", function() return pluginCreate("MapView_HttpObserver") end, {0, 1}}}
    )"),
              "");
}

TEST_F(MapViewEngineTest, JpegTilesToo) {
    // A solid JPEG tile, made with the engine's own encoder.
    Bitmap* solid = Bitmap_CreateWithDepth(256, 256, 32);
    ASSERT_NE(solid, nullptr);
    for (int y = 0; y < 256; ++y) {
        uint8_t* row = solid->pixels + y * Bitmap_Stride(solid);
        for (int x = 0; x < 256; ++x) {
            row[x * 4] = 110, row[x * 4 + 1] = 170, row[x * 4 + 2] = 60, row[x * 4 + 3] = 255;
        }
    }
    Dir_Create(u"CACHE:\\");
    ASSERT_EQ(JpegCodec_Encode(solid, u"CACHE:\\solid.jpg", 95), 1);
    Bitmap_Destroy(solid);
    char* bytes = nullptr;
    const int64_t size = File_ReadAll(u"CACHE:\\solid.jpg", &bytes);
    ASSERT_GT(size, 0);
    server_.Serve("/tiles/2/1/1.jpg", std::string(bytes, static_cast<size_t>(size)));
    Mem_Free(bytes);
    MapSettings settings;
    settings.tiles = server_.Url("/tiles/{z}/{x}/{y}.jpg");
    ASSERT_TRUE(MapSettings_Set(settings));
    Invoke(u"Open", {componenttest::Long(0), componenttest::Long(0), componenttest::Long(128),
                     componenttest::Long(128)});
    engine_->mapview()->setZoomLevel(2);
    engine_->mapview()->setCenterCoordinate({0, 0});
    engine_->tick();
    ASSERT_TRUE(Until([this] { return engine_->tiles().waiting() == 0; }));
    // JPEG is lossy: each channel within 4 of (110, 170, 60).
    const std::vector<uint8_t> shown = Presented();
    const uint8_t* p = &shown[(static_cast<size_t>(32) * kCanvas + 32) * 4];
    EXPECT_NEAR(p[0], 110, 4);
    EXPECT_NEAR(p[1], 170, 4);
    EXPECT_NEAR(p[2], 60, 4);
}

TEST_F(MapViewEngineTest, TilesRefusedWhileTheNetworkIsDownAreAskedForOnceItIsUp) {
    server_.Serve("/tiles/2/1/1.png", testsupport::EncodeSolidPng(256, 256, 110, 110, 60));
    MapSettings settings;
    settings.tiles = server_.Url("/tiles/{z}/{x}/{y}.png");
    ASSERT_TRUE(MapSettings_Set(settings));
    Hook_DispatchEvent(kEventNetworkState, 7, 0);
    Invoke(u"Open", {componenttest::Long(0), componenttest::Long(0), componenttest::Long(128),
                     componenttest::Long(128)});
    engine_->mapview()->setZoomLevel(2);
    engine_->mapview()->setCenterCoordinate({0, 0});
    engine_->tick();  // drawn while shown: the tiles are asked for, and refused
    EXPECT_EQ(engine_->tiles().waiting(), 0u);
    // Each of the four tiles was asked for once however many rows and
    // drawings showed it: one refusal answer and one network-down notice
    // each, not hundreds flooding the frame's queue.
    Presented();
    EXPECT_EQ(Step(), 2 * 4);
    Hook_DispatchEvent(kEventNetworkState, 7, 1);
    clock_.advance(kMapTileRetryDelayMs - 1);
    engine_->tick();
    EXPECT_EQ(engine_->tiles().waiting(), 0u);
    clock_.advance(1);
    engine_->tick();
    EXPECT_EQ(engine_->tiles().waiting(), 4u);
    ASSERT_TRUE(Until([this] { return engine_->tiles().waiting() == 0; }));
    EXPECT_EQ(PixelOf(Presented(), 32, 32), TileColour(2, 1, 1));
}

TEST_F(MapViewEngineTest, WithoutTilesTheMapIsAGridAndAFailedTileStaysGrid) {
    EXPECT_EQ(Invoke(u"Open", {componenttest::Long(0), componenttest::Long(0),
                               componenttest::Long(128), componenttest::Long(128)}),
              1);
    engine_->mapview()->setZoomLevel(2);
    engine_->mapview()->setCenterCoordinate({0, 0});
    // World pixel 448 (view x 0) is on a grid line, 464 (x 16) is not.
    std::vector<uint8_t> shown = Presented();
    const std::string field = std::to_string(kMapGridField) + "," + std::to_string(kMapGridField) +
                              "," + std::to_string(kMapGridField);
    const std::string line = std::to_string(kMapGridLine) + "," + std::to_string(kMapGridLine) +
                             "," + std::to_string(kMapGridLine);
    EXPECT_EQ(PixelOf(shown, 16, 16), field);
    EXPECT_EQ(PixelOf(shown, 0, 16), line);
    EXPECT_EQ(PixelOf(shown, 16, 64), line);
    EXPECT_EQ(server_.Requests().size(), 0u);

    // A server that answers 404 for every tile: the grid stays.
    MapSettings settings;
    settings.tiles = server_.Url("/missing/{z}/{x}/{y}.png");
    ASSERT_TRUE(MapSettings_Set(settings));
    engine_->mapview()->setNeedsDisplay();
    Presented();
    ASSERT_TRUE(Until([this] { return engine_->tiles().waiting() == 0; }));
    EXPECT_EQ(PixelOf(Presented(), 16, 16), field);
    EXPECT_EQ(server_.Requests().size(), 4u);
}

TEST_F(MapViewEngineTest, OpenShowsTheCurrentLocationAndShowMapLeavesOneAnnotation) {
    EXPECT_EQ(Invoke(u"Open", {componenttest::Long(10), componenttest::Long(20),
                               componenttest::Long(140), componenttest::Long(130)}),
              1);
    MapSurfaceView* view = engine_->mapview();
    EXPECT_TRUE(engine_->bBapIsShow());
    EXPECT_EQ(view->zoomLevel(), 15);
    EXPECT_TRUE(view->longPressEnabled());
    ASSERT_EQ(view->annotations().size(), 1u);
    EXPECT_EQ(view->annotations()[0]->annTitle, kMapCurrentTitle);
    const OverlayFrame f = view->overlayFrame();
    EXPECT_EQ(f.x, 10);
    EXPECT_EQ(f.y, 20);
    EXPECT_EQ(f.width, 140);
    EXPECT_EQ(f.height, 130);
    // The same rectangle again while shown changes nothing (the zoom stays).
    view->setZoomLevel(9);
    Invoke(u"Open", {componenttest::Long(10), componenttest::Long(20), componenttest::Long(140),
                     componenttest::Long(130)});
    EXPECT_EQ(view->zoomLevel(), 9);

    EXPECT_EQ(Invoke(u"ShowPOIs", {componenttest::Object(map_), componenttest::Long(1),
                                   componenttest::Utf8(R"({"showType":8,"pois":[
                {"latitude":39100000,"longitude":116100000,"addr":"a"},
                {"latitude":39200000,"longitude":116200000,"addr":"b"}]})"),
                                   componenttest::Long(0)}),
              0);
    EXPECT_EQ(view->annotations().size(), 3u);
    EXPECT_EQ(Invoke(u"showMap", {componenttest::Long(39000000), componenttest::Long(116000000),
                                  componenttest::Utf8("Here"), componenttest::Long(1)}),
              1);
    ASSERT_EQ(view->annotations().size(), 1u);
    EXPECT_DOUBLE_EQ(view->annotations()[0]->annCoord.latitude, 39.0);
    EXPECT_DOUBLE_EQ(view->annotations()[0]->annCoord.longitude, 116.0);
    EXPECT_EQ(view->annotations()[0]->annTitle, "Here");
    EXPECT_DOUBLE_EQ(view->centerCoordinate().latitude, 39.0);
    EXPECT_DOUBLE_EQ(view->centerCoordinate().longitude, 116.0);
    // Its pin is drawn red at the view's centre, canvas (80, 85), beside the
    // locate button at (80, 70) in the view.
    const std::vector<uint8_t> shown = Presented();
    EXPECT_EQ(PixelOf(shown, 80, 85), "220,50,50");
    EXPECT_EQ(PixelOf(shown, 110, 100), "60,60,60");  // the button's cross

    // Closing clears the annotations; opening again brings the current location back.
    Invoke(u"Close", {});
    EXPECT_TRUE(view->annotations().empty());
    EXPECT_FALSE(engine_->bBapIsShow());
    Invoke(u"Open", {componenttest::Long(10), componenttest::Long(20), componenttest::Long(140),
                     componenttest::Long(130)});
    ASSERT_EQ(view->annotations().size(), 1u);
    EXPECT_EQ(view->annotations()[0], engine_->curAnnotation());
}

TEST_F(MapViewEngineTest, ShowPoisByShowType) {
    Invoke(u"Open", {componenttest::Long(0), componenttest::Long(0), componenttest::Long(100),
                     componenttest::Long(100)});
    MapSurfaceView* view = engine_->mapview();
    const size_t listed = MapViewEngine::shownPlaces().size();
    // Type 14: the title comes from "addr", or is "title" without one.
    Invoke(u"ShowPOIs", {componenttest::Object(map_), componenttest::Long(1),
                         componenttest::Utf8(R"({"showType":14,"pois":[
            {"latitude":"39500000","longitude":116500000,"resname":"r","company":"c",
             "major":"m","id":7,"url":"u"},
            {"latitude":39600000,"longitude":116600000,"addr":"Tea \"House\""}]})"),
                         componenttest::Long(1)});
    ASSERT_EQ(view->annotations().size(), 2u);  // replaced: the current location went
    EXPECT_EQ(view->annotations()[0]->annTitle, "title");
    EXPECT_EQ(view->annotations()[0]->annSubTitle, "r");
    EXPECT_EQ(view->annotations()[0]->company, "c");
    EXPECT_EQ(view->annotations()[0]->major, "m");
    EXPECT_EQ(view->annotations()[0]->returnId, "7");
    EXPECT_DOUBLE_EQ(view->annotations()[0]->annCoord.latitude, 39.5);
    EXPECT_EQ(view->annotations()[1]->annTitle, "Tea \"House\"");
    EXPECT_FALSE(engine_->isShowCurrentView());

    // Types 2, 6 and 7 only list the places; the list holds the newest first.
    for (int type : {2, 6, 7}) {
        Invoke(u"ShowPOIs",
               {componenttest::Object(map_), componenttest::Long(1),
                componenttest::Utf8(("{\"showType\":" + std::to_string(type) +
                                     ",\"pois\":[{\"latitude\":1,\"longitude\":2,\"addr\":\"t" +
                                     std::to_string(type) + "\"}]}")
                                        .c_str()),
                componenttest::Long(0)});
        EXPECT_EQ(view->annotations().size(), 2u) << type;
    }
    const auto& list = MapViewEngine::shownPlaces();
    ASSERT_EQ(list.size(), listed + 5);
    EXPECT_EQ(list[0]->annTitle, "t7");
    EXPECT_EQ(list[2]->annTitle, "t2");
    EXPECT_EQ(list[3]->annTitle, "title");

    // Text that is not a places object changes nothing.
    Invoke(u"ShowPOIs", {componenttest::Object(map_), componenttest::Long(1),
                         componenttest::Utf8("[1,2"), componenttest::Long(0)});
    EXPECT_EQ(view->annotations().size(), 2u);
    EXPECT_EQ(MapViewEngine::shownPlaces().size(), listed + 5);
}

TEST_F(MapViewEngineTest, TheGeocodersRepliesBecomeTheAnswerTexts) {
    UseGeocoder();
    CToy* observer = Create(u"Recorder");
    server_.Serve(Target(MapSettings_SearchAddress("tea", 39.9, 116.4, 500)),
                  R"({"places":[{"name":"Tea \"1\"","address":"Road 1","province":"P",
                      "city":"C","latitude":39.91,"longitude":"116.41","phone":"123"},
                     {"name":"no place","latitude":"x","longitude":1}]})");
    server_.Serve(Target(MapSettings_SearchAddress("none", 39.9, 116.4, 500)), R"({"places":[]})");
    server_.Serve(Target(MapSettings_SearchAddress("bad", 39.9, 116.4, 500)), R"({"places":)");
    server_.Serve(Target(MapSettings_ReverseAddress(39.9, 116.4)),
                  R"({"formatted":"x","province":"北京市","city":"","district":"海淀区",
                      "street":"中关村大街","number":"27"})");
    server_.Serve(Target(MapSettings_ReverseAddress(1, 2)), R"({"formatted":" "})");

    struct Case {
        const char* keyword;
        const char* answer;
    } cases[] = {
        {"tea", R"({"data":[{"latitude":"39.910000","longitude":"116.410000","name":"Tea \"1\"",)"
                R"("address":"P C Road 1","phoneNum":"123"}]})"},
        {"none", "{}"},
        {"bad", "{}"},
        {"absent", "{}"},  // the server answers 404
    };
    int event = 10;
    for (const Case& c : cases) {
        g_messages.clear();
        EXPECT_EQ(Invoke(u"search", {componenttest::Object(observer), componenttest::Long(event),
                                     componenttest::Utf8(c.keyword), componenttest::Long(39900000),
                                     componenttest::Long(116400000), componenttest::Long(500)}),
                  0);
        ASSERT_TRUE(Until([] { return !g_messages.empty(); })) << c.keyword;
        EXPECT_EQ(g_messages, (std::vector<Message>{{event, c.answer}})) << c.keyword;
        ++event;
    }
    // The key travels with every request.
    EXPECT_NE(server_.Requests()[0].target.find("&key=0123456789abcdef0123456789abcdef"),
              std::string::npos);

    g_messages.clear();
    EXPECT_EQ(Invoke(u"reverse", {componenttest::Object(observer), componenttest::Long(20),
                                  componenttest::Long(39900000), componenttest::Long(116400000)}),
              1);
    ASSERT_TRUE(Until([] { return !g_messages.empty(); }));
    EXPECT_EQ(g_messages,
              (std::vector<Message>{
                  {20, "{\"address\":\"北京市 海淀区 中关村大街27号\",\"city\":\"北京市\"}"}}));
    EXPECT_EQ(engine_->curLocationString(), "北京市 海淀区 中关村大街27号");

    // No address found, and no service at all: empty texts, never silence.
    g_messages.clear();
    Invoke(u"reverse", {componenttest::Object(observer), componenttest::Long(21),
                        componenttest::Long(1000000), componenttest::Long(2000000)});
    ASSERT_TRUE(Until([] { return !g_messages.empty(); }));
    EXPECT_EQ(g_messages, (std::vector<Message>{{21, R"({"address":"","city":""})"}}));
    MapSettings_Set(MapSettings());
    g_messages.clear();
    Invoke(u"search",
           {componenttest::Object(observer), componenttest::Long(22), componenttest::Utf8("tea"),
            componenttest::Long(1), componenttest::Long(2), componenttest::Long(3)});
    ASSERT_TRUE(Until([] { return !g_messages.empty(); }));
    EXPECT_EQ(g_messages, (std::vector<Message>{{22, "{}"}}));

    // An answer that finds no observer waiting is kept.
    UseGeocoder();
    g_messages.clear();
    objC_MapView_Reverse(39900000, 116400000);
    ASSERT_TRUE(Until([] {
        const char* kept = MapView_StoredAnswer(MapViewRequest::kReverse);
        return kept && std::string(kept).find("27号") != std::string::npos;
    }));
    EXPECT_TRUE(g_messages.empty());
}

TEST_F(MapViewEngineTest, GetCurrentPositionTwiceAnswersOnlyTheSecondObserver) {
    testsupport::PrivateBus bus;
    ASSERT_TRUE(bus.ok()) << bus.error();
    testsupport::FakeGeoClue service(bus.address(),
                                     {39.916527, 116.397128, 5, 43, 0, 0, 1420070400});
    ASSERT_TRUE(service.ok());
    UseGeocoder();
    server_.Serve(Target(MapSettings_ReverseAddress(39.916527, 116.397128)),
                  R"({"formatted":"x","province":"北京市","city":"北京市","district":"东城区",
                      "street":"东长安街","number":"1"})");
    // The general location service runs: it is stopped for the map's own
    // locating and runs again afterwards.
    LocationEngine* location = LocationEngine::sharedInstance();
    location->startLocation();
    Invoke(u"Open", {componenttest::Long(0), componenttest::Long(0), componenttest::Long(140),
                     componenttest::Long(140)});
    CToy* first = Create(u"Recorder");
    CToy* second = Create(u"Recorder");
    EXPECT_EQ(Invoke(u"getCurrentPosition", {componenttest::Object(first), componenttest::Long(1)}),
              1);
    EXPECT_FALSE(location->isAvailable());
    EXPECT_TRUE(engine_->mapviewInuse());
    EXPECT_EQ(
        Invoke(u"getCurrentPosition", {componenttest::Object(second), componenttest::Long(2)}), 1);
    ASSERT_TRUE(Until([] { return !g_messages.empty(); }));
    EXPECT_EQ(g_messages,
              (std::vector<Message>{
                  {2,
                   "{\"latitude\":\"39916527\",\"longitude\":\"116397128\",\"desc\":\"北京市 "
                   "北京市 东城区 东长安街1号\"}"}}));
    EXPECT_TRUE(engine_->bSetCurrentPos());
    EXPECT_FALSE(engine_->mapviewInuse());
    EXPECT_FALSE(engine_->mapview()->showsUserLocation());
    EXPECT_DOUBLE_EQ(engine_->curAnnotation()->annCoord.latitude, 39.916527);
    EXPECT_TRUE(location->isAvailable());

    // The locate button brings the map back to the user.
    engine_->mapview()->setCenterCoordinate({0, 0});
    engine_->mapview()->overlayTouch(OverlayTouch::kDown, 100, 100);
    engine_->mapview()->overlayTouch(OverlayTouch::kUp, 100, 100);
    EXPECT_DOUBLE_EQ(engine_->mapview()->centerCoordinate().latitude, 39.916527);
    EXPECT_EQ(engine_->mapview()->zoomLevel(), 14);
    // The user's blue pin at the centre, under the white callout bubble.
    const std::vector<uint8_t> shown = Presented();
    EXPECT_EQ(PixelOf(shown, 70, 70), "30,120,230");
    EXPECT_EQ(PixelOf(shown, 70, 54), "255,255,255");
    // Stopped while the stand-in service is still there to hear it.
    location->halt();
}

TEST_F(MapViewEngineTest, LocatingWithoutServiceAlertsAndAnswersNothing) {
    LocationEngine::sharedInstance()->setEnabled(false);
    CToy* observer = Create(u"Recorder");
    Invoke(u"getCurrentPosition", {componenttest::Object(observer), componenttest::Long(1)});
    ASSERT_TRUE(Until([this] { return !engine_->lastAlert().empty(); }));
    EXPECT_EQ(engine_->lastAlert(), kMapLocateAlertTitle);
    EXPECT_FALSE(engine_->mapviewInuse());
    EXPECT_TRUE(g_messages.empty());
}

TEST_F(MapViewEngineTest, ALongPressTurnsThePointIntoACoordinateAndADragMovesTheMap) {
    Invoke(u"Open", {componenttest::Long(0), componenttest::Long(0), componenttest::Long(128),
                     componenttest::Long(128)});
    MapSurfaceView* view = engine_->mapview();
    view->setZoomLevel(2);
    view->setCenterCoordinate({0, 0});
    ASSERT_TRUE(OverlayViews_RouteTouch(OverlayTouch::kDown, 64, 20));
    clock_.advance(400);
    engine_->tick();
    EXPECT_DOUBLE_EQ(engine_->lastLongPress().latitude, 0);
    clock_.advance(100);
    engine_->tick();
    // 44 pixels above the centre at zoom 2.
    const MapCoordinate expected = Map_Unproject({512, 512 - 44}, 2);
    EXPECT_NEAR(engine_->lastLongPress().latitude, expected.latitude, 1e-9);
    EXPECT_NEAR(engine_->lastLongPress().longitude, 0, 1e-9);
    OverlayViews_RouteTouch(OverlayTouch::kUp, 64, 20);

    // A drag of 64 pixels to the right moves the centre 64 world pixels west.
    OverlayViews_RouteTouch(OverlayTouch::kDown, 20, 64);
    OverlayViews_RouteTouch(OverlayTouch::kMove, 52, 64);
    OverlayViews_RouteTouch(OverlayTouch::kMove, 84, 64);
    OverlayViews_RouteTouch(OverlayTouch::kUp, 84, 64);
    EXPECT_NEAR(view->centerCoordinate().longitude, Map_Unproject({512 - 64, 512}, 2).longitude,
                1e-9);
    // Outside its rectangle the touch is the engine's.
    EXPECT_FALSE(OverlayViews_RouteTouch(OverlayTouch::kDown, 140, 140));
    OverlayViews_RouteTouch(OverlayTouch::kUp, 140, 140);
}

TEST_F(MapViewEngineTest, WithoutAGeocoderThePositionIsAnsweredWithoutAnAddress) {
    CToy* observer = Create(u"Recorder");
    Invoke(u"getCurrentPosition", {componenttest::Object(observer), componenttest::Long(3)});
    // The fix the location service hands over first (as the input script's "fix").
    LocationReading fix;
    fix.latitude = -33.8675009;
    fix.longitude = 151.2070009;
    LocationEngine::sharedInstance()->locationManagerDidUpdateToLocation(fix);
    ASSERT_TRUE(Until([] { return !g_messages.empty(); }));
    // Whole millionths, cut towards zero.
    EXPECT_EQ(g_messages,
              (std::vector<Message>{
                  {3, R"({"latitude":"-33867500","longitude":"151207000","desc":""})"}}));
    EXPECT_TRUE(engine_->lastAlert().empty());
}

TEST_F(MapViewEngineTest, AnAddressTooLongForThePositionAnswerIsLeftOutNotCut) {
    UseGeocoder();
    const std::string part(600, 'a');
    server_.Serve(Target(MapSettings_ReverseAddress(1, 2)),
                  R"({"formatted":"x","province":")" + part + R"(","city":")" + part + R"("})");
    CToy* observer = Create(u"Recorder");
    Invoke(u"getCurrentPosition", {componenttest::Object(observer), componenttest::Long(4)});
    LocationReading fix;
    fix.latitude = 1;
    fix.longitude = 2;
    LocationEngine::sharedInstance()->locationManagerDidUpdateToLocation(fix);
    ASSERT_TRUE(Until([] { return !g_messages.empty(); }));
    EXPECT_EQ(
        g_messages,
        (std::vector<Message>{{4, R"({"latitude":"1000000","longitude":"2000000","desc":""})"}}));
    char buffer[1024];
    EXPECT_FALSE(engine_->getCurrentPos(buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "");
    // The same address still answers a reverse request whole.
    g_messages.clear();
    Invoke(u"reverse", {componenttest::Object(observer), componenttest::Long(5),
                        componenttest::Long(1000000), componenttest::Long(2000000)});
    ASSERT_TRUE(Until([] { return !g_messages.empty(); }));
    EXPECT_EQ(g_messages[0].text,
              R"({"address":")" + part + " " + part + R"( ","city":")" + part + R"("})");
}
