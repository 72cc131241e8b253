#pragma once
// The 2-D map view: a rectangle of the canvas showing the map around a
// centre at a whole zoom level, drawn from 256-pixel Web Mercator tiles (a
// light grey grid where a tile is missing), with the annotations on top,
// the current-location annotation with its callout, and the locate button.
// The shell composes it over the engine's picture (overlay_views.h) while it
// is on screen; it takes the touches inside its rectangle: a drag moves the
// map, a tap on the button and a press of 0.5 s are reported to its
// delegate. Asked to show the user's location, it follows the shell's
// location service until told to stop. Main thread.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "shell/services/location_reading.h"
#include "shell/services/map_view/ma_test_annotation.h"
#include "shell/services/map_view/map_geometry.h"
#include "shell/window/overlay_views.h"

class MapSurfaceView;

// The map view's reports.
class MapSurfaceDelegate {
public:
    virtual ~MapSurfaceDelegate() = default;
    virtual void mapViewDidUpdateUserLocation(MapSurfaceView* view, const LocationReading& fix) = 0;
    virtual void mapViewDidFailToLocateUser(MapSurfaceView* view, const std::string& reason) = 0;
    // The locate button was tapped.
    virtual void mapViewLocateButtonTapped(MapSurfaceView* view) = 0;
    // A press of 0.5 s at a point of the view (points from its top left).
    virtual void mapViewLongPressed(MapSurfaceView* view, double x, double y) = 0;
};

// Where the pictures come from: a tile's 256 x 256 RGBA pixels, or null
// while it is not there (the source may start fetching it).
class MapTileSource {
public:
    virtual ~MapTileSource() = default;
    virtual const uint8_t* tile(int zoom, int x, int y) = 0;
};

// Sizes of what the view draws, in points.
constexpr int kMapPinRadius = 7;
constexpr int kMapButtonSize = 40;

class MapSurfaceView : public OverlayView {
public:
    using Annotation = std::shared_ptr<MATestAnnotation>;

    // A view with the frame (points), off screen.
    MapSurfaceView(double x, double y, double width, double height);
    ~MapSurfaceView() override;

    void setDelegate(MapSurfaceDelegate* delegate) { delegate_ = delegate; }
    void setTileSource(MapTileSource* source);
    // Pixels per point.
    void setScale(double scale);

    // The frame in points.
    void setFrame(double x, double y, double width, double height);
    void frame(double* x, double* y, double* width, double* height) const;
    bool sameFrame(double x, double y, double width, double height) const;
    // In the view tree (shown over the canvas) or not.
    void setOnScreen(bool onScreen);
    bool onScreen() const { return onScreen_; }

    // The visible region: a centre and a span in degrees; the zoom becomes
    // the largest at which the span fits.
    void setRegion(const MapCoordinate& center, double latitudeSpan, double longitudeSpan);
    void setZoomLevel(int zoom);
    int zoomLevel() const { return zoom_; }
    void setCenterCoordinate(const MapCoordinate& center);
    MapCoordinate centerCoordinate() const { return center_; }
    // A point of the view (points from its top left) as a coordinate.
    MapCoordinate convertPoint(double x, double y) const;
    // Where a coordinate lies in the view, in points from its top left.
    void convertCoordinate(const MapCoordinate& c, double* x, double* y) const;

    void addAnnotation(const Annotation& annotation);
    void removeAnnotation(const Annotation& annotation);
    void removeAnnotations();
    const std::vector<Annotation>& annotations() const { return annotations_; }
    // The annotation that gets a callout (the current-location one).
    void setCalloutTitle(const std::string& title) { calloutTitle_ = title; }

    // The locate button's frame inside the view, in points.
    void setButtonFrame(double x, double y, double width, double height);
    // The press recogniser (0.5 s, alongside the other gestures).
    void setLongPressEnabled(bool enabled) { longPress_ = enabled; }
    bool longPressEnabled() const { return longPress_; }

    // Following the user's location through the shell's location service.
    void setShowsUserLocation(bool shows);
    bool showsUserLocation() const { return showsUserLocation_; }

    // Each frame: a changed map is drawn again (asking for its tiles), and a
    // press held still long enough counts even without a move.
    void tick();
    // The pictures changed (a tile arrived).
    void setNeedsDisplay() { dirty_ = true; }

    bool overlayShown() const override { return onScreen_; }
    OverlayFrame overlayFrame() const override;
    bool overlayPicture(OverlayPicture* out) override;
    void overlayTouch(OverlayTouch phase, double x, double y) override;

private:
    void render();
    void fireLongPress();

    MapSurfaceDelegate* delegate_ = nullptr;
    MapTileSource* tiles_ = nullptr;
    double scale_ = 1;
    double x_ = 0, y_ = 0, width_ = 0, height_ = 0;
    bool onScreen_ = false;
    MapCoordinate center_;
    int zoom_ = 14;
    std::vector<Annotation> annotations_;
    std::string calloutTitle_;
    double buttonX_ = 0, buttonY_ = 0, buttonWidth_ = 0, buttonHeight_ = 0;
    bool longPress_ = false;
    bool showsUserLocation_ = false;

    // The picture, drawn again when something it shows changed.
    std::vector<uint8_t> picture_;
    int pictureWidth_ = 0, pictureHeight_ = 0;
    uint64_t serial_ = 0;
    bool dirty_ = true;

    // The touch in progress.
    bool touching_ = false;
    bool moved_ = false;
    bool onButton_ = false;
    bool pressFired_ = false;
    uint32_t downMs_ = 0;
    double downX_ = 0, downY_ = 0, lastX_ = 0, lastY_ = 0;
};
