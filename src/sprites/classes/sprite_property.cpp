/*
 * Converts attribute text from a page into typed values and calls an element's setter or getter
 * through a row of its attribute table. A row's kind decides both the conversion (bool, hex,
 * colour, scaled, points, rectangles, floats, wide text) and the accessor form the row must carry.
 * IsSet and SpriteProperty_FormFits guard both call paths, so a mismatched or empty row answers 0
 * without a call. Wide text is copied into a temporary buffer charged to the acting application,
 * and the word search behind font styles checks the page's deadline as it goes.
 */
#include "sprites/classes/sprite_property.h"

#include <cstdint>
#include <cstdlib>

#include "graphics/core/app_ledger.h"
#include "platform/base/mem.h"
#include "platform/base/work_meter.h"
#include "platform/text/metered_text.h"
#include "platform/text/str.h"
#include "sprites/base/base_sprite.h"
#include "sprites/base/sprite_records.h"
#include "sprites/services/sprite_scale.h"
#include "sprites/services/sprite_services.h"

// True only when the member that the form names is set; kNone and any unlisted form answer false.
bool SpritePropertyAccessor::IsSet() const {
    switch (form) {
        case kSetInt:
            return setInt != nullptr;
        case kSetText:
            return setText != nullptr;
        case kSetWText:
            return setWText != nullptr;
        case kSetValues:
            return setValues != nullptr;
        case kSetPair:
            return setPair != nullptr;
        case kSetQuad:
            return setQuad != nullptr;
        case kSetFloat:
            return setFloat != nullptr;
        case kGetInt:
            return getInt != nullptr;
        case kGetText:
            return getText != nullptr;
        case kGetWText:
            return getWText != nullptr;
        case kGetPair:
            return getPair != nullptr;
        case kNone:
            break;
    }
    return false;
}

namespace {

// Every integer-like kind, colours and scaled values included, shares the one int setter, because
// ConvertInt turns the text into an integer before the call.
SpritePropertyAccessor::Form SetterForm(int64_t kind) {
    switch (kind) {
        case kSpriteKindInt:
        case kSpriteKindBool:
        case kSpriteKindHex:
        case kSpriteKindColor:
        case kSpriteKindScaled:
        case kSpriteKindScaled2:
            return SpritePropertyAccessor::kSetInt;
        case kSpriteKindText:
            return SpritePropertyAccessor::kSetText;
        case kSpriteKindWText:
            return SpritePropertyAccessor::kSetWText;
        case kSpriteKindPoint:
        case kSpriteKindSize:
        case kSpriteKindRect:
        case kSpriteKindPointRaw:
            return SpritePropertyAccessor::kSetValues;
        case kSpriteKindPair:
            return SpritePropertyAccessor::kSetPair;
        case kSpriteKindBox4:
            return SpritePropertyAccessor::kSetQuad;
        case kSpriteKindFloat:
            return SpritePropertyAccessor::kSetFloat;
        default:
            return SpritePropertyAccessor::kNone;
    }
}

// Only four kinds have a getter form; a getter row of any other kind, such as colour or rect, gets
// kNone and so never fits.
SpritePropertyAccessor::Form GetterForm(int64_t kind) {
    switch (kind) {
        case kSpriteKindInt:
            return SpritePropertyAccessor::kGetInt;
        case kSpriteKindText:
            return SpritePropertyAccessor::kGetText;
        case kSpriteKindWText:
            return SpritePropertyAccessor::kGetWText;
        case kSpriteKindSize:
            return SpritePropertyAccessor::kGetPair;
        default:
            return SpritePropertyAccessor::kNone;
    }
}

}  // namespace

// A row fits when its accessor form is exactly the one its direction and kind ask for; for
// example, a kSpriteKindRect setter row must hold setValues, and a wanted form of kNone never
// fits.
bool SpriteProperty_FormFits(const SpritePropertyEntry& row) {
    const SpritePropertyAccessor::Form want =
        row.getter ? GetterForm(row.kind) : SetterForm(row.kind);
    return want != SpritePropertyAccessor::kNone && row.accessor.form == want;
}

