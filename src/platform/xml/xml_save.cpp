// Renders a node tree back to XML text in one buffer, byte for byte as
// Mini-XML's save to a string does: its whitespace callback, its entity
// escapes (& < > " in texts, attribute values and closing names), " />" for
// empty elements, and its wrap: a separating space becomes a line feed
// where the library's column count has passed 72, and a last line that count
// says is not empty gets a line feed. The library's column is its own count,
// not the bytes since the last line feed: names and texts count their
// unescaped length (line feeds inside them included), only line feeds from
// the whitespace callback or the wrap start a new line, and the callback's
// tabs move to the next multiple of 8. The engine's node forms are written
// too: CDATA names that keep their closing "]]", and blobs byte for byte.
#include <cstdio>
#include <cstring>

#include "platform/containers/grow_buffer.h"
#include "platform/xml/xml.h"
#include "platform/xml/xml_internal.h"

namespace {

// Mini-XML's wrap margin: a separating space past this column becomes a
// line feed.
constexpr int64_t kWrapMargin = 72;
// Where the whitespace callback's tabs stop.
constexpr int64_t kTabStop = 8;
// Room for any "%f" of a double: 309 digits, a sign, a point and six
// decimals, and the terminator.
constexpr size_t kNumberBytes = 330;

class Renderer {
public:
    Renderer(mxml_save_cb_t whitespace, XmlGoOn goOn, void* user)
        : out_(1024), whitespace_(whitespace), goOn_(goOn), user_(user) {}

    bool Tree(mxml_node_t* root);
    char* Take(int64_t* length) {
        if (column_ > 0 && !Put("\n", 1)) return nullptr;
        if (!Flush()) return nullptr;
        return out_.Take(length);
    }

private:
    // Bytes go through a small staging buffer on their way into the text:
    // most pieces are a few bytes long.
    bool Put(const char* bytes, size_t count) {
        if (count <= kStaging - staged_) {
            memcpy(staging_ + staged_, bytes, count);
            staged_ += count;
            return true;
        }
        return Flush() && (count <= kStaging ? Put(bytes, count)
                                              : out_.Append(bytes, static_cast<int64_t>(count)));
    }
    bool Flush() {
        const size_t count = staged_;
        staged_ = 0;
        return count == 0 || out_.Append(staging_, static_cast<int64_t>(count));
    }
    int64_t Written() const { return out_.Length() + static_cast<int64_t>(staged_); }
    // The space before an attribute or before a word or number; past the
    // margin, a line feed.
    bool Separator(bool wrap) {
        if (wrap) {
            column_ = 0;
            return Put("\n", 1);
        }
        ++column_;
        return Put(" ", 1);
    }
    bool Escaped(const char* text, size_t length);
    // The text up to its zero byte, escaped; its length through *length.
    bool EscapedText(const char* text, size_t* length);
    bool Name(const char* name, size_t length);
    bool Space(mxml_node_t* node, int where);
    bool Open(mxml_node_t* node, bool* descend);
    bool Close(mxml_node_t* node);

    static constexpr size_t kStaging = 4096;

