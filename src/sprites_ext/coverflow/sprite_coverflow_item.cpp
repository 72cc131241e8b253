// The cover flow item: its picture, caption, drawing bracket and events.
#include "sprites_ext/coverflow/sprite_coverflow_item.h"

#include "graphics/bitmap/bitmap.h"
#include "graphics/canvas/canvas.h"
#include "graphics/core/engine_state.h"
#include "graphics/device/gfx_device.h"
#include "platform/base/mem.h"
#include "platform/text/str.h"
#include "sprites/label/sprite_text.h"
#include "sprites/base/sprite_rect.h"
#include "sprites/services/sprite_scale.h"
#include "sprites_ext/attribute_values.h"

CSpriteCoverflowItem::CSpriteCoverflowItem(CEngineState* engine) : CBaseSprite(engine) {
    m_flags = kSpriteFlagVisible | kSpriteFlagEnable | kSpriteFlagFrame;
}

// The copy takes the geometry and deltas, and gets its own duplicates of the source and caption
// texts, so each item frees only its own.
CSpriteCoverflowItem::CSpriteCoverflowItem(const CSpriteCoverflowItem& source)
    : CBaseSprite(source),
      m_angle(source.m_angle),
      m_rightSide(source.m_rightSide),
      m_dx(source.m_dx),
      m_dy(source.m_dy),
      m_dw(source.m_dw),
      m_dh(source.m_dh),
      m_image(source.m_image),
      m_srcText(source.m_srcText ? Str_Dup(source.m_srcText) : nullptr),
      m_text(source.m_text ? WStr_Dup(source.m_text) : nullptr),
      m_drawRect(source.m_drawRect) {}

CSpriteCoverflowItem::~CSpriteCoverflowItem() {
    m_image.Release(m_engine);
    Mem_Free(m_srcText);
    Mem_Free(m_text);
}

int CSpriteCoverflowItem::GetHandlerCount() {
    return kCoverflowItemHandlerCount;
}

void CSpriteCoverflowItem::SetRect(int64_t x, int64_t y, int64_t w, int64_t h) {
    // Setting the rectangle zeroes the per-draw deltas. The cover flow's OnDraw therefore sets
    // m_dx..m_dh after SetRect, and each draw starts from the plain slot.
    m_rect = CanvasRect{x, y, w, h};
    m_drawRect = m_rect;
    m_dx = m_dy = m_dw = m_dh = 0;
}

// ---- Drawing ----

int CSpriteCoverflowItem::BeginDraw(CCanvas* canvas, SpriteDrawSave* save) {
    // A hidden item, or a missing canvas or save, is not drawn: 0 is returned before anything is
    // changed.
    if (!(m_flags & kSpriteFlagVisible) || !canvas || !save) return 0;
    GfxDevice* device = canvas->GetDevice();
    // The caller's origin and clip are saved here so EndDraw can put them back.
    Device_GetOffset(device, &save->originX, &save->originY);
    Device_GetClipRect(device, &save->clipX, &save->clipY, &save->clipW, &save->clipH);
    // The draw rectangle is the slot plus the deltas, each sum widened and then saturated. For
    // example, slot x 40 with m_dx -6 draws at 34.
    m_drawRect = CanvasRect{
        Sprite_Saturate(SpriteWide(m_rect.x) + m_dx), Sprite_Saturate(SpriteWide(m_rect.y) + m_dy),
        Sprite_Saturate(SpriteWide(m_rect.w) + m_dw), Sprite_Saturate(SpriteWide(m_rect.h) + m_dh)};
    const int64_t left = Sprite_Saturate(SpriteWide(save->originX) + m_drawRect.x);
    const int64_t top = Sprite_Saturate(SpriteWide(save->originY) + m_drawRect.y);
    // Twice the height: the picture may draw a reflection below itself.
    const CanvasRect area{left, top, m_drawRect.w, Sprite_Saturate(SpriteWide(m_drawRect.h) * 2)};
    const CanvasRect visible =
        SpriteRect_Intersect(area, CanvasRect{save->clipX, save->clipY, save->clipW, save->clipH});
    // When nothing is visible, the clip and origin have not been changed yet, so there is nothing
    // to restore.
    if (SpriteRect_IsEmpty(visible)) return 0;
    canvas->SetClip(visible.x, visible.y, visible.w, visible.h);
    Device_SetOffset(device, left, top);
    // When the engine's immediate sprite is this item, the origin and clip just set are restored
    // and 0 is returned, so the item is not drawn through this bracket.
    if (m_engine && m_engine->m_immediateSprite == this) {
        Device_SetOffset(device, save->originX, save->originY);
        canvas->SetClip(save->clipX, save->clipY, save->clipW, save->clipH);
        return 0;
    }
    return 1;
}

