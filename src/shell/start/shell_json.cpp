/*
 * Turns JSON text into a ShellJsonValue tree and quotes strings back into JSON. ShellJson_Parse
 * caps the text size, then a Reader walks the text once with a single cursor. Value looks at the
 * first character and hands off to the object, array, string, literal or number reader, each of
 * which moves the cursor past what it read. Objects keep their members in file order, duplicates
 * included, and the lookup helpers return the first match. Any failure, returned or thrown, leaves
 * the output reset to a null value.
 */
#include "shell/start/shell_json.h"

#include <cstdlib>

namespace {

// The top value is depth 0 and each object or array adds one, so a value at depth 17 fails.
constexpr int kMaxDepth = 16;
// 4u << 20 is 4,194,304 bytes; longer texts are refused before any reading.
constexpr size_t kMaxText = 4u << 20;

// Encodes one code point as 1 to 4 UTF-8 bytes; for example 0xE9 becomes 0xC3 0xA9 (0xC0 | 3, then
// 0x80 | 0x29).
void AppendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

class Reader {
public:
    explicit Reader(const std::string& text) : s_(text) {}

    // The whole text must be one value with only whitespace after it; "1 2" fails because the
    // cursor stops at the second number.
    bool Document(ShellJsonValue* out) {
        if (!Value(out, 0)) return false;
        Skip();
        return i_ == s_.size();
    }

private:
    // Only the four JSON whitespace characters are skipped.
    void Skip() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r'))
            ++i_;
    }

    // compare with a count past the end compares only what remains, so "tru" at the end of the
    // text fails instead of reading beyond it.
    bool Literal(const char* word) {
        size_t n = std::char_traits<char>::length(word);
        if (s_.compare(i_, n, word) != 0) return false;
        i_ += n;
        return true;
    }

