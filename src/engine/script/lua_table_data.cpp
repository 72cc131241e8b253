#include "engine/script/lua_table_data.h"

namespace {

// Frees a chain of entries and everything they hold. Nested chains are
// spliced in front of the rest instead of being freed by a nested call.
void FreeChain(DateKeyValue* entry) {
    while (entry) {
        DateKeyValue* rest = entry->next;
        entry->next = nullptr;
        if (entry->type == DateKeyValue::kTable && entry->value.table &&
            entry->value.table->sharers > 0) {
            --entry->value.table->sharers;  // another entry still holds it
        } else if (entry->type == DateKeyValue::kTable && entry->value.table) {
            LuaTableData* nested = entry->value.table;
            DateKeyValue* inner = nested->first;
            nested->first = nullptr;
            delete nested;
            if (inner) {
                DateKeyValue* tail = inner;
                while (tail->next) tail = tail->next;
                tail->next = rest;
                rest = inner;
            }
        } else if (entry->type == DateKeyValue::kText) {
            Mem_Free(entry->value.text);
        }
        entry->type = DateKeyValue::kNone;
        entry->value.text = nullptr;
        Mem_Free(entry->key);
        entry->key = nullptr;
        delete entry;  // holds nothing any more
        entry = rest;
    }
}

}  // namespace

DateKeyValue::~DateKeyValue() {
    DateKeyValue* rest = next;
    next = nullptr;
    if (type == kText) Mem_Free(value.text);
    if (type == kTable) LuaTableData::Release(value.table);  // chains walked, not recursed
    type = kNone;
    Mem_Free(key);
    key = nullptr;
    FreeChain(rest);
}

void LuaTableData::Release(LuaTableData* table) {
    if (!table) return;
    if (table->sharers > 0)
        --table->sharers;
    else
        delete table;
}

LuaTableData::~LuaTableData() {
    FreeChain(first);
    first = nullptr;
}
