// What moves by itself: the shake effect, animated pictures and the zoom box
// of "animate-to".
#include "graphics/bitmap/bitmap.h"
#include "graphics/canvas/canvas.h"
#include "graphics/core/app_ledger.h"
#include "graphics/core/engine_state.h"
#include "graphics/device/gfx_device.h"
#include "graphics/pixmap/pixmap.h"
#include "platform/threads/thread.h"
#include "platform/time/clock.h"
#include "sprites/base/sprite_rect.h"
#include "sprites/image/sprite_image.h"
#include "sprites/image/sprite_image_services.h"

namespace {

// The engine-wide shake phase and when it last changed.
struct Shake {
    // Phase of the shake, kept in the range 0 to 3 by AdvanceDitherPhase.
    int phase = 0;
    uint32_t changed = 0;
};
// One phase is shared by every CSpriteImage, so all shaking images step together; each image keeps
// in m_imageState the phase it last drew.
Shake g_shake;

// The phase advances only when more than 80 ms have passed since it last changed.
constexpr uint32_t kShakeStepMs = 80;
constexpr int kZoomBoxSteps = 3;
constexpr int64_t kZoomBoxPauseMs = 30;

// Compares the times as a signed difference, so it still works when the millisecond counter wraps:
// now = 5 and due = 0xFFFFFFF0 give a difference of 21, which counts as reached.
bool Reached(uint32_t now, uint32_t due) {
    return static_cast<int32_t>(now - due) >= 0;
}

// Uses the services' pause hook when one is set, and otherwise blocks the calling thread.
void Pause(int64_t ms) {
    const SpriteImageServices& services = SpriteImage_Services();
    if (services.pause)
        services.pause(ms);
    else
        Sleep_Ms(ms);
}

}  // namespace

void CSpriteImage::AdvanceDitherPhase(uint32_t now) {
    // The unsigned subtraction keeps the interval right across a counter wrap. The phase cycles 0,
    // 1, 2, 3, 0.
    if (now - g_shake.changed > kShakeStepMs) {
        g_shake.phase = (g_shake.phase + 1) % 4;
        g_shake.changed = now;
    }
}

int CSpriteImage::GetDitherPhase() {
    return g_shake.phase;
}

void CSpriteImage::OnTick(uint32_t now) {
    CBaseSprite::OnTick(now);
    if (HasState(kImageShake)) {
        // The element is invalidated only when its stored phase differs from the shared one, so a
        // shaking image repaints once per phase step, not once per tick.
        const auto drawn = static_cast<int>((m_imageState & kImageShakePhaseMask) >> kImageShakePhaseShift);
        if (drawn != g_shake.phase) {
            m_imageState = (m_imageState & ~kImageShakePhaseMask) |
                           (static_cast<uint32_t>(g_shake.phase) << kImageShakePhaseShift);
            Invalidate(nullptr);
        }
    }
    // A m_frameTime of 0 means no frame is due. If the load fails, the time stays 0 and the
    // animation stops.
    if (m_frameTime && Reached(now, m_frameTime)) {
        // The codec steps to the animation's next frame.
        m_frameTime = 0;
        CPixmap* shown = m_shownObserver.pixmap;
        if (shown && shown->Load(nullptr, 0, 0, 0)) {
            if (shown->GetFrameInfo() > 0) {
                m_frameTime = now + static_cast<uint32_t>(shown->GetFrameInfo());
                // Because 0 means "none", a due time that wraps to 0 is moved to 1.
                if (m_frameTime == 0) m_frameTime = 1;
            }
            Invalidate(nullptr);
        }
        UpdateOwnTicks();
    }
    if (m_sight) SightTick();
    // Waits until the application ledger has room for what was asked, then clears the request and
    // repaints.
    if (m_roomWanted && AppLedger_Fits(m_app, m_roomWanted)) {
        m_roomWanted = 0;
        UpdateOwnTicks();
        Invalidate(nullptr);
    }
}

void CSpriteImage::SetRect(int64_t x, int64_t y, int64_t w, int64_t h) {
    // Nothing drawn is let go here: a move changes no drawing, and a vector
    // picture of another size is drawn again when the element is next
    // drawn, its last drawing shown, scaled, until then (GetPixmap).
    CBaseSprite::SetRect(x, y, w, h);
}

// ---- The zoom box ----

