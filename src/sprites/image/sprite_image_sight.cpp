// Sight mode: zoom limits, placement and pan of the zoomed picture, the
// double-tap and pinch zooms, the fling, and the way back to the fitted
// size with vector pictures rasterised again at their new zoom.
#include <cmath>
#include <utility>

#include "graphics/canvas/canvas.h"
#include "graphics/core/engine_state.h"
#include "graphics/pixmap/pixmap.h"
#include "platform/base/mem.h"
#include "platform/component/variant.h"
#include "platform/containers/touch_set.h"
#include "platform/text/str.h"
#include "platform/time/clock.h"
#include "sprites/act/sprite_act.h"
#include "sprites/act/sprite_act_ctrl.h"
#include "sprites/act/tween.h"
#include "sprites/image/sprite_image.h"
#include "sprites/image/sprite_image_services.h"
#include "sprites/image/sprite_image_sight.h"
#include "sprites/services/sprite_script.h"

namespace {

// Limits for an ordinary picture. With the "smallimage" option, a raster picture whose larger side
// ratio to the element is under kSmallRatio takes the small limits instead. Its fit zoom is then
// 0.8, and a double tap does not zoom it.
constexpr double kMaxZoom = 3.0;
constexpr double kMinZoom = 0.8;
constexpr double kSmallMaxZoom = 0.8;
constexpr double kSmallMinZoom = 0.3;
constexpr double kSmallRatio = 0.3;
// How close the zoom must be to the fit zoom for a double tap to count as "at fit" and zoom in
// rather than back out.
constexpr double kFitTolerance = 0.001;
// Length of a fling act; its ease-out makes the pan slow to a stop within this time.
constexpr int64_t kFlingMs = 600;

int64_t Abs(int64_t v) {
    return v < 0 ? -v : v;
}

// Truncates toward zero: an element side of 333 at zoom 1.5 gives 499, not 500.
int64_t Scale(int64_t size, double zoom) {
    return static_cast<int64_t>(static_cast<double>(size) * zoom);
}

// Moves one axis of the pan so the displayed picture (start, extent)
// covers the element's extent within the margin, or is centred when it is
// smaller.
int64_t ClampAxis(int64_t pan, int64_t start, int64_t extent, int64_t element, int64_t margin) {
    // A larger picture is pushed so its near edge is at most margin inside the element, then its
    // far edge is pulled out to element minus margin. Example: element 100, extent 150, margin 0,
    // start 20: the pan drops by 20 and the picture covers 0..150. A smaller one is centred:
    // extent 60 at start 10 in 100 moves by 50 minus 40, so the pan grows by 10.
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
    // Asking for the state already in force does nothing and reports success.
    if ((value != 0) == (m_sight != nullptr)) return 1;
    if (value) {
        // The record is made before any flag changes, so running out of memory returns 0 with
        // sight still off.
        SpriteImageSight* sight = SpriteImageSight_New();
        if (!sight) return 0;
        // Sight mode takes input and draws from the whole source, so the pre-scaled copy is turned
        // off.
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
    UpdateOwnTicks();
    if (apply) {
        // A vector picture's shown pixmap is let go on a switch, so the next paint fetches it
        // again for the new mode.
        if (m_shownObserver.pixmap && IsVectorPath(m_shownPath)) ReleasePicture(&m_shownObserver);
        Invalidate(nullptr);
    }
    return 1;
}

// Each option is on when its word appears in the text, so "doubletap fly" sets two of them. A null
// text turns all three off.
int CSpriteImage::SetProperty_SightOption(const char* text, int) {
    SetState(kImageOptDoubleTap, text && Str_IStr(text, "doubletap"));
    SetState(kImageOptFly, text && Str_IStr(text, "fly"));
    SetState(kImageOptSmallImage, text && Str_IStr(text, "smallimage"));
    return 1;
}

// A running fling is stopped first even without a record, since it steps on the pan. The whole
// reset also forgets gesture, phase, vector flag and touches. The partial one clears only the
// layout, so the next paint sets it up again.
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
    // Needs m_sight. The limits are worked out again when the element's size changes or before any
    // set-up. Raster pictures also redo them when the source size changes.
    SpriteImageSight& s = *m_sight;
    const int64_t W = m_rect.w, H = m_rect.h;
    bool changed = W != s.elementW || H != s.elementH || s.maxZoom == 0;
    if (!s.vector) {
        if (source.w != s.pictureW || source.h != s.pictureH || changed) {
            // r is the larger of the source-to-element ratios. For a 400x300 source in a 200x200
            // element, r is 2 and the tap zoom is 2. A 1000x500 source gives r 5, so the tap zoom
            // is capped at 3. A 300x200 source gives 1.5, which is raised to 2.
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
    // A zoom of 0 is the first set-up and starts at the fit zoom, which is also recorded as the
    // zoom last rasterised. A zoom outside new limits is pulled to the nearer one.
    bool inside = true;
    if (s.zoom == 0) {
        s.zoom = s.fitZoom;
        s.lastRasterZoom = s.zoom;
        inside = false;
    } else if (s.zoom < s.minZoom || s.zoom > s.maxZoom) {
        s.zoom = s.zoom < s.minZoom ? s.minZoom : s.maxZoom;
        inside = false;
    }
    // With the same sizes and a zoom already inside the limits, the zoomed size and the pan are
    // kept as they are.
    if (!changed && inside) return;
    // The zoomed box is the element scaled, not the picture: a 200 wide element at zoom 1.5 gives
    // 300.
    s.zoomedW = Scale(W, s.zoom);
    s.zoomedH = Scale(H, s.zoom);
    ClampPan(0);
}

void CSpriteImage::DrawSight(CCanvas* canvas, Bitmap* bitmap, const CanvasRect& source, int alpha,
                             int32_t rx, int32_t ry) {
    // Empty element or source: nothing is drawn, and the set-up is not touched.
    if (m_rect.w <= 0 || m_rect.h <= 0 || source.w <= 0 || source.h <= 0) return;
    SightLayout(source);
    const SpriteImageSight& s = *m_sight;
    // The source is fitted inside the zoomed box keeping its shape. A 400x300 source in a 300x300
    // box gives k 0.75 and draws 300x225.
    const double kx = static_cast<double>(s.zoomedW) / static_cast<double>(source.w);
    const double ky = static_cast<double>(s.zoomedH) / static_cast<double>(source.h);
    const double k = kx < ky ? kx : ky;
    const int64_t dw = Scale(source.w, k), dh = Scale(source.h, k);
    // Centred in the zoomed box, then moved by the pan. With the box above and no pan this gives x
    // 0, y 37. The pan is doubled before the halving, so it is added exactly.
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

// Uses the same fitted rectangle as DrawSight and returns whether the pan had to move.
bool CSpriteImage::ClampPan(int margin) {
    if (!m_sight) return false;
    SpriteImageSight& s = *m_sight;
    // Before the first layout there is no picture size to clamp against.
    if (s.pictureW <= 0 || s.pictureH <= 0) return false;
    const int64_t W = m_rect.w, H = m_rect.h;
    const int64_t slopX = GetTouchSlopX(), slopY = GetTouchSlopY();
    // A margin lets drags and flings pull the picture up to one touch slop past its edge; a
    // release clamps again with none. The slop is used only when it is under half the element.
    const int64_t mx = margin && slopX < W / 2 ? slopX : 0;
    const int64_t my = margin && slopY < H / 2 ? slopY : 0;
    const int64_t oldX = s.panX, oldY = s.panY;
    const double zx = static_cast<double>(s.zoomedW) / static_cast<double>(s.pictureW);
    const double zy = static_cast<double>(s.zoomedH) / static_cast<double>(s.pictureH);
    int64_t width, height, left, top;
    // When the height fills the zoomed box, the picture's width is its own width at that scale,
    // centred across the box; otherwise the other way round.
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
    // Nothing to do before the first layout.
    if (!m_sight || m_sight->zoom == 0) return;
    SpriteImageSight& s = *m_sight;
    const int64_t W = m_rect.w, H = m_rect.h;
    // At the fit zoom a double tap zooms in to the tap zoom, if there is one. At any other zoom it
    // goes back to fit.
    if (std::fabs(s.zoom - s.fitZoom) < kFitTolerance) {
        if (s.tapZoom != 0) {
            const double t = s.tapZoom;
            s.zoomedW = Scale(W, t);
            s.zoomedH = Scale(H, t);
            // Keeps the tapped point still: pan becomes x + (pan - x) * t / zoom. A tap at 100
            // with pan 0, zoom 1 and t 2 gives pan -100, and the content point 100 lands at -100 +
            // 200 = 100.
            s.panX = x + static_cast<int64_t>(static_cast<double>(s.panX - x) * t / s.zoom);
            s.panY = y + static_cast<int64_t>(static_cast<double>(s.panY - y) * t / s.zoom);
            s.zoom = t;
        }
    } else {
        s.zoom = s.fitZoom;
        s.zoomedW = Scale(W, s.zoom);
        s.zoomedH = Scale(H, s.zoom);
        // A vector picture back at fit is rasterised again at the next tick unless it was last
        // drawn at this zoom.
        if (s.vector && s.lastRasterZoom != s.zoom) s.rerasterPending = 1;
    }
    ClampPan(0);
}

// The new zoom is clamped to the limits. A delta that changes nothing after clamping returns
// early, with no pan change.
void CSpriteImage::ZoomBy(double delta, int64_t cx, int64_t cy) {
    if (!m_sight || m_sight->zoom == 0) return;
    SpriteImageSight& s = *m_sight;
    double z = s.zoom + delta;
    if (z < s.minZoom) z = s.minZoom;
    if (z > s.maxZoom) z = s.maxZoom;
    if (z == s.zoom) return;
    // Same anchoring as the double tap, around the pinch centre. From zoom 1 to 1.5 with cx 100
    // and pan 0, the pan becomes 100 + (int)(-150.5), which is -50.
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

// Needs a set-up record.
void CSpriteImage::SightTick() {
    if (!m_sight || m_sight->zoom == 0) return;
    SpriteImageSight& s = *m_sight;
    // Zoom below fit grows back by a sixth of the fit zoom per tick while no pinch runs. From 0.8
    // at fit 1 that is 0.967, then clamped to 1: two ticks.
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
    // The flag is cleared before loading; a drawing still in progress sets it again below.
    if (!s.rerasterPending) return;
    s.rerasterPending = 0;
    CPixmap* shown = m_shownObserver.pixmap;
    // A zero zoomed area or zoom gives nothing to rasterise.
    if (!shown || static_cast<double>(s.zoomedW * s.zoomedH) * s.zoom == 0) return;
    s.lastRasterZoom = s.zoom;
    // A drawing made aside is asked for again at the next tick, until the
    // frame loop brought it.
    if (!shown->Load(shown->GetPath(), s.zoomedW, s.zoomedH, 2) && shown->IsDrawing())
        s.rerasterPending = 1;
    Invalidate(nullptr);
}

// ---- The fling ----

void CSpriteImage::StartFling() {
    // Without an act controller there is no fling.
    CSpriteActCtrl* ctrl = GetActCtrl();
    if (!ctrl) return;
    auto* act = new CSpriteAct(m_engine, this);
    // At the ceiling the picture stops where the finger left it.
    if (!act) return;
    // The act only supplies eased time; OnActStep moves the pan.
    act->SetDuration(kFlingMs);
    act->SetTween(kTweenSin, kTweenEaseOut, 1);
    // m_flingAct is set only when the controller accepts the act, so OnActStep ignores acts it
    // never took.
    if (ctrl->Add(act)) m_flingAct = act;
}

// Acts other than the fling go to the base class.
int CSpriteImage::OnActStep(CSpriteAct* act, int64_t elapsed, int64_t duration) {
    if (!act || act != m_flingAct) return CBaseSprite::OnActStep(act, elapsed, duration);
    // A record cleared or set up again under a running fling is not flung.
    if (!m_sight || m_sight->zoom == 0) {
        StopFling();
        return 0;
    }
    SpriteImageSight& s = *m_sight;
    // Ease runs from 0 to the fling speed stored at release, and only the change since the last
    // step is applied. lastX and lastY were zeroed at release. A secondX of 400 moves the pan 400
    // px in all.
    const auto x = static_cast<int64_t>(act->Ease(elapsed, 0, static_cast<double>(s.secondX)));
    const auto y = static_cast<int64_t>(act->Ease(elapsed, 0, static_cast<double>(s.secondY)));
    // A step that eases to the same offset changes nothing but keeps the act alive.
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
    // When the fling stops, this step's move is undone. The pan is then clamped with no margin so
    // no gap is left.
    s.panX = oldX;
    s.panY = oldY;
    s.zoomedW = oldW;
    s.zoomedH = oldH;
    ClampPan(0);
    StopFling();
    return 0;
}

// Other acts go to the base class. The finished fling is forgotten, and the pan settles inside the
// element with no margin.
int CSpriteImage::OnActFinished(CSpriteAct* act, int64_t flag) {
    if (!act || act != m_flingAct) return CBaseSprite::OnActFinished(act, flag);
    m_flingAct = nullptr;
    ClampPan(0);
    return 1;
}

// An enclosing drag is taken only when the picture is zoomed past 1. The handed-over state makes
// the following moves and the release the image's own.
int CSpriteImage::TakeOverDrag(int64_t x, int64_t y) {
    if (!m_sight || m_sight->zoom <= 1.001) return 0;
    m_sight->phase = kSightPhaseOneFinger;
    m_sight->gesture = kSightGestureHandedOver;
    m_sight->lastX = x;
    m_sight->lastY = y;
    return 1;
}

// ---- Gestures ----

namespace {

// Window for a second tap, checked both at its press and at its release.
constexpr uint32_t kDoubleTapMs = 600;

// The threshold of finger speed that starts a fling: engine-wide, taken
// from the screen once.
int64_t FlingThreshold(const CEngineState* engine) {
    // Computed once for the process from the first engine that asks. It is 5/48 of the screen's
    // longer side, counting the clean bar when its flag is set: 1920 gives 200. It is compared
    // with the touch speed divided by 4.
    static int64_t threshold = 0;
    if (threshold == 0 && engine) {
        const int64_t w = engine->m_screenRect.w;
        const int64_t h = engine->m_screenRect.h + (engine->m_cleanBarFlag ? engine->m_cleanBarHeight : 0);
        threshold = (w > h ? w : h) * 5 / 48;
    }
    return threshold;
}

// Rounded to the nearest whole pixel.
int64_t RoundedDistance(int64_t dx, int64_t dy) {
    return static_cast<int64_t>(std::sqrt(static_cast<double>(dx * dx + dy * dy)) + 0.5);
}

double Distance(int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
    const double dx = static_cast<double>(x1 - x2), dy = static_cast<double>(y1 - y2);
    return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

// Needs m_sight. Presses outside the element, presses during two-finger use, and presses with no
// bitmap to show are refused.
bool CSpriteImage::SightPress(int64_t x, int64_t y) {
    SpriteImageSight& s = *m_sight;
    if (x < 0 || y < 0 || x >= m_rect.w || y >= m_rect.h) return false;
    if (s.phase > kSightPhaseOneFinger) return false;
    if (!m_shownObserver.pixmap || !m_shownObserver.pixmap->GetBitmap()) return false;
    if (!IsTailCapture(this)) SetCapture(this);
    const uint32_t now = Sys_GetTickMs();
    // A second tap needs a pending first one, a press within 600 ms, and a rounded distance under
    // both slops added. Slops of 10 each allow 19 px.
    const bool secondTap = s.gesture == kSightGestureTapPending && now - s.tapTick < kDoubleTapMs &&
                           RoundedDistance(x - s.lastX, y - s.lastY) <
                               GetTouchSlopX() + GetTouchSlopY();
    s.gesture = secondTap ? kSightGestureTapPending : kSightGestureNone;
    s.phase = kSightPhaseOneFinger;
    // A press stops a fling and is timed, so the release can tell a second tap from a late one.
    StopFling();
    s.lastX = x;
    s.lastY = y;
    s.tapTick = now;
    return true;
}

// The handler gets the pan change as old minus new, then the finger's own move. Its answer decides
// whether the move counts as taken; with no handler or no script call, 0 is returned.
int CSpriteImage::CallOnSightMove(int64_t panDx, int64_t panDy, int64_t dx, int64_t dy) {
    const char* name = GetHandlerName(kHandlerOnSightMove);
    CScript* host = name ? GetScriptContext() : nullptr;
    const SpriteScriptOps& ops = SpriteScript_Ops();
    if (!host || !ops.callParams) return 0;
    _tagVARIANT values[4];
    Variant_SetLong(&values[0], panDx);
    Variant_SetLong(&values[1], panDy);
    Variant_SetLong(&values[2], dx);
    Variant_SetLong(&values[3], dy);
    _tagDISPPARAMS params{4, values};
    HandlerScope running(this);
    return ops.callParams(host, name, this, &params);
}

// Moves count only under capture, after set-up and with one finger down.
int CSpriteImage::SightMove(int64_t x, int64_t y) {
    SpriteImageSight& s = *m_sight;
    if (!IsTailCapture(this) || s.zoom == 0 || s.phase != kSightPhaseOneFinger) return 0;
    if (x == s.lastX && y == s.lastY) return 0;
    const int64_t dx = x - s.lastX, dy = y - s.lastY;
    const int64_t slop = GetTouchSlop();
    // A move becomes a drag once either axis moves half the touch slop or more: 8 px for a slop of
    // 16. A pinch never does.
    const bool drags = s.gesture == kSightGestureDragging ||
                       (s.gesture <= kSightGestureHandedOver &&
                        (2 * Abs(dx) >= slop || 2 * Abs(dy) >= slop));
    // A handed-over drag claims even moves below the threshold.
    if (!drags) return s.gesture == kSightGestureHandedOver ? 1 : 0;
    s.gesture = kSightGestureDragging;
    const int64_t oldX = s.panX, oldY = s.panY;
    s.panX += dx;
    s.panY += dy;
    ClampPan(1);
    s.lastX = x;
    s.lastY = y;
    Invalidate(nullptr);
    const int64_t panX = s.panX, panY = s.panY;
    // The handler may switch sight off: nothing of the record is read after.
    if (CallOnSightMove(oldX - panX, oldY - panY, dx, dy)) return 1;
    // At the edge of the picture the move is left to an enclosing pager.
    const bool movedX = panX != oldX, movedY = panY != oldY;
    // A move is kept when each axis either moved the pan or is not the main one. dx 10 and dy 2
    // with the pan stuck at its x edge fails, so a pager can take it.
    return (movedX || Abs(dx) < Abs(dy)) && (movedY || Abs(dy) < Abs(dx)) ? 1 : 0;
}

// Capture is let go first on every path.
int CSpriteImage::SightRelease(int64_t x, int64_t y) {
    if (!IsTailCapture(this)) return 0;
    ReleaseCapture(this);
    if (!m_sight) return 0;
    SpriteImageSight& s = *m_sight;
    const uint32_t now = Sys_GetTickMs();
    int answer = 0;
    if (s.zoom != 0 && s.phase == kSightPhaseOneFinger) {
        if (s.gesture == kSightGestureDragging) {
            if (ClampPan(0)) Invalidate(nullptr);
            // The fling's eased offsets start from zero.
            s.lastX = s.lastY = 0;
            const SpriteImageServices& services = SpriteImage_Services();
            // The engine's finger speeds, quartered, are stored as the fling speeds; axis 1 is x.
            s.secondX = services.touchSpeed ? services.touchSpeed(1) >> 2 : 0;
            s.secondY = services.touchSpeed ? services.touchSpeed(0) >> 2 : 0;
            const int64_t threshold = FlingThreshold(m_engine);
            // A fling needs the "fly" option and at least one axis at or over the threshold.
            if (HasState(kImageOptFly) && (Abs(s.secondX) >= threshold || Abs(s.secondY) >= threshold))
                StartFling();
            answer = 1;
        } else if (s.gesture == kSightGestureTapPending) {
            // The window counts from the second press, timed in SightPress.
            if (HasState(kImageOptDoubleTap) && now - s.tapTick < kDoubleTapMs) {
                // The double-click handler may switch sight off, so the record is checked again. A
                // handler that answers non-zero keeps the zoom from happening.
                if (!CallOnDbClick() && m_sight) {
                    DoubleTapZoom(x, y);
                    Invalidate(nullptr);
                }
                answer = 1;
            }
        } else if (s.gesture == kSightGestureNone) {
            // A first tap: a second may follow.
            s.tapTick = now;
            s.gesture = kSightGestureTapPending;
            s.phase = kSightPhaseIdle;
            return 0;
        }
    }
    // Checked again since a handler may have removed the record; every other release ends the
    // gesture.
    if (m_sight) {
        m_sight->gesture = kSightGestureNone;
        m_sight->phase = kSightPhaseIdle;
    }
    return answer;
}

// The pinch continues as a one-finger drag with the remaining finger. A vector picture at or above
// fit is rasterised again for its settled zoom.
void CSpriteImage::SightHandOver(const TouchSet* points) {
    SpriteImageSight& s = *m_sight;
    s.phase = kSightPhaseOneFinger;
    s.gesture = kSightGestureHandedOver;
    if (s.vector && s.zoom >= s.fitZoom) s.rerasterPending = 1;
    const TouchPoint* p = points->Points();
    // The first point is kept unless its id is 0 and a second point exists.
    const TouchPoint& kept = p[0].id != 0 || points->count < 2 ? p[0] : p[1];
    s.lastX = kept.x;
    s.lastY = kept.y;
}

void CSpriteImage::SightPinch(const TouchSet* touches) {
    SpriteImageSight& s = *m_sight;
    const int64_t kind = touches->kind;
    // Two points are used in any event. Three are used only with kind 5 or 6; other events just
    // reset the phase when their kind is 0.
    const bool usable = touches->count == 2 || (touches->count == 3 && (kind == 5 || kind == 6));
    if (!usable) {
        if (kind == 0) s.phase = kSightPhaseIdle;
        return;
    }
    // The fingers in the element's own coordinates.
    MemPtr<TouchSet> copy(TouchSet_Create(kind, touches->count));
    if (!copy) return;
    // With three points, the two whose id differs from the reserved one are taken, scanning from
    // the last.
    copy->reserved = touches->reserved;
    int64_t ox = 0, oy = 0;
    GetScreenPos(&ox, &oy);
    const TouchPoint* in = touches->Points();
    for (int64_t i = 0; i < touches->count; ++i)
        TouchSet_SetPoint(copy.get(), i, in[i].id, in[i].x - ox, in[i].y - oy);
    const TouchPoint* p = copy->Points();
    int64_t picked[2] = {0, 1};
    if (copy->count == 3) {
        int64_t found = 0;
        for (int64_t i = copy->count - 1; i >= 0 && found < 2; --i)
            if (p[i].id != copy->reserved) picked[found++] = i;
        if (found < 2) return;
    }
    const TouchPoint* a = &p[picked[0]];
    const TouchPoint* b = &p[picked[1]];
    // Ordered by id, so the same finger is "a" from event to event.
    if (b->id < a->id) std::swap(a, b);

    // Two points with kind 5, or three with kind 6, start a pinch. Two with kind 6 hand over to
    // one finger; two with kind 7 move the pinch.
    const bool starts = (copy->count == 2 && kind == 5) || (copy->count == 3 && kind == 6);
    const bool handsOver = copy->count == 2 && kind == 6;
    if (starts) {
        s.gesture = kSightGesturePinching;
        s.phase = kSightPhaseTwoFingers;
        s.lastX = a->x;
        s.lastY = a->y;
        s.secondX = b->x;
        s.secondY = b->y;
    } else if (handsOver) {
        SightHandOver(copy.get());
    } else if (s.gesture == kSightGesturePinching && copy->count == 2 && kind == 7) {
        // Changes smaller than a quarter slop, at least 3 px, are ignored. Stored positions then
        // stay, so small moves add up until they pass.
        const int64_t side = GetTouchSlop() >> 2;
        const double threshold = side > 3 ? static_cast<double>(side) : 3.0;
        const double change =
            Distance(a->x, a->y, b->x, b->y) - Distance(s.lastX, s.lastY, s.secondX, s.secondY);
        if (std::fabs(change) < threshold) return;
        // The zoom centres on the midpoint of the previous finger positions.
        const int64_t cx = (s.lastX + s.secondX) >> 1, cy = (s.lastY + s.secondY) >> 1;
        s.lastX = a->x;
        s.lastY = a->y;
        s.secondX = b->x;
        s.secondY = b->y;
        // The distance change is scaled by the zoom range over the mean element side plus 1.
        // Limits 3 and 0.8 in a 200x200 element turn a 100 px spread into a delta of about 1.09.
        ZoomBy((s.maxZoom - s.minZoom) * change / static_cast<double>(((m_rect.w + m_rect.h) >> 1) + 1),
               cx, cy);
        Invalidate(nullptr);
    } else if (kind == 0) {
        s.phase = kSightPhaseIdle;
    }
}

// ---- Input ----

int CSpriteImage::OnMouseDown(int64_t x, int64_t y) {
    // The base class sees every event first; sight handles only what it leaves.
    if (CBaseSprite::OnMouseDown(x, y)) return 1;
    return m_sight && SightPress(x, y) ? 1 : 0;
}

int CSpriteImage::OnMouseMove(int64_t x, int64_t y) {
    if (CBaseSprite::OnMouseMove(x, y)) return 1;
    return m_sight ? SightMove(x, y) : 0;
}

int CSpriteImage::OnMouseUp(int64_t x, int64_t y) {
    // A drag handed over from two fingers or a pager stays the image's own.
    if (!m_sight || m_sight->gesture != kSightGestureHandedOver) {
        if (CBaseSprite::OnMouseUp(x, y)) return 1;
    }
    return m_sight ? SightRelease(x, y) : 0;
}

// Pinches need capture, a set-up record and limits; touches are never reported as taken here.
int CSpriteImage::OnTouchEvent(const TouchSet* touches) {
    const int taken = CBaseSprite::OnTouchEvent(touches);
    if (taken) return taken;
    if (!m_sight || !touches || !IsTailCapture(this)) return 0;
    if (m_sight->zoom == 0 || m_sight->maxZoom == 0) return 0;
    SightPinch(touches);
    return 0;
}
