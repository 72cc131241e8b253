#pragma once
// One line per node of a Mini-XML tree, for comparing trees in tests:
// kind, name or text (bytes outside printable ASCII as \xNN), attributes and
// whitespace flags, indented by depth.
#include <mxml.h>

#include <cstdio>
#include <string>

#include "platform/xml/xml.h"

namespace testsupport {

// A negative length stops at the first NUL; a length of zero or more reads exactly that many
// bytes, NULs included. For example "a\n" gives "a\x0a"; a backslash is printable and kept as it
// is.
inline std::string XmlEscape(const char* s, long long length = -1) {
    if (!s) return "(null)";
    std::string out;
    for (long long i = 0; length < 0 ? s[i] != 0 : i < length; ++i) {
        // The cast to unsigned makes bytes of 128 and above compare above 126 instead of as
        // negatives.
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 32 || c > 126) {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

inline void XmlDumpNode(mxml_node_t* node, int depth, std::string* out) {
    out->append(static_cast<size_t>(depth) * 2, ' ');
    switch (mxmlGetType(node)) {
        case MXML_ELEMENT: {
            *out += "E[" + XmlEscape(mxmlGetElement(node)) + "]";
            for (int i = 0; i < mxmlElementGetAttrCount(node); ++i) {
                const char* name = nullptr;
                const char* value = mxmlElementGetAttrByIndex(node, i, &name);
                *out += " " + XmlEscape(name) + "=\"" + XmlEscape(value) + "\"";
            }
            break;
        }
        case MXML_TEXT: {
            int ws = 0;
            // The whitespace flag follows T as a number, as in "T1[word]".
            const char* text = mxmlGetText(node, &ws);
            *out += "T" + std::to_string(ws) + "[" + XmlEscape(text) + "]";
            break;
        }
        case MXML_OPAQUE: *out += "O[" + XmlEscape(mxmlGetOpaque(node)) + "]"; break;
        case MXML_INTEGER: *out += "I[" + std::to_string(mxmlGetInteger(node)) + "]"; break;
        // std::to_string prints six decimals, so 1.5 shows as "1.500000".
        case MXML_REAL: *out += "R[" + std::to_string(mxmlGetReal(node)) + "]"; break;
        case MXML_CUSTOM: {
            int64_t length = 0;
            const unsigned char* block = Xml_GetBlob(node, &length);
            *out += "B[" + XmlEscape(reinterpret_cast<const char*>(block), length) + "]";
            break;
        }
        default: *out += "?"; break;
    }
    *out += "\n";
    for (mxml_node_t* c = mxmlGetFirstChild(node); c; c = mxmlGetNextSibling(c))
        XmlDumpNode(c, depth + 1, out);
}

// The node, its children and (for a top-level node) nothing else.
inline std::string XmlDump(mxml_node_t* node) {
    // "<null>" for a missing tree stays distinct from XmlEscape's "(null)" for a missing string.
    if (!node) return "<null>";
    std::string out;
    XmlDumpNode(node, 0, &out);
    return out;
}

}  // namespace testsupport
