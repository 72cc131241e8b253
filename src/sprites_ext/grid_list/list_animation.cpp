// The grid list's drawing and its layout animation: items that change place
// slide from where they were to their new slots, newly shown items fade in,
// and the dragged item is drawn half opaque above the page, sliding into
// its slot after the drop.
#include "graphics/canvas/canvas.h"
#include "graphics/core/engine_state.h"
#include "graphics/device/gfx_device.h"
#include "platform/base/mem.h"
#include "platform/time/clock.h"
#include "sprites/services/sprite_scale.h"
#include "sprites_ext/grid_list/sprite_list.h"
#include "sprites_ext/list_item/sprite_list_item.h"

namespace {

// from + (to - from) x part / whole, computed wide.
int64_t Between(int64_t from, int64_t to, int64_t part, int64_t whole) {
    // Integer slide: Between(0, 100, 30, 200) is 15. The sum is computed wide and then saturated.
    // The whole must not be 0, and every caller checks this through D.
    return Sprite_Saturate(SpriteWide(from) + (SpriteWide(to) - from) * part / whole);
}

GridLayoutRecord* NewRecord(int64_t kind, int64_t x, int64_t y, uint32_t start) {
    // When the allocation gives null, callers store nothing for that item. Kind 0 marks a moved
    // item's old place and -1 a newly shown item.
    auto* record = static_cast<GridLayoutRecord*>(Mem_Alloc(sizeof(GridLayoutRecord)));
    if (record) *record = GridLayoutRecord{kind, x, y, start};
    return record;
}

}  // namespace

// ---- Snapshot and animation ----

void CSpriteList::LayoutSnapshot(CHashTable* table) {
    if (!table) return;
    // Each shown item from m_start (a negative start counts as 0) is keyed by its address. The
    // walk stops at the first hidden item.
    for (int64_t i = m_start < 0 ? 0 : m_start; i < m_items.GetSize(); ++i) {
        auto* item = static_cast<CBaseSprite*>(m_items.GetAt(i));
        if (!(item->m_flags & kSpriteFlagVisible)) break;
        if (GridLayoutRecord* record = NewRecord(0, item->m_rect.x, item->m_rect.y, 0))
            table->SetAt(item, record);
    }
}

void CSpriteList::LayoutDiff(CHashTable* table) {
    if (!table) return;
    // This runs after the relayout, against a snapshot table. An item with no snapshot gets a kind
    // -1 record at its new place. An item still in the same place drops out so it does not
    // animate. A moved item keeps its old-place record.
    for (int64_t i = m_start < 0 ? 0 : m_start; i < m_items.GetSize(); ++i) {
        auto* item = static_cast<CBaseSprite*>(m_items.GetAt(i));
        if (!(item->m_flags & kSpriteFlagVisible)) break;
        auto* record = static_cast<GridLayoutRecord*>(table->Lookup(item));
        if (!record) {
            if (GridLayoutRecord* shown = NewRecord(-1, item->m_rect.x, item->m_rect.y, 0))
                table->SetAt(item, shown);
        } else if (record->x == item->m_rect.x && record->y == item->m_rect.y) {
            table->RemoveKey(item);
        }
    }
}

void CSpriteList::LayoutAnimate(CHashTable* table) {
    const int64_t D = m_dropAnimateDelay;
    // A zero delay turns the animation off entirely.
    if (D == 0 || !table || table->GetCount() == 0) return;
    const uint32_t now = Sys_GetTickMs();
    CSpriteListItem* dragged = OwnsDraggedItem() ? GetDraggedItem() : nullptr;
    // The dragged item's running slide is dropped, so the loop below starts it afresh from its
    // record instead of from where it was drawn.
    if (dragged && table->Lookup(dragged)) m_animation.RemoveKey(dragged);
    CHashTable::Iteration it;
    CHashTable::FirstEntry(&it, table);
    const void* key = nullptr;
    while (auto* record = static_cast<GridLayoutRecord*>(CHashTable::NextEntry(&it, &key))) {
        // The keys of a script's table are only compared, never followed:
        // an item that went since the snapshot is simply not listed.
        if (m_items.Find(key) < 0) continue;
        auto* entry = static_cast<GridLayoutRecord*>(m_animation.Lookup(key));
        if (entry) {
            // The tick difference is taken in 32 bits before widening, so a wrap of the
            // millisecond clock still gives a small elapsed time.
            const int64_t elapsed = static_cast<uint32_t>(now - entry->start);
            // Example: with D 300, elapsed 100, old start 90 and old target 0, the new start is 0
            // + 90 × 200 / 300 = 60. That is the place drawn at this instant, and the slide
            // restarts from there.
            if (elapsed < D) {
                // From where it is drawn now: the slide so far toward the
                // place the record names.
                entry->x = Between(record->x, entry->x, D - elapsed, D);
                entry->y = Between(record->y, entry->y, D - elapsed, D);
            } else {
                // A finished slide starts anew from the recorded old place and takes the record's
                // kind.
                entry->kind = record->kind;
                entry->x = record->x;
                entry->y = record->y;
            }
            entry->start = now;
        } else if (GridLayoutRecord* fresh = NewRecord(record->kind, record->x, record->y, now)) {
            m_animation.SetAt(key, fresh);
        }
    }
    m_animationStart = now;
}

void CSpriteList::LayoutPlay(CHashTable* table) {
    // The table must hold a LayoutSnapshot taken before the items were laid out again.
    LayoutDiff(table);
    LayoutAnimate(table);
}

// ---- Drawing ----

