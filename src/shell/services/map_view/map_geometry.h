#pragma once
// Web Mercator as the tile servers use it: at zoom z the world is a square
// of 256 x 2^z pixels, x growing eastwards from longitude -180 and y
// southwards from latitude 85.0511 (the projection's edge).
#include <cstdint>

constexpr int kMapTileSize = 256;
constexpr int kMapMinZoom = 2;
constexpr int kMapMaxZoom = 19;
constexpr double kMapMaxLatitude = 85.0511287798066;

struct MapCoordinate {
    double latitude = 0;   // degrees
    double longitude = 0;  // degrees
};

struct MapPoint {
    double x = 0;  // world pixels at some zoom
    double y = 0;
};

// The world pixel of a coordinate at a zoom level (the latitude held within
// the projection's edge, the longitude wrapped into -180..180).
MapPoint Map_Project(const MapCoordinate& c, int zoom);
// The coordinate of a world pixel at a zoom level.
MapCoordinate Map_Unproject(const MapPoint& p, int zoom);
// The world's side in pixels at a zoom level.
double Map_WorldSize(int zoom);
// The zoom level within kMapMinZoom..kMapMaxZoom.
int Map_ClampZoom(int zoom);
// The largest zoom at which a span of degrees (latitude and longitude)
// around the centre fits a frame of width x height pixels.
int Map_ZoomForSpan(const MapCoordinate& center, double latitudeSpan, double longitudeSpan,
                    double width, double height);
