// The editor's reading of square-bracket text: one tag into a node, and a
// whole text into nodes appended under a parent. The page's text is read
// where it is: a run of text becomes its node's wide text in one step, and
// a tag's tokens are copied only as long as they are, so what the reading
// holds on the way is in the engine's memory (charged) and no larger than
// what it keeps.
#include "platform/base/mem.h"
#include "platform/text/str.h"
#include "sprites/services/sprite_services.h"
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

// Bytes of the page's text read between two looks at the page's deadline.
constexpr int64_t kReadPerLook = 8192;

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

// Room for a "/", the longest name of the table, and one more character to
// tell a longer name, which is none of them.
constexpr int64_t kNameRoom = 9;

uint64_t KindOf(const char* name) {
    for (const TagName& tag : kTags) {
        if (Str_ICmp(name, tag.name) == 0) return tag.kind;
    }
    return 0;
}

bool IsEscapable(char c) {
    return c == '[' || c == ']' || c == '\\';
}

bool EscapeAt(const char* p, const char* end) {
    return *p == '\\' && p + 1 < end && IsEscapable(p[1]);
}

// The tokens of a tag's inside, one after the other: each skips the ending
// characters in front, takes everything up to the next one (an escaped
// character never ends a token) and steps over that one. A token is copied
// with its escapes read.
class TagTokens {
public:
    TagTokens(const char* begin, const char* end) : p_(begin), end_(end) {}

    // The next token in the engine's memory; null, and Refused from then
    // on, when it could not be made.
    MemPtr<char> Next(const char* ends) {
        int64_t length = 0;
        const char* to = Scan(ends, &length);
        MemPtr<char> token(static_cast<char*>(Mem_Alloc(static_cast<uint64_t>(length) + 1)));
        if (token) {
            Copy(to, token.get(), length);
        } else {
            refused_ = true;
        }
        Pass(to);
        return token;
    }

    // The next token's length; at most capacity - 1 of its characters are
    // copied into out, terminated.
    int64_t NextShort(const char* ends, char* out, int64_t capacity) {
        int64_t length = 0;
        const char* to = Scan(ends, &length);
        Copy(to, out, length < capacity ? length : capacity - 1);
        Pass(to);
        return length;
    }

    bool Refused() const { return refused_; }

private:
    static bool Ends(const char* ends, char c) { return Str_Chr(ends, c) != nullptr; }

    // Skips the ending characters in front; the end of the token and its
    // length with its escapes read.
    const char* Scan(const char* ends, int64_t* length) {
        while (p_ < end_ && Ends(ends, *p_)) ++p_;
        const char* q = p_;
        int64_t n = 0;
        while (q < end_ && !Ends(ends, *q)) {
            if (EscapeAt(q, end_)) ++q;
            ++q;
            ++n;
        }
        *length = n;
        return q;
    }

    // The first count characters of the token, escapes read, terminated.
    void Copy(const char* to, char* out, int64_t count) const {
        int64_t n = 0;
        for (const char* q = p_; q < to && n < count; ++q) {
            if (EscapeAt(q, end_)) ++q;
            out[n++] = *q;
        }
        out[n] = 0;
    }

    // Steps over the token and the character that ended it.
    void Pass(const char* to) { p_ = to < end_ ? to + 1 : to; }

    const char* p_;
    const char* end_;
    bool refused_ = false;
};

const char* TextOf(const MemPtr<char>& token) {
    return token ? token.get() : "";
}

int64_t Number(const MemPtr<char>& token, int64_t low, int64_t high) {
    return SpriteExt_Clamp(Str_ToL(TextOf(token), nullptr, 10), low, high);
}

// "#RRGGBB" or "#AARRGGBB": the digits after the first character; no
// alpha means opaque, no colour at all black.
int64_t Colour(const MemPtr<char>& token) {
    const char* text = TextOf(token);
    if (!text[0]) return 0xFF000000;
    uint32_t value = static_cast<uint32_t>(Str_ToUL(text + 1, nullptr, 16));
    if ((value >> 24) == 0) value |= 0xFF000000u;
    return value;
}

int64_t Alignment(const MemPtr<char>& token) {
    const char* word = TextOf(token);
    if (!word[0]) return kTNodeAlignKeep;
    if (Str_ICmp(word, "center") == 0) return kTNodeAlignCenter;
    if (Str_ICmp(word, "right") == 0) return kTNodeAlignRight;
    return kTNodeAlignLeft;
}

