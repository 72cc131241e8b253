#include <gtest/gtest.h>

#include <string>

#include "engine/script/kv_store.h"
#include "engine/script/lua_table_data.h"
#include "support/vfs_root.h"

namespace {

class KvStoreFile : public ::testing::Test {
protected:
    void TearDown() override { FreeRegisterStoreSet(); }
    testsupport::VfsRoot root;
};

}  // namespace

TEST_F(KvStoreFile, SaveWritesTextItemsAndLoadReadsThemBack) {
    root.write("userdata/other.txt", "");
    RegisterStore* s = RegisterStoreSet_Acquire("save", nullptr);
    RegisterStore_SetInteger(s, "count", 42);
    RegisterStore_SetNumber(s, "ratio", 0.5);
    RegisterStore_SetString(s, "name", "a<b & \"c\"");
    RegisterStore_SetString(s, "", "empty key");
    RegisterStore_SetString(s, "none", nullptr);
    RegisterStore_SetTable(s, "table", new LuaTableData());
    ASSERT_EQ(RegisterStore_Save(s, u"USERDATA:\\store.xml"), 1);
    std::string file = root.read("userdata/store.xml");
    // Nothing stands between elements (the writer ends the last line, and
    // may break long attribute lists between attributes).
    if (!file.empty() && file.back() == '\n') file.pop_back();
    EXPECT_EQ(file.find(">\n"), std::string::npos);
    EXPECT_EQ(file.find("\n<"), std::string::npos);
    for (char& c : file)
        if (c == '\n') c = ' ';
    EXPECT_EQ(file.find("<?xml version=\"1.0\" encoding=\"utf-8\"?><Root><List><Item "), 0u) << file;
    EXPECT_NE(file.find("name=\"count\" value=\"42\""), std::string::npos) << file;
    EXPECT_NE(file.find("name=\"ratio\" value=\"0.500000\""), std::string::npos) << file;
    EXPECT_NE(file.find("value=\"a&lt;b &amp; &quot;c&quot;\""), std::string::npos) << file;
    EXPECT_EQ(file.find("table"), std::string::npos);
    EXPECT_EQ(file.find("empty key"), std::string::npos);
    // Numbers were turned into texts on the way.
    EXPECT_STREQ(RegisterStore_GetString(s, "ratio"), "0.500000");

    RegisterStore* t = RegisterStoreSet_Acquire("load", nullptr);
    ASSERT_EQ(RegisterStore_Load(t, u"USERDATA:\\store.xml"), 1);
    EXPECT_EQ(RegisterStore_GetInteger(t, "count"), 42);
    EXPECT_EQ(RegisterStore_GetNumber(t, "ratio"), 0.5);
    EXPECT_STREQ(RegisterStore_GetString(t, "name"), "a<b & \"c\"");
    EXPECT_EQ(RegisterStore_GetString(t, "none"), nullptr);
    EXPECT_EQ(RegisterStore_GetTable(t, "table"), nullptr);
}

TEST_F(KvStoreFile, LoadNeedsRootListAndAnItem) {
    struct Case {
        const char* text;
        int result;
        const char* a;  // value of "a" afterwards
    } cases[] = {
        {"<Root><List><Item name=\"a\" value=\"1\"/><Item name=\"a\" value=\"2\"/></List></Root>", 1, "2"},
        {"<?xml version=\"1.0\"?>\n<Root>\n <List>\n  <Item name=\"a\" value=\"x\"/>\n </List>\n</Root>", 1, "x"},
        {"<Root><List><Item name=\"\" value=\"1\"/><Item value=\"1\"/></List></Root>", 1, "<none>"},
        {"<Root><List/></Root>", 0, "<none>"},
        {"<Root/>", 0, "<none>"},
        {"<Other><List><Item name=\"a\" value=\"1\"/></List></Other>", 0, "<none>"},
        {"<Root><List><Item name=\"a\" value=\"1\"/></List><List><Item name=\"b\"/></List></Root>", 1, "1"},
        {"not xml at all <", 0, "<none>"},
    };
    for (const Case& c : cases) {
        root.write("s.xml", c.text);
        RegisterStore* s = RegisterStoreSet_Acquire("case", nullptr);
        RegisterStore_Clear(s);
        EXPECT_EQ(RegisterStore_Load(s, u"ORBITA:\\s.xml"), c.result) << c.text;
        const char* a = RegisterStore_GetString(s, "a");
        EXPECT_EQ(std::string(a ? a : "<none>"), c.a) << c.text;
        EXPECT_EQ(RegisterStore_GetString(s, "b"), nullptr) << c.text;
    }
    RegisterStore* s = RegisterStoreSet_Acquire("case", nullptr);
    EXPECT_EQ(RegisterStore_Load(s, u"ORBITA:\\missing.xml"), 0);
}

TEST_F(KvStoreFile, AFailedSaveKeepsTheOldFile) {
    root.write("userdata/keep.xml", "old content");
    RegisterStore* s = RegisterStoreSet_Acquire("keep", nullptr);
    RegisterStore_SetInteger(s, "k", 1);
    // A folder where the temporary file would go makes the write fail.
    root.write("userdata/keep.xml~/blocker", "");
    EXPECT_EQ(RegisterStore_Save(s, u"USERDATA:\\keep.xml"), 0);
    EXPECT_EQ(root.read("userdata/keep.xml"), "old content");
    EXPECT_EQ(RegisterStore_Save(s, u"USERDATA:\\..\\..\\escape.xml"), 0);
}
