// The gallery in motion and on screen. Rest, then Pressed (capture, one
// item held), Dragging (the hold let go, the strip following the finger
// along its axis), Flinging (a 2000 ms fling), Snapping (a sixth of the
// focus size per tick) and Rest again, where a new current item is reported
// once through the gallery's OnSelect. A tap goes from Pressed straight to
// Snapping (a side item in normal mode) or selects an item.
#include "graphics/canvas/canvas.h"
#include "graphics/core/engine_state.h"
#include "graphics/device/gfx_device.h"
#include "platform/time/clock.h"
#include "sprites/base/sprite_rect.h"
#include "sprites/services/sprite_scale.h"
#include "sprites_ext/carousel/carousel_drag.h"
#include "sprites_ext/carousel/carousel_motion.h"
#include "sprites_ext/gallery/sprite_gallery.h"
#include "sprites_ext/gallery/sprite_gallery_item.h"

namespace {

int64_t Magnitude(int64_t v) {
    return v < 0 ? -v : v;
}

// Whole steps of d that bring value (> limit) down to limit or below.
int64_t StepsOver(int64_t value, int64_t limit, int64_t d) {
    // This is a ceiling division, so the result lands at or below the limit. For example, value
    // 130, limit 50 and d 100 give (80 + 99) / 100 = 1 step, leaving 30. It needs d > 0.
    return static_cast<int64_t>((SpriteWide(value) - limit + d - 1) / d);
}

}  // namespace

// ---- Drawing ----

int CSpriteGallery::OnDraw(CCanvas* canvas) {
    GfxDevice* device = canvas->GetDevice();
    // The origin moves only along the strip's axis, so the strip slides without moving across it.
    Device_SetOffset(device, m_savedOriginX + (m_vertical ? 0 : m_offsetX),
                     m_savedOriginY + (m_vertical ? m_offsetY : 0));
    // The tree children move with the strip.
    for (CBaseSprite* child = m_firstChild; child; child = child->m_nextSibling)
        DrawThroughProtocol(child, canvas);
    // The slots from the outside in, right before left, the middle last.
    const int64_t count = static_cast<int64_t>(m_slots.size());
    // The slots are taken in pairs from both ends inward. With 5 slots and a middle of 2, the
    // order is 4 and 0, then 3 and 1, then 2 once. The nearer slots cover the outer ones, and the
    // middle item ends on top.
    for (int64_t j = 0; j <= m_midSlot; ++j) {
        const int64_t sides[2] = {count - 1 - j, j};
        for (int i = 0; i < (sides[0] == sides[1] ? 1 : 2); ++i) {
            // A gallery without items has no slots to draw.
            if (sides[i] < 0 || sides[i] >= count) continue;
            const Slot& slot = m_slots[sides[i]];
            if (!slot.item) continue;
            // Place runs on every draw, so each item's rectangle follows the slot layout from the
            // last ComputeSlots or AssignSlots.
            Place(slot.item, slot);
            DrawThroughProtocol(slot.item, canvas);
        }
    }
    // The origin is restored before the foreground is drawn, so the foreground stays fixed while
    // the strip moves.
    Device_SetOffset(device, m_savedOriginX, m_savedOriginY);
    if (m_foreground) DrawThroughProtocol(m_foreground, canvas);
    return 1;
}

int CSpriteGallery::DrawOverlay(CCanvas* canvas, CBaseSprite*) {
    if (!m_foreground) return 1;
    GfxDevice* device = canvas->GetDevice();
    int64_t savedX = 0, savedY = 0, x = 0, y = 0;
    // The device offset of the caller is saved and put back, so the overlay does not shift
    // whatever is drawn after it.
    Device_GetOffset(device, &savedX, &savedY);
    GetScreenPos(&x, &y);
    Device_SetOffset(device, x, y);
    DrawThroughProtocol(m_foreground, canvas);
    Device_SetOffset(device, savedX, savedY);
    return 1;
}