// Kinds that hold no children.
bool IsLeaf(uint64_t kind) {
    return kind == kTNodeText || kind == kTNodeImage || kind == kTNodeAnchor ||
           kind == kTNodeRule || kind == kTNodeBreak;
}

// The node of the complete tag [begin, end) and its kind, as ParseTag
// answers them. *refused is set when the node, or a copy it keeps, could
// not be made: then there is no node.
CTNode* MakeTag(CBaseSprite* owner, const char* begin, const char* end, uint64_t* kind,
                bool* refused) {
    *kind = 0;
    *refused = false;
    // The brackets around the tag end tokens like any other bracket.
    TagTokens tokens(begin, end);
    char name[kNameRoom];
    const int64_t length = tokens.NextShort(kNameEnds, name, kNameRoom);
    if (length == 0) return nullptr;
    const bool whole = length < kNameRoom;
    if (name[0] == '/') {
        *kind = kTNodeEditorBit | (whole ? KindOf(name + 1) : 0);
        return nullptr;
    }
    const uint64_t found = whole ? KindOf(name) : 0;
    if (!found) return nullptr;

    CTNode* node = nullptr;
    bool kept = true;  // the node's copies were made
    switch (found) {
        case kTNodeImage: {
            const int64_t w = Number(tokens.Next(kParameterEnds), 0, kMaxExtent);
            const int64_t h = Number(tokens.Next(kParameterEnds), 0, kMaxExtent);
            const MemPtr<char> path = tokens.Next(kParameterEnds);
            auto* image = new CITNode(owner, w, h, TextOf(path));
            // The path is the picture element's "src": resolved as every
            // picture of a page is, never outside the application root.
            kept = image && image->GetSource() && image->CreateImageSprite();
            node = image;
            break;
        }
        case kTNodeShadow:
            node = new CTNode(found, owner);
            if (!node) break;
            node->m_value1 =
                Number(tokens.Next(kParameterEnds), -kMaxShadowOffset, kMaxShadowOffset);
            node->m_value2 =
                Number(tokens.Next(kParameterEnds), -kMaxShadowOffset, kMaxShadowOffset);
            break;
        case kTNodeSize:
            // A following "pt" ends the number and is not kept.
            node = new CTNode(found, owner);
            if (!node) break;
            node->m_value1 =
                static_cast<uint16_t>(Str_ToL(TextOf(tokens.Next(kParameterEnds)), nullptr, 10));
            break;
        case kTNodeFont: {
            node = new CTNode(found, owner);
            if (!node) break;
            WChar* family = Str_Utf8ToWDup(TextOf(tokens.Next(kParameterEnds)));
            kept = family != nullptr;
            node->TakeWideText(family);
            break;
        }
        case kTNodeTextColor:
        case kTNodeShadowColor:
        case kTNodeBackColor:
            node = new CTNode(found, owner);
            if (!node) break;
            node->m_value1 = Colour(tokens.Next(kParameterEnds));
            break;
        case kTNodeIndent:
            node = new CTNode(found, owner);
            if (!node) break;
            node->m_value1 = Number(tokens.Next(kParameterEnds), 0, kMaxIndentLevel);
            break;
        case kTNodeParagraph:
            node = new CTNode(found, owner);
            if (!node) break;
            node->m_value1 = Number(tokens.Next(kParameterEnds), 0, kMaxExtent);
            node->m_value2 = Alignment(tokens.Next(kParameterEnds));
            break;
        case kTNodeAnchor:
            node = new CTNode(found, owner);
            if (node) kept = node->SetName(TextOf(tokens.Next(kParameterEnds)));
            break;
        case kTNodeLink:
            node = new CTNode(found, owner);
            if (node) kept = node->SetName(TextOf(tokens.Next(kAddressEnds)));
            break;
        default:
            node = new CTNode(found, owner);
            break;
    }
    if (!node || !kept || tokens.Refused()) {
        delete node;
        *refused = true;
        return nullptr;
    }
    *kind = found;
    return node;
}

// Calls each(piece, length) for the pieces of the text [begin, end) between
// its escapes, and for each escaped character alone.
template <class Each>
void ForEachPiece(const char* begin, const char* end, Each each) {
    const char* piece = begin;
    for (const char* p = begin; p < end; ++p) {
        if (!EscapeAt(p, end)) continue;
        each(piece, p - piece);
        each(p + 1, 1);
        piece = p + 2;
        ++p;
    }
    each(piece, end - piece);
}

