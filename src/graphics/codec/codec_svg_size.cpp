#include "graphics/codec/codec_svg_size.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "platform/xml/xml.h"

namespace {

constexpr char kSvgNamespace[] = "http://www.w3.org/2000/svg";
// Digits a plain number may have before and after its point: few enough
// that its exact value is held by a double.
constexpr int kMostDigits = 7;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Names of the prologue and the root's start tag, in ASCII: anything else
// is not plain.
bool IsNameStart(char c) { return IsLetter(c) || c == '_' || c == ':'; }

bool IsNameChar(char c) { return IsNameStart(c) || IsDigit(c) || c == '-' || c == '.'; }

size_t Left(const char* p, const char* end) { return p < end ? static_cast<size_t>(end - p) : 0; }

bool StartsWith(const char* p, const char* end, const char* word) {
    const size_t n = std::strlen(word);
    return Left(p, end) >= n && std::memcmp(p, word, n) == 0;
}

// The first place of word in [p, end), or null.
const char* Find(const char* p, const char* end, const char* word) {
    const size_t n = std::strlen(word);
    while (Left(p, end) >= n) {
        const void* hit = std::memchr(p, word[0], Left(p, end) - n + 1);
        if (!hit) return nullptr;
        p = static_cast<const char*>(hit);
        if (std::memcmp(p, word, n) == 0) return p;
        ++p;
    }
    return nullptr;
}

bool SameText(const char* a, size_t length, const char* word) {
    return std::strlen(word) == length && std::memcmp(a, word, length) == 0;
}

bool SameTextIgnoringCase(const char* a, size_t length, const char* word) {
    if (std::strlen(word) != length) return false;
    for (size_t i = 0; i < length; ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != word[i]) return false;
    }
    return true;
}

const char* SkipSpace(const char* p, const char* end) {
    while (p < end && IsSpace(*p)) ++p;
    return p;
}

const char* SkipName(const char* p, const char* end) {
    if (p >= end || !IsNameStart(*p)) return p;
    while (p < end && IsNameChar(*p)) ++p;
    return p;
}

// The XML declaration, which only the very start may hold: past it, or null
// when it is not plain (an encoding other than UTF-8 is not).
const char* SkipDeclaration(const char* p, const char* end) {
    if (!StartsWith(p, end, "<?xml") || Left(p, end) < 6 || !(IsSpace(p[5]) || p[5] == '?'))
        return p;
    const char* close = Find(p, end, "?>");
    if (!close) return nullptr;
    const char* encoding = Find(p, close, "encoding");
    if (encoding) {
        const char* q = SkipSpace(encoding + 8, close);
        if (q >= close || *q != '=') return nullptr;
        q = SkipSpace(q + 1, close);
        if (q >= close || (*q != '"' && *q != '\'')) return nullptr;
        const char* valueEnd = static_cast<const char*>(std::memchr(q + 1, *q, Left(q + 1, close)));
        if (!valueEnd || !SameTextIgnoringCase(q + 1, static_cast<size_t>(valueEnd - q - 1), "utf-8"))
            return nullptr;
    }
    return close + 2;
}

// A document type declaration without an internal subset: past it, or null.
// The worker's reader ends the declaration at its first ">", quoted or not,
// and reads what follows as the document; a literal left open there (one
// that holds a ">") is read two ways, so it is not plain.
const char* SkipDoctype(const char* p, const char* end) {
    char quote = 0;
    for (p += 9; p < end; ++p) {
        if (*p == '>') return quote ? nullptr : p + 1;
        if (quote) {
            if (*p == quote) quote = 0;
        } else if (*p == '"' || *p == '\'') {
            quote = *p;
        } else if (*p == '[') {
            return nullptr;  // declarations of its own: not plain
        }
    }
    return nullptr;
}

