// The gallery: life cycle, attributes, the item row, the build and the slot
// table.
#include "sprites_ext/gallery/sprite_gallery.h"

#include "graphics/canvas/canvas.h"
#include "graphics/core/engine_state.h"
#include "graphics/device/gfx_device.h"
#include "platform/text/str.h"
#include "sprites_ext/attribute_values.h"
#include "sprites_ext/carousel/carousel_class.h"
#include "sprites_ext/carousel/carousel_drag.h"
#include "sprites_ext/gallery/sprite_gallery_item.h"

namespace {

int64_t Bounded(int64_t value) {
    // Every rect side and slot size passes through this before the slot arithmetic, so
    // ComputeSlots and the size getters only ever work on values within plus or minus kMaxLength.
    return SpriteExt_Clamp(value, -CSpriteGallery::kMaxLength, CSpriteGallery::kMaxLength);
}

void DeleteOwned(CBaseSprite* owner, CBaseSprite* item) {
    // An item some other tree took is that tree's to delete.
    if (item && item->m_parent == owner) delete item;
}

}  // namespace

CSpriteGallery::CSpriteGallery(CEngineState* engine) : CBaseSprite(engine) {
    // The base's flags are replaced outright, not added to.
    m_flags = kSpriteFlagVisible | kSpriteFlagActive | kSpriteFlagEnable | kSpriteFlagFrame;
}

// Only the settings and a fresh copy of the foreground name are taken. The items and the
// foreground item stay empty. Slots are rebuilt from the copied rect and sizes, so the table is
// valid before any layout.
CSpriteGallery::CSpriteGallery(const CSpriteGallery& source)
    : CBaseSprite(source),
      m_vertical(source.m_vertical),
      m_listMode(source.m_listMode),
      m_spacing(source.m_spacing),
      m_foregroundName(source.m_foregroundName ? new CHashKey(*source.m_foregroundName) : nullptr) {
    for (int i = 0; i < 2; ++i) {
        m_normalSize[i] = source.m_normalSize[i];
        m_middleSize[i] = source.m_middleSize[i];
        m_focusSize[i] = source.m_focusSize[i];
    }
    ComputeSlots();
}

CSpriteGallery::~CSpriteGallery() {
    // While the engine is stopping, items are not deleted here; only the references are dropped.
    // Otherwise owned items are deleted from last to first, then the foreground.
    const bool stopping = m_engine && m_engine->m_stopping;
    m_slots.clear();
    if (!stopping) {
        for (int64_t i = m_items.Count() - 1; i >= 0; --i) DeleteOwned(this, m_items.Get(i));
        DeleteOwned(this, m_foreground);
    }
    m_foreground = nullptr;
    m_items.Clear();
    delete m_foregroundName;
    m_foregroundName = nullptr;
    CarouselDrag_FreeBackground(&m_background);
}

int CSpriteGallery::GetHandlerCount() {
    return kGalleryHandlerCount;
}

int CSpriteGallery::BeginDraw(CCanvas* canvas, SpriteDrawSave* save) {
    const int result = CBaseSprite::BeginDraw(canvas, save);
    // The device offset is recorded only when the base accepted the draw.
    if (result) Device_GetOffset(canvas->GetDevice(), &m_savedOriginX, &m_savedOriginY);
    return result;
}

int CSpriteGallery::Layout(int64_t, _tagDISPPARAMS*) {
    // Slots are recomputed before items are assigned, because AssignSlots indexes m_slots by
    // m_midSlot.
    ComputeSlots();
    AssignSlots();
    return 1;
}

int CSpriteGallery::PropertySettingFinished() {
    ComputeSlots();
    return CBaseSprite::PropertySettingFinished();
}

int CSpriteGallery::BuildChildrenFinished() {
    for (CBaseSprite* child = m_firstChild; child;) {
        // next is read before the child is adopted, so the walk goes on from the sibling the child
        // had at the start.
        CBaseSprite* next = child->m_nextSibling;
        if (Carousel_As<CSpriteGalleryItem>(child)) {
            auto* item = static_cast<CSpriteGalleryItem*>(child);
            // Only the first gallery item whose name matches becomes the foreground. Every other
            // gallery item is appended once, and a child already in m_items is skipped.
            const bool front = !m_foreground && m_foregroundName && child->m_name &&
                               m_foregroundName->Equals(child->m_name->text, child->m_name->hash);
            if (front) {
                m_foreground = item;
                Carousel_Adopt(this, child);
            } else if (m_items.IndexOf(child) < 0 && m_items.Append(child)) {
                Carousel_Adopt(this, child);
            }
        }
        child = next;
    }
    CSpriteGalleryItem* current = AssignSlots();
    if (!m_listMode && current) current->FireFocus();
    return CBaseSprite::BuildChildrenFinished();
}

