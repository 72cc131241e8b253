#pragma once
// Value copies of script tables, as key/value stores keep them: a table is
// copied into a LuaTableData chain in the interpreter's traversal order and
// built back into a new table later, possibly in another page's state.
//
// A table that contains itself (directly or further down) or nests deeper
// than kLuaTableCopyDepth levels is copied without the repeated or too deep
// part: such a value becomes an entry without value, so a script can never
// make the copy run forever or out of stack.
#include <lua.hpp>

#include "engine/script/lua_table_data.h"

constexpr int kLuaTableCopyDepth = 64;

// Fills target (which must be empty) from the global of that name, or with a
// null name from the value on top of the stack (which is then popped). A
// value that is not a table leaves target empty. Text keys are kept; any
// other key makes an array position. Values: tables nested, texts copied,
// numbers, booleans; anything else an entry without value. Stops early when
// memory runs out. Never raises an error itself; fetching a global may run a
// metamethod of the globals table, which may.
void LuaTableData_FromTable(lua_State* L, const char* name, LuaTableData* target);

// Pushes a new table built from the copy, or nil for a null or empty copy.
// Keyless entries take the positions 1, 2, 3 ... in chain order.
void LuaTableData_Push(lua_State* L, const LuaTableData* data);
