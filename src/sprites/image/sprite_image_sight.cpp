// Sight mode: zoom limits, placement and pan of the zoomed picture, the
// double-tap and pinch zooms, the fling, and the way back to the fitted
// size with vector pictures rasterised again at their new zoom.
#include <cmath>

#include "graphics/canvas.h"
#include "graphics/engine_state.h"
#include "graphics/pixmap.h"
#include "platform/mem.h"
#include "platform/str.h"
#include "sprites/act/sprite_act.h"
#include "sprites/act/sprite_act_ctrl.h"
#include "sprites/act/tween.h"
#include "sprites/image/sprite_image.h"
#include "sprites/image/sprite_image_sight.h"

namespace {

constexpr double kMaxZoom = 3.0;
constexpr double kMinZoom = 0.8;
constexpr double kSmallMaxZoom = 0.8;
constexpr double kSmallMinZoom = 0.3;
constexpr double kSmallRatio = 0.3;
constexpr double kFitTolerance = 0.001;
constexpr int64_t kFlingMs = 600;

int64_t Abs(int64_t v) {
    return v < 0 ? -v : v;
}

int64_t Scale(int64_t size, double zoom) {
    return static_cast<int64_t>(static_cast<double>(size) * zoom);
}

// Moves one axis of the pan so the displayed picture (start, extent)
// covers the element's extent within the margin, or is centred when it is
// smaller.
int64_t ClampAxis(int64_t pan, int64_t start, int64_t extent, int64_t element, int64_t margin) {
    if (extent > element) {
        if (start > margin) {
            pan -= start - margin;
            start = margin;
        }
        if (start + extent < element - margin) pan += element - margin - (start + extent);
        return pan;
    }
    return pan + (element >> 1) - (start + (extent >> 1));
}

}  // namespace

// ---- Attributes ----

int CSpriteImage::SetProperty_Sight(int64_t value, int apply) {
    if ((value != 0) == (m_sight != nullptr)) return 1;
    if (value) {
        SpriteImageSight* sight = SpriteImageSight_New();
        if (!sight) return 0;
        m_flags |= kSpriteFlagEnable;
        SetState(kImagePreScale, false);
        m_sight = sight;
    } else {
        m_flags &= ~kSpriteFlagEnable;
        // The fling steps on the record: it ends before the record goes.
        StopFling();
        SpriteImageSight_Free(m_sight);
        m_sight = nullptr;
    }
    if (apply) {
        if (m_shownObserver.pixmap && IsVectorPath(m_shownPath)) ReleasePicture(&m_shownObserver);
        Invalidate(nullptr);
    }
    return 1;
}

int CSpriteImage::SetProperty_SightOption(const char* text, int) {
    SetState(kImageOptDoubleTap, text && Str_IStr(text, "doubletap"));
    SetState(kImageOptFly, text && Str_IStr(text, "fly"));
    SetState(kImageOptSmallImage, text && Str_IStr(text, "smallimage"));
    return 1;
}

void CSpriteImage::SightClean(int whole) {
    StopFling();
    if (!m_sight) return;
    if (whole) {
        *m_sight = SpriteImageSight{};
        return;
    }
    SpriteImageSight& s = *m_sight;
    s.maxZoom = s.minZoom = s.zoom = 0;
    s.pictureW = s.pictureH = 0;
    s.zoomedW = s.zoomedH = 0;
    s.panX = s.panY = 0;
}

// ---- Set-up and placement ----

void CSpriteImage::SightLayout(const CanvasRect& source) {
    SpriteImageSight& s = *m_sight;
    const int64_t W = m_rect.w, H = m_rect.h;
    bool changed = W != s.elementW || H != s.elementH || s.maxZoom == 0;
    if (!s.vector) {
        if (source.w != s.pictureW || source.h != s.pictureH || changed) {
            const double rx = static_cast<double>(source.w) / static_cast<double>(W);
            const double ry = static_cast<double>(source.h) / static_cast<double>(H);
            const double r = rx > ry ? rx : ry;
            const bool small = HasState(kImageOptSmallImage) && r < kSmallRatio;
            s.maxZoom = small ? kSmallMaxZoom : kMaxZoom;
            s.minZoom = small ? kSmallMinZoom : kMinZoom;
            s.fitZoom = small ? kSmallMaxZoom : 1.0;
            s.tapZoom = small ? 0 : (r < 2 ? 2 : (r < kMaxZoom ? r : kMaxZoom));
            changed = true;
        }
    } else if (changed) {
        s.maxZoom = kMaxZoom;
        s.minZoom = kMinZoom;
        s.fitZoom = 1.0;
        s.tapZoom = 0;
    }
    if (changed) {
        s.pictureW = source.w;
        s.pictureH = source.h;
        s.elementW = W;
        s.elementH = H;
    }
    bool inside = true;
    if (s.zoom == 0) {
        s.zoom = s.fitZoom;
        s.lastRasterZoom = s.zoom;
        inside = false;
    } else if (s.zoom < s.minZoom || s.zoom > s.maxZoom) {
        s.zoom = s.zoom < s.minZoom ? s.minZoom : s.maxZoom;
        inside = false;
    }
    if (!changed && inside) return;
    s.zoomedW = Scale(W, s.zoom);
    s.zoomedH = Scale(H, s.zoom);
    ClampPan(0);
}

