// The editor's reading of square-bracket text: one tag into a node, and a
// whole text into nodes appended under a parent.
#include <string>
#include <vector>

#include "platform/base/mem.h"
#include "platform/text/str.h"
#include "sprites_ext/attribute_values.h"
#include "sprites_ext/textedit/sprite_text_edit.h"

namespace {

// Where a tag's name and parameters end. A link's address ends only at a
// bracket, a space or a tab, so "=" and "," stay in it.
const char kNameEnds[] = "[] =,\t\r\n";
const char kParameterEnds[] = "[] =,\t";
const char kAddressEnds[] = "[] \t";

// Numbers in tags are kept within what a page can mean, so that no sum of
// positions in the layout can overflow.
constexpr int64_t kMaxExtent = 16384;
constexpr int64_t kMaxShadowOffset = 1024;
constexpr int64_t kMaxIndentLevel = 256;

struct TagName {
    const char* name;
    uint64_t kind;
};

const TagName kTags[] = {
    {"b", kTNodeBold},        {"i", kTNodeItalic},       {"u", kTNodeUnderline},
    {"s", kTNodeShadow},      {"size", kTNodeSize},      {"font", kTNodeFont},
    {"tc", kTNodeTextColor},  {"sc", kTNodeShadowColor}, {"bc", kTNodeBackColor},
    {"indent", kTNodeIndent}, {"quote", kTNodeQuote},    {"p", kTNodeParagraph},
    {"image", kTNodeImage},   {"anchor", kTNodeAnchor},  {"hr", kTNodeRule},
    {"br", kTNodeBreak},      {"url", kTNodeLink},
};

uint64_t KindOf(const std::string& name) {
    for (const TagName& tag : kTags) {
        if (Str_ICmp(name.c_str(), tag.name) == 0) return tag.kind;
    }
    return 0;
}

bool IsEscapable(char c) {
    return c == '[' || c == ']' || c == '\\';
}

// The text with its escape pairs read as the characters they stand for.
std::string Unescape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && IsEscapable(text[i + 1])) ++i;
        out.push_back(text[i]);
    }
    return out;
}

// The tokens of a tag's inside, one after the other: each call skips the
// ending characters in front, takes everything up to the next one (an
// escaped character never ends a token) and steps over that one.
class TagTokens {
public:
    TagTokens(const char* begin, const char* end) : p_(begin), end_(end) {}

    std::string Next(const char* ends) {
        while (p_ < end_ && Ends(ends)) ++p_;
        std::string token;
        while (p_ < end_ && !Ends(ends)) {
            if (*p_ == '\\' && p_ + 1 < end_ && IsEscapable(p_[1])) ++p_;
            token.push_back(*p_++);
        }
        if (p_ < end_) ++p_;
        return token;
    }

private:
    bool Ends(const char* ends) const { return Str_Chr(ends, *p_) != nullptr; }

    const char* p_;
    const char* end_;
};

int64_t Number(const std::string& token, int64_t low, int64_t high) {
    return SpriteExt_Clamp(Str_ToL(token.c_str(), nullptr, 10), low, high);
}

// "#RRGGBB" or "#AARRGGBB": the digits after the first character; no
// alpha means opaque, no colour at all black.
int64_t Colour(const std::string& token) {
    if (token.empty()) return 0xFF000000;
    uint32_t value = static_cast<uint32_t>(Str_ToUL(token.c_str() + 1, nullptr, 16));
    if ((value >> 24) == 0) value |= 0xFF000000u;
    return value;
}

int64_t Alignment(const std::string& word) {
    if (word.empty()) return kTNodeAlignKeep;
    if (Str_ICmp(word.c_str(), "center") == 0) return kTNodeAlignCenter;
    if (Str_ICmp(word.c_str(), "right") == 0) return kTNodeAlignRight;
    return kTNodeAlignLeft;
}

// Kinds that hold no children.
bool IsLeaf(uint64_t kind) {
    return kind == kTNodeText || kind == kTNodeImage || kind == kTNodeAnchor ||
           kind == kTNodeRule || kind == kTNodeBreak;
}

// One open node while parsing, with its last child so far, so appending
// does not walk the children.
struct OpenNode {
    CTNode* node;
    CTNode* last;
};

void Link(OpenNode* level, CTNode* child) {
    child->m_parent = level->node;
    child->m_prevSibling = level->last;
    child->m_nextSibling = nullptr;
    if (level->last) {
        level->last->m_nextSibling = child;
    } else {
        level->node->m_firstChild = child;
    }
    level->last = child;
}

}  // namespace