void CSpriteGallery::CaptureBackground() {
    CarouselDrag_CaptureBackground(this, &m_background);
}

void CSpriteGallery::DrawNow() {
    CarouselDrag_DrawNow(this, m_background, m_savedOriginX, m_savedOriginY);
}

// ---- Motion ----

int CSpriteGallery::ApplyOffset(int64_t dx, int64_t dy, int drawNow) {
    const int64_t n = m_items.Count();
    int64_t* offset = m_vertical ? &m_offsetY : &m_offsetX;
    if (n == 0) {
        *offset = 0;
        return 0;
    }
    // The addition saturates, so a long drag cannot overflow the offset.
    int64_t o = Sprite_Saturate(SpriteWide(*offset) + (m_vertical ? dy : dx));
    const int64_t focus = FocusMain();
    const int64_t middle = MiddleMain();
    const int64_t half = focus >> 1;
    // The step to the next item is the average of the focus and middle sizes when the focus is
    // larger. For example, with focus 200 and middle 100, half is 100 and d is 150. An offset of
    // 260 takes 2 steps to reach -40, and the current index moves back by 2.
    const int64_t d = focus > middle ? (focus + middle) >> 1 : focus;
    // A step of 0 (no focus size) would never bring the offset back.
    if (d > 0) {
        int64_t moved = 0;
        if (o > half) {
            moved = StepsOver(o, half, d);
            o -= moved * d;
            // A positive offset moves the strip toward later slots, so earlier items become
            // current. The modulo keeps the step count below n before it wraps.
            m_curIndex = Carousel_WrapAll(m_curIndex - moved % n, n);
        } else if (o < -half) {
            moved = StepsOver(-o, half, d);
            o += moved * d;
            m_curIndex = Carousel_WrapAll(m_curIndex + moved % n, n);
        }
        if (moved != 0) m_changed = 1;
    }
    *offset = o;
    // AssignSlots runs on every offset change until OnTick clears m_changed at rest, not only on
    // the call that changed the index.
    if (m_changed) AssignSlots();
    // Drags draw at once over the captured background, while flings and snaps wait for the normal
    // invalidated redraw.
    if (drawNow)
        DrawNow();
    else
        Invalidate(nullptr);
    return 1;
}

void CSpriteGallery::MarkHold(CSpriteGalleryItem* item) {
    for (const Slot& slot : m_slots) {
        if (slot.item && slot.item != item) slot.item->ClearHold();
    }
    if (item) item->SetHold();
}

int CSpriteGallery::FireSelect() {
    return CallHandlerSprite(kGalleryOnSelect, 1);
}

// ---- The finger ----

int CSpriteGallery::OnMouseDown(int64_t x, int64_t y) {
    CEngineState* engine = m_engine;
    // The engine is read before the handler runs, because the handler may destroy the gallery.
    // After that, the liveness check guards every member access.
    CallHandlerPoint(kHandlerOnMouseDown, x, y, 0);
    if (engine && !engine->IsLiveSprite(this)) return 1;
    // A press outside the gallery is refused and takes no capture.
    if (x < 0 || y < 0 || x >= m_rect.w || y >= m_rect.h) return 0;
    m_pressedSlot = -1;
    const int64_t m = m_midSlot;
    const int64_t o = MainOffset();
    CSpriteGalleryItem* held = nullptr;
    // The hit test checks the middle slot first and then works outward, the earlier slot before
    // the later one. The nearest covering item wins, and the first hit ends the search.
    for (int64_t i = 0; i <= m && m_pressedSlot < 0 && !m_slots.empty(); ++i) {
        const int64_t order[2] = {m - i, m + i};
        for (int64_t s : order) {
            CSpriteGalleryItem* item = m_slots[s].item;
            if (!item) continue;
            CanvasRect r = item->m_rect;
            (m_vertical ? r.y : r.x) += o;
            if (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h) {
                m_pressedSlot = s;
                held = item;
                break;
            }
        }
    }
    if (held) MarkHold(held);
    // A new press stops any fling or snap that was in progress.
    m_flingTime = m_velocity = m_dragDistance = 0;
    m_lastX = x;
    m_lastY = y;
    m_dragging = 0;
    m_lastTime = Sys_GetTickMs();
    SetFocus(this);
    SetCapture(this);
    return 1;
}

