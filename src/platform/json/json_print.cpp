// JSON text from a tree, compact or with line feeds and tabs. The text grows
// in one buffer; any allocation failure makes the whole print give null.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "platform/containers/grow_buffer.h"
#include "platform/json/json.h"

namespace {

// Holds one print's text and format choice. Json_PrintValue walks the tree recursively, and every
// helper returns false as soon as an append fails. Take hands over the text only after the whole
// walk succeeded.
class Printer {
public:
    explicit Printer(bool formatted) : formatted_(formatted) {}

    bool Json_PrintValue(const JsonItem* item, int depth);
    char* Take() { return out_.Take(nullptr); }

private:
    bool Put(const char* bytes, int64_t count) { return out_.Append(bytes, count); }
    bool Put(const char* text) { return Put(text, static_cast<int64_t>(strlen(text))); }
    bool Tabs(int count) {
        for (int i = 0; i < count; ++i)
            if (!Put("\t", 1)) return false;
        return true;
    }
    bool Number(const JsonItem* item);
    bool Json_PrintString(const char* text);
    bool Array(const JsonItem* item, int depth);
    bool Object(const JsonItem* item, int depth);

    // When true, object members go on their own tab-indented lines and array items are separated
    // by ", ". Arrays never get line feeds.
    bool formatted_;
    GrowBuffer out_;
};

bool Printer::Json_PrintValue(const JsonItem* item, int depth) {
    switch (item->type & kJsonTypeMask) {
        case kJsonNull:
            return Put("null");
        case kJsonBool:
            return Put(item->integer ? "true" : "false");
        case kJsonNumber:
            return Number(item);
        case kJsonString:
            return Json_PrintString(item->string);
        case kJsonArray:
            return Array(item, depth);
        case kJsonObject:
            return Object(item, depth);
        default:
            return true;  // unknown codes print nothing
    }
}

// The shortest text that reads back as the same double ("0.1", "1e-20",
// "-0"); whole numbers below 1e60 in plain digits ("10000000000"), as
// integers are expected to look. The C library's formatting is not used:
// its output depends on the locale and loses digits.
bool Printer::Number(const JsonItem* item) {
    double d = item->number;
    if (!std::isfinite(d)) return Put("null");  // JSON has no spelling for these
    char text[80];
    std::to_chars_result written{};
    // Whole values below 1e60 print in fixed notation, so 1e10 gives "10000000000"; at most 60
    // digits plus a sign fit the 80-byte buffer. Fractions and larger magnitudes take to_chars'
    // shortest form.
    if (d == std::floor(d) && std::fabs(d) < 1.0e60)
        written = std::to_chars(text, text + sizeof text, d, std::chars_format::fixed);
    else
        written = std::to_chars(text, text + sizeof text, d);
    // If to_chars cannot write the number, the whole print fails.
    if (written.ec != std::errc()) return false;
    return Put(text, written.ptr - text);
}

bool Printer::Json_PrintString(const char* text) {
    if (!text) return true;  // a missing text prints as nothing at all
    if (!Put("\"", 1)) return false;
    const char* run = text;
    for (const char* p = text;; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        // Bytes from 32 up, UTF-8 sequences included, are gathered into a run. The run is appended
        // in one piece when a quote, a backslash, a control byte or the terminating zero is
        // reached.
        if (c >= 32 && c != '"' && c != '\\') continue;
        if (p > run && !Put(run, p - run)) return false;
        if (!c) break;
        char escape[8];
        switch (c) {
            case '"':
                memcpy(escape, "\\\"", 3);
                break;
            case '\\':
                memcpy(escape, "\\\\", 3);
                break;
            case '\b':
                memcpy(escape, "\\b", 3);
                break;
            case '\f':
                memcpy(escape, "\\f", 3);
                break;
            case '\n':
                memcpy(escape, "\\n", 3);
                break;
            case '\r':
                memcpy(escape, "\\r", 3);
                break;
            case '\t':
                memcpy(escape, "\\t", 3);
                break;
            default:
                snprintf(escape, sizeof escape, "\\u%04x", c);
                break;
        }
        if (!Put(escape)) return false;
        // The next run starts just after the escaped byte.
        run = p + 1;
    }
    return Put("\"", 1);
}

bool Printer::Array(const JsonItem* item, int depth) {
    // A tree nested to kJsonMaxDepth fails the whole print; it is never cut short.
    if (depth >= kJsonMaxDepth) return false;
    if (!Put("[", 1)) return false;
    for (const JsonItem* c = item->child; c; c = c->next) {
        if (!Json_PrintValue(c, depth + 1)) return false;
        if (c->next && !Put(formatted_ ? ", " : ",")) return false;
    }
    return Put("]", 1);
}

bool Printer::Object(const JsonItem* item, int depth) {
    if (depth >= kJsonMaxDepth) return false;
    if (!item->child) {
        if (!formatted_) return Put("{}");
        // In formatted output an empty object puts its closing brace one tab less deep than the
        // depth, e.g. at depth 2 "{", a line feed, one tab and "}".
        return Put("{\n") && Tabs(depth > 0 ? depth - 1 : 0) && Put("}");
    }
    if (!Put(formatted_ ? "{\n" : "{")) return false;
    for (const JsonItem* c = item->child; c; c = c->next) {
        // Each member gets depth + 1 tabs, its quoted key, ":\t" and its value.
        if (formatted_ && !Tabs(depth + 1)) return false;
        if (!Json_PrintString(c->key) || !Put(formatted_ ? ":\t" : ":") ||
            !Json_PrintValue(c, depth + 1))
            return false;
        if (c->next && !Put(",", 1)) return false;
        if (formatted_ && !Put("\n", 1)) return false;
    }
    if (formatted_ && !Tabs(depth)) return false;
    return Put("}", 1);
}

}  // namespace

char* Json_Print(const JsonItem* item, int format) {
    if (!item) return nullptr;
    // Only format 1 is formatted; every other value prints compact.
    Printer printer(format == 1);
    if (!printer.Json_PrintValue(item, 0)) return nullptr;
    return printer.Take();
}

char* Json_PrintFormatted(const JsonItem* item) {
    return Json_Print(item, 1);
}
char* Json_PrintCompact(const JsonItem* item) {
    return Json_Print(item, 0);
}
