/*
 * Paints the map view's picture into an RGBA canvas. Put blends one colour into one pixel and
 * ignores pixels off the canvas. FillRect and Disc cover ranges of pixels through Put. The pin,
 * callout and locate button are built from those two shapes. MapDrawing_Tiles is different: it
 * writes every canvas pixel directly, from a tile or from the grey grid.
 */
#include "shell/services/map_view/map_drawing.h"

#include <algorithm>
#include <cmath>

#include "shell/services/map_view/map_geometry.h"
#include "shell/services/map_view/map_surface_view.h"
#include "shell/services/map_view/map_text.h"

namespace {

// Each channel becomes (new*alpha + old*(255-alpha) + 127)/255, which rounds to nearest. For
// example, 255 at alpha 128 over 0 gives 32767/255 = 128. The result pixel is always opaque.
void Put(const MapCanvas& c, int x, int y, uint8_t r, uint8_t g, uint8_t b, int alpha = 255) {
    if (x < 0 || y < 0 || x >= c.width || y >= c.height) return;
    uint8_t* p = c.rgba + (static_cast<size_t>(y) * c.width + x) * 4;
    p[0] = static_cast<uint8_t>((r * alpha + p[0] * (255 - alpha) + 127) / 255);
    p[1] = static_cast<uint8_t>((g * alpha + p[1] * (255 - alpha) + 127) / 255);
    p[2] = static_cast<uint8_t>((b * alpha + p[2] * (255 - alpha) + 127) / 255);
    p[3] = 255;
}

void FillRect(const MapCanvas& c, double x0, double y0, double x1, double y1, uint8_t r, uint8_t g,
              uint8_t b) {
    // Covers every pixel the rectangle touches: start edges are floored and end edges ceiled, then
    // clipped to the canvas. For example, x0 1.5 and x1 3.2 give columns 1, 2 and 3.
    const int ix0 = std::max(0, static_cast<int>(std::floor(x0)));
    const int iy0 = std::max(0, static_cast<int>(std::floor(y0)));
    const int ix1 = std::min(c.width, static_cast<int>(std::ceil(x1)));
    const int iy1 = std::min(c.height, static_cast<int>(std::ceil(y1)));
    for (int y = iy0; y < iy1; ++y)
        for (int x = ix0; x < ix1; ++x) Put(c, x, y, r, g, b);
}

// A disc with a ring: pixels closer than inner get the fill, up to outer the ring.
void Disc(const MapCanvas& c, double cx, double cy, double inner, double outer, const uint8_t* fill,
          const uint8_t* ring) {
    // The box is floored and ceiled, and the loops include x1 and y1. Distance is measured from
    // each pixel's centre (x + 0.5). A null fill leaves the inside untouched, which is how a bare
    // ring is drawn.
    const int x0 = static_cast<int>(std::floor(cx - outer)),
              x1 = static_cast<int>(std::ceil(cx + outer));
    const int y0 = static_cast<int>(std::floor(cy - outer)),
              y1 = static_cast<int>(std::ceil(cy + outer));
    for (int y = std::max(0, y0); y < std::min(c.height, y1 + 1); ++y) {
        for (int x = std::max(0, x0); x < std::min(c.width, x1 + 1); ++x) {
            const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
            if (d < inner && fill)
                Put(c, x, y, fill[0], fill[1], fill[2]);
            else if (d < outer && ring)
                Put(c, x, y, ring[0], ring[1], ring[2]);
        }
    }
}

}  // namespace

