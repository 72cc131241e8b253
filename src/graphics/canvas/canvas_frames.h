#pragma once
// Rendering the page into an offscreen frame (the start and end images of a
// page transition, snapshots). In GL mode the drawing is redirected into
// the frame's texture; without that, the surface is copied into the frame.
// Internal to the canvas and its transitions.
#include <cstdint>

struct Bitmap;
class CCanvas;
class CPtrArray;

// Redirects GL drawing into the bitmap's texture: the redirection's name,
// or 0 for a software canvas or when the GL renderer cannot redirect.
uint32_t Canvas_BeginFrameRender(CCanvas* canvas, Bitmap* frame);
// Ends a redirection. Leaving one clears the screen surface, so the frame
// is drawn back onto it at once and a full repaint is asked for: the next
// flush shows the page, never a blank screen. Nothing for name 0.
void Canvas_EndFrameRender(CCanvas* canvas, Bitmap* frame, uint32_t redirect);
// The page into the frame, without the listed elements: redirected and
// redrawn in GL mode; in software mode redrawn only when elements are left
// out (the surface already shows the page otherwise), then copied.
void Canvas_RenderFrame(CCanvas* canvas, Bitmap* frame, CPtrArray* leftOut);
