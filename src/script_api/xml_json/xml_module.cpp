// The XML module: XML trees behind handles, node by node, and whole
// documents turned into script tables.
//
// Every node a script gets is registered under the script's page state, and
// every freed node is forgotten before it goes, so a handle of a freed tree,
// a number never handed out or a handle of another kind is no node. The
// trees a page leaves behind are freed when its state closes.
#include <mxml.h>

#include "engine/script/lua_port.h"
#include "engine/script/script_charge.h"
#include "graphics/core/app_ledger.h"
#include "platform/base/mem.h"
#include "platform/files/file.h"
#include "platform/files/protected_path.h"
#include "platform/text/str.h"
#include "platform/xml/xml.h"
#include "script_api/binding/binding.h"
#include "script_api/binding/binding_modules.h"
#include "script_api/binding/script_meter.h"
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

// An attribute a script sets is charged to its page under the attribute's
// value (a text of its own, replaced whole when the attribute changes) until
// the value goes: replaced, deleted, or freed with its tree.
void DropAttributeCharges(mxml_node_t* node) {
    if (mxmlGetType(node) != MXML_ELEMENT) return;
    int count = mxmlElementGetAttrCount(node);
    for (int i = 0; i < count; ++i) {
        const char* name = nullptr;
        ScriptCharge_Drop(mxmlElementGetAttrByIndex(node, i, &name));
    }
}

// Forgets every node of the subtree, before it is freed, and gives back the
// charges of a loaded tree and of attributes among them.
void ForgetSubtree(mxml_node_t* top) {
    for (mxml_node_t* node = top; node; node = mxmlWalkNext(node, top, MXML_DESCEND)) {
        ScriptHandles_Forget(kHandleXmlNode, node);
        ScriptCharge_Drop(node);
        DropAttributeCharges(node);
    }
}

// The native bytes of a tree, near enough: each node with its block and
// allocator overhead, plus its name, text and attributes.
constexpr uint64_t kNodeBytes = 128;
constexpr uint64_t kAttributeBytes = 32;
uint64_t TreeBytes(mxml_node_t* top) {
    uint64_t bytes = 0;
    for (mxml_node_t* node = top; node; node = mxmlWalkNext(node, top, MXML_DESCEND)) {
        bytes += kNodeBytes;
        const char* text = nullptr;
        switch (mxmlGetType(node)) {
            case MXML_ELEMENT: {
                text = mxmlGetElement(node);
                int count = mxmlElementGetAttrCount(node);
                for (int i = 0; i < count; ++i) {
                    const char* name = nullptr;
                    const char* value = mxmlElementGetAttrByIndex(node, i, &name);
                    bytes += kAttributeBytes + (name ? Str_Len(name) : 0) + (value ? Str_Len(value) : 0);
                }
                break;
            }
            case MXML_TEXT: text = mxmlGetText(node, nullptr); break;
            case MXML_OPAQUE: text = mxmlGetOpaque(node); break;
            default: break;
        }
        if (text) bytes += static_cast<uint64_t>(Str_Len(text));
    }
    return bytes;
}

void DeleteTree(mxml_node_t* node);