// ---- Conversions ----

int64_t SpriteProperty_ParseBool(const char* text) {
    // Only "true" in any case, or exactly "1", gives 1; " true", "yes" or "2" give 0.
    if (!text) return 0;
    return (Str_ICmp(text, "true") == 0 || Str_Cmp(text, "1") == 0) ? 1 : 0;
}

// The digits after one leading character are read in base 16, so "#FF0000" gives 0xFF0000; a null
// text gives 0.
int64_t SpriteProperty_ParseColor(const char* text) {
    if (!text) return 0;
    // The first character is the number sign and is skipped whatever it is;
    // an empty text has none to skip.
    const char* digits = text[0] ? text + 1 : text;
    return Str_ToL(digits, nullptr, 16);
}

// Every slot is zeroed first, so missing numbers read as 0. A comma must follow the digits
// directly: "10, 20" reads 10 and 20, since spaces before a number are skipped, but "10 20" stops
// after 10. The answer is how many numbers were read.
int SpriteProperty_ScanInts(const char* text, int64_t* values, int count) {
    for (int i = 0; i < count; ++i) values[i] = 0;
    if (!text) return 0;
    const char* p = text;
    int read = 0;
    while (read < count) {
        // One number: spaces, an optional sign, at least one digit.
        while (Char_IsSpace(static_cast<unsigned char>(*p))) ++p;
        const char* start = p;
        if (*p == '-' || *p == '+') ++p;
        // A sign with no digits after it, or any other character, ends the scan without storing a
        // value.
        if (!Char_IsDigit(static_cast<unsigned char>(*p))) break;
        // A number past the 64-bit range stops at its end rather than
        // wrapping round to a small one.
        const bool negative = *start == '-';
        // The negative limit is one larger, so "-9223372036854775808" reaches INT64_MIN exactly.
        const uint64_t limit = negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
        uint64_t magnitude = 0;
        while (Char_IsDigit(static_cast<unsigned char>(*p))) {
            const uint64_t digit = static_cast<uint64_t>(*p - '0');
            // Once another digit would pass the limit, the magnitude sticks at the limit, so
            // "99999999999999999999" reads INT64_MAX.
            magnitude = magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
            ++p;
        }
        // Negating in unsigned arithmetic and then casting gives the negative value, including
        // INT64_MIN for the largest magnitude.
        values[read++] = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
        if (*p != ',') break;
        ++p;
    }
    return read;
}

// Answers a mask with bit i set when words[i] occurs anywhere in the text as a substring, so
// "bolder" counts for "bold"; the scan stops early once every word is found. A null text, no
// words, or more than 32 words answer 0.
int64_t SpriteProperty_FindWords(const char* text, const char* const* words, int count,
                                 bool ignoreCase) {
    // Bytes between two looks at the deadline, each about as many units of
    // work as the words looked for at it.
    constexpr int64_t kPiece = 4096;
    if (!text || count <= 0 || count > 32) return 0;
    int64_t lengths[32];
    for (int i = 0; i < count; ++i) lengths[i] = Str_Len(words[i]);
    // The mask of every word, e.g. 0b111 for a count of 3; a count of 32 is handled apart because
    // shifting 1 by 32 is undefined.
    const uint32_t all = count == 32 ? UINT32_MAX : (uint32_t(1) << count) - 1;
    const auto spent = SpriteServices_Get().workSpent;
    uint32_t found = 0;
    int64_t since = 0;
    for (const char* p = text; *p && found != all; ++p) {
        const int lower = Char_Lwr(static_cast<unsigned char>(*p));
        for (int i = 0; i < count; ++i) {
            // Empty words are skipped and never found, so with one present the loop always runs to
            // the end of the text.
            if (found & (uint32_t(1) << i) || lengths[i] == 0) continue;
            const int first = static_cast<unsigned char>(words[i][0]);
            // The first character is compared before the full comparison, so most positions cost
            // one test per word.
            const bool starts = ignoreCase ? lower == Char_Lwr(first) : *p == words[i][0];
            if (!starts) continue;
            const int same = ignoreCase ? Str_NICmp(p, words[i], lengths[i])
                                        : Str_NCmp(p, words[i], lengths[i]);
            if (same == 0) found |= uint32_t(1) << i;
        }
        // Every 4096 bytes the callback is charged kPiece times count units, and a true answer
        // stops the search with -1; without a callback there is no deadline check.
        if (++since == kPiece) {
            since = 0;
            if (spent && spent(static_cast<size_t>(kPiece * count))) return -1;
        }
    }
    return found;
}