int CSpriteCoverflowItem::OnDraw(CCanvas* canvas) {
    if (Bitmap* bitmap = m_image.Prepare(m_engine)) {
        const int32_t bw = static_cast<int32_t>(bitmap->width);
        const int32_t bh = static_cast<int32_t>(bitmap->height);
        // The picture is squeezed into the draw rectangle at the origin BeginDraw set. The side
        // flag picks bw or 0 and the turn direction, and m_angle gives the turn at half the bitmap
        // height; the sizes are clamped to int32.
        canvas->DrawImagePerspective(bitmap, 0, 0, SpriteExt_ClampToInt32(m_drawRect.w),
                                     SpriteExt_ClampToInt32(m_drawRect.h), 0, bw,
                                     m_rightSide ? bw : 0, bh / 2, static_cast<int32_t>(m_angle),
                                     m_rightSide ? 1 : 0, 255, nullptr);
    }
    return CBaseSprite::OnDraw(canvas);
}

int CSpriteCoverflowItem::EndDraw(CCanvas* canvas, SpriteDrawSave* save) {
    if (!canvas || !save) return 1;
    GfxDevice* device = canvas->GetDevice();
    if (m_flags & kSpriteFlagBorder) {
        const uint32_t pen = Device_GetPenColor(device);
        // A light frame inset by one pixel is drawn, then a darker one at the edge. The pen colour
        // is restored afterwards.
        const CanvasRect inner{1, 1, m_drawRect.w - 1, m_drawRect.h - 1};
        Device_SetPenColor(device, canvas->FilterColor(0xC0C0C0));
        canvas->DrawRect(&inner);
        const CanvasRect outer{0, 0, m_drawRect.w - 1, m_drawRect.h - 1};
        Device_SetPenColor(device, canvas->FilterColor(0x808080));
        canvas->DrawRect(&outer);
        Device_SetPenColor(device, pen);
    }
    // Restoring the saved origin and clip lets the next item draw from the cover flow's origin.
    Device_SetOffset(device, save->originX, save->originY);
    canvas->SetClip(save->clipX, save->clipY, save->clipW, save->clipH);
    return 1;
}

// ---- Events ----

int CSpriteCoverflowItem::FireSelect() {
    return CallHandlerSprite(kCoverflowItemOnSelect, 1);
}

void CSpriteCoverflowItem::SetFocused() {
    // OnFocus fires only on a real change from unfocused, so repeated calls fire it once.
    if (m_focused) return;
    m_focused = 1;
    CallHandlerSprite(kCoverflowItemOnFocus, 1);
}

void CSpriteCoverflowItem::ClearFocused() {
    if (!m_focused) return;
    m_focused = 0;
    CallHandlerSprite(kCoverflowItemOnLostFocus, 1);
}

// ---- Attributes ----

SPRITE_CLASS_DEFINE(CSpriteCoverflowItem, CBaseSprite, "coverflow-item")

const SpritePropertyEntry CSpriteCoverflowItem::kPropertyTable[] = {
    {"src", kSpriteKindText, SpriteAccessor(&CSpriteCoverflowItem::SetProperty_Src), 0},
    {"dftsrc", kSpriteKindText, SpriteAccessor(&CSpriteCoverflowItem::SetProperty_Dftsrc), 0},
    {"text", kSpriteKindWText, SpriteAccessor(&CSpriteCoverflowItem::SetProperty_Text), 0},
    {"OnSelect", kSpriteKindText, SpriteAccessor(&CSpriteCoverflowItem::SetProperty_OnSelect), 0},
    {"OnFocus", kSpriteKindText, SpriteAccessor(&CSpriteCoverflowItem::SetProperty_OnFocus), 0},
    {"OnLostFocus", kSpriteKindText, SpriteAccessor(&CSpriteCoverflowItem::SetProperty_OnLostFocus),
     0},
    {"src", kSpriteKindText, SpriteAccessor(&CSpriteCoverflowItem::GetProperty_Src), 1},
    {nullptr, 0, SpritePropertyAccessor(), 0},
};

int CSpriteCoverflowItem::SetProperty_Src(const char* text, int) {
    // A null or empty source is refused and the old source stays. The copy is made before the old
    // text is freed, so a failed duplicate leaves m_srcText as it was.
    if (!text || !text[0]) return 0;
    char* copy = Str_Dup(text);
    if (!copy) return 0;
    Mem_Free(m_srcText);
    m_srcText = copy;
    return m_image.SetSource(text, this);
}

int CSpriteCoverflowItem::SetProperty_Dftsrc(const char* text, int) {
    return m_image.SetDefault(text, this);
}

int CSpriteCoverflowItem::SetProperty_Text(const WChar* text, int, int64_t length) {
    // A null caption is refused. Otherwise the given length goes to SpriteText_Replace, which
    // replaces m_text.
    if (!text) return 0;
    return SpriteText_Replace(this, &m_text, text, length);
}

int CSpriteCoverflowItem::SetProperty_OnSelect(const char* text, int) {
    return SetHandlerName(kCoverflowItemOnSelect, text);
}

int CSpriteCoverflowItem::SetProperty_OnFocus(const char* text, int) {
    return SetHandlerName(kCoverflowItemOnFocus, text);
}

int CSpriteCoverflowItem::SetProperty_OnLostFocus(const char* text, int) {
    return SetHandlerName(kCoverflowItemOnLostFocus, text);
}

char* CSpriteCoverflowItem::GetProperty_Src(int) {
    // The getter returns a fresh duplicate, or null when no source was set.
    return m_srcText ? Str_Dup(m_srcText) : nullptr;
}
