// The combo box: construction, copy and destruction, attributes, the row
// operations, the end of the build and the drawing of the button and of
// the open list.
#include "sprites_ext/combobox/sprite_combobox.h"

#include "graphics/canvas/canvas.h"
#include "graphics/core/engine_state.h"
#include "graphics/device/gfx_device.h"
#include "platform/base/mem.h"
#include "platform/text/str.h"
#include "platform/text/str_format.h"
#include "sprites/base/sprite_rect.h"
#include "sprites_ext/combobox/sprite_combobox_item.h"
#include "sprites_ext/listview/sprite_list_view.h"

namespace {

// An entry starting with this prefix names a child by the rest of its text, so "node:face" names
// the child face.
constexpr char kNodePrefix[] = "node:";
// sizeof counts the terminating zero, so the length is 5: the characters compared and then
// skipped.
constexpr int64_t kNodePrefixLength = sizeof(kNodePrefix) - 1;

// The list's "rect" text for a size.
void RectText(char* out, uint64_t size, int64_t w, int64_t h) {
    // The origin is always 0,0 because SetOpen places the list separately through SetRect; a 200
    // by 300 drop rectangle gives "0,0,200,300".
    Str_NFormat(out, size, "%d,%d,%d,%d", 0, 0, static_cast<int>(w), static_cast<int>(h));
}

// The rows of the list are its list items, counted as the list counts them.
template <class Visit>
void ForEachRow(CSpriteListView* list, Visit visit) {
    // n counts only list items, so the index each row gets matches the list's own numbering even
    // when other children sit between the rows.
    int64_t n = 0;
    for (CBaseSprite* c = list->m_firstChild; c; c = c->m_nextSibling) {
        if (!c->IsKindOf("CSpriteListItem")) continue;
        // A visitor returning false stops the walk; SetCurItem does this once a handler has
        // deleted the combo box.
        if (!visit(c, n++)) return;
    }
}

}  // namespace

// Links the class to CSpriteButton as its parent class and to the tag "combobox"; AsComboBox walks
// the class nodes this defines.
SPRITE_CLASS_DEFINE(CSpriteComboBox, CSpriteButton, "combobox")

const SpritePropertyEntry CSpriteComboBox::kPropertyTable[] = {
    {"dragdown-rc", kSpriteKindRect, SpriteAccessor(&CSpriteComboBox::SetProperty_DragdownRc), 0},
    {"display-rc", kSpriteKindRect, SpriteAccessor(&CSpriteComboBox::SetProperty_DisplayRc), 0},
    {"selected", kSpriteKindInt, SpriteAccessor(&CSpriteComboBox::SetProperty_Selected), 0},
    {"sort-style", kSpriteKindText, SpriteAccessor(&CSpriteComboBox::SetProperty_SortStyle), 0},
    {"scrollbar", kSpriteKindText, SpriteAccessor(&CSpriteComboBox::SetProperty_Scrollbar), 0},
    {"OnSelectChanged", kSpriteKindText,
     SpriteAccessor(&CSpriteComboBox::SetProperty_OnSelectChanged), 0},
    {nullptr, 0, SpritePropertyAccessor(), 0},
};

// ---- Construction ----

CSpriteComboBox::CSpriteComboBox(CEngineState* engine) : CSpriteButton(engine) {
    // This is an assignment, not an addition, so these three flags replace any flags the button
    // constructor set.
    m_flags = kSpriteFlagVisible | kSpriteFlagEnable | kSpriteFlagMushroom;
    SetMode(kButtonModeDropDown);
    m_list = static_cast<CSpriteListView*>(CreateListView(engine));
    if (m_list) {
        // The list stays hidden until SetOpen. SetParent only links it back to the combo box and
        // does not add it to the child list, so the destructor deletes it itself.
        m_list->SetVisible(0, 0);
        m_list->SetParent(this);
    }
}

