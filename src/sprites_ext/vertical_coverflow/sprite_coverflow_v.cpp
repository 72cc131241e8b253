// The vertical cover flow: life cycle, attributes, the item row, the build
// and the five positions.
#include "sprites_ext/vertical_coverflow/sprite_coverflow_v.h"

#include "graphics/canvas/canvas.h"
#include "graphics/core/engine_state.h"
#include "graphics/device/gfx_device.h"
#include "sprites/services/sprite_scale.h"
#include "sprites_ext/attribute_values.h"
#include "sprites_ext/carousel/carousel_class.h"
#include "sprites_ext/carousel/carousel_drag.h"
#include "sprites_ext/vertical_coverflow/sprite_coverflow_v_item.h"

namespace {

// The middle item carries all three flags; the other placed items get only kSpriteFlagVisible.
constexpr uint32_t kShownFlags = kSpriteFlagVisible | kSpriteFlagActive | kSpriteFlagEnable;

// Limits lengths to ±1048576 (2^20), which keeps the size arithmetic below far from overflow.
int64_t Bounded(int64_t value) {
    return SpriteExt_Clamp(value, -CSpriteCoverflowV::kMaxLength, CSpriteCoverflowV::kMaxLength);
}

}  // namespace

CSpriteCoverflowV::CSpriteCoverflowV(CEngineState* engine) : CBaseSprite(engine) {
    m_flags = kSpriteFlagVisible | kSpriteFlagActive | kSpriteFlagEnable | kSpriteFlagFrame;
}

CSpriteCoverflowV::~CSpriteCoverflowV() {
    m_items.Clear();
    delete m_offscreen;
    m_offscreen = nullptr;
    CarouselDrag_FreeBackground(&m_background);
}

// ---- Overrides ----

int CSpriteCoverflowV::BeginDraw(CCanvas* canvas, SpriteDrawSave* save) {
    const int result = CBaseSprite::BeginDraw(canvas, save);
    // The device offset is recorded only when the base BeginDraw succeeded.
    if (result) Device_GetOffset(canvas->GetDevice(), &m_savedOriginX, &m_savedOriginY);
    return result;
}

int CSpriteCoverflowV::Layout(int64_t, _tagDISPPARAMS*) {
    // A relayout stops any motion, so the row sits exactly on m_curIndex before the items are
    // placed.
    m_offset = 0;
    m_velocity = 0;
    ComputePositions();
    AssignPositions();
    return 1;
}

int CSpriteCoverflowV::PropertySettingFinished() {
    ComputePositions();
    return CBaseSprite::PropertySettingFinished();
}

int CSpriteCoverflowV::BuildChildrenFinished() {
    // Adopts child items that are not yet in the row, in child order. Their shown flags stay
    // stripped until AssignPositions gives them back.
    for (CBaseSprite* child = m_firstChild; child; child = child->m_nextSibling) {
        if (!Carousel_As<CSpriteCoverflowVItem>(child) || m_items.IndexOf(child) >= 0) continue;
        if (m_items.Append(child)) child->m_flags &= ~kShownFlags;
    }
    AssignPositions();
    return CBaseSprite::BuildChildrenFinished();
}

void CSpriteCoverflowV::FreeCache() {
    delete m_offscreen;
    m_offscreen = nullptr;
    CarouselDrag_FreeBackground(&m_background);
}

void CSpriteCoverflowV::SetRect(int64_t x, int64_t y, int64_t w, int64_t h) {
    CarouselDrag_FreeBackground(&m_background);
    CBaseSprite::SetRect(x, y, w, h);
}

int CSpriteCoverflowV::FilterInvalidate(CanvasRect*, CBaseSprite*) {
    // Set only while OnDraw moves the items' rectangles, so those temporary moves request no
    // redraws.
    return m_drawing ? 0 : 1;
}

void CSpriteCoverflowV::OnCaptureLost(CBaseSprite*) {
    // Losing capture ends the drag, clears the pressed state and drops the captured background.
    m_dragging = 0;
    m_flags &= ~kPressedFlag;
    CarouselDrag_FreeBackground(&m_background);
}

