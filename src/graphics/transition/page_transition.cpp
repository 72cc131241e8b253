// The body of CCanvas::Present when a page change is due: the new page is
// rendered into the new frame, then the effect composes each step from the
// old frame A and the new frame B with the no-blend copies, draws the
// top-float elements over it and presents the transition area.
#include "graphics/transition/page_transition.h"

#include "graphics/bitmap/bitmap.h"
#include "graphics/canvas/canvas.h"
#include "graphics/canvas/canvas_elements.h"
#include "graphics/canvas/canvas_frames.h"
#include "graphics/core/engine_state.h"
#include "graphics/device/gfx_device.h"
#include "platform/containers/array.h"
#include "platform/threads/thread.h"
#include "platform/time/clock.h"

namespace {

// Null makes Wait fall back to Sleep_Ms; Transition_SetSleep swaps it.
TransitionSleep g_sleep = nullptr;

// Timing of the transition in progress; process-wide, since only one
// transition plays at a time.
int32_t g_stepCount = 0;
// Milliseconds since the effect started, held to 16 bits like the tick difference it is read from.
uint16_t g_elapsedMs = 0;
// Copied from the Effect at the start of RunEffect; each step's value runs from the start value
// toward the end value.
float g_startValue = 0;
float g_endValue = 0;

// Filled behind page turns (13, 14) and laid over the frames in the fade of type 7.
constexpr uint32_t kGrey = 0xFFBBBBBBu;
constexpr uint32_t kBandColor = 0xFFFFFFFFu;
// The white band at this alpha leads the wipe edge of types 27 to 30.
constexpr int32_t kBandAlpha = 196;

void Wait(int64_t ms) {
    if (g_sleep) {
        g_sleep(ms);
    } else {
        Sleep_Ms(ms);
    }
}

enum class Frame { kNone, kOld, kNew };

// A step draws s0 + progress * (s1 - s0); the after frame is redrawn once each step is presented,
// so the next step starts from that frame rather than from the last step, which matters where a
// step blends, like the grey of type 7 or the bands of 27 to 30.
struct Effect {
    float s0, s1;        // animated value at progress 0 and 1
    Frame before;        // drawn whole before the first step
    Frame after;         // drawn whole after every step
    bool eased = false;  // progress squared
};

// Everything a step draws with; R is the transition rectangle.
struct Scene {
    CCanvas* canvas;
    GfxDevice* device;
    const Bitmap* a;
    const Bitmap* b;
    int32_t w, h;
    int32_t rx, ry, rw, rh;