bool CSpriteList::AnimatedPlace(CBaseSprite* item, uint32_t now, int64_t* x, int64_t* y,
                                int64_t* alpha) const {
    const int64_t D = m_dropAnimateDelay;
    if (D == 0) return false;
    const auto* entry = static_cast<const GridLayoutRecord*>(m_animation.Lookup(item));
    // With no entry, or a slide older than D, the item is drawn at its own rectangle. Otherwise
    // its place runs from the entry's start at elapsed 0 to the rectangle at D.
    if (!entry) return false;
    const int64_t elapsed = static_cast<uint32_t>(now - entry->start);
    if (elapsed >= D) return false;
    *x = Between(item->m_rect.x, entry->x, D - elapsed, D);
    *y = Between(item->m_rect.y, entry->y, D - elapsed, D);
    // Example: with D 200 and elapsed 100 the factor is 64, so an alpha of 255 is drawn as 63.
    if (entry->kind == -1) {
        // A newly shown item fades in as the square of the time: 8-bit
        // steps, every product in 64 bits.
        const int64_t factor = elapsed * elapsed * 256 / D / D;
        *alpha = *alpha * factor / 256;
    }
    return true;
}

void CSpriteList::DrawChild(CBaseSprite* child, CCanvas* canvas, uint32_t now) {
    int64_t x = 0, y = 0;
    int64_t alpha = canvas->m_alpha;
    if (!AnimatedPlace(child, now, &x, &y, &alpha)) {
        DrawThroughProtocol(child, canvas);
        return;
    }
    // The rectangle and the alpha change only for this one draw and are put back after it, because
    // AnimatedPlace reads the rectangle as the end of the slide.
    const int64_t savedX = child->m_rect.x, savedY = child->m_rect.y;
    const int64_t savedAlpha = canvas->m_alpha;
    child->m_rect.x = x;
    child->m_rect.y = y;
    canvas->m_alpha = alpha;
    DrawThroughProtocol(child, canvas);
    canvas->m_alpha = savedAlpha;
    child->m_rect.x = savedX;
    child->m_rect.y = savedY;
}

int CSpriteList::OnDraw(CCanvas* canvas) {
    // A script that draws the list draws everything.
    if (GetHandlerName(kHandlerOnDraw) && GetScriptContext()) {
        CallHandlerInt(kHandlerOnDraw, reinterpret_cast<intptr_t>(canvas), 1);
        return 1;
    }
    if (!canvas) return 1;
    const uint32_t now = Sys_GetTickMs();
    // The dragged item is left out here while it is being moved, unless m_dragCopy is set.
    // DrawPopup draws it instead.
    const CBaseSprite* lifted = OwnsDraggedItem() && m_dragState >= kGridDragMoving && !m_dragCopy
                                    ? GetDraggedItem()
                                    : nullptr;
    CBaseSprite* nearChild = nullptr;
    for (CBaseSprite* child = m_firstChild; child; child = child->m_nextSibling) {
        if (child == lifted) continue;
        // Only the first child with the near flag is held back. It is drawn after all the others,
        // so it ends up on top.
        if (!nearChild && (child->m_flags & kSpriteFlagNear)) {
            nearChild = child;
            continue;
        }
        DrawChild(child, canvas, now);
    }
    if (nearChild) DrawChild(nearChild, canvas, now);
    return 1;
}

void CSpriteList::DrawPopup(CCanvas* canvas) {
    if (!canvas || !OwnsDraggedItem() || m_dragState < kGridDragMoving) return;
    CSpriteListItem* item = GetDraggedItem();
    GfxDevice* device = canvas->GetDevice();
    int64_t ox = 0, oy = 0, cx = 0, cy = 0, cw = 0, ch = 0;
    Device_GetOffset(device, &ox, &oy);
    Device_GetClipRect(device, &cx, &cy, &cw, &ch);
    const int64_t alpha = canvas->m_alpha;
    int64_t sx = 0, sy = 0;
    GetScreenPos(&sx, &sy);
    // The item is drawn at the list's screen position with the clip reset, so it may show outside
    // the list. Half the canvas alpha marks it as lifted.
    Device_SetOffset(device, sx, sy);
    canvas->ResetClip();
    canvas->m_alpha = alpha / 2;

    int64_t x = m_draggedX, y = m_draggedY;
    if (m_dragState == kGridDragDropping) {
        // After the drop the item slides from the drop point to its slot.
        x = item->m_rect.x;
        y = item->m_rect.y;
        const auto* entry = static_cast<const GridLayoutRecord*>(m_animation.Lookup(item));
        const int64_t D = m_dropAnimateDelay;
        if (entry && D != 0) {
            const int64_t elapsed = static_cast<uint32_t>(Sys_GetTickMs() - entry->start);
            if (elapsed < D) {
                // Example: with D 200, elapsed 50, drop x 0 and slot x 80, the item is drawn at x
                // 20.
                x = Between(entry->x, item->m_rect.x, elapsed, D);
                y = Between(entry->y, item->m_rect.y, elapsed, D);
            }
        }
    }
    const int64_t savedX = item->m_rect.x, savedY = item->m_rect.y;
    item->m_rect.x = x;
    item->m_rect.y = y;
    DrawThroughProtocol(item, canvas);
    item->m_rect.x = savedX;
    item->m_rect.y = savedY;
    // Alpha, offset and clip are restored as saved, so whatever is drawn after the popup is
    // unaffected.
    canvas->m_alpha = alpha;
    Device_SetOffset(device, ox, oy);
    canvas->SetClip(cx, cy, cw, ch);
}