void CSpriteGallery::FreeCache() {
    CarouselDrag_FreeBackground(&m_background);
}

void CSpriteGallery::SetRect(int64_t x, int64_t y, int64_t w, int64_t h) {
    // The cached background is dropped before every rect change.
    CarouselDrag_FreeBackground(&m_background);
    CBaseSprite::SetRect(x, y, w, h);
}

void CSpriteGallery::OnCaptureLost(CBaseSprite*) {
    // Losing capture clears the pressed slot, every item's hold and the cached background.
    m_pressedSlot = -1;
    for (int64_t i = 0; i < m_items.Count(); ++i) GetGalleryItem(i)->ClearHold();
    CarouselDrag_FreeBackground(&m_background);
}

// ---- Slots ----

int64_t CSpriteGallery::FocusMain() const {
    return Bounded(m_focusSize[m_vertical ? 1 : 0]);
}

int64_t CSpriteGallery::MiddleMain() const {
    return Bounded(m_middleSize[m_vertical ? 1 : 0]);
}

void CSpriteGallery::ComputeSlots() {
    const int a = m_vertical ? 1 : 0;  // the strip's axis in the size pairs
    const int c = 1 - a;
    const int64_t length = Bounded(m_vertical ? m_rect.h : m_rect.w);
    const int64_t breadth = Bounded(m_vertical ? m_rect.w : m_rect.h);
    const int64_t s = m_spacing;
    const int64_t cm = length / 2;
    const int64_t cc = breadth / 2;
    const int64_t focusMain = Bounded(m_focusSize[a]), focusCross = Bounded(m_focusSize[c]);
    const int64_t middleMain = Bounded(m_middleSize[a]), middleCross = Bounded(m_middleSize[c]);
    const int64_t normalMain = Bounded(m_normalSize[a]), normalCross = Bounded(m_normalSize[c]);
    // Across the strip a column centres with a shift, a row by division.
    auto half = [this](int64_t v) { return m_vertical ? v >> 1 : v / 2; };

    const int64_t middleUnit = middleMain + 2 * s;
    // For example, take a horizontal strip 480 wide and 100 high, with spacing 5, focus 100x80,
    // middle 80x60 and normal 60x40. middleUnit is 90 and free is (480 - 180) >> 1 = 150.
    const int64_t free = length > 2 * middleUnit ? (length - 2 * middleUnit) >> 1 : 0;
    const int64_t unit = normalMain + 2 * s;
    if (unit <= 0) {
        // No slot length to divide by: the middle three slots only.
        m_slotCount = 3;
    } else {
        int64_t q = free / unit;
        if (q > kMaxSideSlots) q = kMaxSideSlots;
        // Continuing the example, unit is 70 and q is 2. The remainder of 10 adds a partly visible
        // pair, so there are 9 slots (assuming kMaxSideSlots is at least 2). The count is always
        // odd and at least 3, so m - 1 and m + 1 are valid indices.
        m_slotCount = free % unit == 0 ? 2 * q + 3 : 2 * q + 5;
    }
    m_midSlot = m_slotCount / 2;
    const int64_t m = m_midSlot;

    // Along the strip first (p: position, l: length), across it second.
    struct Run {
        int64_t p, l, q, k;  // q, k: cross position and length
    };
    std::vector<Run> runs(static_cast<size_t>(m_slotCount));
    // In the example, the focus run starts at 240 - 50 - 5 = 185 with length 110. The neighbours
    // start at 295 and 95, further runs at 385, 455 and 525 to the right, and 25, -45 and -115 to
    // the left, so the outer slots reach past both ends.
    runs[m] = Run{cm - focusMain / 2 - s, focusMain + 2 * s, cc - half(focusCross), focusCross};
    const Run& mid = runs[m];
    runs[m + 1] = Run{mid.p + mid.l, middleUnit, cc - half(middleCross), middleCross};
    runs[m - 1] = Run{mid.p - middleUnit, middleUnit, cc - half(middleCross), middleCross};
    const int64_t normalQ = cc - half(normalCross);
    for (int64_t i = m + 2; i < m_slotCount; ++i)
        runs[i] =
            Run{runs[m + 1].p + runs[m + 1].l + (i - m - 2) * unit, unit, normalQ, normalCross};
    for (int64_t i = 0; i < m - 1; ++i)
        runs[i] = Run{runs[m - 1].p - (m - 1 - i) * unit, unit, normalQ, normalCross};

    m_slots.assign(static_cast<size_t>(m_slotCount), Slot{});
    for (int64_t i = 0; i < m_slotCount; ++i) {
        const Run& r = runs[i];
        m_slots[i] =
            m_vertical ? Slot{r.q, r.p, r.k, r.l, nullptr} : Slot{r.p, r.q, r.l, r.k, nullptr};
    }
}