// ---- Positions ----

void CSpriteCoverflowV::ComputePositions() {
    // Example: a 400×600 element with no focus size gives fw 400 and fh 300, so near is 225 and
    // far is 150. The default ears are 75 and 37, which gives e1 150 and e2 113.
    const int64_t w = Bounded(m_rect.w);
    const int64_t h = Bounded(m_rect.h);
    const int64_t fw = m_focusSize[0] != 0 ? Bounded(m_focusSize[0]) : w;
    const int64_t fh = m_focusSize[1] != 0 ? Bounded(m_focusSize[1]) : h / 2;
    m_focusW = fw;
    m_focusH = fh;
    const int64_t near = Sprite_Truncate(0.75 * static_cast<double>(fh));
    const int64_t far = Sprite_Truncate(0.5 * static_cast<double>(fh));
    const int64_t midEar = m_midEar > 0 ? Bounded(m_midEar) : near / 3;
    int64_t extEar = m_extEar > 0 ? Bounded(m_extEar) : far / 4;
    // The outer ear is held to at most half the inner one. With midEar 30 and extEar 20, extEar
    // becomes 15.
    if (midEar < 2 * extEar) extEar = midEar / 2;
    const int64_t e1 = near - midEar;
    const int64_t e2 = far - extEar;

    static const double kScale[kPositions] = {1.0, 0.75, 0.75, 0.5, 0.5};
    for (int k = 0; k < kPositions; ++k) {
        Position& p = m_positions[k];
        // This is the overlap, the height minus the part that peeks out: e1 for the middle and
        // near positions, e2 for the far ones.
        p.ear = k < 3 ? e1 : e2;
        p.w = Sprite_Truncate(static_cast<double>(fw) * kScale[k]);
        p.h = Sprite_Truncate(static_cast<double>(fh) * kScale[k]);
        // Each position is centred in the focus box, which is itself centred in the element.
        p.x = (w - fw) / 2 + (fw - p.w) / 2;
        p.y = (h - fh) / 2 + (fh - p.h) / 2;
    }
    Position* p = m_positions;
    // Each outer position's bottom lies e1 or e2 into its inner neighbour, so only its ear shows.
    // In the example, p[1].y = 150 + 150 − 225 = 75, so 75 pixels peek above the middle.
    p[1].y = p[0].y + e1 - p[1].h;
    p[2].y = p[0].y + p[0].h - e1;
    p[3].y = p[1].y + e2 - p[3].h;
    p[4].y = p[2].y + p[2].h - e2;
    // One step is the near ear, 75 in the example, and never less than 1.
    m_step = p[1].h - e1 < 1 ? 1 : p[1].h - e1;

    // The canvas is kept while the focus size stays.
    if (m_offscreen && (m_offscreen->GetWidth() != fw || m_offscreen->GetHeight() != fh)) {
        delete m_offscreen;
        m_offscreen = nullptr;
    }
}

CCanvas* CSpriteCoverflowV::Offscreen() {
    if (m_offscreen) return m_offscreen;
    // No canvas for non-positive sides or sides over kMaxPictureSide. A failed Create leaves
    // m_offscreen null, so the next call tries again.
    if (m_focusW <= 0 || m_focusH <= 0 || m_focusW > kMaxPictureSide || m_focusH > kMaxPictureSide)
        return nullptr;
    auto* canvas = new CCanvas(m_engine);
    if (!canvas) return nullptr;
    if (!canvas->Create(m_focusW, m_focusH, kDeviceModeSoftware)) {
        delete canvas;
        return nullptr;
    }
    // Cleared to transparent black, so the pictures keep their shape.
    Device_SetOption(canvas->GetDevice(), 1);
    m_offscreen = canvas;
    return m_offscreen;
}

