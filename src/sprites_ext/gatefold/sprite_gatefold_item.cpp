/*
 * A single picture of the gatefold and its two script handlers. The image slot supplies the bitmap
 * on demand: PrepareImage asks it again on every size query and every draw, and keeps whatever it
 * returns in m_bitmap. OnDraw uses the rectangle, angle and alpha written from outside, picks the
 * anchor edge from the angle's sign, and then lets the base draw the children. The property table
 * binds the src and dftsrc paths to the slot and the two handler names to their handler slots.
 */
#include "sprites_ext/gatefold/sprite_gatefold_item.h"

#include "graphics/bitmap/bitmap.h"
#include "graphics/canvas/canvas.h"
#include "sprites_ext/attribute_values.h"

namespace {

// The perspective flags: 1 anchored at the right edge, 2 width held to
// the rectangle, 4 a fading mirror copy below.
constexpr int32_t kAnchorRight = 1;
constexpr int32_t kLimitWidth = 2;
constexpr int32_t kMirror = 4;

}  // namespace

CSpriteGatefoldItem::CSpriteGatefoldItem(CEngineState* engine) : CBaseSprite(engine) {
    // No frame: the mirror copy draws below the rectangle.
    m_flags = kSpriteFlagVisible | kSpriteFlagEnable;
}

CSpriteGatefoldItem::CSpriteGatefoldItem(const CSpriteGatefoldItem& source)
    : CBaseSprite(source), m_angle(source.m_angle), m_image(source.m_image) {}

CSpriteGatefoldItem::~CSpriteGatefoldItem() {
    m_image.Release(m_engine);
}

int CSpriteGatefoldItem::GetHandlerCount() {
    return kGatefoldItemHandlerCount;
}

// Replaces m_bitmap on each call, so a failed prepare leaves it null and the size getters report
// 0.
int CSpriteGatefoldItem::PrepareImage() {
    m_bitmap = m_image.Prepare(m_engine);
    return m_bitmap ? 1 : 0;
}

int64_t CSpriteGatefoldItem::GetImageWidth() {
    return PrepareImage() ? m_bitmap->width : 0;
}

int64_t CSpriteGatefoldItem::GetImageHeight() {
    return PrepareImage() ? m_bitmap->height : 0;
}

int CSpriteGatefoldItem::OnDraw(CCanvas* canvas) {
    if (PrepareImage()) {
        const int32_t bw = static_cast<int32_t>(m_bitmap->width);
        const int32_t bh = static_cast<int32_t>(m_bitmap->height);
        // A negative angle turns the picture about its right edge: the source anchor moves to x =
        // bw and the right-anchor flag is added.
        const bool right = m_angle < 0;
        canvas->DrawImagePerspective(
            m_bitmap, 0, 0, SpriteExt_ClampToInt32(m_rect.w), SpriteExt_ClampToInt32(m_rect.h), 0,
            bw, right ? bw : 0, bh / 2, static_cast<int32_t>(m_angle),
            kLimitWidth | kMirror | (right ? kAnchorRight : 0), m_alpha, nullptr);
    }
    // Runs whether or not a picture was drawn, so children still appear without a bitmap.
    return CBaseSprite::OnDraw(canvas);
}

int CSpriteGatefoldItem::FireSelect() {
    return CallHandlerSprite(kGatefoldItemOnSelect, 1);
}

void CSpriteGatefoldItem::SetFocused() {
    // The flag limits OnFocus to one call; nothing in this file clears it.
    if (m_focused) return;
    m_focused = 1;
    CallHandlerSprite(kGatefoldItemOnFocus, 1);
}

// ---- Attributes ----

SPRITE_CLASS_DEFINE(CSpriteGatefoldItem, CBaseSprite, "gf-item")

const SpritePropertyEntry CSpriteGatefoldItem::kPropertyTable[] = {
    {"src", kSpriteKindText, SpriteAccessor(&CSpriteGatefoldItem::SetProperty_Src), 0},
    {"dftsrc", kSpriteKindText, SpriteAccessor(&CSpriteGatefoldItem::SetProperty_Dftsrc), 0},
    {"OnSelect", kSpriteKindText, SpriteAccessor(&CSpriteGatefoldItem::SetProperty_OnSelect), 0},
    {"OnFocus", kSpriteKindText, SpriteAccessor(&CSpriteGatefoldItem::SetProperty_OnFocus), 0},
    {nullptr, 0, SpritePropertyAccessor(), 0},
};

int CSpriteGatefoldItem::SetProperty_Src(const char* text, int) {
    return m_image.SetSource(text, this, false);
}

int CSpriteGatefoldItem::SetProperty_Dftsrc(const char* text, int) {
    return m_image.SetDefault(text, this);
}

int CSpriteGatefoldItem::SetProperty_OnSelect(const char* text, int) {
    return SetHandlerName(kGatefoldItemOnSelect, text);
}

int CSpriteGatefoldItem::SetProperty_OnFocus(const char* text, int) {
    return SetHandlerName(kGatefoldItemOnFocus, text);
}