// Comments, instructions, one document type declaration and white space
// before the root: the root's "<", or null when they are not plain.
const char* SkipPrologue(const char* p, const char* end) {
    bool doctype = false;
    for (int items = 0; items <= kSvgRootMostPrologue; ++items) {
        p = SkipSpace(p, end);
        if (p >= end || *p != '<') return nullptr;
        if (StartsWith(p, end, "<!--")) {
            const char* close = Find(p + 4, end, "-->");
            // "--" inside a comment is a mistake the reader may refuse.
            if (!close || Find(p + 4, close, "--")) return nullptr;
            p = close + 3;
        } else if (StartsWith(p, end, "<?")) {
            const char* name = p + 2;
            const char* nameEnd = SkipName(name, end);
            const auto length = static_cast<size_t>(nameEnd - name);
            // A style sheet may size the root; "xml" may only open the text.
            if (length == 0 || SameTextIgnoringCase(name, length, "xml") ||
                SameTextIgnoringCase(name, length, "xml-stylesheet"))
                return nullptr;
            const char* close = Find(nameEnd, end, "?>");
            if (!close) return nullptr;
            p = close + 2;
        } else if (StartsWith(p, end, "<!DOCTYPE")) {
            if (doctype) return nullptr;
            doctype = true;
            p = SkipDoctype(p, end);
            if (!p) return nullptr;
        } else if (StartsWith(p, end, "<!")) {
            return nullptr;
        } else {
            return p;
        }
    }
    return nullptr;
}

struct Attribute {
    const char* name;
    size_t nameLength;
    const char* value;
    size_t valueLength;
};

struct RootTag {
    Attribute attributes[kSvgRootMostAttributes];
    int count = 0;
    const char* after = nullptr;  // past its ">"
    bool empty = false;           // it closed itself ("/>")
};

// The root's start tag from its "<": false when it is not a plain "svg"
// start tag with well-formed, distinct attributes.
bool ReadRootTag(const char* p, const char* end, RootTag* tag) {
    ++p;
    const char* nameEnd = SkipName(p, end);
    if (!SameText(p, static_cast<size_t>(nameEnd - p), "svg")) return false;
    p = nameEnd;
    for (;;) {
        const char* afterSpace = SkipSpace(p, end);
        const bool spaced = afterSpace != p;
        p = afterSpace;
        if (p >= end) return false;
        if (*p == '>' || StartsWith(p, end, "/>")) {
            tag->empty = *p == '/';
            tag->after = p + (tag->empty ? 2 : 1);
            return true;
        }
        if (!spaced || !IsNameStart(*p)) return false;
        Attribute a{};
        a.name = p;
        p = SkipName(p, end);
        a.nameLength = static_cast<size_t>(p - a.name);
        p = SkipSpace(p, end);
        if (p >= end || *p != '=') return false;
        p = SkipSpace(p + 1, end);
        if (p >= end || (*p != '"' && *p != '\'')) return false;
        const char quote = *p++;
        a.value = p;
        while (p < end && *p != quote) {
            const auto c = static_cast<unsigned char>(*p);
            // References, markup, control characters and anything beyond
            // ASCII are not plain.
            if (c == '&' || c == '<' || c >= 0x80 || (c < 0x20 && !IsSpace(*p))) return false;
            ++p;
        }
        if (p >= end) return false;
        a.valueLength = static_cast<size_t>(p - a.value);
        ++p;
        if (tag->count == kSvgRootMostAttributes) return false;
        for (int i = 0; i < tag->count; ++i) {
            const Attribute& b = tag->attributes[i];
            if (b.nameLength == a.nameLength && std::memcmp(b.name, a.name, a.nameLength) == 0)
                return false;
        }
        tag->attributes[tag->count++] = a;
    }
}

const Attribute* Named(const RootTag& tag, const char* name) {
    for (int i = 0; i < tag.count; ++i)
        if (SameText(tag.attributes[i].name, tag.attributes[i].nameLength, name))
            return &tag.attributes[i];
    return nullptr;
}

// A plain number at p (digits, then a point and digits; a minus sign first
// only when negative is allowed): its value as the renderer reads numbers
// (its single-precision float, summed as a CSS tokenizer sums the digits)
// and exactly. Past it, or null.
const char* ReadNumber(const char* p, const char* end, bool negative, float* single,
                       double* exact) {
    double sign = 1;
    if (negative && p < end && *p == '-') {
        sign = -1;
        ++p;
    }
    double integral = 0, fractional = 0, factor = 0.1;
    int64_t digits = 0;
    int64_t scale = 1;
    int count = 0;
    while (p < end && IsDigit(*p)) {
        if (++count > kMostDigits) return nullptr;
        integral = integral * 10 + (*p - '0');
        digits = digits * 10 + (*p - '0');
        ++p;
    }
    if (count == 0) return nullptr;
    if (p < end && *p == '.') {
        ++p;
        count = 0;
        while (p < end && IsDigit(*p)) {
            if (++count > kMostDigits) return nullptr;
            fractional += (*p - '0') * factor;
            factor *= 0.1;
            digits = digits * 10 + (*p - '0');
            scale *= 10;
            ++p;
        }
        if (count == 0) return nullptr;
    }
    *single = static_cast<float>(sign * (integral + fractional));
    *exact = sign * static_cast<double>(digits) / static_cast<double>(scale);
    return p;
}

