// The image editor's geometry: where the picture shows, the clip's life
// (start, crop, cancel), turning and zooming.
#include <cmath>

#include "graphics/bitmap/bitmap.h"
#include "graphics/pixmap/pixmap.h"
#include "platform/base/mem.h"
#include "sprites/base/sprite_rect.h"
#include "sprites/image_editor/sprite_image_editor.h"
#include "sprites/services/sprite_scale.h"

namespace {

// Zoom comparisons leave this much room for rounding.
constexpr double kZoomEpsilon = 0.00001;

int64_t Trunc(double value) {
    return Sprite_Truncate(value);
}

// Maps any whole number of degrees into 0..359; C++ keeps the sign of the remainder, so -90 gives
// -90 and then 270, while 450 gives 90.
int64_t NormalisedAngle(int64_t degrees) {
    const int64_t a = degrees % 360;
    return a < 0 ? a + 360 : a;
}

}  // namespace

// ---- Where the picture shows ----

CPixmap* CSpriteImageEditor::GetDisplayRect(CanvasRect* display, CanvasRect* source) {
    *display = CanvasRect{};
    // GetPixmap yields the result with its whole rectangle, or the shown picture with its source
    // rectangle; source is written even when there is no picture.
    CanvasRect s{};
    CPixmap* picture = GetPixmap(&s);
    *source = s;
    if (!picture) return nullptr;
    // The frame to place the picture in is the zoom box when one is set, else the whole element.
    const CanvasRect b = HasZoomBox()
                             ? CanvasRect{m_zoomBox[0], m_zoomBox[1], m_zoomBox[2], m_zoomBox[3]}
                             : CanvasRect{0, 0, m_rect.w, m_rect.h};
    const int64_t angle = NormalisedAngle(m_rotation);
    const bool quarter = angle == 90 || angle == 270;
    const bool upright = angle == 0 || angle == 180;
    CanvasRect d{};
    // The frame is b.
    switch (GetStyle()) {
        case kImageStyleNormal: {
            // An unturned normal-style picture sits unscaled at the frame's origin.
            if (m_rotation == 0) {
                d = CanvasRect{b.x, b.y, s.w, s.h};
                break;
            }
            // Centre of the frame, e.g. b={10,0,100,50} gives cx=60, cy=25; quarter turns then
            // swap width and height around that centre, so s=40x20 at 90 degrees gives
            // d={50,5,20,40}.
            const int64_t cx = (b.w + 2 * b.x) >> 1, cy = (b.h + 2 * b.y) >> 1;
            const int64_t hw = s.w >> 1, hh = s.h >> 1;
            if (angle == 0)
                d = CanvasRect{cx - hw, cy - hh, s.w, s.h};
            else if (angle == 90)
                d = CanvasRect{cx - hh, cy + hw - s.w, s.h, s.w};
            else if (angle == 180)
                d = CanvasRect{cx + hw - s.w, cy + hh - s.h, s.w, s.h};
            else if (angle == 270)
                d = CanvasRect{cx + hh - s.h, cy - hw, s.h, s.w};
            break;
        }
        // Fits the picture into the frame, clamped to the zoom limits (at most 1 while viewing, 4
        // while clipping). E.g. frame 200x100, picture 400x100 upright: k=min(0.5,1)=0.5, so
        // d={0,25,200,50}.
        case kImageStyleMaxSize: {
            // Turns that are not right angles, and an empty source, leave d empty, so the picture
            // is reported as not shown.
            if ((!quarter && !upright) || s.w <= 0 || s.h <= 0) break;
            const double bw = static_cast<double>(b.w), bh = static_cast<double>(b.h);
            const double sw = static_cast<double>(s.w), sh = static_cast<double>(s.h);
            // For quarter turns the picture's height runs across the frame, so each side is
            // compared with the other one.
            double k = quarter ? std::fmin(bw / sh, bh / sw) : std::fmin(bw / sw, bh / sh);
            const double low = GetMinZoom(), high = GetMaxZoom();
            if (k < low) k = low;
            if (k > high) k = high;
            double dw = k * sw, dh = k * sh;
            if (quarter) {
                const double t = dw;
                dw = dh;
                dh = t;
            }
            const double cx = (bw + 2.0 * static_cast<double>(b.x)) / 2.0;
            const double cy = (bh + 2.0 * static_cast<double>(b.y)) / 2.0;
            d = CanvasRect{Trunc(cx - dw / 2.0), Trunc(cy - dh / 2.0), Trunc(dw), Trunc(dh)};
            break;
        }
        // Unscaled, centred in the frame.
        case kImageStyleCenter:
            d = CanvasRect{(b.w - s.w + 2 * b.x) >> 1, (b.h - s.h + 2 * b.y) >> 1, s.w, s.h};
            break;
        // Other styles stretch the picture over the whole frame.
        default:
            d = b;
            break;
    }
    // A zero-sized placement counts as no picture; display stays all zero.
    if (d.w == 0 || d.h == 0) return nullptr;
    *display = d;
    return picture;
}

