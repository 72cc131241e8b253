// The tree: construction, copy and destruction, attributes, the layout of
// the top-level items, the selection, and dragging the content around.
#include "sprites_ext/tree/sprite_tree.h"

#include "engine/page/page_loader.h"
#include "graphics/core/engine_state.h"
#include "graphics/pixmap/pixmap.h"
#include "platform/base/mem.h"
#include "platform/containers/array.h"
#include "platform/text/str.h"
#include "sprites/image/sprite_image.h"
#include "sprites/services/sprite_scale.h"
#include "sprites_ext/tree/sprite_tree_item.h"

namespace {

int64_t Add(int64_t a, int64_t b) {
    return Sprite_Saturate(SpriteWide(a) + b);
}

int64_t Sub(int64_t a, int64_t b) {
    return Sprite_Saturate(SpriteWide(a) - b);
}

SpriteWide Abs(SpriteWide v) {
    return v < 0 ? -v : v;
}

int16_t Clamp16(SpriteWide v) {
    if (v > INT16_MAX) return INT16_MAX;
    if (v < INT16_MIN) return INT16_MIN;
    return static_cast<int16_t>(v);
}

// A page value in pixels: value x scale + 0.5, truncated.
int16_t Scaled(int16_t value) {
    // Example: a value of 10 at scale 1.5 gives 15 + 0.5 = 15.5, truncated to 15, and a value of 3
    // gives 4.5 + 0.5 = 5. Results beyond the 16-bit range stop at INT16_MAX or INT16_MIN.
    const double pixels = static_cast<double>(value) * Sprite_GetScale() + 0.5;
    return Clamp16(Sprite_Truncate(pixels));
}

// One axis of the scroll offset kept inside the content.
void LimitAxis(int64_t* offset, int64_t size, int64_t content) {
    // Offsets run from 0 down to size - content. Content no larger than the box is never scrolled.
    // Otherwise an offset that would leave empty room after the content is pulled back. Example:
    // size 100, content 300, offset -250 gives -250 + 300 = 50 < 100, so the offset becomes -200.
    // Positive offsets are left as they are here.
    if (size >= content)
        *offset = 0;
    else if (SpriteWide(*offset) + content < size)
        *offset = Sub(size, content);
}

// WalkSprites callback: answers 1 for every element it is handed, whether or not the element was
// added. Only tree items whose selected bit is set go into the CPtrArray passed as user.
int CollectSelected(CBaseSprite* element, void* user) {
    CSpriteTreeItem* item = CSpriteTreeItem::AsTreeItem(element);
    if (item && item->IsSelected()) static_cast<CPtrArray*>(user)->Add(item);
    return 1;
}

}  // namespace

SPRITE_CLASS_DEFINE(CSpriteTree, CBaseSprite, "tree")

const SpritePropertyEntry CSpriteTree::kPropertyTable[] = {
    {"direction", kSpriteKindText, SpriteAccessor(&CSpriteTree::SetProperty_Direction), 0},
    {"offset", kSpriteKindPointRaw, SpriteAccessor(&CSpriteTree::SetProperty_Offset), 0},
    {"h-leading", kSpriteKindText, SpriteAccessor(&CSpriteTree::SetProperty_HLead), 0},
    {"v-leading", kSpriteKindText, SpriteAccessor(&CSpriteTree::SetProperty_VLead), 0},
    {"leading-width", kSpriteKindInt, SpriteAccessor(&CSpriteTree::SetProperty_LeadingWidth), 0},
    {"multisel", kSpriteKindBool, SpriteAccessor(&CSpriteTree::SetProperty_MultiSel), 0},
    {"OnMoveTree", kSpriteKindText, SpriteAccessor(&CSpriteTree::SetProperty_OnMoveTree), 0},
    {nullptr, 0, SpritePropertyAccessor(), 0},
};

// ---- Construction ----

CSpriteTree::CSpriteTree(CEngineState* engine) : CBaseSprite(engine) {
    m_flags = kSpriteFlagVisible | kSpriteFlagEnable | kSpriteFlagFrame;
}

CSpriteTree::CSpriteTree(const CSpriteTree& source)
    : CBaseSprite(source),
      m_gapX(source.m_gapX),
      m_gapY(source.m_gapY),
      m_scaledGapX(source.m_scaledGapX),
      m_scaledGapY(source.m_scaledGapY),
      m_lineWidth(source.m_lineWidth),
      m_scaledLineWidth(source.m_scaledLineWidth),
      m_direction(source.m_direction),
      m_multiSelect(source.m_multiSelect) {
    // The copy starts unpressed even when the source was mid-press. The path strings are
    // duplicated so each tree frees its own. The loaded line pictures are not copied here.
    m_flags &= ~kTreePressed;
    for (int i = 0; i < 2; ++i)
        m_linePaths[i] = source.m_linePaths[i] ? WStr_Dup(source.m_linePaths[i]) : nullptr;
}