// A side the renderer measures as the same whole number however the value
// is read; 0 when it is out of bounds or the readings part.
int64_t WholeSide(float single, double exact) {
    const double read = static_cast<double>(single);
    if (!(read >= 0.5 && exact >= 0.5)) return 0;
    const long long side = std::llround(read);
    if (side != std::llround(exact) || side < 1 || side > kSvgRootMostSide) return 0;
    return side;
}

// "48", "12.5", "30px".
int64_t PlainLength(const Attribute& a) {
    const char* end = a.value + a.valueLength;
    float single = 0;
    double exact = 0;
    const char* p = ReadNumber(a.value, end, false, &single, &exact);
    if (!p) return 0;
    if (StartsWith(p, end, "px")) p += 2;
    return p == end ? WholeSide(single, exact) : 0;
}

// Four plain numbers separated by white space or one comma with any white
// space around it: the last two sides.
bool PlainViewBox(const Attribute& a, int64_t* width, int64_t* height) {
    const char* p = a.value;
    const char* end = a.value + a.valueLength;
    float single[4] = {};
    double exact[4] = {};
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            const char* separated = SkipSpace(p, end);
            if (separated < end && *separated == ',') separated = SkipSpace(separated + 1, end);
            if (separated == p) return false;
            p = separated;
        }
        p = ReadNumber(p, end, i < 2, &single[i], &exact[i]);
        if (!p) return false;
    }
    if (p != end) return false;
    const int64_t w = WholeSide(single[2], exact[2]);
    const int64_t h = WholeSide(single[3], exact[3]);
    if (w == 0 || h == 0) return false;
    *width = w;
    *height = h;
    return true;
}

// ---- the rest of the document, as the worker's reader reads it ----
// The reader (platform/xml) refuses a document for a broken character, a
// reference it does not know, a tag left open or closed out of turn, an
// attribute twice on an element, nesting past its depth, an element after
// the root. The scan below takes what it reads the same way, and declines
// whatever it is not sure the reader takes.

// Length of the character at p that the reader takes in a text, or 0.
int CharLength(const char* p, const char* end) {
    return Xml_CharLength(reinterpret_cast<const unsigned char*>(p),
                          reinterpret_cast<const unsigned char*>(end));
}

bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// A reference at p ("&"): the markup ones ("&amp;", "&lt;", "&gt;",
// "&quot;") or a character's number, of a character XML allows. Past it, or
// null (the reader's table knows more names: they are not plain).
const char* SkipReference(const char* p, const char* end) {
    ++p;
    for (const char* name : {"amp;", "lt;", "gt;", "quot;"})
        if (StartsWith(p, end, name)) return p + std::strlen(name);
    if (p >= end || *p != '#') return nullptr;
    ++p;
    const bool hex = p < end && (*p == 'x' || *p == 'X');
    if (hex) ++p;
    unsigned long value = 0;
    int digits = 0;
    for (; p < end && (hex ? IsHexDigit(*p) : IsDigit(*p)); ++p) {
        // Six hexadecimal or seven decimal digits pass the largest character.
        if (++digits > 7) return nullptr;
        const char c = *p;
        const unsigned long digit = IsDigit(c)                ? c - '0'
                                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                           : c - 'A' + 10;
        value = value * (hex ? 16 : 10) + digit;
    }
    if (digits == 0 || p >= end || *p != ';') return nullptr;
    return Xml_IsChar(value) ? p + 1 : nullptr;
}

