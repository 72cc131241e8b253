// The JSON module: JSON texts and files as script values, parsed trees kept
// behind handles, and page analytics events.
//
// A tree handle is registered under the page state that opened it and
// forgotten when it is released; the trees a page leaves open are released
// when its state closes.
#include <string>

#include "engine/analytics/analytics.h"
#include "engine/script/script.h"
#include "graphics/core/engine_state.h"
#include "platform/base/mem.h"
#include "platform/json/json.h"
#include "script_api/binding/binding.h"
#include "script_api/binding/binding_modules.h"
#include "script_api/binding/state_resources.h"

namespace {

constexpr int64_t kPathUnits = 257;
// Deeper values convert to nil; the parser already stops at kJsonMaxDepth.
constexpr int kMaxDepth = 256;
constexpr int kSlotsPerLevel = 4;

char g_watchKey;

void PushValue(lua_State* L, const JsonItem* item, int depth);

// Arrays are keyed from 0 in the order of their elements.
void PushArray(lua_State* L, const JsonItem* array, int depth) {
    lua_newtable(L);
    int index = 0;
    for (const JsonItem* child = array->child; child; child = child->next) {
        PushValue(L, child, depth + 1);
        lua_rawseti(L, -2, index++);
    }
}

void PushObject(lua_State* L, const JsonItem* object, int depth) {
    lua_newtable(L);
    for (const JsonItem* child = object->child; child; child = child->next) {
        if (!child->key) continue;
        PushValue(L, child, depth + 1);
        lua_setfield(L, -2, child->key);
    }
}

void PushValue(lua_State* L, const JsonItem* item, int depth) {
    if (!item || depth > kMaxDepth || !lua_checkstack(L, kSlotsPerLevel)) {
        lua_pushnil(L);
        return;
    }
    switch (Json_GetType(item)) {
        case kJsonBool:
            lua_pushboolean(L, item->integer != 0);
            break;
        case kJsonNumber:
            lua_pushnumber(L, item->number);
            break;
        case kJsonString:
            if (item->string) {
                lua_pushstring(L, item->string);
            } else {
                lua_pushnil(L);
            }
            break;
        case kJsonObject:
            PushObject(L, item, depth);
            break;
        case kJsonArray:
            if (item->child) {
                PushArray(L, item, depth);
            } else {
                lua_pushnil(L);
            }
            break;
        default:
            lua_pushnil(L);
            break;
    }
}

// Converts and frees a parsed tree.
void PushAndDelete(lua_State* L, JsonItem* tree) {
    PushValue(L, tree, 1);
    Json_Delete(tree);
}

JsonItem* ArgTree(lua_State* L, int n) {
    return static_cast<JsonItem*>(const_cast<void*>(Arg_Live(L, n, kHandleJsonTree)));
}

// Null for an empty path or one that does not fit.
JsonItem* LoadPath(const char* text) {
    WChar path[kPathUnits];
    if (!text[0] || !Binding_ToWide(text, path, kPathUnits)) return nullptr;
    return Json_LoadFile(path, 0);
}

void HandOut(lua_State* L, JsonItem* tree) {
    if (tree && ScriptHandles_Add(kHandleJsonTree, tree, Binding_HostState(L))) {
        Push_Handle(L, tree);
        return;
    }
    Json_Delete(tree);
    lua_pushnil(L);
}

void ReleaseTrees(lua_State* owner) {
    const void** trees = nullptr;
    int64_t count = ScriptHandles_ListOwned(kHandleJsonTree, owner, &trees);
    for (int64_t i = 0; i < count; ++i) {
        ScriptHandles_Forget(kHandleJsonTree, trees[i]);
        Json_Delete(static_cast<JsonItem*>(const_cast<void*>(trees[i])));
    }
    Mem_Free(trees);
}

int jsonLoadString(lua_State* L) {
    PushAndDelete(L, Json_Parse(Arg_Text(L, 1)));
    return 1;
}

int jsonLoadFile(lua_State* L) {
    PushAndDelete(L, LoadPath(Arg_Text(L, 1)));
    return 1;
}

// text [, flag] -> tree handle or nil; the flag has no effect.
int jsonOpenString(lua_State* L) {
    HandOut(L, Json_Parse(Arg_Text(L, 1)));
    return 1;
}

int jsonOpenFile(lua_State* L) {
    HandOut(L, LoadPath(Arg_Text(L, 1)));
    return 1;
}

// tree [, key] -> the tree or its member of that key, converted
int jsonToTable(lua_State* L) {
    JsonItem* tree = ArgTree(L, 1);
    const char* key = Arg_OptText(L, 2, nullptr);
    const JsonItem* item = tree && key ? Json_GetObjectItem(tree, key) : tree;
    PushValue(L, item, 1);
    return 1;
}

int jsonRelease(lua_State* L) {
    if (JsonItem* tree = ArgTree(L, 1)) {
        ScriptHandles_Forget(kHandleJsonTree, tree);
        Json_Delete(tree);
    }
    return 0;
}

// text. Recorded only when the current application ships analytics; the
// event carries the name of the calling page's root element.
int appendAnalytic(lua_State* L) {
    const char* text = Arg_Text(L, 1);
    CEngineState* engine = CEngineState::PeekInstance();
    if (!engine || !engine->m_analytics) return 0;
    CBaseSprite* page = CScript::GetPageSprite(Binding_HostState(L));
    std::string name = page ? Analytics_PageName(page) : std::string();
    engine->m_analytics->AddUserEvent(text, name.c_str());
    return 0;
}

const ScriptFunction kFunctions[] = {
    {"jsonLoadString", jsonLoadString}, {"jsonLoadFile", jsonLoadFile},
    {"jsonOpenString", jsonOpenString}, {"jsonOpenFile", jsonOpenFile},
    {"jsonToTable", jsonToTable},       {"jsonRelease", jsonRelease},
    {"appendAnalytic", appendAnalytic}, {nullptr, nullptr},
};

int Open(lua_State* L) {
    Binding_WatchStateClose(L, &g_watchKey, ReleaseTrees);
    return Binding_OpenModule(L, nullptr, kFunctions);
}

}  // namespace

const ScriptModule kJsonModule = {"JSON", Open, nullptr, nullptr};