// m_open is not copied, so a copy starts closed even when its source is open. The slider text is
// duplicated so that each box frees its own.
CSpriteComboBox::CSpriteComboBox(const CSpriteComboBox& source)
    : CSpriteButton(source),
      m_selected(source.m_selected),
      m_horizontal(source.m_horizontal),
      m_sliderImage(source.m_sliderImage ? Str_Dup(source.m_sliderImage) : nullptr),
      m_dropRect(source.m_dropRect),
      m_displayRect(source.m_displayRect) {
    // A copy made without a parent stays out of every child list: it is the
    // copy's own list, not a child.
    CBaseSprite* copy = source.m_list ? CloneTree(source.m_list, nullptr) : nullptr;
    // With no source list, or when the clone fails, the copy gets a new empty list.
    if (!copy) copy = CreateListView(m_engine);
    m_list = static_cast<CSpriteListView*>(copy);
    if (!m_list) return;
    m_list->SetVisible(0, 0);
    m_list->SetParent(this);
    // Rows cloned with the list still name the source as their owner. Owner() checks that the
    // owner's list is the row's parent, so those rows would choose nothing until they point at the
    // copy.
    for (CBaseSprite* c = m_list->m_firstChild; c; c = c->m_nextSibling) {
        if (CSpriteComboBoxItem* item = CSpriteComboBoxItem::AsComboBoxItem(c))
            item->m_owner = this;
    }
}

CSpriteComboBox::~CSpriteComboBox() {
    // While the engine stops it deletes every element itself, the list too.
    const bool stopping = m_engine && m_engine->m_stopping;
    // While the engine stops, the list and its rows are left for the engine to delete.
    if (!stopping) {
        CBaseSprite* root = GetRoot();
        // The root's popup pointer is cleared so the root no longer reaches this box once it is
        // gone.
        if (root->m_popupOwner == this) root->m_popupOwner = nullptr;
        // The captured child is cleared because the list it points to is deleted just below.
        if (m_capturedChild == m_list) m_capturedChild = nullptr;
        if (m_list) {
            // Each row's owner link is cleared, so from here on Owner() on any of them gives null.
            for (CBaseSprite* c = m_list->m_firstChild; c; c = c->m_nextSibling) {
                if (CSpriteComboBoxItem* item = CSpriteComboBoxItem::AsComboBoxItem(c))
                    item->m_owner = nullptr;
            }
            delete m_list;
        }
    }
    // These are reset in both cases; the slider text is plain memory, not an element, so it is
    // always freed here.
    m_list = nullptr;
    Mem_Free(m_sliderImage);
    m_sliderImage = nullptr;
}

// The walk goes from the element's own class up through its parents, so an element of any class
// derived from the combo box also matches.
CSpriteComboBox* CSpriteComboBox::AsComboBox(CBaseSprite* element) {
    if (!element) return nullptr;
    for (const SpriteClassNode* node = element->GetClassInfo(); node; node = node->parent) {
        if (node == &kClassNode) return static_cast<CSpriteComboBox*>(element);
    }
    return nullptr;
}

int CSpriteComboBox::GetHandlerCount() {
    // The count includes the button's handlers plus the OnSelectChanged slot.
    return kComboHandlerCount;
}

bool CSpriteComboBox::Alive(CEngineState* engine) const {
    // A handler can delete the element. Callers therefore save m_engine before the call, because
    // it cannot be read from a deleted this, and ask the engine afterwards. With no engine the
    // element counts as alive.
    return !engine || engine->IsLiveSprite(this);
}

// ---- Attributes ----

int CSpriteComboBox::SetProperty_DragdownRc(const int64_t* values, int) {
    // values holds x, y, w, h. apply is ignored: the list picks up the size at the end of the
    // build or in UpdateListRect.
    if (!values) return 0;
    m_dropRect = CanvasRect{values[0], values[1], values[2], values[3]};
    return 1;
}

int CSpriteComboBox::SetProperty_DisplayRc(const int64_t* values, int) {
    if (!values) return 0;
    m_displayRect = CanvasRect{values[0], values[1], values[2], values[3]};
    return 1;
}

