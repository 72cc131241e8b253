/*
 * Keeps the map's camera (a centre and a whole zoom), its annotations and the touch in progress,
 * and turns them into an RGBA picture the overlay compositor stretches over the view's frame.
 * Every setter only marks the picture dirty; overlayPicture or tick redraws it, so several changes
 * in one frame cost one drawing. Positions are held in points and multiplied by the scale only
 * when drawing or when a touch arrives. A touch runs down, moves, then up or cancel, with tick
 * checking for a long press in between.
 */
#include "shell/services/map_view/map_surface_view.h"

#include <algorithm>
#include <cmath>

#include "platform/time/clock.h"
#include "shell/services/location_engine.h"
#include "shell/services/map_view/map_drawing.h"

namespace {

// A press this long without moving is a long press; a move further than
// this many points makes the touch a drag.
constexpr uint32_t kLongPressMs = 500;
constexpr double kDragSlop = 6;

}  // namespace

// Registered at once, yet hidden until setOnScreen(true), since overlayShown reports onScreen_.
MapSurfaceView::MapSurfaceView(double x, double y, double width, double height) {
    setFrame(x, y, width, height);
    OverlayViews_Add(this);
}

MapSurfaceView::~MapSurfaceView() {
    // Only a view that started watching stops the location service, keeping the two calls paired.
    if (showsUserLocation_) LocationEngine::sharedInstance()->stopWatching();
    OverlayViews_Remove(this);
}

void MapSurfaceView::setTileSource(MapTileSource* source) {
    tiles_ = source;
    dirty_ = true;
}

void MapSurfaceView::setScale(double scale) {
    // Zero, negative and NaN scales all fall back to 1, since touch conversion divides by it.
    scale_ = scale > 0 ? scale : 1;
    dirty_ = true;
}

void MapSurfaceView::setFrame(double x, double y, double width, double height) {
    x_ = x, y_ = y;
    width_ = std::max(0.0, width), height_ = std::max(0.0, height);
    dirty_ = true;
}

void MapSurfaceView::frame(double* x, double* y, double* width, double* height) const {
    *x = x_, *y = y_, *width = width_, *height = height_;
}

bool MapSurfaceView::sameFrame(double x, double y, double width, double height) const {
    return x == x_ && y == y_ && width == width_ && height == height_;
}

void MapSurfaceView::setOnScreen(bool onScreen) {
    onScreen_ = onScreen;
    // A view taken off screen drops its touch, so a later tick cannot fire a long press for a
    // finger it no longer follows.
    if (!onScreen) touching_ = false;
    dirty_ = true;
}

void MapSurfaceView::setRegion(const MapCoordinate& center, double latitudeSpan,
                               double longitudeSpan) {
    center_ = center;
    zoom_ = Map_ZoomForSpan(center, latitudeSpan, longitudeSpan, std::max(1.0, width_),
                            std::max(1.0, height_));
    dirty_ = true;
}

void MapSurfaceView::setZoomLevel(int zoom) {
    zoom_ = Map_ClampZoom(zoom);
    dirty_ = true;
}

void MapSurfaceView::setCenterCoordinate(const MapCoordinate& center) {
    center_ = center;
    dirty_ = true;
}

MapCoordinate MapSurfaceView::convertPoint(double x, double y) const {
    const MapPoint c = Map_Project(center_, zoom_);
    // The view's middle sits at the projected centre: in a 200 x 100 view the point (100, 50)
    // returns the centre coordinate itself.
    return Map_Unproject({c.x + x - width_ / 2, c.y + y - height_ / 2}, zoom_);
}

void MapSurfaceView::convertCoordinate(const MapCoordinate& coordinate, double* x,
                                       double* y) const {
    const MapPoint c = Map_Project(center_, zoom_);
    const MapPoint p = Map_Project(coordinate, zoom_);
    double dx = p.x - c.x;
    // The nearer copy of a world that repeats sideways.
    const double world = Map_WorldSize(zoom_);
    // With a world W pixels wide, a point 0.9 W to the right is placed 0.1 W to the left instead.
    if (dx > world / 2) dx -= world;
    if (dx < -world / 2) dx += world;
    *x = width_ / 2 + dx;
    *y = height_ / 2 + (p.y - c.y);
}

void MapSurfaceView::addAnnotation(const Annotation& annotation) {
    if (!annotation) return;
    if (std::find(annotations_.begin(), annotations_.end(), annotation) == annotations_.end())
        annotations_.push_back(annotation);
    dirty_ = true;
}

void MapSurfaceView::removeAnnotation(const Annotation& annotation) {
    annotations_.erase(std::remove(annotations_.begin(), annotations_.end(), annotation),
                       annotations_.end());
    dirty_ = true;
}

void MapSurfaceView::removeAnnotations() {
    annotations_.clear();
    dirty_ = true;
}

void MapSurfaceView::setButtonFrame(double x, double y, double width, double height) {
    buttonX_ = x, buttonY_ = y, buttonWidth_ = width, buttonHeight_ = height;
    dirty_ = true;
}

void MapSurfaceView::setShowsUserLocation(bool shows) {
    // Repeating the current value does nothing, so watchFixes and stopWatching alternate.
    if (shows == showsUserLocation_) return;
    showsUserLocation_ = shows;
    LocationEngine* location = LocationEngine::sharedInstance();
    if (!shows) {
        location->stopWatching();
        return;
    }
    // The callbacks capture this; the destructor stops watching before the view goes away, and
    // each checks for a delegate when the reading comes.
    location->watchFixes(
        [this](const LocationReading& fix) {
            if (delegate_) delegate_->mapViewDidUpdateUserLocation(this, fix);
        },
        [this](const std::string& reason) {
            if (delegate_) delegate_->mapViewDidFailToLocateUser(this, reason);
        });
}

