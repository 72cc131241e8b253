/*
 * Runs the one map engine the process keeps: init makes it, sharedInstance hands it out and
 * destroy deletes it. The engine owns the tiles, the surface view and the search client, and it is
 * the view's delegate, so location fixes, locate-button taps and long presses come back through
 * the mapView* methods. The g_bReverse_ios flag sends each reverse-geocoding answer either to the
 * current-position answer (it is set when locating starts or a fix arrives) or to the plain
 * reverse result, and that answer clears it. Coordinates from the bridge arrive in millionths of a
 * degree and are divided by a million, and those sent back are multiplied again.
 */
#include "shell/services/map_view/map_view_engine.h"

#include <cmath>
#include <cstring>

#include "components/map_view/map_view.h"
#include "platform/base/log.h"
#include "shell/bridge/registered_views.h"
#include "shell/services/location_engine.h"
#include "shell/services/map_view/map_pois.h"
#include "shell/window/zerith_view.h"

const char kMapCurrentTitle[] = "当前位置";
const char kMapLocateAlertTitle[] = "请开启定位服务";
const char kMapLocateAlertMessage[] =
    "请在［设置］>［隐私］>［定位服务］中，保证［Kelvox］的定位服务已开启。";
const char kMapLocateAlertButton[] = "确定";

namespace {

// Null until init and again after destroy; sharedInstance returns it as it is, so callers must
// check for null.
MapViewEngine* g_engine = nullptr;

// The places every showPoisView call inserts into: one list for the
// process, not the engine's (it outlives any engine).
std::vector<MapViewEngine::Annotation>& ShownPlaces() {
    // Made on first use and never deleted, so the reference stays valid after destroy; the reserve
    // only spares the first few insertions a regrowth.
    static std::vector<MapViewEngine::Annotation>* places = [] {
        auto* list = new std::vector<MapViewEngine::Annotation>();
        list->reserve(20);
        return list;
    }();
    return *places;
}

// The current-position answer's capacity, its zero included.
constexpr size_t kPositionTextBytes = 1024;

}  // namespace

MapViewEngine* MapViewEngine::sharedInstance() {
    return g_engine;
}

MapViewEngine* MapViewEngine::init() {
    // A second init returns the same engine rather than making another.
    if (!g_engine) g_engine = new MapViewEngine();
    return g_engine;
}

void MapViewEngine::destroy() {
    // Deleting null does nothing, so destroy may run when there is no engine.
    delete g_engine;
    g_engine = nullptr;
}

const std::vector<MapViewEngine::Annotation>& MapViewEngine::shownPlaces() {
    return ShownPlaces();
}

MapViewEngine::MapViewEngine() {
    // The redraw callback checks mapview_ because tiles_ is made before the view and is still
    // alive after it in the destructor; a tile arriving at either moment would otherwise reach a
    // null view.
    tiles_ = std::make_unique<MapTiles>([this] {
        if (mapview_) mapview_->setNeedsDisplay();
    });
    // A fixed starting frame; SetMapViewRect replaces it once the bridge gives a rectangle.
    mapview_ = std::make_unique<MapSurfaceView>(0, 0, 320, 240);
    mapview_->setTileSource(tiles_.get());
    mapview_->setCalloutTitle(kMapCurrentTitle);
    // Made once and reused: showGDMapView adds and removes this same object, and each fix moves
    // its coordinate.
    curAnnotation_ = std::make_shared<MATestAnnotation>();
    curAnnotation_->annTitle = kMapCurrentTitle;
    curAnnotation_->annCoord = {39.97422790527344, 116.32743072509766};
    mapview_->setButtonFrame(320 - 60, 240 - 60, kMapButtonSize, kMapButtonSize);
    mapview_->setRegion({39.9179, 116.3974}, 0.1, 0.1);
    mapview_->setZoomLevel(14);
    mapview_->setDelegate(this);
}

