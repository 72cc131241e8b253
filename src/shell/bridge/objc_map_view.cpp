/*
 * Forwards the map bridge calls to the shared MapViewEngine. Each call fetches the engine afresh
 * and does nothing when there is none, so calls before Init or after Release still return their
 * fixed code. The scale is kept here, outside the engine, so a scale set before Init, or kept
 * across a Release, is applied when the engine is made.
 */
#include "shell/bridge/objc_map_view.h"

#include "platform/base/log.h"
#include "shell/bridge/objc_device.h"
#include "shell/services/map_view/map_fetcher.h"
#include "shell/services/map_view/map_view_engine.h"

namespace {

// Never zero or negative: SetScale turns any such value into 1.
double g_scale = 1;

// May be null; every caller checks before use.
MapViewEngine* Engine() {
    return MapViewEngine::sharedInstance();
}

}  // namespace

void objC_MapView_Init(LauncherViewController*) {
    MapViewEngine::init()->setScale(g_scale);
}

void objC_MapView_SetScale(double scale) {
    g_scale = scale > 0 ? scale : 1;
    if (MapViewEngine* engine = Engine()) engine->setScale(g_scale);
}

int objC_MapView_Open(int x, int y, int width, int height) {
    if (MapViewEngine* engine = Engine()) engine->SetMapViewRect(x, y, width, height);
    return 1;
}

int objC_MapView_Close() {
    if (MapViewEngine* engine = Engine()) engine->showGDMapView(false);
    return 1;
}

int objC_MapView_GetCurrentPosition() {
    if (MapViewEngine* engine = Engine()) {
        engine->takeOverLocation();
        engine->startLocating();
    }
    return 1;
}

// The whole-number coordinates and radius reach the engine as doubles without scaling, so latitude
// 39 arrives as 39.0. A null keyword becomes empty, and the answer is 0 whether or not an engine
// ran the search.
int objC_MapView_Search(const char* keyword, int64_t latitude, int64_t longitude, int64_t radius) {
    if (MapViewEngine* engine = Engine())
        engine->searchNearBy(keyword ? keyword : "", static_cast<double>(latitude),
                             static_cast<double>(longitude), static_cast<double>(radius));
    return 0;
}

int objC_MapView_Reverse(int64_t latitude, int64_t longitude) {
    if (MapViewEngine* engine = Engine())
        engine->geoCodingsearchBylatitude(static_cast<double>(latitude),
                                          static_cast<double>(longitude));
    return 1;
}

void objC_MapView_ShowMap(int64_t latitude, int64_t longitude, const char* title, int64_t refresh) {
    if (MapViewEngine* engine = Engine())
        engine->setCenter(title ? title : "", static_cast<double>(latitude),
                          static_cast<double>(longitude), refresh);
}

int objC_MapView_ShowPOIs(const char* text, int64_t replace) {
    if (MapViewEngine* engine = Engine()) engine->showPoisView(text ? text : "", replace);
    return 0;
}

int objC_MapView_ShowLocationButton(int64_t) {
    return 0;
}
int objC_MapView_SignToMap() {
    return 0;
}
int objC_MapView_PoiSearchInCity() {
    return 0;
}
int objC_MapView_SearchRoute() {
    return 0;
}
int objC_MapView_DrawRoute(int64_t) {
    return 0;
}
int objC_MapView_ShowWeather() {
    return 0;
}

void objC_MapView_Tick() {
    if (MapViewEngine* engine = Engine()) engine->tick();
}

void objC_MapView_Release() {
    // The engine goes first, then the fetcher's state is reset; g_scale is kept for the next Init.
    MapViewEngine::destroy();
    MapFetcher::sharedInstance()->reset();
}
