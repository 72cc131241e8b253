#include "graphics/codec/codec_svg_text.h"

#include "graphics/codec/codec_svg_entities.h"

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsNameByte(char c) {
    auto u = static_cast<unsigned char>(c);
    return u >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_' || c == ':';
}

bool StartsWith(std::string_view text, size_t at, std::string_view head) {
    return text.size() - at >= head.size() && text.compare(at, head.size(), head) == 0;
}

// The position after the first close at or after from, or the text's end
// when it is not closed (the renderer refuses such a document anyway).
size_t After(std::string_view text, size_t from, std::string_view close) {
    size_t end = text.find(close, from);
    return end == std::string_view::npos ? text.size() : end + close.size();
}

bool IsTextElement(std::string_view name) {
    constexpr std::string_view kText = "text";
    if (name.size() < kText.size() ||
        name.compare(name.size() - kText.size(), kText.size(), kText) != 0)
        return false;
    return name.size() == kText.size() || name[name.size() - kText.size() - 1] == ':';
}

// A reference at at ("&" ...): its end, and whether it stands for one
// character (space when it is white space) or names an entity that is not
// one of the five predefined ones. A "&" that starts no reference is left
// alone (end is at).
struct Reference {
    size_t end = 0;
    bool character = false, space = false, named = false;
};

Reference ReadReference(std::string_view text, size_t at) {
    Reference r;
    r.end = at;
    size_t p = at + 1;
    if (p < text.size() && text[p] == '#') {
        ++p;
        bool hex = p < text.size() && text[p] == 'x';
        if (hex) ++p;
        size_t digits = p;
        unsigned long cp = 0;
        while (p < text.size() && p - digits <= 8) {
            char d = text[p];
            int v = d >= '0' && d <= '9'          ? d - '0'
                    : hex && d >= 'a' && d <= 'f' ? d - 'a' + 10
                    : hex && d >= 'A' && d <= 'F' ? d - 'A' + 10
                                                  : -1;
            if (v < 0) break;
            cp = cp * (hex ? 16 : 10) + static_cast<unsigned long>(v);
            ++p;
        }
        if (p == digits || p - digits > 8 || p >= text.size() || text[p] != ';') return r;
        r.end = p + 1;
        r.character = true;
        r.space = cp == ' ' || cp == '\t' || cp == '\r' || cp == '\n';
        return r;
    }
    while (p < text.size() && IsNameByte(text[p])) ++p;
    if (p == at + 1 || p >= text.size() || text[p] != ';') return r;
    std::string_view name = text.substr(at + 1, p - at - 1);
    r.end = p + 1;
    r.character = true;
    r.named = !(name == "lt" || name == "gt" || name == "amp" || name == "apos" || name == "quot");
    return r;
}

class Counter {
public:
    explicit Counter(SvgTextMeasure* measure) : m_(measure) {}

    // One character of a text element; false once a bound is passed.
    bool Add(bool space) {
        ++element_;
        ++m_->total;
        run_ = space ? 0 : run_ + 1;
        if (element_ > m_->longestElement) m_->longestElement = element_;
        if (run_ > m_->longestRun) m_->longestRun = run_;
        return element_ <= kSvgMaxElementText && m_->total <= kSvgMaxDocumentText &&
               run_ <= kSvgMaxTextRun;
    }
    // The characters of a stretch of character data.
    bool AddText(std::string_view text) {
        for (char c : text) {
            if ((static_cast<unsigned char>(c) & 0xC0) == 0x80) continue;
            if (!Add(IsSpace(c))) return false;
        }
        return true;
    }
    void EndElement() { element_ = run_ = 0; }

private:
    SvgTextMeasure* m_;
    int64_t element_ = 0, run_ = 0;
};

