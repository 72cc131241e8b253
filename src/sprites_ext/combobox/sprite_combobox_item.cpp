// The combo box's row: its state references, its own picture and label,
// its drawing and the tap that chooses it.
#include "sprites_ext/combobox/sprite_combobox_item.h"

#include "graphics/core/engine_state.h"
#include "platform/base/mem.h"
#include "platform/text/str.h"
#include "sprites/base/sprite_property_list.h"
#include "sprites/image/sprite_image.h"
#include "sprites/label/sprite_label.h"
#include "sprites_ext/combobox/sprite_combobox.h"
#include "sprites_ext/listview/sprite_list_view.h"

namespace {

// A reference starting with this prefix names a child by the rest of its text.
constexpr char kNodePrefix[] = "node:";
constexpr int64_t kNodePrefixLength = sizeof(kNodePrefix) - 1;

// The child a reference names, or null when it is a list of settings.
const char* ChildName(const char* ref) {
    // "node:icon" and "icon" both give "icon", while "x:1" gives null because it is a settings
    // list.
    if (Str_NCmp(ref, kNodePrefix, kNodePrefixLength) == 0) return ref + kNodePrefixLength;
    return Str_Chr(ref, ':') ? nullptr : ref;
}

// The owned element's copy for the row's copy, its parent link the row.
template <class T>
T* CopyOwned(const T* source, CBaseSprite* owner) {
    if (!source) return nullptr;
    // Clone is reached through const_cast. The copy's parent link then names the new row, not the
    // source row.
    auto* copy = static_cast<T*>(const_cast<T*>(source)->Clone());
    if (copy) copy->SetParent(owner);
    return copy;
}

// Fits an owned element to the row without a repaint of its own.
void Fit(CBaseSprite* element, int64_t w, int64_t h) {
    // SetRect is called only when the rectangle differs, so drawing an element that already fits
    // changes nothing.
    if (element->m_rect == CanvasRect{0, 0, w, h}) return;
    element->SetRect(0, 0, w, h);
}

}  // namespace

SPRITE_CLASS_DEFINE(CSpriteComboBoxItem, CSpriteListItem, "combobox-item")

const SpritePropertyEntry CSpriteComboBoxItem::kPropertyTable[] = {
    {"normal", kSpriteKindText, SpriteAccessor(&CSpriteComboBoxItem::SetProperty_Normal), 0},
    {"sel", kSpriteKindText, SpriteAccessor(&CSpriteComboBoxItem::SetProperty_Sel), 0},
    {"disp", kSpriteKindText, SpriteAccessor(&CSpriteComboBoxItem::SetProperty_Disp), 0},
    {"src", kSpriteKindText, SpriteAccessor(&CSpriteComboBoxItem::SetProperty_Src), 0},
    {"style", kSpriteKindText, SpriteAccessor(&CSpriteComboBoxItem::SetProperty_Style), 0},
    {"text", kSpriteKindText, SpriteAccessor(&CSpriteComboBoxItem::SetProperty_Text), 0},
    {"h-align", kSpriteKindText, SpriteAccessor(&CSpriteComboBoxItem::SetProperty_HAlign), 0},
    {"v-align", kSpriteKindText, SpriteAccessor(&CSpriteComboBoxItem::SetProperty_VAlign), 0},
    {"color", kSpriteKindText, SpriteAccessor(&CSpriteComboBoxItem::SetProperty_Color), 0},
    {nullptr, 0, SpritePropertyAccessor(), 0},
};

// ---- Construction ----

CSpriteComboBoxItem::CSpriteComboBoxItem(CEngineState* engine) : CSpriteListItem(engine) {
    // These flags replace whatever the list item constructor set.
    m_flags = kSpriteFlagVisible | kSpriteFlagEnable | kSpriteFlagFrame;
}

CSpriteComboBoxItem::CSpriteComboBoxItem(const CSpriteComboBoxItem& source)
    : CSpriteListItem(source) {
    // Each reference text is duplicated, and the image and label are cloned, so the copy frees
    // only what it owns.
    for (int i = 0; i < kComboRefCount; ++i)
        m_refs[i] = source.m_refs[i] ? Str_Dup(source.m_refs[i]) : nullptr;
    m_image = CopyOwned(source.m_image, this);
    m_label = CopyOwned(source.m_label, this);
}

