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

// Fills target (which must be empty) from the global of that name, or with a
// null name from the value on top of the stack (which is then popped). A
// value that is not a table leaves target empty. Text keys are kept; any
// other key makes an array position. Values: tables nested, texts copied,
// numbers, booleans; anything else an entry without value. Stops early when
// memory runs out (kNoMemory, what was copied stays) or the copy would pass
// kLuaTableCopyBytes (kTooLarge, target is left empty). The bytes of the
// copy are kept in target->bytes. Never raises an error itself; fetching a
// global may run a metamethod of the globals table, which may.
LuaTableCopy LuaTableData_FromTable(lua_State* L, const char* name, LuaTableData* target);

// Pushes a new table built from the copy, or nil for a null or empty copy.
// Keyless entries take the positions 1, 2, 3 ... in chain order. A nested
// copy that several entries share is built once and shared the same way.
void LuaTableData_Push(lua_State* L, const LuaTableData* data);
