/*
 * Gives a globe item its depth styling and its three extra events. SetDepth blends each RGB
 * channel of the normal colour toward the final colour, and scales the normal font size toward a
 * final percentage. The Fire methods call the handlers set through the OnSelect, OnFocus and
 * OnLostFocus attributes. The attribute setters only store values, so nothing is restyled until
 * SetDepth is next called.
 */
#include "sprites_ext/globe/sprite_globe_item.h"

#include "platform/text/str.h"
#include "sprites/services/sprite_scale.h"
#include "sprites_ext/attribute_values.h"

namespace {

// One channel blended toward the final colour by c / 256 (c: 0..255); the
// difference is scaled with a floor, as a right shift of it would.
uint32_t Blend(uint32_t from, uint32_t to, int64_t c, int shift) {
    // Example: channel 255 toward 0 at c 128 gives product -32640 and step -128 (the floor of
    // -127.5), so the result is 127. From 0 toward 255 the step is 127. The clamp keeps the sum
    // within one byte.
    const int64_t a = (from >> shift) & 0xFF;
    const int64_t b = (to >> shift) & 0xFF;
    const int64_t product = (b - a) * c;
    const int64_t step = product >= 0 ? product / 256 : -((-product + 255) / 256);
    return static_cast<uint32_t>(SpriteExt_Clamp(a + step, 0, 255)) << shift;
}

}  // namespace

CSpriteGlobeItem::CSpriteGlobeItem(CEngineState* engine) : CSpriteLabel(engine) {
    // The auto-extend field is cleared before 1 is written into it, so whatever value the label
    // had put there is replaced.
    m_flags = kSpriteFlagVisible | kSpriteFlagActive | kSpriteFlagEnable;
    m_style = (m_style & ~kLabelAutoExtendMask) | (1u << kLabelAutoExtendShift);
}

int CSpriteGlobeItem::GetHandlerCount() {
    // This counts the base handlers plus the item's three, so the indices from kGlobeItemOnSelect
    // to kGlobeItemOnLostFocus fall inside the count.
    return kGlobeItemHandlerCount;
}

void CSpriteGlobeItem::SetDepth(double colorDepth, double fontDepth, int64_t finalScale) {
    if (m_normalColor != 0 || m_finalColor != 0) {
        // The depth is rounded onto 0..255 for Blend, so 0.5 gives 128. Each channel is blended on
        // its own, and the top byte of the colour stays 0.
        const int64_t c = Sprite_Truncate(colorDepth * 255 + 0.5);
        const uint32_t color = Blend(m_normalColor, m_finalColor, c, 16) |
                               Blend(m_normalColor, m_finalColor, c, 8) |
                               Blend(m_normalColor, m_finalColor, c, 0);
        SetProperty_Color(color, 1);
    }
    if (m_normalFontSize != 0) {
        // In floating point: a whole-number ratio would make every final
        // scale below 100 act as 0.
        const double ratio = static_cast<double>(finalScale) / 100.0;
        // Example: with a normal size of 20 and a final scale of 50, depth 1 gives 10 and depth
        // 0.5 gives 15. A final scale of 0 at the back gives 0, which the next line raises to 1.
        int64_t size = Sprite_Truncate(m_normalFontSize * ((ratio - 1.0) * fontDepth + 1.0));
        if (size < 1) size = 1;
        SetFontSize(SpriteExt_Clamp(size, 1, 0xFFFF), m_fontSizeKind, 1);
    }
}

int CSpriteGlobeItem::FireSelect() {
    return CallHandlerSprite(kGlobeItemOnSelect, 1);
}

int CSpriteGlobeItem::FireFocus() {
    return CallHandlerSprite(kGlobeItemOnFocus, 1);
}

int CSpriteGlobeItem::FireLostFocus() {
    return CallHandlerSprite(kGlobeItemOnLostFocus, 1);
}

// ---- Attributes ----

SPRITE_CLASS_DEFINE(CSpriteGlobeItem, CSpriteLabel, "globe-item")

const SpritePropertyEntry CSpriteGlobeItem::kPropertyTable[] = {
    {"normal-font-size", kSpriteKindText,
     SpriteAccessor(&CSpriteGlobeItem::SetProperty_NormalFontSize), 0},
    {"normal-color", kSpriteKindColor, SpriteAccessor(&CSpriteGlobeItem::SetProperty_NormalColor),
     0},
    {"final-color", kSpriteKindColor, SpriteAccessor(&CSpriteGlobeItem::SetProperty_FinalColor), 0},
    {"OnSelect", kSpriteKindText, SpriteAccessor(&CSpriteGlobeItem::SetProperty_OnSelect), 0},
    {"OnFocus", kSpriteKindText, SpriteAccessor(&CSpriteGlobeItem::SetProperty_OnFocus), 0},
    {"OnLostFocus", kSpriteKindText, SpriteAccessor(&CSpriteGlobeItem::SetProperty_OnLostFocus), 0},
    {"normal-font-size", kSpriteKindInt,
     SpriteAccessor(&CSpriteGlobeItem::GetProperty_NormalFontSize), 1},
    {nullptr, 0, SpritePropertyAccessor(), 0},
};

int CSpriteGlobeItem::SetProperty_NormalFontSize(const char* text, int) {
    // Null text leaves the size alone and returns 0. The parsed number is clamped into a 16-bit
    // word. The size kind is reset to 0, and that is the kind SetDepth passes on to SetFontSize.
    if (!text) return 0;
    m_normalFontSize = SpriteExt_ClampWord(Str_ToL(text, nullptr, 10));
    m_fontSizeKind = 0;
    return 1;
}

int CSpriteGlobeItem::SetProperty_NormalColor(int64_t value, int) {
    // Only the 24 RGB bits are kept, since Blend reads no other channel.
    m_normalColor = static_cast<uint32_t>(value) & 0xFFFFFF;
    return 1;
}

int CSpriteGlobeItem::SetProperty_FinalColor(int64_t value, int) {
    m_finalColor = static_cast<uint32_t>(value) & 0xFFFFFF;
    return 1;
}

int CSpriteGlobeItem::SetProperty_OnSelect(const char* text, int) {
    return SetHandlerName(kGlobeItemOnSelect, text);
}

int CSpriteGlobeItem::SetProperty_OnFocus(const char* text, int) {
    return SetHandlerName(kGlobeItemOnFocus, text);
}

int CSpriteGlobeItem::SetProperty_OnLostFocus(const char* text, int) {
    return SetHandlerName(kGlobeItemOnLostFocus, text);
}

int64_t CSpriteGlobeItem::GetProperty_NormalFontSize(int) {
    return m_normalFontSize;
}
