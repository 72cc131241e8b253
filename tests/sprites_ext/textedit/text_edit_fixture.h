/*
 * Turns an editor's parsed node tree into one comparable string, and gives tests an editor placed
 * on a page. Describe and DescribeChildren call each other down the tree: each child is written in
 * sibling order and joined by single spaces. MaxDepth walks the same child and sibling links.
 * TextEditTest builds editors through its page and reads back the document they write.
 */
#pragma once
// Shared set-up of the rich-text editor tests: an editor on a scripted page
// (test font, fake clock, recording script host), and a compact written
// form of a node tree for comparing parses: text in quotes, tags by name
// with their values in parentheses and their children in braces.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/base/mem.h"
#include "platform/text/str.h"
#include "sprites_ext/textedit/sprite_text_edit.h"
#include "support/element_page.h"

namespace texteditest {

// A null text is read as empty, and a failed conversion also gives an empty string.
inline std::string Utf8(const WChar* text) {
    MemPtr<char> utf8(WStr_ToUtf8Dup(text ? text : u""));
    return utf8 ? utf8.get() : "";
}

// Declared ahead because DescribeChildren and Describe call each other.
inline std::string Describe(const CTNode* node);

// A node with no children gives an empty string, so a childless tag prints as name{}.
inline std::string DescribeChildren(const CTNode* node) {
    std::string out;
    for (const CTNode* c = node->m_firstChild; c; c = c->m_nextSibling) {
        if (!out.empty()) out += " ";
        out += Describe(c);
    }
    return out;
}

inline std::string Describe(const CTNode* node) {
    if (!node) return "<null>";
    // Holds at most two signed 64-bit numbers with brackets and commas, which fits well within 96
    // characters.
    char values[96] = "";
    std::string name;
    switch (node->Kind()) {
        // The root prints no name or braces, so a whole document reads as its top-level nodes in a
        // row.
        case kTNodeRoot:
            return DescribeChildren(node);
        case kTNodeText:
            return "'" + Utf8(node->GetWideText()) + "'";
        case kTNodeBold:
            name = "b";
            break;
        case kTNodeItalic:
            name = "i";
            break;
        case kTNodeUnderline:
            name = "u";
            break;
        case kTNodeQuote:
            name = "quote";
            break;
        // Rules, breaks, anchors and images return early and never print their children.
        case kTNodeRule:
            return "hr";
        case kTNodeBreak:
            return "br";
        case kTNodeShadow:
            std::snprintf(values, sizeof(values), "(%lld,%lld)",
                          static_cast<long long>(node->m_value1),
                          static_cast<long long>(node->m_value2));
            name = std::string("s") + values;
            break;
        case kTNodeSize:
            std::snprintf(values, sizeof(values), "(%lld)", static_cast<long long>(node->m_value1));
            name = std::string("size") + values;
            break;
        case kTNodeIndent:
            std::snprintf(values, sizeof(values), "(%lld)", static_cast<long long>(node->m_value1));
            name = std::string("indent") + values;
            break;
        case kTNodeParagraph:
            std::snprintf(values, sizeof(values), "(%lld,%lld)",
                          static_cast<long long>(node->m_value1),
                          static_cast<long long>(node->m_value2));
            name = std::string("p") + values;
            break;
        case kTNodeTextColor:
        case kTNodeShadowColor:
        case kTNodeBackColor:
            // Colours are printed as eight hex digits with leading zeros, so a value of 0x102030
            // prints as (00102030).
            std::snprintf(values, sizeof(values), "(%08llx)",
                          static_cast<unsigned long long>(node->m_value1));
            name = (node->Kind() == kTNodeTextColor     ? "tc"
                    : node->Kind() == kTNodeShadowColor ? "sc"
                                                        : "bc") +
                   std::string(values);
            break;
        case kTNodeFont:
            name = "font(" + Utf8(node->GetWideText()) + ")";
            break;
        case kTNodeAnchor:
            return std::string("anchor(") + (node->GetName() ? node->GetName() : "") + ")";
        case kTNodeLink:
            name = std::string("url(") + (node->GetName() ? node->GetName() : "") + ")";
            break;
        case kTNodeImage: {
            // The cast is what gives access to the source; a null source prints as empty, e.g.
            // image(40,30,).
            const auto* image = static_cast<const CITNode*>(node);
            std::snprintf(values, sizeof(values), "(%lld,%lld,",
                          static_cast<long long>(node->m_value1),
                          static_cast<long long>(node->m_value2));
            return std::string("image") + values + (image->GetSource() ? image->GetSource() : "") +
                   ")";
        }
        default:
            // Unknown kinds still print their children, inside ?{...}.
            name = "?";
            break;
    }
    return name + "{" + DescribeChildren(node) + "}";
}

// The deepest level of the tree below the node (its children are level 1).
inline int MaxDepth(const CTNode* node) {
    // A node without children answers 0, and each level adds one, so a root holding one text node
    // answers 1.
    int deepest = 0;
    for (const CTNode* c = node->m_firstChild; c; c = c->m_nextSibling) {
        const int d = 1 + MaxDepth(c);
        if (d > deepest) deepest = d;
    }
    return deepest;
}

// An editor on a scripted page.
class TextEditTest : public ::testing::Test {
protected:
    CSpriteTextEdit* Add(const testsupport::ElementAttributes& attributes) {
        // The page creates the element and puts it on the page; the cast relies on the editor's
        // own Create having made it.
        return static_cast<CSpriteTextEdit*>(page.Add(&CSpriteTextEdit::Create, attributes));
    }
    // The document the editor writes back (empty for none).
    static std::string Text(CSpriteTextEdit* edit) {
        // A null conversion result gives an empty string, so a missing document and an empty one
        // look the same.
        SpritePropertyValue value = edit->GetProperty("text", 0);
        MemPtr<char> text(value.Utf8());
        return text ? text.get() : "";
    }

    testsupport::ElementPage page;
};

}  // namespace texteditest
