// The file form of a key/value store: "Root" / "List" / "Item" with "name"
// and "value", UTF-8, no whitespace between elements. A key or value that
// an XML text cannot carry as it is (control bytes, bytes that are not
// UTF-8, such as GBK text) goes into "nameBase64" or "valueBase64" instead,
// so every text a store accepts comes back byte for byte.
#include <cstring>

#include "engine/script/kv_store.h"
#include "platform/base/mem.h"
#include "platform/containers/hash_table.h"
#include "platform/files/file.h"
#include "platform/files/vfs.h"
#include "platform/text/base64.h"
#include "platform/text/str.h"
#include "platform/text/wstr.h"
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

// Sets the attribute, or its Base64 form when the text would not come back
// from the file as it is. False when out of memory.
bool SetText(mxml_node_t* item, const char* attribute, const char* encodedAttribute,
             const char* text) {
    if (Xml_IsValidText(text)) {
        mxmlElementSetAttr(item, attribute, text);
        return true;
    }
    MemPtr<char> encoded(Base64_Encode(text, static_cast<int64_t>(std::strlen(text))));
    if (!encoded) return false;
    mxmlElementSetAttr(item, encodedAttribute, encoded.get());
    return true;
}

// The text of an item's attribute, from its plain or its Base64 form (a new
// text, or null when the item has neither).
char* GetText(mxml_node_t* item, const char* attribute, const char* encodedAttribute) {
    if (const char* plain = mxmlElementGetAttr(item, attribute)) return Str_Dup(plain);
    const char* encoded = mxmlElementGetAttr(item, encodedAttribute);
    if (!encoded) return nullptr;
    int64_t n = 0;
    return reinterpret_cast<char*>(
        Base64_Decode(encoded, static_cast<int64_t>(std::strlen(encoded)), &n));
}

// A file that exists but does not load is moved aside (".damaged", or a
// numbered name when that is taken), so a later save cannot overwrite what
// may still be recovered from it.
void KeepAside(const WChar* path) {
    int64_t length = WStr_Len(path);
    constexpr WChar kSuffix[] = u".damaged";
    constexpr int64_t kSuffixUnits = sizeof kSuffix / sizeof kSuffix[0] - 1;
    WChar aside[kVfsPathUnits];
    if (length + kSuffixUnits + 4 >= kVfsPathUnits) return;
    for (int n = 0; n < 100; ++n) {
        WStr_Cpy(aside, path);
        WStr_Cat(aside, kSuffix);
        if (n > 0) {
            WChar number[8];
            WStr_FromInt(n, number, 10);
            WStr_Cat(aside, number);
        }
        if (File_Exists(aside)) continue;
        File_Rename(path, aside);
        return;
    }
}

}  // namespace

int RegisterStore_Load(RegisterStore* store, const WChar* path) {
    if (!store || !path) return 0;
    FileHandle* file = File_Open(path, 0);
    int64_t size = file ? File_GetSize(file) : 0;
    mxml_node_t* tree = file ? Xml_LoadFile(nullptr, file, nullptr) : nullptr;
    File_Close(file);
    if (!tree) {
        if (size > 0) KeepAside(path);
        return 0;
    }
    // The first "Root": the document's top node, or a child of its declaration.
    mxml_node_t* root = IsElement(tree, "Root")
                            ? tree
                            : mxmlFindElement(tree, tree, "Root", nullptr, nullptr, MXML_DESCEND);
    mxml_node_t* list = FirstChildElement(root, "List");
    mxml_node_t* item = FirstChildElement(list, "Item");
    int loaded = item ? 1 : 0;
    for (; item; item = mxmlGetNextSibling(item)) {
        if (!IsElement(item, "Item")) continue;
        MemPtr<char> name(GetText(item, "name", "nameBase64"));
        if (!name || !*name) continue;
        MemPtr<char> value(GetText(item, "value", "valueBase64"));
        RegisterStore_SetString(store, name.get(), value.get());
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
        ok = item != nullptr && SetText(item, "name", "nameBase64", name);
        if (ok && text) ok = SetText(item, "value", "valueBase64", text);
    }
    ok = ok && Xml_SaveToPath(document, path, NoWhitespace);
    mxmlDelete(document);
    return ok ? 1 : 0;
}