void MapDrawing_Tiles(const MapCanvas& c, MapTileSource* tiles, int zoom, double left, double top,
                      double step) {
    // Number of tiles along one side of the world at this zoom.
    const int64_t world = static_cast<int64_t>(Map_WorldSize(zoom));
    const int64_t count = world / kMapTileSize;
    // The tile of the row being drawn, looked up once per run of pixels.
    for (int j = 0; j < c.height; ++j) {
        // Each canvas row samples the world row under its pixel centre.
        const int64_t wy = static_cast<int64_t>(std::floor(top + (j + 0.5) * step));
        uint8_t* out = c.rgba + static_cast<size_t>(j) * c.width * 4;
        // INT64_MIN matches no key, so the first inside pixel of a row always looks up its tile.
        int64_t lastTile = INT64_MIN;
        const uint8_t* pixels = nullptr;
        for (int i = 0; i < c.width; ++i, out += 4) {
            int64_t wx = static_cast<int64_t>(std::floor(left + (i + 0.5) * step));
            // Wraps x into 0..world-1, negatives included. With world 1024, wx -10 becomes 1014.
            wx = ((wx % world) + world) % world;
            const bool inside = wy >= 0 && wy < world;
            if (inside && tiles) {
                const int64_t tx = wx / kMapTileSize, ty = wy / kMapTileSize;
                // A number unique to each tile, so a tile is looked up again only when a run of
                // pixels crosses into the next one.
                const int64_t key = ty * count + tx;
                if (key != lastTile) {
                    pixels = tiles->tile(zoom, static_cast<int>(tx), static_cast<int>(ty));
                    lastTile = key;
                }
            } else {
                // Outside the world, the lookup is forgotten so the next inside pixel fetches its
                // tile afresh.
                pixels = nullptr;
                lastTile = INT64_MIN;
            }
            // A tile the source cannot give (null) falls back to the grid, just like pixels
            // outside the world.
            if (pixels && inside) {
                const uint8_t* in =
                    pixels + ((wy % kMapTileSize) * kMapTileSize + wx % kMapTileSize) * 4;
                out[0] = in[0], out[1] = in[1], out[2] = in[2];
            } else {
                // wx is already non-negative, but wy is negative above the world, so its remainder
                // is wrapped as well; wy -64 lies on a line.
                const bool line = wx % kMapGridStep == 0 ||
                                  ((wy % kMapGridStep) + kMapGridStep) % kMapGridStep == 0;
                out[0] = out[1] = out[2] = line ? kMapGridLine : kMapGridField;
            }
            out[3] = 255;
        }
    }
}

void MapDrawing_Pin(const MapCanvas& c, double x, double y, double radius, bool user) {
    static const uint8_t kWhite[3] = {255, 255, 255};
    static const uint8_t kRed[3] = {220, 50, 50};
    static const uint8_t kBlue[3] = {30, 120, 230};
    // The inner 72% of the radius takes the colour and the rest is a white ring.
    Disc(c, x, y, radius * 0.72, radius, user ? kBlue : kRed, kWhite);
}

void MapDrawing_Callout(const MapCanvas& c, double x, double y, const std::string& title,
                        double scale) {
    const double size = 14 * scale;
    int textWidth = MapText_Measure(title, size);
    // When the title measures nothing, the bubble is four font sizes wide.
    if (textWidth <= 0) textWidth = static_cast<int>(size * 4);
    // Padding is 8 on each side and 6 above and below. At scale 1, a 50-pixel title gives a 66 x
    // 26 bubble.
    const double width = textWidth + 16 * scale, height = size + 12 * scale;
    // The bubble's bottom clears the pin by its radius plus 8, scaled.
    const double bottom = y - (kMapPinRadius + 8) * scale;
    const double left = x - width / 2, top = bottom - height;
    // A grey rectangle one pixel larger on each side, overdrawn in white, leaves a one-pixel
    // border.
    FillRect(c, left - 1, top - 1, left + width + 1, bottom + 1, 160, 160, 160);
    FillRect(c, left, top, left + width, bottom, 255, 255, 255);
    // The little point under the bubble.
    for (int row = 0; row < static_cast<int>(6 * scale); ++row)
        FillRect(c, x - 6 * scale + row, bottom + row, x + 6 * scale - row, bottom + row + 1, 255,
                 255, 255);
    // The text starts inside the padding.
    MapText_Draw(c.rgba, c.width, c.height, static_cast<int>(std::lround(left + 8 * scale)),
                 static_cast<int>(std::lround(top + 6 * scale)), title, size);
}

void MapDrawing_LocateButton(const MapCanvas& c, double x, double y, double width, double height) {
    static const uint8_t kDark[3] = {60, 60, 60};
    // A grey square overdrawn with white inset by one pixel leaves a frame.
    FillRect(c, x, y, x + width, y + height, 150, 150, 150);
    FillRect(c, x + 1, y + 1, x + width - 1, y + height - 1, 255, 255, 255);
    // The ring's outer radius is a quarter of the shorter side and it is two pixels thick. A 40 x
    // 40 button gives a ring from 8 to 10.
    const double cx = x + width / 2, cy = y + height / 2, r = std::min(width, height) / 4;
    Disc(c, cx, cy, r - 2, r, nullptr, kDark);
    // Vertical and horizontal bars about 1.5 pixels thick run 4 pixels past the ring.
    FillRect(c, cx - 0.75, cy - r - 4, cx + 0.75, cy + r + 4, 60, 60, 60);
    FillRect(c, cx - r - 4, cy - 0.75, cx + r + 4, cy + 0.75, 60, 60, 60);
}
