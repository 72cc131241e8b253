#include "platform/text/wstr.h"

#include "platform/text/str_generic.h"

int64_t WStr_Len(const WChar* s) { return strgen::Len(s); }
WChar* WStr_Chr(const WChar* s, int c) { return strgen::Chr(s, c); }
WChar* WStr_RChr(const WChar* s, int c) { return strgen::RChr(s, c); }
WChar* WStr_Str(const WChar* h, const WChar* n) { return strgen::Find<WChar, false>(h, n, -1); }

WChar* WStr_Cpy(WChar* d, const WChar* s) { return strgen::Cpy(d, s); }
WChar* WStr_NCpy(WChar* d, const WChar* s, int64_t n) { return strgen::NCpy(d, s, n); }
// Appends by copying source over d's terminating unit, which Len finds, so d must have room for
// both texts and one terminator.
WChar* WStr_Cat(WChar* d, const WChar* s) {
    strgen::Cpy(d + strgen::Len(d), s);
    return d;
}
WChar* WStr_NCat(WChar* d, const WChar* s, int64_t n) {
    strgen::NCpy(d + strgen::Len(d), s, n);
    return d;
}
WChar* WStr_Dup(const WChar* s) { return strgen::Dup(s, -1); }
// A negative count is clamped to 0 rather than passed on, because -1 is what WStr_Dup passes for
// the whole text.
WChar* WStr_NDup(const WChar* s, int64_t n) { return strgen::Dup(s, n < 0 ? 0 : n); }

int WStr_Cmp(const WChar* a, const WChar* b) { return strgen::Cmp<WChar, false>(a, b, -1); }
int WStr_NCmp(const WChar* a, const WChar* b, int64_t n) {
    // A count of 0 or less answers equal without reading either text.
    return n <= 0 ? 0 : strgen::Cmp<WChar, false>(a, b, n);
}
int WStr_ICmp(const WChar* a, const WChar* b) { return strgen::Cmp<WChar, true>(a, b, -1); }
int WStr_NICmp(const WChar* a, const WChar* b, int64_t n) {
    return n <= 0 ? 0 : strgen::Cmp<WChar, true>(a, b, n);
}
WChar* WStr_Lwr(WChar* s) { return strgen::Lwr(s); }

int64_t WStr_ToL(const WChar* s, const WChar** end, int radix) {
    return strgen::ToL(s, end, radix);
}
// The cast cuts the 64-bit decimal result to int.
int WStr_ToInt(const WChar* s) { return static_cast<int>(strgen::ToL<WChar>(s, nullptr, 10)); }
WChar* WStr_FromInt(int64_t value, WChar* buffer, int radix) {
    return strgen::FromInt(value, buffer, radix);
}
