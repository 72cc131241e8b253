#pragma once
// What the canvas and the page transitions need of elements. Elements live
// in a layer above graphics, so that layer fills this table when it starts
// (Canvas_SetElementOps); tests install fakes. Each entry is one operation
// of the element base, called exactly where the canvas would call it.
// Entries left null do nothing and answer 0.
#include <cstdint>

class CBaseSprite;
class CCanvas;
class CPtrArray;

// Element flags the canvas looks at.
enum : uint32_t {
    kSpriteFlagVisible = 0x1,
    kSpriteFlagTopFloat = 0x80,  // drawn by the canvas on top of page transitions
};

struct CanvasElementOps {
    // The element's OnDraw through its own virtual slot (for the page root:
    // the whole page).
    int (*OnDraw)(CBaseSprite* element, CCanvas* canvas);
    // The drawing protocol for one element: BeginDraw; when that answers
    // non-zero, OnDraw and EndDraw with the same save record. Each through
    // the element's own virtual slot.
    int (*DrawThroughProtocol)(CBaseSprite* element, CCanvas* canvas);
    // The current popup of the root's page, drawn over everything.
    void (*DrawPopupOf)(CBaseSprite* root, CCanvas* canvas);
    // Non-zero when the element and all its ancestors are visible.
    int (*IsVisibleInTree)(CBaseSprite* element);
    // Sets (1) or clears (0) the visible flag only: no invalidation, no
    // handler, so hiding elements for one offscreen frame leaves no trace.
    void (*SetVisibleFlag)(CBaseSprite* element, int visible);
    // Adds dy to the element's y (its position in the parent).
    void (*MoveY)(CBaseSprite* element, int64_t dy);
    // Appends every descendant of root whose flags include all of the given
    // flags to the list, in tree order.
    void (*CollectByFlags)(CBaseSprite* root, uint32_t flags, CPtrArray* list);
    // Non-zero when the element's own visible flag is set (ancestors not
    // looked at).
    int (*IsVisible)(CBaseSprite* element);
};

// Installs the table (copied); null entries stay harmless.
void Canvas_SetElementOps(const CanvasElementOps& ops);
// Back to the empty table.
void Canvas_ResetElementOps();
const CanvasElementOps& Canvas_ElementOps();