MapViewEngine::~MapViewEngine() {
    psearch_.reset();
    if (mapview_) {
        // The view loses its delegate before it is destroyed, so nothing it does while going away
        // calls back into this engine.
        mapview_->setDelegate(nullptr);
        mapview_->setShowsUserLocation(false);
    }
    // The view goes before the tiles because it keeps the tile source as the plain pointer given
    // to setTileSource.
    mapview_.reset();
    tiles_.reset();
}

void MapViewEngine::setScale(double scale) {
    // Zero or negative scales fall back to 1, which also keeps the divisions in SetMapViewRect
    // away from zero.
    scale_ = scale > 0 ? scale : 1;
    mapview_->setScale(scale_);
}

void MapViewEngine::SetMapViewRect(double x, double y, double width, double height) {
    // Pixels become points: at scale 2, a rectangle at x 100 with width 640 becomes x 50 with
    // width 320.
    x /= scale_, y /= scale_, width /= scale_, height /= scale_;
    // The map lies below a status bar the drawing view leaves room for.
    const ZerithView* view = Bridge_DrawingView();
    // A bar 40 pixels high at scale 2 moves the map down 20 points; with no view or no bar the map
    // starts at y.
    const double top = view && view->barheight > 0 ? view->barheight / scale_ : 0;
    y += top;
    // An unchanged frame while the map is shown returns here, so repeated calls don't reset the
    // zoom level that showGDMapView sets.
    if (bBapIsShow_ && mapview_->sameFrame(x, y, width, height)) return;
    mapview_->setFrame(x, y, width, height);
    showGDMapView(true);
    // The locate button sits 60 points in from the frame's right edge and 60 plus the bar offset
    // up from its bottom.
    mapview_->setButtonFrame(width - 60, height - 60 - top, kMapButtonSize, kMapButtonSize);
}

void MapViewEngine::showGDMapView(bool show) {
    if (show) {
        mapview_->setOnScreen(true);
        mapview_->setZoomLevel(15);
        initGestureRecognizer();
        // The flag keeps the current-location annotation from being added twice when the map is
        // shown again.
        if (!isShowCurrentView_) {
            mapview_->addAnnotation(curAnnotation_);
            isShowCurrentView_ = true;
        }
    } else {
        mapview_->setOnScreen(false);
        if (isShowCurrentView_) {
            mapview_->removeAnnotation(curAnnotation_);
            isShowCurrentView_ = false;
        }
        // Hiding clears every annotation, the places showPoisView put on the map included; the
        // process-wide list keeps them.
        mapview_->removeAnnotations();
    }
    bBapIsShow_ = show;
}

void MapViewEngine::initGestureRecognizer() {
    mapview_->setLongPressEnabled(true);
}

void MapViewEngine::handleLongPress(double x, double y) {
    // The press is only turned into a coordinate and logged; lastLongPress_ is read by nothing
    // here but its getter.
    lastLongPress_ = mapview_->convertPoint(x, y);
    Sys_Log(kLogInfo, "map: long press at %f, %f", lastLongPress_.latitude,
            lastLongPress_.longitude);
}

void MapViewEngine::getToCurrentPois() {
    // curCoor_ is set only by a location fix; before the first one it holds its default value.
    mapview_->setCenterCoordinate(curCoor_);
    mapview_->setZoomLevel(14);
}

void MapViewEngine::setCenter(const std::string& title, double latitude, double longitude,
                              int64_t refresh) {
    Sys_Log(kLogInfo, "map: centre with refresh %lld", static_cast<long long>(refresh));
    // Millionths of a degree: 12345678 becomes 12.345678 degrees.
    const MapCoordinate point{latitude * 1e-6, longitude * 1e-6};
    mapview_->setCenterCoordinate(point);
    // Every annotation goes, the current-location one included, so the flag is cleared to let
    // showGDMapView add it back.
    mapview_->removeAnnotations();
    isShowCurrentView_ = false;
    auto annotation = std::make_shared<MATestAnnotation>();
    annotation->annCoord = point;
    annotation->annTitle = title;
    mapview_->addAnnotation(annotation);
}

