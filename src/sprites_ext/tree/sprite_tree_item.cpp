// The tree item: attributes, head geometry, the layout of its child items
// in the tree's direction, its state children, selection and taps.
#include "sprites_ext/tree/sprite_tree_item.h"

#include <vector>

#include "graphics/core/engine_state.h"
#include "platform/base/mem.h"
#include "platform/text/str.h"
#include "sprites/services/sprite_scale.h"
#include "sprites/services/sprite_script.h"
#include "sprites_ext/tree/sprite_tree.h"

namespace {

constexpr char kNodePrefix[] = "node:";
constexpr int64_t kNodePrefixLength = sizeof(kNodePrefix) - 1;

// Sums are formed in SpriteWide and saturated back, so adding an offset to a position near the
// int64 limits clamps instead of wrapping.
int64_t Add(int64_t a, int64_t b) {
    return Sprite_Saturate(SpriteWide(a) + b);
}

int64_t Sub(int64_t a, int64_t b) {
    return Sprite_Saturate(SpriteWide(a) - b);
}

// Halves are arithmetic shifts: toward negative infinity.
int64_t Half(SpriteWide v) {
    return Sprite_Saturate(v >> 1);
}

void SetFlag(uint32_t* flags, uint32_t bit, bool on) {
    if (on)
        *flags |= bit;
    else
        *flags &= ~bit;
}

// Shows and enables a child only while on.
void ShowChild(CBaseSprite* item, const char* ref, bool on) {
    // A null reference does nothing, and so does a name with no matching child. A leading "node:"
    // is stripped, so "node:icon" and "icon" find the same child.
    if (!ref) return;
    const char* name =
        Str_NCmp(ref, kNodePrefix, kNodePrefixLength) == 0 ? ref + kNodePrefixLength : ref;
    CBaseSprite* child = item->FindChildByName(name, nullptr, 0);
    if (!child) return;
    // Visibility and enable move together, so a hidden state child also stops taking input.
    child->SetVisible(on ? 1 : 0, 1);
    child->SetEnable(on ? 1 : 0);
}

}  // namespace

SPRITE_CLASS_DEFINE(CSpriteTreeItem, CBaseSprite, "treeitem")

const SpritePropertyEntry CSpriteTreeItem::kPropertyTable[] = {
    {"normal", kSpriteKindText, SpriteAccessor(&CSpriteTreeItem::SetProperty_Normal), 0},
    {"sel", kSpriteKindText, SpriteAccessor(&CSpriteTreeItem::SetProperty_Sel), 0},
    {"disabled", kSpriteKindText, SpriteAccessor(&CSpriteTreeItem::SetProperty_Disabled), 0},
    {"open", kSpriteKindText, SpriteAccessor(&CSpriteTreeItem::SetProperty_Open), 0},
    {"close", kSpriteKindText, SpriteAccessor(&CSpriteTreeItem::SetProperty_Close), 0},
    {"expand", kSpriteKindBool, SpriteAccessor(&CSpriteTreeItem::SetProperty_Expand), 0},
    {"expand", kSpriteKindInt, SpriteAccessor(&CSpriteTreeItem::GetProperty_Expand), 1},
    {"autoselect", kSpriteKindBool, SpriteAccessor(&CSpriteTreeItem::SetProperty_AutoSelect), 0},
    {"OnExpand", kSpriteKindText, SpriteAccessor(&CSpriteTreeItem::SetProperty_OnExpand), 0},
    {"OnSelect", kSpriteKindText, SpriteAccessor(&CSpriteTreeItem::SetProperty_OnSelect), 0},
    {nullptr, 0, SpritePropertyAccessor(), 0},
};

// ---- Construction ----

CSpriteTreeItem::CSpriteTreeItem(CEngineState* engine) : CBaseSprite(engine) {
    m_flags = kSpriteFlagVisible | kSpriteFlagEnable | kSpriteFlagFrame;
}

