#include "script_api/xml_json/xml_table.h"

#include "engine/script/lua_port.h"
#include "platform/text/str.h"

namespace {

// Deeper than this a value is nil; the loader refuses deeper documents anyway.
constexpr int kMaxDepth = 256;
// Stack slots one level of the conversion uses at most.
constexpr int kSlotsPerLevel = 4;
// What converting one element or attribute costs, in the units of the
// engine's meter; texts cost their length on top.
constexpr size_t kElementUnits = 64;

bool StartsWith(const char* text, const char* prefix) {
    return Str_NCmp(text, prefix, Str_Len(prefix)) == 0;
}

bool IsMarkupText(const char* name) { return StartsWith(name, "!--") || StartsWith(name, "![CDATA["); }

// An element that converts as an element (not a comment or CDATA section).
bool IsCounted(mxml_node_t* node) {
    if (mxmlGetType(node) != MXML_ELEMENT) return false;
    const char* name = mxmlGetElement(node);
    return name && !IsMarkupText(name);
}

mxml_node_t* FirstCounted(mxml_node_t* node) {
    while (node && !IsCounted(node)) node = mxmlGetNextSibling(node);
    return node;
}

mxml_node_t* NextCounted(mxml_node_t* node) { return FirstCounted(mxmlGetNextSibling(node)); }

// The texts of the element's text children and the names of its comment and
// CDATA children, in order, joined by single spaces.
void PushText(lua_State* L, mxml_node_t* element) {
    luaL_Buffer out;
    luaL_buffinit(L, &out);
    bool any = false;
    for (mxml_node_t* child = mxmlGetFirstChild(element); child; child = mxmlGetNextSibling(child)) {
        const char* piece = nullptr;
        switch (mxmlGetType(child)) {
            case MXML_TEXT: piece = mxmlGetText(child, nullptr); break;
            case MXML_OPAQUE: piece = mxmlGetOpaque(child); break;
            case MXML_ELEMENT: {
                const char* name = mxmlGetElement(child);
                if (name && IsMarkupText(name)) piece = name;
                break;
            }
            default: break;
        }
        if (!piece) continue;
        if (any) luaL_addchar(&out, ' ');
        const size_t length = Str_Len(piece);
        LuaPort_Work(L, length);
        luaL_addlstring(&out, piece, length);
        any = true;
    }
    luaL_pushresult(&out);
}

void SetAttributes(lua_State* L, mxml_node_t* element) {
    int count = mxmlElementGetAttrCount(element);
    for (int i = 0; i < count; ++i) {
        const char* name = nullptr;
        const char* value = mxmlElementGetAttrByIndex(element, i, &name);
        if (!name) continue;
        lua_pushstring(L, value ? value : "");
        LuaPort_Work(L, kElementUnits + lua_objlen(L, -1));
        lua_setfield(L, -2, name);
    }
}

void FillRun(lua_State* L, mxml_node_t* first, int depth);

void PushValue(lua_State* L, mxml_node_t* element, int depth) {
    if (depth > kMaxDepth || !lua_checkstack(L, kSlotsPerLevel)) {
        lua_pushnil(L);
        return;
    }
    // A document of a million elements is converted element by element; the
    // conversion stops at the frame's deadline (the caller frees the tree
    // when an error passes).
    LuaPort_Work(L, kElementUnits);
    mxml_node_t* firstChild = mxmlGetFirstChild(element);
    if (FirstCounted(firstChild)) {
        lua_newtable(L);
        SetAttributes(L, element);
        FillRun(L, firstChild, depth + 1);
        return;
    }
    if (mxmlElementGetAttrCount(element) > 0) {
        lua_newtable(L);
        SetAttributes(L, element);
        PushText(L, element);
        lua_rawseti(L, -2, 0);
        return;
    }
    PushText(L, element);
}

// Fills the table on top of the stack from first and its following siblings.
void FillRun(lua_State* L, mxml_node_t* first, int depth) {
    mxml_node_t* element = FirstCounted(first);
    while (element) {
        const char* name = mxmlGetElement(element);
        mxml_node_t* next = NextCounted(element);
        if (!next || Str_Cmp(mxmlGetElement(next), name) != 0) {
            PushValue(L, element, depth);
            lua_setfield(L, -2, name);
            element = next;
            continue;
        }
        lua_newtable(L);
        int index = 1;
        while (element && Str_Cmp(mxmlGetElement(element), name) == 0) {
            PushValue(L, element, depth);
            lua_rawseti(L, -2, index++);
            element = NextCounted(element);
        }
        lua_setfield(L, -2, name);
    }
}

}  // namespace

void XmlToScriptTable(lua_State* L, mxml_node_t* first) {
    if (!first || !lua_checkstack(L, kSlotsPerLevel)) {
        lua_pushnil(L);
        return;
    }
    lua_newtable(L);
    FillRun(L, first, 1);
}
