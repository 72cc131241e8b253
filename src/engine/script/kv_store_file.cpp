// The file form of a key/value store: "Root" / "List" / "Item" with "name"
// and "value", UTF-8, no whitespace between elements.
#include <cstring>

#include "engine/script/kv_store.h"
#include "platform/containers/hash_table.h"
#include "platform/files/file.h"
#include "platform/xml/xml.h"

namespace {

// No whitespace at all between elements.
const char* NoWhitespace(mxml_node_t*, int) { return nullptr; }

bool IsElement(mxml_node_t* node, const char* name) {
    const char* element = mxmlGetType(node) == MXML_ELEMENT ? mxmlGetElement(node) : nullptr;
    return element && std::strcmp(element, name) == 0;
}

mxml_node_t* FirstChildElement(mxml_node_t* parent, const char* name) {
    for (mxml_node_t* n = parent ? mxmlGetFirstChild(parent) : nullptr; n; n = mxmlGetNextSibling(n))
        if (IsElement(n, name)) return n;
    return nullptr;
}

}  // namespace

int RegisterStore_Load(RegisterStore* store, const WChar* path) {
    if (!store || !path) return 0;
    FileHandle* file = File_Open(path, 0);
    mxml_node_t* tree = file ? Xml_LoadFile(nullptr, file, nullptr) : nullptr;
    File_Close(file);
    if (!tree) return 0;
    // The first "Root": the document's top node, or a child of its declaration.
    mxml_node_t* root = IsElement(tree, "Root")
                            ? tree
                            : mxmlFindElement(tree, tree, "Root", nullptr, nullptr, MXML_DESCEND);
    mxml_node_t* list = FirstChildElement(root, "List");
    mxml_node_t* item = FirstChildElement(list, "Item");
    int loaded = item ? 1 : 0;
    for (; item; item = mxmlGetNextSibling(item)) {
        if (!IsElement(item, "Item")) continue;
        const char* name = mxmlElementGetAttr(item, "name");
        if (name && *name) RegisterStore_SetString(store, name, mxmlElementGetAttr(item, "value"));
    }
    mxmlDelete(tree);
    return loaded;
}

int RegisterStore_Save(RegisterStore* store, const WChar* path) {
    if (!store || !path || !store->m_values) return 0;
    mxml_node_t* document = mxmlNewXML("1.0");
    mxml_node_t* list = document ? mxmlNewElement(mxmlNewElement(document, "Root"), "List") : nullptr;
    bool ok = list != nullptr;
    CHashTable::Iteration values;
    CHashTable::FirstEntry(&values, store->m_values);
    const void* key = nullptr;
    while (ok) {
        auto* v = static_cast<RegisterValue*>(CHashTable::NextEntry(&values, &key));
        if (!v) break;
        auto* name = static_cast<const char*>(key);
        if (!name || !*name || v->type == RegisterValue::kTable) continue;
        // Numbers are written, and from now on kept, in their text form.
        const char* text = RegisterStore_GetString(store, name);
        mxml_node_t* item = mxmlNewElement(list, "Item");
        ok = item != nullptr;
        if (ok) mxmlElementSetAttr(item, "name", name);
        if (ok && text) mxmlElementSetAttr(item, "value", text);
    }
    ok = ok && Xml_SaveToPath(document, path, NoWhitespace);
    mxmlDelete(document);
    return ok ? 1 : 0;
}
