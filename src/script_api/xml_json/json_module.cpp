// The JSON module: JSON texts and files as script values, parsed trees kept
// behind handles, and page analytics events.
//
// A tree handle is registered under the page state that opened it and
// forgotten when it is released; the trees a page leaves open are released
// when its state closes.
#include <cstring>
#include <string>

#include "engine/analytics/analytics.h"
#include "engine/script/lua_port.h"
#include "engine/script/script.h"
#include "engine/script/script_charge.h"
#include "graphics/core/engine_state.h"
#include "platform/base/host_notes.h"
#include "platform/base/mem.h"
#include "platform/files/file.h"
#include "platform/json/json.h"
#include "platform/text/str.h"
#include "platform/text/str_format.h"
#include "script_api/binding/binding.h"
#include "script_api/binding/binding_modules.h"
#include "script_api/binding/script_meter.h"
#include "script_api/binding/state_resources.h"

namespace {

constexpr int64_t kPathUnits = 257;
// Deeper values convert to nil; the parser already stops at kJsonMaxDepth.
constexpr int kMaxDepth = 256;
constexpr int kSlotsPerLevel = 4;
// What converting one value costs, in the units of the engine's meter; a
// text costs its length on top.
constexpr size_t kValueUnits = 64;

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
    // A document of a million values is converted value by value; the
    // conversion stops at the frame's deadline (every caller frees what it
    // holds when an error passes).
    LuaPort_Work(L, kValueUnits);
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
                LuaPort_Work(L, lua_objlen(L, -1));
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

char g_valueKey;

// Converts the tree and leaves the value in the registry (a protected call
// of the C API keeps no results).
int ConvertTree(lua_State* L) {
    auto* tree = static_cast<const JsonItem*>(lua_touserdata(L, 1));
    lua_pushlightuserdata(L, &g_valueKey);
    PushValue(L, tree, 1);
    lua_rawset(L, LUA_REGISTRYINDEX);
    return 0;
}

// Converts and frees a parsed tree. The tree stays charged to the page (by
// the meter it was parsed with) while the value is built, and the value is
// built in a protected call, so that running out of memory frees the tree
// before the error goes on.
int PushAndDelete(lua_State* L, JsonItem* tree, ScriptMeter* meter) {
    int failed = lua_cpcall(L, ConvertTree, tree);
    Json_Delete(tree);
    ScriptMeter_Finish(meter);
    if (failed) return lua_error(L);
    lua_pushlightuserdata(L, &g_valueKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    lua_pushlightuserdata(L, &g_valueKey);
    lua_pushnil(L);
    lua_rawset(L, LUA_REGISTRYINDEX);
    return 1;
}

// Where the parser stopped in a text that does not parse: its line and
// column (from 1). False for a text of blanks only, which says nothing.
// Counting is metered: once the frame's time is spent it gives up (false),
// and the page's next instruction raises the time error.
bool ParseStop(const char* text, const char* stop, int* line, int* column) {
    const char* p = text;
    while (*p && static_cast<unsigned char>(*p) <= 32) ++p;
    if (!*p) return false;
    if (!stop || stop < text) stop = text;
    if (LuaPort_WorkSpent(static_cast<size_t>(stop - text))) return false;
    *line = 1;
    *column = 1;
    for (p = text; *p && p < stop; ++p) {
        if (*p == '\n') {
            ++*line;
            *column = 1;
        } else {
            ++*column;
        }
    }
    return true;
}

// The host hears of a text given to function that does not parse: where
// the calling script gave it, and where in the text the parser stopped.
void NoteBadText(lua_State* L, const char* function, const char* text, const char* stop) {
    int line = 0, column = 0;
    if (!text || !ParseStop(text, stop, &line, &column)) return;
    char note[256];
    Str_NFormat(note, sizeof note, "%s: the text given does not parse as JSON (line %d, column %d)",
                function, line, column);
    lua_Debug caller;
    if (lua_getstack(L, 1, &caller) && lua_getinfo(L, "Sl", &caller) && caller.currentline > 0)
        HostNotes_Once(caller.short_src, caller.currentline, note);
    else
        HostNotes_Once("the text given", line, note);
}

// The same for a file: the file, and the line and column in it. The file is
// read and parsed again, as metered as the load was (its bytes charged to
// the page while they are held); a meter that stops it notes nothing (the
// caller raises the meter's error).
void NoteBadFile(const WChar* path, const char* function, ScriptMeter* meter) {
    char* data = nullptr;
    int64_t length = File_ReadAllMetered(path, kFileReadAllBytes, &data, LuaPort_BudgetSpent,
                                         &meter->meter);
    MemPtr<char> owned(data);
    if (length <= 0 || !data) return;
    const char* text = data;
    if (length > 3 && memcmp(text, "\xEF\xBB\xBF", 3) == 0) text += 3;
    const char* stop = nullptr;
    Json_Delete(Json_ParseMetered(text, &stop, &meter->meter));
    int line = 0, column = 0;
    const bool found = !ScriptMeter_Stopped(meter) && ParseStop(text, stop, &line, &column);
    owned.reset();
    WorkMeter_Step(&meter->meter, 0, -(length + 1));
    MemPtr<char> name(WStr_ToUtf8Dup(path));
    if (!found || !name) return;
    char note[128];
    Str_NFormat(note, sizeof note, "%s: the file does not parse as JSON (column %d)", function,
                column);
    HostNotes_Once(name.get(), line, note);
}

// The tree of a text, parsed with its work metered and charged to the page
// as it is made; a parse the meter stopped raises the time error, or the
// memory error naming function. A text that does not parse is noted.
JsonItem* ParseText(lua_State* L, const char* text, ScriptMeter* meter, const char* function) {
    const char* stop = nullptr;
    JsonItem* tree = Json_ParseMetered(text, &stop, &meter->meter);
    if (!tree) {
        ScriptMeter_RaiseIfStopped(L, meter, function, "document");
        NoteBadText(L, function, text, stop);
    }
    return tree;
}

JsonItem* ArgTree(lua_State* L, int n) {
    return static_cast<JsonItem*>(const_cast<void*>(Arg_Live(L, n, kHandleJsonTree)));
}

// The path argument n: false for an empty path or one that does not fit; a
// script error for a file longer than kScriptDocumentBytes. Checked before
// the meter starts, which a script error would leave unfinished.
bool ArgPath(lua_State* L, int n, WChar* path, const char* function) {
    const char* text = Arg_Text(L, n);
    if (!text[0] || !Binding_ToWide(text, path, kPathUnits)) return false;
    Arg_CheckDocumentFile(L, path, function);
    return true;
}

// The file is read and parsed as ParseText parses a text.
JsonItem* LoadPath(lua_State* L, const WChar* path, ScriptMeter* meter, const char* function) {
    int64_t status = 0;
    JsonItem* tree = Json_LoadFileMetered(path, LuaPort_BudgetSpent, &meter->meter, &status);
    if (!tree && status == 0 && !ScriptMeter_Stopped(meter)) NoteBadFile(path, function, meter);
    if (!tree) {
        ScriptMeter_RaiseIfStopped(L, meter, function, "document");
        // A read the deadline stopped.
        LuaPort_CheckBudget(L);
    }
    return tree;
}

// A tree handed to the script is charged to its page until it is released,
// by what its parse made; one that does not fit the page's memory is freed,
// and the call fails.
int HandOut(lua_State* L, JsonItem* tree, ScriptMeter* meter, const char* function) {
    lua_State* host = Binding_HostState(L);
    const uint64_t bytes = meter->used;
    ScriptMeter_Finish(meter);
    if (tree && !ScriptCharge_Take(host, tree, bytes)) {
        Json_Delete(tree);
        return luaL_error(L, "%s: the document does not fit in the page's memory", function);
    }
    if (tree && ScriptHandles_Add(kHandleJsonTree, tree, host)) {
        Push_Handle(L, tree);
        return 1;
    }
    ScriptCharge_Drop(tree);
    Json_Delete(tree);
    lua_pushnil(L);
    return 1;
}

void ReleaseTrees(lua_State* owner) {
    const void** trees = nullptr;
    int64_t count = ScriptHandles_ListOwned(kHandleJsonTree, owner, &trees);
    for (int64_t i = 0; i < count; ++i) {
        ScriptHandles_Forget(kHandleJsonTree, trees[i]);
        ScriptCharge_Drop(trees[i]);
        Json_Delete(static_cast<JsonItem*>(const_cast<void*>(trees[i])));
    }
    Mem_Free(trees);
}

// Documents are parsed with their work metered and their trees charged to
// the page as they are made: a 4 MB document stops at the frame's deadline
// or at the page's memory ceiling inside the parse.
int jsonLoadString(lua_State* L) {
    const char* text = Arg_Document(L, 1, "jsonLoadString");
    ScriptMeter meter;
    ScriptMeter_Init(&meter, L);
    return PushAndDelete(L, ParseText(L, text, &meter, "jsonLoadString"), &meter);
}

int jsonLoadFile(lua_State* L) {
    WChar path[kPathUnits];
    const bool named = ArgPath(L, 1, path, "jsonLoadFile");
    ScriptMeter meter;
    ScriptMeter_Init(&meter, L);
    return PushAndDelete(L, named ? LoadPath(L, path, &meter, "jsonLoadFile") : nullptr, &meter);
}

// text [, flag] -> tree handle or nil; the flag has no effect.
int jsonOpenString(lua_State* L) {
    const char* text = Arg_Document(L, 1, "jsonOpenString");
    ScriptMeter meter;
    ScriptMeter_Init(&meter, L);
    return HandOut(L, ParseText(L, text, &meter, "jsonOpenString"), &meter, "jsonOpenString");
}

int jsonOpenFile(lua_State* L) {
    WChar path[kPathUnits];
    const bool named = ArgPath(L, 1, path, "jsonOpenFile");
    ScriptMeter meter;
    ScriptMeter_Init(&meter, L);
    return HandOut(L, named ? LoadPath(L, path, &meter, "jsonOpenFile") : nullptr, &meter, "jsonOpenFile");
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
        ScriptCharge_Drop(tree);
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