// Characters up to the next stop byte (or the end): past them, or null for
// a character or reference the reader does not take (references only when
// they are read as such, in texts and values).
const char* SkipCharacters(const char* p, const char* end, char stop, bool references) {
    while (p < end && *p != stop) {
        if (*p == '&' && references) {
            p = SkipReference(p, end);
            if (!p) return nullptr;
            continue;
        }
        const int n = CharLength(p, end);
        if (n == 0) return nullptr;
        p += n;
    }
    return p;
}

// A comment, an instruction or a character data section at p, its
// characters checked: past it, or null when it is not plain (a comment with
// "--" inside, an instruction that opens a text, one not closed).
const char* SkipMarkup(const char* p, const char* end) {
    const char* open = nullptr;
    const char* close = nullptr;
    if (StartsWith(p, end, "<!--")) {
        open = p + 4;
        close = Find(open, end, "-->");
        if (close && Find(open, close, "--")) return nullptr;
    } else if (StartsWith(p, end, "<![CDATA[")) {
        open = p + 9;
        close = Find(open, end, "]]>");
    } else if (StartsWith(p, end, "<?")) {
        open = p + 2;
        const char* nameEnd = SkipName(open, end);
        const auto length = static_cast<size_t>(nameEnd - open);
        if (length == 0 || SameTextIgnoringCase(open, length, "xml")) return nullptr;
        close = Find(nameEnd, end, "?>");
    }
    if (!close) return nullptr;
    const char* checked = SkipCharacters(open, close, '\0', false);
    if (checked != close) return nullptr;
    return close + (*close == '-' || *close == ']' ? 3 : 2);
}

// Names of elements inside the root, as the reader reads a name (it ends at
// white space, "/", ">" or "="): only ASCII letters, digits and ".-_:" are
// plain.
const char* SkipElementName(const char* p, const char* end) {
    const char* q = p;
    while (q < end && IsNameChar(*q)) ++q;
    if (q == p || !IsNameStart(*p)) return nullptr;
    if (q < end && !(IsSpace(*q) || *q == '/' || *q == '>' || *q == '=')) return nullptr;
    return q;
}

struct OpenElement {
    const char* name;
    size_t length;
};

// An element's start tag inside the root, from past its name: its
// attributes (quoted, distinct, at most kSvgRootMostBodyAttributes), up to
// ">" or "/>". Past it, or null; *empty when it closed itself.
const char* SkipStartTag(const char* p, const char* end, bool* empty) {
    Attribute seen[kSvgRootMostBodyAttributes];
    int count = 0;
    for (;;) {
        const char* afterSpace = SkipSpace(p, end);
        const bool spaced = afterSpace != p;
        p = afterSpace;
        if (p >= end) return nullptr;
        if (*p == '>' || StartsWith(p, end, "/>")) {
            *empty = *p == '/';
            return p + (*empty ? 2 : 1);
        }
        if (!spaced) return nullptr;
        Attribute a{};
        a.name = p;
        p = SkipElementName(p, end);
        if (!p) return nullptr;
        a.nameLength = static_cast<size_t>(p - a.name);
        p = SkipSpace(p, end);
        if (p >= end || *p != '=') return nullptr;
        p = SkipSpace(p + 1, end);
        if (p >= end || (*p != '"' && *p != '\'')) return nullptr;
        const char quote = *p++;
        p = SkipCharacters(p, end, quote, true);
        if (!p || p >= end) return nullptr;
        ++p;
        if (count == kSvgRootMostBodyAttributes) return nullptr;
        for (int i = 0; i < count; ++i)
            if (seen[i].nameLength == a.nameLength &&
                std::memcmp(seen[i].name, a.name, a.nameLength) == 0)
                return nullptr;
        seen[count++] = a;
    }
}

