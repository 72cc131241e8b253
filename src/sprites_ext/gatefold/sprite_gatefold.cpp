// The gatefold: life cycle, attributes, the item row and its motion.
#include "sprites_ext/gatefold/sprite_gatefold.h"

#include "graphics/core/engine_state.h"
#include "platform/time/clock.h"
#include "sprites/services/sprite_scale.h"
#include "sprites_ext/attribute_values.h"
#include "sprites_ext/carousel/carousel_class.h"
#include "sprites_ext/carousel/carousel_drag.h"
#include "sprites_ext/gatefold/sprite_gatefold_item.h"

namespace {

int64_t Magnitude(int64_t v) {
    return v < 0 ? -v : v;
}

// |value| without overflowing on the most negative value.
uint64_t Absolute(int64_t value) {
    // The unsigned negation gives the size of the most negative value, which a signed negation
    // would overflow.
    return value < 0 ? uint64_t{0} - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
}

// Whole steps of d that bring value (> limit) down to limit or below.
int64_t StepsOver(int64_t value, int64_t limit, int64_t d) {
    // This is a ceiling division, so the result lands at or below the limit. It needs d > 0, which
    // ApplyOffset ensures with m_focusW >= 1.
    return static_cast<int64_t>((SpriteWide(value) - limit + d - 1) / d);
}

}  // namespace

CSpriteGatefold::CSpriteGatefold(CEngineState* engine) : CBaseSprite(engine) {
    m_flags = kSpriteFlagVisible | kSpriteFlagActive | kSpriteFlagEnable | kSpriteFlagFrame;
}

CSpriteGatefold::~CSpriteGatefold() {
    // While the engine is stopping, the items are only dropped from the list, not deleted. Items
    // that have since moved to another parent are never deleted here.
    const bool stopping = m_engine && m_engine->m_stopping;
    for (int64_t i = m_items.Count() - 1; i >= 0 && !stopping; --i) {
        CBaseSprite* item = m_items.Get(i);
        if (item && item->m_parent == this) delete item;
    }
    m_items.Clear();
    CarouselDrag_FreeBackground(&m_background);
}

// The focus area is centred across the width, and its bottom edge sits on the vertical middle. For
// example, w 400, h 300 and a focus of 120 by 80 give x 140 and y 70. Resetting the offset cancels
// any snap in progress.
void CSpriteGatefold::PlaceFocusArea() {
    m_offset = 0;
    const int64_t w = SpriteExt_Clamp(m_rect.w, -kMaxLength, kMaxLength);
    const int64_t h = SpriteExt_Clamp(m_rect.h, -kMaxLength, kMaxLength);
    m_focusX = (w - m_focusW) >> 1;
    m_focusY = (h >> 1) - m_focusH;
}

int CSpriteGatefold::Layout(int64_t, _tagDISPPARAMS*) {
    PlaceFocusArea();
    Invalidate(nullptr);
    return 1;
}

int CSpriteGatefold::PropertySettingFinished() {
    PlaceFocusArea();
    return CBaseSprite::PropertySettingFinished();
}

int CSpriteGatefold::BuildChildrenFinished() {
    for (CBaseSprite* child = m_firstChild; child;) {
        // The next sibling is read before adopting, so the walk still holds if adopting unlinks
        // the child. Children that are not gatefold items, or are already listed, stay in the
        // tree.
        CBaseSprite* next = child->m_nextSibling;
        if (Carousel_As<CSpriteGatefoldItem>(child) && m_items.IndexOf(child) < 0 &&
            m_items.Append(child))
            Carousel_Adopt(this, child);
        child = next;
    }
    return CBaseSprite::BuildChildrenFinished();
}

void CSpriteGatefold::FreeCache() {
    CarouselDrag_FreeBackground(&m_background);
}

void CSpriteGatefold::SetRect(int64_t x, int64_t y, int64_t w, int64_t h) {
    // A new rectangle makes the captured background the wrong size, so it is freed.
    CarouselDrag_FreeBackground(&m_background);
    CBaseSprite::SetRect(x, y, w, h);
}

// ---- Motion ----

int CSpriteGatefold::ApplyOffset(int64_t delta, int drawNow) {
    const int64_t n = m_items.Count();
    // Without items, or without a focus width to step by, nothing moves.
    if (n == 0 || m_focusW < 1) {
        m_offset = 0;
        return 0;
    }
    int64_t o = Sprite_Saturate(SpriteWide(m_offset) + delta);
    const int64_t half = m_focusW >> 1;
    int64_t moved = 0;
    // Each item is one focus width apart. For example, with a focus width of 100, an offset of 40
    // plus a delta of 30 gives 70, which is above half (50). One step brings it to -30, and the
    // current index moves back by 1.
    if (o > half) {
        const int64_t k = StepsOver(o, half, m_focusW);
        o -= k * m_focusW;
        moved = -k;
    } else if (o < -half) {
        const int64_t k = StepsOver(-o, half, m_focusW);
        o += k * m_focusW;
        moved = k;
    }
    m_offset = o;
    if (moved != 0) {
        // The modulo keeps the step count below n before the index wraps.
        m_curIndex = Carousel_WrapAll(m_curIndex + moved % n, n);
        RefreshFocus();
    }
    if (drawNow)
        DrawNow();
    else
        Invalidate(nullptr);
    return 1;
}