void CSpriteGallery::Place(CSpriteGalleryItem* item, const Slot& slot) const {
    const int64_t s = m_spacing;
    CanvasRect r{slot.x, slot.y, slot.w, slot.h};
    if (m_vertical) {
        // Spacing is trimmed from both ends along the strip only. The 110-long focus slot at 185
        // therefore holds an item 100 wide at x 190.
        r.y += s;
        r.h -= 2 * s;
    } else {
        r.x += s;
        r.w -= 2 * s;
    }
    item->m_rect = r;
}

CSpriteGalleryItem* CSpriteGallery::AssignSlots() {
    // Every slot is emptied first, so a shrinking item list leaves no stale pointers behind.
    for (Slot& slot : m_slots) slot.item = nullptr;
    const int64_t n = m_items.Count();
    if (n == 0 || m_slots.empty()) return nullptr;
    if (m_curIndex >= n || m_curIndex < 0) m_curIndex = Carousel_WrapAll(m_curIndex, n);
    const int64_t m = m_midSlot;
    for (int64_t k = m; k >= 1; --k) {
        // A pair k is filled only when there are at least 2k items. With 3 items and 9 slots, only
        // slots 3, 4 and 5 hold items.
        if (n < 2 * k) continue;
        const int state = k == 1 ? kGalleryStateMiddle : kGalleryStateNormal;
        Slot& left = m_slots[m - k];
        Slot& right = m_slots[m + k];
        left.item = GetGalleryItem(Carousel_WrapOnce(m_curIndex - k, n));
        right.item = GetGalleryItem(Carousel_WrapOnce(m_curIndex + k, n));
        Place(left.item, left);
        left.item->ShowState(state);
        Place(right.item, right);
        right.item->ShowState(state);
    }
    Slot& middle = m_slots[m];
    middle.item = GetGalleryItem(m_curIndex);
    Place(middle.item, middle);
    middle.item->ShowState(kGalleryStateFocus);
    CSpriteGalleryItem* current = middle.item;
    // Outside list mode, the item in the middle slot has its focus fired on every assignment.
    if (!m_listMode) current->FireFocus();
    return current;
}

bool CSpriteGallery::SlotHolds(const CBaseSprite* child) const {
    for (const Slot& slot : m_slots) {
        if (slot.item == child) return true;
    }
    return false;
}

void CSpriteGallery::ChildToParent(int64_t* x, int64_t* y, CBaseSprite* child) {
    // Items in slots, but not the foreground, move with the drag offset along the strip's axis
    // before the base conversion is applied.
    if (child && child != m_foreground && SlotHolds(child)) {
        if (m_vertical) {
            if (y) *y += m_offsetY;
        } else if (x) {
            *x += m_offsetX;
        }
    }
    CBaseSprite::ChildToParent(x, y, child);
}

// ---- Items ----

CSpriteGalleryItem* CSpriteGallery::GetGalleryItem(int64_t index) const {
    return static_cast<CSpriteGalleryItem*>(m_items.Get(index));
}

int CSpriteGallery::TakeItem(int64_t index, CBaseSprite* item) {
    // Rejected are non-gallery items, items the carousel cannot hold, the foreground and
    // duplicates.
    if (!Carousel_As<CSpriteGalleryItem>(item) || !Carousel_CanHold(this, item) ||
        item == m_foreground || m_items.IndexOf(item) >= 0)
        return 0;
    if (m_items.Insert(index, item) < 0) return 0;
    Carousel_Adopt(this, item);
    AssignSlots();
    // The first item of a strip is its first selection.
    if (!m_listMode && m_items.Count() == 1) FireSelect();
    return 1;
}

int CSpriteGallery::AddGalleryItem(CBaseSprite* item) {
    return TakeItem(m_items.Count(), item);
}

int CSpriteGallery::InsertGalleryItem(int64_t index, CBaseSprite* item) {
    if (index < 0) return 0;
    // A negative index is refused, and an index past the end appends.
    return TakeItem(index > m_items.Count() ? m_items.Count() : index, item);
}

int CSpriteGallery::RemoveGalleryItem(CBaseSprite* item) {
    if (!item || item->m_parent != this) return 0;
    // Only items parented to this gallery are removed.
    const int64_t removed = m_items.Remove(item);
    if (removed < 0) return 0;
    const bool wasCurrent = removed == m_curIndex;
    const int64_t n = m_items.Count();
    // For example, with 3 items and the current one at 2, removing it leaves n = 2, so the current
    // index becomes 1 and, outside list mode, OnSelect fires.
    if (m_curIndex > n - 1) m_curIndex = n > 0 ? n - 1 : 0;
    AssignSlots();
    if (!m_listMode && wasCurrent) FireSelect();
    return 1;
}

