/*
 * Renders the page into an offscreen frame. Canvas_RenderFrame starts a GL redirection when it
 * can, then draws the sprite list without the left-out elements. After that it either ends the
 * redirection, which draws the frame back onto the surface and asks for a full repaint, or copies
 * the surface into the frame. Begin and end must be paired with the same redirect name.
 */
#include "graphics/canvas/canvas_frames.h"

#include "graphics/canvas/canvas.h"
#include "graphics/core/engine_state.h"
#include "graphics/device/gfx_device.h"
#include "graphics/gl/gl_texture.h"
#include "platform/containers/array.h"

namespace {
bool IsGL(const CCanvas* canvas) {
    return canvas->GetDevice() && Device_GetMode(canvas->GetDevice()) == kDeviceModeGL;
}

void AskFullRepaint(CCanvas* canvas) {
    if (canvas->GetEngine()) canvas->GetEngine()->RequestFullRepaint();
}
}  // namespace

uint32_t Canvas_BeginFrameRender(CCanvas* canvas, Bitmap* frame) {
    // A null frame or a non-GL device gives name 0, and name 0 makes the end call do nothing.
    if (!IsGL(canvas) || !frame) return 0;
    return GLDevice_BeginRenderToTexture(frame);
}

void Canvas_EndFrameRender(CCanvas* canvas, Bitmap* frame, uint32_t redirect) {
    if (!redirect) return;
    GLDevice_EndRenderToTexture(frame, redirect);
    const int32_t w = static_cast<int32_t>(canvas->GetWidth());
    const int32_t h = static_cast<int32_t>(canvas->GetHeight());
    canvas->DrawBitmapNoBlend(frame, 0, 0, 0, 0, w, h);
    AskFullRepaint(canvas);
}

void Canvas_RenderFrame(CCanvas* canvas, Bitmap* frame, CPtrArray* leftOut) {
    const bool gl = IsGL(canvas);
    const uint32_t redirect = Canvas_BeginFrameRender(canvas, frame);
    canvas->DrawSpriteList(1, leftOut, gl ? 1 : 0);
    // After a redirection the frame already holds the page, so no copy follows.
    if (redirect) {
        Canvas_EndFrameRender(canvas, frame, redirect);
        return;
    }
    const int32_t w = static_cast<int32_t>(canvas->GetWidth());
    const int32_t h = static_cast<int32_t>(canvas->GetHeight());
    canvas->CopyToBitmap(frame, 0, 0, 0, 0, w, h);
    // The surface was redrawn without the left-out elements (software mode)
    // or for the copy (GL without redirection): the next paint puts the
    // page back whole.
    if (gl || (leftOut && leftOut->GetSize() > 0)) AskFullRepaint(canvas);
}
