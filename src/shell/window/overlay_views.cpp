// The list of views over the engine's picture, their composition in memory
// and the routing of touches to them.
#include "shell/window/overlay_views.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>
#include <vector>

namespace {

// Registry shared by every function below. Views keep the order they were added in: composing
// draws later views over earlier ones, and touch routing tries the last-added view first.
struct Overlays {
    std::vector<OverlayView*> views;
    // The view that has the touch in progress, or null.
    OverlayView* touched = nullptr;
    // The view that has the keyboard, or null.
    OverlayView* keyboard = nullptr;
    // What the front end showed last: per shown view its frame and serial.
    std::vector<std::tuple<OverlayView*, int, int, int, int, uint64_t>> presented;
};

// Built on first use and kept for the life of the process.
Overlays& O() {
    static Overlays overlays;
    return overlays;
}

// Half-open test: a point on the right or bottom edge lies outside the frame.
bool Inside(const OverlayFrame& f, double x, double y) {
    return x >= f.x && y >= f.y && x < static_cast<double>(f.x) + f.width &&
           y < static_cast<double>(f.y) + f.height;
}

// The serial is the picture's serial plus one, or 0 when the view gives no picture. This keeps a
// view without a picture apart from one whose picture has serial 0.
std::vector<std::tuple<OverlayView*, int, int, int, int, uint64_t>> Shown() {
    std::vector<std::tuple<OverlayView*, int, int, int, int, uint64_t>> shown;
    for (OverlayView* view : O().views) {
        if (!view->overlayShown()) continue;
        OverlayFrame f = view->overlayFrame();
        OverlayPicture picture;
        uint64_t serial = view->overlayPicture(&picture) ? picture.serial + 1 : 0;
        shown.emplace_back(view, f.x, f.y, f.width, f.height, serial);
    }
    return shown;
}

// Clamped to the canvas; each covered pixel becomes opaque black.
void FillBlack(uint8_t* rgba, int width, int height, int x0, int y0, int x1, int y1) {
    x0 = std::max(x0, 0), y0 = std::max(y0, 0);
    x1 = std::min(x1, width), y1 = std::min(y1, height);
    for (int y = y0; y < y1; ++y) {
        uint8_t* row = rgba + (static_cast<size_t>(y) * width + x0) * 4;
        for (int x = x0; x < x1; ++x, row += 4) {
            row[0] = row[1] = row[2] = 0;
            row[3] = 255;
        }
    }
}

// Nearest source pixel for every canvas pixel the placement covers.
void ComposeOne(uint8_t* rgba, int width, int height, const OverlayFrame& frame,
                const OverlayPicture& picture) {
    if (!picture.rgba || picture.width <= 0 || picture.height <= 0) return;
    const OverlayPlacement place = Overlay_Place(frame, picture);
    // Aspect-fit clears the whole frame first, so the area around the placed picture shows as
    // black bars.
    if (picture.fit == OverlayFit::kAspectFit)
        FillBlack(rgba, width, height, frame.x, frame.y, frame.x + frame.width,
                  frame.y + frame.height);
    const double left = frame.x + place.x, top = frame.y + place.y;
    // A pixel is drawn when its centre lies in [left, left + width). For left = 10.3, ceil(9.8) =
    // 10, and pixel 10's centre 10.5 is inside.
    const int x0 = std::max(0, static_cast<int>(std::ceil(left - 0.5)));
    const int y0 = std::max(0, static_cast<int>(std::ceil(top - 0.5)));
    const int x1 = std::min(width, static_cast<int>(std::ceil(left + place.width - 0.5)));
    const int y1 = std::min(height, static_cast<int>(std::ceil(top + place.height - 0.5)));
    for (int y = y0; y < y1; ++y) {
        // v runs from 0 at the placement's top to 1 at its bottom, sampled at pixel centres.
        const double v = (y + 0.5 - top) / place.height;
        uint8_t* out = rgba + (static_cast<size_t>(y) * width + x0) * 4;
        for (int x = x0; x < x1; ++x, out += 4) {
            const double u = (x + 0.5 - left) / place.width;
            // Turned a quarter clockwise: the picture's left column is the top row.
            const double su = picture.turned ? v : u;
            // Turned: the top row (v = 0) reads the picture's left column (su = 0), and the left
            // edge (u = 0) reads its bottom row.
            const double sv = picture.turned ? 1 - u : v;
            // Clamped so that u or v at the very edge never indexes past the picture.
            const int sx =
                std::min(picture.width - 1, std::max(0, static_cast<int>(su * picture.width)));
            const int sy =
                std::min(picture.height - 1, std::max(0, static_cast<int>(sv * picture.height)));
            const uint8_t* in = picture.rgba + (static_cast<size_t>(sy) * picture.width + sx) * 4;
            if (picture.opaque) {
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
            } else {
                // Source-over blend with rounding: with a = 128, source 255 and destination 0, the
                // result is (32640 + 127) / 255 = 128.
                const int a = in[3];
                for (int c = 0; c < 3; ++c)
                    out[c] = static_cast<uint8_t>((in[c] * a + out[c] * (255 - a) + 127) / 255);
            }
            // The canvas stays opaque whatever the picture's alpha.
            out[3] = 255;
        }
    }
}

}  // namespace