CTNode* CSpriteTextEdit::ParseTag(CBaseSprite* owner, const char* tagText, uint64_t* kind) {
    uint64_t ignored = 0;
    if (!kind) kind = &ignored;
    *kind = 0;
    if (!tagText) return nullptr;
    // The brackets around the tag end tokens like any other bracket.
    TagTokens tokens(tagText, tagText + Str_Len(tagText));
    const std::string name = tokens.Next(kNameEnds);
    if (name.empty()) return nullptr;
    if (name[0] == '/') {
        *kind = kTNodeEditorBit | KindOf(name.substr(1));
        return nullptr;
    }
    const uint64_t found = KindOf(name);
    if (!found) return nullptr;

    CTNode* node = nullptr;
    switch (found) {
        case kTNodeImage: {
            const int64_t w = Number(tokens.Next(kParameterEnds), 0, kMaxExtent);
            const int64_t h = Number(tokens.Next(kParameterEnds), 0, kMaxExtent);
            const std::string path = tokens.Next(kParameterEnds);
            auto* image = new CITNode(owner, w, h, path.c_str());
            // The path is the picture element's "src": resolved as every
            // picture of a page is, never outside the application root.
            image->CreateImageSprite();
            node = image;
            break;
        }
        case kTNodeShadow:
            node = new CTNode(found, owner);
            node->m_value1 =
                Number(tokens.Next(kParameterEnds), -kMaxShadowOffset, kMaxShadowOffset);
            node->m_value2 =
                Number(tokens.Next(kParameterEnds), -kMaxShadowOffset, kMaxShadowOffset);
            break;
        case kTNodeSize:
            // A following "pt" ends the number and is not kept.
            node = new CTNode(found, owner);
            node->m_value1 =
                static_cast<uint16_t>(Str_ToL(tokens.Next(kParameterEnds).c_str(), nullptr, 10));
            break;
        case kTNodeFont: {
            node = new CTNode(found, owner);
            MemPtr<WChar> family(Str_Utf8ToWDup(tokens.Next(kParameterEnds).c_str()));
            node->SetWideText(family.get());
            break;
        }
        case kTNodeTextColor:
        case kTNodeShadowColor:
        case kTNodeBackColor:
            node = new CTNode(found, owner);
            node->m_value1 = Colour(tokens.Next(kParameterEnds));
            break;
        case kTNodeIndent:
            node = new CTNode(found, owner);
            node->m_value1 = Number(tokens.Next(kParameterEnds), 0, kMaxIndentLevel);
            break;
        case kTNodeParagraph: {
            node = new CTNode(found, owner);
            node->m_value1 = Number(tokens.Next(kParameterEnds), 0, kMaxExtent);
            node->m_value2 = Alignment(tokens.Next(kParameterEnds));
            break;
        }
        case kTNodeAnchor:
            node = new CTNode(found, owner);
            node->SetName(tokens.Next(kParameterEnds).c_str());
            break;
        case kTNodeLink:
            node = new CTNode(found, owner);
            node->SetName(tokens.Next(kAddressEnds).c_str());
            break;
        default:
            node = new CTNode(found, owner);
            break;
    }
    *kind = found;
    return node;
}

int64_t CSpriteTextEdit::Depth(const CTNode* node) {
    int64_t depth = 0;
    for (const CTNode* n = node; n && n->m_parent; n = n->m_parent) ++depth;
    return depth;
}

int CSpriteTextEdit::ParseInto(CBaseSprite* owner, CTNode* parent, const char* text) {
    return ParseIntoLimited(owner, parent, text, kMaxOpenTags - Depth(parent));
}

int CSpriteTextEdit::ParseIntoLimited(CBaseSprite* owner, CTNode* parent, const char* text,
                                      int64_t maxOpenTags) {
    if (!parent || !text) return 0;
    std::vector<OpenNode> open;
    OpenNode base{parent, parent->m_firstChild};
    while (base.last && base.last->m_nextSibling) base.last = base.last->m_nextSibling;
    open.push_back(base);
    int made = 0;
    std::string pending;  // text read so far, escapes resolved

    auto flush = [&]() {
        if (pending.empty()) return;
        Link(&open.back(), new CTTNode(owner, pending.c_str()));
        pending.clear();
        made = 1;
    };

    const size_t n = Str_Len(text);
    size_t i = 0;
    while (i < n) {
        const char c = text[i];
        if (c == '\\' && i + 1 < n && IsEscapable(text[i + 1])) {
            pending.push_back(text[i + 1]);
            i += 2;
            continue;
        }
        if (c != '[') {
            pending.push_back(c);
            ++i;
            continue;
        }
        // A tag: up to its "]"; another "[" first makes what was collected
        // text, and the scan goes on from that "["; the end of the text
        // first drops the unfinished tag.
        std::string tag = "[";
        size_t j = i + 1;
        bool complete = false;
        while (j < n) {
            const char d = text[j];
            if (d == '\\' && j + 1 < n && IsEscapable(text[j + 1])) {
                tag.push_back(d);
                tag.push_back(text[j + 1]);
                j += 2;
                continue;
            }
            if (d == '[') break;
            tag.push_back(d);
            ++j;
            if (d == ']') {
                complete = true;
                break;
            }
        }
        i = j;
        if (!complete) {
            if (j < n) pending += Unescape(tag);
            continue;
        }

        uint64_t kind = 0;
        CTNode* node = ParseTag(owner, tag.c_str(), &kind);
        if (kind == 0) {
            pending += Unescape(tag);
            continue;
        }
        if (node && !IsLeaf(kind) && static_cast<int64_t>(open.size()) > maxOpenTags) {
            // Too deep: the tag stays text.
            delete node;
            pending += Unescape(tag);
            continue;
        }
        flush();
        if (node) {
            Link(&open.back(), node);
            made = 1;
            if (!IsLeaf(kind)) open.push_back(OpenNode{node, nullptr});
        } else if (open.size() > 1 &&
                   (kind & ~uint64_t{kTNodeEditorBit}) == open.back().node->Kind()) {
            open.pop_back();
        }
    }
    flush();
    return made;
}