CSpriteComboBoxItem::~CSpriteComboBoxItem() {
    for (char*& ref : m_refs) {
        Mem_Free(ref);
        ref = nullptr;
    }
    // While the engine stops it deletes every element itself.
    const bool stopping = m_engine && m_engine->m_stopping;
    // The reference texts are always freed, but the owned elements are left to the engine while it
    // stops.
    if (!stopping) {
        delete m_image;
        delete m_label;
    }
    m_image = nullptr;
    m_label = nullptr;
}

CSpriteComboBoxItem* CSpriteComboBoxItem::AsComboBoxItem(CBaseSprite* element) {
    if (!element) return nullptr;
    // The walk goes up the class chain, so classes derived from the row also match.
    for (const SpriteClassNode* node = element->GetClassInfo(); node; node = node->parent) {
        if (node == &kClassNode) return static_cast<CSpriteComboBoxItem*>(element);
    }
    return nullptr;
}

CSpriteComboBox* CSpriteComboBoxItem::Owner() const {
    // A row taken out of its box, or a box that went, chooses nothing.
    CSpriteComboBox* owner = m_owner;
    // Null is returned for a deleted box. A row whose parent is not the box's list also gives
    // null, for example a row that is still the box's child before BuildChildrenFinished moves it.
    if (!owner || (m_engine && !m_engine->IsLiveSprite(owner))) return nullptr;
    if (!m_parent || owner->GetList() != m_parent) return nullptr;
    return owner;
}

// ---- Attributes ----

int CSpriteComboBoxItem::SetRef(int slot, const char* text) {
    // The copy is made before the old text is freed, so a failed copy keeps the old reference.
    char* copy = text ? Str_Dup(text) : nullptr;
    if (text && !copy) return 0;
    Mem_Free(m_refs[slot]);
    m_refs[slot] = copy;
    return 1;
}

int CSpriteComboBoxItem::SetProperty_Normal(const char* text, int) {
    return SetRef(kComboRefNormal, text);
}

int CSpriteComboBoxItem::SetProperty_Sel(const char* text, int) {
    return SetRef(kComboRefSel, text);
}

int CSpriteComboBoxItem::SetProperty_Disp(const char* text, int) {
    return SetRef(kComboRefDisp, text);
}

CSpriteImage* CSpriteComboBoxItem::Image() {
    // The first src or style property creates the image, with only a parent link to the row.
    if (!m_image) {
        m_image = static_cast<CSpriteImage*>(CSpriteImage::Create(m_engine));
        if (m_image) m_image->SetParent(this);
    }
    return m_image;
}

CSpriteLabel* CSpriteComboBoxItem::Label() {
    if (!m_label) {
        m_label = static_cast<CSpriteLabel*>(CSpriteLabel::Create(m_engine));
        if (m_label) m_label->SetParent(this);
    }
    return m_label;
}

int CSpriteComboBoxItem::ForwardToImage(const char* name, const char* text, int apply) {
    CSpriteImage* image = Image();
    // A null text sets nothing and returns 0, even though the element has already been created.
    return image && text ? image->SetProperty(name, text, apply) : 0;
}

int CSpriteComboBoxItem::ForwardToLabel(const char* name, const char* text, int apply) {
    CSpriteLabel* label = Label();
    return label && text ? label->SetProperty(name, text, apply) : 0;
}

int CSpriteComboBoxItem::SetProperty_Src(const char* text, int apply) {
    return ForwardToImage("src", text, apply);
}

int CSpriteComboBoxItem::SetProperty_Style(const char* text, int apply) {
    return ForwardToImage("style", text, apply);
}

int CSpriteComboBoxItem::SetProperty_Text(const char* text, int apply) {
    return ForwardToLabel("text", text, apply);
}

int CSpriteComboBoxItem::SetProperty_HAlign(const char* text, int apply) {
    return ForwardToLabel("h-align", text, apply);
}

int CSpriteComboBoxItem::SetProperty_VAlign(const char* text, int apply) {
    return ForwardToLabel("v-align", text, apply);
}

