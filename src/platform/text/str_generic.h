#pragma once
// Width-independent bodies of the string functions, shared by the 8-bit and
// 16-bit families so their edge behaviour cannot drift apart. Internal to the
// platform layer.
#include <cstdint>
#include <cstring>

#include "platform/base/mem.h"
#include "platform/text/wstr.h"

namespace strgen {

// The value a unit contributes to an ordering: signed for bytes, unsigned for
// 16-bit units.
inline int Ord(char c) { return static_cast<signed char>(c); }
inline int Ord(WChar c) { return static_cast<int>(c); }

template <class C>
C Fold(C c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<C>(c + ('a' - 'A')) : c;
}

template <class C>
int64_t Len(const C* s) {
    const C* p = s;
    while (*p) ++p;
    return p - s;
}

template <class C>
C* Chr(const C* s, int c) {
    if (c == 0) return nullptr;
    for (; *s; ++s)
        if (*s == static_cast<C>(c)) return const_cast<C*>(s);
    return nullptr;
}

template <class C>
C* RChr(const C* s, int c) {
    if (c == 0) return nullptr;
    const C* found = nullptr;
    for (; *s; ++s)
        if (*s == static_cast<C>(c)) found = s;
    return const_cast<C*>(found);
}

// The first unit of s from which a match of a needle starting with first
// may begin. Bytes go to the C library's scan: a page may hand a search a
// text of many megabytes, and a unit-by-unit loop over it takes seconds on
// an instrumented build where the library's takes milliseconds.
template <class C, bool kFold>
const C* Candidate(const C* s, C first) {
    if constexpr (sizeof(C) == 1) {
        char set[3] = {first, 0, 0};
        if (kFold && first >= 'a' && first <= 'z') set[1] = static_cast<char>(first - ('a' - 'A'));
        if (kFold && first >= 'A' && first <= 'Z') set[1] = static_cast<char>(first + ('a' - 'A'));
        return strpbrk(s, set);
    } else {
        while (*s && (kFold ? Fold(*s) != Fold(first) : *s != first)) ++s;
        return s;
    }
}

// First occurrence of the first n units of needle (n < 0: all of it).
template <class C, bool kFold>
C* Find(const C* haystack, const C* needle, int64_t n) {
    if (!*needle) return const_cast<C*>(haystack);
    int64_t len = Len(needle);
    if (n >= 0 && n < len) len = n == 0 ? 1 : n;
    for (const C* h = Candidate<C, kFold>(haystack, *needle); h && *h;
         h = Candidate<C, kFold>(h + 1, *needle)) {
        int64_t i = 0;
        while (i < len && h[i]) {
            C a = h[i], b = needle[i];
            if (kFold ? Fold(a) != Fold(b) : a != b) break;
            ++i;
        }
        if (i == len) return const_cast<C*>(h);
    }
    return nullptr;
}

template <class C>
C* Cpy(C* d, const C* s) {
    C* out = d;
    while ((*d++ = *s++)) {
    }
    return out;
}

template <class C>
C* NCpy(C* d, const C* s, int64_t n) {
    if (n <= 0) return d;
    int64_t i = 0;
    for (; i < n && s[i]; ++i) d[i] = s[i];
    d[i] = 0;
    return d;
}

template <class C>
C* Dup(const C* s, int64_t n) {
    // Only as far as the copy goes: a piece of a long text costs the piece.
    int64_t len = 0;
    while ((n < 0 || len < n) && s[len]) ++len;
    auto* out = static_cast<C*>(Mem_Alloc(static_cast<uint64_t>(len + 1) * sizeof(C)));
    if (!out) return nullptr;
    for (int64_t i = 0; i < len; ++i) out[i] = s[i];
    out[len] = 0;
    return out;
}

// n < 0 compares without a bound.
template <class C, bool kFold>
int Cmp(const C* a, const C* b, int64_t n) {
    for (int64_t i = 0; n < 0 || i < n; ++i) {
        C x = a[i], y = b[i];
        if (kFold ? Fold(x) != Fold(y) : x != y) return Ord(x) - Ord(y);
        if (!x) return 0;
    }
    return 0;
}

template <class C>
C* Lwr(C* s) {
    for (C* p = s; *p; ++p) *p = Fold(*p);
    return s;
}

template <class C>
int64_t ToL(const C* s, const C** end, int radix) {
    while (*s == ' ') ++s;
    bool negative = false;
    while (*s == '-') {
        negative = !negative;
        ++s;
    }
    uint64_t value = 0;  // unsigned so that wrapping is defined
    for (;; ++s) {
        C c = *s;
        if (c >= 'a' && c <= 'z') c = static_cast<C>(c - 'a' + 'A');
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (radix > 10 && c >= 'A') digit = c - 'A' + 10;
        else break;
        if (digit >= radix) break;
        value = value * static_cast<uint64_t>(radix) + static_cast<uint64_t>(digit);
    }
    if (end) *end = s;
    return static_cast<int64_t>(negative ? 0 - value : value);
}

template <class C>
C* FromInt(int64_t value, C* buffer, int radix) {
    uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : value;
    C digits[72];
    int n = 0;
    do {
        int d = static_cast<int>(magnitude % static_cast<uint64_t>(radix));
        digits[n++] = static_cast<C>(d < 10 ? '0' + d : 'A' + d - 10);
        magnitude /= static_cast<uint64_t>(radix);
    } while (magnitude);
    int i = 0;
    if (value < 0) buffer[i++] = '-';
    while (n) buffer[i++] = digits[--n];
    buffer[i] = 0;
    return buffer;
}

}  // namespace strgen
