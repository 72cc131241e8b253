#include "graphics/codec/codec_svg_entities.h"

#include <cstdint>
#include <map>

#include "graphics/codec/svg_prepare.h"
#include "platform/text/utf8_encode.h"

namespace {

// References inside references: a few levels in real documents; a deep
// chain is a construction.
constexpr int kMostDepth = 64;
// What a reference costs against the bound beside what it writes: the work
// of visiting it, so that references to nothing cannot run unbounded.
constexpr size_t kReferenceCost = 16;

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsNameByte(char c) {
    auto u = static_cast<unsigned char>(c);
    return u >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_' || c == ':';
}

bool IsPredefined(std::string_view name) {
    return name == "lt" || name == "gt" || name == "amp" || name == "apos" || name == "quot";
}

bool StartsWith(std::string_view text, size_t at, std::string_view head) {
    return text.size() - at >= head.size() && text.compare(at, head.size(), head) == 0;
}

// A name at at; its end, or at itself when there is none.
size_t NameEnd(std::string_view text, size_t at) {
    while (at < text.size() && IsNameByte(text[at])) ++at;
    return at;
}

// Whether a code point may stand in an XML text.
bool IsXmlChar(unsigned long cp) {
    if (cp < 0x20) return cp == '\t' || cp == '\n' || cp == '\r';
    if (cp >= 0xD800 && cp <= 0xDFFF) return false;
    return cp != 0xFFFE && cp != 0xFFFF && cp <= 0x10FFFF;
}

// The document's type declaration: where it starts and ends, and its
// internal subset (empty when it has none).
struct TypeDeclaration {
    size_t begin = 0, end = 0;
    size_t subsetBegin = 0, subsetEnd = 0;
    bool found = false, hasSubset = false;
};

// Skips a quoted literal at at; false when it is not closed.
bool SkipLiteral(std::string_view text, size_t* at) {
    char quote = text[*at];
    size_t close = text.find(quote, *at + 1);
    if (close == std::string_view::npos) return false;
    *at = close + 1;
    return true;
}

// Moves at past the close that ends what opens at it (an opening of open
// bytes); false when it is not closed.
bool SkipPast(std::string_view text, size_t* at, size_t open, std::string_view close) {
    const size_t found = text.find(close, *at + open);
    if (found == std::string_view::npos) return false;
    *at = found + close.size();
    return true;
}

// Finds the declaration in the prolog (before the first element). False when
// the prolog cannot be read to the declaration's end (a comment, processing
// instruction, literal or the declaration itself not closed).
bool FindDeclaration(std::string_view text, TypeDeclaration* d) {
    size_t at = StartsWith(text, 0, "\xEF\xBB\xBF") ? 3 : 0;
    for (;;) {
        while (at < text.size() && IsSpace(text[at])) ++at;
        if (StartsWith(text, at, "<?")) {
            if (!SkipPast(text, &at, 2, "?>")) return false;
        } else if (StartsWith(text, at, "<!--")) {
            if (!SkipPast(text, &at, 4, "-->")) return false;
        } else if (StartsWith(text, at, "<!DOCTYPE")) {
            break;
        } else {
            return true;  // the root element (or no document): no declaration
        }
    }
    d->found = true;
    d->begin = at;
    at += 9;
    // The name and any external identifier; quoted literals may hold "[" or ">".
    while (at < text.size() && text[at] != '[' && text[at] != '>') {
        if (text[at] == '"' || text[at] == '\'') {
            if (!SkipLiteral(text, &at)) return false;
        } else {
            ++at;
        }
    }
    if (at >= text.size()) return false;
    if (text[at] == '[') {
        d->hasSubset = true;
        d->subsetBegin = ++at;
        // The subset ends at the first "]" outside literals, comments and
        // processing instructions.
        while (at < text.size() && text[at] != ']') {
            if (text[at] == '"' || text[at] == '\'') {
                if (!SkipLiteral(text, &at)) return false;
            } else if (StartsWith(text, at, "<!--")) {
                if (!SkipPast(text, &at, 4, "-->")) return false;
            } else if (StartsWith(text, at, "<?")) {
                if (!SkipPast(text, &at, 2, "?>")) return false;
            } else {
                ++at;
            }
        }
        if (at >= text.size()) return false;
        d->subsetEnd = at++;
        while (at < text.size() && IsSpace(text[at])) ++at;
        if (at >= text.size() || text[at] != '>') return false;
    }
    d->end = at + 1;
    return true;
}

// A declared entity: its replacement text, and whether it is being expanded
// (an entity that names itself, directly or through others, is refused).
struct Entity {
    std::string value;
    bool active = false;
};

class Expander {
public:
    explicit Expander(std::string* out) : out_(out) {}

