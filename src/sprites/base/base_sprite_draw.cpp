// Drawing: the bracket of BeginDraw and EndDraw around each element, the
// walk over the children, popups, overlays and the drawing caches.
//
// While an element draws, the canvas origin is the element's screen
// position, so it draws its content from (0, 0) to (width, height).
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

// Draws each child through its bracket, in child order.
void DrawChildren(CBaseSprite* element, CCanvas* canvas) {
    for (CBaseSprite* child = element->m_firstChild; child; child = child->m_nextSibling) {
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

int CBaseSprite::OnDraw(CCanvas* canvas) {
    // A script that draws the element draws its children too, or not.
    if (GetHandlerName(kHandlerOnDraw) && GetScriptContext()) {
        CallHandlerInt(kHandlerOnDraw, reinterpret_cast<intptr_t>(canvas), 1);
        return 1;
    }
    if (!IsPageRoot()) {
        DrawChildren(this, canvas);
        return 1;
    }
    // The page root brackets itself, lifted by a shown status bar.
    const int64_t lift = (m_engine && m_engine->m_cleanBarFlag) ? m_engine->m_cleanBarHeight : 0;
    m_rect.y -= lift;
    SpriteDrawSave save{};
    if (BeginDraw(canvas, &save)) {
        DrawChildren(this, canvas);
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
        // Only a child that opened its bracket closes it again.
        if (child->BeginDraw(canvas, &save)) {
            child->DrawContent(canvas);
            child->EndDraw(canvas, &save);
        }
    }
}

int CBaseSprite::DrawThroughProtocol(CBaseSprite* element, CCanvas* canvas) {
    if (!element) return 0;
    SpriteDrawSave save{};
    if (!element->BeginDraw(canvas, &save)) return 0;
    element->OnDraw(canvas);
    element->EndDraw(canvas, &save);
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
