#include <gtest/gtest.h>

#include <string>

#include "engine/script/kv_store.h"
#include "engine/script/lua_table_data.h"
#include "platform/containers/hash_table.h"
#include "platform/text/str.h"
#include "support/current_app.h"

namespace {

class KvStore : public ::testing::Test {
protected:
    void TearDown() override { FreeRegisterStoreSet(); }
};

// A table copy {key = text} with one entry.
LuaTableData* OneEntryTable(const char* key, const char* text) {
    auto* table = new LuaTableData();
    table->first = new DateKeyValue();
    table->first->key = Str_Dup(key);
    table->first->type = DateKeyValue::kText;
    table->first->value.text = Str_Dup(text);
    return table;
}

std::string Text(const char* text) { return text ? text : "<null>"; }

}  // namespace

TEST_F(KvStore, ValuesConvertBetweenKinds) {
    RegisterStore* s = RegisterStoreSet_Acquire("conv", nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(RegisterStore_SetNumber(s, "n", 2.5), 2.5);
    EXPECT_EQ(RegisterStore_GetInteger(s, "n"), 2);
    RegisterStore_SetNumber(s, "neg", -2.5);
    EXPECT_EQ(RegisterStore_GetInteger(s, "neg"), -2);
    EXPECT_EQ(RegisterStore_SetInteger(s, "i", 7), 7);
    EXPECT_EQ(RegisterStore_GetNumber(s, "i"), 7.0);
    RegisterStore_SetString(s, "t", "-12");
    EXPECT_EQ(RegisterStore_GetInteger(s, "t"), -12);
    EXPECT_EQ(RegisterStore_GetNumber(s, "t"), -12.0);
    RegisterStore_SetString(s, "words", "abc");
    EXPECT_EQ(RegisterStore_GetInteger(s, "words"), 0);
    EXPECT_EQ(RegisterStore_GetNumber(s, "words"), 0.0);
    // Reading a number as text keeps it as text from then on.
    RegisterStore_SetNumber(s, "f", 1.5);
    EXPECT_EQ(Text(RegisterStore_GetString(s, "f")), "1.500000");
    EXPECT_EQ(RegisterStore_GetNumber(s, "f"), 1.5);
    RegisterStore_SetInteger(s, "big", int64_t{1} << 40);
    EXPECT_EQ(Text(RegisterStore_GetString(s, "big")), "1099511627776");
    RegisterStore_SetNumber(s, "huge", 1e300);
    EXPECT_EQ(std::string(RegisterStore_GetString(s, "huge")).size(), 308u);  // 301 digits + ".000000"
    // Missing keys and null keys.
    EXPECT_EQ(RegisterStore_GetNumber(s, "missing"), 0.0);
    EXPECT_EQ(RegisterStore_GetInteger(s, "missing"), 0);
    EXPECT_EQ(RegisterStore_GetString(s, "missing"), nullptr);
    EXPECT_EQ(RegisterStore_SetNumber(s, nullptr, 3), 0.0);
    EXPECT_EQ(RegisterStore_Remove(s, nullptr), 0);
    EXPECT_EQ(RegisterStore_Remove(s, "missing"), 1);
    EXPECT_EQ(RegisterStore_Remove(s, "n"), 1);
    EXPECT_EQ(RegisterStore_GetNumber(s, "n"), 0.0);
    EXPECT_EQ(RegisterStore_Clear(s), 1);
    EXPECT_EQ(RegisterStore_GetInteger(s, "i"), 0);
}

TEST_F(KvStore, TablesBelongToTheStore) {
    RegisterStore* s = RegisterStoreSet_Acquire("tables", nullptr);
    LuaTableData* first = OneEntryTable("a", "1");
    EXPECT_EQ(RegisterStore_SetTable(s, "t", first), nullptr);
    EXPECT_EQ(RegisterStore_GetTable(s, "t"), first);
    EXPECT_EQ(RegisterStore_GetString(s, "t"), nullptr);  // stays a table
    EXPECT_EQ(RegisterStore_GetTable(s, "t"), first);
    // Replacing hands the old table back to the caller.
    LuaTableData* replaced = RegisterStore_SetTable(s, "t", OneEntryTable("b", "2"));
    EXPECT_EQ(replaced, first);
    delete replaced;
    // Replacing a table by a number frees the table (the sanitizer sees leaks).
    RegisterStore_SetNumber(s, "t", 4);
    EXPECT_EQ(RegisterStore_GetTable(s, "t"), nullptr);
    RegisterStore_SetTable(s, "kept", OneEntryTable("c", "3"));
    // A null key takes nothing.
    LuaTableData* refused = OneEntryTable("d", "4");
    EXPECT_EQ(RegisterStore_SetTable(s, nullptr, refused), refused);
    delete refused;
}

TEST_F(KvStore, DeepAndLongTableCopiesAreFreedWithoutRecursion) {
    // 200,000 levels of nesting and a chain of 200,000 entries.
    auto* deep = new LuaTableData();
    LuaTableData* level = deep;
    for (int i = 0; i < 200000; ++i) {
        level->first = new DateKeyValue();
        level->first->type = DateKeyValue::kTable;
        level->first->value.table = new LuaTableData();
        level = level->first->value.table;
    }
    delete deep;
    auto* longTable = new LuaTableData();
    DateKeyValue** end = &longTable->first;
    for (int i = 0; i < 200000; ++i) {
        *end = new DateKeyValue();
        (*end)->type = DateKeyValue::kNumber;
        (*end)->value.number = i;
        end = &(*end)->next;
    }
    delete longTable;
}

TEST_F(KvStore, HoldersKeepAStoreAlive) {
    int existed = -1;
    RegisterStore* a = RegisterStoreSet_Acquire("shared", &existed);
    EXPECT_EQ(existed, 0);
    RegisterStore_SetInteger(a, "k", 1);
    RegisterStore* b = RegisterStoreSet_Acquire("shared", &existed);
    EXPECT_EQ(existed, 1);
    EXPECT_EQ(a, b);
    RegisterStoreSet_Release("shared");
    EXPECT_EQ(GetRegisterStoreSet()->Lookup("shared"), a);
    EXPECT_EQ(RegisterStore_GetInteger(a, "k"), 1);
    RegisterStoreSet_Release("shared");
    EXPECT_EQ(GetRegisterStoreSet()->Lookup("shared"), nullptr);
    // A new store of the same name starts empty.
    RegisterStore* c = RegisterStoreSet_Acquire("shared", &existed);
    EXPECT_EQ(existed, 0);
    EXPECT_EQ(RegisterStore_GetInteger(c, "k"), 0);
    // Null names the empty name; releasing an unknown name does nothing.
    EXPECT_EQ(RegisterStoreSet_Acquire(nullptr, nullptr), RegisterStoreSet_Acquire("", nullptr));
    RegisterStoreSet_Release("never made");
}

TEST_F(KvStore, TraceTurnsNumbersIntoTexts) {
    RegisterStore* a = RegisterStoreSet_Acquire("a", nullptr);
    RegisterStore* b = RegisterStoreSet_Acquire("b", nullptr);
    RegisterStore_SetNumber(a, "n", 0.25);
    RegisterStore_SetInteger(b, "i", -3);
    RegisterStore_SetTable(b, "t", OneEntryTable("x", "y"));
    RegisterStoreSet_Trace(GetRegisterStoreSet());
    auto* values = static_cast<RegisterValue*>(a->m_values->Lookup("n"));
    ASSERT_NE(values, nullptr);
    EXPECT_EQ(values->type, RegisterValue::kText);
    EXPECT_STREQ(values->value.text, "0.250000");
    EXPECT_EQ(static_cast<RegisterValue*>(b->m_values->Lookup("i"))->type, RegisterValue::kText);
    EXPECT_EQ(static_cast<RegisterValue*>(b->m_values->Lookup("t"))->type, RegisterValue::kTable);
}

// Each application has its own share of the stores, whatever store a value
// is in: one that holds all it may leaves another all of its own, and a key
// counts to the application that set it last.
TEST_F(KvStore, EachApplicationHoldsItsOwnShare) {
    const std::string big(kRegisterValueBytes - 1, 'x');
    RegisterStore* s = RegisterStoreSet_Acquire("shared", nullptr);
    auto fill = [&](const char* prefix) {
        int n = 0;
        while (RegisterStore_SetString(s, (prefix + std::to_string(n)).c_str(), big.c_str())) ++n;
        return n;
    };
    {
        testsupport::CurrentApp alpha("alpha");
        EXPECT_EQ(fill("a"), 7);  // eight values and their keys pass 64 MB
    }
    {
        testsupport::CurrentApp beta("beta");
        EXPECT_EQ(RegisterStoreSet_ApplicationBytes(), 0u);
        EXPECT_EQ(RegisterStore_SetString(s, "a0", "beta's now"), 1);
        EXPECT_EQ(fill("b"), 7);
    }
    // The key beta took made room for one more of alpha's.
    testsupport::CurrentApp alpha("alpha");
    EXPECT_EQ(fill("c"), 1);
    RegisterStore_Clear(s);
    EXPECT_EQ(RegisterStoreSet_ApplicationBytes(), 0u);
    EXPECT_EQ(RegisterStoreSet_Bytes(), 0u);
}
