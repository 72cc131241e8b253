#pragma once
// Element attributes by name. Each element class lists its attributes in a
// static table of SpritePropertyEntry rows; a row names the attribute, the
// kind of value it takes (which fixes the text format, the conversion and
// the form in which the setter receives the value) and the member function
// that sets or reads it.
//
// Rows hold member functions of any element class: SpriteAccessor turns a
// subclass's setter or getter into the base-class form the table stores, and
// records which call form it has, so a row whose function does not fit its
// kind is never called (and the tables' own tests catch it).
#include <cstdint>

#include "platform/text/wstr.h"

class CBaseSprite;

// ---- Value kinds ----
enum SpritePropertyKind : int64_t {
    kSpriteKindInt = 0,        // decimal integer
    kSpriteKindBool = 1,       // "true" (any case) or "1" -> 1, else 0
    kSpriteKindHex = 2,        // hexadecimal integer
    kSpriteKindText = 3,       // UTF-8 text as it is
    kSpriteKindWText = 4,      // text converted to UTF-16
    kSpriteKindPoint = 5,      // "a,b", both scaled
    kSpriteKindSize = 6,       // "w,h", both scaled
    kSpriteKindRect = 7,       // "x,y,w,h", not scaled
    kSpriteKindColor = 8,      // "#RRGGBB": hexadecimal after the first character
    kSpriteKindScaled = 9,     // decimal integer, scaled
    kSpriteKindScaled2 = 10,   // as kind 9
    kSpriteKindPair = 11,      // "a,b", not scaled, passed as two values
    kSpriteKindBox4 = 12,      // "a,b,c,d", each scaled, passed as four values
    kSpriteKindPointRaw = 13,  // "a,b", not scaled
    kSpriteKindFloat = 14,     // decimal number with a fraction
    kSpriteKindCount = 15,     // rows of this kind or above are skipped
};

// ---- Call forms ----
// Setters answer non-zero when they took the value. apply: 0 while a page is
// built, 1 when a script changes a live element (then setters notify and
// repaint).
using SpriteSetInt = int (CBaseSprite::*)(int64_t value, int apply);      // kinds 0-2, 8-10
using SpriteSetText = int (CBaseSprite::*)(const char* text, int apply);  // kind 3
using SpriteSetWText = int (CBaseSprite::*)(const WChar* text, int apply,
                                            int64_t length);  // kind 4
// Kinds 5, 6 and 13 (two values) and 7 (four values).
using SpriteSetValues = int (CBaseSprite::*)(const int64_t* values, int apply);
using SpriteSetPair = int (CBaseSprite::*)(int64_t a, int64_t b, int apply);  // kind 11
using SpriteSetQuad = int (CBaseSprite::*)(int64_t a, int64_t b, int64_t c, int64_t d,
                                           int apply);                // kind 12
using SpriteSetFloat = int (CBaseSprite::*)(float value, int apply);  // kind 14
// Getters take the caller's flag unchanged.
using SpriteGetInt = int64_t (CBaseSprite::*)(int flag);  // kind 0
// Kind 3: a new text from Mem_Alloc that the caller frees.
using SpriteGetText = char* (CBaseSprite::*)(int flag);
// Kind 4: the element's own text.
using SpriteGetWText = const WChar* (CBaseSprite::*)(int flag);
using SpriteGetPair = void (CBaseSprite::*)(int flag, int64_t* a, int64_t* b);  // kind 6

struct SpritePropertyAccessor {
    enum Form : uint8_t {
        kNone,
        kSetInt,
        kSetText,
        kSetWText,
        kSetValues,
        kSetPair,
        kSetQuad,
        kSetFloat,
        kGetInt,
        kGetText,
        kGetWText,
        kGetPair,
    };
    Form form;
    union {
        SpriteSetInt setInt;
        SpriteSetText setText;
        SpriteSetWText setWText;
        SpriteSetValues setValues;
        SpriteSetPair setPair;
        SpriteSetQuad setQuad;
        SpriteSetFloat setFloat;
        SpriteGetInt getInt;
        SpriteGetText getText;
        SpriteGetWText getWText;
        SpriteGetPair getPair;
    };

    constexpr SpritePropertyAccessor() : form(kNone), setInt(nullptr) {}
    constexpr SpritePropertyAccessor(SpriteSetInt f) : form(kSetInt), setInt(f) {}
    constexpr SpritePropertyAccessor(SpriteSetText f) : form(kSetText), setText(f) {}
    constexpr SpritePropertyAccessor(SpriteSetWText f) : form(kSetWText), setWText(f) {}
    constexpr SpritePropertyAccessor(SpriteSetValues f) : form(kSetValues), setValues(f) {}
    constexpr SpritePropertyAccessor(SpriteSetPair f) : form(kSetPair), setPair(f) {}
    constexpr SpritePropertyAccessor(SpriteSetQuad f) : form(kSetQuad), setQuad(f) {}
    constexpr SpritePropertyAccessor(SpriteSetFloat f) : form(kSetFloat), setFloat(f) {}
    constexpr SpritePropertyAccessor(SpriteGetInt f) : form(kGetInt), getInt(f) {}
    constexpr SpritePropertyAccessor(SpriteGetText f) : form(kGetText), getText(f) {}
    constexpr SpritePropertyAccessor(SpriteGetWText f) : form(kGetWText), getWText(f) {}
    constexpr SpritePropertyAccessor(SpriteGetPair f) : form(kGetPair), getPair(f) {}