void MapViewEngine::takeOverLocation() {
    LocationEngine* location = LocationEngine::sharedInstance();
    // Set only when the general service was available and stopLocation reported it stopped, so
    // only a service this call stopped is started again.
    if (location->isAvailable() && location->stopLocation()) resumeGeneralLocation_ = true;
}

bool MapViewEngine::startLocating() {
    // Marked in use even when locating already runs, so a failure reported later still raises the
    // alert.
    mapviewInuse_ = true;
    if (mapview_ && !mapview_->showsUserLocation()) {
        // Routes the next reverse-geocoding answer to the current-position answer instead of the
        // plain reverse result.
        g_bReverse_ios = true;
        mapview_->setShowsUserLocation(true);
        return true;
    }
    // False for a missing view or when locating already runs; nothing is started twice.
    return false;
}

bool MapViewEngine::stopLocating() {
    // Cleared first, so a failure that arrives after this is ignored by
    // mapViewDidFailToLocateUser.
    mapviewInuse_ = false;
    if (mapview_->showsUserLocation()) {
        mapview_->setShowsUserLocation(false);
        return true;
    }
    return false;
}

void MapViewEngine::mapViewDidUpdateUserLocation(MapSurfaceView*, const LocationReading& fix) {
    curCoor_ = {fix.latitude, fix.longitude};
    curAnnotation_->annCoord = curCoor_;
    mapview_->setNeedsDisplay();
    // The region's centre is what the current-position answer reports; its 0.5 deltas are only
    // stored.
    iniregion_ = {curCoor_, 0.5, 0.5};
    g_bReverse_ios = true;
    // The fix is already in degrees, so it goes straight to the _self variant, and the flag set
    // above sends its answer to answerPosition.
    geoCodingsearchBylatitude_self(fix.latitude, fix.longitude);
    bSetCurrentPos_ = true;
    // One fix per request: locating stops as soon as the first position arrives.
    stopLocating();
    // A general service stopped by takeOverLocation is started again once, here, after the map has
    // its fix.
    if (resumeGeneralLocation_) {
        resumeGeneralLocation_ = false;
        LocationEngine::sharedInstance()->startLocation();
    }
}

void MapViewEngine::mapViewDidFailToLocateUser(MapSurfaceView*, const std::string& reason) {
    // A failure after stopLocating, when no request waits on it, raises no alert.
    if (!mapviewInuse_) return;
    Sys_Log(kLogWarning, "map: locating failed: %s", reason.c_str());
    showAlert(kMapLocateAlertTitle, kMapLocateAlertMessage, kMapLocateAlertButton);
    stopLocating();
}

void MapViewEngine::showAlert(const char* title, const char* message, const char* button) {
    // The desktop has no modal alert here: the user reads it in the log.
    lastAlert_ = title;
    Sys_Log(kLogWarning, "%s: %s [%s]", title, message, button);
}

void MapViewEngine::mapViewLocateButtonTapped(MapSurfaceView*) {
    getToCurrentPois();
}

void MapViewEngine::mapViewLongPressed(MapSurfaceView*, double x, double y) {
    handleLongPress(x, y);
}

void MapViewEngine::tick() {
    tiles_->tick();
    mapview_->tick();
}

void MapViewEngine::geoCodingsearchBylatitude(double latitude, double longitude) {
    // Millionths of a degree in, degrees out: 116397400 becomes 116.3974.
    geoCodingsearchBylatitude_self(latitude * 1e-6, longitude * 1e-6);
}

void MapViewEngine::geoCodingsearchBylatitude_self(double latitude, double longitude) {
    // The answer comes back through onReverseGeocode, which uses g_bReverse_ios to pick its
    // receiver.
    psearch_.reverseGeocode(latitude, longitude, [this](bool ok, const MapAddress& address) {
        onReverseGeocode(ok, address);
    });
}

