// Template expansion: a template use (an element named after the template,
// "dataset" for pages) repeats the element right before it once per child,
// filling placeholders from each child.
#include <cstring>

#include "platform/containers/grow_buffer.h"
#include "platform/text/str.h"
#include "platform/xml/xml.h"
#include "platform/xml/xml_internal.h"

namespace {

bool IsElementNamed(mxml_node_t* node, const char* name) {
    if (!node || mxmlGetType(node) != MXML_ELEMENT) return false;
    const char* own = mxmlGetElement(node);
    return own && strcmp(own, name) == 0;
}

// The element before node among its siblings (text between them is passed over).
mxml_node_t* PreviousElement(mxml_node_t* node) {
    mxml_node_t* p = mxmlGetPrevSibling(node);
    while (p && mxmlGetType(p) != MXML_ELEMENT) p = mxmlGetPrevSibling(p);
    return p;
}

// node itself when it is an element, else the next element sibling after it.
mxml_node_t* NextElement(mxml_node_t* node) {
    while (node && mxmlGetType(node) != MXML_ELEMENT) node = mxmlGetNextSibling(node);
    return node;
}

// The value with every placeholder filled into out; false when one is
// unclosed or names no attribute of the instance (or memory ran out).
bool Substitute(const char* value, mxml_node_t* instance, GrowBuffer* out, GrowBuffer* name) {
    out->Clear();
    const char* p = value;
    while (const char* open = strstr(p, "$(")) {
        const char* close = strchr(open + 2, ')');
        if (!close) return false;
        name->Clear();
        if (!out->Append(p, open - p) || !name->Append(open + 2, close - open - 2)) return false;
        const char* filled = mxmlElementGetAttr(instance, name->Text());
        if (!filled || !out->Append(filled, Str_Len(filled))) return false;
        p = close + 1;
    }
    return out->Append(p, Str_Len(p)) && out->Text();
}

}  // namespace

void Xml_SubstituteAttrs(mxml_node_t* copy, mxml_node_t* instance) {
    if (!copy || !instance) return;
    XmlInternal_Quiet();
    GrowBuffer out(1024), name;
    for (mxml_node_t* node = copy; node; node = mxmlWalkNext(node, copy, MXML_DESCEND)) {
        if (mxmlGetType(node) != MXML_ELEMENT) continue;
        int count = mxmlElementGetAttrCount(node);
        for (int i = 0; i < count; ++i) {
            const char* attr = nullptr;
            const char* value = mxmlElementGetAttrByIndex(node, i, &attr);
            if (!value || !strstr(value, "$(")) continue;
            if (Substitute(value, instance, &out, &name)) mxmlElementSetAttr(node, attr, out.Text());
        }
    }
}

void Xml_ReplaceIdRefs(mxml_node_t* copy, mxml_node_t* instance, const char* templateName) {
    if (!copy || !instance || !templateName) return;
    XmlInternal_Quiet();
    mxml_node_t* node = mxmlWalkNext(copy, copy, MXML_DESCEND);
    while (node) {
        const char* id = IsElementNamed(node, templateName) ? mxmlElementGetAttr(node, "id") : nullptr;
        mxml_node_t* found = nullptr;
        if (id) {
            for (mxml_node_t* c = mxmlGetFirstChild(instance); c && !found; c = mxmlGetNextSibling(c)) {
                const char* other = IsElementNamed(c, templateName) ? mxmlElementGetAttr(c, "id") : nullptr;
                if (other && strcmp(other, id) == 0) found = c;
            }
        }
        if (!found) {
            node = mxmlWalkNext(node, copy, MXML_DESCEND);
            continue;
        }
        mxml_node_t* next = mxmlWalkNext(node, copy, MXML_NO_DESCEND);
        mxmlRemove(found);
        mxmlAdd(mxmlGetParent(node), MXML_ADD_BEFORE, node, found);
        mxmlDelete(node);
        node = next;
    }
}

mxml_node_t* Xml_ExpandTemplates(mxml_node_t* node, const char* templateName) {
    if (!node || !templateName) return node;
    XmlInternal_Quiet();
    mxml_node_t* use = mxmlGetFirstChild(node);
    while (use) {
        mxml_node_t* after = mxmlGetNextSibling(use);
        if (!IsElementNamed(use, templateName)) {
            use = after;
            continue;
        }
        mxml_node_t* definition = PreviousElement(use);
        mxml_node_t* instance = NextElement(mxmlGetFirstChild(use));
        if (!instance && definition) {
            mxmlDelete(definition);
            definition = nullptr;
        }
        while (definition && instance) {
            mxml_node_t* nextInstance = NextElement(mxmlGetNextSibling(instance));
            // The last instance takes the definition itself.
            mxml_node_t* copy = nextInstance ? Xml_CloneTree(definition) : definition;
            if (!copy) break;  // out of memory: the definition stays as it is
            if (mxmlElementGetAttrCount(instance) > 0) Xml_SubstituteAttrs(copy, instance);
            if (mxmlGetFirstChild(instance)) Xml_ReplaceIdRefs(copy, instance, templateName);
            if (copy == definition) mxmlRemove(definition);
            mxmlAdd(node, MXML_ADD_BEFORE, use, copy);
            instance = nextInstance;
        }
        mxmlDelete(use);
        use = after;
    }
    return node;
}