CSpriteTreeItem::CSpriteTreeItem(const CSpriteTreeItem& source)
    : CBaseSprite(source),
      m_headW(source.m_headW),
      m_headH(source.m_headH),
      m_offsetX(source.m_offsetX),
      m_offsetY(source.m_offsetY) {
    // The copy holds no capture, and only OnCaptureLost clears this bit, so a pressed bit copied
    // from the source would stay set.
    m_flags &= ~kTreeItemPressed;
    for (int i = 0; i < kTreeRefCount; ++i)
        m_refs[i] = source.m_refs[i] ? Str_Dup(source.m_refs[i]) : nullptr;
}

CSpriteTreeItem::~CSpriteTreeItem() {
    // The tree forgets a selection that goes. Only live ancestors are
    // asked: while a whole subtree is deleted (or the engine stops) the
    // ones above are going too.
    const bool stopping = m_engine && m_engine->m_stopping;
    for (CBaseSprite* p = m_parent; p && !stopping; p = p->m_parent) {
        // The walk stops at the first ancestor the engine no longer knows, without touching it.
        if (m_engine && !m_engine->IsLiveSprite(p)) break;
        if (CSpriteTree* tree = CSpriteTree::AsTree(p)) {
            // Only the nearest tree is told, the same one that Tree() finds.
            tree->ForgetItem(this);
            break;
        }
    }
    for (char*& ref : m_refs) {
        Mem_Free(ref);
        ref = nullptr;
    }
}

CSpriteTreeItem* CSpriteTreeItem::AsTreeItem(CBaseSprite* element) {
    if (!element) return nullptr;
    // The whole class chain is walked, so elements of classes derived from treeitem count as items
    // too.
    for (const SpriteClassNode* node = element->GetClassInfo(); node; node = node->parent) {
        if (node == &kClassNode) return static_cast<CSpriteTreeItem*>(element);
    }
    return nullptr;
}

bool CSpriteTreeItem::IsTreeItem(CBaseSprite* element) {
    return AsTreeItem(element) != nullptr;
}

int CSpriteTreeItem::GetHandlerCount() {
    return kTreeItemHandlerCount;
}

CSpriteTree* CSpriteTreeItem::Tree() const {
    for (CBaseSprite* p = m_parent; p; p = p->m_parent) {
        if (CSpriteTree* tree = CSpriteTree::AsTree(p)) return tree;
    }
    return nullptr;
}

void CSpriteTreeItem::SetSelectedBit(bool on) {
    SetFlag(&m_flags, kTreeItemSelected, on);
}

int CSpriteTreeItem::Select(int64_t select) {
    // Returns 1 whenever a tree exists, whether or not SelectItem changed anything.
    CSpriteTree* tree = Tree();
    if (!tree) return 0;
    tree->SelectItem(this, select ? 1 : 0);
    return 1;
}

// ---- Attributes ----

int CSpriteTreeItem::SetRef(int slot, const char* text) {
    // The new text is copied before the old one is freed, so a failed copy keeps the old reference
    // and returns 0. A null text clears the slot. The state children change only at the next
    // UpdateStateChildren.
    char* copy = text ? Str_Dup(text) : nullptr;
    if (text && !copy) return 0;
    Mem_Free(m_refs[slot]);
    m_refs[slot] = copy;
    return 1;
}

int CSpriteTreeItem::SetProperty_Normal(const char* text, int) {
    return SetRef(kTreeRefNormal, text);
}

int CSpriteTreeItem::SetProperty_Sel(const char* text, int) {
    return SetRef(kTreeRefSel, text);
}

int CSpriteTreeItem::SetProperty_Disabled(const char* text, int) {
    return SetRef(kTreeRefDisabled, text);
}

int CSpriteTreeItem::SetProperty_Open(const char* text, int) {
    return SetRef(kTreeRefOpen, text);
}

int CSpriteTreeItem::SetProperty_Close(const char* text, int) {
    return SetRef(kTreeRefClose, text);
}

