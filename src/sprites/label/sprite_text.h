#pragma once
// What the text elements (label, button) share: the alignment words and
// codes, and where an aligned line of text starts inside the element.
#include <cstdint>

#include "platform/text/wstr.h"

class CBaseSprite;

class CFontHandle;

// Alignment codes as the elements store them.
enum : uint32_t {
    kTextAlignLeft = 0,
    kTextAlignRight = 1,
    kTextAlignTop = 2,
    kTextAlignBottom = 3,
    kTextAlignCenter = 4,
};

// "center", "left" or "right" (ASCII case-insensitive) into *code. A null
// or empty text is refused (0); another word is accepted and leaves *code.
int SpriteText_ParseHAlign(const char* text, uint32_t* code);
// The same for "center", "top" and "bottom".
int SpriteText_ParseVAlign(const char* text, uint32_t* code);

// Where the text starts: centred at (width - text width - 1) / 2, right at
// width - text width, otherwise 0.
int64_t SpriteText_AlignX(uint32_t hAlign, int64_t width, int64_t textWidth);
// Centred at (height - text height) / 2, bottom at height - text height,
// otherwise (top and any other code) 0.
int64_t SpriteText_AlignY(uint32_t vAlign, int64_t height, int64_t textHeight);

// The offsets of an aligned text inside a width x height element: *x for
// the centre and right alignments, *y for centre and bottom; left and top
// leave them as they are.
void SpriteText_AlignOffsets(uint32_t hAlign, uint32_t vAlign, int64_t width, int64_t height,
                             int64_t textWidth, int64_t textHeight, int64_t* x, int64_t* y);

// The width of the whole text (0 without a text) and the line height, both
// 0 without a font.
void SpriteText_Measure(CFontHandle* font, const WChar* text, int64_t* width, int64_t* height);

// A copy of length units of the text (all of it when length is negative);
// no text gives an empty text. Null only when memory ran out.
WChar* SpriteText_Copy(const WChar* text, int64_t length);
// Replaces the text *slot of element e by such a copy, charging the change
// of its size to e's application (app_ledger.h) where the copy is made: an
// element text set from page input counts against the page's ceiling. 0, and
// the old text kept, when the copy does not fit or memory ran out.
int SpriteText_Replace(CBaseSprite* e, WChar** slot, const WChar* text, int64_t length);
// The same for a UTF-8 text the element keeps (a handler's name, a path, a
// value it reads later): *slot becomes a copy of text, or null for a null
// text.
int SpriteText_ReplaceUtf8(CBaseSprite* e, char** slot, const char* text);
// Moves the charge of element e's texts from the text old to fresh, for an
// element that makes its new text itself (converted, formatted); false, and
// the charge as it was, when fresh does not fit: the element then keeps old
// and frees fresh.
bool SpriteText_Recharge(CBaseSprite* e, const WChar* old, const WChar* fresh);
// Charges a text an element's copy took over from its source; false when it
// does not fit (the copy then holds it uncharged).
bool SpriteText_ChargeCopy(CBaseSprite* e, const WChar* text);