int CSpriteGallery::OnMouseMove(int64_t x, int64_t y) {
    CEngineState* engine = m_engine;
    CallHandlerPoint(kHandlerOnMouseMove, x, y, 0);
    if (engine && !engine->IsLiveSprite(this)) return 1;
    if (!IsTailCapture(this)) return 0;
    const uint32_t now = Sys_GetTickMs();
    // A repeated point or a move within the same millisecond gives no distance or time for the
    // speed, so it is ignored.
    if ((x == m_lastX && y == m_lastY) || now == m_lastTime) return 0;
    const int64_t dx = Sprite_Saturate(SpriteWide(x) - m_lastX);
    const int64_t dy = Sprite_Saturate(SpriteWide(y) - m_lastY);
    const int64_t along = m_vertical ? dy : dx;
    const int64_t across = m_vertical ? dx : dy;
    m_lastX = x;
    m_lastY = y;
    m_lastTime = now;
    if (!m_dragging) {
        m_dragDistance = Sprite_Saturate(SpriteWide(m_dragDistance) + along);
        // A move mostly across the strip is not a drag of it.
        if (along == 0 || Magnitude(along) < Magnitude(across)) return 0;
        const int64_t slop = m_vertical ? GetTouchSlopY() : GetTouchSlopX();
        // A drag starts once the total distance passes the slop, or once one move reaches half the
        // slop. For example, with slop 10, three moves of 3 give 9 and do not start a drag, but a
        // fourth move gives 12 and does.
        if (Magnitude(m_dragDistance) <= slop && Magnitude(along) < slop / 2) return 0;
        // Starting a drag cancels the tap. It releases the held item and captures the background
        // for drawing the strip directly.
        m_pressedSlot = -1;
        m_dragging = 1;
        MarkHold(nullptr);
        CaptureBackground();
    }
    const int64_t n = m_items.Count();
    // In list mode, a list whose items all fit in the slots scrolls only while some item is partly
    // outside the gallery.
    if (m_listMode && n <= m_slotCount) {
        // A list that shows every item whole has nowhere to go.
        bool outside = false;
        const int64_t length = m_vertical ? m_rect.h : m_rect.w;
        const int64_t o = MainOffset();
        for (const Slot& slot : m_slots) {
            if (!slot.item) continue;
            const CanvasRect& r = slot.item->m_rect;
            const int64_t start = (m_vertical ? r.y : r.x) + o;
            const int64_t size = m_vertical ? r.h : r.w;
            outside = outside || start < 0 || start + size > length;
        }
        if (!outside) return 0;
    } else if (n < 2) {
        return 0;
    }
    // The speed follows the axis argument, 0 for a vertical strip and 1 for a horizontal one. It
    // is kept after release so that OnTick flings with it.
    m_velocity = Carousel_TouchSpeed(m_vertical ? 0 : 1);
    ApplyOffset(dx, dy, 1);
    return 1;
}