void CSpriteCoverflowV::AssignPositions() {
    // Only the items placed last carry the shown flags, unless a child's
    // flags were set from outside since: then every item is cleared.
    const uint64_t changes = ChildChanges();
    // When the child-change count has not moved since the last full clear, only the previous
    // positions' items can hold shown flags. Those items are stripped only if they are still in
    // the row. Otherwise every item is stripped and the count is recorded.
    const bool clearAll = changes != m_flagsClearedAt;
    for (Position& p : m_positions) {
        if (!clearAll && p.item && m_items.Contains(p.item)) p.item->m_flags &= ~kShownFlags;
        p.item = nullptr;
        p.index = 0;
    }
    const int64_t n = m_items.Count();
    if (clearAll) {
        for (int64_t i = 0; i < n; ++i) m_items.Get(i)->m_flags &= ~kShownFlags;
        m_flagsClearedAt = changes;
    }
    if (n == 0) return;
    // The index is wrapped only when it is outside the row.
    if (m_curIndex >= n || m_curIndex < 0) m_curIndex = Carousel_WrapAll(m_curIndex, n);
    static const int64_t kStep[kPositions] = {0, 1, -1, 2, -2};
    for (int k = 0; k < kPositions; ++k) {
        Position& p = m_positions[k];
        // The positions take the items at offsets 0, +1, −1, +2 and −2 from the current index,
        // wrapped by Carousel_WrapAll.
        p.index = Carousel_WrapAll(m_curIndex + kStep[k], n);
        p.item = GetItem(p.index);
        p.item->m_flags |= kSpriteFlagVisible;
    }
    CSpriteCoverflowVItem* current = m_positions[0].item;
    current->m_flags |= kShownFlags;

    const int64_t index = m_curIndex;
    // The previous item loses focus only when the index changed. SetFocused itself ignores repeat
    // calls, so the handler fires once.
    if (index != m_lastFocused) {
        if (CSpriteCoverflowVItem* previous = GetItem(m_lastFocused)) previous->ClearFocused();
    }
    m_lastFocused = index;
    current->SetFocused();
}

// ---- Items ----

CSpriteCoverflowVItem* CSpriteCoverflowV::GetItem(int64_t index) const {
    return static_cast<CSpriteCoverflowVItem*>(m_items.Get(index));
}

void CSpriteCoverflowV::PruneItems() {
    // Items leave only through the element base's child list.
    const uint64_t changes = ChildChanges();
    // The row is walked only after the element base reports child changes.
    if (changes == m_prunedAt) return;
    m_prunedAt = changes;
    bool pruned = false;
    // The walk runs backwards, so RemoveAt never shifts the entries still to be visited.
    for (int64_t i = m_items.Count() - 1; i >= 0; --i) {
        CBaseSprite* item = m_items.Get(i);
        // The live set is asked first: a removed child may have been deleted.
        const bool live = item && (!m_engine || m_engine->IsLiveSprite(item));
        if (live && item->m_parent == this) continue;
        m_items.RemoveAt(i);
        pruned = true;
    }
    if (!pruned) return;
    // A current index past the new end falls back to 0.
    if (m_curIndex >= m_items.Count()) m_curIndex = 0;
    AssignPositions();
}

int CSpriteCoverflowV::TakeItem(int64_t index, CBaseSprite* item) {
    PruneItems();
    // Non-items, items Carousel_CanHold refuses and items already in the row are turned down.
    if (!Carousel_As<CSpriteCoverflowVItem>(item) || !Carousel_CanHold(this, item) ||
        m_items.IndexOf(item) >= 0)
        return 0;
    if (!InsertChildAt(index, item)) return 0;
    // If the row refuses the item, the child is detached again, so the row and the child list stay
    // in step.
    if (m_items.Insert(index, item) < 0) {
        RemoveChild(item);
        return 0;
    }
    item->m_flags &= ~kShownFlags;
    AssignPositions();
    return 1;
}