int64_t SpriteProperty_ParseFontStyle(const char* text) {
    static const char* const kWords[] = {"bold", "italic", "underline"};
    static const uint8_t kBits[] = {kSpriteFontBold, kSpriteFontItalic, kSpriteFontUnderline};
    const int64_t found = SpriteProperty_FindWords(text, kWords, 3, true);
    // A deadline stop passes through as -1. Otherwise bits 0, 1 and 2 map to bold, italic and
    // underline, so "Bold Italic" gives kSpriteFontBold | kSpriteFontItalic, and text with none of
    // the words gives kSpriteFontPlain.
    if (found < 0) return -1;
    uint8_t style = 0;
    for (int i = 0; i < 3; ++i)
        if (found & (int64_t(1) << i)) style |= kBits[i];
    return style ? style : static_cast<uint8_t>(kSpriteFontPlain);
}

// ---- Setter calls ----

namespace {

// Hex kinds read base 16, colours go through ParseColor, scaled kinds read decimal and then pass
// through Sprite_ScaleValue, and other kinds read decimal. A null text gives 0, or
// Sprite_ScaleValue(0) for the scaled kinds.
int64_t ConvertInt(int64_t kind, const char* text) {
    switch (kind) {
        case kSpriteKindBool:
            return SpriteProperty_ParseBool(text);
        case kSpriteKindHex:
            return text ? Str_ToL(text, nullptr, 16) : 0;
        case kSpriteKindColor:
            return SpriteProperty_ParseColor(text);
        case kSpriteKindScaled:
        case kSpriteKindScaled2:
            return Sprite_ScaleValue(text ? Str_ToL(text, nullptr, 10) : 0);
        default:
            return text ? Str_ToL(text, nullptr, 10) : 0;
    }
}

int CallWText(CBaseSprite* element, SpriteSetWText setter, const char* text, int apply) {
    // A temporary terminated copy that lives for the call only. It is as
    // long as the page's text (twice its bytes): charged to the acting
    // application while it lives, and refused when it does not fit. The
    // text is counted and converted metered, and a pass the page's deadline
    // stops refuses it too.
    const WorkMeter* meter = SpriteServices_WorkMeter();
    const int64_t length = text ? Str_Len(text) : 0;
    // The first pass, with no buffer, sizes the copy; a negative answer means the deadline stopped
    // the count, and the text is refused before anything is charged. For example, "abc" gives 3
    // units and a charge of 4 * sizeof(WChar) bytes.
    const int64_t units = Str_Utf8ToWBufMetered(text, length, nullptr, 0, meter);
    if (units < 0) return 0;
    const uint64_t bytes = static_cast<uint64_t>(units + 1) * sizeof(WChar);
    const int32_t app = AppLedger_Acting();
    if (!AppLedger_Charge(app, bytes)) return 0;
    MemPtr<WChar> buffer(static_cast<WChar*>(Mem_AllocUncharged(bytes)));
    int result = 0;
    if (buffer && Str_Utf8ToWBufMetered(text, length, buffer.get(), units, meter) >= 0) {
        buffer.get()[units] = 0;
        // The setter receives the length without the terminator.
        result = (element->*setter)(buffer.get(), apply, units);
    }
    // The buffer is freed before the uncharge, so the charge covers it for its whole life; a
    // failed allocation or conversion answers 0 and still uncharges.
    buffer.reset();
    AppLedger_Uncharge(app, bytes);
    return result;
}

}  // namespace

