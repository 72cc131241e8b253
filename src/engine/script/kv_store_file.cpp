// The file form of a key/value store: "Root" / "List" / "Item" with "name"
// and "value", UTF-8, no whitespace between elements. A key or value that
// an XML text cannot carry as it is (control bytes, bytes that are not
// UTF-8, such as GBK text) goes into "nameBase64" or "valueBase64" instead,
// so every text a store accepts comes back byte for byte.
#include <cstring>
#include <vector>

#include "engine/script/kv_store.h"
#include "engine/script/lua_port.h"
#include "engine/script/script_charge.h"
#include "platform/base/log.h"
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


// What a load ended with.
enum class Read { kLoaded, kNothing, kUnloaded };

Read LoadTree(RegisterStore* store, const WChar* path) {
    FileHandle* file = File_Open(path, 0);
    if (!file) return Read::kNothing;
    if (File_GetSize(file) == 0) {
        File_Close(file);
        return Read::kNothing;
    }
    // Bounded by what a page may load as one document, and stopped once the
    // frame's time is spent: a file with a hole claims gigabytes at no cost.
    mxml_node_t* tree = Xml_SaxLoadFileBounded(nullptr, file, kScriptDocumentBytes,
                                               LuaPort_BudgetSpent, nullptr, nullptr, nullptr,
                                               nullptr);
    File_Close(file);
    if (!tree) return Read::kUnloaded;
    // The first "Root": the document's top node, or a child of its declaration.
    mxml_node_t* root = IsElement(tree, "Root")
                            ? tree
                            : mxmlFindElement(tree, tree, "Root", nullptr, nullptr, MXML_DESCEND);
    mxml_node_t* list = FirstChildElement(root, "List");
    mxml_node_t* first = FirstChildElement(list, "Item");
    // The names and texts of the items, taken into the store together.
    std::vector<MemPtr<char>> names, texts;
    bool whole = true;
    for (mxml_node_t* item = first; whole && item; item = mxmlGetNextSibling(item)) {
        if (!IsElement(item, "Item")) continue;
        MemPtr<char> name(GetText(item, "name", "nameBase64"));
        if (!name || !*name) continue;
        names.push_back(std::move(name));
        texts.emplace_back(GetText(item, "value", "valueBase64"));
        whole = !LuaPort_BudgetSpent();
    }
    mxmlDelete(tree);
    if (!whole) return Read::kUnloaded;
    std::vector<char*> keys, values;
    for (size_t i = 0; i < names.size(); ++i) {
        keys.push_back(names[i].get());
        values.push_back(texts[i].get());
    }
    if (!RegisterStore_SetTexts(store, keys.data(), values.data(),
                                static_cast<int64_t>(keys.size()))) {
        Sys_Log(kLogWarning, "registerLoad: the store file does not fit in the key/value stores");
        return Read::kUnloaded;
    }
    return first ? Read::kLoaded : Read::kNothing;
}

}  // namespace

int RegisterStore_Load(RegisterStore* store, const WChar* path) {
    if (!store || !path) return 0;
    WChar real[kVfsPathUnits];
    if (!Vfs_ComparedPath(path, real, false)) return 0;
    Read read = LoadTree(store, path);
    if (read == Read::kUnloaded) {
        // Remembered, so that saving the store as it is now cannot replace
        // the file with less than it holds.
        Mem_Free(store->m_unloadedFile);
        store->m_unloadedFile = WStr_Dup(real);
    } else if (store->m_unloadedFile && WStr_Cmp(store->m_unloadedFile, real) == 0) {
        store->m_unloadedFile = static_cast<WChar*>(Mem_Free(store->m_unloadedFile));
    }
    return read == Read::kLoaded ? 1 : 0;
}

int RegisterStore_Save(RegisterStore* store, const WChar* path) {
    if (!store || !path || !store->m_values) return 0;
    WChar real[kVfsPathUnits];
    if (!Vfs_ComparedPath(path, real, false)) return 0;
    if (store->m_unloadedFile && WStr_Cmp(store->m_unloadedFile, real) == 0) {
        Sys_Log(kLogWarning,
                "registerSave: the store did not load from that file and is unchanged");
        return 0;
    }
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