    // Reads the declarations of the subset: kExpanded when all are taken,
    // kUnsupported for one that is not, kMalformed for a comment, processing
    // instruction or declaration that is not closed. Every step moves on.
    SvgSubset Declare(std::string_view subset) {
        size_t at = 0;
        while (at < subset.size()) {
            if (IsSpace(subset[at])) {
                ++at;
            } else if (StartsWith(subset, at, "<!--")) {
                if (!SkipPast(subset, &at, 4, "-->")) return SvgSubset::kMalformed;
            } else if (StartsWith(subset, at, "<?")) {
                if (!SkipPast(subset, &at, 2, "?>")) return SvgSubset::kMalformed;
            } else if (StartsWith(subset, at, "<!ENTITY")) {
                if (!DeclareEntity(subset, &at)) return SvgSubset::kUnsupported;
            } else if (StartsWith(subset, at, "<!ELEMENT") ||
                       StartsWith(subset, at, "<!NOTATION")) {
                // Content models and notations change nothing that is drawn.
                if (!SkipMarkup(subset, &at)) return SvgSubset::kMalformed;
            } else {
                // Attribute defaults, parameter entity references, anything else.
                return SvgSubset::kUnsupported;
            }
        }
        return SvgSubset::kExpanded;
    }

    // Writes text (the document after its type declaration) expanded.
    bool Run(std::string_view text) { return Content(text, 0); }
    bool TooLarge() const { return tooLarge_; }

private:
    static bool SkipMarkup(std::string_view text, size_t* at) {
        while (*at < text.size() && text[*at] != '>') {
            if (text[*at] == '"' || text[*at] == '\'') {
                if (!SkipLiteral(text, at)) return false;
            } else {
                ++*at;
            }
        }
        if (*at >= text.size()) return false;
        ++*at;
        return true;
    }

    // "<!ENTITY name 'value'>": an internal general entity. The first
    // declaration of a name holds.
    bool DeclareEntity(std::string_view text, size_t* at) {
        size_t p = *at + 8;
        size_t spaces = p;
        while (p < text.size() && IsSpace(text[p])) ++p;
        if (p == spaces || p >= text.size() || text[p] == '%') return false;
        size_t nameEnd = NameEnd(text, p);
        if (nameEnd == p) return false;
        std::string name(text.substr(p, nameEnd - p));
        p = nameEnd;
        while (p < text.size() && IsSpace(text[p])) ++p;
        // SYSTEM or PUBLIC: an external entity, which is not read here.
        if (p >= text.size() || (text[p] != '"' && text[p] != '\'')) return false;
        size_t valueBegin = p + 1;
        if (!SkipLiteral(text, &p)) return false;
        std::string value;
        if (!Literal(text.substr(valueBegin, p - 1 - valueBegin), &value)) return false;
        while (p < text.size() && IsSpace(text[p])) ++p;
        if (p >= text.size() || text[p] != '>') return false;
        *at = p + 1;
        if (!IsPredefined(name) && !entities_.count(name)) entities_[name].value = value;
        return true;
    }

    // An entity's replacement text: character references resolved now,
    // entity references kept for the use; a parameter reference is not taken.
    static bool Literal(std::string_view literal, std::string* value) {
        for (size_t i = 0; i < literal.size();) {
            char c = literal[i];
            if (c == '%') return false;
            if (c != '&' || !StartsWith(literal, i, "&#")) {
                *value += c;
                ++i;
                continue;
            }
            size_t end = literal.find(';', i);
            if (end == std::string_view::npos) return false;
            bool hex = i + 2 < end && literal[i + 2] == 'x';
            size_t digits = i + (hex ? 3 : 2);
            if (digits == end || end - digits > 8) return false;
            unsigned long cp = 0;
            for (size_t k = digits; k < end; ++k) {
                char d = literal[k];
                int v = d >= '0' && d <= '9'          ? d - '0'
                        : hex && d >= 'a' && d <= 'f' ? d - 'a' + 10
                        : hex && d >= 'A' && d <= 'F' ? d - 'A' + 10
                                                      : -1;
                if (v < 0) return false;
                cp = cp * (hex ? 16 : 10) + static_cast<unsigned long>(v);
            }
            if (!IsXmlChar(cp)) return false;
            char bytes[4];
            value->append(bytes,
                          static_cast<size_t>(Utf8_Encode(static_cast<unsigned>(cp), bytes)));
            i = end + 1;
        }
        return true;
    }

    // Counts output and work against the bound: a reference costs its visit
    // even when it expands to nothing.
    bool Spend(size_t n) {
        spent_ += static_cast<int64_t>(n);
        if (spent_ > kSvgMaxDocumentBytes) tooLarge_ = true;
        return !tooLarge_;
    }
    bool Put(std::string_view text) {
        if (!Spend(text.size())) return false;
        out_->append(text);
        return true;
    }

    // The declared entity a reference at at names (its end through end), or
    // null for a character reference, a predefined or an undeclared entity.
    Entity* Declared(std::string_view text, size_t at, size_t* end) {
        size_t nameEnd = NameEnd(text, at + 1);
        if (nameEnd == at + 1 || nameEnd >= text.size() || text[nameEnd] != ';') return nullptr;
        auto found = entities_.find(text.substr(at + 1, nameEnd - at - 1));
        if (found == entities_.end()) return nullptr;
        *end = nameEnd + 1;
        return &found->second;
    }

