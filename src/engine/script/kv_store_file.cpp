// The file form of a key/value store: "Root" / "List" / "Item" with "name"
// and "value", UTF-8, no whitespace between elements. A key or value that
// an XML text cannot carry as it is (control bytes, bytes that are not
// UTF-8, such as GBK text) goes into "nameBase64" or "valueBase64" instead,
// so every text a store accepts comes back byte for byte.
#include <cerrno>
#include <cstring>
#include <vector>

#include "engine/script/kv_store.h"
#include "engine/script/lua_port.h"
#include "platform/base/log.h"
#include "platform/base/mem.h"
#include "platform/containers/hash_table.h"
#include "platform/files/descriptor_gate.h"
#include "platform/files/file.h"
#include "platform/files/std_file.h"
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

// Sets the attribute to length bytes of text, or to their Base64 form when
// they would not come back from the file as they are (0 bytes among them
// too). False when out of memory.
bool SetText(mxml_node_t* item, const char* attribute, const char* encodedAttribute,
             const char* text, uint64_t length) {
    if (std::memchr(text, 0, length) == nullptr && Xml_IsValidText(text)) {
        mxmlElementSetAttr(item, attribute, text);
        return true;
    }
    MemPtr<char> encoded(Base64_Encode(text, static_cast<int64_t>(length)));
    if (!encoded) return false;
    mxmlElementSetAttr(item, encodedAttribute, encoded.get());
    return true;
}

// The text of an item's attribute, from its plain or its Base64 form (a new
// text with a 0 byte after its *length bytes, or null when the item has
// neither).
char* GetText(mxml_node_t* item, const char* attribute, const char* encodedAttribute,
              uint64_t* length) {
    *length = 0;
    if (const char* plain = mxmlElementGetAttr(item, attribute)) {
        *length = static_cast<uint64_t>(std::strlen(plain));
        return Str_Dup(plain);
    }
    const char* encoded = mxmlElementGetAttr(item, encodedAttribute);
    if (!encoded) return nullptr;
    int64_t n = 0;
    auto* text = reinterpret_cast<char*>(
        Base64_Decode(encoded, static_cast<int64_t>(std::strlen(encoded)), &n));
    if (text) *length = static_cast<uint64_t>(n);
    return text;
}


// What a load ended with.
enum class Read { kLoaded, kNothing, kUnloaded };

// What a load takes from the file as the parser reads it. Only the top node,
// the first "Root" with the elements around it, and that Root's first "List"
// stay in the tree; every other node goes as soon as it has been read, so a
// long file never stands in memory as a tree (whose nodes take many times
// the file's size).
struct Reading {
    mxml_node_t* root = nullptr;
    mxml_node_t* list = nullptr;
    bool sawItem = false;  // the List has an "Item"
    bool whole = true;     // every item was taken (false: the call's time ran out)
    std::vector<MemPtr<char>> names, texts;
    std::vector<uint64_t> lengths;  // of the texts
};

void Keep(mxml_node_t* node) { mxmlRetain(node); }

void OnNode(mxml_node_t* node, mxml_sax_event_t event, void* data) {
    auto* reading = static_cast<Reading*>(data);
    if (event != MXML_SAX_ELEMENT_OPEN) return;
    mxml_node_t* parent = mxmlGetParent(node);
    // The top node stays, so that a file that parses is told from one that
    // does not.
    if (!parent) Keep(node);
    if (!reading->root) {
        if (!IsElement(node, "Root")) return;
        // The elements around it stay with it (they are all open now).
        reading->root = node;
        for (mxml_node_t* n = node; n; n = mxmlGetParent(n)) Keep(n);
        return;
    }
    if (!reading->list) {
        if (parent == reading->root && IsElement(node, "List")) {
            reading->list = node;
            Keep(node);
        }
        return;
    }
    if (parent != reading->list || !IsElement(node, "Item") || !reading->whole) return;
    reading->sawItem = true;
    uint64_t length = 0;
    MemPtr<char> name(GetText(node, "name", "nameBase64", &length));
    if (!name || !*name) return;
    reading->names.push_back(std::move(name));
    reading->texts.emplace_back(GetText(node, "value", "valueBase64", &length));
    reading->lengths.push_back(length);
    reading->whole = !LuaPort_BudgetSpent();
}