void MapViewEngine::onReverseGeocode(bool ok, const MapAddress& address) {
    // A service that found no address answers a single blank: like a
    // failure, the waiting observer gets empty texts.
    if (!ok || address.formatted == " ") {
        // Even a failed lookup answers a waiting position request: the coordinate of the last fix
        // with an empty address.
        if (g_bReverse_ios) {
            g_bReverse_ios = false;
            MapView_OnCurrentPosition(
                MapGeocoder_PositionAnswer(static_cast<long>(iniregion_.center.latitude * 1e6),
                                           static_cast<long>(iniregion_.center.longitude * 1e6), "")
                    .c_str());
        } else {
            MapView_OnReverseResult(MapGeocoder_ReverseAnswer("", "").c_str());
        }
        return;
    }
    // The city goes only into the reverse result; curLocationString_ is kept for later
    // getCurrentPos calls as well.
    const std::string city = MapGeocoder_City(address);
    curLocationString_ = MapGeocoder_AddressText(address);
    if (g_bReverse_ios) {
        g_bReverse_ios = false;
        answerPosition();
    } else {
        MapView_OnReverseResult(MapGeocoder_ReverseAnswer(curLocationString_, city).c_str());
    }
}

bool MapViewEngine::getCurrentPos(char* buffer, size_t capacity) const {
    // A null buffer or a zero capacity returns false without writing anything.
    if (!buffer || capacity == 0) return false;
    const std::string text = MapGeocoder_PositionAnswer(
        static_cast<long>(iniregion_.center.latitude * 1e6),
        static_cast<long>(iniregion_.center.longitude * 1e6), curLocationString_);
    // The text and its terminating zero must both fit: with capacity 1024, a 1023-byte text fits
    // and a 1024-byte one is refused, leaving an empty string.
    if (text.size() >= capacity) {
        buffer[0] = 0;
        return false;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

void MapViewEngine::answerPosition() {
    // getCurrentPos refuses any text longer than this buffer instead of writing past it.
    char text[kPositionTextBytes];
    if (getCurrentPos(text, sizeof text)) {
        MapView_OnCurrentPosition(text);
        return;
    }
    // An address too long for the answer is left out rather than cut.
    Sys_Log(kLogWarning, "map: the address is too long for the current-position answer");
    MapView_OnCurrentPosition(
        MapGeocoder_PositionAnswer(static_cast<long>(iniregion_.center.latitude * 1e6),
                                   static_cast<long>(iniregion_.center.longitude * 1e6), "")
            .c_str());
}

void MapViewEngine::searchNearBy(const std::string& keyword, double latitude, double longitude,
                                 double radius) {
    // The callback does not touch the engine; a failed search answers "{}" in place of a list.
    psearch_.placeSearch(
        keyword, latitude * 1e-6, longitude * 1e-6, radius,
        [](bool ok, const std::vector<MapPlace>& places) {
            MapView_OnSearchResult(ok ? MapGeocoder_SearchAnswer(places).c_str() : "{}");
        });
}

void MapViewEngine::showPoisView(const std::string& text, int64_t replace) {
    // Any nonzero replace clears the map first, even when the text then fails to parse; the
    // process-wide list is never cleared here.
    if (replace) {
        mapview_->removeAnnotations();
        isShowCurrentView_ = false;
    }
    MapPois pois;
    if (!MapPois_Parse(text, &pois)) {
        Sys_Log(kLogWarning, "map: the places text is not a places object");
        return;
    }
    std::vector<Annotation>& shown = ShownPlaces();
    for (size_t i = 0; i < pois.annotations.size(); ++i) {
        auto annotation = std::make_shared<MATestAnnotation>(pois.annotations[i]);
        // Inserting at index i keeps the batch in its own order at the front: a list [A, B] given
        // places X, Y becomes [X, Y, A, B], newest first.
        shown.insert(shown.begin() + static_cast<std::ptrdiff_t>(i), annotation);
        // Places of show types 2, 6 and 7 go into the list only, not onto the map.
        switch (pois.showType) {
            case 2:
            case 6:
                // Routes and lines over the list are not drawn.
            case 7:
                // Nor circles around the places.
                break;
            default:
                mapview_->addAnnotation(annotation);
                break;
        }
    }
    // Trimming from the end drops the oldest places once the list grows past kMapShownPlacesMax.
    if (shown.size() > kMapShownPlacesMax) shown.resize(kMapShownPlacesMax);
}