    // A reference's replacement, written through write; a reference to
    // itself (directly or through others) is no document.
    template <typename Write>
    bool Expand(Entity* entity, int depth, Write write) {
        if (depth >= kMostDepth || entity->active || !Spend(kReferenceCost)) return false;
        entity->active = true;
        bool ok = write(std::string_view(entity->value));
        entity->active = false;
        return ok;
    }

    // The end of the run of bytes from at on that needs no closer look.
    static size_t PlainRun(std::string_view text, size_t at, std::string_view stops) {
        size_t end = text.find_first_of(stops, at);
        return end == std::string_view::npos ? text.size() : end;
    }

    // Text in content: markup copied, references in content and in
    // attribute values expanded; comments, character data sections and
    // processing instructions copied as they are.
    bool Content(std::string_view text, int depth) {
        size_t at = 0;
        while (at < text.size()) {
            size_t run = PlainRun(text, at, "<&");
            if (run > at) {
                if (!Put(text.substr(at, run - at))) return false;
                at = run;
                continue;
            }
            size_t verbatim = Verbatim(text, at);
            if (verbatim > at) {
                if (!Put(text.substr(at, verbatim - at))) return false;
                at = verbatim;
                continue;
            }
            size_t end = 0;
            Entity* entity = text[at] == '&' ? Declared(text, at, &end) : nullptr;
            if (entity) {
                if (!Expand(entity, depth,
                            [&](std::string_view v) { return Content(v, depth + 1); }))
                    return false;
                at = end;
            } else if (text[at] == '<') {
                if (!Tag(text, &at, depth)) return false;
            } else {
                if (!Put(text.substr(at, 1))) return false;
                ++at;
            }
        }
        return true;
    }

    // The end of a comment, character data section, processing instruction
    // or declaration at at (its whole text, references and all, is kept);
    // at itself when none starts there.
    static size_t Verbatim(std::string_view text, size_t at) {
        static constexpr std::string_view kForms[][2] = {
            {"<!--", "-->"}, {"<![CDATA[", "]]>"}, {"<?", "?>"}, {"<!", ">"}};
        for (const auto& form : kForms) {
            if (!StartsWith(text, at, form[0])) continue;
            size_t end = text.find(form[1], at + form[0].size());
            return end == std::string_view::npos ? text.size() : end + form[1].size();
        }
        return at;
    }

    // A tag from its "<" to its ">" (or the end of the text).
    bool Tag(std::string_view text, size_t* at, int depth) {
        char quote = 0;
        while (*at < text.size()) {
            size_t run = PlainRun(text, *at, quote ? std::string_view("&\"'") : "\"'>");
            if (run > *at) {
                if (!Put(text.substr(*at, run - *at))) return false;
                *at = run;
                continue;
            }
            char c = text[*at];
            size_t end = 0;
            Entity* entity = quote && c == '&' ? Declared(text, *at, &end) : nullptr;
            if (entity) {
                if (!Expand(entity, depth,
                            [&](std::string_view v) { return AttributeValue(v, depth + 1); }))
                    return false;
                *at = end;
                continue;
            }
            if (!Put(text.substr(*at, 1))) return false;
            ++*at;
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                return true;
            }
        }
        return true;
    }

    // A replacement inside an attribute value: its quotes are data, never
    // the value's end, and markup cannot stand there.
    bool AttributeValue(std::string_view text, int depth) {
        size_t at = 0;
        while (at < text.size()) {
            size_t run = PlainRun(text, at, "&<\"'");
            if (run > at) {
                if (!Put(text.substr(at, run - at))) return false;
                at = run;
                continue;
            }
            char c = text[at];
            size_t end = 0;
            Entity* entity = c == '&' ? Declared(text, at, &end) : nullptr;
            if (entity) {
                if (!Expand(entity, depth,
                            [&](std::string_view v) { return AttributeValue(v, depth + 1); }))
                    return false;
                at = end;
                continue;
            }
            if (c == '<') return false;
            if (!Put(c == '"' ? "&#34;" : c == '\'' ? "&#39;" : text.substr(at, 1))) return false;
            ++at;
        }
        return true;
    }

    std::string* out_;
    std::map<std::string, Entity, std::less<>> entities_;
    int64_t spent_ = 0;
    bool tooLarge_ = false;
};

}  // namespace

SvgSubset SvgEntities_Expand(std::string_view text, std::string* out) {
    out->clear();
    TypeDeclaration d;
    if (!FindDeclaration(text, &d)) return SvgSubset::kMalformed;
    if (!d.found || !d.hasSubset) return SvgSubset::kNone;
    Expander expander(out);
    const SvgSubset declared =
        expander.Declare(text.substr(d.subsetBegin, d.subsetEnd - d.subsetBegin));
    if (declared != SvgSubset::kExpanded) return declared;
    out->append(text.substr(0, d.begin));
    bool ok = expander.Run(text.substr(d.end));
    if (expander.TooLarge()) {
        out->clear();
        return SvgSubset::kTooLarge;
    }
    if (!ok) {
        out->clear();
        return SvgSubset::kUnsupported;
    }
    return SvgSubset::kExpanded;
}