void CSpriteGatefold::RefreshFocus() {
    for (int64_t i = m_items.Count() - 1; i >= 0; --i) {
        CSpriteGatefoldItem* item = GetItem(i);
        // Only the current item goes through SetFocused, while the others have their flag cleared
        // without any handler running.
        if (i == m_curIndex)
            item->SetFocused();
        else
            item->m_focused = 0;
    }
}

void CSpriteGatefold::CaptureBackground() {
    CarouselDrag_CaptureBackground(this, &m_background);
}

void CSpriteGatefold::DrawNow() {
    int64_t x = 0, y = 0;
    // The screen position is read each time and is not cached.
    GetScreenPos(&x, &y);
    CarouselDrag_DrawNow(this, m_background, x, y);
}

int64_t CSpriteGatefold::FirstWithImage(int64_t index) {
    const int64_t n = m_items.Count();
    // The search runs forward from the index and wraps around. For example, with 4 items and index
    // 3, it checks 3, 0, 1 and then 2. It returns -1 when no item has an image width.
    for (int64_t t = 0; t < n; ++t) {
        const int64_t i = Carousel_WrapAll(index + t, n);
        if (GetItem(i)->GetImageWidth() != 0) return i;
    }
    return -1;
}

bool CSpriteGatefold::InFocusArea(int64_t x, int64_t y) const {
    // The area is half-open, so a point on its right or bottom edge is outside.
    return x >= m_focusX && x < m_focusX + m_focusW && y >= m_focusY && y < m_focusY + m_focusH;
}

int CSpriteGatefold::OnMouseDown(int64_t x, int64_t y) {
    CEngineState* engine = m_engine;
    CallHandlerPoint(kHandlerOnMouseDown, x, y, 0);
    if (engine && !engine->IsLiveSprite(this)) return 1;
    if (x < 0 || y < 0 || x >= m_rect.w || y >= m_rect.h) return 0;
    // Only a press inside the focus area can later select, and it remembers which item was current
    // at the time.
    m_pressedIndex = InFocusArea(x, y) ? m_curIndex : -1;
    m_lastX = x;
    m_dragDistance = 0;
    SetCapture(this);
    return 1;
}

int CSpriteGatefold::OnMouseMove(int64_t x, int64_t) {
    if (!IsTailCapture(this) || x == m_lastX) return 0;
    const int64_t dx = Sprite_Saturate(SpriteWide(x) - m_lastX);
    m_lastX = x;
    // Once m_dragDistance holds kDragMarker, the drag has started and each further move scrolls
    // directly.
    if (m_dragDistance != kDragMarker) {
        m_dragDistance = Sprite_Saturate(SpriteWide(m_dragDistance) + dx);
        const int64_t slop = GetTouchSlopX();
        // The slop test works on the sizes. The distance is compared unsigned, so its most
        // negative value cannot overflow.
        if (Absolute(m_dragDistance) <= static_cast<uint64_t>(slop) && Magnitude(dx) < slop / 2)
            return 0;
        // A drag cancels the select of a press in the focus area.
        m_pressedIndex = -1;
        CaptureBackground();
        m_dragDistance = kDragMarker;
    }
    return ApplyOffset(dx, 1);
}

int CSpriteGatefold::OnMouseUp(int64_t x, int64_t y) {
    if (!IsTailCapture(this)) return 0;
    CEngineState* engine = m_engine;
    // A select needs the press and the release both in the focus area, with the current item
    // unchanged since the press. It fires on the first item from the current one that has an
    // image.
    if (InFocusArea(x, y) && m_pressedIndex >= 0 && m_pressedIndex == m_curIndex) {
        const int64_t index = FirstWithImage(m_curIndex);
        if (index >= 0) GetItem(index)->FireSelect();
        if (engine && !engine->IsLiveSprite(this)) return 1;
    }
    m_pressedIndex = -1;
    if (IsTailCapture(this)) ReleaseCapture(this);
    CarouselDrag_FreeBackground(&m_background);
    // The mouse-up handler runs last, after capture is released and the background is freed.
    CallHandlerPoint(kHandlerOnMouseUp, x, y, 0);
    return 1;
}

void CSpriteGatefold::OnTick(uint32_t now) {
    if (!IsTailCapture(this) && m_offset != 0) {
        // An eighth of the focus width per tick, at least 2 pixels.
        const int64_t f = (m_focusW >> 3) > 2 ? m_focusW >> 3 : 2;
        const int64_t o = m_offset;
        int64_t delta;
        if (o > 0)
            delta = o - f <= 0 ? -o : -f;
        else
            delta = o + f >= 0 ? -o : f;
        ApplyOffset(delta, 0);
    }
    // The base tick runs on every call, whether or not the strip moved.
    CBaseSprite::OnTick(now);
}