    // Reads exactly four hex digits in either case; "00e9" gives 0xE9.
    bool Hex4(uint32_t* out) {
        if (i_ + 4 > s_.size()) return false;
        uint32_t v = 0;
        for (int k = 0; k < 4; ++k) {
            char c = s_[i_++];
            v <<= 4;
            if (c >= '0' && c <= '9') v |= static_cast<uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f') v |= static_cast<uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') v |= static_cast<uint32_t>(c - 'A' + 10);
            else return false;
        }
        *out = v;
        return true;
    }

    // Expects the cursor on the opening quote and leaves it just after the closing one. Raw bytes
    // below 0x20 are refused; all other bytes, UTF-8 sequences included, are copied unchanged.
    bool String(std::string* out) {
        if (i_ >= s_.size() || s_[i_] != '"') return false;
        ++i_;
        out->clear();
        while (i_ < s_.size()) {
            unsigned char c = static_cast<unsigned char>(s_[i_++]);
            if (c == '"') return true;
            if (c < 0x20) return false;
            if (c != '\\') {
                *out += static_cast<char>(c);
                continue;
            }
            if (i_ >= s_.size()) return false;
            char e = s_[i_++];
            switch (e) {
                case '"': *out += '"'; break;
                case '\\': *out += '\\'; break;
                case '/': *out += '/'; break;
                case 'b': *out += '\b'; break;
                case 'f': *out += '\f'; break;
                case 'n': *out += '\n'; break;
                case 'r': *out += '\r'; break;
                case 't': *out += '\t'; break;
                case 'u': {
                    uint32_t u;
                    if (!Hex4(&u)) return false;
                    if (u >= 0xD800 && u < 0xDC00 && s_.compare(i_, 2, "\\u") == 0) {
                        size_t keep = i_;
                        i_ += 2;
                        uint32_t low;
                        if (Hex4(&low) && low >= 0xDC00 && low < 0xE000)
                            u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
                        else
                            i_ = keep;
                    }
                    AppendUtf8(*out, u);
                    break;
                }
                default: return false;
            }
        }
        // Reached when the text ends before the closing quote.
        return false;
    }

    // Integers go through strtoll; anything with a fraction or exponent goes through strtod. The
    // tail takes any run of digits, dots, signs and exponent letters, and strtod must consume all
    // of it, so "1.2.3" fails.
    bool Number(int64_t* out) {
        size_t start = i_;
        if (i_ < s_.size() && s_[i_] == '-') ++i_;
        size_t digits = i_;
        while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
        if (i_ == digits) return false;
        bool integral = true;
        if (i_ < s_.size() && (s_[i_] == '.' || s_[i_] == 'e' || s_[i_] == 'E')) {
            integral = false;
            while (i_ < s_.size() && std::string("0123456789.eE+-").find(s_[i_]) != std::string::npos)
                ++i_;
        }
        std::string part = s_.substr(start, i_ - start);
        if (integral) {
            *out = std::strtoll(part.c_str(), nullptr, 10);  // saturates on overflow
            return true;
        }
        char* end = nullptr;
        double d = std::strtod(part.c_str(), &end);
        if (!end || *end) return false;
        // d == d is false only for NaN, which is read as 0.
        if (!(d == d)) d = 0;
        // The bounds lie just under 2^63, so the cast is always defined. For example, 1e999
        // becomes infinity in strtod and saturates to INT64_MAX, and -2.7 is cut to -2.
        if (d >= 9.2e18) *out = INT64_MAX;
        else if (d <= -9.2e18) *out = INT64_MIN;
        else *out = static_cast<int64_t>(d);
        return true;
    }

    // Children are appended before they are parsed, so a failure leaves a partial tree, which
    // ShellJson_Parse then discards.
    bool Value(ShellJsonValue* out, int depth) {
        if (depth > kMaxDepth) return false;
        Skip();
        if (i_ >= s_.size()) return false;
        char c = s_[i_];
        if (c == '{') {
            out->kind = ShellJsonValue::kObject;
            ++i_;
            Skip();
            // An empty object closes here. A trailing comma such as {"a":1,} fails, because String
            // then sees '}'.
            if (i_ < s_.size() && s_[i_] == '}') return ++i_, true;
            while (true) {
                Skip();
                std::string key;
                if (!String(&key)) return false;
                Skip();
                if (i_ >= s_.size() || s_[i_++] != ':') return false;
                out->members.emplace_back(std::move(key), ShellJsonValue{});
                if (!Value(&out->members.back().second, depth + 1)) return false;
                Skip();
                if (i_ >= s_.size()) return false;
                if (s_[i_] == ',') { ++i_; continue; }
                if (s_[i_] == '}') return ++i_, true;
                return false;
            }
        }
        if (c == '[') {
            out->kind = ShellJsonValue::kArray;
            ++i_;
            Skip();
            // An empty array closes here. "[1,]" fails, because the value after the comma starts
            // at ']'.
            if (i_ < s_.size() && s_[i_] == ']') return ++i_, true;
            while (true) {
                out->items.emplace_back();
                if (!Value(&out->items.back(), depth + 1)) return false;
                Skip();
                if (i_ >= s_.size()) return false;
                if (s_[i_] == ',') { ++i_; continue; }
                if (s_[i_] == ']') return ++i_, true;
                return false;
            }
        }
        if (c == '"') {
            out->kind = ShellJsonValue::kString;
            return String(&out->text);
        }
        // Literals match by prefix, so "truex" reads true and then fails at the separator check or
        // in Document.
        if (Literal("true")) { out->kind = ShellJsonValue::kBool; out->flag = true; return true; }
        if (Literal("false")) { out->kind = ShellJsonValue::kBool; return true; }
        if (Literal("null")) { out->kind = ShellJsonValue::kNull; return true; }
        // Anything not matched above is tried as a number, which fails unless it starts with '-'
        // or a digit.
        out->kind = ShellJsonValue::kNumber;
        return Number(&out->number);
    }

    // The reader holds only a reference, so the text must outlive it; ShellJson_Parse keeps both
    // on its stack.
    const std::string& s_;
    size_t i_ = 0;
};

}  // namespace

// A linear search in file order; a value that is not an object gives null.
const ShellJsonValue* ShellJsonValue::Find(const std::string& key) const {
    if (kind != kObject) return nullptr;
    for (const auto& member : members)
        if (member.first == key) return &member.second;
    return nullptr;
}

std::string ShellJsonValue::Text(const std::string& key, const std::string& fallback) const {
    const ShellJsonValue* v = Find(key);
    return v && v->kind == kString ? v->text : fallback;
}

int64_t ShellJsonValue::Number(const std::string& key, int64_t fallback) const {
    const ShellJsonValue* v = Find(key);
    return v && v->kind == kNumber ? v->number : fallback;
}

std::string ShellJson_Quote(const std::string& utf8) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(utf8.size() + 2);
    out += '"';
    for (unsigned char c : utf8) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out += kHex[c >> 4];
                    out += kHex[c & 15];
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
    return out;
}

bool ShellJson_Parse(const std::string& text, ShellJsonValue* out) {
    // A null output or an oversized text fails before the output is touched.
    if (!out || text.size() > kMaxText) return false;
    *out = ShellJsonValue{};
    // Exceptions thrown while the tree is built, such as bad_alloc from growing strings or
    // vectors, become a false result.
    try {
        Reader reader(text);
        if (reader.Document(out)) return true;
    } catch (...) {
    }
    *out = ShellJsonValue{};
    return false;
}
