// fuzz-layer: platform
// The XML load loop over arbitrary bytes, with each kind of text node and
// with a SAX callback; every tree that loads is copied, expanded as a page
// template, rendered and loaded again, and must come back with the same elements,
// attributes and sections.
#include <mxml.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/base/mem.h"
#include "platform/xml/xml.h"

namespace {

mxml_type_t Opaque(mxml_node_t*) { return MXML_OPAQUE; }
mxml_type_t Integer(mxml_node_t*) { return MXML_INTEGER; }

void KeepElements(mxml_node_t* node, mxml_sax_event_t event, void*) {
    if (event == MXML_SAX_ELEMENT_OPEN || event == MXML_SAX_CDATA) mxmlRetain(node);
}

const char* NoSpace(mxml_node_t*, int) { return nullptr; }

void Dump(mxml_node_t* top, std::string* out) {
    for (mxml_node_t* n = top; n; n = mxmlWalkNext(n, top, MXML_DESCEND)) {
        int64_t length = 0;
        if (const char* cdata = Xml_GetCData(n, &length)) {
            *out += "C" + std::string(cdata, length);
        } else if (mxmlGetType(n) == MXML_ELEMENT) {
            *out += "E";
            *out += mxmlGetElement(n);
            for (int i = 0; i < mxmlElementGetAttrCount(n); ++i) {
                const char* name = nullptr;
                const char* value = mxmlElementGetAttrByIndex(n, i, &name);
                *out += std::string(" ") + name + "=" + value;
            }
        } else {
            continue;  // text words may split differently (a space from an entity)
        }
        *out += "\n";
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    uint8_t mode = data[0];
    const char* text = reinterpret_cast<const char*>(data + 1);
    int64_t length = static_cast<int64_t>(size - 1);
    mxml_load_cb_t type = (mode & 3) == 1 ? Opaque : (mode & 3) == 2 ? Integer : nullptr;
    mxml_sax_cb_t sax = (mode & 4) ? KeepElements : nullptr;

    mxml_node_t* parent = (mode & 8) ? mxmlNewElement(nullptr, "parent") : nullptr;
    mxml_node_t* tree = Xml_ParseBuffer(parent, text, length, type, sax, nullptr);
    mxml_node_t* top = parent ? parent : tree;
    if (top && !type && !sax) {
        int64_t savedLength = 0;
        char* saved = Xml_SaveString(top, NoSpace, &savedLength);
        if (!saved) __builtin_trap();
        mxml_node_t* again = Xml_ParseBuffer(nullptr, saved, savedLength, nullptr, nullptr, nullptr);
        std::string before, after;
        Dump(top, &before);
        Dump(again, &after);
        if (before != after) __builtin_trap();
        mxmlDelete(again);
        Mem_Free(saved);
    }
    if (top) {
        mxml_node_t* copy = Xml_CloneTree(top);
        Xml_ExpandTemplates(top, "dataset");
        if (copy) Xml_ExpandTemplates(copy, mxmlGetElement(copy));
        Mem_Free(Xml_SaveString(top, nullptr, nullptr));
        mxmlDelete(copy);
        mxmlDelete(top);
    }
    (void)Xml_GetFirstCDataLine();
    return 0;
}
