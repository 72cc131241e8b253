// The XML module: XML trees behind handles, node by node, and whole
// documents turned into script tables.
//
// Every node a script gets is registered under the script's page state, and
// every freed node is forgotten before it goes, so a handle of a freed tree,
// a number never handed out or a handle of another kind is no node. The
// trees a page leaves behind are freed when its state closes.
#include <mxml.h>

#include "platform/base/mem.h"
#include "platform/files/file.h"
#include "platform/files/protected_path.h"
#include "platform/text/str.h"
#include "platform/xml/xml.h"
#include "script_api/binding/binding.h"
#include "script_api/binding/binding_modules.h"
#include "script_api/binding/state_resources.h"
#include "script_api/xml_json/xml_table.h"

namespace {

// Path lengths in UTF-16 units, terminator included.
constexpr int64_t kLoadPathUnits = 256;
constexpr int64_t kTablePathUnits = 260;

char g_watchKey;

// Mini-XML's save-to-text adds no whitespace of its own.
const char* NoWhitespace(mxml_node_t*, int) { return nullptr; }

void HandOut(lua_State* L, mxml_node_t* node) {
    if (node && !ScriptHandles_Add(kHandleXmlNode, node, Binding_HostState(L))) node = nullptr;
    Push_Handle(L, node);
}

// The live node at n, or null (handle 0, unknown, freed or of another kind).
mxml_node_t* ArgNode(lua_State* L, int n) {
    return static_cast<mxml_node_t*>(const_cast<void*>(Arg_Live(L, n, kHandleXmlNode)));
}

// Forgets every node of the subtree, before it is freed.
void ForgetSubtree(mxml_node_t* top) {
    for (mxml_node_t* node = top; node; node = mxmlWalkNext(node, top, MXML_DESCEND))
        ScriptHandles_Forget(kHandleXmlNode, node);
}

void DeleteTree(mxml_node_t* node) {
    ForgetSubtree(node);
    mxmlDelete(node);
}

bool IsSelfOrAncestor(mxml_node_t* node, mxml_node_t* of) {
    for (mxml_node_t* at = of; at; at = mxmlGetParent(at))
        if (at == node) return true;
    return false;
}

// When the page's state closes: its nodes that head a tree free that tree;
// its nodes inside another tree are only forgotten (they go with that tree).
void ReleaseTrees(lua_State* owner) {
    const void** nodes = nullptr;
    int64_t count = ScriptHandles_ListOwned(kHandleXmlNode, owner, &nodes);
    for (int64_t i = 0; i < count; ++i) {
        auto* node = static_cast<mxml_node_t*>(const_cast<void*>(nodes[i]));
        if (ScriptHandles_IsLive(kHandleXmlNode, node) && !mxmlGetParent(node)) DeleteTree(node);
    }
    Mem_Free(nodes);
    ScriptHandles_RemoveOwned(kHandleXmlNode, owner);
}

// A path argument as UTF-16; false when it does not fit.
bool ArgPath(lua_State* L, int n, WChar* buffer, int64_t capacity) {
    return Binding_ToWide(Arg_Text(L, n), buffer, capacity);
}

mxml_node_t* LoadPath(const WChar* path) {
    FileHandle* file = File_Open(path, 0);
    if (!file) return nullptr;
    mxml_node_t* tree = Xml_LoadFile(nullptr, file, nullptr);
    File_Close(file);
    return tree;
}

// text -> top node handle, 0 on error
int xmlLoadString(lua_State* L) {
    HandOut(L, Xml_LoadString(nullptr, Arg_Text(L, 1), nullptr));
    return 1;
}

// node -> text
int xmlSaveString(lua_State* L) {
    mxml_node_t* node = ArgNode(L, 1);
    int64_t length = 0;
    char* text = node ? Xml_SaveString(node, NoWhitespace, &length) : nullptr;
    lua_pushlstring(L, text ? text : "", text ? static_cast<size_t>(length) : 0);
    Mem_Free(text);
    return 1;
}

// path -> top node handle, 0 on error
int xmlLoadFile(lua_State* L) {
    WChar path[kLoadPathUnits];
    HandOut(L, ArgPath(L, 1, path, kLoadPathUnits) ? LoadPath(path) : nullptr);
    return 1;
}

// node, path. The file is replaced whole or kept as it was; a page may not
// write a protected file.
int xmlSaveFile(lua_State* L) {
    mxml_node_t* node = ArgNode(L, 1);
    WChar path[kLoadPathUnits];
    if (ArgPath(L, 2, path, kLoadPathUnits) && node && !ProtectedPath_Check(path))
        Xml_SaveToPath(node, path, NoWhitespace);
    return 0;
}

// parent (0: none), name -> new element handle
int xmlNewElement(lua_State* L) {
    const void* raw = Arg_Handle(L, 1);
    mxml_node_t* parent = ArgNode(L, 1);
    const char* name = Arg_Text(L, 2);
    if (raw && !parent) {
        Push_Handle(L, nullptr);
        return 1;
    }
    HandOut(L, mxmlNewElement(parent ? parent : MXML_NO_PARENT, name));
    return 1;
}

// node: drops one reference; the last one frees the subtree.
int xmlRelease(lua_State* L) {
    mxml_node_t* node = ArgNode(L, 1);
    if (!node) return 0;
    if (mxmlGetRefCount(node) <= 1) ForgetSubtree(node);
    mxmlRelease(node);
    return 0;
}

// node, top, name -> the next element of that name after node, within top
int xmlFindElement(lua_State* L) {
    mxml_node_t* node = ArgNode(L, 1);
    const void* rawTop = Arg_Handle(L, 2);
    mxml_node_t* top = ArgNode(L, 2);
    const char* name = Arg_Text(L, 3);
    mxml_node_t* found = nullptr;
    if (node && (top || !rawTop))
        found = mxmlFindElement(node, top, name, nullptr, nullptr, MXML_DESCEND);
    HandOut(L, found);
    return 1;
}

int xmlElementDeleteAttr(lua_State* L) {
    mxml_node_t* node = ArgNode(L, 1);
    const char* name = Arg_Text(L, 2);
    if (node) mxmlElementDeleteAttr(node, name);
    return 0;
}

int xmlElementSetAttr(lua_State* L) {
    mxml_node_t* node = ArgNode(L, 1);
    const char* name = Arg_Text(L, 2);
    const char* value = Arg_Text(L, 3);
    if (node) mxmlElementSetAttr(node, name, value);
    return 0;
}

int xmlElementGetAttr(lua_State* L) {
    mxml_node_t* node = ArgNode(L, 1);
    const char* name = Arg_Text(L, 2);
    const char* value = node ? mxmlElementGetAttr(node, name) : nullptr;
    lua_pushstring(L, value ? value : "");
    return 1;
}

int xmlElementGetAttrCount(lua_State* L) {
    mxml_node_t* node = ArgNode(L, 1);
    int count = node && mxmlGetType(node) == MXML_ELEMENT ? mxmlElementGetAttrCount(node) : 0;
    lua_pushinteger(L, count);
    return 1;
}

// node, index -> name, value; two empty texts outside 0..count-1
int xmlElementGetAttrByIndex(lua_State* L) {
    mxml_node_t* node = ArgNode(L, 1);
    int64_t index = Arg_Integer(L, 2);
    const char* name = nullptr;
    const char* value = nullptr;
    if (node && mxmlGetType(node) == MXML_ELEMENT && index >= 0 &&
        index < mxmlElementGetAttrCount(node))
        value = mxmlElementGetAttrByIndex(node, static_cast<int>(index), &name);
    lua_pushstring(L, name && value ? name : "");
    lua_pushstring(L, name && value ? value : "");
    return 2;
}

// parent, where, reference, node: node goes before the reference for
// "before", after it otherwise. The reference must be a child of parent, and
// node may not go under itself or one of its descendants.
int xmlAdd(lua_State* L) {
    mxml_node_t* parent = ArgNode(L, 1);
    const char* where = Arg_Text(L, 2);
    mxml_node_t* reference = ArgNode(L, 3);
    mxml_node_t* node = ArgNode(L, 4);
    if (!parent || !reference || !node || node == reference) return 0;
    if (mxmlGetParent(reference) != parent || IsSelfOrAncestor(node, parent)) return 0;
    mxmlAdd(parent, Str_Cmp(where, "before") == 0 ? MXML_ADD_BEFORE : MXML_ADD_AFTER, reference,
            node);
    return 0;
}

// node: unlinked from its parent; it heads a tree of its own from now on.
int xmlRemove(lua_State* L) {
    if (mxml_node_t* node = ArgNode(L, 1)) mxmlRemove(node);
    return 0;
}

int xmlDelete(lua_State* L) {
    if (mxml_node_t* node = ArgNode(L, 1)) DeleteTree(node);
    return 0;
}

// node -> the text of its first child when that is text
int xmlGetText(lua_State* L) {
    mxml_node_t* node = ArgNode(L, 1);
    mxml_node_t* child = node ? mxmlGetFirstChild(node) : nullptr;
    const char* text = nullptr;
    if (child && mxmlGetType(child) == MXML_TEXT) text = mxmlGetText(child, nullptr);
    if (child && mxmlGetType(child) == MXML_OPAQUE) text = mxmlGetOpaque(child);
    lua_pushstring(L, text ? text : "");
    return 1;
}

// path -> table of the document element and its siblings, or nil
int xmlLoadFileToTable(lua_State* L) {
    WChar path[kTablePathUnits];
    mxml_node_t* tree = ArgPath(L, 1, path, kTablePathUnits) ? LoadPath(path) : nullptr;
    mxml_node_t* first = tree;
    while (first && !(mxmlGetType(first) == MXML_ELEMENT &&
                      Str_NCmp(mxmlGetElement(first), "?xml", 4) != 0))
        first = mxmlWalkNext(first, tree, MXML_DESCEND);
    XmlToScriptTable(L, first);
    mxmlDelete(tree);
    return 1;
}

// text -> table of the top node's children (with a declaration: of the
// document element and its siblings), or nil
int xmlLoadStringToTable(lua_State* L) {
    mxml_node_t* tree = Xml_LoadString(nullptr, Arg_Text(L, 1), nullptr);
    XmlToScriptTable(L, tree ? mxmlWalkNext(tree, tree, MXML_DESCEND) : nullptr);
    mxmlDelete(tree);
    return 1;
}

const ScriptFunction kFunctions[] = {
    {"xmlLoadString", xmlLoadString},
    {"xmlSaveString", xmlSaveString},
    {"xmlLoadFile", xmlLoadFile},
    {"xmlSaveFile", xmlSaveFile},
    {"xmlNewElement", xmlNewElement},
    {"xmlRelease", xmlRelease},
    {"xmlFindElement", xmlFindElement},
    {"xmlElementDeleteAttr", xmlElementDeleteAttr},
    {"xmlElementSetAttr", xmlElementSetAttr},
    {"xmlElementGetAttr", xmlElementGetAttr},
    {"xmlElementGetAttrCount", xmlElementGetAttrCount},
    {"xmlElementGetAttrByIndex", xmlElementGetAttrByIndex},
    {"xmlAdd", xmlAdd},
    {"xmlRemove", xmlRemove},
    {"xmlDelete", xmlDelete},
    {"xmlGetText", xmlGetText},
    {"xmlLoadFileToTable", xmlLoadFileToTable},
    {"xmlLoadStringToTable", xmlLoadStringToTable},
    {nullptr, nullptr},
};

int Open(lua_State* L) {
    Binding_WatchStateClose(L, &g_watchKey, ReleaseTrees);
    return Binding_OpenModule(L, nullptr, kFunctions);
}

}  // namespace

const ScriptModule kXmlModule = {"XML", Open, nullptr, nullptr};