int CSpriteTreeItem::SetProperty_Expand(int64_t value, int apply) {
    const bool on = value != 0;
    const bool changed = IsExpanded() != on;
    // The flag is set even when apply is 0. The state children and OnExpand follow only when apply
    // is set and the value changed.
    SetFlag(&m_flags, kTreeItemExpanded, on);
    if (!apply || !changed) return 1;
    // The engine is read before the update because handlers of state children may delete this
    // item, after which its fields cannot be read.
    CEngineState* engine = m_engine;
    UpdateStateChildren();
    if (engine && !engine->IsLiveSprite(this)) return 1;
    // OnExpand(item, expanded): the element travels whole with a truth value.
    const char* name = GetHandlerName(kTreeItemHandlerOnExpand);
    CScript* host = name ? GetScriptContext() : nullptr;
    const SpriteScriptOps& ops = SpriteScript_Ops();
    if (host && ops.callSpriteBool) ops.callSpriteBool(host, name, this, on);
    return 1;
}

int64_t CSpriteTreeItem::GetProperty_Expand(int) {
    return IsExpanded() ? 1 : 0;
}

int CSpriteTreeItem::SetProperty_AutoSelect(int64_t value, int) {
    SetFlag(&m_flags, kTreeItemAutoSelect, value != 0);
    return 1;
}

int CSpriteTreeItem::SetProperty_OnExpand(const char* text, int) {
    return SetHandlerName(kTreeItemHandlerOnExpand, text);
}

int CSpriteTreeItem::SetProperty_OnSelect(const char* text, int) {
    return SetHandlerName(kTreeItemHandlerOnSelect, text);
}

// ---- State children ----

void CSpriteTreeItem::UpdateStateChildren() {
    const bool enabled = (m_flags & kSpriteFlagEnable) != 0;
    // The sel child is shown for an enabled item that is pressed or selected and has a sel
    // reference. The disabled child is shown for a disabled item that has a disabled reference.
    // Otherwise the normal child is shown, and if no normal reference is set, no state child is
    // shown.
    int active = kTreeRefNormal;
    if (enabled && (IsPressed() || IsSelected()) && m_refs[kTreeRefSel])
        active = kTreeRefSel;
    else if (!enabled && m_refs[kTreeRefDisabled])
        active = kTreeRefDisabled;
    CEngineState* engine = m_engine;
    // Handlers of the children may replace the references: each is copied.
    for (int i = kTreeRefNormal; i <= kTreeRefClose; ++i) {
        // Open and close follow only the expanded bit, independent of the state chosen above. Of
        // normal, sel and disabled, only the active one is shown.
        if (!m_refs[i]) continue;
        MemPtr<char> ref(Str_Dup(m_refs[i]));
        if (!ref) continue;
        bool on;
        if (i == kTreeRefOpen)
            on = IsExpanded();
        else if (i == kTreeRefClose)
            on = !IsExpanded();
        else
            on = i == active;
        ShowChild(this, ref.get(), on);
        // If a child's handler deleted this item, the loop stops and Invalidate is skipped.
        if (engine && !engine->IsLiveSprite(this)) return;
    }
    Invalidate(nullptr);
}

int CSpriteTreeItem::OnSetEnable(int64_t value) {
    // When the base refuses the change, neither the flag nor the state children change.
    if (CBaseSprite::OnSetEnable(value) == 0) return 0;
    SetFlag(&m_flags, kSpriteFlagEnable, value != 0);
    UpdateStateChildren();
    return 1;
}

int CSpriteTreeItem::BuildChildrenFinished() {
    CEngineState* engine = m_engine;
    // The state children are set once the children exist and before the base finishes. A deletion
    // during that update skips the base.
    UpdateStateChildren();
    if (engine && !engine->IsLiveSprite(this)) return 1;
    return CBaseSprite::BuildChildrenFinished();
}

// ---- Geometry ----

void CSpriteTreeItem::SetRect(int64_t x, int64_t y, int64_t w, int64_t h) {
    m_rect = CanvasRect{x, y, w, h};
    // The given size becomes the head. The next Layout of an expanded item with child items grows
    // m_rect around it.
    m_headW = w;
    m_headH = h;
    m_offsetX = 0;
    m_offsetY = 0;
}

