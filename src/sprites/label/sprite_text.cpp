/*
 * Holds the text helpers the label and button elements share: parsing alignment words, computing
 * where an aligned line starts, measuring, and copying texts while keeping each element's
 * m_textCharge equal to the texts it holds. The replace functions size the new text, raise the
 * charge before allocating, swap the slot, and lower the charge only after the swap when the text
 * shrank. On failure they put back the earlier charge and keep the old text. Recharge and
 * ChargeCopy move only the charge, for texts an element built or took over itself.
 */
#include "sprites/label/sprite_text.h"

#include "graphics/font/font_handle.h"
#include "platform/base/mem.h"
#include "sprites/base/base_sprite.h"
#include "platform/text/str.h"

int SpriteText_ParseHAlign(const char* text, uint32_t* code) {
    if (!text || !text[0]) return 0;
    if (Str_ICmp(text, "center") == 0)
        *code = kTextAlignCenter;
    else if (Str_ICmp(text, "left") == 0)
        *code = kTextAlignLeft;
    else if (Str_ICmp(text, "right") == 0)
        *code = kTextAlignRight;
    return 1;
}

int SpriteText_ParseVAlign(const char* text, uint32_t* code) {
    if (!text || !text[0]) return 0;
    if (Str_ICmp(text, "center") == 0)
        *code = kTextAlignCenter;
    else if (Str_ICmp(text, "top") == 0)
        *code = kTextAlignTop;
    else if (Str_ICmp(text, "bottom") == 0)
        *code = kTextAlignBottom;
    return 1;
}

int64_t SpriteText_AlignX(uint32_t hAlign, int64_t width, int64_t textWidth) {
    // The extra -1 moves an odd leftover one pixel further left: width 11 and text 5 give (11 - 5
    // - 1) / 2 = 2, leaving 4 on the right. A text wider than the element starts left of 0: width
    // 5 and text 10 give -6 / 2 = -3.
    if (hAlign == kTextAlignCenter) return (width - textWidth - 1) / 2;
    if (hAlign == kTextAlignRight) return width - textWidth;
    return 0;
}

int64_t SpriteText_AlignY(uint32_t vAlign, int64_t height, int64_t textHeight) {
    // Height 20 and text 13 give 3; a taller text gives a negative offset and spills over both
    // edges.
    if (vAlign == kTextAlignCenter) return (height - textHeight) / 2;
    if (vAlign == kTextAlignBottom) return height - textHeight;
    return 0;
}

void SpriteText_AlignOffsets(uint32_t hAlign, uint32_t vAlign, int64_t width, int64_t height,
                             int64_t textWidth, int64_t textHeight, int64_t* x, int64_t* y) {
    if (hAlign == kTextAlignCenter || hAlign == kTextAlignRight)
        *x = SpriteText_AlignX(hAlign, width, textWidth);
    if (vAlign == kTextAlignCenter || vAlign == kTextAlignBottom)
        *y = SpriteText_AlignY(vAlign, height, textHeight);
}

void SpriteText_Measure(CFontHandle* font, const WChar* text, int64_t* width, int64_t* height) {
    *width = font && text ? font->MeasureText(text, -1) : 0;
    *height = font ? font->GetHeight() : 0;
}

WChar* SpriteText_Copy(const WChar* text, int64_t length) {
    // A null text still gets its own allocation, so Replace with null leaves an empty text in the
    // slot rather than null.
    if (!text) return WStr_NDup(u"", 0);
    return length < 0 ? WStr_Dup(text) : WStr_NDup(text, length);
}

namespace {

// Counts the terminator as well, so it matches what Replace charges for a copy of units
// characters.
uint64_t TextBytes(const WChar* text) {
    return text ? static_cast<uint64_t>(WStr_Len(text) + 1) * sizeof(WChar) : 0;
}

}  // namespace

int SpriteText_Replace(CBaseSprite* e, WChar** slot, const WChar* text, int64_t length) {
    int64_t units = text ? WStr_Len(text) : 0;
    // Only a shorter length clips: a 5-unit text with length 3 charges (3 + 1) * sizeof(WChar)
    // bytes, while length 8 still charges 6 units.
    if (length >= 0 && length < units) units = length;
    const uint64_t oldBytes = TextBytes(*slot);
    const uint64_t newBytes = static_cast<uint64_t>(units + 1) * sizeof(WChar);
    const uint64_t held = e->m_textCharge.Bytes();
    // held below oldBytes clamps to 0, so the unsigned subtraction never wraps.
    const uint64_t total = (held > oldBytes ? held - oldBytes : 0) + newBytes;
    // Charged before the copy is made, so a text past the ceiling is never
    // allocated.
    if (total > held && !e->m_textCharge.SetFor(e->m_app, total)) return 0;
    WChar* copy = nullptr;
    {
        MemNoCharge counted;  // in m_textCharge, never by default too (mem.h)
        copy = SpriteText_Copy(text, length);
    }
    // The charge is restored only if it was raised; a shrinking text has not lowered it yet.
    if (!copy) {
        if (total > held) e->m_textCharge.SetFor(e->m_app, held);
        return 0;
    }
    // The old text is freed only once the copy exists, so any failure above keeps it.
    Mem_Free(*slot);
    *slot = copy;
    if (total < held) e->m_textCharge.SetFor(e->m_app, total);
    return 1;
}

int SpriteText_ReplaceUtf8(CBaseSprite* e, char** slot, const char* text) {
    const uint64_t oldBytes = *slot ? static_cast<uint64_t>(Str_Len(*slot)) + 1 : 0;
    const uint64_t newBytes = text ? static_cast<uint64_t>(Str_Len(text)) + 1 : 0;
    const uint64_t held = e->m_textCharge.Bytes();
    const uint64_t total = (held > oldBytes ? held - oldBytes : 0) + newBytes;
    // Charged before the copy is made, as SpriteText_Replace does.
    if (total > held && !e->m_textCharge.SetFor(e->m_app, total)) return 0;
    char* copy = nullptr;
    {
        MemNoCharge counted;  // in m_textCharge, never by default too (mem.h)
        copy = text ? Str_Dup(text) : nullptr;
    }
    // A null text is no failure here: the slot becomes null and the charge drops by the old size.
    if (text && !copy) {
        if (total > held) e->m_textCharge.SetFor(e->m_app, held);
        return 0;
    }
    Mem_Free(*slot);
    *slot = copy;
    if (total < held) e->m_textCharge.SetFor(e->m_app, total);
    return 1;
}

bool SpriteText_Recharge(CBaseSprite* e, const WChar* old, const WChar* fresh) {
    const uint64_t held = e->m_textCharge.Bytes();
    const uint64_t oldBytes = TextBytes(old);
    return e->m_textCharge.SetFor(e->m_app,
                                  (held > oldBytes ? held - oldBytes : 0) + TextBytes(fresh));
}

bool SpriteText_ChargeCopy(CBaseSprite* e, const WChar* text) {
    // A null text needs no charge and succeeds; otherwise e's charge grows by the text's bytes.
    return !text || e->m_textCharge.SetFor(e->m_app, e->m_textCharge.Bytes() + TextBytes(text));
}
