/*
 * A cover-flow item keeps a picture of itself for the moving or outer positions. RenderToPixmap
 * lays the item out at the offscreen canvas's size, draws it there and copies the result into
 * m_picture. DrawPixmap stretches that picture into a given rectangle, rendering first when none
 * is cached. While rendering, FilterInvalidate refuses invalidations, so the temporary size change
 * asks for no redraws. SetFocused and ClearFocused fire their handlers only when m_focused
 * actually changes, and the three properties bind the handler names.
 */
#include "sprites_ext/vertical_coverflow/sprite_coverflow_v_item.h"

#include "graphics/bitmap/bitmap.h"
#include "graphics/canvas/canvas.h"
#include "graphics/device/gfx_device.h"
#include "graphics/pixmap/pixmap.h"
#include "sprites_ext/attribute_values.h"

CSpriteCoverflowVItem::CSpriteCoverflowVItem(CEngineState* engine) : CBaseSprite(engine) {
    m_flags = kSpriteFlagVisible | kSpriteFlagEnable | kSpriteFlagFrame;
}

CSpriteCoverflowVItem::CSpriteCoverflowVItem(const CSpriteCoverflowVItem& source)
    : CBaseSprite(source) {}

CSpriteCoverflowVItem::~CSpriteCoverflowVItem() {
    DropPixmap();
}

int CSpriteCoverflowVItem::GetHandlerCount() {
    return kCoverflowVItemHandlerCount;
}

void CSpriteCoverflowVItem::FreeCache() {
    DropPixmap();
}

int CSpriteCoverflowVItem::FilterInvalidate(CanvasRect*, CBaseSprite*) {
    return m_rendering ? 0 : 1;
}

void CSpriteCoverflowVItem::DropPixmap() {
    // After this, the next DrawPixmap renders the item again.
    delete m_picture;
    m_picture = nullptr;
}

// ---- The picture ----

void CSpriteCoverflowVItem::RenderToPixmap(CCanvas* offscreen) {
    if (!offscreen) return;
    const int64_t w = offscreen->GetWidth();
    const int64_t h = offscreen->GetHeight();
    if (w <= 0 || h <= 0) return;
    if (!m_picture) m_picture = new CPixmap(m_engine);
    if (!m_picture) return;

    m_rendering = 1;
    GfxDevice* device = offscreen->GetDevice();
    // The clip is reset and the offset zeroed, so the face lands at the canvas origin whatever the
    // last draw left. The clear removes the previous item's picture.
    offscreen->ResetClip();
    Device_SetOffset(device, 0, 0);
    offscreen->ClearRect(0, 0, static_cast<int32_t>(w), static_cast<int32_t>(h));
    // The face is laid out and drawn at the middle position's full size.
    const int64_t savedW = m_rect.w;
    const int64_t savedH = m_rect.h;
    m_rect.w = w;
    m_rect.h = h;
    LayoutChildrenByBox();
    CBaseSprite::OnDraw(offscreen);
    m_rect.w = savedW;
    m_rect.h = savedH;
    m_rendering = 0;

    Bitmap* copy = offscreen->CreateCompatibleBitmap(w, h);
    if (!copy) return;
    offscreen->CopyToBitmap(copy, 0, 0, 0, 0, static_cast<int32_t>(w), static_cast<int32_t>(h));
    // What the face leaves uncovered stays transparent.
    copy->hasAlpha = 1;
    m_picture->CreateFromBitmap(copy);
    Bitmap_Free(copy);
}

void CSpriteCoverflowVItem::DrawPixmap(CCanvas* canvas, const CanvasRect& rect,
                                       CCanvas* offscreen) {
    // The picture is made on first use. Without an offscreen canvas, nothing is drawn.
    if (!m_picture) RenderToPixmap(offscreen);
    Bitmap* bitmap = m_picture ? m_picture->GetBitmap() : nullptr;
    if (!bitmap) return;
    canvas->StretchImage(bitmap, SpriteExt_ClampToInt32(rect.x), SpriteExt_ClampToInt32(rect.y),
                         SpriteExt_ClampToInt32(rect.w), SpriteExt_ClampToInt32(rect.h), 0, 0,
                         static_cast<int32_t>(bitmap->width), static_cast<int32_t>(bitmap->height),
                         255);
}

// ---- Events ----

int CSpriteCoverflowVItem::FireSelect() {
    return CallHandlerSprite(kCoverflowVItemOnSelect, 1);
}

void CSpriteCoverflowVItem::SetFocused() {
    // A repeated call does nothing, so the focus handler runs once per change.
    if (m_focused) return;
    m_focused = 1;
    CallHandlerSprite(kCoverflowVItemOnFocus, 1);
}

void CSpriteCoverflowVItem::ClearFocused() {
    if (!m_focused) return;
    m_focused = 0;
    CallHandlerSprite(kCoverflowVItemOnLostFocus, 1);
}

// ---- Attributes ----

SPRITE_CLASS_DEFINE(CSpriteCoverflowVItem, CBaseSprite, "coverflowv-item")

const SpritePropertyEntry CSpriteCoverflowVItem::kPropertyTable[] = {
    {"OnSelect", kSpriteKindText, SpriteAccessor(&CSpriteCoverflowVItem::SetProperty_OnSelect), 0},
    {"OnFocus", kSpriteKindText, SpriteAccessor(&CSpriteCoverflowVItem::SetProperty_OnFocus), 0},
    {"OnLostFocus", kSpriteKindText,
     SpriteAccessor(&CSpriteCoverflowVItem::SetProperty_OnLostFocus), 0},
    {nullptr, 0, SpritePropertyAccessor(), 0},
};

int CSpriteCoverflowVItem::SetProperty_OnSelect(const char* text, int) {
    return SetHandlerName(kCoverflowVItemOnSelect, text);
}

int CSpriteCoverflowVItem::SetProperty_OnFocus(const char* text, int) {
    return SetHandlerName(kCoverflowVItemOnFocus, text);
}

int CSpriteCoverflowVItem::SetProperty_OnLostFocus(const char* text, int) {
    return SetHandlerName(kCoverflowVItemOnLostFocus, text);
}
