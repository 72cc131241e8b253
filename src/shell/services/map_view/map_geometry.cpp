/*
 * Converts between coordinates and world pixels in Web Mercator. Map_WorldSize clamps the zoom, so
 * every projection works at a zoom within range. Map_ZoomForSpan finds a zoom by projecting
 * corners at each level.
 */
#include "shell/services/map_view/map_geometry.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kPi = 3.14159265358979323846;
}  // namespace

double Map_WorldSize(int zoom) {
    // The world is 256 * 2^zoom pixels wide; zoom 2 gives 1024.
    return std::ldexp(static_cast<double>(kMapTileSize), Map_ClampZoom(zoom));
}

int Map_ClampZoom(int zoom) {
    return std::min(kMapMaxZoom, std::max(kMapMinZoom, zoom));
}

MapPoint Map_Project(const MapCoordinate& c, int zoom) {
    const double size = Map_WorldSize(zoom);
    // Shifts longitude into 0..360. fmod keeps the sign, so -190 gives -10, which becomes 350. A
    // non-finite longitude lands at 180, the middle.
    double lon = std::isfinite(c.longitude) ? std::fmod(c.longitude + 180.0, 360.0) : 180.0;
    if (lon < 0) lon += 360.0;
    // Clamping keeps the logarithm finite, and a non-finite latitude is taken as the equator.
    const double lat = std::isfinite(c.latitude)
                           ? std::min(kMapMaxLatitude, std::max(-kMapMaxLatitude, c.latitude))
                           : 0.0;
    const double s = std::sin(lat * kPi / 180.0);
    MapPoint p;
    p.x = lon / 360.0 * size;
    // Latitude 0 gives s 0 and log 0, so y is half the world.
    p.y = (0.5 - std::log((1 + s) / (1 - s)) / (4 * kPi)) * size;
    return p;
}

MapCoordinate Map_Unproject(const MapPoint& p, int zoom) {
    const double size = Map_WorldSize(zoom);
    MapCoordinate c;
    // The inverse is neither wrapped nor clamped: x beyond the world gives longitudes outside
    // -180..180.
    c.longitude = p.x / size * 360.0 - 180.0;
    const double n = kPi - 2.0 * kPi * p.y / size;
    c.latitude = 180.0 / kPi * std::atan(std::sinh(n));
    return c;
}

int Map_ZoomForSpan(const MapCoordinate& center, double latitudeSpan, double longitudeSpan,
                    double width, double height) {
    // Tries zooms from the largest down and returns the first at which the north-west and
    // south-east corners fit. kMapMinZoom itself is never tested.
    for (int zoom = kMapMaxZoom; zoom > kMapMinZoom; --zoom) {
        const MapPoint a = Map_Project(
            {center.latitude + latitudeSpan / 2, center.longitude - longitudeSpan / 2}, zoom);
        const MapPoint b = Map_Project(
            {center.latitude - latitudeSpan / 2, center.longitude + longitudeSpan / 2}, zoom);
        if (std::fabs(b.x - a.x) <= width && std::fabs(b.y - a.y) <= height) return zoom;
    }
    return kMapMinZoom;
}