// Whether the document after the root's start tag is read by the worker's
// reader as the rest of that root: its content well formed (every element
// closed in turn, at most kSvgRootMostDepth deep), then nothing but white
// space, comments and instructions.
bool PlainBody(const char* p, const char* end, bool rootEmpty) {
    // Some 4 KB: kept off the stack of whoever asks.
    static thread_local OpenElement open[kSvgRootMostDepth];
    int depth = 0;
    if (!rootEmpty) open[depth++] = OpenElement{"svg", 3};
    while (depth > 0) {
        if (p >= end) return false;
        if (*p != '<') {
            p = SkipCharacters(p, end, '<', true);
            if (!p) return false;
        } else if (StartsWith(p, end, "</")) {
            const char* name = p + 2;
            p = SkipElementName(name, end);
            if (!p) return false;
            const OpenElement& top = open[depth - 1];
            if (top.length != static_cast<size_t>(p - name) ||
                std::memcmp(top.name, name, top.length) != 0)
                return false;
            p = SkipSpace(p, end);
            if (p >= end || *p != '>') return false;
            ++p;
            --depth;
        } else if (StartsWith(p, end, "<!--") || StartsWith(p, end, "<![CDATA[") ||
                   StartsWith(p, end, "<?")) {
            p = SkipMarkup(p, end);
            if (!p) return false;
        } else if (StartsWith(p, end, "<!")) {
            return false;  // a declaration inside the document
        } else {
            const char* name = p + 1;
            const char* nameEnd = SkipElementName(name, end);
            if (!nameEnd || depth == kSvgRootMostDepth) return false;
            bool empty = false;
            p = SkipStartTag(nameEnd, end, &empty);
            if (!p) return false;
            if (!empty) open[depth++] = OpenElement{name, static_cast<size_t>(nameEnd - name)};
        }
    }
    for (;;) {
        p = SkipSpace(p, end);
        if (p >= end) return true;
        if (*p != '<' || StartsWith(p, end, "<![CDATA[")) return false;
        p = SkipMarkup(p, end);
        if (!p) return false;
    }
}

// Whether anything in the document may style its root: a style element
// (with any prefix) or a style sheet instruction.
bool MayBeStyled(const char* text, const char* end) {
    for (const char* p = text; (p = Find(p, end, "style")) != nullptr; p += 5) {
        if (p == text) continue;
        if (p[-1] == '<' || p[-1] == ':') return true;
        if (p - text >= 4 && std::memcmp(p - 4, "xml-", 4) == 0) return true;
    }
    return false;
}

}  // namespace

bool SvgCodec_RootSize(const char* text, int64_t length, int64_t* width, int64_t* height) {
    if (!text || length <= 0 || !width || !height) return false;
    const char* end = text + length;
    const char* scanEnd = text + (length < kSvgRootScanBytes ? length : kSvgRootScanBytes);
    const char* p = text;
    if (StartsWith(p, scanEnd, "\xEF\xBB\xBF")) p += 3;
    p = SkipDeclaration(p, scanEnd);
    if (!p) return false;
    p = SkipPrologue(p, scanEnd);
    if (!p) return false;
    // Some 7 KB: kept off the stack of whoever asks.
    static thread_local RootTag tag;
    tag.count = 0;
    if (!ReadRootTag(p, scanEnd, &tag)) return false;

    const Attribute* space = Named(tag, "xmlns");
    if (!space || !SameText(space->value, space->valueLength, kSvgNamespace)) return false;
    for (int i = 0; i < tag.count; ++i) {
        const Attribute& a = tag.attributes[i];
        // A prefixed attribute of one of these names is another attribute
        // to the renderer; not plain either way.
        const char* local = a.name;
        for (size_t k = 0; k < a.nameLength; ++k)
            if (a.name[k] == ':') local = a.name + k + 1;
        const auto localLength = static_cast<size_t>(a.name + a.nameLength - local);
        const bool sizing = SameText(local, localLength, "width") ||
                            SameText(local, localLength, "height") ||
                            SameText(local, localLength, "viewBox");
        if (SameText(local, localLength, "style") || (sizing && local != a.name)) return false;
    }

    const Attribute* w = Named(tag, "width");
    const Attribute* h = Named(tag, "height");
    int64_t sideW = 0, sideH = 0;
    if (w && h) {
        sideW = PlainLength(*w);
        sideH = PlainLength(*h);
        if (sideW == 0 || sideH == 0) return false;
    } else if (!w && !h) {
        const Attribute* box = Named(tag, "viewBox");
        if (!box || !PlainViewBox(*box, &sideW, &sideH)) return false;
    } else {
        return false;
    }
    if (MayBeStyled(text, end)) return false;
    // A size is claimed only for a document the worker will read: one it
    // refuses is no picture of that size (a page told the size at once would
    // lay out a picture that never shows).
    if (!PlainBody(tag.after, end, tag.empty)) return false;
    *width = sideW;
    *height = sideH;
    return true;
}
