#pragma once
// CSpriteComboBoxItem (tag "combobox-item"): a row of a combo box's list.
// It is a list item with three state references ("normal", "sel", "disp":
// a child shown only in that state, or a list of attribute settings applied
// when the state is entered) and, made on first use, its own picture and
// label element (not children: the row draws them over its whole
// rectangle). A tap on the row chooses it; a drag scrolls the list instead.
#include <cstdint>

#include "sprites/classes/sprite_class.h"
#include "sprites_ext/list_item/sprite_list_item.h"

class CSpriteComboBox;
class CSpriteImage;
class CSpriteLabel;

// Row states.
enum : int {
    kComboItemNormal = 0,
    kComboItemSelected = 1,
    kComboItemShown = 2,  // drawn inside the combo box's button
    kComboItemNone = 3,   // no state applied yet
};

// State reference slots.
enum : int { kComboRefNormal = 0, kComboRefSel = 1, kComboRefDisp = 2, kComboRefCount = 3 };

class CSpriteComboBoxItem : public CSpriteListItem {
    SPRITE_CLASS(CSpriteComboBoxItem)
public:
    // Flags visible, enable and frame; no state applied yet.
    explicit CSpriteComboBoxItem(CEngineState* engine);
    // The references and deep copies of the picture and label; no owner.
    CSpriteComboBoxItem(const CSpriteComboBoxItem& source);
    CSpriteComboBoxItem& operator=(const CSpriteComboBoxItem&) = delete;
    ~CSpriteComboBoxItem() override;

    // The row behind an element of this class, else null.
    static CSpriteComboBoxItem* AsComboBoxItem(CBaseSprite* element);

    // ---- Overrides ----
    // The picture, the label, then the list item's drawing.
    int OnDraw(CCanvas* canvas) override;
    // Focus and capture; the owner marks this row.
    int OnMouseDown(int64_t x, int64_t y) override;
    // A release on the row that holds the capture chooses it.
    int OnMouseUp(int64_t x, int64_t y) override;
    // 0: the list scrolls.
    int OnMouseMove(int64_t x, int64_t y) override;
    // The normal state, then the list item's build end.
    int BuildChildrenFinished() override;
    // Drops every invalidation while redrawing is not allowed.
    int FilterInvalidate(CanvasRect* rect, CBaseSprite* child) override;

    // Shows the state's child (or applies its settings); nothing when the
    // state is already the row's or the row has no reference.
    void SetItemState(int state);
    // The combo box the row belongs to while it is still that box's row.
    CSpriteComboBox* Owner() const;

    // ---- Attributes ----
    int SetProperty_Normal(const char* text, int apply);
    int SetProperty_Sel(const char* text, int apply);
    int SetProperty_Disp(const char* text, int apply);
    int SetProperty_Src(const char* text, int apply);
    int SetProperty_Style(const char* text, int apply);
    int SetProperty_Text(const char* text, int apply);
    int SetProperty_HAlign(const char* text, int apply);
    int SetProperty_VAlign(const char* text, int apply);
    int SetProperty_Color(const char* text, int apply);

    // ---- Fields, in record order ----
    int32_t m_redrawAllowed = 1;
    int m_itemState = kComboItemNone;
    CSpriteComboBox* m_owner = nullptr;
    char* m_refs[kComboRefCount] = {};  // owned UTF-8 texts, or null
    CSpriteImage* m_image = nullptr;    // owned, not a child
    CSpriteLabel* m_label = nullptr;    // owned, not a child

private:
    int SetRef(int slot, const char* text);
    // The picture or the label, made on first use.
    CSpriteImage* Image();
    CSpriteLabel* Label();
    int ForwardToImage(const char* name, const char* text, int apply);
    int ForwardToLabel(const char* name, const char* text, int apply);
};
