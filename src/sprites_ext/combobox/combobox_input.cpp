// The combo box's opening and closing and its input: the button's drop-down
// press toggles the list; while the list is open the combo box holds the
// capture, passes presses inside the list on to it and closes on a press
// anywhere else; keys are swallowed.
#include "graphics/core/engine_state.h"
#include "platform/port/sys_info.h"
#include "sprites/services/sprite_scale.h"
#include "sprites_ext/combobox/sprite_combobox.h"
#include "sprites_ext/combobox/sprite_combobox_item.h"
#include "sprites_ext/listview/sprite_list_view.h"

namespace {

bool Inside(int64_t x, int64_t y, const CanvasRect& r) {
    return x >= r.x && SpriteWide(x) < SpriteWide(r.x) + r.w && y >= r.y &&
           SpriteWide(y) < SpriteWide(r.y) + r.h;
}

int64_t Sub(int64_t a, int64_t b) {
    return Sprite_Saturate(SpriteWide(a) - b);
}

}  // namespace

// ---- Opening and closing ----

int CSpriteComboBox::SetState(int64_t state) {
    CEngineState* engine = m_engine;
    const int result = CSpriteButton::SetState(state);
    if (!Alive(engine)) return result;
    SetOpen(IsPressed() ? 1 : 0);
    return result;
}

void CSpriteComboBox::PlaceList(int64_t* x, int64_t* y) const {
    int64_t sx = 0, sy = 0;
    const_cast<CSpriteComboBox*>(this)->GetScreenPos(&sx, &sy);
    const int64_t lh = m_list->m_rect.h;
    *x = m_dropRect.x;
    *y = Sprite_Saturate(SpriteWide(m_dropRect.y) + m_rect.h);
    // Past the screen's bottom the list opens above the combo box, but
    // never above the screen's top.
    if (SpriteWide(sy) + *y + lh > Sys_GetScreenHeight()) {
        SpriteWide top = SpriteWide(sy) - m_dropRect.y - lh;
        if (top < 0) top = 0;
        *y = Sprite_Saturate(top - sy);
    }
}

void CSpriteComboBox::SetOpen(int open) {
    open = open ? 1 : 0;
    if (open == m_open || !m_list) return;
    CEngineState* engine = m_engine;
    if (open) {
        int64_t x = 0, y = 0;
        PlaceList(&x, &y);
        m_list->SetRect(x, y, m_list->m_rect.w, m_list->m_rect.h);
        SetCurItem(m_selected);
    } else {
        CallHandlerSprite(kComboHandlerOnSelectChanged, 0);
    }
    if (!Alive(engine)) return;
    m_open = open;
    m_list->SetVisible(open, 1);
    Invalidate(nullptr);
    SetPopupOwner(open);
}

void CSpriteComboBox::ChooseItem(CSpriteComboBoxItem* item) {
    if (!item || !m_list) return;
    const int64_t index = m_list->GetItemIndex(item);
    if (index >= 0) m_selected = index;
    CEngineState* engine = m_engine;
    SetCurItem(m_selected);
    if (!Alive(engine)) return;
    SetFocus(this);
    if (!Alive(engine)) return;
    SetState(kButtonNormal);
}

// ---- Pointer ----

int CSpriteComboBox::OnMouseDown(int64_t x, int64_t y) {
    CEngineState* engine = m_engine;
    if (CSpriteButton::OnMouseDown(x, y)) return 1;
    if (!Alive(engine) || !m_open || !m_list) return 0;
    const CanvasRect& r = m_list->m_rect;
    if (Inside(x, y, r)) return m_list->OnMouseDown(Sub(x, r.x), Sub(y, r.y)) ? 1 : 0;
    // A press anywhere else closes the list.
    if (IsTailCapture(this)) ReleaseCapture(this);
    if (!Alive(engine)) return 0;
    SetFocus(this);
    if (!Alive(engine)) return 0;
    SetState(kButtonNormal);
    return 0;
}

int CSpriteComboBox::OnMouseUp(int64_t x, int64_t y) {
    CEngineState* engine = m_engine;
    int result = 0;
    if (CSpriteButton::OnMouseUp(x, y)) {
        result = 1;
    } else if (Alive(engine) && m_open && m_list) {
        const CanvasRect& r = m_list->m_rect;
        if (Inside(x, y, r)) result = m_list->OnMouseUp(Sub(x, r.x), Sub(y, r.y)) ? 1 : 0;
    }
    if (!Alive(engine)) return result;
    // While the list is open the combo box keeps the capture, so the next
    // press lands here wherever it is, also after a row was let go
    // without being chosen.
    if (m_open && !IsTailCapture(this)) SetCapture(this);
    return result;
}

int CSpriteComboBox::OnMouseMove(int64_t x, int64_t y) {
    if (!m_open) return 0;
    // The capture chain leads the move to the list (or a row in it).
    CSpriteButton::OnMouseMove(x, y);
    return 1;
}

// ---- Keys ----

int CSpriteComboBox::OnKeyDown(int64_t) {
    return 1;
}

int CSpriteComboBox::OnKeyUp(int64_t) {
    return 1;
}