CSpriteTree::~CSpriteTree() {
    for (int i = 0; i < 2; ++i) {
        delete m_lineImages[i];
        m_lineImages[i] = nullptr;
        Mem_Free(m_linePaths[i]);
        m_linePaths[i] = nullptr;
    }
    // The selected item is not owned by the tree: the pointer is only dropped, never deleted.
    m_selected = nullptr;
}

CSpriteTree* CSpriteTree::AsTree(CBaseSprite* element) {
    if (!element) return nullptr;
    // The class chain is walked from the element upward, so subclasses of the tree also match.
    // Null or any other class gives null.
    for (const SpriteClassNode* node = element->GetClassInfo(); node; node = node->parent) {
        if (node == &kClassNode) return static_cast<CSpriteTree*>(element);
    }
    return nullptr;
}

int CSpriteTree::GetHandlerCount() {
    return kTreeHandlerCount;
}

// ---- Attributes ----

int CSpriteTree::SetProperty_Direction(const char* text, int apply) {
    if (!text) return 0;
    // Only these three exact, case-sensitive words are taken. Any other text is refused with 0 and
    // leaves the direction unchanged.
    if (Str_Cmp(text, "normal") == 0)
        m_direction = kTreeNormal;
    else if (Str_Cmp(text, "horizontal") == 0)
        m_direction = kTreeHorizontal;
    else if (Str_Cmp(text, "vertical") == 0)
        m_direction = kTreeVertical;
    else
        return 0;
    if (apply) Invalidate(nullptr);
    return 1;
}

int CSpriteTree::SetProperty_Offset(const int64_t* values, int apply) {
    if (!values) return 0;
    m_gapX = Clamp16(values[0]);
    m_gapY = Clamp16(values[1]);
    // Pixels again at the next layout.
    m_scaledGapX = 0;
    m_scaledGapY = 0;
    if (apply) Invalidate(nullptr);
    return 1;
}

int CSpriteTree::SetLinePicture(int slot, const char* text, int apply) {
    // When the text does not resolve to a path, nothing changes and the call still answers 1.
    WChar* path = CSpriteImage::ResolveImagePath(m_linePaths[slot], text, this, 1, 0);
    if (path) {
        // The pixmap is made on first use and reused after that.
        if (!m_lineImages[slot]) m_lineImages[slot] = new CPixmap(m_engine);
        // Refused whole when the picture's record cannot be made.
        if (!m_lineImages[slot]) {
            Mem_Free(path);
            return 0;
        }
        // The old path is freed only once the new one is certain to be kept. The old picture is
        // unloaded before the new path is loaded.
        Mem_Free(m_linePaths[slot]);
        m_linePaths[slot] = path;
        m_lineImages[slot]->Unload();
        m_lineImages[slot]->Load(path, 0, 0, 0);
    }
    if (apply) Invalidate(nullptr);
    return 1;
}

int CSpriteTree::SetProperty_HLead(const char* text, int apply) {
    return SetLinePicture(kTreeLineH, text, apply);
}

int CSpriteTree::SetProperty_VLead(const char* text, int apply) {
    return SetLinePicture(kTreeLineV, text, apply);
}

int CSpriteTree::SetProperty_LeadingWidth(int64_t value, int) {
    // Takes effect at the next Layout, which scales it. Nothing is redrawn here.
    m_lineWidth = Clamp16(value);
    return 1;
}

int CSpriteTree::SetProperty_MultiSel(int64_t value, int) {
    m_multiSelect = value ? 1 : 0;
    return 1;
}

int CSpriteTree::SetProperty_OnMoveTree(const char* text, int) {
    return SetHandlerName(kTreeHandlerOnMoveTree, text);
}

// ---- Layout ----

void CSpriteTree::LimitScroll() {
    LimitAxis(&m_scrollX, m_rect.w, m_contentW);
    LimitAxis(&m_scrollY, m_rect.h, m_contentH);
}

