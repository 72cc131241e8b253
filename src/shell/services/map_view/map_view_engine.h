#pragma once
// The shell's map behind the "MapView" component's bridge functions
// (objc_map_view.h): one object for the life of the process, made by
// objC_MapView_Init, owning the 2-D map view (map_surface_view.h), its
// tiles (map_tiles.h) and the search client (map_search_client.h). It
// shows the map over the canvas, follows the user's location once per
// request, searches places, reverse-geocodes points and shows places as
// annotations, and answers the component (MapView_On*) with UTF-8 JSON
// texts built with JSON quoting. Every request is answered: a failed search
// answers "{}", a failed reverse geocoding empty texts. Main thread.
#include <memory>
#include <string>
#include <vector>

#include "shell/services/map_view/map_search_client.h"
#include "shell/services/map_view/map_surface_view.h"
#include "shell/services/map_view/map_tiles.h"

// The current-location annotation's title, the one with a callout.
extern const char kMapCurrentTitle[];
// The alert shown when locating fails.
extern const char kMapLocateAlertTitle[];
extern const char kMapLocateAlertMessage[];
extern const char kMapLocateAlertButton[];
// The process-wide list of shown places keeps at most this many, the oldest
// going first.
constexpr size_t kMapShownPlacesMax = 10000;

struct MapRegion {
    MapCoordinate center;
    double latitudeDelta = 0;
    double longitudeDelta = 0;
};

class MapViewEngine : public MapSurfaceDelegate {
public:
    using Annotation = MapSurfaceView::Annotation;

    // The engine once objC_MapView_Init made it, else null.
    static MapViewEngine* sharedInstance();
    // Makes the engine when there is none; the engine.
    static MapViewEngine* init();
    // Ends the engine (the shell's shutdown; tests).
    static void destroy();

    // Pixels; shown at that rectangle.
    void SetMapViewRect(double x, double y, double width, double height);
    void showGDMapView(bool show);
    void getToCurrentPois();
    // Millionths of a degree; the refresh flag is only logged.
    void setCenter(const std::string& title, double latitude, double longitude, int64_t refresh);
    bool startLocating();
    bool stopLocating();
    // Millionths of a degree / degrees.
    void geoCodingsearchBylatitude(double latitude, double longitude);
    void geoCodingsearchBylatitude_self(double latitude, double longitude);
    // Millionths of a degree, metres.
    void searchNearBy(const std::string& keyword, double latitude, double longitude, double radius);
    // The current-position text into a buffer of capacity bytes; false (and
    // an empty buffer) when it does not fit: it is refused, never cut.
    bool getCurrentPos(char* buffer, size_t capacity) const;
    void showPoisView(const std::string& text, int64_t replace);
    void initGestureRecognizer();
    void handleLongPress(double x, double y);

    // The general location service is stopped for the map's own locating
    // and, when it was running, started again once the map has a position.
    void takeOverLocation();

    MapSurfaceView* mapview() const { return mapview_.get(); }
    const std::string& curLocationString() const { return curLocationString_; }
    const Annotation& curAnnotation() const { return curAnnotation_; }
    bool isShowCurrentView() const { return isShowCurrentView_; }
    bool bBapIsShow() const { return bBapIsShow_; }
    bool mapviewInuse() const { return mapviewInuse_; }
    bool bSetCurrentPos() const { return bSetCurrentPos_; }
    const MapRegion& iniregion() const { return iniregion_; }
    MapTiles& tiles() { return *tiles_; }
    // The last alert's title (tests); the point of the last long press.
    const std::string& lastAlert() const { return lastAlert_; }
    const MapCoordinate& lastLongPress() const { return lastLongPress_; }
    // Pixels per point.
    void setScale(double scale);
    // Each frame: a press held long enough is recognised.
    void tick();

    // The list of shown places (process-wide, newest first).
    static const std::vector<Annotation>& shownPlaces();

    void mapViewDidUpdateUserLocation(MapSurfaceView* view, const LocationReading& fix) override;
    void mapViewDidFailToLocateUser(MapSurfaceView* view, const std::string& reason) override;
    void mapViewLocateButtonTapped(MapSurfaceView* view) override;
    void mapViewLongPressed(MapSurfaceView* view, double x, double y) override;

private:
    MapViewEngine();
    ~MapViewEngine() override;
    void onReverseGeocode(bool ok, const MapAddress& address);
    void answerPosition();
    void showAlert(const char* title, const char* message, const char* button);

    std::unique_ptr<MapTiles> tiles_;
    std::unique_ptr<MapSurfaceView> mapview_;
    MapSearchClient psearch_;
    Annotation curAnnotation_;
    bool mapviewInuse_ = false;
    bool g_bReverse_ios = false;
    bool bSetCurrentPos_ = false;
    bool isShowCurrentView_ = false;
    bool bBapIsShow_ = false;
    bool resumeGeneralLocation_ = false;
    MapCoordinate curCoor_;
    MapRegion iniregion_;
    std::string curLocationString_;
    double scale_ = 1;
    std::string lastAlert_;
    MapCoordinate lastLongPress_;
};