// The end of a declaration ("<!" ...) at at: quoted literals and an
// internal subset in brackets may hold ">".
size_t DeclarationEnd(std::string_view text, size_t at) {
    size_t p = at + 2;
    bool subset = false;
    while (p < text.size()) {
        char c = text[p];
        if (c == '"' || c == '\'') {
            p = After(text, p + 1, std::string_view(&text[p], 1));
        } else if (subset && StartsWith(text, p, "<!--")) {
            p = After(text, p + 4, "-->");
        } else if (subset && StartsWith(text, p, "<?")) {
            p = After(text, p + 2, "?>");
        } else if (c == '[') {
            subset = true;
            ++p;
        } else if (c == ']') {
            subset = false;
            ++p;
        } else if (c == '>' && !subset) {
            return p + 1;
        } else {
            ++p;
        }
    }
    return p;
}

}  // namespace

int64_t SvgText_Characters(std::string_view text) {
    int64_t n = 0;
    for (char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

SvgTextVerdict SvgText_Measure(std::string_view text, SvgTextMeasure* measure) {
    SvgTextMeasure ignored;
    SvgTextMeasure* m = measure ? measure : &ignored;
    *m = SvgTextMeasure();
    // A document that still declares entities has them expanded by the
    // renderer: any entity it names could stand for any amount of text.
    const bool entitiesUnknown = SvgEntities_HasSubset(text);
    Counter counter(m);
    // Only the depth is kept: the nesting costs nothing here however deep.
    int64_t depth = 0, textDepth = -1;
    size_t at = 0;
    while (at < text.size()) {
        const bool inText = textDepth >= 0;
        char c = text[at];
        if (c == '&') {
            Reference r = ReadReference(text, at);
            if (r.named && entitiesUnknown) return SvgTextVerdict::kUnmeasurable;
            if (r.end == at) r.end = at + 1;  // a lone "&" is one character
            if (inText && !counter.Add(r.space)) return SvgTextVerdict::kTooMuchText;
            at = r.end;
            continue;
        }
        if (c != '<') {
            size_t end = text.find_first_of("<&", at);
            if (end == std::string_view::npos) end = text.size();
            if (inText && !counter.AddText(text.substr(at, end - at)))
                return SvgTextVerdict::kTooMuchText;
            at = end;
            continue;
        }
        if (StartsWith(text, at, "<!--")) {
            at = After(text, at + 4, "-->");
        } else if (StartsWith(text, at, "<![CDATA[")) {
            size_t end = text.find("]]>", at + 9);
            if (end == std::string_view::npos) end = text.size();
            if (inText && !counter.AddText(text.substr(at + 9, end - at - 9)))
                return SvgTextVerdict::kTooMuchText;
            at = end == text.size() ? end : end + 3;
        } else if (StartsWith(text, at, "<?")) {
            at = After(text, at + 2, "?>");
        } else if (StartsWith(text, at, "<!")) {
            at = DeclarationEnd(text, at);
        } else {
            // A start or end tag: its name, then its attributes up to ">".
            const bool closing = StartsWith(text, at, "</");
            size_t nameBegin = at + (closing ? 2 : 1);
            size_t p = nameBegin;
            while (p < text.size() && !IsSpace(text[p]) && text[p] != '/' && text[p] != '>' &&
                   text[p] != '<')
                ++p;
            std::string_view name = text.substr(nameBegin, p - nameBegin);
            bool empty = false;
            while (p < text.size() && text[p] != '>' && text[p] != '<') {
                char b = text[p];
                if (b == '"' || b == '\'') {
                    size_t close = text.find(b, p + 1);
                    if (close == std::string_view::npos) close = text.size();
                    if (entitiesUnknown) {
                        for (size_t amp = text.find('&', p + 1); amp < close;
                             amp = text.find('&', amp + 1))
                            if (ReadReference(text, amp).named)
                                return SvgTextVerdict::kUnmeasurable;
                    }
                    p = close == text.size() ? close : close + 1;
                    empty = false;
                } else {
                    empty = b == '/';
                    ++p;
                }
            }
            if (p < text.size() && text[p] == '>') ++p;
            at = p;
            if (name.empty()) continue;
            if (closing) {
                if (textDepth >= 0 && depth == textDepth) {
                    counter.EndElement();
                    textDepth = -1;
                }
                if (depth > 0) --depth;
            } else if (!empty) {
                ++depth;
                if (textDepth < 0 && IsTextElement(name)) textDepth = depth;
            }
        }
    }
    return SvgTextVerdict::kWithinBounds;
}