Read LoadTree(RegisterStore* store, const WChar* path) {
    FileHandle* file = nullptr;
    int error = 0;
    {
        EngineDescriptors own;  // the store's file is the engine's own
        errno = 0;
        file = File_Open(path, 0);
        error = errno;
    }
    // No descriptor to open it with says nothing of the file: it is not
    // read as missing, but as one that did not load.
    if (!file) return Descriptors_Refused(error) ? Read::kUnloaded : Read::kNothing;
    if (File_GetSize(file) == 0) {
        File_Close(file);
        return Read::kNothing;
    }
    // Bounded as every store file (what a save writes is no longer), and
    // stopped once the call's time is spent: a file with a hole claims
    // gigabytes at no cost.
    Reading reading;
    mxml_node_t* tree = Xml_SaxLoadFileBounded(nullptr, file, kRegisterFileBytes,
                                               LuaPort_BudgetSpent, nullptr, OnNode, &reading,
                                               nullptr);
    File_Close(file);
    if (!tree) return Read::kUnloaded;
    mxmlDelete(tree);
    if (!reading.whole) return Read::kUnloaded;
    // The names and texts of the items, taken into the store together.
    std::vector<char*> keys, values;
    for (size_t i = 0; i < reading.names.size(); ++i) {
        keys.push_back(reading.names[i].get());
        values.push_back(reading.texts[i].get());
    }
    if (!RegisterStore_SetTexts(store, keys.data(), values.data(), reading.lengths.data(),
                                static_cast<int64_t>(keys.size()))) {
        Sys_Log(kLogWarning, "registerLoad: the store file does not fit in the key/value stores");
        return Read::kUnloaded;
    }
    return reading.sawItem ? Read::kLoaded : Read::kNothing;
}

// Replaces the real file at a virtual path with the text; 0, or the
// system's reason (errno) when it could not be written, the old file kept.
int WriteReplacing(const WChar* path, const char* text, int64_t length) {
    WChar real[kVfsPathUnits];
    if (!Vfs_ResolvePath(path, real, kVfsPathUnits)) return ENOENT;
    EngineDescriptors own;
    return StdFile_ReplaceWith(real, text, length);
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
    return RegisterStore_SaveAs(store, path, nullptr) == RegisterSaveOutcome::kSaved ? 1 : 0;
}

RegisterSaveOutcome RegisterStore_SaveAs(RegisterStore* store, const WChar* path, int* error) {
    if (error) *error = 0;
    if (!store || !path || !store->m_values) return RegisterSaveOutcome::kKept;
    WChar real[kVfsPathUnits];
    if (!Vfs_ComparedPath(path, real, false)) return RegisterSaveOutcome::kKept;
    if (store->m_unloadedFile && WStr_Cmp(store->m_unloadedFile, real) == 0) {
        Sys_Log(kLogWarning,
                "registerSave: the store did not load from that file and is unchanged");
        return RegisterSaveOutcome::kKept;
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
        // Numbers are written, and from now on kept, in their text form; one
        // whose text finds no memory fails the save rather than going
        // without its value.
        uint64_t length = 0;
        const char* text = RegisterStore_GetString(store, name, &length);
        if (!text && (v->type == RegisterValue::kNumber || v->type == RegisterValue::kInteger)) {
            ok = false;
            break;
        }
        mxml_node_t* item = mxmlNewElement(list, "Item");
        ok = item != nullptr && SetText(item, "name", "nameBase64", name, std::strlen(name));
        if (ok && text) ok = SetText(item, "value", "valueBase64", text, length);
    }
    // The text is made whole before the file is touched.
    int64_t length = 0;
    MemPtr<char> text(ok ? Xml_SaveString(document, NoWhitespace, &length) : nullptr);
    mxmlDelete(document);
    if (!text) return RegisterSaveOutcome::kNoMemory;
    // A file longer than a load reads would keep the store from ever coming
    // back: the old file stays instead.
    if (length > kRegisterFileBytes) {
        Sys_Log(kLogWarning, "registerSave: the store's file would be longer than a load reads");
        return RegisterSaveOutcome::kKept;
    }
    // The store's file is the engine's own, whatever page saves it: it is
    // opened from the engine's reserve of descriptors (descriptor_gate.h),
    // and replaced through a temporary file, so a failure keeps the old one.
    const int failed = WriteReplacing(path, text.get(), length);
    if (error) *error = failed;
    return failed ? RegisterSaveOutcome::kNotWritten : RegisterSaveOutcome::kSaved;
}
