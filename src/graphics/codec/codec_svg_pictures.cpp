// Embedded pictures of SVG documents: read through the virtual files and
// handed to the renderer inline, since it has no loader of its own to ask.
#include <mxml.h>

#include <cstring>
#include <string_view>

#include "graphics/codec/codec_svg.h"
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

// Rewrites or drops the reference attributes of one picture element; true
// when anything changed.
bool InlineElement(mxml_node_t* element, const WChar* folder) {
    bool changed = false;
    for (int i = mxmlElementGetAttrCount(element) - 1; i >= 0; --i) {
        const char* name = nullptr;
        const char* value = mxmlElementGetAttrByIndex(element, i, &name);
        if (!name || !IsReferenceAttribute(name)) continue;
        if (value && Str_NICmp(value, "data:", 5) == 0) continue;
        // The attribute name must outlive the value's replacement.
        MemPtr<char> nameCopy(Str_Dup(name));
        if (!nameCopy) continue;
        MemPtr<char> address(value ? PictureAddress(folder, value) : nullptr);
        if (address)
            mxmlElementSetAttr(element, nameCopy.get(), address.get());
        else
            mxmlElementDeleteAttr(element, nameCopy.get());
        changed = true;
    }
    return changed;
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
    if (!text || length <= 0 || !folder) return nullptr;
    // The renderer gets the document unchanged unless a picture needs
    // rewriting; a document our reader cannot parse goes to it unchanged too.
    // The text need not end with a 0 byte: the search stays within length.
    if (std::string_view(text, static_cast<size_t>(length)).find("image") == std::string_view::npos)
        return nullptr;
    mxml_node_t* tree = Xml_ParseBuffer(nullptr, text, length, KeepTextAsIs, nullptr, nullptr);
    if (!tree) return nullptr;
    bool changed = false;
    for (mxml_node_t* node = tree; node; node = mxmlWalkNext(node, tree, MXML_DESCEND)) {
        if (mxmlGetType(node) == MXML_ELEMENT && IsPictureElement(node))
            changed = InlineElement(node, folder) || changed;
    }
    char* out = changed ? Xml_SaveString(tree, NoWhitespace, newLength) : nullptr;
    mxmlDelete(tree);
    return out;
}