// ---- Zoom box ----

void CSpriteImageEditor::ClearZoom() {
    // Clears the image's integer zoom box together with its exact copy, so neither is read as a
    // stale frame.
    for (int i = 0; i < 4; ++i) {
        m_zoomBox[i] = 0;
        m_zoomBoxD[i] = 0;
    }
    m_zoomCentre[0] = m_zoomCentre[1] = 0;
}

// Takes corners and keeps x, y, w, h; Zoom and ShiftZoomBox start from these exact doubles, so
// repeated steps do not pile up the truncation of the integer box.
void CSpriteImageEditor::SetZoomBox(double left, double top, double right, double bottom) {
    m_zoomBoxD[0] = left;
    m_zoomBoxD[1] = top;
    m_zoomBoxD[2] = right - left;
    m_zoomBoxD[3] = bottom - top;
    for (int i = 0; i < 4; ++i) m_zoomBox[i] = Trunc(m_zoomBoxD[i]);
}

void CSpriteImageEditor::ShiftZoomBox(double dx, double dy, const CanvasRect& display) {
    double frame[4] = {static_cast<double>(display.x), static_cast<double>(display.y),
                       static_cast<double>(display.w), static_cast<double>(display.h)};
    // Without an exact box of positive size, the shift starts from where the picture shows now.
    if (m_zoomBoxD[2] > 0 && m_zoomBoxD[3] > 0) {
        for (int i = 0; i < 4; ++i) frame[i] = m_zoomBoxD[i];
    }
    SetZoomBox(frame[0] + dx, frame[1] + dy, frame[0] + frame[2] + dx, frame[1] + frame[3] + dy);
}

// ---- The clip ----

void CSpriteImageEditor::CutClip(const CanvasRect& area) {
    const CanvasRect cut = SpriteRect_Intersect(GetClip(), area);
    m_clip[0] = cut.x;
    m_clip[1] = cut.y;
    m_clip[2] = cut.w;
    m_clip[3] = cut.h;
}

// First to the element, then to where the picture shows, so the clip never covers element space
// without picture under it.
void CSpriteImageEditor::CutClipToDisplay() {
    CanvasRect d, s;
    GetDisplayRect(&d, &s);
    CutClip(CanvasRect{0, 0, m_rect.w, m_rect.h});
    CutClip(d);
}

void CSpriteImageEditor::StartClip() {
    // Only the first call sets the clip up; a second call keeps the current clip.
    if (m_clipOpen) return;
    m_clipOpen = true;
    // The zoom is cleared before the display rectangle is read, so the clip starts over the
    // unzoomed picture.
    ClearZoom();
    CanvasRect d, s;
    GetDisplayRect(&d, &s);
    CanvasRect clip = d;
    const int64_t cw = m_clipSize[0], ch = m_clipSize[1];
    const bool sized = cw >= 1 && ch >= 1;
    // With a clip size, a clip of that size is centred on the picture, e.g. d={0,0,200,100} and
    // 50x40 gives {75,30,50,40}; the sums are widened and saturated.
    if (sized) {
        clip = CanvasRect{Sprite_Saturate(d.x + (SpriteWide(d.w) - cw) / 2),
                          Sprite_Saturate(d.y + (SpriteWide(d.h) - ch) / 2), cw, ch};
    } else {
        // Otherwise 10% is inset from each side, e.g. 200x100 gives {20,10,160,80}, used only if
        // both sides are at least two touch areas, else the whole display.
        const int64_t ix = d.w / 10, iy = d.h / 10;
        const CanvasRect inset{d.x + ix, d.y + iy, d.w - 2 * ix, d.h - 2 * iy};
        if (inset.w >= 2 * m_touchArea && inset.h >= 2 * m_touchArea) clip = inset;
    }
    clip = SpriteRect_Intersect(clip, CanvasRect{0, 0, m_rect.w, m_rect.h});
    clip = SpriteRect_Intersect(clip, d);
    // Clip-keep shrinks one side to the clip size's ratio: 160x80 with size 4x3 gives across=320 <
    // down=480, so w=320/3=106.
    if (m_clipKeep && sized) {
        const SpriteWide across = SpriteWide(clip.h) * cw, down = SpriteWide(clip.w) * ch;
        if (across < down)
            clip.w = Sprite_Saturate(across / ch);
        else if (across > down)
            clip.h = Sprite_Saturate(down / cw);
    }
    m_clip[0] = clip.x;
    m_clip[1] = clip.y;
    m_clip[2] = clip.w;
    m_clip[3] = clip.h;
    // The first zoom step of a clip centres on the element; Zoom then moves the centre to the
    // clip.
    m_zoomCentre[0] = static_cast<double>(m_rect.w) / 2.0;
    m_zoomCentre[1] = static_cast<double>(m_rect.h) / 2.0;
    Invalidate(nullptr);
}