int CSpriteTree::Layout(int64_t, _tagDISPPARAMS*) {
    m_scaledGapX = Scaled(m_gapX);
    m_scaledGapY = Scaled(m_gapY);
    m_scaledLineWidth = Scaled(m_lineWidth);
    // With kTreeVertical the items go side by side along x, gapped by the scaled x gap. Every
    // other direction stacks them along y. The cross extent is the largest item on the other axis.
    const bool row = m_direction == kTreeVertical;
    int64_t running = 0, cross = 0;
    for (CBaseSprite* child = m_firstChild; child; child = child->m_nextSibling) {
        CSpriteTreeItem* item = CSpriteTreeItem::AsTreeItem(child);
        if (!item) continue;
        item->Layout(0, nullptr);
        if (row) {
            item->m_rect.x = running;
            item->m_rect.y = 0;
            // The running total includes a trailing gap. Example: two items of height 20 and 30
            // with a gap of 5 sit at y = 0 and y = 25, and the content height comes to 60.
            running = Add(Add(running, item->m_rect.w), m_scaledGapX);
            if (item->m_rect.h > cross) cross = item->m_rect.h;
        } else {
            item->m_rect.x = 0;
            item->m_rect.y = running;
            running = Add(Add(running, item->m_rect.h), m_scaledGapY);
            if (item->m_rect.w > cross) cross = item->m_rect.w;
        }
    }
    m_contentW = row ? running : cross;
    m_contentH = row ? cross : running;
    LimitScroll();
    Invalidate(nullptr);
    return 1;
}

int CSpriteTree::BuildChildrenFinished() {
    CEngineState* engine = m_engine;
    const int built = CBaseSprite::BuildChildrenFinished();
    // The base call may run handlers that delete the tree. Layout only runs while the tree is
    // still live.
    if (engine && !engine->IsLiveSprite(this)) return built;
    Layout(0, nullptr);
    return built;
}

void CSpriteTree::OnScaleChanged(int flag) {
    CBaseSprite::OnScaleChanged(flag);
    // Recomputes the scaled gaps and line width for the new scale.
    Layout(0, nullptr);
}

void CSpriteTree::ChildToParent(int64_t* x, int64_t* y, CBaseSprite* child) {
    CBaseSprite::ChildToParent(x, y, child);
    // Adds the scroll offset back, the inverse of the subtraction the pointer handlers apply
    // before passing coordinates to children.
    if (x) *x = Add(*x, m_scrollX);
    if (y) *y = Add(*y, m_scrollY);
}

// ---- Selection ----

void CSpriteTree::SelectItem(CSpriteTreeItem* item, int select) {
    // Items of other trees, and items already in the asked state, are ignored.
    if (!item || item->Tree() != this) return;
    const bool on = select != 0;
    if (item->IsSelected() == on) return;
    item->SetSelectedBit(on);
    CEngineState* engine = m_engine;
    if (m_multiSelect) {
        // In multi-select only selecting calls the handler, and the single cached item is not
        // kept.
        if (on) item->CallHandlerSprite(kTreeItemHandlerOnSelect, 0);
    } else if (on) {
        CSpriteTreeItem* previous = GetSelectedItem();
        // The previous item is cleared quietly, without a handler, before the new item's handler
        // runs.
        if (previous && previous != item) {
            previous->SetSelectedBit(false);
            previous->UpdateStateChildren();
        }
        m_selected = item;
        item->CallHandlerSprite(kTreeItemHandlerOnSelect, 0);
    } else if (m_selected == item) {
        m_selected = nullptr;
    }
    // A selection handler may delete the tree or the item. In that case nothing more is touched.
    if (engine && (!engine->IsLiveSprite(this) || !engine->IsLiveSprite(item))) return;
    item->UpdateStateChildren();
    Invalidate(nullptr);
}

CSpriteTreeItem* CSpriteTree::GetSelectedItem() {
    CSpriteTreeItem* item = m_selected;
    if (!item) return nullptr;
    // The cached pointer is dropped once its item is no longer live or has lost its selected bit.
    if ((m_engine && !m_engine->IsLiveSprite(item)) || !item->IsSelected()) {
        m_selected = nullptr;
        return nullptr;
    }
    return item;
}

void CSpriteTree::GetSelectedItems(CPtrArray* list) {
    if (!list) return;
    list->Clear();
    // Walks the children rather than trusting the cached item, so every selected item is found in
    // multi-select as well.
    WalkSprites(this, CollectSelected, list, 1);
}

void CSpriteTree::ForgetItem(const CSpriteTreeItem* item) {
    // Keeps GetSelectedItem from handing back this item.
    if (m_selected == item) m_selected = nullptr;
}

// ---- Motion ----