// Null or an already listed view is ignored, so a view appears only once.
void OverlayViews_Add(OverlayView* view) {
    if (!view) return;
    auto& views = O().views;
    if (std::find(views.begin(), views.end(), view) == views.end()) views.push_back(view);
}

// Drops every reference to the view, so that no stale pointer is kept. Its removal from the
// presented snapshot also makes OverlayViews_Changed report a change if it was shown.
void OverlayViews_Remove(OverlayView* view) {
    Overlays& o = O();
    o.views.erase(std::remove(o.views.begin(), o.views.end(), view), o.views.end());
    if (o.touched == view) o.touched = nullptr;
    if (o.keyboard == view) o.keyboard = nullptr;
    for (auto it = o.presented.begin(); it != o.presented.end();)
        it = std::get<0>(*it) == view ? o.presented.erase(it) : it + 1;
}

// Compares order, frames and serials, so moving, showing, hiding or a new picture all count as
// changes.
bool OverlayViews_Changed() {
    return Shown() != O().presented;
}

void OverlayViews_Presented() {
    O().presented = Shown();
}

// Example: frame 200x100, unturned picture 400x100. The scale is min(0.5, 1) = 0.5, giving a
// 200x50 placement at (0, 25) within the frame.
OverlayPlacement Overlay_Place(const OverlayFrame& frame, const OverlayPicture& picture) {
    OverlayPlacement place{0, 0, static_cast<double>(frame.width),
                           static_cast<double>(frame.height)};
    if (picture.fit != OverlayFit::kAspectFit || picture.width <= 0 || picture.height <= 0 ||
        frame.width <= 0 || frame.height <= 0)
        return place;
    const double shownWidth = picture.turned ? picture.height : picture.width;
    const double shownHeight = picture.turned ? picture.width : picture.height;
    const double scale = std::min(frame.width / shownWidth, frame.height / shownHeight);
    place.width = std::round(shownWidth * scale);
    place.height = std::round(shownHeight * scale);
    place.x = std::floor((frame.width - place.width) / 2);
    place.y = std::floor((frame.height - place.height) / 2);
    return place;
}

void OverlayViews_ForEachShown(
    const std::function<void(OverlayView*, const OverlayFrame&, const OverlayPicture&)>& visit) {
    // A copy: a view may leave the list while it is visited.
    const std::vector<OverlayView*> views = O().views;
    for (OverlayView* view : views) {
        if (!view->overlayShown()) continue;
        OverlayPicture picture;
        // The frame is read at each visit, after the picture.
        if (view->overlayPicture(&picture)) visit(view, view->overlayFrame(), picture);
    }
}

void OverlayViews_Compose(uint8_t* rgba, int width, int height) {
    if (!rgba || width <= 0 || height <= 0) return;
    OverlayViews_ForEachShown(
        [=](OverlayView*, const OverlayFrame& frame, const OverlayPicture& picture) {
            ComposeOne(rgba, width, height, frame, picture);
        });
}

// On a down, the touch goes to the topmost shown view that contains the point and takes touches.
// The keyboard owner is reset on every down, even when no view is hit. Moves, ups and cancels go
// to that same view, in coordinates relative to its frame.
bool OverlayViews_RouteTouch(OverlayTouch phase, double x, double y) {
    Overlays& o = O();
    if (phase == OverlayTouch::kDown) {
        o.touched = nullptr;
        o.keyboard = nullptr;
        for (auto it = o.views.rbegin(); it != o.views.rend(); ++it) {
            OverlayView* view = *it;
            if (!view->overlayShown()) continue;
            const OverlayFrame f = view->overlayFrame();
            if (!Inside(f, x, y)) continue;
            // A view over the point that takes no touches lets them through.
            if (!view->overlayTakesTouches()) continue;
            o.touched = view;
            if (view->overlayTakesKeys()) o.keyboard = view;
            break;
        }
    }
    OverlayView* view = o.touched;
    // False when no view holds the touch.
    if (!view) return false;
    if (phase == OverlayTouch::kUp || phase == OverlayTouch::kCancel) o.touched = nullptr;
    const OverlayFrame f = view->overlayFrame();
    view->overlayTouch(phase, x - f.x, y - f.y);
    return true;
}

OverlayView* OverlayViews_KeyboardView() {
    Overlays& o = O();
    // A hidden view loses the keyboard.
    if (o.keyboard && !o.keyboard->overlayShown()) o.keyboard = nullptr;
    return o.keyboard;
}
