// Renders a node tree back to XML text in one buffer, the way Mini-XML's
// save does (its whitespace callback, entity escapes, " />" for empty
// elements), with the engine's node forms: CDATA names that keep their
// closing "]]" and blobs written byte for byte.
#include <cstdio>
#include <cstring>

#include "platform/containers/grow_buffer.h"
#include "platform/xml/xml.h"
#include "platform/xml/xml_internal.h"

namespace {

// Mini-XML's default wrap margin: a separating space past this column
// becomes a line feed.
constexpr int64_t kWrapMargin = 72;

class Renderer {
public:
    Renderer(mxml_save_cb_t whitespace, XmlGoOn goOn, void* user)
        : out_(1024), whitespace_(whitespace), goOn_(goOn), user_(user) {}

    bool Tree(mxml_node_t* root);
    char* Take(int64_t* length) {
        if (column_ > 0 && !Put("\n", 1)) return nullptr;
        return out_.Take(length);
    }

private:
    bool Put(const void* bytes, int64_t count) {
        if (count <= 0) return true;
        if (!out_.Append(bytes, count)) return false;
        auto* b = static_cast<const char*>(bytes);
        const void* newline = memrchr(b, '\n', static_cast<size_t>(count));
        column_ = newline ? count - 1 - (static_cast<const char*>(newline) - b) : column_ + count;
        return true;
    }
    bool Put(const char* text) { return Put(text, static_cast<int64_t>(strlen(text))); }
    bool Separator(int64_t width) { return Put(column_ + width > kWrapMargin ? "\n" : " ", 1); }
    bool Escaped(const char* text, bool attribute);
    bool Space(mxml_node_t* node, int where) {
        if (whitespace_) {
            const char* s = whitespace_(node, where);
            return !s || Put(s);
        }
        bool after = where == MXML_WS_AFTER_OPEN || where == MXML_WS_AFTER_CLOSE;
        return !after || Put("\n", 1);
    }
    bool Open(mxml_node_t* node, bool* descend);
    bool Close(mxml_node_t* node);

    GrowBuffer out_;
    mxml_save_cb_t whitespace_;
    XmlGoOn goOn_;  // may be null: the render never stops
    void* user_;
    int64_t column_ = 0;
};

bool IsPlainElement(const char* name) { return name[0] != '?' && name[0] != '!'; }

bool Renderer::Escaped(const char* text, bool attribute) {
    const char* run = text;
    for (const char* p = text;; ++p) {
        char c = *p;
        const char* entity = nullptr;
        if (c == '&') entity = "&amp;";
        else if (c == '<') entity = "&lt;";
        else if (c == '>') entity = "&gt;";
        else if (c == '"' && attribute) entity = "&quot;";
        else if (c) continue;
        if (!Put(run, p - run)) return false;
        if (!c) return true;
        if (!Put(entity)) return false;
        run = p + 1;
    }
}

// Writes what comes before a node's children; *descend tells whether they
// follow.
bool Renderer::Open(mxml_node_t* node, bool* descend) {
    *descend = false;
    switch (mxmlGetType(node)) {
        case MXML_ELEMENT: {
            const char* name = mxmlGetElement(node);
            if (!Space(node, MXML_WS_BEFORE_OPEN) || !Put("<", 1) || !Put(name)) return false;
            if (!IsPlainElement(name)) {
                // CDATA, comments, declarations: the name is the whole tag.
                size_t n = strlen(name);
                bool cdata = strncmp(name, "![CDATA[", 8) == 0;
                if (cdata && (n < 10 || strcmp(name + n - 2, "]]") != 0) && !Put("]]", 2))
                    return false;
                *descend = !cdata && mxmlGetFirstChild(node);
                return Put(">", 1) && Space(node, MXML_WS_AFTER_OPEN);
            }
            int count = mxmlElementGetAttrCount(node);
            for (int i = 0; i < count; ++i) {
                const char* attr = nullptr;
                const char* value = mxmlElementGetAttrByIndex(node, i, &attr);
                int64_t width = static_cast<int64_t>(strlen(attr));
                if (value) width += static_cast<int64_t>(strlen(value)) + 3;
                if (!Separator(width) || !Put(attr)) return false;
                if (value && (!Put("=\"", 2) || !Escaped(value, true) || !Put("\"", 1)))
                    return false;
            }
            *descend = mxmlGetFirstChild(node) != nullptr;
            return Put(*descend ? ">" : " />") && Space(node, MXML_WS_AFTER_OPEN);
        }
        case MXML_TEXT: {
            int whitespace = 0;
            const char* text = mxmlGetText(node, &whitespace);
            if (whitespace && column_ > 0 && !Separator(0)) return false;
            return !text || Escaped(text, false);
        }
        case MXML_OPAQUE: {
            const char* text = mxmlGetOpaque(node);
            return !text || Escaped(text, false);
        }
        case MXML_INTEGER:
        case MXML_REAL: {
            char number[64];
            if (mxmlGetType(node) == MXML_INTEGER)
                snprintf(number, sizeof number, "%d", mxmlGetInteger(node));
            else
                snprintf(number, sizeof number, "%f", mxmlGetReal(node));
            if (mxmlGetPrevSibling(node) && !Separator(0)) return false;
            return Put(number);
        }
        case MXML_CUSTOM: {
            int64_t length = 0;
            const unsigned char* block = Xml_GetBlob(node, &length);
            if (!block) return true;  // no text form for other custom data
            return Space(node, MXML_WS_BEFORE_OPEN) && Put("<", 1) && Put(block, length) &&
                   Put(">", 1) && Space(node, MXML_WS_AFTER_OPEN);
        }
        default: return true;
    }
}

// Writes what follows the children of an element that had some.
bool Renderer::Close(mxml_node_t* node) {
    if (mxmlGetType(node) != MXML_ELEMENT || !mxmlGetFirstChild(node)) return true;
    const char* name = mxmlGetElement(node);
    if (!IsPlainElement(name)) return true;  // declarations enclose the rest without a close
    return Space(node, MXML_WS_BEFORE_CLOSE) && Put("</", 2) && Put(name) && Put(">", 1) &&
           Space(node, MXML_WS_AFTER_CLOSE);
}

// A flat walk, so any depth renders without recursion. The caller's goOn is
// asked before every node.
bool Renderer::Tree(mxml_node_t* root) {
    mxml_node_t* node = root;
    for (;;) {
        if (goOn_ && !goOn_(user_, out_.Length())) return false;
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