void CSpriteImage::DrawSight(CCanvas* canvas, Bitmap* bitmap, const CanvasRect& source, int alpha,
                             int32_t rx, int32_t ry) {
    if (m_rect.w <= 0 || m_rect.h <= 0 || source.w <= 0 || source.h <= 0) return;
    SightLayout(source);
    const SpriteImageSight& s = *m_sight;
    const double kx = static_cast<double>(s.zoomedW) / static_cast<double>(source.w);
    const double ky = static_cast<double>(s.zoomedH) / static_cast<double>(source.h);
    const double k = kx < ky ? kx : ky;
    const int64_t dw = Scale(source.w, k), dh = Scale(source.h, k);
    const auto x = static_cast<int32_t>((s.zoomedW - dw + 2 * s.panX) >> 1);
    const auto y = static_cast<int32_t>((s.zoomedH - dh + 2 * s.panY) >> 1);
    const auto w = static_cast<int32_t>(dw), h = static_cast<int32_t>(dh);
    const auto sx = static_cast<int32_t>(source.x), sy = static_cast<int32_t>(source.y);
    const auto sw = static_cast<int32_t>(source.w), sh = static_cast<int32_t>(source.h);
    if (rx || ry)
        canvas->DrawImageRounded(bitmap, x, y, w, h, sx, sy, sw, sh, rx, ry, alpha);
    else
        canvas->StretchImage(bitmap, x, y, w, h, sx, sy, sw, sh, alpha);
}

bool CSpriteImage::ClampPan(int margin) {
    if (!m_sight) return false;
    SpriteImageSight& s = *m_sight;
    if (s.pictureW <= 0 || s.pictureH <= 0) return false;
    const int64_t W = m_rect.w, H = m_rect.h;
    const int64_t slopX = SightSlopX(), slopY = SightSlopY();
    const int64_t mx = margin && slopX < W / 2 ? slopX : 0;
    const int64_t my = margin && slopY < H / 2 ? slopY : 0;
    const int64_t oldX = s.panX, oldY = s.panY;
    const double zx = static_cast<double>(s.zoomedW) / static_cast<double>(s.pictureW);
    const double zy = static_cast<double>(s.zoomedH) / static_cast<double>(s.pictureH);
    int64_t width, height, left, top;
    if (zx >= zy) {
        width = Scale(s.pictureW, zy);
        height = s.zoomedH;
        left = s.panX + ((s.zoomedW - width) >> 1);
        top = s.panY;
    } else {
        width = s.zoomedW;
        height = Scale(s.pictureH, zx);
        left = s.panX;
        top = s.panY + ((s.zoomedH - height) >> 1);
    }
    s.panX = ClampAxis(s.panX, left, width, W, mx);
    s.panY = ClampAxis(s.panY, top, height, H, my);
    return s.panX != oldX || s.panY != oldY;
}

// ---- Zooming ----

void CSpriteImage::DoubleTapZoom(int64_t x, int64_t y) {
    if (!m_sight || m_sight->zoom == 0) return;
    SpriteImageSight& s = *m_sight;
    const int64_t W = m_rect.w, H = m_rect.h;
    if (std::fabs(s.zoom - s.fitZoom) < kFitTolerance) {
        if (s.tapZoom != 0) {
            const double t = s.tapZoom;
            s.zoomedW = Scale(W, t);
            s.zoomedH = Scale(H, t);
            s.panX = x + static_cast<int64_t>(static_cast<double>(s.panX - x) * t / s.zoom);
            s.panY = y + static_cast<int64_t>(static_cast<double>(s.panY - y) * t / s.zoom);
            s.zoom = t;
        }
    } else {
        s.zoom = s.fitZoom;
        s.zoomedW = Scale(W, s.zoom);
        s.zoomedH = Scale(H, s.zoom);
        if (s.vector && s.lastRasterZoom != s.zoom) s.rerasterPending = 1;
    }
    ClampPan(0);
}

void CSpriteImage::ZoomBy(double delta, int64_t cx, int64_t cy) {
    if (!m_sight || m_sight->zoom == 0) return;
    SpriteImageSight& s = *m_sight;
    double z = s.zoom + delta;
    if (z < s.minZoom) z = s.minZoom;
    if (z > s.maxZoom) z = s.maxZoom;
    if (z == s.zoom) return;
    s.panX = cx + static_cast<int64_t>(z * static_cast<double>(s.panX - cx) / s.zoom - 0.5);
    s.panY = cy + static_cast<int64_t>(z * static_cast<double>(s.panY - cy) / s.zoom - 0.5);
    s.zoom = z;
    s.zoomedW = Scale(m_rect.w, z);
    s.zoomedH = Scale(m_rect.h, z);
    // Below the fit zoom the tick brings it back; vector pictures are
    // rasterised again there.
    if (s.vector || z < s.fitZoom) m_flags |= kSpriteFlagActive;
    ClampPan(0);
}

