#include "script_api/binding/lua_table_copy.h"

#include "platform/base/mem.h"

namespace {

// The tables being copied, outermost first: a table met again on this path
// contains itself.
struct CopyPath {
    const void* tables[kLuaTableCopyDepth];
    int depth;

    bool Holds(const void* table) const {
        for (int i = 0; i < depth; ++i)
            if (tables[i] == table) return true;
        return false;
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
// memory ran out.
bool CopyValue(lua_State* L, DateKeyValue* entry, CopyPath* path);

// Copies the table on top of the stack into target and pops it. False when
// memory ran out (what was copied stays).
bool CopyTable(lua_State* L, LuaTableData* target, CopyPath* path) {
    int table = lua_gettop(L);
    path->tables[path->depth++] = lua_topointer(L, table);
    bool ok = true;
    DateKeyValue* tail = nullptr;
    // Room for a key and its value above the table.
    if (lua_checkstack(L, 3)) {
        lua_pushnil(L);
        while (lua_next(L, table) != 0) {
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
                entry->key = CopyText(key, length);
                if (!entry->key) ok = false;
            }
            if (!ok || !CopyValue(L, entry, path)) {
                ok = false;
                break;
            }
            lua_pop(L, 1);  // the value; the key stays for the next step
        }
    }
    --path->depth;
    lua_settop(L, table - 1);  // also what an early stop left
    return ok;
}

bool CopyValue(lua_State* L, DateKeyValue* entry, CopyPath* path) {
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
            entry->value.text = CopyText(text, length);
            if (!entry->value.text) return false;
            entry->type = DateKeyValue::kText;
            return true;
        }
        case LUA_TTABLE: {
            // A table inside itself, or nested too deep, stays without value.
            if (path->depth >= kLuaTableCopyDepth || path->Holds(lua_topointer(L, -1))) return true;
            auto* nested = new LuaTableData();
            if (!nested) return false;
            entry->type = DateKeyValue::kTable;
            entry->value.table = nested;
            lua_pushvalue(L, -1);  // CopyTable pops its table
            return CopyTable(L, nested, path);
        }
        default: return true;  // functions, userdata, threads: no value
    }
}

void PushTable(lua_State* L, const LuaTableData* data, int depth) {
    if (!data || !data->first || depth > kLuaTableCopyDepth) {
        lua_pushnil(L);
        return;
    }
    luaL_checkstack(L, 3, "table copy");
    lua_newtable(L);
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
            case DateKeyValue::kTable: PushTable(L, entry->value.table, depth + 1); break;
            default: lua_pushnil(L); break;
        }
        if (entry->key)
            lua_rawset(L, -3);
        else
            lua_rawseti(L, -2, static_cast<int>(position++));
    }
}

}  // namespace

void LuaTableData_FromTable(lua_State* L, const char* name, LuaTableData* target) {
    if (name) lua_getfield(L, LUA_GLOBALSINDEX, name);
    if (!target || target->first || !lua_istable(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    CopyPath path;
    path.depth = 0;
    CopyTable(L, target, &path);
}

void LuaTableData_Push(lua_State* L, const LuaTableData* data) { PushTable(L, data, 0); }