int CSpriteCoverflowV::AddItem(CBaseSprite* item) {
    PruneItems();
    if (!Carousel_As<CSpriteCoverflowVItem>(item) || !Carousel_CanHold(this, item) ||
        m_items.IndexOf(item) >= 0)
        return 0;
    if (!AddChild(item)) return 0;
    if (!m_items.Append(item)) {
        RemoveChild(item);
        return 0;
    }
    item->m_flags &= ~kShownFlags;
    AssignPositions();
    return 1;
}

int CSpriteCoverflowV::InsertItem(int64_t index, CBaseSprite* item) {
    if (index < 0) return 0;
    const int64_t n = m_items.Count();
    // An index past the end appends. With 4 items, index 9 becomes 4.
    return TakeItem(index > n ? n : index, item);
}

int CSpriteCoverflowV::RemoveItem(CBaseSprite* item) {
    PruneItems();
    // Only items that are both children of this row and in its list are removed.
    if (!item || item->m_parent != this || m_items.Remove(item) < 0) return 0;
    RemoveChild(item);
    if (m_curIndex >= m_items.Count()) m_curIndex = 0;
    AssignPositions();
    return 1;
}

int CSpriteCoverflowV::RemoveAllItem(int queue) {
    PruneItems();
    // With queue set, each detached item is also queued for deletion. Without it, items are only
    // detached.
    if (queue) Carousel_ReserveDeletes(m_items.Count());
    for (int64_t i = 0; i < m_items.Count(); ++i) {
        CBaseSprite* item = m_items.Get(i);
        RemoveChild(item);
        if (queue) Carousel_QueueDelete(item);
    }
    m_items.Clear();
    // The positions are emptied without AssignPositions, so no focus handlers fire here.
    for (Position& p : m_positions) p.item = nullptr;
    m_curIndex = m_offset = m_lastY = 0;
    return 1;
}

int CSpriteCoverflowV::SetCurItem(int64_t index) {
    PruneItems();
    // Out-of-range indexes are refused rather than wrapped. The same index succeeds without a
    // redraw.
    if (index < 0 || index >= m_items.Count()) return 0;
    if (index != m_curIndex) {
        m_offset = 0;
        m_curIndex = index;
        AssignPositions();
        Invalidate(nullptr);
    }
    return 1;
}

// ---- Attributes ----

SPRITE_CLASS_DEFINE_PLAIN_CLONE(CSpriteCoverflowV, CBaseSprite, "coverflowv")

const SpritePropertyEntry CSpriteCoverflowV::kPropertyTable[] = {
    {"focus-size", kSpriteKindSize, SpriteAccessor(&CSpriteCoverflowV::SetProperty_FocusSize), 0},
    {"mid-ear", kSpriteKindScaled, SpriteAccessor(&CSpriteCoverflowV::SetProperty_MidEar), 0},
    {"ext-ear", kSpriteKindScaled, SpriteAccessor(&CSpriteCoverflowV::SetProperty_ExtEar), 0},
    {"single-step", kSpriteKindBool, SpriteAccessor(&CSpriteCoverflowV::SetProperty_SingleStep), 0},
    {nullptr, 0, SpritePropertyAccessor(), 0},
};

int CSpriteCoverflowV::SetProperty_FocusSize(const int64_t* values, int apply) {
    m_focusSize[0] = values[0];
    m_focusSize[1] = values[1];
    // With apply, the layout is redone, which also stops the row's motion. values must hold two
    // entries.
    if (apply) Layout(0, nullptr);
    return 1;
}

int CSpriteCoverflowV::SetProperty_MidEar(int64_t value, int apply) {
    m_midEar = value;
    if (apply) Layout(0, nullptr);
    return 1;
}

int CSpriteCoverflowV::SetProperty_ExtEar(int64_t value, int apply) {
    m_extEar = value;
    if (apply) Layout(0, nullptr);
    return 1;
}

int CSpriteCoverflowV::SetProperty_SingleStep(int64_t value, int apply) {
    // Any nonzero value counts as 1. Only a redraw follows.
    m_singleStep = value ? 1 : 0;
    if (apply) Invalidate(nullptr);
    return 1;
}
