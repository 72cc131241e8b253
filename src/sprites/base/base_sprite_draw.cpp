// Drawing: the bracket of BeginDraw and EndDraw around each element, the
// walk over the children, popups, overlays and the drawing caches.
//
// While an element draws, the canvas origin is the element's screen
// position, so it draws its content from (0, 0) to (width, height).
#include <cstdint>
#include <typeinfo>

#include "graphics/bitmap/bitmap.h"
#include "graphics/canvas/canvas.h"
#include "graphics/core/engine_state.h"
#include "graphics/device/gfx_device.h"
#include "sprites/base/base_sprite.h"
#include "sprites/base/sprite_rect.h"

namespace {

int32_t Clamp32(int64_t v) {
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

int64_t AddSat(int64_t a, int64_t b) {
    int64_t sum;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    return b > 0 ? INT64_MAX : INT64_MIN;
}

// Bits of CBaseSprite::m_extentState.
enum : uint8_t {
    kExtentStale = 1,      // the children's extent is out of date
    kExtentUnbounded = 2,  // some child may draw anywhere
    kExtentEmpty = 4,      // the children draw nothing
    // What the element's own drawing depends on besides its rectangle and
    // flags, found when the extent is brought up to date (an effect record,
    // a script drawing the element and the element's class do not change
    // without the extent being marked out of date).
    kExtentOwnUnknown = 8,  // it may draw anywhere
    kExtentOwnRule = 16,    // its class has a rule
    kExtentOwnScript = 32,  // a script draws it
    // The children were not brought up to date: the element clipped them
    // or drew anywhere, so its answer did not depend on them.
    kExtentChildrenSkipped = 64,
};

// The classes whose own drawing is known, by exact type.
struct OwnExtentEntry {
    const std::type_info* type;
    CBaseSprite::OwnExtentRule rule;
};
constexpr int kMaxOwnExtentRules = 8;
OwnExtentEntry g_ownExtentRules[kMaxOwnExtentRules];
int g_ownExtentRuleCount = 0;

CBaseSprite::OwnExtentRule FindOwnExtentRule(const std::type_info& type) {
    for (int i = 0; i < g_ownExtentRuleCount; ++i) {
        if (*g_ownExtentRules[i].type == type) return g_ownExtentRules[i].rule;
    }
    return nullptr;
}

// The device's offset and clip, as a child's BeginDraw reads them.
struct DrawPlace {
    int64_t ox = 0, oy = 0;
    CanvasRect clip{};
    void Read(GfxDevice* device) {
        Device_GetOffset(device, &ox, &oy);
        Device_GetClipRect(device, &clip.x, &clip.y, &clip.w, &clip.h);
    }
};

// Whether nothing the child draws can meet the clip: the child is then
// passed by.
bool OutsideClip(CBaseSprite* child, const DrawPlace& place) {
    CanvasRect extent;
    if (!child->DrawnExtent(&extent)) return false;
    if (extent.w == 0 || extent.h == 0) return true;
    const int64_t ox = place.ox, oy = place.oy;
    const CanvasRect& clip = place.clip;
    if (clip.w <= 0 || clip.h <= 0) return true;
    const int64_t left = AddSat(AddSat(ox, child->m_rect.x), extent.x);
    const int64_t top = AddSat(AddSat(oy, child->m_rect.y), extent.y);
    const int64_t right = AddSat(left, extent.w);
    const int64_t bottom = AddSat(top, extent.h);
    return right <= clip.x || bottom <= clip.y || left >= AddSat(clip.x, clip.w) ||
           top >= AddSat(clip.y, clip.h);
}

// Draws each child through its bracket, in child order, passing by those
// that cannot meet the clip. While the engine draws one element on its own
// every child is visited, as that element captures the page under it.
void DrawChildren(CBaseSprite* element, CCanvas* canvas, const CEngineState* engine) {
    GfxDevice* device = canvas ? canvas->GetDevice() : nullptr;
    const bool skip = device && !(engine && engine->m_immediateSprite);
    DrawPlace place;
    if (skip) place.Read(device);
    for (CBaseSprite* child = element->m_firstChild; child; child = child->m_nextSibling) {
        if (skip && (child->m_flags & kSpriteFlagVisible)) {
            if (OutsideClip(child, place)) continue;
            // A child may leave the offset or the clip changed for the next.
            place.Read(device);
        }
        SpriteDrawSave save{};
        if (child->BeginDraw(canvas, &save)) {
            child->OnDraw(canvas);
            child->EndDraw(canvas, &save);
        }
    }
}

}  // namespace

int CBaseSprite::BeginDraw(CCanvas* canvas, SpriteDrawSave* save) {
    if (!(m_flags & kSpriteFlagVisible) || !canvas || !save) return 0;
    GfxDevice* device = canvas->GetDevice();
    Device_GetOffset(device, &save->originX, &save->originY);
    const int64_t ox = save->originX;
    const int64_t oy = save->originY;
    CanvasRect visible{ox + m_rect.x, oy + m_rect.y, m_rect.w, m_rect.h};

    const bool frame = (m_flags & kSpriteFlagFrame) != 0;
    if (frame) {
        Device_GetClipRect(device, &save->clipX, &save->clipY, &save->clipW, &save->clipH);
        visible = SpriteRect_Intersect(
            visible, CanvasRect{save->clipX, save->clipY, save->clipW, save->clipH});
        // Nothing of the element shows: the canvas is left as it was.
        if (SpriteRect_IsEmpty(visible)) return 0;
        canvas->SetClip(visible.x, visible.y, visible.w, visible.h);
    }
    const int64_t left = ox + m_rect.x;
    const int64_t top = oy + m_rect.y;
    Device_SetOffset(device, left, top);

    if (m_engine && m_engine->m_immediateSprite == this) {
        // The engine draws this element on its own: the page under it is
        // captured instead, and nothing of the element is drawn now.
        auto* capture = static_cast<Bitmap*>(m_engine->m_immediateValue);
        if (capture) {
            canvas->CopyToBitmap(capture, Clamp32(visible.x - left), Clamp32(visible.y - top),
                                 Clamp32(visible.x), Clamp32(visible.y), Clamp32(visible.w),
                                 Clamp32(visible.h));
        }
        Device_SetOffset(device, ox, oy);
        if (frame) canvas->SetClip(save->clipX, save->clipY, save->clipW, save->clipH);
        return 0;
    }

    if (m_effect && m_effect->state < kSpriteEffectIdle)
        Device_SetOffset(device, left + m_effect->xOffset, top + m_effect->yOffset);
    return 1;
}

void CBaseSprite::DrawInsideBracket(CCanvas* canvas) {
    // A script that draws the element draws its children too, or not.
    if (GetHandlerName(kHandlerOnDraw) && GetScriptContext()) {
        CallHandlerInt(kHandlerOnDraw, reinterpret_cast<intptr_t>(canvas), 1);
        return;
    }
    DrawChildren(this, canvas, m_engine);
}

int CBaseSprite::OnDraw(CCanvas* canvas) {
    if (!IsPageRoot() || (GetHandlerName(kHandlerOnDraw) && GetScriptContext())) {
        DrawInsideBracket(canvas);
        return 1;
    }
    // The page root brackets itself, lifted by a shown status bar.
    const int64_t lift = (m_engine && m_engine->m_cleanBarFlag) ? m_engine->m_cleanBarHeight : 0;
    m_rect.y -= lift;
    SpriteDrawSave save{};
    if (BeginDraw(canvas, &save)) {
        DrawChildren(this, canvas, m_engine);
        EndDraw(canvas, &save);
    }
    m_rect.y += lift;
    return 1;
}

int CBaseSprite::EndDraw(CCanvas* canvas, SpriteDrawSave* save) {
    if (!canvas || !save) return 1;
    GfxDevice* device = canvas->GetDevice();
    if (m_flags & kSpriteFlagBorder) {
        const uint32_t pen = Device_GetPenColor(device);
        CanvasRect inner{1, 1, m_rect.w - 1, m_rect.h - 1};
        Device_SetPenColor(device, canvas->FilterColor(0xC0C0C0));
        canvas->DrawRect(&inner);
        CanvasRect outer{0, 0, m_rect.w - 1, m_rect.h - 1};
        Device_SetPenColor(device, canvas->FilterColor(0x808080));
        canvas->DrawRect(&outer);
        Device_SetPenColor(device, pen);
    }
    Device_SetOffset(device, save->originX, save->originY);
    if (m_flags & kSpriteFlagFrame)
        canvas->SetClip(save->clipX, save->clipY, save->clipW, save->clipH);
    return 1;
}

void CBaseSprite::DrawContent(CCanvas* canvas) {
    for (CBaseSprite* child = m_firstChild; child; child = child->m_nextSibling) {
        SpriteDrawSave save{};
        // What drawing makes (decoded pictures, scaled copies) is made for
        // the element's application.
        AppLedgerScope acting(child->m_app);
        // Only a child that opened its bracket closes it again.
        if (child->BeginDraw(canvas, &save)) {
            child->DrawContent(canvas);
            child->EndDraw(canvas, &save);
        }
    }
}

int CBaseSprite::DrawThroughProtocol(CBaseSprite* element, CCanvas* canvas) {
    if (!element) return 0;
    AppLedgerScope acting(element->m_app);
    SpriteDrawSave save{};
    if (!element->BeginDraw(canvas, &save)) return 0;
    element->OnDraw(canvas);
    element->EndDraw(canvas, &save);
    return 1;
}

// ---- Drawn extent ----

void CBaseSprite::SetOwnExtentRule(const std::type_info& type, OwnExtentRule rule) {
    for (int i = 0; i < g_ownExtentRuleCount; ++i) {
        if (*g_ownExtentRules[i].type == type) {
            g_ownExtentRules[i].rule = rule;
            return;
        }
    }
    if (g_ownExtentRuleCount < kMaxOwnExtentRules)
        g_ownExtentRules[g_ownExtentRuleCount++] = OwnExtentEntry{&type, rule};
}

void CBaseSprite::StaleDrawnExtent() {
    // An element out of date has every ancestor out of date too (an
    // element is brought up to date only together with its whole subtree),
    // so the walk up ends at the first one found.
    for (CBaseSprite* e = this; e && !(e->m_extentState & kExtentStale); e = e->m_parent)
        e->m_extentState |= kExtentStale;
}

int CBaseSprite::OwnDrawnExtent(CanvasRect* extent) {
    if (m_extentState & kExtentOwnUnknown) return 0;
    if (m_rect.w < 0 || m_rect.h < 0) return 0;
    *extent = CanvasRect{0, 0, m_rect.w, m_rect.h};
    // A clipping element draws nothing outside its rectangle, script
    // drawing and children included.
    if (m_flags & kSpriteFlagFrame) return 1;
    // A script drawing an element that does not clip may draw anywhere.
    if (m_extentState & kExtentOwnScript) return 0;
    if (m_flags & kSpriteFlagBorder) {
        // The border's outlines span one pixel more than their sizes: the
        // lighter one ends on the pixel past the rectangle (a pixel of
        // margin all round, for either device).
        if (m_rect.w < 2 || m_rect.h < 2) return 0;
        *extent = CanvasRect{-1, -1, AddSat(m_rect.w, 2), AddSat(m_rect.h, 2)};
    }
    if (!(m_extentState & kExtentOwnRule)) return 1;
    OwnExtentRule rule = FindOwnExtentRule(typeid(*this));
    return rule ? rule(this, extent) : 0;
}

namespace {
// The kExtentOwn* bits of an element.
uint8_t OwnExtentBits(CBaseSprite* element, bool scriptDraws) {
    // An effect moves the element while it plays and switches its clipping.
    if (element->m_effect) return kExtentOwnUnknown;
    const std::type_info& type = typeid(*element);
    uint8_t bits = 0;
    if (type != typeid(CBaseSprite)) {
        // A class whose drawing is not known may draw anywhere, and may
        // draw its children anywhere too.
        if (!FindOwnExtentRule(type)) return kExtentOwnUnknown;
        bits = kExtentOwnRule;
    }
    if (scriptDraws) bits |= kExtentOwnScript;
    return bits;
}
}  // namespace

void CBaseSprite::UpdateChildExtent() {
    bool unbounded = false, any = false;
    int64_t left = 0, top = 0, right = 0, bottom = 0;
    // Every child is brought up to date, even once the answer is known to
    // be unbounded: an element up to date has its whole subtree up to date.
    for (CBaseSprite* child = m_firstChild; child; child = child->m_nextSibling) {
        CanvasRect e;
        // Hidden children count too: they may be shown without the
        // parent hearing of it.
        if (!child->DrawnExtent(&e)) {
            unbounded = true;
            continue;
        }
        if (e.w == 0 || e.h == 0) continue;
        const int64_t l = AddSat(child->m_rect.x, e.x);
        const int64_t t = AddSat(child->m_rect.y, e.y);
        const int64_t r = AddSat(l, e.w);
        const int64_t b = AddSat(t, e.h);
        if (!any) {
            left = l, top = t, right = r, bottom = b;
            any = true;
        } else {
            if (l < left) left = l;
            if (t < top) top = t;
            if (r > right) right = r;
            if (b > bottom) bottom = b;
        }
    }
    // Kept in 32 bits: an extent beyond them is taken as unbounded.
    if (any && (left < INT32_MIN || top < INT32_MIN || right > INT32_MAX || bottom > INT32_MAX))
        unbounded = true;
    m_extentState =
        static_cast<uint8_t>((unbounded ? kExtentUnbounded : 0) | (!any ? kExtentEmpty : 0) |
                             OwnExtentBits(this, GetHandlerName(kHandlerOnDraw)));
    m_childExtent[0] = any && !unbounded ? static_cast<int32_t>(left) : 0;
    m_childExtent[1] = any && !unbounded ? static_cast<int32_t>(top) : 0;
    m_childExtent[2] = any && !unbounded ? static_cast<int32_t>(right) : 0;
    m_childExtent[3] = any && !unbounded ? static_cast<int32_t>(bottom) : 0;
}

int CBaseSprite::DrawnExtent(CanvasRect* extent) {
    // The common case first, as the walk asks it of every child it passes:
    // a plain element up to date whose children draw somewhere bounded.
    constexpr uint8_t kNotPlain = kExtentStale | kExtentUnbounded | kExtentEmpty |
                                  kExtentOwnUnknown | kExtentOwnRule | kExtentOwnScript |
                                  kExtentChildrenSkipped;
    if (!(m_extentState & kNotPlain) && !(m_flags & (kSpriteFlagFrame | kSpriteFlagBorder)) &&
        m_rect.w > 0 && m_rect.h > 0) {
        const int64_t left = m_childExtent[0] < 0 ? m_childExtent[0] : 0;
        const int64_t top = m_childExtent[1] < 0 ? m_childExtent[1] : 0;
        const int64_t right = m_childExtent[2] > m_rect.w ? m_childExtent[2] : m_rect.w;
        const int64_t bottom = m_childExtent[3] > m_rect.h ? m_childExtent[3] : m_rect.h;
        *extent = CanvasRect{left, top, right - left, bottom - top};
        return 1;
    }
    const bool skippedAndNeeded = (m_extentState & kExtentChildrenSkipped) &&
                                  !(m_flags & kSpriteFlagFrame) &&
                                  !(m_extentState & kExtentOwnUnknown);
    if ((m_extentState & kExtentStale) || skippedAndNeeded) {
        // A clipping element, or one that may draw anywhere, answers the
        // same whatever its children do: they are left as they are, so a
        // list scrolling through many children costs nothing here. They are
        // brought up to date once the answer depends on them.
        const uint8_t own = OwnExtentBits(this, GetHandlerName(kHandlerOnDraw));
        if ((m_flags & kSpriteFlagFrame) || (own & kExtentOwnUnknown))
            m_extentState = static_cast<uint8_t>(own | kExtentChildrenSkipped);
        else
            UpdateChildExtent();
    }
    CanvasRect own;
    if (!OwnDrawnExtent(&own)) return 0;
    if (m_flags & kSpriteFlagFrame) {
        *extent = own;
        return 1;
    }
    if (m_extentState & kExtentUnbounded) return 0;
    if (m_extentState & kExtentEmpty) {
        *extent = own;
        return 1;
    }
    // The union with the children's extent, inline: the walk asks this of
    // every child it passes. own is never negative in size here.
    int64_t left = m_childExtent[0], top = m_childExtent[1];
    int64_t right = m_childExtent[2], bottom = m_childExtent[3];
    if (own.w != 0 && own.h != 0) {
        if (own.x < left) left = own.x;
        if (own.y < top) top = own.y;
        const int64_t r = AddSat(own.x, own.w), b = AddSat(own.y, own.h);
        if (r > right) right = r;
        if (b > bottom) bottom = b;
    }
    *extent = CanvasRect{left, top, right - left, bottom - top};
    return 1;
}

// ---- Popups and overlays ----

void CBaseSprite::DrawPopup(CCanvas*) {}

void CBaseSprite::DrawPopupOf(CCanvas* canvas) {
    CBaseSprite* owner = GetRoot()->m_popupOwner;
    if (owner) owner->DrawPopup(canvas);
}

void CBaseSprite::SetPopupOwner(int flag) {
    CBaseSprite* root = GetRoot();
    if (flag) {
        if (root->m_popupOwner != this) root->m_popupOwner = this;
    } else if (root->m_popupOwner == this) {
        root->m_popupOwner = nullptr;
    }
}

int CBaseSprite::DrawOverlay(CCanvas*, CBaseSprite*) {
    return 1;
}

int CBaseSprite::DrawAncestorOverlays(CBaseSprite* element, CCanvas* canvas) {
    int result = 1;
    if (!element) return result;
    CBaseSprite* child = element;
    for (CBaseSprite* ancestor = element->m_parent; ancestor; ancestor = ancestor->m_parent) {
        result = ancestor->DrawOverlay(canvas, child);
        if (result == 0) break;
        child = ancestor;
    }
    return result;
}

// ---- Caches ----

void CBaseSprite::FreeCache() {}

void CBaseSprite::FreeCacheTree() {
    for (CBaseSprite* child = m_firstChild; child; child = child->m_nextSibling)
        child->FreeCacheTree();
    FreeCache();
}
