#pragma once
// The engine's string library, 16-bit half: UTF-16 code units ending with a
// 0 unit, used for paths and everything shown. No function pairs surrogates.
// Orderings compare units as unsigned; case folding is ASCII only.
#include <cstdint>

using WChar = char16_t;

int64_t WStr_Len(const WChar* s);
WChar* WStr_Chr(const WChar* s, int c);
WChar* WStr_RChr(const WChar* s, int c);
WChar* WStr_Str(const WChar* haystack, const WChar* needle);

WChar* WStr_Cpy(WChar* destination, const WChar* source);
WChar* WStr_NCpy(WChar* destination, const WChar* source, int64_t n);
WChar* WStr_Cat(WChar* destination, const WChar* source);
WChar* WStr_NCat(WChar* destination, const WChar* source, int64_t n);
WChar* WStr_Dup(const WChar* s);
WChar* WStr_NDup(const WChar* s, int64_t n);

int WStr_Cmp(const WChar* a, const WChar* b);
int WStr_NCmp(const WChar* a, const WChar* b, int64_t n);
int WStr_ICmp(const WChar* a, const WChar* b);
int WStr_NICmp(const WChar* a, const WChar* b, int64_t n);
WChar* WStr_Lwr(WChar* s);

int64_t WStr_ToL(const WChar* s, const WChar** end, int radix);
int WStr_ToInt(const WChar* s);
WChar* WStr_FromInt(int64_t value, WChar* buffer, int radix);

// A character beyond the basic plane takes two units, a high half and a low
// half; a count, a cut or a line end must not fall between them.
inline bool WChar_IsHighSurrogate(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
inline bool WChar_IsLowSurrogate(uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
// Whether ending a text of count units before unit i splits a pair.
inline bool WStr_SplitsPair(const WChar* text, int64_t count, int64_t i) {
    return i > 0 && i < count && WChar_IsHighSurrogate(text[i - 1]) &&
           WChar_IsLowSurrogate(text[i]);
}