// ---- Items ----

CSpriteGatefoldItem* CSpriteGatefold::GetItem(int64_t index) const {
    return static_cast<CSpriteGatefoldItem*>(m_items.Get(index));
}

int CSpriteGatefold::TakeItem(int64_t index, CBaseSprite* item) {
    // The call refuses anything that is not a gatefold item, anything Carousel_CanHold rejects,
    // and an item already listed.
    if (!Carousel_As<CSpriteGatefoldItem>(item) || !Carousel_CanHold(this, item) ||
        m_items.IndexOf(item) >= 0)
        return 0;
    if (m_items.Insert(index, item) < 0) return 0;
    Carousel_Adopt(this, item);
    return 1;
}

int CSpriteGatefold::AddItem(CBaseSprite* item) {
    return TakeItem(m_items.Count(), item);
}

int CSpriteGatefold::InsertItem(int64_t index, CBaseSprite* item) {
    if (index < 0) return 0;
    // A negative index is refused, and an index past the end appends the item.
    return TakeItem(index > m_items.Count() ? m_items.Count() : index, item);
}

int CSpriteGatefold::RemoveItem(CBaseSprite* item) {
    if (!item || item->m_parent != this || m_items.Remove(item) < 0) return 0;
    const int64_t n = m_items.Count();
    // Removing an item only clamps the current index when the index falls past the new end. Focus
    // is refreshed only then.
    if (m_curIndex > n - 1) {
        m_curIndex = n > 0 ? n - 1 : 0;
        RefreshFocus();
    }
    Invalidate(nullptr);
    return 1;
}

int CSpriteGatefold::RemoveAllItem(int queue) {
    // With queue set, each item is detached and queued for deletion. Without it, the items are
    // only detached and left to their owner.
    if (queue) Carousel_ReserveDeletes(m_items.Count());
    for (int64_t i = 0; i < m_items.Count(); ++i) {
        CBaseSprite* item = m_items.Get(i);
        if (item->m_parent == this) item->SetParent(nullptr);
        if (queue) Carousel_QueueDelete(item);
    }
    m_items.Clear();
    m_curIndex = m_offset = m_dragDistance = 0;
    m_pressedIndex = -1;
    Invalidate(nullptr);
    return 1;
}

int CSpriteGatefold::SetCurItem(int64_t index) {
    if (index < 0 || index >= m_items.Count()) return 0;
    // Setting the current index again leaves a snap in progress untouched.
    if (index != m_curIndex) {
        m_offset = 0;
        m_curIndex = index;
        RefreshFocus();
        Invalidate(nullptr);
    }
    return 1;
}

// ---- Attributes ----

SPRITE_CLASS_DEFINE_PLAIN_CLONE(CSpriteGatefold, CBaseSprite, "gatefold")

const SpritePropertyEntry CSpriteGatefold::kPropertyTable[] = {
    {"moon", kSpriteKindInt, SpriteAccessor(&CSpriteGatefold::SetProperty_Moon), 0},
    {"rotate", kSpriteKindInt, SpriteAccessor(&CSpriteGatefold::SetProperty_Rotate), 0},
    {"focus-size", kSpriteKindSize, SpriteAccessor(&CSpriteGatefold::SetProperty_FocusSize), 0},
    {"spacing", kSpriteKindInt, SpriteAccessor(&CSpriteGatefold::SetProperty_Spacing), 0},
    {nullptr, 0, SpritePropertyAccessor(), 0},
};

int CSpriteGatefold::SetProperty_Moon(int64_t value, int apply) {
    m_moon = SpriteExt_Clamp(value, 0, 255);
    if (apply) Invalidate(nullptr);
    return 1;
}

int CSpriteGatefold::SetProperty_Rotate(int64_t value, int apply) {
    // The angle becomes its size modulo 90, raised to at least 60, so it always lies between 60
    // and 89. For example, -100 gives 10 and then 60, and 75 stays 75.
    const int64_t degrees = static_cast<int64_t>(Absolute(value) % 90);
    m_rotate = degrees < 60 ? 60 : degrees;
    if (apply) Invalidate(nullptr);
    return 1;
}

int CSpriteGatefold::SetProperty_FocusSize(const int64_t* values, int) {
    // The apply flag is unused. The new size only places the focus area at the next
    // PropertySettingFinished or Layout.
    m_focusW = SpriteExt_Clamp(values[0], -kMaxLength, kMaxLength);
    m_focusH = SpriteExt_Clamp(values[1], -kMaxLength, kMaxLength);
    return 1;
}

int CSpriteGatefold::SetProperty_Spacing(int64_t value, int apply) {
    // The spacing is the size of the value, capped at kMaxLength, so -30 stores 30.
    m_spacing = static_cast<int64_t>(
        Absolute(value) > static_cast<uint64_t>(kMaxLength) ? kMaxLength : Absolute(value));
    if (apply) Invalidate(nullptr);
    return 1;
}