int CSpriteComboBox::SetProperty_Selected(int64_t value, int apply) {
    // Negative values are refused. An index past the last row is kept, and SetCurItem then marks
    // no row selected.
    if (value < 0) return 0;
    m_selected = value;
    if (apply) {
        SetCurItem(value);
        Invalidate(nullptr);
    }
    return 1;
}

int CSpriteComboBox::SetProperty_SortStyle(const char* text, int apply) {
    // Only "horizontal", in any letter case, sets the flag. The text itself still goes to the
    // list's "direction" setting.
    m_horizontal = text && Str_ICmp(text, "horizontal") == 0 ? 1 : 0;
    if (apply && m_list) m_list->SetProperty("direction", text ? text : "", 1);
    return 1;
}

int CSpriteComboBox::SetProperty_Scrollbar(const char* text, int apply) {
    // The copy is made before the old text is freed, so a failed copy keeps the old image. A null
    // text clears the image but, by the check below, does not reach the list.
    char* copy = text ? Str_Dup(text) : nullptr;
    if (text && !copy) return 0;
    Mem_Free(m_sliderImage);
    m_sliderImage = copy;
    if (apply && m_list && m_sliderImage) m_list->SetProperty("scrollbar_slider", m_sliderImage, 1);
    return 1;
}

int CSpriteComboBox::SetProperty_OnSelectChanged(const char* text, int) {
    // The name goes into the slot that SetOpen calls on every close.
    return SetHandlerName(kComboHandlerOnSelectChanged, text);
}

// ---- Rows ----

int CSpriteComboBox::AddItem(CBaseSprite* item) {
    // Any element is accepted, but only combo box rows get the owner link they need to choose
    // themselves.
    if (!item || !m_list) return 0;
    if (CSpriteComboBoxItem* row = CSpriteComboBoxItem::AsComboBoxItem(item)) row->m_owner = this;
    m_list->AddItem(item);
    Invalidate(nullptr);
    return 1;
}

int CSpriteComboBox::InsertItem(int64_t position, CBaseSprite* item) {
    if (!item || !m_list) return 0;
    if (CSpriteComboBoxItem* row = CSpriteComboBoxItem::AsComboBoxItem(item)) row->m_owner = this;
    m_list->InsertItem(position, item);
    Invalidate(nullptr);
    return 1;
}

int CSpriteComboBox::RemoveItem(CBaseSprite* item) {
    if (!item || !m_list) return 0;
    // The owner link is cleared first, so the removed row stops choosing this box.
    if (CSpriteComboBoxItem* row = CSpriteComboBoxItem::AsComboBoxItem(item))
        row->m_owner = nullptr;
    m_list->RemoveItem(item);
    Invalidate(nullptr);
    return 1;
}

void CSpriteComboBox::RemoveAllItems(std::vector<CBaseSprite*>* removed) {
    if (!m_list) return;
    std::vector<CBaseSprite*> rows;
    // Rows are collected by index without removing any, so rows.size() is always the next index to
    // ask for, until GetListItem returns null.
    for (CBaseSprite* row = m_list->GetListItem(0); row;
         row = m_list->GetListItem(static_cast<int64_t>(rows.size())))
        rows.push_back(row);
    if (rows.empty()) return;
    const auto unlink = [this](CBaseSprite* row) {
        if (CSpriteComboBoxItem* item = CSpriteComboBoxItem::AsComboBoxItem(row))
            item->m_owner = nullptr;
        m_list->RemoveChild(row);
    };
    // Removed one at a time, the last row leaves as it is and each other row
    // after a restack without the rows behind it, which leaves it where a
    // restack of all rows but the last puts it: one such restack places
    // them all.
    unlink(rows.back());
    // With a single row there is no middle restack; the final Adjust covers it.
    if (rows.size() > 1) {
        // For rows A, B, C: C leaves, this restack places A and B, then A and B leave.
        m_list->Adjust();
        // Unlinking runs no page code, so the order does not show: first to
        // last, each is at the head of the child list and found without a
        // walk.
        for (size_t i = 0; i + 1 < rows.size(); ++i) unlink(rows[i]);
    }
    // This restacks the now-empty list once.
    m_list->Adjust();
    Invalidate(nullptr);
    // Rows are handed out last to first, so A, B, C comes out as C, B, A.
    if (removed) removed->assign(rows.rbegin(), rows.rend());
}