void CSpriteImageEditor::CancelClip() {
    if (!m_clipOpen) return;
    m_clipOpen = false;
    for (int64_t& v : m_clip) v = 0;
    ClearZoom();
    Invalidate(nullptr);
}

void CSpriteImageEditor::EndClip() {
    if (!m_clipOpen) return;
    CanvasRect d, s;
    CPixmap* picture = GetDisplayRect(&d, &s);
    if (picture && d.w > 0) {
        // The clip in picture pixels: relative to where the picture shows,
        // scaled by how it is shown, then placed in its source rectangle.
        const double f = static_cast<double>(s.w) / static_cast<double>(d.w);
        CanvasRect region{Trunc(static_cast<double>(m_clip[0] - d.x) * f),
                          Trunc(static_cast<double>(m_clip[1] - d.y) * f),
                          Trunc(static_cast<double>(m_clip[2]) * f),
                          Trunc(static_cast<double>(m_clip[3]) * f)};
        if (region.w != 0 && region.h != 0) {
            region.x += s.x;
            region.y += s.y;
            region = SpriteRect_Intersect(region, s);
        }
        CPixmap* overlay =
            m_overlay.pixmap && m_overlay.pixmap->GetBitmap() ? m_overlay.pixmap : nullptr;
        // An empty region builds nothing; the clip still closes and the earlier edit stays.
        auto* working = SpriteRect_IsEmpty(region) ? nullptr : new CPixmap(m_engine);
        if (working && working->CopyRect(picture, region.x, region.y, region.w, region.h,
                                         kEditorEffectNormal, overlay)) {
            // Effects and the merge are in the cropped pixels now.
            delete m_working;
            m_working = working;
            m_effect = kEditorEffectNormal;
            DeleteResult();
            // An edit already under way stays tied to the path it began with.
            if (!m_editedPath) m_editedPath = m_shownPath ? WStr_Dup(m_shownPath) : nullptr;
        } else {
            delete working;
        }
    }
    m_clipOpen = false;
    for (int64_t& v : m_clip) v = 0;
    ClearZoom();
    // The merge is dropped, as it is now part of the cropped pixels and would otherwise be blended
    // again.
    ReleaseObserved(&m_merge);
    Mem_Free(m_mergePath);
    m_mergePath = nullptr;
    Invalidate(nullptr);
}

// ---- Turning and zooming ----

void CSpriteImageEditor::Rotate(int64_t degrees) {
    // Only multiples of 90 turn anything; negative ones such as -90 pass too.
    if (degrees % 90 != 0) return;
    CanvasRect s;
    // Called so the result is built first if an edit asks for it.
    GetPixmap(&s);
    // With no edit yet, the shown part of the cached picture is copied into a working picture and
    // a result clone, so there is a picture of its own to turn.
    if (!m_result) {
        // The part of the picture that shows, as GetPixmap takes it.
        CanvasRect part{};
        CPixmap* shown = CSpriteImage::GetPixmap(&part);
        // Only the observed shown picture is copied.
        if (!shown || shown != m_shownObserver.pixmap) return;
        auto* working = new CPixmap(m_engine);
        if (!working || !working->CopyRect(shown, part.x, part.y, part.w, part.h,
                                           kEditorEffectNormal, nullptr)) {
            delete working;
            return;
        }
        CPixmap* result = working->Clone();
        if (!result) {
            delete working;
            return;
        }
        delete m_working;
        m_working = working;
        m_result = result;
        // The edit now belongs to the current source path.
        Mem_Free(m_editedPath);
        m_editedPath = m_shownPath ? WStr_Dup(m_shownPath) : nullptr;
    }
    // Both are turned alike, so a result rebuilt from the working picture matches.
    m_result->Rotate(degrees);
    if (m_working) m_working->Rotate(degrees);
    // The turn can change the display shape, so an open clip is cut back into it.
    if (m_clipOpen) CutClipToDisplay();
    Invalidate(nullptr);
}

