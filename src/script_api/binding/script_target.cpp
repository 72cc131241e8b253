#include "script_api/binding/script_target.h"

#include "engine/script/script.h"
#include "engine/script/script_charge.h"
#include "platform/base/mem.h"
#include "platform/text/str.h"
#include "script_api/binding/binding.h"

namespace {

// The registry slot that holds a state's serial; its address is the key.
char g_serialKey;
int64_t g_nextSerial = 1;

// The serial stored in the state, 0 when it has none.
int64_t StoredSerial(lua_State* L) {
    lua_pushlightuserdata(L, &g_serialKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    int64_t serial = lua_isnumber(L, -1) ? static_cast<int64_t>(lua_tonumber(L, -1)) : 0;
    lua_pop(L, 1);
    return serial;
}

}  // namespace

int64_t ScriptTarget_Serial(lua_State* L) {
    L = Binding_HostState(L);
    int64_t serial = StoredSerial(L);
    if (serial) return serial;
    serial = g_nextSerial++;
    lua_pushlightuserdata(L, &g_serialKey);
    lua_pushnumber(L, static_cast<lua_Number>(serial));
    lua_rawset(L, LUA_REGISTRYINDEX);
    return serial;
}

ScriptTarget* ScriptTarget_New(lua_State* L, const char* callback) {
    // The state's serial first: storing it may raise the memory error, and
    // nothing is held yet.
    const int64_t serial = ScriptTarget_Serial(L);
    // The record and the name are charged below by their bytes, never by
    // default too (mem.h).
    auto* target = static_cast<ScriptTarget*>(Mem_CallocUncharged(1, sizeof(ScriptTarget)));
    if (!target) return nullptr;
    // The name is the page's text, kept as long as the registration: it
    // counts against the page's ceiling before it is copied.
    const char* name = callback ? callback : "";
    if (!ScriptCharge_Take(Binding_HostState(L), target,
                           sizeof(ScriptTarget) + static_cast<uint64_t>(Str_Len(name)) + 1)) {
        Mem_Free(target);
        return nullptr;
    }
    {
        MemNoCharge counted;  // with the record
        target->callback = Str_Dup(name);
    }
    if (!target->callback) {
        ScriptCharge_Drop(target);
        Mem_Free(target);
        return nullptr;
    }
    target->state = Binding_HostState(L);
    target->serial = serial;
    return target;
}

void ScriptTarget_Free(ScriptTarget* target) {
    if (!target) return;
    ScriptCharge_Drop(target);
    Mem_Free(target->callback);
    Mem_Free(target);
}

CScript* ScriptTarget_Host(const ScriptTarget* target) {
    if (!target) return nullptr;
    CScript* host = CScript::FromState(target->state);
    // Only a live state is read: FromState knows every open one.
    if (!host || StoredSerial(target->state) != target->serial) return nullptr;
    return host;
}
