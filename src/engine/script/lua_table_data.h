#pragma once
// The value copy of a script table that a key/value store keeps under a key:
// a chain of entries in the order they were copied, each with a text key (or
// none for an array position) and a boolean, number, text or nested table.
// The script library copies tables in and out; a store only owns and frees
// them. Freeing walks the chains without recursion, so neither a long chain
// nor deep nesting can run out of stack.
//
// A table that several fields of the copied table share is copied once and
// held by every entry that names it (the copy is a graph without cycles, as
// the script's table was): each nested table counts the entries beyond the
// first that hold it, and goes with the last of them.
#include <cstddef>
#include <cstdint>

#include "platform/base/mem.h"

class LuaTableData;

class DateKeyValue {
public:
    enum : int32_t { kNone = 0, kBoolean = 1, kNumber = 2, kText = 3, kTable = 4 };

    DateKeyValue() = default;
    // Frees the entry's key and value, then the rest of the chain.
    ~DateKeyValue();
    DateKeyValue(const DateKeyValue&) = delete;
    DateKeyValue& operator=(const DateKeyValue&) = delete;

    static void* operator new(std::size_t size) noexcept { return Mem_Calloc(1, size); }
    static void operator delete(void* block) noexcept { Mem_Free(block); }

    union {
        int32_t boolean;
        double number;
        char* text;          // owned (Mem_Alloc)
        LuaTableData* table;  // owned, or shared with other entries (see sharers)
    } value = {};
    int32_t type = kNone;
    char* key = nullptr;  // owned (Mem_Alloc), or null for an array position
    DateKeyValue* next = nullptr;
};

class LuaTableData {
public:
    LuaTableData() = default;
    ~LuaTableData();
    LuaTableData(const LuaTableData&) = delete;
    LuaTableData& operator=(const LuaTableData&) = delete;

    static void* operator new(std::size_t size) noexcept { return Mem_Calloc(1, size); }
    static void operator delete(void* block) noexcept { Mem_Free(block); }

    DateKeyValue* first = nullptr;
    // Entries beyond the first that hold this table as their value.
    int64_t sharers = 0;
    // The native bytes of the whole copy, kept on the outermost table by the
    // copy that made it (0 when unknown).
    uint64_t bytes = 0;

    // One holder lets go of a nested table: the last one destroys it.
    static void Release(LuaTableData* table);
};
