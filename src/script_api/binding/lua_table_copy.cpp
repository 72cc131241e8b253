#include "script_api/binding/lua_table_copy.h"

#include "platform/base/mem.h"
#include "platform/containers/hash_table.h"

namespace {

// One copy under way: the tables on the path from the outermost one (a table
// met again on this path contains itself), every table copied so far (a
// table met again elsewhere is shared), and the native bytes spent.
struct CopyState {
    const void* path[kLuaTableCopyDepth];
    int depth;
    CHashTable* copied;  // script table address -> its LuaTableData
    uint64_t bytes;
    bool tooLarge;

    bool OnPath(const void* table) const {
        for (int i = 0; i < depth; ++i)
            if (path[i] == table) return true;
        return false;
    }

    // Counts bytes of the copy; false (and tooLarge) past the bound.
    bool Spend(uint64_t more) {
        if (more > kLuaTableCopyBytes - bytes) {
            tooLarge = true;
            return false;
        }
        bytes += more;
        return true;
    }
};

char* CopyText(const char* text, size_t length) {
    auto* copy = static_cast<char*>(Mem_Alloc(static_cast<uint64_t>(length) + 1));
    if (!copy) return nullptr;
    Mem_Copy(copy, text, length);
    copy[length] = 0;
    return copy;
}

// The value on top of the stack into the entry; the value stays. False when
// memory ran out or the copy grew too large.
bool CopyValue(lua_State* L, DateKeyValue* entry, CopyState* state);

// Copies the table on top of the stack into target and pops it. False when
// memory ran out or the copy grew too large (what was copied stays).
bool CopyTable(lua_State* L, LuaTableData* target, CopyState* state) {
    int table = lua_gettop(L);
    state->path[state->depth++] = lua_topointer(L, table);
    bool ok = true;
    DateKeyValue* tail = nullptr;
    // Room for a key and its value above the table.
    if (lua_checkstack(L, 3)) {
        lua_pushnil(L);
        while (lua_next(L, table) != 0) {
            if (!state->Spend(sizeof(DateKeyValue))) {
                ok = false;
                break;
            }
            auto* entry = new DateKeyValue();
            if (!entry) {
                ok = false;
                break;
            }
            if (tail)
                tail->next = entry;
            else
                target->first = entry;
            tail = entry;
            // Only a text key is kept; the key is never converted in place,
            // which would break the traversal.
            if (lua_type(L, -2) == LUA_TSTRING) {
                size_t length = 0;
                const char* key = lua_tolstring(L, -2, &length);
                if (!state->Spend(static_cast<uint64_t>(length) + 1)) {
                    ok = false;
                } else {
                    entry->key = CopyText(key, length);
                    if (!entry->key) ok = false;
                }
            }
            if (!ok || !CopyValue(L, entry, state)) {
                ok = false;
                break;
            }
            lua_pop(L, 1);  // the value; the key stays for the next step
        }
    }
    --state->depth;
    lua_settop(L, table - 1);  // also what an early stop left
    return ok;
}

bool CopyValue(lua_State* L, DateKeyValue* entry, CopyState* state) {
    switch (lua_type(L, -1)) {
        case LUA_TBOOLEAN:
            entry->type = DateKeyValue::kBoolean;
            entry->value.boolean = lua_toboolean(L, -1) ? 1 : 0;
            return true;
        case LUA_TNUMBER:
            entry->type = DateKeyValue::kNumber;
            entry->value.number = lua_tonumber(L, -1);
            return true;
        case LUA_TSTRING: {
            size_t length = 0;
            const char* text = lua_tolstring(L, -1, &length);
            if (!state->Spend(static_cast<uint64_t>(length) + 1)) return false;
            entry->value.text = CopyText(text, length);
            if (!entry->value.text) return false;
            entry->type = DateKeyValue::kText;
            return true;
        }
        case LUA_TTABLE: {
            const void* address = lua_topointer(L, -1);
            // A table inside itself, or nested too deep, stays without value.
            if (state->depth >= kLuaTableCopyDepth || state->OnPath(address)) return true;
            if (auto* earlier = static_cast<LuaTableData*>(state->copied->Lookup(address))) {
                entry->type = DateKeyValue::kTable;
                entry->value.table = earlier;
                ++earlier->sharers;
                return true;
            }
            if (!state->Spend(sizeof(LuaTableData))) return false;
            auto* nested = new LuaTableData();
            if (!nested) return false;
            entry->type = DateKeyValue::kTable;
            entry->value.table = nested;
            if (!state->copied->AddIfAbsent(address, nested)) return false;
            lua_pushvalue(L, -1);  // CopyTable pops its table
            return CopyTable(L, nested, state);
        }
        default: return true;  // functions, userdata, threads: no value
    }
}

// Builds the copy; memo (a stack index) maps the copies built so far to
// their tables, so a shared copy is built once.
void PushTable(lua_State* L, const LuaTableData* data, int depth, int memo) {
    if (!data || !data->first) {
        lua_pushnil(L);
        return;
    }
    luaL_checkstack(L, 4, "table copy");
    lua_pushlightuserdata(L, const_cast<LuaTableData*>(data));
    lua_rawget(L, memo);
    if (!lua_isnil(L, -1)) return;
    lua_pop(L, 1);
    if (depth > kLuaTableCopyDepth) {
        lua_pushnil(L);
        return;
    }
    lua_newtable(L);
    lua_pushlightuserdata(L, const_cast<LuaTableData*>(data));
    lua_pushvalue(L, -2);
    lua_rawset(L, memo);
    lua_Integer position = 1;
    for (const DateKeyValue* entry = data->first; entry; entry = entry->next) {
        if (entry->key) lua_pushstring(L, entry->key);
        switch (entry->type) {
            case DateKeyValue::kBoolean: lua_pushboolean(L, entry->value.boolean); break;
            case DateKeyValue::kNumber: lua_pushnumber(L, entry->value.number); break;
            case DateKeyValue::kText:
                if (entry->value.text)
                    lua_pushstring(L, entry->value.text);
                else
                    lua_pushnil(L);
                break;
            case DateKeyValue::kTable: PushTable(L, entry->value.table, depth + 1, memo); break;
            default: lua_pushnil(L); break;
        }
        if (entry->key)
            lua_rawset(L, -3);
        else
            lua_rawseti(L, -2, static_cast<int>(position++));
    }
}

}  // namespace