    // Any value but kOld gives b; RunEffect asks only for kOld or kNew.
    const Bitmap* Of(Frame f) const { return f == Frame::kOld ? a : b; }
    // Copies the cw by ch block at (sx, sy) of a frame to (dx, dy) without blending.
    void NB(const Bitmap* f, int32_t dx, int32_t dy, int32_t sx, int32_t sy, int32_t cw,
            int32_t ch) const {
        canvas->DrawBitmapNoBlend(f, dx, dy, sx, sy, cw, ch);
    }
    void Whole(const Bitmap* f) const { NB(f, 0, 0, 0, 0, w, h); }
    // The transition rectangle of the frame stretched into (dx, dy, dw, dh).
    void ST(const Bitmap* f, int32_t dx, int32_t dy, int32_t dw, int32_t dh) const {
        canvas->DrawBitmapNoBlendEx(f, dx, dy, dw, dh, rx, ry, rw, rh);
    }
    // The whole frame as a page turned by angle about the vertical line at
    // pivotX, squeezed into the columns dx..dx+dw.
    void PS(const Bitmap* f, int32_t dx, int32_t dw, int32_t pivotX, int32_t angle) const {
        canvas->DrawBitmapNoBlendEx2(f, dx, 0, dw, h, 0, w, pivotX, h / 2, angle, 255);
    }
    void Band(int32_t x, int32_t y, int32_t bw, int32_t bh) const {
        Device_DrawShapeEx(device, kBandColor, kBandAlpha, x, y, bw, bh);
    }
};

// The units of s0 and s1 depend on the type: pixels of R for slides and wipes, a percentage for
// scaled, rotated and turned effects, and for type 7 a grey alpha; for example type 3 with rw 400
// runs from 100 to 400 pixels.
Effect EffectFor(int32_t type, const Scene& s) {
    const float rw = static_cast<float>(s.rw), rh = static_cast<float>(s.rh);
    switch (type) {
        case 1:
            return {rw / 40, rw / 10, Frame::kOld, Frame::kOld};
        case 2:
            return {rh / 72, rh / 18, Frame::kOld, Frame::kOld};
        case 3:
        case 4:
        case 17:
        case 18:
            return {rw / 4, rw, Frame::kOld, Frame::kOld};
        case 5:
        case 6:
        case 23:
        case 24:
            return {rh / 4, rh, Frame::kOld, Frame::kOld};
        case 7:
            return {5, 500, Frame::kOld, Frame::kOld};
        case 13:
        case 14:
            return {0, 100, Frame::kNone, Frame::kNone};
        case 15:
        case 16:
            return {0, 100, Frame::kNone, Frame::kNone, true};
        case 20:
            return {95, 5, Frame::kNone, Frame::kNew};
        case 21:
        case 22:
            return {rw / 4, rw, Frame::kNew, Frame::kNew};
        case 25:
        case 26:
            return {rh / 4, rh, Frame::kNew, Frame::kNew};
        case 27:
        case 28:
            return {rw / 5, rw, Frame::kOld, Frame::kOld};
        case 29:
        case 30:
            return {rh / 5, rh, Frame::kOld, Frame::kOld};
        case 31:
            return {95, 30, Frame::kNone, Frame::kNew};
        default:
            return {5, 100, Frame::kOld, Frame::kOld};  // 8-12, 19
    }
}

int32_t Trunc(float v) {
    return static_cast<int32_t>(v);
}

void DrawStep(const Scene& s, int32_t type, float value) {
    const Bitmap* a = s.a;
    const Bitmap* b = s.b;
    const int32_t rx = s.rx, ry = s.ry, rw = s.rw, rh = s.rh;
    // v is the value as pixels, alpha or percentage; cw and ch scale R by it as a percentage, so
    // value 50 with rw 400 gives cw 200.
    const int32_t v = Trunc(value);
    // Sizes as a percentage of R, and the page-turn geometry of the whole canvas.
    const int32_t cw = Trunc(static_cast<float>(rw) * value / 100);
    const int32_t ch = Trunc(value * static_cast<float>(rh) / 100);
    const int32_t d = Trunc(static_cast<float>(s.w) * value / 100);
    const int32_t turn = Trunc(value * 90 / 100);
    const int32_t bandW = Trunc(static_cast<float>(rw) / 5);
    const int32_t bandH = Trunc(static_cast<float>(rh) / 5);
    switch (type) {
        case 1:
            // Eleven strips rw / 10 apart each grow to v pixels wide; with rw 400 the value rises
            // from 10 to 40, so at the end each strip covers its gap.
            for (int32_t i = 0; i <= 10; ++i) {
                int32_t x = rx + Trunc(static_cast<float>(i) * static_cast<float>(rw) / 10);
                s.NB(b, x, ry, x, ry, v, rh);
            }
            break;
        case 2:
            for (int32_t i = 0; i <= 18; ++i) {
                int32_t y = ry + Trunc(static_cast<float>(i) * static_cast<float>(rh) / 18);
                s.NB(b, rx, y, rx, y, rw, v);
            }
            break;
        case 3:
            // The rightmost v columns of the new frame's R appear at R's left edge, so the new
            // page enters from the left; type 4 mirrors this from the right.
            s.NB(b, rx, ry, rx + rw - v, ry, v, rh);
            break;
        case 4:
            s.NB(b, rx + rw - v, ry, rx, ry, v, rh);
            break;
        case 5:
            s.NB(b, rx, ry, rx, ry + rh - v, rw, v);
            break;
        case 6:
            s.NB(b, rx, ry + rh - v, rx, ry, rw, v);
            break;
        case 7:
            // The value runs from 5 to 500: up to 255 it is the alpha of grey over the old frame,
            // above that the new frame is shown with grey at 500 - value, so value 300 gives alpha
            // 200.
            if (v <= 255) {
                Device_DrawShapeEx(s.device, kGrey, v, rx, ry, rw, rh);
            } else {
                s.NB(b, rx, ry, rx, ry, rw, rh);
                Device_DrawShapeEx(s.device, kGrey, Trunc(500 - value), rx, ry, rw, rh);
            }
            break;
        case 8:
            // The top-left cw by ch of the new frame is placed at R's bottom-right corner and
            // grows toward the top-left.
            s.NB(b, rx + rw - cw, ry + rh - ch, rx, ry, cw, ch);
            break;
        case 9:
            s.ST(b, rx + ((rw - cw) >> 1), ry, cw, ch);
            break;
        case 10:
            s.ST(b, rx + ((rw - cw) >> 1), ry + rh - ch, cw, ch);
            break;
        case 11: {
            int32_t angle = Trunc(value * 180 / 100) + 180;
            // A computed angle of exactly 270 is drawn as 271; type 12 passes -271 where its turn
            // reaches 90 for the same angle.
            if (angle == 270) angle = 271;
            Device_DrawBitmapRotatedNoBlend(s.device, b, rx, ry, cw, ch, angle);
            break;
        }
        case 12: {
            int32_t turned = Trunc(value * 180 / 100);
            int32_t angle = turned == 90 ? -271 : -turned - 180;
            Device_DrawBitmapRotatedNoBlend(s.device, b, rx + rw - cw, ry, cw, ch, angle);
            break;
        }
        case 13:
            Device_FillShape(s.device, 0, 0, s.w, s.h, kGrey);
            // The old page turns away about its left edge while the new page turns in beside it
            // over the grey background.
            s.PS(a, d, s.w - d, 0, turn);
            s.PS(b, 0, d, s.w, turn - 90);
            break;
        case 14:
            Device_FillShape(s.device, 0, 0, s.w, s.h, kGrey);
            s.PS(a, 0, s.w - d, s.w, -turn);
            s.PS(b, s.w - d, d, 0, 90 - turn);
            break;
        case 15:
            // With the eased progress of types 15 and 16 the turn starts slowly; here the new page
            // lies whole under the old one turning away.
            s.Whole(b);
            s.PS(a, 0, s.w - d, 0, -turn);
            break;
        case 16:
            s.Whole(a);
            s.PS(b, 0, d, 0, turn - 90);
            break;
        case 17:
            // The new frame pushes the old one out: both move by v, so together they always fill
            // R.
            s.NB(b, rx, ry, rx + rw - v, ry, v, rh);
            s.NB(a, rx + v, ry, rx, ry, rw - v, rh);
            break;
        case 18:
            s.NB(b, rx + rw - v, ry, rx, ry, v, rh);
            s.NB(a, rx, ry, rx + v, ry, rw - v, rh);
            break;
        case 19:
            s.ST(b, rx + ((rw - cw) >> 1), ry + ((rh - ch) >> 1), cw, ch);
            break;
        case 20:
            // The old frame shrinks toward R's centre, from 95 to 5 percent, over the new frame
            // that the Effect redraws whole after each step.
            s.ST(a, rx + ((rw - cw) >> 1), ry + ((rh - ch) >> 1), cw, ch);
            break;
        case 21:
            // The old frame slides out to the right and uncovers the new frame redrawn under it
            // each step; type 22 slides it to the left.
            s.NB(a, rx + v, ry, rx, ry, rw - v, rh);
            break;
        case 22:
            s.NB(a, rx, ry, rx + v, ry, rw - v, rh);
            break;
        case 23:
            s.NB(b, rx, ry, rx, ry + rh - v, rw, v);
            s.NB(a, rx, ry + v, rx, ry, rw, rh - v);
            break;
        case 24:
            s.NB(b, rx, ry + rh - v, rx, ry, rw, v);
            s.NB(a, rx, ry, rx, ry + v, rw, rh - v);
            break;
        case 25:
            s.NB(a, rx, ry + v, rx, ry, rw, rh - v);
            break;
        case 26:
            s.NB(a, rx, ry, rx, ry + v, rw, rh - v);
            break;
        case 27:
            s.NB(b, rx, ry, rx, ry, v, rh);
            // The band, a fifth of R wide, rides just ahead of the revealed part.
            s.Band(rx + v, ry, bandW, rh);
            break;
        case 28:
            s.NB(b, rx + rw - v, ry, rx + rw - v, ry, v, rh);
            s.Band(rx + rw - v - bandW, ry, bandW, rh);
            break;
        case 29:
            s.NB(b, rx, ry, rx, ry, rw, v);
            s.Band(rx, ry + v, rw, bandH);
            break;
        case 30:
            s.NB(b, rx, ry + rh - v, rx, ry + rh - v, rw, v);
            s.Band(rx, ry + rh - v - bandH, rw, bandH);
            break;
        case 31: {
            // Alpha follows the value from 95 down to 30: 95 gives 236 and 65 gives 127, so the
            // scaled-down old page fades out over 500 ms.
            int32_t alpha = Trunc((value - 30) * 255 / (100 - 30));
            Device_DrawBitmapScaled(s.device, rx + ((rw - cw) >> 1), ry, cw, ch, a, rx, ry, rw, rh,
                                    alpha);
            break;
        }
        default:
            break;
    }
}

// The effect rectangle held to the canvas; without a width and a height the
// whole canvas. No overlap leaves an empty rectangle.
CanvasRect TransitionRect(const CanvasRect& effect, int64_t w, int64_t h) {
    if (effect.w == 0 || effect.h == 0) return CanvasRect{0, 0, w, h};
    int64_t left = effect.x > 0 ? effect.x : 0;
    int64_t top = effect.y > 0 ? effect.y : 0;
    // An effect at x -10 with width 100 on a canvas 50 wide is held to left 0 and right 50, so
    // width 50.
    int64_t right = effect.x + effect.w < w ? effect.x + effect.w : w;
    int64_t bottom = effect.y + effect.h < h ? effect.y + effect.h : h;
    if (right <= left || bottom <= top) return CanvasRect{};
    return CanvasRect{left, top, right - left, bottom - top};
}

void RunEffect(const Scene& s, int32_t type, uint32_t start, CPtrArray* floating) {
    const Effect effect = EffectFor(type, s);
    g_startValue = effect.s0;
    g_endValue = effect.s1;
    if (effect.before != Frame::kNone) s.Whole(s.Of(effect.before));
    const int32_t duration = type == 31 ? kTransitionLongDurationMs : kTransitionDurationMs;
    // Steps stop after 36 steps or when the elapsed time reaches the duration, so progress stays
    // below 1 and the end value is never drawn by a step.
    while (g_stepCount < kTransitionMaxSteps && g_elapsedMs < duration) {
        float progress = static_cast<float>(g_elapsedMs) / static_cast<float>(duration);
        if (effect.eased) progress *= progress;
        DrawStep(s, type, g_startValue + progress * (g_endValue - g_startValue));
        // The top-float elements are drawn over each step before it is presented.
        s.canvas->DrawSpriteList(0, floating, 0);
        Device_FlushRect(s.device, s.rx, s.ry, s.rw, s.rh);
        if (effect.after != Frame::kNone) s.Whole(s.Of(effect.after));
        auto now = static_cast<uint16_t>(Sys_GetTickMs() - start);
        // Steps are kept at least kTransitionMinStepMs apart: elapsed 20 and now 24 waits 6 ms,
        // then the clock is read again.
        if (now < g_elapsedMs + kTransitionMinStepMs) {
            Wait(g_elapsedMs + kTransitionMinStepMs - now);
            now = static_cast<uint16_t>(Sys_GetTickMs() - start);
        }
        g_elapsedMs = now;
        ++g_stepCount;
    }
    // After the last step the new frame is drawn whole with the floating elements and the whole
    // canvas is presented, not only R.
    s.Whole(s.b);
    s.canvas->DrawSpriteList(0, floating, 0);
    Device_FlushRect(s.device, 0, 0, s.w, s.h);
}

}  // namespace