// A loaded tree handed to the script is charged to its page (bytes) until it
// goes; one that does not fit the page's memory is freed, and the call fails.
void HandOutLoaded(lua_State* L, mxml_node_t* tree, uint64_t bytes, const char* function) {
    if (tree && !ScriptCharge_Take(Binding_HostState(L), tree, bytes)) {
        mxmlDelete(tree);
        luaL_error(L, "%s: the document does not fit in the page's memory", function);
    }
    HandOut(L, tree);
    // A tree that got no handle is freed with its charge (HandOut pushed 0).
    if (tree && !ScriptHandles_IsLive(kHandleXmlNode, tree)) DeleteTree(tree);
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

// Documents are loaded with their work metered and their nodes charged to
// the page as they are made: a 4 MB document stops at the frame's deadline or
// at the page's memory ceiling inside the load. A load the meter stopped
// raises its error here, with nothing of the tree left.
mxml_node_t* LoadText(lua_State* L, const char* text, ScriptMeter* meter, const char* function) {
    mxml_node_t* tree = Xml_LoadStringMetered(nullptr, text, nullptr, &meter->meter);
    if (!tree) ScriptMeter_RaiseIfStopped(L, meter, function, "document");
    return tree;
}

mxml_node_t* LoadPath(lua_State* L, const WChar* path, ScriptMeter* meter, const char* function) {
    FileHandle* file = File_Open(path, 0);
    if (!file) return nullptr;
    int64_t status = 0;
    mxml_node_t* tree =
        Xml_LoadFileMetered(nullptr, file, nullptr, LuaPort_BudgetSpent, &meter->meter, &status);
    File_Close(file);
    if (!tree) {
        ScriptMeter_RaiseIfStopped(L, meter, function, "document");
        // A read the deadline stopped.
        LuaPort_CheckBudget(L);
    }
    return tree;
}

// The loaded tree handed out, charged by what its load made.
void HandOutMetered(lua_State* L, mxml_node_t* tree, ScriptMeter* meter, const char* function) {
    const uint64_t bytes = meter->used;
    ScriptMeter_Finish(meter);
    HandOutLoaded(L, tree, bytes, function);
}

// text -> top node handle, 0 on error
int xmlLoadString(lua_State* L) {
    const char* text = Arg_Document(L, 1, "xmlLoadString");
    ScriptMeter meter;
    ScriptMeter_Init(&meter, L);
    HandOutMetered(L, LoadText(L, text, &meter, "xmlLoadString"), &meter, "xmlLoadString");
    return 1;
}

// A render of a big tree is one call of any length: it is metered node by
// node (a node's units and the bytes written), and stops once the frame's
// time is spent; the caller then raises the time error (LuaPort_CheckBudget)
// with the render's memory freed.
constexpr size_t kRenderNodeUnits = 64;

struct RenderMeter {
    int64_t metered = 0;  // bytes handed to the meter so far
    bool stopped = false;
};

bool RenderGoesOn(void* user, int64_t bytesSoFar) {
    auto* meter = static_cast<RenderMeter*>(user);
    const auto units = static_cast<size_t>(bytesSoFar - meter->metered) + kRenderNodeUnits;
    meter->metered = bytesSoFar;
    meter->stopped = LuaPort_WorkSpent(units);
    return !meter->stopped;
}

// node -> text
int xmlSaveString(lua_State* L) {
    mxml_node_t* node = ArgNode(L, 1);
    int64_t length = 0;
    RenderMeter meter;
    const uint64_t refusals = AppLedger_Refusals().count;
    char* text =
        node ? Xml_SaveStringWhile(node, NoWhitespace, &length, RenderGoesOn, &meter) : nullptr;
    if (meter.stopped) LuaPort_CheckBudget(L);
    // A text the page's ceiling kept from being written is no empty one.
    if (node && !text && AppLedger_Refusals().count != refusals) return LuaPort_MemoryError(L);
    Push_BuiltText(L, text, text ? static_cast<size_t>(length) : 0);
    return 1;
}

// path -> top node handle, 0 on error
int xmlLoadFile(lua_State* L) {
    WChar path[kLoadPathUnits];
    bool named = ArgPath(L, 1, path, kLoadPathUnits);
    if (named) Arg_CheckDocumentFile(L, path, "xmlLoadFile");
    ScriptMeter meter;
    ScriptMeter_Init(&meter, L);
    mxml_node_t* tree = named ? LoadPath(L, path, &meter, "xmlLoadFile") : nullptr;
    HandOutMetered(L, tree, &meter, "xmlLoadFile");
    return 1;
}

// node, path. The file is replaced whole or kept as it was (a render stopped
// at the deadline keeps it); a page may not write a protected file.
int xmlSaveFile(lua_State* L) {
    mxml_node_t* node = ArgNode(L, 1);
    WChar path[kLoadPathUnits];
    RenderMeter meter;
    if (ArgPath(L, 2, path, kLoadPathUnits) && node &&
        ProtectedPath_ResolveForPageWrite(path, nullptr, 0))
        Xml_SaveToPathWhile(node, path, NoWhitespace, RenderGoesOn, &meter);
    if (meter.stopped) LuaPort_CheckBudget(L);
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
    // Counted against the page's memory like a loaded tree: a loop of new
    // elements ends with a script error, not with the machine's memory. The
    // tree library allocates through the C library, so its bytes count here
    // alone (HandOutLoaded), with its handle's record (charged to nobody).
    mxml_node_t* made = mxmlNewElement(parent ? parent : MXML_NO_PARENT, name);
    HandOutLoaded(L, made, made ? TreeBytes(made) : 0, "xmlNewElement");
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
    if (!node) return 0;
    ScriptCharge_Drop(mxmlElementGetAttr(node, name));
    mxmlElementDeleteAttr(node, name);
    return 0;
}

// The attribute's name and value are charged with the record that holds them
// (as TreeBytes counts one); the charge moves to the new value.
int xmlElementSetAttr(lua_State* L) {
    mxml_node_t* node = ArgNode(L, 1);
    size_t nameLength = 0, valueLength = 0;
    const char* name = Arg_Text(L, 2, &nameLength);
    const char* value = Arg_Text(L, 3, &valueLength);
    if (!node || mxmlGetType(node) != MXML_ELEMENT) return 0;
    lua_State* host = Binding_HostState(L);
    uint64_t bytes = kAttributeBytes + nameLength + valueLength;
    if (!ScriptCharge_Borrow(host, bytes))
        return luaL_error(L, "xmlElementSetAttr: the text does not fit in the page's memory");
    ScriptCharge_Return(host, bytes);
    ScriptCharge_Drop(mxmlElementGetAttr(node, name));
    {
        MemNoCharge counted;  // by bytes, below
        mxmlElementSetAttr(node, name, value);
    }
    const char* stored = mxmlElementGetAttr(node, name);
    if (stored) ScriptCharge_Take(host, stored, bytes);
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

char g_tableKey;

// Builds the table of the nodes from the one given on and leaves it in the
// registry (a protected call of the C API keeps no results).
int ConvertTree(lua_State* L) {
    auto* first = static_cast<mxml_node_t*>(lua_touserdata(L, 1));
    lua_pushlightuserdata(L, &g_tableKey);
    XmlToScriptTable(L, first);
    lua_rawset(L, LUA_REGISTRYINDEX);
    return 0;
}

// Pushes the table of the tree from first on, then frees the tree. The tree
// stays charged to the page (by the meter it was loaded with) while the table
// is built, and the table is built in a protected call, so that running out
// of memory frees the tree before the error goes on.
int PushTableAndFree(lua_State* L, mxml_node_t* tree, mxml_node_t* first, ScriptMeter* meter) {
    int failed = lua_cpcall(L, ConvertTree, first);
    mxmlDelete(tree);
    ScriptMeter_Finish(meter);
    if (failed) return lua_error(L);
    lua_pushlightuserdata(L, &g_tableKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    lua_pushlightuserdata(L, &g_tableKey);
    lua_pushnil(L);
    lua_rawset(L, LUA_REGISTRYINDEX);
    return 1;
}

// path -> table of the document element and its siblings, or nil
int xmlLoadFileToTable(lua_State* L) {
    WChar path[kTablePathUnits];
    bool named = ArgPath(L, 1, path, kTablePathUnits);
    if (named) Arg_CheckDocumentFile(L, path, "xmlLoadFileToTable");
    ScriptMeter meter;
    ScriptMeter_Init(&meter, L);
    mxml_node_t* tree = named ? LoadPath(L, path, &meter, "xmlLoadFileToTable") : nullptr;
    mxml_node_t* first = tree;
    while (first && !(mxmlGetType(first) == MXML_ELEMENT &&
                      Str_NCmp(mxmlGetElement(first), "?xml", 4) != 0))
        first = mxmlWalkNext(first, tree, MXML_DESCEND);
    return PushTableAndFree(L, tree, first, &meter);
}

// text -> table of the top node's children (with a declaration: of the
// document element and its siblings), or nil
int xmlLoadStringToTable(lua_State* L) {
    const char* text = Arg_Document(L, 1, "xmlLoadStringToTable");
    ScriptMeter meter;
    ScriptMeter_Init(&meter, L);
    mxml_node_t* tree = LoadText(L, text, &meter, "xmlLoadStringToTable");
    return PushTableAndFree(L, tree, tree ? mxmlWalkNext(tree, tree, MXML_DESCEND) : nullptr,
                            &meter);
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