int CSpriteImage::SetProperty_AnimateTo(const int64_t* values, int apply) {
    // Returns 1 on every path. A call with apply at 0, or with no values, changes nothing.
    if (!values || !apply) return 1;
    const int style = GetStyle();
    if (style != kImageStyleMaxSize && style != kImageStyleAutoSize && style != kImageStyleCenter)
        return 1;
    if (!m_engine || !m_engine->m_canvas || !m_shownObserver.pixmap) return 1;
    const int64_t w = values[2], h = values[3];
    const int64_t W = m_rect.w, H = m_rect.h;
    // Without a zoom box, the starting box is the element's own rectangle at its origin.
    const int64_t current[4] = {HasZoomBox() ? m_zoomBox[0] : 0, HasZoomBox() ? m_zoomBox[1] : 0,
                                HasZoomBox() ? m_zoomBox[2] : W, HasZoomBox() ? m_zoomBox[3] : H};
    if ((w > W || h > H) && (w > current[2] || h > current[3])) {
        // Growing: the picture may leave the element, which clips it.
        m_flags |= kSpriteFlagFrame;
        // Centres the larger box on the element. With W=100, H=50, w=200 and h=80, the box is
        // {-50, -15, 200, 80}.
        const int64_t to[4] = {-(w - W) / 2, -(h - H) / 2, w, h};
        for (int i = 0; i < 4; ++i) m_zoomBox[i] = to[i];
        RunZoomBox(current, to);
    } else if (HasZoomBox() && (m_zoomBox[2] > w || m_zoomBox[3] > h) && (W > w || H > h)) {
        const int64_t to[4] = {0, 0, W, H};
        for (int64_t& v : m_zoomBox) v = 0;
        RunZoomBox(current, to);
    }
    return 1;
}

// Draws straight to the device and blocks for the whole animation. The device offset and clip are
// saved first and put back at the end.
void CSpriteImage::RunZoomBox(const int64_t from[4], const int64_t to[4]) {
    CCanvas* canvas = m_engine ? m_engine->m_canvas : nullptr;
    GfxDevice* device = canvas ? canvas->GetDevice() : nullptr;
    if (!device) return;
    CanvasRect screen = m_rect;
    ClipRectToAncestors(&screen);
    if (SpriteRect_IsEmpty(screen)) return;
    CanvasRect source;
    CPixmap* pixmap = GetPixmap(&source);
    Bitmap* bitmap = pixmap ? pixmap->GetBitmap() : nullptr;
    if (!bitmap) return;
    int64_t ox, oy, cx, cy, cw, ch;
    Device_GetOffset(device, &ox, &oy);
    Device_GetClipRect(device, &cx, &cy, &cw, &ch);
    int64_t sx, sy;
    GetScreenPos(&sx, &sy);
    canvas->SetClip(screen.x, screen.y, screen.w, screen.h);
    Device_SetOffset(device, sx, sy);
    const auto alpha = static_cast<int32_t>(UpdateAlphaEffect());
    auto draw = [&](const int64_t* box) {
        canvas->StretchImage(bitmap, static_cast<int32_t>(box[0]), static_cast<int32_t>(box[1]),
                             static_cast<int32_t>(box[2]), static_cast<int32_t>(box[3]),
                             static_cast<int32_t>(source.x), static_cast<int32_t>(source.y),
                             static_cast<int32_t>(source.w), static_cast<int32_t>(source.h), alpha);
    };
    int64_t box[4] = {from[0], from[1], from[2], from[3]};
    // Each of the three steps adds an eighth of the whole change; the shift rounds toward minus
    // infinity. From 0 to -50 the left edge goes -7, -14, -21, and the final draw jumps to -50.
    for (int step = 0; step < kZoomBoxSteps; ++step) {
        // Every edge moves an eighth of the way each step.
        const int64_t left = box[0] + ((to[0] - from[0]) >> 3);
        const int64_t topEdge = box[1] + ((to[1] - from[1]) >> 3);
        // The right and bottom edges move separately, so a width or height that changes is derived
        // as the difference between two edges.
        const int64_t right = box[0] + box[2] + ((to[0] + to[2] - from[0] - from[2]) >> 3);
        const int64_t bottom = box[1] + box[3] + ((to[1] + to[3] - from[1] - from[3]) >> 3);
        box[0] = left;
        box[1] = topEdge;
        box[2] = right - left;
        box[3] = bottom - topEdge;
        draw(box);
        // Ancestors' overlays are drawn again over the stretched picture before each flush.
        CBaseSprite::DrawAncestorOverlays(this, canvas);
        canvas->FlushRect(screen.x, screen.y, screen.w, screen.h);
        Pause(kZoomBoxPauseMs);
    }
    // The last frame is drawn at the exact target, since three eighths of the way never reach it.
    draw(to);
    Device_SetOffset(device, ox, oy);
    canvas->SetClip(cx, cy, cw, ch);
    canvas->FlushRect(screen.x, screen.y, screen.w, screen.h);
}
