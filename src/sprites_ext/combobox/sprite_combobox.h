#pragma once
// CSpriteComboBox (tag "combobox"): a drop-down chooser. It is a button in
// its drop-down mode that shows the chosen row inside itself and, when
// tapped, opens a list view of CSpriteComboBoxItem rows below itself (or
// above, near the screen's bottom). The combo box makes and owns that list
// view: the list's parent link names the combo box, but it is no child of
// it; while open it is drawn above the page as the root's popup and the
// combo box holds the pointer capture, so a tap outside closes it. Every
// close calls OnSelectChanged. Main thread only.
#include <cstdint>
#include <vector>

#include "sprites/button/sprite_button.h"
#include "sprites/classes/sprite_class.h"

class CSpriteComboBoxItem;
class CSpriteListView;

enum : int {
    kComboHandlerOnSelectChanged = kButtonHandlerCount,  // 36
    kComboHandlerCount,                                  // 37
};

class CSpriteComboBox : public CSpriteButton {
    SPRITE_CLASS(CSpriteComboBox)
public:
    // Drop-down mode; flags visible, enable and mushroom; its list made
    // (hidden, parent link to the combo box).
    explicit CSpriteComboBox(CEngineState* engine);
    // Selected, horizontal, both rectangles and the slider image; a deep
    // copy of the list kept as the copy's own list (not as a child), its
    // rows naming the copy as owner.
    CSpriteComboBox(const CSpriteComboBox& source);
    CSpriteComboBox& operator=(const CSpriteComboBox&) = delete;
    // Frees the list with its rows and the slider image; gives up the
    // popup.
    ~CSpriteComboBox() override;

    // The combo box behind an element of this class, else null.
    static CSpriteComboBox* AsComboBox(CBaseSprite* element);

    // ---- Overrides ----
    // The button, then the chosen row inside the display rectangle in its
    // "disp" state.
    int OnDraw(CCanvas* canvas) override;
    // The open list, clipped to the current clip.
    void DrawPopup(CCanvas* canvas) override;
    // Every key is swallowed.
    int OnKeyDown(int64_t key) override;
    int OnKeyUp(int64_t key) override;
    int OnMouseDown(int64_t x, int64_t y) override;
    int OnMouseUp(int64_t x, int64_t y) override;
    int OnMouseMove(int64_t x, int64_t y) override;
    // The display rectangle, the list's settings, the rows moved into the
    // list, the rows marked.
    int BuildChildrenFinished() override;
    int GetHandlerCount() override;
    // The button's state, then the list opened (pressed) or closed.
    int SetState(int64_t state) override;

    // ---- Operations ----
    int AddItem(CBaseSprite* item);
    int InsertItem(int64_t position, CBaseSprite* item);
    int RemoveItem(CBaseSprite* item);
    // Takes every row out of the list, as RemoveItem on each from the last
    // to the first would, with one restack of the list instead of one per
    // row. removed (may be null) gets the rows in that order.
    void RemoveAllItems(std::vector<CBaseSprite*>* removed);
    int64_t GetItemCount() const;
    CBaseSprite* GetItem(int64_t n) const;
    int64_t GetItemIndex(CBaseSprite* item) const;
    // The first row in the selected state, or null.
    CBaseSprite* GetCurItem() const;
    // Marks row n selected (brought into view at once) and every other row
    // normal; selected itself does not change.
    int SetCurItem(int64_t n);
    // The list's size from the drop rectangle again, restacked, marked.
    int UpdateListRect();
    // Opens or closes the list (closing calls OnSelectChanged).
    void SetOpen(int open);
    // The row becomes the chosen one and the list closes.
    void ChooseItem(CSpriteComboBoxItem* item);
    CSpriteListView* GetList() const { return m_list; }
    bool IsOpen() const { return m_open != 0; }

    // ---- Attributes ----
    int SetProperty_DragdownRc(const int64_t* values, int apply);
    int SetProperty_DisplayRc(const int64_t* values, int apply);
    int SetProperty_Selected(int64_t value, int apply);
    int SetProperty_SortStyle(const char* text, int apply);
    int SetProperty_Scrollbar(const char* text, int apply);
    int SetProperty_OnSelectChanged(const char* text, int apply);

    // ---- Fields, in record order ----
    int64_t m_selected = 0;
    int32_t m_horizontal = 0;
    char* m_sliderImage = nullptr;  // owned UTF-8 "scrollbar" text, or null
    int32_t m_open = 0;
    CanvasRect m_dropRect{};            // where the list opens below the combo box, and its size
    CanvasRect m_displayRect{};         // where the chosen row is drawn inside the button
    CSpriteListView* m_list = nullptr;  // owned, not a child

private:
    // Where the list goes when it opens, relative to the combo box.
    void PlaceList(int64_t* x, int64_t* y) const;
    // Whether the element is still alive after a handler ran.
    bool Alive(CEngineState* engine) const;
};