void CSpriteTree::ScrollBy(int64_t dx, int64_t dy, int64_t* appliedX, int64_t* appliedY) {
    const int64_t oldX = m_scrollX, oldY = m_scrollY;
    m_scrollX = Add(m_scrollX, dx);
    m_scrollY = Add(m_scrollY, dy);
    // LimitScroll only pulls offsets back from past the end, so positive offsets are pinned to 0
    // afterwards. Example: content 300, box 100, offset -190 and dy = -30 give -220, which is
    // limited to -200, so the applied dy is -10.
    LimitScroll();
    if (m_scrollX > 0) m_scrollX = 0;
    if (m_scrollY > 0) m_scrollY = 0;
    int64_t ax = Sub(m_scrollX, oldX), ay = Sub(m_scrollY, oldY);
    if (ax != 0 || ay != 0) {
        CEngineState* engine = m_engine;
        CallHandlerIntInt(kTreeHandlerOnMoveTree, ax, ay, 0);
        // A handler that deleted the tree makes both applied amounts 0.
        if (engine && !engine->IsLiveSprite(this)) {
            ax = ay = 0;
        } else {
            // The handler may have moved the tree itself.
            ax = Sub(m_scrollX, oldX);
            ay = Sub(m_scrollY, oldY);
            Invalidate(nullptr);
        }
    }
    if (appliedX) *appliedX = ax;
    if (appliedY) *appliedY = ay;
}

// ---- Pointer ----

int CSpriteTree::OnMouseDown(int64_t x, int64_t y) {
    m_dragMode = 0;
    m_dragDistanceX = 0;
    m_dragDistanceY = 0;
    m_lastTouchX = x;
    m_lastTouchY = y;
    m_flags |= kTreePressed;
    bool took = false;
    CEngineState* engine = m_engine;
    // With no child holding the capture, the tree takes focus and capture itself. Either call may
    // run handlers that delete it.
    if (!m_capturedChild) {
        SetFocus(this);
        SetCapture(this);
        took = true;
        if (engine && !engine->IsLiveSprite(this)) return 1;
    }
    // Children get the point in content coordinates, with the scroll offset taken out.
    const int taken = CBaseSprite::OnMouseDown(Sub(x, m_scrollX), Sub(y, m_scrollY));
    return took || taken ? 1 : 0;
}

int CSpriteTree::OnMouseMove(int64_t x, int64_t y) {
    CEngineState* engine = m_engine;
    // Until a drag begins, children see the move first. A child that takes it stops the tree from
    // scrolling.
    if (m_dragMode == 0) {
        const int taken = CBaseSprite::OnMouseMove(Sub(x, m_scrollX), Sub(y, m_scrollY));
        if (engine && !engine->IsLiveSprite(this)) return 1;
        if (taken) return 1;
    }
    if (!IsPressed()) return 0;
    const int64_t dx = Sub(x, m_lastTouchX);
    const int64_t dy = Sub(y, m_lastTouchY);
    if (dx == 0 && dy == 0) return 0;
    m_lastTouchX = x;
    m_lastTouchY = y;
    if (m_dragMode == 0) {
        m_dragDistanceX = Clamp16(SpriteWide(m_dragDistanceX) + dx);
        m_dragDistanceY = Clamp16(SpriteWide(m_dragDistanceY) + dy);
        const int64_t slopX = GetTouchSlopX(), slopY = GetTouchSlopY();
        // The drag waits while the accumulated distance is within the slop on both axes and each
        // step is under half of it. Example: with an x slop of 10, steps of 4 start the drag on
        // the third step (distance 12), while a single step of 5 starts it at once.
        if (Abs(m_dragDistanceX) <= slopX && Abs(m_dragDistanceY) <= slopY && Abs(dx) < slopX / 2 &&
            Abs(dy) < slopY / 2)
            return 0;
        SetFocus(this);
        if (engine && !engine->IsLiveSprite(this)) return 1;
        SetCapture(this);
        if (engine && !engine->IsLiveSprite(this)) return 1;
        // From here on, moves no longer reach the children until the press ends.
        m_dragMode = 1;
    }
    int64_t ax = 0, ay = 0;
    ScrollBy(dx, dy, &ax, &ay);
    // A move the tree cannot follow along its main axis is left to an
    // enclosing scroller.
    return Abs(dy) >= Abs(dx) ? (ay != 0 ? 1 : 0) : (ax != 0 ? 1 : 0);
}

int CSpriteTree::OnMouseUp(int64_t x, int64_t y) {
    CEngineState* engine = m_engine;
    // Children are told of the release first, and their handlers may delete the tree.
    CBaseSprite::OnMouseUp(Sub(x, m_scrollX), Sub(y, m_scrollY));
    if (engine && !engine->IsLiveSprite(this)) return 1;
    // The drag mode is reset even when the tree was not pressed.
    m_dragMode = 0;
    if (!IsPressed()) return 0;
    m_flags &= ~kTreePressed;
    // The capture is released only when the tree holds the latest capture.
    if (IsTailCapture(this)) ReleaseCapture(this);
    return 1;
}

void CSpriteTree::OnCaptureLost(CBaseSprite*) {
    m_flags &= ~kTreePressed;
}