void CSpriteImageEditor::Zoom(double factor) {
    // NaN, infinite, zero and negative factors change nothing.
    if (!std::isfinite(factor) || factor <= 0) return;
    const double W = static_cast<double>(m_rect.w), H = static_cast<double>(m_rect.h);
    // Outside a clip the zoom is about the element's centre; during a clip the centre follows the
    // clip.
    if (!m_clipOpen) {
        m_zoomCentre[0] = W / 2.0;
        m_zoomCentre[1] = H / 2.0;
    }
    CanvasRect d, s;
    if (!GetDisplayRect(&d, &s) || s.w <= 0 || s.h <= 0) return;
    const int64_t m = MinClipSide();
    // Shrinking stops once a shown side is at or below the minimum clip side, e.g. 24 for touch
    // area 8.
    if (factor < 1.0 && (d.w <= m || d.h <= m)) return;
    double left = static_cast<double>(d.x), top = static_cast<double>(d.y);
    double width = static_cast<double>(d.w), height = static_cast<double>(d.h);
    // The current frame: the exact box, else the integer zoom box, else where the picture shows.
    if (m_zoomBoxD[2] > 0 && m_zoomBoxD[3] > 0) {
        left = m_zoomBoxD[0];
        top = m_zoomBoxD[1];
        width = m_zoomBoxD[2];
        height = m_zoomBoxD[3];
    } else if (HasZoomBox()) {
        left = static_cast<double>(m_zoomBox[0]);
        top = static_cast<double>(m_zoomBox[1]);
        width = static_cast<double>(m_zoomBox[2]);
        height = static_cast<double>(m_zoomBox[3]);
    }
    // Current scale, e.g. a frame 200 wide over 400 picture pixels gives 0.5.
    const double scale =
        std::fmin(width / static_cast<double>(s.w), height / static_cast<double>(s.h));
    const double high = GetMaxZoom(), low = GetMinZoom();
    if (factor > 1.0 && scale >= high - kZoomEpsilon) return;
    if (factor < 1.0 && scale <= low + kZoomEpsilon) return;
    // The factor is clamped so the new scale lands on a limit, e.g. scale 0.5, factor 4 and limit
    // 1 give factor 2.
    if (scale * factor > high)
        factor = high / scale;
    else if (scale * factor < low)
        factor = low / scale;
    // Around the zoom centre; a frame wider than the element leaves no gap
    // at either side.
    auto along = [factor](double centre, double start, double length, double room, double* newStart,
                          double* newLength) {
        // Keeps the point under the centre in place: centre 100, start 0 and factor 2 give start
        // -100 with the length doubled.
        double s0 = centre - (centre - start) * factor;
        const double l = length * factor;
        // A frame at least as long as the room is pulled so it covers 0..room, e.g. length 400 in
        // room 200 starting at 50 moves to 0.
        if (l >= room) {
            if (s0 > 0) s0 = 0;
            if (s0 + l < room) s0 = room - l;
        }
        *newStart = s0;
        *newLength = l;
    };
    double nl, nw, nt, nh;
    along(m_zoomCentre[0], left, width, W, &nl, &nw);
    along(m_zoomCentre[1], top, height, H, &nt, &nh);
    SetZoomBox(nl, nt, nl + nw, nt + nh);
    // During a clip the clip is cut to the new display, and the next step centres on it.
    if (m_clipOpen) {
        CutClipToDisplay();
        m_zoomCentre[0] = static_cast<double>(m_clip[0]) + static_cast<double>(m_clip[2]) / 2.0;
        m_zoomCentre[1] = static_cast<double>(m_clip[1]) + static_cast<double>(m_clip[3]) / 2.0;
    }
    Invalidate(nullptr);
}
