// string.format as pages get it: the same answers and error texts as the
// installed library's, metering its work as it goes (LuaPort_Work), so that
// one call that builds a text as large as the state's memory stops at the
// frame's deadline inside the call.
//
// The library builds the text in a buffer that copies it again as it grows
// and cannot stop inside one call. Here the format is walked once into a
// GrowingAnswer (lua_port_answer.h): a short text on the native stack,
// copied once into its string, a medium one in a block of the state's
// memory. Once the text would pass a medium answer the walk goes on counting
// (checking every argument, raising the library's errors in its order), and
// a second walk copies the pieces into one block of the counted length in
// the state's memory (past the ceiling: "not enough memory"). The work is
// metered a block at a time: directives and short pieces are counted and
// handed to the meter every few thousand units, long pieces are copied a
// metered piece at a time.
//
// Directives: '%' then at most five flags of "-+ #0", a width of at most two
// digits, a '.' and a precision of at most two digits, and one of the
// options c d i o u x X e E f g G q s (or "%%" for a '%'). What the C
// library formats goes through a C format made here from the parsed fields,
// never from the page's text.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "engine/script/lua_port.h"
#include "engine/script/lua_port_answer.h"
#include "engine/script/lua_port_internal.h"

namespace {

using luaport::CopyMetered;
using luaport::GrowingAnswer;
using luaport::WorkMeter;

// What parsing and formatting one directive costs, in the meter's units.
constexpr size_t kDirectiveUnits = 32;
// The most flag characters one directive may carry; repeated ones count.
constexpr int kMaxFlags = 5;
// A text of this length or more, given to "%s" without a precision, is added
// whole (embedded zeros kept, the width ignored) as the library adds it.
constexpr size_t kWholeText = 100;
// Room for one formatted item: "%99.99f" of the largest number is 410 bytes.
constexpr size_t kItemBytes = 512;

struct Directive {
    bool left = false, plus = false, space = false, alternate = false, zero = false;
    int width = -1;      // none
    int precision = -1;  // none
    char option = '\0';  // '\0' past the end of the format