CanvasRect CSpriteTreeItem::GetBoundRect() {
    return m_rect;
}

void CSpriteTreeItem::ChildToParent(int64_t* x, int64_t* y, CBaseSprite*) {
    // The content offset is added before the position, which undoes the shift that the pointer
    // handlers subtract.
    if (x) *x = Add(Add(*x, m_offsetX), m_rect.x);
    if (y) *y = Add(Add(*y, m_offsetY), m_rect.y);
}

int CSpriteTreeItem::Layout(int64_t, _tagDISPPARAMS*) {
    CSpriteTree* tree = Tree();
    if (!tree) return 1;
    const int direction = tree->Direction();
    const int64_t gx = tree->m_scaledGapX, gy = tree->m_scaledGapY;
    const int64_t hw = m_headW, hh = m_headH;
    std::vector<CSpriteTreeItem*> items;
    // Only direct children that are tree items are laid out. Other children, such as state
    // children, keep their own rectangles.
    for (CBaseSprite* c = m_firstChild; c; c = c->m_nextSibling) {
        if (CSpriteTreeItem* item = AsTreeItem(c)) items.push_back(item);
    }
    // A collapsed item, or one without child items, is exactly its head.
    if (!IsExpanded() || items.empty()) {
        // The children keep their places and are clipped away.
        m_rect.w = hw;
        m_rect.h = hh;
        m_offsetX = 0;
        m_offsetY = 0;
        return 1;
    }
    SpriteWide sumW = 0, sumH = 0;
    int64_t maxW = 0, maxH = 0;
    for (CSpriteTreeItem* item : items) {
        // Children are laid out first, so their sizes are known here; the recursion runs
        // bottom-up.
        item->Layout(0, nullptr);
        sumW += item->m_rect.w;
        sumH += item->m_rect.h;
        if (item->m_rect.w > maxW) maxW = item->m_rect.w;
        if (item->m_rect.h > maxH) maxH = item->m_rect.h;
    }
    const SpriteWide n = static_cast<SpriteWide>(items.size());
    SpriteWide x = 0, y = 0;
    switch (direction) {
        case kTreeHorizontal: {
            // c is the height of the column of children. Example: head 40x20, gx 10, gy 4,
            // children 30x20 and 30x30 give c 54, size 80x54, offset 17 and a first child y of
            // -17. The second child is at y 7, so after the offset the head sits at 17–37, in the
            // middle of the 0–54 column.
            const SpriteWide c = sumH + (n - 1) * gy;
            m_rect.w = Sprite_Saturate(SpriteWide(hw) + gx + maxW);
            m_rect.h = Sprite_Saturate(c > hh ? c : SpriteWide(hh));
            m_offsetX = 0;
            m_offsetY = c > hh ? Half(c - hh) : 0;
            x = SpriteWide(hw) + gx;
            // When the column is shorter than the head, this is positive and centres the children
            // against the head, with no offset.
            y = Half(SpriteWide(hh) - c);
            for (CSpriteTreeItem* item : items) {
                item->m_rect.x = Sprite_Saturate(x);
                item->m_rect.y = Sprite_Saturate(y);
                y += SpriteWide(item->m_rect.h) + gy;
            }
            break;
        }
        case kTreeVertical: {
            // r is the width of the row of children, mirrored from the horizontal case on the
            // other axis.
            const SpriteWide r = sumW + (n - 1) * gx;
            m_rect.w = Sprite_Saturate(r > hw ? r : SpriteWide(hw));
            m_rect.h = Sprite_Saturate(SpriteWide(hh) + gy + maxH);
            m_offsetX = r > hw ? Half(r - hw) : 0;
            m_offsetY = 0;
            x = Half(SpriteWide(hw) - r);
            y = SpriteWide(hh) + gy;
            for (CSpriteTreeItem* item : items) {
                item->m_rect.x = Sprite_Saturate(x);
                item->m_rect.y = Sprite_Saturate(y);
                x += SpriteWide(item->m_rect.w) + gx;
            }
            break;
        }
        default: {
            // In the outline each child is indented by gx and preceded by one gy. Example: head
            // 40x20, gx 10, gy 5 and two 30x20 children give size 40x70, with the children at
            // (10,25) and (10,50).
            const SpriteWide w = SpriteWide(maxW) + gx;
            m_rect.w = Sprite_Saturate(w > hw ? w : SpriteWide(hw));
            m_rect.h = Sprite_Saturate(SpriteWide(hh) + sumH + n * gy);
            m_offsetX = 0;
            m_offsetY = 0;
            x = gx;
            y = SpriteWide(hh) + gy;
            for (CSpriteTreeItem* item : items) {
                item->m_rect.x = Sprite_Saturate(x);
                item->m_rect.y = Sprite_Saturate(y);
                y += SpriteWide(item->m_rect.h) + gy;
            }
            break;
        }
    }
    return 1;
}

