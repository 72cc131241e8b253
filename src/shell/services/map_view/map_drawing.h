#pragma once
// What the map view draws into its picture: tiles or the grey grid, pins,
// the callout bubble with its title and the locate button.
#include <cstdint>
#include <string>

class MapTileSource;

// RGBA rows of width x 4 bytes, top row first.
struct MapCanvas {
    uint8_t* rgba;
    int width;
    int height;
};

// The grid where no tile is: a light grey field with lines every 64 world
// pixels.
constexpr uint8_t kMapGridField = 232;
constexpr uint8_t kMapGridLine = 200;
constexpr int kMapGridStep = 64;

// Fills the canvas with the map at a zoom: canvas pixel (i, j) shows world
// pixel (left + i * step, top + j * step); the world repeats sideways and is
// grid above and below its edges.
void MapDrawing_Tiles(const MapCanvas& canvas, MapTileSource* tiles, int zoom, double left,
                      double top, double step);
// A round pin centred on (x, y): red for places, blue for the user.
void MapDrawing_Pin(const MapCanvas& canvas, double x, double y, double radius, bool user);
// A white bubble above the pin at (x, y) holding the title.
void MapDrawing_Callout(const MapCanvas& canvas, double x, double y, const std::string& title,
                        double scale);
// The locate button: a white square with a dark ring and cross.
void MapDrawing_LocateButton(const MapCanvas& canvas, double x, double y, double width,
                             double height);