    // Whether a function is present (the end row has none).
    bool IsSet() const;
};

// The accessor of a member function of any element class C.
template <class C>
SpritePropertyAccessor SpriteAccessor(int (C::*f)(int64_t, int)) {
    return SpritePropertyAccessor(static_cast<SpriteSetInt>(f));
}
template <class C>
SpritePropertyAccessor SpriteAccessor(int (C::*f)(const char*, int)) {
    return SpritePropertyAccessor(static_cast<SpriteSetText>(f));
}
template <class C>
SpritePropertyAccessor SpriteAccessor(int (C::*f)(const WChar*, int, int64_t)) {
    return SpritePropertyAccessor(static_cast<SpriteSetWText>(f));
}
template <class C>
SpritePropertyAccessor SpriteAccessor(int (C::*f)(const int64_t*, int)) {
    return SpritePropertyAccessor(static_cast<SpriteSetValues>(f));
}
template <class C>
SpritePropertyAccessor SpriteAccessor(int (C::*f)(int64_t, int64_t, int)) {
    return SpritePropertyAccessor(static_cast<SpriteSetPair>(f));
}
template <class C>
SpritePropertyAccessor SpriteAccessor(int (C::*f)(int64_t, int64_t, int64_t, int64_t, int)) {
    return SpritePropertyAccessor(static_cast<SpriteSetQuad>(f));
}
template <class C>
SpritePropertyAccessor SpriteAccessor(int (C::*f)(float, int)) {
    return SpritePropertyAccessor(static_cast<SpriteSetFloat>(f));
}
template <class C>
SpritePropertyAccessor SpriteAccessor(int64_t (C::*f)(int)) {
    return SpritePropertyAccessor(static_cast<SpriteGetInt>(f));
}
template <class C>
SpritePropertyAccessor SpriteAccessor(char* (C::*f)(int)) {
    return SpritePropertyAccessor(static_cast<SpriteGetText>(f));
}
template <class C>
SpritePropertyAccessor SpriteAccessor(const WChar* (C::*f)(int)) {
    return SpritePropertyAccessor(static_cast<SpriteGetWText>(f));
}
template <class C>
SpritePropertyAccessor SpriteAccessor(void (C::*f)(int, int64_t*, int64_t*)) {
    return SpritePropertyAccessor(static_cast<SpriteGetPair>(f));
}

// One row of a class's attribute table.
struct SpritePropertyEntry {
    const char* name;  // the attribute, compared case-sensitively
    int64_t kind;      // SpritePropertyKind
    SpritePropertyAccessor accessor;
    int64_t getter;  // 1 getter row, 0 setter row
};

// Whether the row's function has the call form its kind and getter flag
// ask for. Kinds without a getter form (every kind but 0, 3, 4 and 6) fit
// no getter.
bool SpriteProperty_FormFits(const SpritePropertyEntry& row);

// ---- Tagged values ----
// Tags are the component value types: 0 none, 1 integer, 5 UTF-16 text,
// 7 UTF-8 text, 8 a pair of integers.
struct SpritePropertyValue {
    int32_t tag;
    int64_t value1;
    int64_t value2;

    // The text of tag 7 (the caller's, to free) or of tag 5 (the element's).
    char* Utf8() const { return tag == 7 ? reinterpret_cast<char*>(value1) : nullptr; }
    const WChar* WText() const {
        return tag == 5 ? reinterpret_cast<const WChar*>(value1) : nullptr;
    }
};

// ---- Conversions (exposed for the tables of other classes and tests) ----
// Kind 1.
int64_t SpriteProperty_ParseBool(const char* text);
// Kind 8: hexadecimal from the second character on (an empty text is 0).
int64_t SpriteProperty_ParseColor(const char* text);
// Up to count integers separated by commas, scanned in order; a number that
// is missing or does not parse ends the scan, and the rest stay 0. Answers
// how many were read.
int SpriteProperty_ScanInts(const char* text, int64_t* values, int count);
// Which of the words (up to 32) a text holds anywhere: bit i set for
// words[i]; ignoreCase compares ASCII letters in either case. A page may hand
// a text of megabytes, so it is gone through once, every word not yet found
// looked for at each byte, and the running page's deadline is looked at as
// it goes (SpriteServices::workSpent); -1 when that stopped it.
// A font style: the bold, italic and underline bits of the words it holds
// in any case, plain for none; -1 when the deadline stopped the look.
int64_t SpriteProperty_ParseFontStyle(const char* text);
int64_t SpriteProperty_FindWords(const char* text, const char* const* words, int count,
                                 bool ignoreCase);

// ---- The two table walks ----
// Converts text by the row's kind and calls its setter on the element: the
// setter's answer, or 0 when the row cannot take a value (getter row, kind
// 15 or above, form not fitting the kind). A text turned into UTF-16 may be
// a page's megabytes: it is converted metered (SpriteServices::workSpent),
// and one the page's deadline stops is refused (0) without the setter.
int SpriteProperty_CallSetter(CBaseSprite* element, const SpritePropertyEntry& row,
                              const char* text, int apply);
// Reads the row's getter into a tagged value (tag 0 for unsupported kinds).
SpritePropertyValue SpriteProperty_CallGetter(CBaseSprite* element, const SpritePropertyEntry& row,
                                              int flag);
