// The cover flow: life cycle, attributes, the item row and the build.
#include "sprites_ext/coverflow/sprite_coverflow.h"

#include "graphics/canvas/canvas.h"
#include "graphics/core/engine_state.h"
#include "graphics/device/gfx_device.h"
#include "sprites_ext/carousel/carousel_class.h"
#include "sprites_ext/carousel/carousel_drag.h"
#include "sprites_ext/coverflow/sprite_coverflow_item.h"

namespace {

// |value| mod 90 without overflowing on the most negative value.
int64_t RotateDegrees(int64_t value) {
    // Negating in unsigned arithmetic gives the magnitude even for the most negative int64, whose
    // signed negation would overflow. For example, -150 has magnitude 150, and 150 % 90 = 60, so
    // the result is always in 0..89.
    const uint64_t magnitude =
        value < 0 ? uint64_t{0} - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    return static_cast<int64_t>(magnitude % 90);
}

}  // namespace

CSpriteCoverflow::CSpriteCoverflow(CEngineState* engine) : CBaseSprite(engine) {
    m_flags = kSpriteFlagVisible | kSpriteFlagActive | kSpriteFlagEnable | kSpriteFlagFrame;
}

CSpriteCoverflow::~CSpriteCoverflow() {
    // While the engine stops it deletes every element itself.
    const bool stopping = m_engine && m_engine->m_stopping;
    for (int64_t i = m_items.Count() - 1; i >= 0 && !stopping; --i) {
        CBaseSprite* item = m_items.Get(i);
        // An item some other tree took is that tree's to delete.
        if (item && item->m_parent == this) delete item;
    }
    // The row is emptied and the drag background freed whether or not the loop above deleted
    // anything.
    m_items.Clear();
    CarouselDrag_FreeBackground(&m_background);
}

// ---- Overrides ----

int CSpriteCoverflow::BeginDraw(CCanvas* canvas, SpriteDrawSave* save) {
    const int result = CBaseSprite::BeginDraw(canvas, save);
    // The origin is recorded only when the base bracket accepted the draw. OnDraw shifts the
    // device offset from these saved values by m_offset and then puts them back.
    if (result) Device_GetOffset(canvas->GetDevice(), &m_savedOriginX, &m_savedOriginY);
    return result;
}

int CSpriteCoverflow::Layout(int64_t, _tagDISPPARAMS*) {
    // The slot table has to exist before items are placed into it, so ComputeSlots runs first. The
    // message and parameters are ignored, which lets the attribute setters call Layout(0,
    // nullptr).
    ComputeSlots();
    AssignSlots();
    return 1;
}

int CSpriteCoverflow::PropertySettingFinished() {
    // The slots are worked out once the attributes are set, but items are not placed yet;
    // BuildChildrenFinished does that.
    ComputeSlots();
    return CBaseSprite::PropertySettingFinished();
}

int CSpriteCoverflow::BuildChildrenFinished() {
    for (CBaseSprite* child = m_firstChild; child;) {
        // The next sibling is read before adopting, because adopting may take the child out of the
        // child list.
        CBaseSprite* next = child->m_nextSibling;
        // Only coverflow items whose Append succeeded move to the row; every other child stays a
        // tree child.
        if (Carousel_As<CSpriteCoverflowItem>(child) && m_items.Append(child))
            Carousel_Adopt(this, child);
        child = next;
    }
    // A single placement pass runs after all items are in, not one per item.
    AssignSlots();
    return CBaseSprite::BuildChildrenFinished();
}

void CSpriteCoverflow::FreeCache() {
    CarouselDrag_FreeBackground(&m_background);
}

void CSpriteCoverflow::SetRect(int64_t x, int64_t y, int64_t w, int64_t h) {
    CarouselDrag_FreeBackground(&m_background);
    CBaseSprite::SetRect(x, y, w, h);
}

// ---- Items ----

CSpriteCoverflowItem* CSpriteCoverflow::GetItem(int64_t index) const {
    // The cast relies on the row holding only coverflow items. TakeItem and BuildChildrenFinished
    // check Carousel_As before storing any.
    return static_cast<CSpriteCoverflowItem*>(m_items.Get(index));
}

int CSpriteCoverflow::TakeItem(int64_t index, CBaseSprite* item) {
    // An item listed twice would be deleted twice.
    if (!Carousel_As<CSpriteCoverflowItem>(item) || !Carousel_CanHold(this, item) ||
        m_items.IndexOf(item) >= 0)
        return 0;
    // A negative answer from Insert means nothing was stored, so the item is not adopted.
    if (m_items.Insert(index, item) < 0) return 0;
    Carousel_Adopt(this, item);
    AssignSlots();
    return 1;
}

int CSpriteCoverflow::AddItem(CBaseSprite* item) {
    return TakeItem(m_items.Count(), item);
}

int CSpriteCoverflow::InsertItem(int64_t index, CBaseSprite* item) {
    if (index < 0) return 0;
    // A negative index is refused, and an index past the end is clamped. For example,
    // InsertItem(100, x) on a row of 3 items inserts at 3, which appends.
    return TakeItem(index > m_items.Count() ? m_items.Count() : index, item);
}

