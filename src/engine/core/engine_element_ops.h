#pragma once
// What the engine does to elements, gathered in one table: page events,
// pointer and key routing, ticking, caches, geometry and the element layer's
// engine-wide steps. It starts filled with the element base's own
// operations; tests install recording fakes and put the default back.
// Drawing goes through the canvas's element table instead
// (graphics/canvas_elements.h), which the element layer fills.
//
// Entries left null do nothing and answer 0.
#include <cstdint>

#include "graphics/canvas/canvas_rect.h"
#include "platform/component/variant.h"

class CBaseSprite;
class CScript;
class CToy;
struct TouchSet;

struct EngineElementOps {
    // The element's OnSpriteEvent / OnPluginEvent (handler slots 30, 31).
    int (*SpriteEvent)(CBaseSprite* element, int message, _tagDISPPARAMS* params);
    int (*PluginEvent)(CBaseSprite* element, int message, _tagDISPPARAMS* params,
                       _tagVARIANT* result);
    // OnMouseDown (5), OnMouseUp (6), OnMouseMove (7), OnMouseLongPress (8),
    // OnGestureBegin (15), OnGestureMove (16), OnGestureEnd (17).
    void (*Pointer)(CBaseSprite* root, int code, int x, int y);
    // OnKeyDown (9), OnKeyUp (10), OnKeyLongPress (11).
    void (*Key)(CBaseSprite* root, int kind, int code);
    // OnTouchEvent with the recogniser's set; OnGesture after the last finger.
    void (*TouchEvent)(CBaseSprite* root, TouchSet* set);
    void (*Gesture)(CBaseSprite* root);
    // OnTick with the millisecond clock.
    void (*Tick)(CBaseSprite* root, uint32_t now);
    // OnScaleChanged with the flag.
    void (*ScaleChanged)(CBaseSprite* root, int flag);
    // Releases the pointer capture at the end of the root's capture chain.
    void (*ReleaseCapture)(CBaseSprite* root);
    // FreeCacheTree: the drawing caches of the element and its descendants.
    void (*FreeCacheTree)(CBaseSprite* element);
    // The element's transparent bit.
    int (*IsTransparent)(CBaseSprite* element);
    // Sets the element's position in its parent.
    void (*SetPosition)(CBaseSprite* element, int64_t x, int64_t y);
    // Marks the element as the root of a page.
    void (*MarkPageRoot)(CBaseSprite* element);
    // The element's rectangle in screen coordinates, clipped by every
    // clipping ancestor; 1 filled, 0 when it has none.
    int (*ScreenRect)(CBaseSprite* element, CanvasRect* out);
    // The root of the element's tree (GetRoot).
    CBaseSprite* (*Root)(CBaseSprite* element);
    // Forgets the template-data observer the element holds, when it is
    // that observer.
    void (*ClearTemplateObserver)(CBaseSprite* element, CToy* observer);
    // ScreenToDesign on {x, y, w, h} in place, and the global scale factor
    // of page units, for the script host's handler points.
    void (*ScreenToDesign)(CBaseSprite* element, int32_t rect[4]);
    double (*GlobalScale)();
    // The page's script host, or null.
    CScript* (*PageScript)(CBaseSprite* root);
    // Deletes an element (its virtual destructor).
    void (*Delete)(CBaseSprite* element);
    // The element layer's engine-wide steps: advance the image shake phase,
    // clear the failure picture.
    void (*AdvanceDitherPhase)(uint32_t now);
    void (*ClearFailureImage)();
    // A hint that the live element is deleted soon: starts bringing in what
    // its deletion reads first (its first child, and that child's slot in
    // the live set). Changes nothing.
    void (*Prefetch)(CBaseSprite* element);
};

// Installs the table (copied); null entries stay harmless.
void EngineElements_SetOps(const EngineElementOps& ops);
// Back to the element base's own operations.
void EngineElements_InstallDefault();
const EngineElementOps& EngineElements_Ops();