int CSpriteGallery::RemoveAllGalleryItem(int queue) {
    // With queue set, each detached item is queued for deletion. Without it, items are only
    // detached and not deleted here.
    if (queue) Carousel_ReserveDeletes(m_items.Count());
    for (int64_t i = 0; i < m_items.Count(); ++i) {
        CSpriteGalleryItem* item = GetGalleryItem(i);
        if (item->m_parent == this) item->SetParent(nullptr);
        if (queue) Carousel_QueueDelete(item);
    }
    m_items.Clear();
    m_curIndex = 0;
    m_velocity = 0;
    m_pressedSlot = -1;
    m_changed = 0;
    AssignSlots();
    return 1;
}

int CSpriteGallery::SetCurItem(int64_t index) {
    // An out-of-range index returns 0. The same index returns 1 without reassigning or repainting.
    if (index < 0 || index >= m_items.Count()) return 0;
    if (index != m_curIndex) {
        m_curIndex = index;
        AssignSlots();
        Invalidate(nullptr);
    }
    return 1;
}

// ---- Attributes ----

SPRITE_CLASS_DEFINE(CSpriteGallery, CBaseSprite, "gallery")

const SpritePropertyEntry CSpriteGallery::kPropertyTable[] = {
    {"spacing", kSpriteKindInt, SpriteAccessor(&CSpriteGallery::SetProperty_Spacing), 0},
    {"normal-size", kSpriteKindSize, SpriteAccessor(&CSpriteGallery::SetProperty_NormalSize), 0},
    {"middle-size", kSpriteKindSize, SpriteAccessor(&CSpriteGallery::SetProperty_MiddleSize), 0},
    {"focus-size", kSpriteKindSize, SpriteAccessor(&CSpriteGallery::SetProperty_FocusSize), 0},
    {"foreground", kSpriteKindText, SpriteAccessor(&CSpriteGallery::SetProperty_Foreground), 0},
    {"mode", kSpriteKindText, SpriteAccessor(&CSpriteGallery::SetProperty_Mode), 0},
    {"sort", kSpriteKindText, SpriteAccessor(&CSpriteGallery::SetProperty_Sort), 0},
    {"OnSelect", kSpriteKindText, SpriteAccessor(&CSpriteGallery::SetProperty_OnSelect), 0},
    {nullptr, 0, SpritePropertyAccessor(), 0},
};

int CSpriteGallery::SetProperty_Spacing(int64_t value, int) {
    // The value is narrowed by SpriteExt_ClampShort before it is stored.
    m_spacing = SpriteExt_ClampShort(value);
    return 1;
}

int CSpriteGallery::SetProperty_NormalSize(const int64_t* values, int) {
    m_normalSize[0] = values[0];
    m_normalSize[1] = values[1];
    // Until a middle size of its own is given, the neighbours stand at
    // the normal size.
    if (m_middleSize[0] == 0 || m_middleSize[1] == 0) {
        m_middleSize[0] = values[0];
        m_middleSize[1] = values[1];
    }
    return 1;
}

int CSpriteGallery::SetProperty_MiddleSize(const int64_t* values, int) {
    m_middleSize[0] = values[0];
    m_middleSize[1] = values[1];
    return 1;
}

int CSpriteGallery::SetProperty_FocusSize(const int64_t* values, int) {
    m_focusSize[0] = values[0];
    m_focusSize[1] = values[1];
    return 1;
}

int CSpriteGallery::SetProperty_Foreground(const char* text, int) {
    // The new name takes effect only at the next BuildChildrenFinished, and only while no
    // foreground has been chosen.
    if (!text) return 0;
    auto* key = new CHashKey(text, 0);
    if (!key) return 0;
    delete m_foregroundName;
    m_foregroundName = key;
    return 1;
}

int CSpriteGallery::SetProperty_Mode(const char* text, int) {
    // Only "list", in any letter case, selects list mode, which silences focus and select events.
    m_listMode = text && Str_ICmp(text, "list") == 0 ? 1 : 0;
    return 1;
}

int CSpriteGallery::SetProperty_Sort(const char* text, int) {
    // The slots follow the new axis only at the next ComputeSlots, from PropertySettingFinished or
    // Layout.
    m_vertical = text && Str_ICmp(text, "vertical") == 0 ? 1 : 0;
    return 1;
}

int CSpriteGallery::SetProperty_OnSelect(const char* text, int) {
    return SetHandlerName(kGalleryOnSelect, text);
}
