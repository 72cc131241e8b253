#pragma once
// CSpriteTreeItem (tag "treeitem"): one node of a CSpriteTree. An item is a
// head (its own rectangle, showing one of its state children) with its
// child items arranged below it, beside it or in a row under it by the
// tree's direction. A collapsed item is as large as its head and clips its
// child items away; the content offset moves the head to the middle of its
// children.
#include <cstdint>

#include "sprites/base/base_sprite.h"
#include "sprites/classes/sprite_class.h"

class CSpriteTree;

enum : int {
    kTreeItemHandlerOnExpand = kSpriteBaseHandlerCount,  // 33
    kTreeItemHandlerOnSelect,                            // 34
    kTreeItemHandlerCount,                               // 35
};

// Element flags of an item.
enum : uint32_t {
    kTreeItemExpanded = 0x10000,
    kTreeItemAutoSelect = 0x20000,
    kTreeItemSelected = 0x40000,
    kTreeItemPressed = 0x10000000,
};

// State references.
enum : int {
    kTreeRefNormal = 0,
    kTreeRefSel = 1,
    kTreeRefDisabled = 2,
    kTreeRefOpen = 3,
    kTreeRefClose = 4,
    kTreeRefCount = 5,
};

class CSpriteTreeItem : public CBaseSprite {
    SPRITE_CLASS(CSpriteTreeItem)
public:
    // Flags visible, enable and frame; collapsed.
    explicit CSpriteTreeItem(CEngineState* engine);
    // The head size, the content offset and the references; not pressed.
    CSpriteTreeItem(const CSpriteTreeItem& source);
    CSpriteTreeItem& operator=(const CSpriteTreeItem&) = delete;
    // Frees the references; a selected item stops being its tree's
    // selection.
    ~CSpriteTreeItem() override;

    // The item behind an element of this class, else null.
    static CSpriteTreeItem* AsTreeItem(CBaseSprite* element);
    // Whether the element is a tree item by its tag.
    static bool IsTreeItem(CBaseSprite* element);

    // ---- Overrides ----
    // The lines to the child items, then the children, moved by the
    // content offset.
    int OnDraw(CCanvas* canvas) override;
    int OnMouseDown(int64_t x, int64_t y) override;
    int OnMouseUp(int64_t x, int64_t y) override;
    int OnMouseMove(int64_t x, int64_t y) override;
    int OnMouseLongPress(int64_t x, int64_t y) override;
    // The state children follow an allowed change.
    int OnSetEnable(int64_t value) override;
    // Lays out the child items (expanded) and sizes the item.
    int Layout(int64_t message, _tagDISPPARAMS* params) override;
    int BuildChildrenFinished() override;
    // Adds the content offset and the position.
    void ChildToParent(int64_t* x, int64_t* y, CBaseSprite* child) override;
    // The rectangle as given, which becomes the head; the content offset
    // back to 0. No repaint, no layout.
    void SetRect(int64_t x, int64_t y, int64_t w, int64_t h) override;
    CanvasRect GetBoundRect() override;
    void OnCaptureLost(CBaseSprite* newHolder) override;
    int GetHandlerCount() override;

    // ---- Operations ----
    // The nearest ancestor tree, or null.
    CSpriteTree* Tree() const;
    // SelectItem of the tree; 0 without a tree.
    int Select(int64_t select);
    // Shows the state child of the item's state, the open or close child.
    void UpdateStateChildren();
    int64_t GetProperty_Expand(int flag);

    bool IsExpanded() const { return (m_flags & kTreeItemExpanded) != 0; }
    bool IsSelected() const { return (m_flags & kTreeItemSelected) != 0; }
    bool IsAutoSelect() const { return (m_flags & kTreeItemAutoSelect) != 0; }
    bool IsPressed() const { return (m_flags & kTreeItemPressed) != 0; }
    void SetSelectedBit(bool on);

    // ---- Attributes ----
    int SetProperty_Normal(const char* text, int apply);
    int SetProperty_Sel(const char* text, int apply);
    int SetProperty_Disabled(const char* text, int apply);
    int SetProperty_Open(const char* text, int apply);
    int SetProperty_Close(const char* text, int apply);
    int SetProperty_Expand(int64_t value, int apply);
    int SetProperty_AutoSelect(int64_t value, int apply);
    int SetProperty_OnExpand(const char* text, int apply);
    int SetProperty_OnSelect(const char* text, int apply);

    // ---- Fields, in record order ----
    int64_t m_headW = 0;
    int64_t m_headH = 0;
    int64_t m_offsetX = 0;  // moves the whole content
    int64_t m_offsetY = 0;
    char* m_refs[kTreeRefCount] = {};  // owned UTF-8 texts, or null

private:
    int SetRef(int slot, const char* text);
    // The anchor of a child item's lines, in this item's content.
    void ChildAnchor(const CSpriteTreeItem* child, int direction, int64_t* x, int64_t* y) const;
    // The connecting lines to the child items.
    void DrawLines(CCanvas* canvas, CSpriteTree* tree);
};
