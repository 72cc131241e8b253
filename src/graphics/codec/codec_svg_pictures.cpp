// Embedded pictures of SVG documents: read through the virtual files and
// handed to the renderer inline, since it has no loader of its own to ask.
#include <mxml.h>

#include <cstring>
#include <map>
#include <string>
#include <string_view>

#include "graphics/codec/codec_svg.h"
#include "graphics/codec/codec_svg_entities.h"
#include "graphics/codec/codec_svg_text.h"
#include "platform/base/mem.h"
#include "platform/files/file.h"
#include "platform/files/vfs.h"
#include "platform/text/base64.h"
#include "platform/text/str.h"
#include "platform/xml/xml.h"

namespace {

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr char kDataPrefix[] = "data:image/png;base64,";

mxml_type_t KeepTextAsIs(mxml_node_t*) { return MXML_OPAQUE; }
// No whitespace of our own is added when the document is written back.
const char* NoWhitespace(mxml_node_t*, int) { return nullptr; }

bool EndsWith(const char* text, const char* suffix) {
    int64_t n = Str_Len(text), m = Str_Len(suffix);
    return n >= m && Str_Cmp(text + n - m, suffix) == 0;
}

bool IsPictureElement(mxml_node_t* node) {
    const char* name = mxmlGetElement(node);
    return name && (Str_Cmp(name, "image") == 0 || EndsWith(name, ":image"));
}

bool IsReferenceAttribute(const char* name) {
    return Str_Cmp(name, "href") == 0 || EndsWith(name, ":href");
}

// A reference that stays inside the document's folder: relative, no scheme
// or drive, no ".." component.
bool StaysInFolder(const char* reference) {
    if (!reference[0] || reference[0] == '/' || reference[0] == '\\') return false;
    if (Str_Chr(reference, ':')) return false;
    const char* part = reference;
    for (;;) {
        const char* end = part;
        while (*end && *end != '/' && *end != '\\') ++end;
        if (end - part == 2 && part[0] == '.' && part[1] == '.') return false;
        if (!*end) return true;
        part = end + 1;
    }
}

// What the rewrite of one document has read and written so far.
struct Inlining {
    const WChar* folder = nullptr;
    // Each picture is read and encoded once, however many elements name it.
    std::map<std::string, std::string> addresses;  // reference -> data: address, "" refused
    int64_t written = 0;  // bytes of data: addresses put into the document
    bool overBound = false;
};

// The data: address of the PNG picture at folder + reference, or null.
char* PictureAddress(const WChar* folder, const char* reference) {
    if (!folder[0] || !StaysInFolder(reference)) return nullptr;
    WChar path[kVfsPathUnits];
    int64_t folderUnits = WStr_Len(folder);
    int64_t units = Str_Utf8ToWBuf(reference, Str_Len(reference), nullptr, 0);
    if (folderUnits + units >= kVfsPathUnits) return nullptr;  // refused, never cut
    WStr_Cpy(path, folder);
    Str_Utf8ToWBuf(reference, Str_Len(reference), path + folderUnits, units);
    path[folderUnits + units] = 0;

    char* bytes = nullptr;
    int64_t length = File_ReadAll(path, &bytes);
    MemPtr<char> hold(bytes);
    if (length < 8 || length > kSvgMaxPictureBytes ||
        Mem_Compare(bytes, kPngSignature, sizeof kPngSignature) != 0)
        return nullptr;
    MemPtr<char> encoded(Base64_Encode(bytes, length));
    if (!encoded) return nullptr;
    int64_t prefix = sizeof kDataPrefix - 1, body = Str_Len(encoded.get());
    auto* address = static_cast<char*>(Mem_Alloc(static_cast<uint64_t>(prefix + body + 1)));
    if (!address) return nullptr;
    Mem_Copy(address, kDataPrefix, static_cast<uint64_t>(prefix));
    Mem_Copy(address + prefix, encoded.get(), static_cast<uint64_t>(body + 1));
    return address;
}

// The data: address for a reference, read once per document ("" when the
// reference is refused).
const std::string& AddressOf(Inlining* in, const char* reference) {
    auto found = in->addresses.find(reference);
    if (found != in->addresses.end()) return found->second;
    MemPtr<char> address(PictureAddress(in->folder, reference));
    return in->addresses[reference] = address ? address.get() : "";
}

// Rewrites or drops the reference attributes of one picture element; true
// when anything changed. Every copy of an address counts against the
// document's bound: the renderer keeps each one.
bool InlineElement(mxml_node_t* element, Inlining* in) {
    bool changed = false;
    for (int i = mxmlElementGetAttrCount(element) - 1; i >= 0 && !in->overBound; --i) {
        const char* name = nullptr;
        const char* value = mxmlElementGetAttrByIndex(element, i, &name);
        if (!name || !IsReferenceAttribute(name)) continue;
        if (value && Str_NICmp(value, "data:", 5) == 0) continue;
        // The attribute name must outlive the value's replacement.
        MemPtr<char> nameCopy(Str_Dup(name));
        if (!nameCopy) continue;
        const std::string empty;
        const std::string& address = value ? AddressOf(in, value) : empty;
        in->written += static_cast<int64_t>(address.size());
        if (in->written > kSvgMaxInlinedBytes) {
            in->overBound = true;
            return changed;
        }
        if (!address.empty())
            mxmlElementSetAttr(element, nameCopy.get(), address.c_str());
        else
            mxmlElementDeleteAttr(element, nameCopy.get());
        changed = true;
    }
    return changed;
}

bool IsNamed(mxml_node_t* node, const char* local) {
    const char* name = mxmlGetElement(node);
    if (!name) return false;
    int64_t n = Str_Len(name), m = Str_Len(local);
    return n >= m && Str_Cmp(name + n - m, local) == 0 && (n == m || name[n - m - 1] == ':');
}

bool IsReferenceElement(mxml_node_t* node) { return IsNamed(node, "use"); }
bool IsTextElement(mxml_node_t* node) { return IsNamed(node, "text"); }
// A span that draws the character data of the element it names.
bool IsTextReference(mxml_node_t* node) { return IsNamed(node, "tref"); }

// What drawing a node costs the renderer: its elements, and the characters
// of text it lays out; both counted through references.
struct Cost {
    int64_t elements = 0, text = 0;
};

// The elements a renderer draws for a document, each reference counted as a
// copy of what it names (and what that names in turn), up to a limit.
struct Expansion {
    std::map<std::string, mxml_node_t*> ids;
    std::map<mxml_node_t*, Cost> cost;  // elements -1 while being counted
    std::map<mxml_node_t*, int64_t> characters;  // -1 while being counted
    int64_t limit;
    bool textOverBound = false;  // one text element, with what it names, holds too much
};

constexpr int kMostExpansionDepth = 1024;

bool Over(const Expansion& x, const Cost& c) {
    return c.elements > x.limit || c.text > kSvgMaxDocumentText || x.textOverBound;
}

// The element a reference node names ("#id" in its reference attribute).
mxml_node_t* Target(Expansion* x, mxml_node_t* node) {
    for (int i = mxmlElementGetAttrCount(node) - 1; i >= 0; --i) {
        const char* name = nullptr;
        const char* value = mxmlElementGetAttrByIndex(node, i, &name);
        if (!name || !IsReferenceAttribute(name) || !value || value[0] != '#') continue;
        auto target = x->ids.find(value + 1);
        return target != x->ids.end() ? target->second : nullptr;
    }
    return nullptr;
}

// The characters of the character data under node (character data sections
// included), with what the text spans under it name; each node is counted
// once, so many spans naming one large element cost one walk of it. A span
// that names what is being counted adds nothing more. Capped just past the
// document's bound.
int64_t CharactersOf(Expansion* x, mxml_node_t* node, int depth) {
    if (depth > kMostExpansionDepth) return kSvgMaxDocumentText + 1;
    auto known = x->characters.find(node);
    if (known != x->characters.end()) return known->second < 0 ? 0 : known->second;
    x->characters[node] = -1;
    int64_t total = 0;
    const char* name = mxmlGetElement(node);
    if (name && Str_NCmp(name, "![CDATA[", 8) == 0) total += SvgText_Characters(name + 8);
    for (mxml_node_t* n = mxmlGetFirstChild(node); n && total <= kSvgMaxDocumentText;
         n = mxmlGetNextSibling(n)) {
        if (mxmlGetType(n) == MXML_OPAQUE) {
            const char* data = mxmlGetOpaque(n);
            if (data) total += SvgText_Characters(data);
        } else if (mxmlGetType(n) == MXML_ELEMENT) {
            total += CharactersOf(x, n, depth + 1);
        }
    }
    mxml_node_t* target = total <= kSvgMaxDocumentText && IsTextReference(node) ? Target(x, node)
                                                                                : nullptr;
    if (target) total += CharactersOf(x, target, depth + 1);
    if (total > kSvgMaxDocumentText) total = kSvgMaxDocumentText + 1;
    x->characters[node] = total;
    return total;
}

Cost CostOf(Expansion* x, mxml_node_t* node, int depth) {
    if (depth > kMostExpansionDepth) return Cost{x->limit + 1, 0};
    auto known = x->cost.find(node);
    // A reference back into what is being counted draws nothing more.
    if (known != x->cost.end()) return known->second.elements < 0 ? Cost() : known->second;
    x->cost[node] = Cost{-1, 0};
    Cost total{1, 0};
    // A text element lays out its own character data, and what its spans
    // name; its copies each lay it out again.
    if (IsTextElement(node)) {
        total.text = CharactersOf(x, node, depth);
        if (total.text > kSvgMaxElementText) x->textOverBound = true;
    }
    const bool text = total.text > 0;
    for (mxml_node_t* child = mxmlGetFirstChild(node); child && !Over(*x, total);
         child = mxmlGetNextSibling(child)) {
        if (mxmlGetType(child) != MXML_ELEMENT) continue;
        Cost c = CostOf(x, child, depth + 1);
        total.elements += c.elements;
        if (!text) total.text += c.text;
    }
    if (!Over(*x, total) && IsReferenceElement(node)) {
        mxml_node_t* target = Target(x, node);
        if (target) {
            Cost c = CostOf(x, target, depth + 1);
            total.elements += c.elements;
            total.text += c.text;
        }
    }
    if (total.elements > x->limit) total.elements = x->limit + 1;
    if (total.text > kSvgMaxDocumentText) total.text = kSvgMaxDocumentText + 1;
    x->cost[node] = total;
    return total;
}

// Whether drawing the document means more element copies, or more text,
// through references than the bounds allow.
bool ReferencesBeyondBound(mxml_node_t* tree) {
    Expansion x;
    int64_t elements = 0;
    bool references = false;
    for (mxml_node_t* node = tree; node; node = mxmlWalkNext(node, tree, MXML_DESCEND)) {
        if (mxmlGetType(node) != MXML_ELEMENT) continue;
        ++elements;
        references = references || IsReferenceElement(node) || IsTextReference(node);
        const char* id = mxmlElementGetAttr(node, "id");
        if (id && !x.ids.count(id)) x.ids[id] = node;
    }
    if (!references) return false;
    x.limit = elements + kSvgMaxReferencedCopies;
    Cost total;
    for (mxml_node_t* node = tree; node && !Over(x, total); node = mxmlGetNextSibling(node)) {
        if (mxmlGetType(node) != MXML_ELEMENT) continue;
        Cost c = CostOf(&x, node, 0);
        total.elements += c.elements;
        total.text += c.text;
    }
    return Over(x, total);
}

// An element named local ("use", "tref"), with any prefix, in a text our
// reader could not load.
bool MayHold(std::string_view text, std::string_view local) {
    for (size_t at = text.find(local); at != std::string_view::npos;
         at = text.find(local, at + 1)) {
        if (at == 0 || (text[at - 1] != '<' && text[at - 1] != ':')) continue;
        size_t after = at + local.size();
        if (after >= text.size() || Str_Chr(" \t\r\n/>", text[after])) return true;
    }
    return false;
}

// A copy of the expanded document for the renderer; a refusal (-1) when it
// cannot be made, since what was measured cannot be handed on otherwise.
char* CopyOf(const char* document, int64_t length, int64_t* newLength) {
    auto* out = static_cast<char*>(Mem_Alloc(static_cast<uint64_t>(length) + 1));
    if (!out) {
        *newLength = -1;
        return nullptr;
    }
    Mem_Copy(out, document, static_cast<uint64_t>(length));
    out[length] = 0;
    *newLength = length;
    return out;
}

}  // namespace