// A text node of the text [begin, end), escapes read: its wide text made at
// its length, straight from the page's text. Null when it could not be made.
CTNode* MakeTextNode(CBaseSprite* owner, const char* begin, const char* end) {
    int64_t units = 0;
    ForEachPiece(begin, end, [&units](const char* piece, int64_t length) {
        units += Str_Utf8ToWBuf(piece, length, nullptr, 0);
    });
    auto* text = static_cast<WChar*>(Mem_Alloc((static_cast<uint64_t>(units) + 1) * sizeof(WChar)));
    if (!text) return nullptr;
    int64_t at = 0;
    ForEachPiece(begin, end, [text, units, &at](const char* piece, int64_t length) {
        at += Str_Utf8ToWBuf(piece, length, text + at, units - at);
    });
    text[at] = 0;
    auto* node = new CTTNode(owner);
    if (!node) {
        Mem_Free(text);
        return nullptr;
    }
    node->TakeWideText(text);
    return node;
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
    bool refused = false;
    CTNode* node = MakeTag(owner, tagText, tagText + Str_Len(tagText), kind, &refused);
    if (refused) *kind = 0;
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
    if (maxOpenTags > kMaxOpenTags) maxOpenTags = kMaxOpenTags;
    // The parent, then the tags open inside it.
    OpenNode open[kMaxOpenTags + 1];
    int64_t levels = 1;
    open[0] = OpenNode{parent, parent->m_firstChild};
    while (open[0].last && open[0].last->m_nextSibling) open[0].last = open[0].last->m_nextSibling;
    CTNode* const before = open[0].last;
    const auto spent = SpriteServices_Get().workSpent;
    int made = 0;
    bool stopped = false;
    // The text read since the last node: it is [run, the next tag) of the
    // page's text, whose escapes its node reads.
    const char* run = nullptr;
    auto flush = [&](const char* end) {
        const char* begin = run;
        run = nullptr;
        if (!begin || begin == end) return true;
        CTNode* node = MakeTextNode(owner, begin, end);
        if (!node) return false;
        Link(&open[levels - 1], node);
        made = 1;
        return true;
    };

    const int64_t n = Str_Len(text);
    int64_t textEnd = n;  // where the last run ends: an unfinished tag at the end is dropped
    int64_t looked = 0;
    int64_t i = 0;
    while (i < n) {
        if (i - looked >= kReadPerLook) {
            if (spent && spent(static_cast<size_t>(i - looked))) {
                stopped = true;
                break;
            }
            looked = i;
        }
        const char c = text[i];
        if (c == '\\' && i + 1 < n && IsEscapable(text[i + 1])) {
            if (!run) run = text + i;
            i += 2;
            continue;
        }
        if (c != '[') {
            if (!run) run = text + i;
            ++i;
            continue;
        }
        // A tag: up to its "]"; another "[" first makes what was collected
        // text, and the scan goes on from that "["; the end of the text
        // first drops the unfinished tag.
        const int64_t tag = i;
        int64_t j = i + 1;
        bool complete = false;
        while (j < n) {
            const char d = text[j];
            if (d == '\\' && j + 1 < n && IsEscapable(text[j + 1])) {
                j += 2;
                continue;
            }
            if (d == '[') break;
            ++j;
            if (d == ']') {
                complete = true;
                break;
            }
        }
        i = j;
        if (!complete) {
            if (j < n) {
                if (!run) run = text + tag;
            } else {
                textEnd = tag;
            }
            continue;
        }

        uint64_t kind = 0;
        bool refused = false;
        CTNode* node = MakeTag(owner, text + tag, text + j, &kind, &refused);
        if (refused) {
            stopped = true;
            break;
        }
        if (kind == 0 || (node && !IsLeaf(kind) && levels > maxOpenTags)) {
            // Not a tag, or one too deep: it stays text.
            delete node;
            if (!run) run = text + tag;
            continue;
        }
        if (!flush(text + tag)) {
            delete node;
            stopped = true;
            break;
        }
        if (node) {
            Link(&open[levels - 1], node);
            made = 1;
            if (!IsLeaf(kind)) open[levels++] = OpenNode{node, nullptr};
        } else if (levels > 1 &&
                   (kind & ~uint64_t{kTNodeEditorBit}) == open[levels - 1].node->Kind()) {
            --levels;
        }
    }
    if (!stopped && !flush(text + textEnd)) stopped = true;
    if (!stopped) return made;
    // Nothing of a text read in part stays.
    CTNode* next = before ? before->m_nextSibling : parent->m_firstChild;
    while (next) {
        CTNode* after = next->m_nextSibling;
        next->Unlink();
        delete next;
        next = after;
    }
    return -1;
}
