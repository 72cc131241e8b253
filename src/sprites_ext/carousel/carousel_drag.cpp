/*
 * Draws a carousel straight onto the software screen canvas during a drag instead of waiting for a
 * frame. The capture step renders what lies behind the element into a bitmap of its size through
 * the engine; the draw step blits that bitmap, then draws the element, its border and its
 * ancestors' overlays inside the element's clipped screen rectangle and flushes only that
 * rectangle. The capture must come first; without a bitmap or software canvas a draw only
 * invalidates.
 */
#include "sprites_ext/carousel/carousel_drag.h"

#include "engine/core/engine.h"
#include "graphics/canvas/canvas.h"
#include "graphics/device/gfx_device.h"
#include "sprites/base/base_sprite.h"
#include "sprites/base/sprite_rect.h"
#include "sprites_ext/attribute_values.h"

namespace {

// The software screen canvas, or null when a move has to wait for the
// next frame instead.
CCanvas* SoftScreen(CBaseSprite* element) {
    CEngineState* engine = element ? element->GetEngine() : nullptr;
    if (!engine || engine->m_glMode || !engine->m_canvas) return nullptr;
    return engine->m_canvas;
}

}  // namespace

void CarouselDrag_CaptureBackground(CBaseSprite* element, Bitmap** background) {
    CCanvas* canvas = SoftScreen(element);
    if (!canvas || !background) return;
    // Only the engine itself can draw the page without the element.
    auto* engine = dynamic_cast<CEngine*>(element->GetEngine());
    if (!engine) return;
    // An existing bitmap is reused as is; a zero or negative size makes none.
    if (!*background) {
        if (element->m_rect.w <= 0 || element->m_rect.h <= 0) return;
        *background = canvas->CreateCompatibleBitmap(element->m_rect.w, element->m_rect.h);
        if (!*background) return;
    }
    engine->DrawSpriteNow(element, *background);
}

void CarouselDrag_FreeBackground(Bitmap** background) {
    if (!background || !*background) return;
    Bitmap_Free(*background);
    *background = nullptr;
}

void CarouselDrag_DrawNow(CBaseSprite* element, Bitmap* background, int64_t originX,
                          int64_t originY) {
    if (!element) return;
    CCanvas* canvas = SoftScreen(element);
    if (!canvas || !background) {
        element->Invalidate(nullptr);
        return;
    }
    CanvasRect screen = element->m_rect;
    element->ClipRectToAncestors(&screen);
    if (SpriteRect_IsEmpty(screen)) return;

    GfxDevice* device = canvas->GetDevice();
    // The device offset and clip are saved here and restored at the end, so the direct draw leaves
    // the device as the next frame expects.
    int64_t savedX = 0, savedY = 0, clipX = 0, clipY = 0, clipW = 0, clipH = 0;
    Device_GetOffset(device, &savedX, &savedY);
    Device_GetClipRect(device, &clipX, &clipY, &clipW, &clipH);
    canvas->SetClip(screen.x, screen.y, screen.w, screen.h);
    Device_SetOffset(device, originX, originY);

    const int32_t w = SpriteExt_ClampToInt32(element->m_rect.w);
    const int32_t h = SpriteExt_ClampToInt32(element->m_rect.h);
    canvas->DrawBitmapNoBlend(background, SpriteExt_ClampToInt32(originX),
                              SpriteExt_ClampToInt32(originY), 0, 0, w, h);
    element->OnDraw(canvas);
    // The offset is set again after OnDraw so both rectangles sit at the element's origin: a light
    // inner one and a darker outer one, with the old pen color put back.
    if (element->m_flags & kSpriteFlagBorder) {
        Device_SetOffset(device, originX, originY);
        const uint32_t pen = Device_GetPenColor(device);
        const CanvasRect inner{1, 1, element->m_rect.w - 1, element->m_rect.h - 1};
        Device_SetPenColor(device, canvas->FilterColor(0xC0C0C0));
        canvas->DrawRect(&inner);
        const CanvasRect outer{0, 0, element->m_rect.w - 1, element->m_rect.h - 1};
        Device_SetPenColor(device, canvas->FilterColor(0x808080));
        canvas->DrawRect(&outer);
        Device_SetPenColor(device, pen);
    }
    CBaseSprite::DrawAncestorOverlays(element, canvas);

    Device_SetOffset(device, savedX, savedY);
    canvas->SetClip(clipX, clipY, clipW, clipH);
    canvas->FlushRect(screen.x, screen.y, screen.w, screen.h);
}