OverlayFrame MapSurfaceView::overlayFrame() const {
    OverlayFrame f;
    f.x = static_cast<int>(std::lround(x_ * scale_));
    f.y = static_cast<int>(std::lround(y_ * scale_));
    f.width = static_cast<int>(std::lround(width_ * scale_));
    f.height = static_cast<int>(std::lround(height_ * scale_));
    return f;
}

bool MapSurfaceView::overlayPicture(OverlayPicture* out) {
    const OverlayFrame f = overlayFrame();
    // An empty frame, or one wider or taller than 8192 pixels, gives no picture.
    if (f.width <= 0 || f.height <= 0 || f.width > 8192 || f.height > 8192) return false;
    // Redrawn only when something changed or the pixel size differs from the picture's, so an
    // unchanged view hands back the same buffer and serial.
    if (dirty_ || f.width != pictureWidth_ || f.height != pictureHeight_) render();
    out->rgba = picture_.data();
    out->width = pictureWidth_;
    out->height = pictureHeight_;
    out->serial = serial_;
    out->fit = OverlayFit::kStretch;
    return true;
}

void MapSurfaceView::render() {
    const OverlayFrame f = overlayFrame();
    pictureWidth_ = f.width;
    pictureHeight_ = f.height;
    picture_.assign(static_cast<size_t>(f.width) * f.height * 4, 0);
    MapCanvas canvas{picture_.data(), f.width, f.height};
    // The map is drawn in points; the picture has scale_ pixels per point,
    // so tiles are drawn at the view's own pixel grid around the centre.
    const MapPoint c = Map_Project(center_, zoom_);
    // Half the picture, converted back to points, finds the top left in world pixels: a
    // 400-pixel-wide picture at scale 2 starts 100 world pixels left of the centre.
    const double left = c.x - f.width / 2.0 / scale_;
    const double top = c.y - f.height / 2.0 / scale_;
    MapDrawing_Tiles(canvas, tiles_, zoom_, left, top, 1 / scale_);
    for (const Annotation& a : annotations_) {
        double px = 0, py = 0;
        convertCoordinate(a->annCoord, &px, &py);
        // Every annotation whose title equals the callout title gets one; an empty callout title
        // gives none.
        const bool callout = !calloutTitle_.empty() && a->annTitle == calloutTitle_;
        MapDrawing_Pin(canvas, px * scale_, py * scale_, kMapPinRadius * scale_, callout);
        if (callout) MapDrawing_Callout(canvas, px * scale_, py * scale_, a->annTitle, scale_);
    }
    // Drawn after the pins so the button stays on top.
    if (buttonWidth_ > 0 && buttonHeight_ > 0)
        MapDrawing_LocateButton(canvas, buttonX_ * scale_, buttonY_ * scale_, buttonWidth_ * scale_,
                                buttonHeight_ * scale_);
    ++serial_;
    dirty_ = false;
}

void MapSurfaceView::fireLongPress() {
    // Set even when the recogniser is off or no delegate listens, so the held finger neither pans
    // the map nor counts as a tap afterwards.
    pressFired_ = true;
    if (longPress_ && delegate_) delegate_->mapViewLongPressed(this, downX_, downY_);
}

void MapSurfaceView::tick() {
    // Drawn ahead of any front end that shows it, so the tiles in sight are
    // asked for as soon as the map changes (a headless run composes only when
    // it takes a picture).
    if (onScreen_ && dirty_) {
        OverlayPicture picture;
        overlayPicture(&picture);
    }
    // Unsigned subtraction keeps the elapsed time right across a wrap of the millisecond counter;
    // a press on the button never becomes a long press.
    if (touching_ && !moved_ && !pressFired_ && !onButton_ &&
        Sys_GetTickMs() - downMs_ >= kLongPressMs)
        fireLongPress();
}

void MapSurfaceView::overlayTouch(OverlayTouch phase, double px, double py) {
    const double x = px / scale_, y = py / scale_;
    switch (phase) {
        case OverlayTouch::kDown:
            touching_ = true;
            moved_ = pressFired_ = false;
            downMs_ = Sys_GetTickMs();
            downX_ = lastX_ = x;
            downY_ = lastY_ = y;
            onButton_ = x >= buttonX_ && y >= buttonY_ && x < buttonX_ + buttonWidth_ &&
                        y < buttonY_ + buttonHeight_;
            return;
        case OverlayTouch::kMove: {
            if (!touching_) return;
            if (!moved_ && std::hypot(x - downX_, y - downY_) > kDragSlop) moved_ = true;
            // Checked before panning, so a press already held long enough fires and the map then
            // stays still.
            tick();
            if (moved_ && !onButton_ && !pressFired_) {
                // The map follows the finger.
                const MapPoint c = Map_Project(center_, zoom_);
                // The centre moves against the finger: a finger 10 points to the right moves the
                // centre 10 world pixels left, dragging the map along.
                center_ = Map_Unproject({c.x - (x - lastX_), c.y - (y - lastY_)}, zoom_);
                dirty_ = true;
            }
            // Updated even before the slop is passed, so panning starts from the previous move,
            // not from the point of touch.
            lastX_ = x, lastY_ = y;
            return;
        }
        case OverlayTouch::kUp:
            if (!touching_) return;
            // A long press that came due fires first and so is not also taken as a tap.
            tick();
            touching_ = false;
            if (!moved_ && !pressFired_ && onButton_ && delegate_)
                delegate_->mapViewLocateButtonTapped(this);
            return;
        case OverlayTouch::kCancel:
            touching_ = false;
            return;
    }
}