int CSpriteGallery::OnMouseUp(int64_t x, int64_t y) {
    CEngineState* engine = m_engine;
    CallHandlerPoint(kHandlerOnMouseUp, x, y, 0);
    if (engine && !engine->IsLiveSprite(this)) return 1;
    if (!IsTailCapture(this)) return 0;
    MarkHold(nullptr);
    const int64_t n = m_items.Count();
    if (m_pressedSlot >= 0 && n > 0) {
        // A negative d means the pressed slot lies before the middle slot.
        const int64_t d = m_pressedSlot - m_midSlot;
        m_pressedSlot = -1;
        m_velocity = 0;
        if (m_listMode) {
            if (CSpriteGalleryItem* item = GetGalleryItem(Carousel_WrapAll(m_curIndex + d, n)))
                item->FireSelect();
        } else if (d == 0) {
            if (CSpriteGalleryItem* item = GetGalleryItem(m_curIndex)) item->FireSelect();
        } else {
            // A tap on a side item makes that item current and puts the offset half a focus size
            // off centre, in the sign of d. OnTick then snaps the offset to 0, and the m_changed
            // flag reports OnSelect once the strip rests.
            m_curIndex = Carousel_WrapAll(m_curIndex + d, n);
            const int64_t slide = FocusMain() >> 1;
            (m_vertical ? m_offsetY : m_offsetX) = d < 0 ? -slide : slide;
            m_changed = 1;
            AssignSlots();
            Invalidate(nullptr);
        }
        // The item's OnSelect handler may destroy the gallery.
        if (engine && !engine->IsLiveSprite(this)) return 1;
    }
    m_pressedSlot = -1;
    m_dragDistance = 0;
    m_dragging = 0;
    m_lastTime = Sys_GetTickMs();
    if (IsTailCapture(this)) ReleaseCapture(this);
    return 1;
}

// ---- Fling, snap and rest ----

void CSpriteGallery::OnTick(uint32_t now) {
    CEngineState* engine = m_engine;
    const int64_t o = MainOffset();
    if (IsTailCapture(this)) {
        // A finger held still for kRestMs before the release zeroes the speed, so the release does
        // not fling.
        if (now - m_lastTime >= kRestMs) {
            m_lastTime = now;
            m_velocity = 0;
        }
    } else if (m_velocity != 0) {
        // The unsigned subtraction survives the tick counter wrapping, and a floor of 30 ms keeps
        // short frames from stalling the fling.
        int64_t dt = static_cast<int64_t>(now - m_lastTime);
        if (dt < 30) dt = 30;
        const int64_t d = ComputeFlingDistance(m_velocity, dt, m_flingTime, kFlingMs);
        // A zero distance ends the fling, and the next tick starts the snap.
        if (d == 0) m_velocity = 0;
        m_flingTime += dt;
        m_lastTime = now;
        ApplyOffset(m_vertical ? 0 : d, m_vertical ? d : 0, 0);
    } else if (o != 0) {
        // A sixth of the focus size per tick (nothing when that is 0).
        const int64_t sixth = FocusMain() / 6;
        const int64_t f = o > 0 ? sixth : -sixth;
        // The offset snaps toward 0 by a sixth of the focus size each tick, or jumps to 0 when it
        // is closer than that. For example, with a sixth of 30 and an offset of 70, the offset
        // goes to 40, then 10, then 0.
        const int64_t delta = (o > 0 ? o - f <= 0 : o - f >= 0) ? -o : -f;
        if (delta != 0) ApplyOffset(m_vertical ? 0 : delta, m_vertical ? delta : 0, 0);
    } else if (m_changed) {
        // The flag is cleared before the handler runs, so a handler that moves the strip can
        // report again later.
        m_changed = 0;
        FireSelect();
        if (engine && !engine->IsLiveSprite(this)) return;
    }
    // The items in view tick, each once.
    const CanvasRect area{0, 0, m_rect.w, m_rect.h};
    const int64_t offset = MainOffset();
    for (size_t i = 0; i < m_slots.size(); ++i) {
        CSpriteGalleryItem* item = m_slots[i].item;
        if (!item) continue;
        bool seen = false;
        // The same item can sit in more than one slot, so the later copies are skipped and the
        // item ticks only once.
        for (size_t j = 0; j < i && !seen; ++j) seen = m_slots[j].item == item;
        if (seen) continue;
        CanvasRect r = item->m_rect;
        (m_vertical ? r.y : r.x) += offset;
        if (!SpriteRect_IsEmpty(SpriteRect_Intersect(r, area))) item->OnTick(now);
    }
}