int CSpriteComboBoxItem::SetProperty_Color(const char* text, int apply) {
    return ForwardToLabel("color", text, apply);
}

// ---- States ----

void CSpriteComboBoxItem::SetItemState(int state) {
    // An unchanged state does nothing, and causes no repaint either.
    if (state == m_itemState) return;
    // The state is the row's own even when no reference shows it: the
    // combo box finds its chosen row by it.
    m_itemState = state;
    // A missing sel or disp reference falls back to normal, so a selected row with no "sel" shows
    // its "normal" children.
    int active = kComboRefNormal;
    if (state == kComboItemSelected && m_refs[kComboRefSel])
        active = kComboRefSel;
    else if (state == kComboItemShown && m_refs[kComboRefDisp])
        active = kComboRefDisp;
    bool any = false;
    MemPtr<char> settings;
    // Named children of the active reference are shown and enabled, and those of every other
    // reference are hidden and disabled. A name with no matching child is skipped.
    for (int i = 0; i < kComboRefCount; ++i) {
        const char* ref = m_refs[i];
        if (!ref) continue;
        any = true;
        const char* name = ChildName(ref);
        if (!name) {
            // A list of settings is applied when its state is entered and
            // never undone by itself.
            if (i == active) settings.reset(Str_Dup(ref));
            continue;
        }
        CBaseSprite* child = FindChildByName(name, nullptr, 0);
        if (!child) continue;
        const int64_t on = i == active ? 1 : 0;
        child->SetVisible(on, 1);
        child->SetEnable(on);
    }
    // A row with no references never repaints here.
    if (!any) return;
    // The settings are applied after the children are shown or hidden.
    if (settings) Sprite_ApplyPropertyList(this, settings.get());
    Invalidate(nullptr);
}

int CSpriteComboBoxItem::FilterInvalidate(CanvasRect*, CBaseSprite*) {
    // OnDraw on the box sets this to 0 while it draws the row, and FilterInvalidate returns it.
    return m_redrawAllowed;
}

// ---- Build and drawing ----

int CSpriteComboBoxItem::BuildChildrenFinished() {
    // Runs once the children exist, so the normal reference's children can be found, shown, and
    // the others hidden.
    SetItemState(kComboItemNormal);
    return CSpriteListItem::BuildChildrenFinished();
}

int CSpriteComboBoxItem::OnDraw(CCanvas* canvas) {
    // The image is fitted and drawn first and the label on top of it; the list item then draws its
    // own part.
    if (m_image) {
        Fit(m_image, m_rect.w, m_rect.h);
        m_image->OnDraw(canvas);
    }
    if (m_label) {
        Fit(m_label, m_rect.w, m_rect.h);
        m_label->OnDraw(canvas);
    }
    return CSpriteListItem::OnDraw(canvas);
}

// ---- Pointer ----

int CSpriteComboBoxItem::OnMouseDown(int64_t, int64_t) {
    // Liveness is checked after focus and after capture, since each may run code that deletes the
    // row. The press is still consumed.
    CEngineState* engine = m_engine;
    SetFocus(this);
    if (engine && !engine->IsLiveSprite(this)) return 1;
    SetCapture(this);
    if (engine && !engine->IsLiveSprite(this)) return 1;
    // The pressed row shows as selected.
    if (CSpriteComboBox* owner = Owner()) owner->SetCurItem(owner->GetItemIndex(this));
    return 1;
}

int CSpriteComboBoxItem::OnMouseUp(int64_t x, int64_t y) {
    // Only a release of the row's own capture counts.
    if (!IsTailCapture(this)) return 0;
    CEngineState* engine = m_engine;
    ReleaseCapture(this);
    if (engine && !engine->IsLiveSprite(this)) return 0;
    // Coordinates are relative to the row. For a 200 by 40 row, a release at (210,10) chooses
    // nothing.
    if (x < 0 || y < 0 || x >= m_rect.w || y >= m_rect.h) return 0;
    CSpriteComboBox* owner = Owner();
    if (!owner) return 0;
    owner->ChooseItem(this);
    return 1;
}

int CSpriteComboBoxItem::OnMouseMove(int64_t, int64_t) {
    // Moves are not consumed, so the capture chain passes them on.
    return 0;
}