int CSpriteCoverflow::RemoveItem(CBaseSprite* item) {
    // Only an item this cover flow is parent of and that was found in the row is removed. Nothing
    // here deletes it or changes its parent pointer.
    if (!item || item->m_parent != this || m_items.Remove(item) < 0) return 0;
    const int64_t n = m_items.Count();
    // This keeps the current index inside the shortened row. With 3 items left and m_curIndex 3 it
    // becomes 2; with none left it becomes 0.
    if (m_curIndex > n - 1) m_curIndex = n > 0 ? n - 1 : 0;
    if (m_pressedItem == item) m_pressedItem = nullptr;
    AssignSlots();
    return 1;
}

int CSpriteCoverflow::RemoveAllItem(int queue) {
    if (queue) Carousel_ReserveDeletes(m_items.Count());
    for (int64_t i = 0; i < m_items.Count(); ++i) {
        CBaseSprite* item = m_items.Get(i);
        // Owned items are detached. With queue 0 they are neither deleted nor queued here.
        if (item->m_parent == this) item->SetParent(nullptr);
        if (queue) Carousel_QueueDelete(item);
    }
    m_items.Clear();
    // The slots keep their geometry but drop their pointers to the detached items.
    for (Slot& slot : m_slots) slot.item = nullptr;
    m_curIndex = m_tapStep = m_offset = m_lastX = 0;
    m_pressedItem = nullptr;
    return 1;
}

int CSpriteCoverflow::SetCurItem(int64_t index) {
    if (index < 0 || index >= m_items.Count()) return 0;
    if (index != m_curIndex) {
        // The offset is zeroed so the new current item stands exactly in the middle slot rather
        // than partway through a move.
        m_offset = 0;
        m_curIndex = index;
        AssignSlots();
        Invalidate(nullptr);
    }
    return 1;
}

// ---- Attributes ----

SPRITE_CLASS_DEFINE_PLAIN_CLONE(CSpriteCoverflow, CBaseSprite, "coverflow")

const SpritePropertyEntry CSpriteCoverflow::kPropertyTable[] = {
    {"normal-size", kSpriteKindSize, SpriteAccessor(&CSpriteCoverflow::SetProperty_NormalSize), 0},
    {"focus-size", kSpriteKindSize, SpriteAccessor(&CSpriteCoverflow::SetProperty_FocusSize), 0},
    {"rotate", kSpriteKindInt, SpriteAccessor(&CSpriteCoverflow::SetProperty_Rotate), 0},
    {"focus-indent", kSpriteKindScaled, SpriteAccessor(&CSpriteCoverflow::SetProperty_FocusIndent),
     0},
    {"normal-indent", kSpriteKindScaled,
     SpriteAccessor(&CSpriteCoverflow::SetProperty_NormalIndent), 0},
    {"text-color", kSpriteKindColor, SpriteAccessor(&CSpriteCoverflow::SetProperty_TextColor), 0},
    {"limit", kSpriteKindBool, SpriteAccessor(&CSpriteCoverflow::SetProperty_Limit), 0},
    {"single-step", kSpriteKindBool, SpriteAccessor(&CSpriteCoverflow::SetProperty_SingleStep), 0},
    {"scaling", kSpriteKindInt, SpriteAccessor(&CSpriteCoverflow::SetProperty_Scaling), 0},
    {nullptr, 0, SpritePropertyAccessor(), 0},
};

int CSpriteCoverflow::SetProperty_NormalSize(const int64_t* values, int apply) {
    m_normalSize[0] = values[0];
    m_normalSize[1] = values[1];
    // When apply is 0, the new size waits for the next Layout or PropertySettingFinished.
    if (apply) Layout(0, nullptr);
    return 1;
}

int CSpriteCoverflow::SetProperty_FocusSize(const int64_t* values, int apply) {
    m_focusSize[0] = values[0];
    m_focusSize[1] = values[1];
    if (apply) Layout(0, nullptr);
    return 1;
}

int CSpriteCoverflow::SetProperty_Rotate(int64_t value, int apply) {
    // For example, 450 is stored as 0 and -100 as 10.
    m_rotate = RotateDegrees(value);
    if (apply) Layout(0, nullptr);
    return 1;
}

int CSpriteCoverflow::SetProperty_FocusIndent(int64_t value, int apply) {
    m_focusIndent = value;
    if (apply) Layout(0, nullptr);
    return 1;
}

int CSpriteCoverflow::SetProperty_NormalIndent(int64_t value, int apply) {
    m_normalIndent = value;
    if (apply) Layout(0, nullptr);
    return 1;
}

int CSpriteCoverflow::SetProperty_TextColor(int64_t value, int apply) {
    m_textColor = static_cast<uint32_t>(value);
    if (apply) Invalidate(nullptr);
    return 1;
}

int CSpriteCoverflow::SetProperty_Limit(int64_t value, int apply) {
    // The attribute is inverted: limit true turns wrapping off.
    m_wrap = value ? 0 : 1;
    if (apply) Invalidate(nullptr);
    return 1;
}

int CSpriteCoverflow::SetProperty_SingleStep(int64_t value, int apply) {
    m_singleStep = value ? 1 : 0;
    if (apply) Invalidate(nullptr);
    return 1;
}

int CSpriteCoverflow::SetProperty_Scaling(int64_t value, int apply) {
    // The value is a percentage, so 150 gives 1.5. It is clamped to 0.01..1e6, so 0 or any
    // negative value gives 0.01.
    const double factor = static_cast<double>(value) / 100.0;
    m_scaling = static_cast<float>(factor < 0.01 ? 0.01 : factor > 1e6 ? 1e6 : factor);
    if (apply) Layout(0, nullptr);
    return 1;
}
