// The document an SVG renderer is given: entities expanded, only elements
// and attributes kept, and embedded pictures read through the virtual files
// and handed over inline, since the renderer has no loader of its own to
// ask and may read no file.
#include <mxml.h>

#include <cstring>
#include <map>
#include <string>
#include <string_view>

#include "graphics/codec/codec_svg.h"
#include "graphics/codec/codec_svg_entities.h"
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

// Rewrites or drops the reference attributes of one picture element. Every
// copy of an address counts against the document's bound: the renderer
// keeps each one.
void InlineElement(mxml_node_t* element, Inlining* in) {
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
            return;
        }
        if (!address.empty())
            mxmlElementSetAttr(element, nameCopy.get(), address.c_str());
        else
            mxmlElementDeleteAttr(element, nameCopy.get());
    }
}

bool IsNamed(mxml_node_t* node, const char* local) {
    const char* name = mxmlGetElement(node);
    if (!name) return false;
    int64_t n = Str_Len(name), m = Str_Len(local);
    return n >= m && Str_Cmp(name + n - m, local) == 0 && (n == m || name[n - m - 1] == ':');
}

bool IsReferenceElement(mxml_node_t* node) { return IsNamed(node, "use"); }

// The elements a renderer draws for a document, each reference counted as a
// copy of what it names (and what that names in turn), up to a limit.
struct Expansion {
    std::map<std::string, mxml_node_t*> ids;
    std::map<mxml_node_t*, int64_t> cost;  // -1 while being counted
    int64_t limit;
};

constexpr int kMostExpansionDepth = 1024;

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

// The elements drawing node costs, its copies through references included.
int64_t CostOf(Expansion* x, mxml_node_t* node, int depth) {
    if (depth > kMostExpansionDepth) return x->limit + 1;
    auto known = x->cost.find(node);
    // A reference back into what is being counted draws nothing more.
    if (known != x->cost.end()) return known->second < 0 ? 0 : known->second;
    x->cost[node] = -1;
    int64_t total = 1;
    for (mxml_node_t* child = mxmlGetFirstChild(node); child && total <= x->limit;
         child = mxmlGetNextSibling(child)) {
        if (mxmlGetType(child) == MXML_ELEMENT) total += CostOf(x, child, depth + 1);
    }
    if (total <= x->limit && IsReferenceElement(node)) {
        mxml_node_t* target = Target(x, node);
        if (target) total += CostOf(x, target, depth + 1);
    }
    if (total > x->limit) total = x->limit + 1;
    x->cost[node] = total;
    return total;
}

// Whether drawing the document means more element copies through
// references than the bound allows.
bool ReferencesBeyondBound(mxml_node_t* root) {
    Expansion x;
    int64_t elements = 0;
    bool references = false;
    for (mxml_node_t* node = root; node; node = mxmlWalkNext(node, root, MXML_DESCEND)) {
        if (mxmlGetType(node) != MXML_ELEMENT) continue;
        ++elements;
        references = references || IsReferenceElement(node);
        const char* id = mxmlElementGetAttr(node, "id");
        if (id && !x.ids.count(id)) x.ids[id] = node;
    }
    if (!references) return false;
    x.limit = elements + kSvgMaxReferencedCopies;
    return CostOf(&x, root, 0) > x.limit;
}

// Elements our reader makes of what is not an element: comments, character
// data sections, declarations, processing instructions.
bool IsMarkup(mxml_node_t* node) {
    const char* name = mxmlGetElement(node);
    return !name || name[0] == '!' || name[0] == '?';
}

// The document's element: the first element that is not markup of another
// kind (a document that starts with a declaration has it as its top node).
mxml_node_t* DocumentElement(mxml_node_t* tree) {
    for (mxml_node_t* node = tree; node; node = mxmlWalkNext(node, tree, MXML_DESCEND))
        if (mxmlGetType(node) == MXML_ELEMENT && !IsMarkup(node)) return node;
    return nullptr;
}

// Leaves only elements and their attributes under root: character data
// (text elements' content, style sheets, scripts), character data sections,
// comments and processing instructions go. The renderer then draws no
// characters, reads no style sheet it was handed as text, and is asked for
// no file by an instruction.
void KeepOnlyElements(mxml_node_t* root) {
    mxml_node_t* node = mxmlWalkNext(root, root, MXML_DESCEND);
    while (node) {
        if (mxmlGetType(node) == MXML_ELEMENT && !IsMarkup(node)) {
            node = mxmlWalkNext(node, root, MXML_DESCEND);
            continue;
        }
        mxml_node_t* next = mxmlWalkNext(node, root, MXML_NO_DESCEND);
        mxmlDelete(node);
        node = next;
    }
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

char* SvgCodec_Prepare(const char* text, int64_t length, const WChar* folder,
                        int64_t* newLength, const char** why) {
    const char* unused = nullptr;
    if (!why) why = &unused;
    *why = "it is not a document";
    if (newLength) *newLength = 0;
    if (!text || length <= 0 || !folder || !newLength) return nullptr;
    // Entities a document declares are expanded here, within the document
    // bound, so that what the renderer is given holds none: elements that
    // entities multiply are counted as expanded, and drawn so. The text need
    // not end with a 0 byte: the reading stays within length.
    std::string expanded;
    SvgSubset subset = SvgEntities_Expand(std::string_view(text, static_cast<size_t>(length)),
                                          &expanded);
    if (subset == SvgSubset::kTooLarge) {
        *why = "the entities it declares expand past 8 MB";
        return nullptr;
    }
    const bool isExpanded = subset == SvgSubset::kExpanded;
    const char* document = isExpanded ? expanded.data() : text;
    int64_t documentLength = isExpanded ? static_cast<int64_t>(expanded.size()) : length;
    // What our reader does not load is not a document (as a broken one).
    mxml_node_t* tree =
        Xml_ParseBuffer(nullptr, document, documentLength, KeepTextAsIs, nullptr, nullptr);
    mxml_node_t* root = tree ? DocumentElement(tree) : nullptr;
    if (!root) {
        mxmlDelete(tree);
        *why = "it is not an XML document (it does not parse)";
        return nullptr;
    }
    KeepOnlyElements(root);
    if (ReferencesBeyondBound(root)) {
        mxmlDelete(tree);
        *why = "its references (\"use\") would draw more than 20000 copies of its elements";
        return nullptr;
    }
    Inlining in;
    in.folder = folder;
    for (mxml_node_t* node = root; node && !in.overBound;
         node = mxmlWalkNext(node, root, MXML_DESCEND)) {
        if (mxmlGetType(node) == MXML_ELEMENT && IsPictureElement(node)) InlineElement(node, &in);
    }
    char* out = in.overBound ? nullptr : Xml_SaveString(root, NoWhitespace, newLength);
    mxmlDelete(tree);
    if (!out) {
        *newLength = 0;
        *why = in.overBound ? "the pictures it embeds pass 16 MB"
                            : "there was no memory to prepare it";
    }
    return out;
}