void CSpriteImage::SightTick() {
    if (!m_sight || m_sight->zoom == 0) return;
    SpriteImageSight& s = *m_sight;
    if (s.zoom < s.fitZoom && s.gesture <= kSightGestureDragging) {
        s.zoom += s.fitZoom / 6;
        if (s.zoom >= s.fitZoom) {
            s.zoom = s.fitZoom;
            if (s.vector && s.lastRasterZoom != s.zoom) s.rerasterPending = 1;
        }
        s.zoomedW = Scale(m_rect.w, s.zoom);
        s.zoomedH = Scale(m_rect.h, s.zoom);
        ClampPan(0);
        Invalidate(nullptr);
    }
    if (!s.rerasterPending) return;
    s.rerasterPending = 0;
    CPixmap* shown = m_shownObserver.pixmap;
    if (!shown || static_cast<double>(s.zoomedW * s.zoomedH) * s.zoom == 0) return;
    s.lastRasterZoom = s.zoom;
    shown->Load(shown->GetPath(), s.zoomedW, s.zoomedH, 2);
    Invalidate(nullptr);
}

// ---- The fling ----

void CSpriteImage::StartFling() {
    CSpriteActCtrl* ctrl = GetActCtrl();
    if (!ctrl) return;
    auto* act = new CSpriteAct(m_engine, this);
    act->SetDuration(kFlingMs);
    act->SetTween(kTweenSin, kTweenEaseOut, 1);
    if (ctrl->Add(act)) m_flingAct = act;
}

int CSpriteImage::OnActStep(CSpriteAct* act, int64_t elapsed, int64_t duration) {
    if (!act || act != m_flingAct) return CBaseSprite::OnActStep(act, elapsed, duration);
    // A record cleared or set up again under a running fling is not flung.
    if (!m_sight || m_sight->zoom == 0) {
        StopFling();
        return 0;
    }
    SpriteImageSight& s = *m_sight;
    const auto x = static_cast<int64_t>(act->Ease(elapsed, 0, static_cast<double>(s.secondX)));
    const auto y = static_cast<int64_t>(act->Ease(elapsed, 0, static_cast<double>(s.secondY)));
    if (x == s.lastX && y == s.lastY) return 1;
    const int64_t oldX = s.panX, oldY = s.panY, oldW = s.zoomedW, oldH = s.zoomedH;
    s.panX += x - s.lastX;
    s.panY += y - s.lastY;
    s.lastX = x;
    s.lastY = y;
    Invalidate(nullptr);
    ClampPan(1);
    const int64_t dx = s.panX - oldX, dy = s.panY - oldY;
    const bool moved = dx != 0 || dy != 0;
    // The fling goes on while the picture moves along the flung direction.
    if (moved && (Abs(dy) >= Abs(dx) || Abs(s.secondY) < Abs(s.secondX)) &&
        (Abs(dx) >= Abs(dy) || Abs(s.secondX) < Abs(s.secondY)))
        return 1;
    s.panX = oldX;
    s.panY = oldY;
    s.zoomedW = oldW;
    s.zoomedH = oldH;
    ClampPan(0);
    StopFling();
    return 0;
}

int CSpriteImage::OnActFinished(CSpriteAct* act, int64_t flag) {
    if (!act || act != m_flingAct) return CBaseSprite::OnActFinished(act, flag);
    m_flingAct = nullptr;
    ClampPan(0);
    return 1;
}

int CSpriteImage::TakeOverDrag(int64_t x, int64_t y) {
    if (!m_sight || m_sight->zoom <= 1.001) return 0;
    m_sight->phase = kSightPhaseOneFinger;
    m_sight->gesture = kSightGestureHandedOver;
    m_sight->lastX = x;
    m_sight->lastY = y;
    return 1;
}

// ---- Input (the gestures come with the element base's capture chain) ----

int CSpriteImage::OnMouseDown(int64_t x, int64_t y) {
    return CBaseSprite::OnMouseDown(x, y);
}

int CSpriteImage::OnMouseUp(int64_t x, int64_t y) {
    return CBaseSprite::OnMouseUp(x, y);
}

int CSpriteImage::OnMouseMove(int64_t x, int64_t y) {
    return CBaseSprite::OnMouseMove(x, y);
}

int CSpriteImage::OnTouchEvent(const TouchSet* touches) {
    return CBaseSprite::OnTouchEvent(touches);
}

int64_t CSpriteImage::SightSlopX() {
    const CEngineState* engine = m_engine;
    if (!engine) return m_toleranceX;
    const int64_t w = engine->m_screenRect.w, h = engine->m_screenRect.h;
    const int64_t slop = (w < h ? w : h) / 30;
    return slop > m_toleranceX ? slop : m_toleranceX;
}

int64_t CSpriteImage::SightSlopY() {
    const CEngineState* engine = m_engine;
    if (!engine) return m_toleranceY;
    const int64_t w = engine->m_screenRect.w, h = engine->m_screenRect.h;
    const int64_t slop = (w < h ? w : h) / 30;
    return slop > m_toleranceY ? slop : m_toleranceY;
}
