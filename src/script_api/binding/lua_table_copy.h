#pragma once
// Value copies of script tables, as key/value stores keep them: a table is
// copied into a LuaTableData chain in the interpreter's traversal order and
// built back into a new table later, possibly in another page's state.
//
// Each table is copied once: a sub-table that several fields share (at any
// depth) becomes one nested copy that those entries share, and reads back as
// one table that the same fields share. Without this a chain of 22 tables,
// each holding the next twice, copied four million tables. A table that
// contains itself (directly or further down) or nests deeper than
// kLuaTableCopyDepth levels is copied without the repeated or too deep part:
// such a value becomes an entry without value, so a script can never make
// the copy run forever or out of stack.
//
// A copy holds at most kLuaTableCopyBytes of native memory (entries, keys and
// texts): a store keeps settings and small records, and no page needs 8 MB of
// them under one key. A larger table is not copied at all.
#include <lua.hpp>

#include <cstdint>

#include "engine/script/lua_table_data.h"

constexpr int kLuaTableCopyDepth = 64;
constexpr uint64_t kLuaTableCopyBytes = uint64_t{8} << 20;

enum class LuaTableCopy { kDone, kNoMemory, kTooLarge };

// Copies the global of that name, or with a null name the value on top of
// the stack (which is then popped), into *made, a new copy the caller owns:
// empty for a value that is not a table. Text keys are kept; any other key
// makes an array position. Values: tables nested, texts copied, numbers,
// booleans; anything else an entry without value. A copy that runs out of
// memory (kNoMemory) or would pass kLuaTableCopyBytes (kTooLarge) is not
// made: *made stays null. The bytes of the copy are kept in its bytes.
// May raise the memory error, but only before it has made anything;
// fetching a global may run a metamethod of the globals table, which may
// raise any error.
LuaTableCopy LuaTableData_FromTable(lua_State* L, const char* name, LuaTableData** made);

// Pushes a new table built from the copy, or nil for a null or empty copy.
// Keyless entries take the positions 1, 2, 3 ... in chain order. A nested
// copy that several entries share is built once and shared the same way.
void LuaTableData_Push(lua_State* L, const LuaTableData* data);