void SvgCodec_Folder(const WChar* path, WChar* folder, int64_t capacity) {
    if (capacity > 0) folder[0] = 0;
    if (!path || capacity <= 0) return;
    for (int64_t i = WStr_Len(path) - 1; i >= 1; --i) {
        if (path[i] == '/' || path[i] == '\\') {
            if (i + 1 < capacity) {
                WStr_NCpy(folder, path, i + 1);
                folder[i + 1] = 0;
            }
            return;
        }
    }
}

char* SvgCodec_InlinePictures(const char* text, int64_t length, const WChar* folder,
                              int64_t* newLength) {
    if (newLength) *newLength = 0;
    if (!text || length <= 0 || !folder || !newLength) return nullptr;
    // The renderer gets the document unchanged unless a picture needs
    // rewriting or it declares entities of its own; a document our reader
    // cannot parse goes to it unchanged (or as expanded) too, unless it may
    // hold references, whose cost could then not be bounded. The text need
    // not end with a 0 byte: the searches stay within length.
    std::string_view view(text, static_cast<size_t>(length));
    // Entities a document declares are expanded here for every document,
    // within the document bound, so that the renderer expands none by
    // itself: what it is given is what the pre-checks measure. Entities may
    // also multiply references (or be named in them): those are counted,
    // and drawn, as expanded here.
    std::string expanded;
    SvgSubset subset = SvgEntities_Expand(view, &expanded);
    if (subset == SvgSubset::kTooLarge) {
        *newLength = -1;
        return nullptr;
    }
    const bool isExpanded = subset == SvgSubset::kExpanded;
    const char* document = isExpanded ? expanded.data() : text;
    int64_t documentLength = isExpanded ? static_cast<int64_t>(expanded.size()) : length;
    std::string_view drawn(document, static_cast<size_t>(documentLength));
    bool pictures = drawn.find("image") != std::string_view::npos;
    bool references = drawn.find("use") != std::string_view::npos ||
                      drawn.find("tref") != std::string_view::npos;
    mxml_node_t* tree =
        pictures || references
            ? Xml_ParseBuffer(nullptr, document, documentLength, KeepTextAsIs, nullptr, nullptr)
            : nullptr;
    if (!tree) {
        if (references && (MayHold(drawn, "use") || MayHold(drawn, "tref")))
            *newLength = -1;
        else if (isExpanded)
            return CopyOf(document, documentLength, newLength);
        return nullptr;
    }
    if (ReferencesBeyondBound(tree)) {
        mxmlDelete(tree);
        *newLength = -1;
        return nullptr;
    }
    Inlining in;
    in.folder = folder;
    bool changed = false;
    for (mxml_node_t* node = tree; node && !in.overBound;
         node = mxmlWalkNext(node, tree, MXML_DESCEND)) {
        if (mxmlGetType(node) == MXML_ELEMENT && IsPictureElement(node))
            changed = InlineElement(node, &in) || changed;
    }
    char* out = nullptr;
    if (in.overBound) {
        *newLength = -1;
    } else if (changed) {
        out = Xml_SaveString(tree, NoWhitespace, newLength);
    } else if (isExpanded) {
        out = CopyOf(document, documentLength, newLength);
    }
    mxmlDelete(tree);
    return out;
}
