// Page slides: the other page follows the finger, and after release the
// slide runs out at most 30 pixels per frame, completing the change of page
// or springing back.
#include "engine/input/page_slide.h"

#include "engine/core/engine.h"
#include "engine/core/engine_element_ops.h"
#include "engine/navigation/navigation.h"
#include "engine/script/script.h"
#include "graphics/canvas/canvas.h"
#include "graphics/canvas/canvas_elements.h"
#include "graphics/device/gfx_device.h"
#include "platform/base/geometry.h"
#include "platform/component/component.h"

// Refuses while a slide is in progress, so m_slide holds at most one record. The drag's x is kept
// as start and the offset begins at 0. The slide stays inactive until the finger lifts.
int CEngine::SetCurSceneForAnimate(CBaseSprite* element, int start, int value1, int direction,
                                   int value2) {
    // A page waiting for its deletion is never shown again.
    if (m_slide || !element || CScript::IsQueued(element)) return 0;
    auto* slide = new SlideRecord();
    if (!slide) return 0;
    slide->element = element;
    slide->direction = direction;
    slide->value1 = value1;
    slide->value2 = value2;
    slide->start = start;
    m_slide = slide;
    if (EngineElements_Ops().MarkPageRoot) EngineElements_Ops().MarkPageRoot(element);
    return 1;
}

// A move shifts the offset only in the slide's direction and gives 0 once the finger is back past
// start: leftwards from 600, x 450 gives -150 and x 650 gives 0. On release the slide completes if
// it passed half the width or if GetTouchSpeed exceeds kSlideFlingSpeed. That speed comes from the
// down and move samples. Otherwise remaining brings the offset back to 0.
int CEngine::TrackSlide(int code, int x) {
    SlideRecord* slide = m_slide;
    if (!slide) return 0;
    bool leftwards = slide->direction == kSlideEnterFromRight ||
                     slide->direction == kSlideUncoverLeft;
    bool rightwards = slide->direction == kSlideEnterFromLeft ||
                      slide->direction == kSlideUncoverRight;
    if (code == kPointerMove) {
        if (leftwards) slide->offset = x < slide->start ? x - slide->start : 0;
        if (rightwards) slide->offset = x > slide->start ? x - slide->start : 0;
    } else if (code == kPointerUp) {
        slide->active = 1;
        int64_t width = m_screenRect.w;
        int64_t half = width / 2;
        int speed = GetTouchSpeed(1);
        if (leftwards) {
            if (-slide->offset > half || speed < -kSlideFlingSpeed) {
                // Example: width 720, offset -400: remaining is -320, carrying the offset to -720,
                // one full width to the left.
                slide->remaining = -(slide->offset + width);
                slide->finishing = 1;
            } else {
                slide->remaining = -slide->offset;
            }
        } else if (rightwards) {
            if (slide->offset > half || speed > kSlideFlingSpeed) {
                slide->remaining = width - slide->offset;
                slide->finishing = 1;
            } else {
                slide->remaining = -slide->offset;
            }
        }
    }
    // While a slide exists every pointer event ends here.
    return 1;
}

// Each call moves the offset at most kSlideStep toward its target. A remaining of -320 takes ten
// steps of 30 and one of 20, and the following call, finding 0, ends the slide.
void CEngine::StepSlide() {
    SlideRecord* slide = m_slide;
    if (!slide || !slide->active) return;
    if (slide->direction < kSlideEnterFromLeft || slide->direction > kSlideUncoverLeft) return;
    if (slide->remaining == 0) {
        EndSlide();
        return;
    }
    int64_t step = slide->remaining;
    if (step > kSlideStep) step = kSlideStep;
    if (step < -kSlideStep) step = -kSlideStep;
    slide->remaining -= step;
    slide->offset += static_cast<int32_t>(step);
}

// The current page root moves by the offset, and the other page is placed so a full-width offset
// brings it to 0. Entering from the left it sits at offset minus width, just off the left edge at
// offset 0. Entering from the right it sits at width plus offset. Uncovered pages stay at 0
// beneath.
void CEngine::ApplySlide() {
    SlideRecord* slide = m_slide;
    const EngineElementOps& ops = EngineElements_Ops();
    if (!slide || !ops.SetPosition) return;
    if (m_pageRoot) ops.SetPosition(m_pageRoot, slide->offset, 0);
    if (!slide->element) return;
    int64_t width = m_screenRect.w;
    switch (slide->direction) {
        case kSlideEnterFromLeft:
            ops.SetPosition(slide->element, slide->offset - width, 0);
            break;
        case kSlideEnterFromRight:
            ops.SetPosition(slide->element, width + slide->offset, 0);
            break;
        case kSlideUncoverRight:
        case kSlideUncoverLeft:
            ops.SetPosition(slide->element, 0, 0);
            break;
        default:
            break;
    }
}

int CEngine::PaintSlide() {
    SlideRecord* slide = m_slide;
    if (!slide || !slide->element || !m_canvas || !m_pageRoot) return 0;
    // Nothing reaches the screen while the application is in the background
    // or its surface is gone; the slide goes on being stepped meanwhile.
    if (m_paintFlags & (kPaintPaused | kPaintSurfaceLost)) return 0;
    GfxDevice* device = m_canvas->GetDevice();
    // The whole screen is redrawn, so the pending dirty area and repaint flags are cleared with
    // it.
    m_paintFlags &= ~kPaintDirty;
    Rect screen{0, 0, static_cast<int32_t>(m_screenRect.w), static_cast<int32_t>(m_screenRect.h)};
    Device_BeginPaint(device, &screen);
    m_dirtyRect = CanvasRect{};
    m_paintFlags &= ~kPaintFullRepaint;
    m_canvas->ResetClip();
    m_canvas->ClearRect(0, 0, screen.w, screen.h);
    ApplySlide();
    const CanvasElementOps& draw = Canvas_ElementOps();
    // The other page is drawn first and the current page over it, so an uncovered page shows only
    // where the current one has moved away.
    if (draw.DrawThroughProtocol) {
        draw.DrawThroughProtocol(slide->element, m_canvas);
        draw.DrawThroughProtocol(m_pageRoot, m_canvas);
    }
    Component_BroadcastMessage(kMoldPaint, kComponentPaintMessage, nullptr, nullptr);
    if (draw.DrawPopupOf) draw.DrawPopupOf(m_pageRoot, m_canvas);
    m_canvas->Present();
    Device_EndPaint(device, &screen);
    return 1;
}

void CEngine::EndSlide() {
    SlideRecord* slide = m_slide;
    if (!slide) return;
    // m_slide is cleared before NavigateSprite runs, so whatever it reaches already sees no slide.
    // A spring-back simply drops the record with the page back at offset 0.
    m_slide = nullptr;
    if (slide->finishing && m_navigation) m_navigation->NavigateSprite(slide->element);
    delete slide;
}