namespace {

struct CopyCall {
    LuaTableData* target;
    CopyState* state;
    bool ok;
};

// The copy proper, called protected with the table and its CopyCall.
int CopyInCall(lua_State* L) {
    auto* call = static_cast<CopyCall*>(lua_touserdata(L, 2));
    lua_settop(L, 1);
    call->ok = CopyTable(L, call->target, call->state);
    return 0;
}

}  // namespace

LuaTableCopy LuaTableData_FromTable(lua_State* L, const char* name, LuaTableData** made) {
    *made = nullptr;
    if (name) lua_getfield(L, LUA_GLOBALSINDEX, name);
    // Each nested table takes room on the stack, and a stack the page's
    // ceiling keeps from growing raises the memory error. The copy runs in
    // a protected call, whose function is pushed before anything of the
    // copy is made, so that such a refusal lets what was copied go.
    luaL_checkstack(L, 3, "table copy");
    lua_pushcfunction(L, CopyInCall);
    lua_insert(L, -2);
    auto* target = new LuaTableData();
    if (!target) {
        lua_pop(L, 2);
        return LuaTableCopy::kNoMemory;
    }
    if (!lua_istable(L, -1)) {
        lua_pop(L, 2);
        *made = target;
        return LuaTableCopy::kDone;
    }
    CopyState state;
    state.depth = 0;
    state.bytes = sizeof(LuaTableData);
    state.tooLarge = false;
    state.copied = CHashTable::Create(CHashTable::kKeyWord, nullptr);
    if (!state.copied) {
        lua_pop(L, 2);
        delete target;
        return LuaTableCopy::kNoMemory;
    }
    // The outermost table is on the path while it is copied: no field can
    // share it, only contain it.
    CopyCall call{target, &state, false};
    lua_pushlightuserdata(L, &call);
    const int status = lua_pcall(L, 2, 0, 0);
    delete state.copied;
    target->bytes = state.bytes;
    if (status == 0 && call.ok) {
        *made = target;
        return LuaTableCopy::kDone;
    }
    // Half a table is no value: what was copied goes.
    delete target;
    if (status != 0 && status != LUA_ERRMEM) lua_error(L);  // not the copy's own failure
    if (status != 0) lua_pop(L, 1);
    return state.tooLarge && status == 0 ? LuaTableCopy::kTooLarge : LuaTableCopy::kNoMemory;
}

void LuaTableData_Push(lua_State* L, const LuaTableData* data) {
    if (!data || !data->first) {
        lua_pushnil(L);
        return;
    }
    luaL_checkstack(L, 2, "table copy");
    lua_newtable(L);
    int memo = lua_gettop(L);
    PushTable(L, data, 0, memo);
    lua_remove(L, memo);
}
