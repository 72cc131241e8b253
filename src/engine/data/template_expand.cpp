#include "engine/data/dataset.h"
#include "engine/data/template.h"
#include "platform/containers/array.h"
#include "platform/containers/grow_buffer.h"
#include "platform/text/str.h"
#include "platform/xml/xml.h"

namespace {

// The text of the first pair with the key, or null (no such pair, or a
// pair that holds a nested dataset).
const char* Lookup(const CPtrArray* record, const char* key, int64_t keyLength) {
    if (!record) return nullptr;
    for (int64_t i = 0; i < record->GetSize(); ++i) {
        auto* pair = static_cast<const CKeyValuePair*>(record->GetAt(i));
        const char* k = pair->GetKey();
        if (k && Str_Len(k) == keyLength && Str_NCmp(k, key, keyLength) == 0) return pair->GetText();
    }
    return nullptr;
}

// Fills the placeholders of value into out. False when one cannot be
// filled (the value then stays as it is), when none was found, or when
// memory ran out.
bool Fill(const char* value, const CPtrArray* record, GrowBuffer* out) {
    out->Clear();
    bool replaced = false;
    const char* p = value;
    while (const char* open = Str_Str(p, "$(")) {
        const char* close = Str_Chr(open + 2, ')');
        if (!close) return false;
        const char* text = Lookup(record, open + 2, close - open - 2);
        if (!text) return false;
        if (!out->Append(p, open - p) || !out->Append(text, Str_Len(text))) return false;
        replaced = true;
        p = close + 1;
    }
    return replaced && out->Append(p, Str_Len(p)) && out->Text();
}

}  // namespace

mxml_node_t* ExpandTemplate(mxml_node_t* templateNode, const CPtrArray* record) {
    if (!templateNode) return nullptr;
    mxml_node_t* copy = Xml_CloneTree(templateNode);
    if (!copy) return nullptr;
    GrowBuffer out(1024);
    for (mxml_node_t* node = copy; node; node = mxmlWalkNext(node, copy, MXML_DESCEND)) {
        if (mxmlGetType(node) != MXML_ELEMENT) continue;
        int count = mxmlElementGetAttrCount(node);
        for (int i = 0; i < count; ++i) {
            const char* name = nullptr;
            const char* value = mxmlElementGetAttrByIndex(node, i, &name);
            if (!value || !name) continue;
            if (Str_Cmp(name, "platename") == 0) {
                if (mxmlGetType(copy) == MXML_ELEMENT && *value) mxmlSetElement(copy, value);
            } else if (Fill(value, record, &out)) {
                mxmlElementSetAttr(node, name, out.Text());
            }
        }
    }
    return copy;
}