    // No flag, width or precision: the item is the value's own text.
    bool Plain() const {
        return !left && !plus && !space && !alternate && !zero && width < 0 && precision < 0;
    }
    // At most a width and the '-' flag: the value's own text, padded with
    // blanks to the width.
    bool Padded() const { return !plus && !space && !alternate && !zero && precision < 0; }
};

// Where the text goes. The first walk builds the answer as a GrowingAnswer
// and, once it would pass a medium answer, only counts it (overflow); the
// second walk copies into the block made to the counted length.
struct Out {
    lua_State* L;
    WorkMeter meter;
    GrowingAnswer* growing;  // the first walk's answer
    char* block;             // the second walk's block, null in the first walk
    size_t capacity;         // of the block
    size_t size;             // bytes so far
    bool overflow;           // the first walk's answer outgrew a medium one: counting only
};

void Add(Out& out, const char* bytes, size_t length) {
    if (out.block) {
        // The walks see the same arguments, so the second fits its block.
        if (length > out.capacity - out.size) luaL_error(out.L, "not enough memory");
        CopyMetered(out.meter, out.block + out.size, bytes, length);
        out.size += length;
        return;
    }
    if (!out.overflow && out.growing->Append(out.meter, bytes, length)) {
        out.size += length;
        return;
    }
    // Counting: what was walked over to find the piece is metered as if it
    // were copied.
    if (length > SIZE_MAX - out.size) luaL_error(out.L, "not enough memory");
    out.overflow = true;
    out.size += length;
    out.meter.Add(length);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads the directive after a '%' at format[at]; answers where the format
// goes on after its option. The end of the format reads as a NUL byte.
size_t ParseDirective(lua_State* L, const char* format, size_t length, size_t at,
                      Directive* d) {
    auto byte = [&](size_t i) { return i < length ? format[i] : '\0'; };
    int flags = 0;
    for (;; ++at, ++flags) {
        const char c = byte(at);
        if (c == '-') d->left = true;
        else if (c == '+') d->plus = true;
        else if (c == ' ') d->space = true;
        else if (c == '#') d->alternate = true;
        else if (c == '0') d->zero = true;
        else break;
    }
    if (flags > kMaxFlags) luaL_error(L, "invalid format (repeated flags)");
    for (int digits = 0; digits < 2 && IsDigit(byte(at)); ++digits, ++at)
        d->width = (d->width < 0 ? 0 : d->width * 10) + (byte(at) - '0');
    if (byte(at) == '.') {
        ++at;
        d->precision = 0;
        for (int digits = 0; digits < 2 && IsDigit(byte(at)); ++digits, ++at)
            d->precision = d->precision * 10 + (byte(at) - '0');
    }
    if (IsDigit(byte(at))) luaL_error(L, "invalid format (width or precision too long)");
    d->option = byte(at);
    return at + 1;
}

// The C format of a directive: its flags, the width and precision as "*"
// arguments (the precision only when one was given), then tail (the length
// modifier and option letter).
void CFormat(const Directive& d, const char* tail, char* out) {
    *out++ = '%';
    if (d.left) *out++ = '-';
    if (d.plus) *out++ = '+';
    if (d.space) *out++ = ' ';
    if (d.alternate) *out++ = '#';
    if (d.zero) *out++ = '0';
    *out++ = '*';
    if (d.precision >= 0) {
        *out++ = '.';
        *out++ = '*';
    }
    std::strcpy(out, tail);
}

// Formats one value into item (kItemBytes) by the directive; the text ends
// at its first NUL byte, as the library takes it.
template <typename T>
size_t FormatItem(const Directive& d, const char* tail, T value, char* item) {
    char cformat[16];
    CFormat(d, tail, cformat);
    const int width = d.width < 0 ? 0 : d.width;
    if (d.precision >= 0)
        std::snprintf(item, kItemBytes, cformat, width, d.precision, value);
    else
        std::snprintf(item, kItemBytes, cformat, width, value);
    return std::strlen(item);
}

// A number in decimal, as "%ld" writes it, into item; its length.
size_t DecimalText(long value, char* item) {
    char digits[24];
    size_t n = 0;
    unsigned long magnitude =
        value < 0 ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    size_t length = 0;
    if (value < 0) item[length++] = '-';
    while (n) item[length++] = digits[--n];
    return length;
}

// The text (shorter than kWholeText) padded with blanks to the directive's
// width (at most two digits), on the left, or on the right for '-', as the
// C library pads it; into item, its length.
size_t Pad(const Directive& d, const char* text, size_t length, char* item) {
    const size_t width = d.width < 0 ? 0 : static_cast<size_t>(d.width);
    const size_t blanks = width > length ? width - length : 0;
    if (d.left) {
        std::memcpy(item, text, length);
        std::memset(item + length, ' ', blanks);
    } else {
        std::memset(item, ' ', blanks);
        std::memcpy(item + blanks, text, length);
    }
    return length + blanks;
}

// The library hands numbers to the C library through a plain C cast, whose
// result outside the target's range the language leaves undefined; these
// give what the installed library gives on this processor (x86-64): the
// lowest value of the type for anything out of range or not a number, and
// for unsigned values from 2^63 on, the low 64 bits (0 past 2^64).
constexpr double kTwo63 = 9223372036854775808.0;

long IntegerOf(lua_Number x) {
    return x >= -kTwo63 && x < kTwo63 ? static_cast<long>(x) : LONG_MIN;
}

unsigned long UnsignedOf(lua_Number x) {
    constexpr unsigned long kHigh = 1UL << 63;
    if (!(x >= kTwo63)) return static_cast<unsigned long>(IntegerOf(x));
    const lua_Number low = x - kTwo63;
    return (low < kTwo63 ? static_cast<unsigned long>(low) : kHigh) ^ kHigh;
}

int CharOf(lua_Number x) {
    return x >= -2147483648.0 && x < 2147483648.0 ? static_cast<int>(x) : INT_MIN;
}

// The text at arg as "%q" writes it: in double quotes, with a backslash
// before '"', '\\' and a line feed, "\r" for a carriage return and "\000"
// for a NUL byte; other bytes as they are. Flags, width and precision are
// ignored.
void AddQuoted(Out& out, int arg) {
    size_t length = 0;
    const char* text = luaL_checklstring(out.L, arg, &length);
    Add(out, "\"", 1);
    size_t run = 0;
    for (size_t i = 0; i < length; ++i) {
        const char* escape = nullptr;
        size_t escapeLength = 2;
        switch (text[i]) {
            case '"': escape = "\\\""; break;
            case '\\': escape = "\\\\"; break;
            case '\n': escape = "\\\n"; break;
            case '\r': escape = "\\r"; break;
            case '\0':
                escape = "\\000";
                escapeLength = 4;
                break;
            default: continue;
        }
        Add(out, text + run, i - run);
        Add(out, escape, escapeLength);
        run = i + 1;
    }
    Add(out, text + run, length - run);
    Add(out, "\"", 1);
}

// One walk over the format; arguments from 2 to top.
void Walk(Out& out, const char* format, size_t length, int top) {
    lua_State* L = out.L;
    int arg = 1;
    size_t at = 0;
    while (at < length) {
        // The text up to the next '%' as it is.
        const void* found = std::memchr(format + at, '%', length - at);
        const size_t next = found ? static_cast<size_t>(static_cast<const char*>(found) - format)
                                  : length;
        if (next > at) {
            Add(out, format + at, next - at);
            at = next;
            continue;
        }
        ++at;  // past the '%'
        out.meter.Add(kDirectiveUnits);
        if (at < length && format[at] == '%') {
            Add(out, "%", 1);
            ++at;
            continue;
        }
        if (++arg > top) luaL_argerror(L, arg, "no value");
        Directive d;
        at = ParseDirective(L, format, length, at, &d);
        char item[kItemBytes];
        size_t itemLength = 0;
        switch (d.option) {
            case 'c':
                if (d.Plain()) {
                    // The byte, unless it ends the C text at once.
                    item[0] = static_cast<char>(static_cast<unsigned char>(
                        CharOf(luaL_checknumber(L, arg))));
                    itemLength = item[0] ? 1 : 0;
                    break;
                }
                itemLength = FormatItem(d, "c", CharOf(luaL_checknumber(L, arg)), item);
                break;
            case 'd':
            case 'i':
                if (d.Padded()) {
                    char digits[24];
                    const size_t n = DecimalText(IntegerOf(luaL_checknumber(L, arg)), digits);
                    itemLength = Pad(d, digits, n, item);
                    break;
                }
                itemLength = FormatItem(d, d.option == 'd' ? "ld" : "li",
                                        IntegerOf(luaL_checknumber(L, arg)), item);
                break;
            case 'o':
            case 'u':
            case 'x':
            case 'X': {
                const char tail[] = {'l', d.option, '\0'};
                itemLength = FormatItem(d, tail, UnsignedOf(luaL_checknumber(L, arg)), item);
                break;
            }
            case 'e':
            case 'E':
            case 'f':
            case 'g':
            case 'G': {
                const char tail[] = {d.option, '\0'};
                itemLength = FormatItem(d, tail, static_cast<double>(luaL_checknumber(L, arg)),
                                        item);
                break;
            }
            case 'q': AddQuoted(out, arg); continue;
            case 's': {
                size_t textLength = 0;
                const char* text = luaL_checklstring(L, arg, &textLength);
                if (d.precision < 0 && textLength >= kWholeText) {
                    Add(out, text, textLength);
                    continue;
                }
                if (d.Plain()) {
                    // As the C library writes it: up to the first zero byte.
                    Add(out, text, std::strlen(text));
                    continue;
                }
                if (d.Padded()) {
                    itemLength = Pad(d, text, std::strlen(text), item);
                    break;
                }
                itemLength = FormatItem(d, "s", text, item);
                break;
            }
            default: luaL_error(L, "invalid option '%%%c' to 'format'", d.option); return;
        }
        Add(out, item, itemLength);
    }
}

}  // namespace

namespace luaport {

// format, ... -> the formatted text.
int StringFormat(lua_State* L) {
    const int top = lua_gettop(L);
    size_t length = 0;
    const char* format = luaL_checklstring(L, 1, &length);
    lua_pushnil(L);  // the answer's slot
    GrowingAnswer answer(L, top + 1);
    Out out{L, WorkMeter{L}, &answer, nullptr, 0, 0, false};
    Walk(out, format, length, top);
    out.meter.Flush();
    if (!out.overflow) {
        answer.Push();
        return 1;
    }
    const size_t total = out.size;
    out = Out{L, WorkMeter{L}, nullptr, static_cast<char*>(lua_newuserdata(L, total)), total, 0,
              false};
    Walk(out, format, length, top);
    out.meter.Flush();
    lua_pushlstring(L, out.block, total);
    return 1;
}

}  // namespace luaport