int64_t CSpriteComboBox::GetItemCount() const {
    // This counts the list's children, while GetItem and ForEachRow number only list items.
    return m_list ? m_list->GetChildCount() : 0;
}

CBaseSprite* CSpriteComboBox::GetItem(int64_t n) const {
    return m_list ? m_list->GetListItem(n) : nullptr;
}

int64_t CSpriteComboBox::GetItemIndex(CBaseSprite* item) const {
    return m_list ? m_list->GetItemIndex(item) : -1;
}

CBaseSprite* CSpriteComboBox::GetCurItem() const {
    if (!m_list) return nullptr;
    // The row is found by its state, not by m_selected, so while the list is open this gives the
    // row last pressed.
    for (CBaseSprite* c = m_list->m_firstChild; c; c = c->m_nextSibling) {
        const CSpriteComboBoxItem* item = CSpriteComboBoxItem::AsComboBoxItem(c);
        if (item && item->m_itemState == kComboItemSelected) return c;
    }
    return nullptr;
}

int CSpriteComboBox::SetCurItem(int64_t n) {
    if (!m_list) return 0;
    CEngineState* engine = m_engine;
    CSpriteListView* list = m_list;
    // A list item that is not a combo box row still takes an index but gets no state.
    ForEachRow(list, [&](CBaseSprite* row, int64_t i) {
        CSpriteComboBoxItem* item = CSpriteComboBoxItem::AsComboBoxItem(row);
        if (i == n) {
            if (item) item->SetItemState(kComboItemSelected);
            // Liveness is checked after each state change, because applying a state can run code
            // that deletes the box; the walk then stops.
            if (!Alive(engine)) return false;
            list->EnsureVisible(row, 0);
        } else if (item) {
            item->SetItemState(kComboItemNormal);
        }
        return Alive(engine);
    });
    // Returns 1 even when n matches no row, in which case every row is left normal.
    return 1;
}

int CSpriteComboBox::UpdateListRect() {
    if (!m_list) return 0;
    char rect[96];
    RectText(rect, sizeof rect, m_dropRect.w, m_dropRect.h);
    // Unlike the build, this applies the rect at once (apply 1).
    m_list->SetProperty("rect", rect, 1);
    m_list->Adjust();
    SetCurItem(m_selected);
    Invalidate(nullptr);
    return 1;
}

// ---- Build ----