    GrowBuffer out_;
    mxml_save_cb_t whitespace_;
    XmlGoOn goOn_;  // may be null: the render never stops
    void* user_;
    int64_t column_ = 0;  // the library's count, see above
    size_t staged_ = 0;
    char staging_[kStaging];
};

// The library's whitespace: the callback's text, or without a callback the
// engine's line feed after every opening and closing tag.
bool Renderer::Space(mxml_node_t* node, int where) {
    const char* s = nullptr;
    if (whitespace_)
        s = whitespace_(node, where);
    else if (where == MXML_WS_AFTER_OPEN || where == MXML_WS_AFTER_CLOSE)
        s = "\n";
    if (!s) return true;
    const char* c = s;
    for (; *c; ++c) {
        if (*c == '\n')
            column_ = 0;
        else if (*c == '\t')
            column_ = (column_ + kTabStop) / kTabStop * kTabStop;
        else
            ++column_;
    }
    return Put(s, static_cast<size_t>(c - s));
}

bool IsPlainElement(const char* name) { return name[0] != '?' && name[0] != '!'; }

// The entity a byte is written as, or null.
struct Entity {
    const char* text;
    size_t length;
};

inline const Entity* EntityOf(char c) {
    static const Entity kAmp{"&amp;", 5}, kLt{"&lt;", 4}, kGt{"&gt;", 4}, kQuot{"&quot;", 6};
    switch (c) {
        case '&': return &kAmp;
        case '<': return &kLt;
        case '>': return &kGt;
        case '"': return &kQuot;
        default: return nullptr;
    }
}

bool Renderer::Escaped(const char* text, size_t length) {
    const char* run = text;
    const char* end = text + length;
    for (const char* p = text; p < end; ++p) {
        const Entity* entity = EntityOf(*p);
        if (!entity) continue;
        if (!Put(run, static_cast<size_t>(p - run)) || !Put(entity->text, entity->length))
            return false;
        run = p + 1;
    }
    return Put(run, static_cast<size_t>(end - run));
}

bool Renderer::EscapedText(const char* text, size_t* length) {
    const char* run = text;
    const char* p = text;
    for (; *p; ++p) {
        const Entity* entity = EntityOf(*p);
        if (!entity) continue;
        if (!Put(run, static_cast<size_t>(p - run)) || !Put(entity->text, entity->length))
            return false;
        run = p + 1;
    }
    *length = static_cast<size_t>(p - text);
    return Put(run, static_cast<size_t>(p - run));
}

// An element or attribute name (of length bytes) as the library writes it:
// as it is, unless it begins with a quote; then the quoted part, escaped, in
// its quotes, and nothing after the closing quote.
bool Renderer::Name(const char* name, size_t length) {
    const char quote = name[0];
    if (quote != '"' && quote != '\'') return Put(name, length);
    const char* inside = name + 1;
    const char* end = static_cast<const char*>(memchr(inside, quote, length - 1));
    const size_t quoted = end ? static_cast<size_t>(end - inside) : length - 1;
    return Put(&quote, 1) && Escaped(inside, quoted) && Put(&quote, 1);
}

// Writes what comes before a node's children; *descend tells whether they
// follow.
bool Renderer::Open(mxml_node_t* node, bool* descend) {
    *descend = false;
    switch (mxmlGetType(node)) {
        case MXML_ELEMENT: {
            const char* name = mxmlGetElement(node);
            if (!Space(node, MXML_WS_BEFORE_OPEN) || !Put("<", 1)) return false;
            const size_t n = strlen(name);
            if (strncmp(name, "![CDATA[", 8) == 0) {
                // The library's form lacks the closing "]]", the engine's
                // keeps it.
                if (!Put(name, n) || ((n < 10 || strcmp(name + n - 2, "]]") != 0) && !Put("]]", 2)))
                    return false;
            } else if (!IsPlainElement(name)) {
                // Comments, processing instructions, declarations.
                if (!Put(name, n)) return false;
            } else if (!Name(name, n)) {
                return false;
            }
            column_ += static_cast<int64_t>(n) + 1;
            const int count = mxmlElementGetAttrCount(node);
            for (int i = 0; i < count; ++i) {
                const char* attr = nullptr;
                const char* value = mxmlElementGetAttrByIndex(node, i, &attr);
                const size_t attrLength = strlen(attr);
                const size_t valueLength = value ? strlen(value) : 0;
                const int64_t width = static_cast<int64_t>(attrLength) +
                                      (value ? static_cast<int64_t>(valueLength) + 3 : 0);
                if (!Separator(column_ + width > kWrapMargin) || !Name(attr, attrLength))
                    return false;
                if (value && (!Put("=\"", 2) || !Escaped(value, valueLength) || !Put("\"", 1)))
                    return false;
                column_ += width;
            }
            *descend = mxmlGetFirstChild(node) != nullptr;
            // Declarations, comments and CDATA have no empty form.
            const bool empty = !*descend && IsPlainElement(name);
            column_ += empty ? 3 : 1;
            return (empty ? Put(" />", 3) : Put(">", 1)) && Space(node, MXML_WS_AFTER_OPEN);
        }
        case MXML_TEXT: {
            int whitespace = 0;
            const char* text = mxmlGetText(node, &whitespace);
            if (whitespace && column_ > 0 && !Separator(column_ > kWrapMargin)) return false;
            size_t length = 0;
            if (!text) return true;
            if (!EscapedText(text, &length)) return false;
            column_ += static_cast<int64_t>(length);
            return true;
        }
        case MXML_OPAQUE: {
            const char* text = mxmlGetOpaque(node);
            size_t length = 0;
            if (!text) return true;
            if (!EscapedText(text, &length)) return false;
            column_ += static_cast<int64_t>(length);
            return true;
        }
        case MXML_INTEGER:
        case MXML_REAL: {
            char number[kNumberBytes];
            const int printed =
                mxmlGetType(node) == MXML_INTEGER
                    ? snprintf(number, sizeof number, "%d", mxmlGetInteger(node))
                    : snprintf(number, sizeof number, "%f", mxmlGetReal(node));
            if (printed < 0) return false;
            if (mxmlGetPrevSibling(node) && !Separator(column_ > kWrapMargin)) return false;
            column_ += printed;
            return Put(number, static_cast<size_t>(printed));
        }
        case MXML_CUSTOM: {
            int64_t length = 0;
            const unsigned char* block = Xml_GetBlob(node, &length);
            if (!block) return true;  // no text form for other custom data
            // Counted as an element named by the block.
            if (!Space(node, MXML_WS_BEFORE_OPEN) || !Put("<", 1) ||
                !Put(reinterpret_cast<const char*>(block), static_cast<size_t>(length)) ||
                !Put(">", 1))
                return false;
            column_ += length + 2;
            return Space(node, MXML_WS_AFTER_OPEN);
        }
        default: return true;
    }
}

// Writes what follows the children of an element that had some.
bool Renderer::Close(mxml_node_t* node) {
    if (mxmlGetType(node) != MXML_ELEMENT || !mxmlGetFirstChild(node)) return true;
    const char* name = mxmlGetElement(node);
    if (!IsPlainElement(name)) return true;  // declarations enclose the rest without a close
    size_t n = 0;
    if (!Space(node, MXML_WS_BEFORE_CLOSE) || !Put("</", 2) || !EscapedText(name, &n) ||
        !Put(">", 1))
        return false;
    column_ += static_cast<int64_t>(n) + 3;
    return Space(node, MXML_WS_AFTER_CLOSE);
}

// A flat walk, so any depth renders without recursion. The caller's goOn is
// asked before every node.
bool Renderer::Tree(mxml_node_t* root) {
    mxml_node_t* node = root;
    for (;;) {
        if (goOn_ && !goOn_(user_, Written())) return false;
        bool descend = false;
        if (!Open(node, &descend)) return false;
        if (descend) {
            node = mxmlGetFirstChild(node);
            continue;
        }
        // The node is done: go on with its next sibling, closing each
        // parent whose last child this was.
        for (;;) {
            if (node == root) return true;
            if (mxml_node_t* next = mxmlGetNextSibling(node)) {
                node = next;
                break;
            }
            node = mxmlGetParent(node);
            if (!Close(node)) return false;
        }
    }
}

}  // namespace

char* Xml_SaveString(mxml_node_t* node, mxml_save_cb_t whitespace, int64_t* length) {
    return Xml_SaveStringWhile(node, whitespace, length, nullptr, nullptr);
}

char* Xml_SaveStringWhile(mxml_node_t* node, mxml_save_cb_t whitespace, int64_t* length,
                          XmlGoOn goOn, void* user) {
    if (length) *length = 0;
    if (!node) return nullptr;
    XmlInternal_Quiet();
    Renderer renderer(whitespace, goOn, user);
    if (!renderer.Tree(node)) return nullptr;  // the renderer frees what it built
    return renderer.Take(length);
}