// ---- Pointer ----

int CSpriteTreeItem::OnMouseDown(int64_t x, int64_t y) {
    // Pointer points move into content coordinates, so children and the head test share one frame.
    const int64_t px = Sub(x, m_offsetX), py = Sub(y, m_offsetY);
    CEngineState* engine = m_engine;
    // The engine was cached above because the base's handlers may delete this item.
    if (CBaseSprite::OnMouseDown(px, py)) return 1;
    if (engine && !engine->IsLiveSprite(this)) return 1;
    // A press starts a selection only on the head of an auto-select item, and only when no child
    // took the press.
    if (!IsAutoSelect() || px < 0 || py < 0 || px >= m_headW || py >= m_headH) return 0;
    SetFocus(this);
    if (engine && !engine->IsLiveSprite(this)) return 1;
    SetCapture(this);
    // While pressed, the sel child shows, if one is set.
    m_flags |= kTreeItemPressed;
    UpdateStateChildren();
    return 1;
}

int CSpriteTreeItem::OnMouseUp(int64_t x, int64_t y) {
    const int64_t px = Sub(x, m_offsetX), py = Sub(y, m_offsetY);
    CEngineState* engine = m_engine;
    if (CBaseSprite::OnMouseUp(px, py)) return 1;
    if (engine && !engine->IsLiveSprite(this)) return 1;
    // Only when IsTailCapture(this) holds does the release go on; otherwise it returns 0.
    if (!IsTailCapture(this)) return 0;
    ReleaseCapture(this);
    if (engine && !engine->IsLiveSprite(this)) return 1;
    if (!IsAutoSelect()) return 0;
    const SpriteWide sx = GetTouchSlopX(), sy = GetTouchSlopY();
    // The touch slop widens the head for a release. Example: with a 40x20 head and a slop of 8, px
    // from -8 to 47 counts.
    const bool inHead =
        px >= -sx && px < SpriteWide(m_headW) + sx && py >= -sy && py < SpriteWide(m_headH) + sy;
    if (!inHead) return 0;
    // A tap toggles selection: a selected item is deselected through the tree.
    if (CSpriteTree* tree = Tree()) tree->SelectItem(this, IsSelected() ? 0 : 1);
    return 1;
}

int CSpriteTreeItem::OnMouseMove(int64_t x, int64_t y) {
    return CBaseSprite::OnMouseMove(Sub(x, m_offsetX), Sub(y, m_offsetY));
}

int CSpriteTreeItem::OnMouseLongPress(int64_t x, int64_t y) {
    return CBaseSprite::OnMouseLongPress(Sub(x, m_offsetX), Sub(y, m_offsetY));
}

void CSpriteTreeItem::OnCaptureLost(CBaseSprite*) {
    // Losing capture ends the press, so the state children fall back to normal or selected.
    m_flags &= ~kTreeItemPressed;
    UpdateStateChildren();
}