int CSpriteComboBox::BuildChildrenFinished() {
    // The engine is saved before the base build, because that build may delete the box.
    CEngineState* engine = m_engine;
    const int built = CSpriteButton::BuildChildrenFinished();
    if (!Alive(engine)) return built;

    // Without its own display rectangle the chosen row takes the place of
    // the normal state's child, or the whole button.
    if (m_displayRect.w == 0 || m_displayRect.h == 0) {
        // A normal entry of "node:name", or a bare name with no colon, names the child whose
        // rectangle is used. Any other text, or a name with no matching child, falls back to the
        // whole button.
        const char* entry = m_entries[kButtonNormal];
        const char* name = nullptr;
        if (entry && Str_NCmp(entry, kNodePrefix, kNodePrefixLength) == 0)
            name = entry + kNodePrefixLength;
        else if (entry && !Str_Chr(entry, ':'))
            name = entry;
        CBaseSprite* child = name ? FindChildByName(name, nullptr, 0) : nullptr;
        m_displayRect = child ? child->m_rect : CanvasRect{0, 0, m_rect.w, m_rect.h};
    }
    if (!m_list) return built;

    char rect[96];
    RectText(rect, sizeof rect, m_dropRect.w, m_dropRect.h);
    // These settings are stored with apply 0 during the build; the list's own build or the Adjust
    // below uses them.
    m_list->SetProperty("rect", rect, 0);
    m_list->SetProperty("limit", "true", 0);
    m_list->SetProperty("scroll", "show", 0);
    if (m_sliderImage) m_list->SetProperty("scrollbar_slider", m_sliderImage, 0);
    if (m_horizontal) m_list->SetProperty("sort", "horizontal", 0);
    m_list->SetVisible(0, 1);
    m_list->SetParent(this);
    // A short list shrinks to its rows.
    m_list->m_flags |= kListViewFitContent;

    // next is read before the move because RemoveChild changes the sibling link. Rows built as
    // children of the box move into the list in order, and other children stay.
    for (CBaseSprite* child = m_firstChild; child;) {
        CBaseSprite* next = child->m_nextSibling;
        if (CSpriteComboBoxItem* item = CSpriteComboBoxItem::AsComboBoxItem(child)) {
            item->m_owner = this;
            RemoveChild(child);
            m_list->AddChild(child);
        }
        child = next;
    }
    // The list is restacked once after every row has moved, then m_selected is marked.
    m_list->Adjust();
    SetCurItem(m_selected);
    return built;
}

// ---- Drawing ----

int CSpriteComboBox::OnDraw(CCanvas* canvas) {
    CSpriteButton::OnDraw(canvas);
    // m_selected uses the list's own numbering of items, the same one SetCurItem uses.
    CSpriteComboBoxItem* item = CSpriteComboBoxItem::AsComboBoxItem(GetItem(m_selected));
    if (!item || !canvas) return 1;
    // The row is drawn in the button's display rectangle in its "disp"
    // state; what it invalidates on the way is not the row's own change.
    item->m_redrawAllowed = 0;
    // The row's rectangle and state are borrowed and put back, so its place and state in the list
    // stay unchanged. While m_redrawAllowed is 0, FilterInvalidate returns 0, so the state changes
    // made only for this drawing cause no repaint.
    const CanvasRect saved = item->m_rect;
    item->m_rect = m_displayRect;
    const int former = item->m_itemState;
    item->SetItemState(kComboItemShown);
    DrawThroughProtocol(item, canvas);
    item->SetItemState(former);
    item->m_rect = saved;
    item->m_redrawAllowed = 1;
    return 1;
}

void CSpriteComboBox::DrawPopup(CCanvas* canvas) {
    if (!canvas || !m_list || !m_open) return;
    GfxDevice* device = canvas->GetDevice();
    int64_t sx = 0, sy = 0;
    GetScreenPos(&sx, &sy);
    // The list's rectangle is relative to the box, because PlaceList set it that way. A box at
    // (100,400) with its list at (0,40) puts the list at (100,440) on screen.
    const CanvasRect onScreen{sx + m_list->m_rect.x, sy + m_list->m_rect.y, m_list->m_rect.w,
                              m_list->m_rect.h};
    int64_t ox = 0, oy = 0, cx = 0, cy = 0, cw = 0, ch = 0;
    // The device offset and clip are saved here, so they can be restored after the list is drawn.
    Device_GetOffset(device, &ox, &oy);
    Device_GetClipRect(device, &cx, &cy, &cw, &ch);
    const CanvasRect visible = SpriteRect_Intersect(onScreen, CanvasRect{cx, cy, cw, ch});
    // When the list lies outside the clip, nothing is drawn and the device is left unchanged.
    if (SpriteRect_IsEmpty(visible)) return;
    // With the offset at the box's origin, the list draws at its own relative rectangle, clipped
    // to the part that is visible.
    Device_SetOffset(device, sx, sy);
    canvas->SetClip(visible.x, visible.y, visible.w, visible.h);
    DrawThroughProtocol(m_list, canvas);
    // Both are restored so the device is left as it was found.
    Device_SetOffset(device, ox, oy);
    canvas->SetClip(cx, cy, cw, ch);
}