int SpriteProperty_CallSetter(CBaseSprite* element, const SpritePropertyEntry& row,
                              const char* text, int apply) {
    // Answers 0 without a call for a null element, a getter row, a kind out of range, an unset
    // accessor or a form that does not fit; otherwise it answers what the setter answers.
    if (!element || row.getter || row.kind < 0 || row.kind >= kSpriteKindCount) return 0;
    if (!row.accessor.IsSet() || !SpriteProperty_FormFits(row)) return 0;
    const SpritePropertyAccessor& a = row.accessor;
    switch (row.kind) {
        case kSpriteKindText:
            return (element->*a.setText)(text, apply);
        case kSpriteKindWText:
            return CallWText(element, a.setWText, text, apply);
        case kSpriteKindPoint:
        // Points and sizes scale both numbers after scanning, so "5" gives Sprite_ScaleValue(5)
        // and Sprite_ScaleValue(0).
        case kSpriteKindSize: {
            int64_t pair[2];
            SpriteProperty_ScanInts(text, pair, 2);
            pair[0] = Sprite_ScaleValue(pair[0]);
            pair[1] = Sprite_ScaleValue(pair[1]);
            return (element->*a.setValues)(pair, apply);
        }
        // Raw points, rects and pairs pass their numbers on unscaled.
        case kSpriteKindPointRaw: {
            int64_t pair[2];
            SpriteProperty_ScanInts(text, pair, 2);
            return (element->*a.setValues)(pair, apply);
        }
        case kSpriteKindRect: {
            int64_t rect[4];
            SpriteProperty_ScanInts(text, rect, 4);
            return (element->*a.setValues)(rect, apply);
        }
        case kSpriteKindPair: {
            int64_t pair[2];
            SpriteProperty_ScanInts(text, pair, 2);
            return (element->*a.setPair)(pair[0], pair[1], apply);
        }
        case kSpriteKindBox4: {
            int64_t v[4];
            SpriteProperty_ScanInts(text, v, 4);
            // A Box4 row scales all four values.
            for (int64_t& value : v) value = Sprite_ScaleValue(value);
            return (element->*a.setQuad)(v[0], v[1], v[2], v[3], apply);
        }
        case kSpriteKindFloat: {
            // strtof reads a leading float, and 0 when there is none.
            const float value = text ? std::strtof(text, nullptr) : 0.0f;
            return (element->*a.setFloat)(value, apply);
        }
        default:
            // The remaining kinds (int, bool, hex, colour, scaled) reach the int setter through
            // ConvertInt.
            return (element->*a.setInt)(ConvertInt(row.kind, text), apply);
    }
}

SpritePropertyValue SpriteProperty_CallGetter(CBaseSprite* element, const SpritePropertyEntry& row,
                                              int flag) {
    // The result stays all zeros unless a getter row with a fitting accessor is called; flag goes
    // to the getter unchanged.
    SpritePropertyValue result{0, 0, 0};
    if (!element || !row.getter || !row.accessor.IsSet() || !SpriteProperty_FormFits(row))
        return result;
    const SpritePropertyAccessor& a = row.accessor;
    // Each of the four kinds sets its own tag. Text results carry the returned pointer as an
    // integer in value1, and sizes fill both value1 and value2.
    switch (row.kind) {
        case kSpriteKindInt:
            result.tag = 1;
            result.value1 = (element->*a.getInt)(flag);
            break;
        case kSpriteKindText:
            result.tag = 7;
            result.value1 = reinterpret_cast<intptr_t>((element->*a.getText)(flag));
            break;
        case kSpriteKindWText:
            result.tag = 5;
            result.value1 = reinterpret_cast<intptr_t>((element->*a.getWText)(flag));
            break;
        case kSpriteKindSize:
            result.tag = 8;
            (element->*a.getPair)(flag, &result.value1, &result.value2);
            break;
        default:
            break;
    }
    return result;
}
