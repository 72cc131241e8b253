#pragma once
// CSpriteTree (tag "tree"): a hierarchy of CSpriteTreeItem elements with
// connecting lines, laid out as an indented outline ("normal"), a tree
// growing to the right ("horizontal") or one growing downwards
// ("vertical"). The user drags the whole content around inside the tree's
// rectangle (as far as the content is larger than the tree), and taps
// select items, one at a time or several ("multisel").
//
// The lines are drawn from the "h-leading" and "v-leading" pictures, tiled
// along each line and stretched across it to "leading-width", or as light
// grey bars without a picture. Main thread only.
#include <cstdint>

#include "platform/text/wstr.h"
#include "sprites/base/base_sprite.h"
#include "sprites/classes/sprite_class.h"

class CPixmap;
class CPtrArray;
class CSpriteTreeItem;

enum : int {
    kTreeHandlerOnMoveTree = kSpriteBaseHandlerCount,  // 33
    kTreeHandlerCount,                                 // 34
};

// Directions.
enum : uint8_t { kTreeNormal = 0, kTreeHorizontal = 1, kTreeVertical = 2 };

// Element flag of the tree: a press the tree saw is in progress.
enum : uint32_t { kTreePressed = 0x10000000 };

// Line picture slots.
enum : int { kTreeLineH = 0, kTreeLineV = 1 };

// The colour of a line without a picture.
constexpr uint32_t kTreeLineColor = 0xFFAAAAAA;

class CSpriteTree : public CBaseSprite {
    SPRITE_CLASS(CSpriteTree)
public:
    // Flags visible, enable and frame; direction "normal", single select.
    explicit CSpriteTree(CEngineState* engine);
    // Direction, multi-select, gaps, line width and the line picture paths
    // (the pictures load again at the first draw); no selection, no scroll.
    CSpriteTree(const CSpriteTree& source);
    CSpriteTree& operator=(const CSpriteTree&) = delete;
    ~CSpriteTree() override;

    // The tree behind an element of this class, else null.
    static CSpriteTree* AsTree(CBaseSprite* element);

    // ---- Overrides ----
    // The content moved by the scroll offset, the line pictures loaded.
    int OnDraw(CCanvas* canvas) override;
    // The base's rescale, then a layout.
    void OnScaleChanged(int flag) override;
    int OnMouseDown(int64_t x, int64_t y) override;
    int OnMouseUp(int64_t x, int64_t y) override;
    int OnMouseMove(int64_t x, int64_t y) override;
    // Lays out every top-level item and stacks them; keeps the scroll
    // offset inside the content.
    int Layout(int64_t message, _tagDISPPARAMS* params) override;
    int BuildChildrenFinished() override;
    // Points of the content are where the scroll offset draws them.
    void ChildToParent(int64_t* x, int64_t* y, CBaseSprite* child) override;
    void OnCaptureLost(CBaseSprite* newHolder) override;
    int GetHandlerCount() override;

    // ---- Selection ----
    // Sets or clears the item's selected bit: in single-select mode the
    // previous selection is cleared; a selection calls OnSelect(item).
    // Nothing for null, an item of another tree or no change.
    void SelectItem(CSpriteTreeItem* item, int select);
    // The selected item while it still exists and is still selected.
    CSpriteTreeItem* GetSelectedItem();
    // Empties the list, then every selected item of the tree in tree order.
    void GetSelectedItems(CPtrArray* list);
    // An item that goes stops being the selection.
    void ForgetItem(const CSpriteTreeItem* item);

    // ---- Motion ----
    // Moves the content, kept inside the tree and at most 0 on both axes;
    // OnMoveTree(tree, dx, dy) after a move. The applied deltas (as the
    // offset stands after the handler) go to the out values.
    void ScrollBy(int64_t dx, int64_t dy, int64_t* appliedX, int64_t* appliedY);

    // ---- Lines ----
    // The line picture of a slot, loaded on demand; null without one.
    CPixmap* LineImage(int slot);
    // A line of the scaled width from (x1, y) to (x2, y), or from (x, y1)
    // to (x, y2) when vertical, in the current origin.
    void DrawLine(CCanvas* canvas, bool vertical, int64_t along1, int64_t along2, int64_t across);

    // ---- Attributes ----
    int SetProperty_Direction(const char* text, int apply);
    int SetProperty_Offset(const int64_t* values, int apply);
    int SetProperty_HLead(const char* text, int apply);
    int SetProperty_VLead(const char* text, int apply);
    int SetProperty_LeadingWidth(int64_t value, int apply);
    int SetProperty_MultiSel(int64_t value, int apply);
    int SetProperty_OnMoveTree(const char* text, int apply);

    int Direction() const { return m_direction; }
    bool IsPressed() const { return (m_flags & kTreePressed) != 0; }

    // ---- Fields, in record order ----
    CSpriteTreeItem* m_selected = nullptr;  // not owned
    uint8_t m_dragMode = 0;                 // 1 while the content follows the finger
    int16_t m_dragDistanceX = 0;
    int16_t m_dragDistanceY = 0;
    int64_t m_lastTouchX = 0;
    int64_t m_lastTouchY = 0;
    int64_t m_scrollX = 0;  // 0 or negative
    int64_t m_scrollY = 0;
    int64_t m_contentW = 0;
    int64_t m_contentH = 0;
    WChar* m_linePaths[2] = {};     // owned
    CPixmap* m_lineImages[2] = {};  // owned
    int16_t m_gapX = 0;             // page units
    int16_t m_gapY = 0;
    int16_t m_scaledGapX = 0;  // pixels, from the last layout
    int16_t m_scaledGapY = 0;
    int16_t m_lineWidth = 0;
    int16_t m_scaledLineWidth = 0;
    uint8_t m_direction = kTreeNormal;
    uint8_t m_multiSelect = 0;

private:
    int SetLinePicture(int slot, const char* text, int apply);
    // The scroll offset kept inside the content.
    void LimitScroll();
};