TransitionSleep Transition_SetSleep(TransitionSleep sleep) {
    TransitionSleep previous = g_sleep;
    g_sleep = sleep;
    return previous;
}

void CCanvas::PlayTransition() {
    // Only 1 to 31 are effects; any other type presents the new page at
    // once, without rendering a new frame for nothing.
    int32_t type = m_engine->m_effectType;
    // Out-of-range types are treated as 0, which presents at once.
    if (type < 1 || type >= kTransitionTypeCount) type = 0;
    // The new frame is created only when an effect is due; if creation fails the page is presented
    // at once as for type 0.
    if (type != 0 && !m_newFrame) m_newFrame = Bitmap_Create(m_device, m_width, m_height);
    if (type == 0 || !m_newFrame) {
        Device_FlushRect(m_device, 0, 0, m_width, m_height);
    } else {
        // The timing is process-wide and carries over from the last transition, so it is reset
        // before each run.
        g_stepCount = 0;
        g_elapsedMs = 0;
        // Top-float elements are gathered once, passed to the frame render and drawn over every
        // step.
        CPtrArray floating(128);
        const CanvasElementOps& ops = Canvas_ElementOps();
        if (m_engine->m_pageRoot && ops.CollectByFlags) {
            ops.CollectByFlags(m_engine->m_pageRoot, kSpriteFlagTopFloat, &floating);
        }
        Canvas_RenderFrame(this, m_newFrame, &floating);
        const uint32_t start = Sys_GetTickMs();
        const CanvasRect r = TransitionRect(m_engine->m_effectRect, m_width, m_height);
        const Scene scene{this,
                          m_device,
                          m_oldFrame,
                          m_newFrame,
                          static_cast<int32_t>(m_width),
                          static_cast<int32_t>(m_height),
                          static_cast<int32_t>(r.x),
                          static_cast<int32_t>(r.y),
                          static_cast<int32_t>(r.w),
                          static_cast<int32_t>(r.h)};
        RunEffect(scene, type, start, &floating);
    }
    // Both paths clear the page-change flag and free the offscreen frames.
    m_engine->m_pageChanged = 0;
    FreeOffscreen();
}
