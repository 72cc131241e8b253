#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "engine/script/kv_store.h"
#include "engine/script/lua_table_data.h"
#include "platform/base/mem.h"
#include "support/descriptor_limit.h"
#include "support/file_size_limit.h"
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
    {
        testsupport::FileSizeLimit full(8);  // the new file cannot be written whole
        EXPECT_EQ(RegisterStore_Save(s, u"USERDATA:\\keep.xml"), 0);
    }
    EXPECT_EQ(root.read("userdata/keep.xml"), "old content");
    EXPECT_EQ(root.list("userdata"), std::vector<std::string>{"keep.xml"});
    EXPECT_EQ(RegisterStore_Save(s, u"USERDATA:\\..\\..\\escape.xml"), 0);
}

// Whatever text a store accepts comes back from its file byte for byte:
// every byte value in values and keys, text in other encodings (GBK), and
// characters an XML text may not hold.
TEST_F(KvStoreFile, EveryByteAndForeignTextComesBackIdentical) {
    std::vector<std::pair<std::string, std::string>> items;
    for (int b = 1; b < 256; ++b) {
        const std::string byte(1, static_cast<char>(b));
        items.emplace_back("v" + std::to_string(b), "a" + byte + "z");
        items.emplace_back("k" + byte, "key byte " + std::to_string(b));
    }
    items.emplace_back("gbk", "\xC4\xE3\xBA\xC3\xA3\xAC\xCA\xC0\xBD\xE7");  // GBK text
    items.emplace_back("utf-8", "\xE4\xBD\xA0\xE5\xA5\xBD");
    items.emplace_back("mixed", "plain \xFF\xFE text\r\n\ttab");
    items.emplace_back("surrogate", "\xED\xA0\x80");
    items.emplace_back("nonchar", "\xEF\xBF\xBF");
    items.emplace_back("plain", "just text & <markup>");
    root.write("userdata/other.txt", "");
    RegisterStore* s = RegisterStoreSet_Acquire("bytes", nullptr);
    for (const auto& [key, value] : items)
        ASSERT_EQ(RegisterStore_SetString(s, key.c_str(), value.c_str()), 1);
    ASSERT_EQ(RegisterStore_Save(s, u"USERDATA:\\bytes.xml"), 1);
    // Texts XML can carry stay readable in the file.
    EXPECT_NE(root.read("userdata/bytes.xml").find("value=\"just text &amp; &lt;markup&gt;\""),
              std::string::npos);

    RegisterStore* back = RegisterStoreSet_Acquire("back", nullptr);
    ASSERT_EQ(RegisterStore_Load(back, u"USERDATA:\\bytes.xml"), 1);
    for (const auto& [key, value] : items) {
        const char* got = RegisterStore_GetString(back, key.c_str());
        ASSERT_NE(got, nullptr) << key;
        EXPECT_EQ(std::string(got), value) << key;
    }
}

// A file that is there but does not load stays where it is, as it is, and a
// save of the store as the failed load left it does not write over it; once
// the page has changed the store, the save is the page's to make.
TEST_F(KvStoreFile, AFileThatDoesNotLoadStaysAndIsNotSavedOver) {
    const std::string damaged = "<Root><List><Item name=\"a\" value=\"\x01\"/></List></Root>";
    root.write("userdata/s.xml", damaged);
    RegisterStore* s = RegisterStoreSet_Acquire("unloaded", nullptr);
    RegisterStore_SetString(s, "kept", "1");
    EXPECT_EQ(RegisterStore_Load(s, u"USERDATA:\\s.xml"), 0);
    EXPECT_STREQ(RegisterStore_GetString(s, "kept"), "1");
    EXPECT_EQ(RegisterStore_Save(s, u"USERDATA:\\.\\s.xml"), 0);
    EXPECT_EQ(root.list("userdata"), std::vector<std::string>{"s.xml"});
    EXPECT_EQ(root.read("userdata/s.xml"), damaged);
    // Another file takes the store as it is.
    EXPECT_EQ(RegisterStore_Save(s, u"USERDATA:\\t.xml"), 1);
    RegisterStore_SetString(s, "b", "2");
    EXPECT_EQ(RegisterStore_Save(s, u"USERDATA:\\s.xml"), 1);
    EXPECT_NE(root.read("userdata/s.xml").find("name=\"b\""), std::string::npos);
    // A file that loads but holds no item is no damage.
    root.write("userdata/e.xml", "<Root><List/></Root>");
    EXPECT_EQ(RegisterStore_Load(s, u"USERDATA:\\e.xml"), 0);
    EXPECT_EQ(RegisterStore_Save(s, u"USERDATA:\\e.xml"), 1);
}

// Whatever a save writes a load reads back, up to the store files' bound; a
// store whose file would pass it is not written (the old file stays), and a
// longer file is not read: the load answers 0 and leaves store and file.
TEST_F(KvStoreFile, FilesUpToTheBoundComeBackAndNoLongerOneIsWritten) {
    root.write("userdata/other.txt", "");
    const std::string mb(uint64_t{1} << 20, 'm');
    struct Case {
        const char* name;
        int values;   // of 1 MB each
        int saved;    // the save's answer
    } cases[] = {
        {"6 MB", 6, 1},
        {"15 MB", 15, 1},
        {"past the bound", 17, 0},
    };
    for (const Case& c : cases) {
        FreeRegisterStoreSet();
        root.write("userdata/s.xml", "old");
        RegisterStore* s = RegisterStoreSet_Acquire("out", nullptr);
        for (int i = 0; i < c.values; ++i)
            ASSERT_EQ(RegisterStore_SetString(s, ("v" + std::to_string(i)).c_str(), mb.c_str()), 1);
        EXPECT_EQ(RegisterStore_Save(s, u"USERDATA:\\s.xml"), c.saved) << c.name;
        if (!c.saved) {
            EXPECT_EQ(root.read("userdata/s.xml"), "old") << c.name;
            continue;
        }
        RegisterStore* back = RegisterStoreSet_Acquire("back", nullptr);
        ASSERT_EQ(RegisterStore_Load(back, u"USERDATA:\\s.xml"), 1) << c.name;
        for (int i = 0; i < c.values; ++i) {
            const char* got = RegisterStore_GetString(back, ("v" + std::to_string(i)).c_str());
            EXPECT_TRUE(got && got == mb) << c.name << " " << i;
        }
    }
    // A file one byte past the bound, whole and valid otherwise.
    const std::string head = "<Root><List><Item name=\"k\" value=\"", tail = "\"/></List></Root>";
    const std::string longer =
        head + std::string(kRegisterFileBytes + 1 - head.size() - tail.size(), 'x') + tail;
    root.write("userdata/long.xml", longer);
    RegisterStore* s = RegisterStoreSet_Acquire("long", nullptr);
    RegisterStore_SetString(s, "k", "mine");
    EXPECT_EQ(RegisterStore_Load(s, u"USERDATA:\\long.xml"), 0);
    EXPECT_STREQ(RegisterStore_GetString(s, "k"), "mine");
    EXPECT_EQ(RegisterStore_Save(s, u"USERDATA:\\long.xml"), 0);
    EXPECT_TRUE(root.read("userdata/long.xml") == longer);
}

// A save that cannot open the files it writes through (the process holds
// every descriptor it may) fails, and the old file stays whole: never an
// empty file in its place. Once descriptors are free again it saves.
TEST_F(KvStoreFile, ASaveWithoutDescriptorsFailsAndKeepsTheOldFile) {
    root.write("userdata/other.txt", "");
    RegisterStore* s = RegisterStoreSet_Acquire("fds", nullptr);
    RegisterStore_SetString(s, "k", "old");
    ASSERT_EQ(RegisterStore_Save(s, u"USERDATA:\\store.xml"), 1);
    const std::string old = root.read("userdata/store.xml");
    ASSERT_NE(old.find("value=\"old\""), std::string::npos) << old;
    RegisterStore_SetString(s, "k", "new");

    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
    rlimit lowered = before;
    lowered.rlim_cur = 256 < before.rlim_cur ? 256 : before.rlim_cur;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
    std::vector<int> held;
    for (;;) {
        const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd < 0) break;
        held.push_back(fd);
    }
    const int saved = RegisterStore_Save(s, u"USERDATA:\\store.xml");
    for (int fd : held) close(fd);
    setrlimit(RLIMIT_NOFILE, &before);

    EXPECT_EQ(saved, 0);
    EXPECT_EQ(root.read("userdata/store.xml"), old);
    EXPECT_EQ(RegisterStore_Save(s, u"USERDATA:\\store.xml"), 1);
    EXPECT_NE(root.read("userdata/store.xml").find("value=\"new\""), std::string::npos);
}

// A load that cannot open the file (the process holds every descriptor it
// may) has read nothing of it: the store stays as it was, and a save of the
// store as it is then does not write over the file, as for a file that does
// not load. Once descriptors are free again the file loads whole. Before,
// the refused open was taken for a missing file, and the save that followed
// replaced the file's values with the store's.
TEST_F(KvStoreFile, ALoadWithoutDescriptorsLeavesTheFileToLoadLater) {
    root.write("userdata/other.txt", "");
    RegisterStore* s = RegisterStoreSet_Acquire("fds-load", nullptr);
    RegisterStore_SetString(s, "a", "1");
    RegisterStore_SetString(s, "b", "2");
    ASSERT_EQ(RegisterStore_Save(s, u"USERDATA:\\kept.xml"), 1);
    const std::string file = root.read("userdata/kept.xml");
    RegisterStore* fresh = RegisterStoreSet_Acquire("fds-fresh", nullptr);
    RegisterStore_SetString(fresh, "c", "3");
    // A missing file first, while descriptors are free: the sanitizers check
    // the package layer's file object (which a miss makes) the first time
    // they meet it, and that check needs a descriptor of its own.
    EXPECT_EQ(RegisterStore_Load(fresh, u"USERDATA:\\missing.xml"), 0);
    int loaded = -1;
    {
        testsupport::DescriptorLimit limit(256);
        ASSERT_TRUE(limit.ok());
        testsupport::DescriptorsTaken taken;
        ASSERT_GT(taken.count(), 0);
        loaded = RegisterStore_Load(fresh, u"USERDATA:\\kept.xml");
    }
    EXPECT_EQ(loaded, 0);
    EXPECT_EQ(RegisterStore_GetString(fresh, "a"), nullptr);
    EXPECT_STREQ(RegisterStore_GetString(fresh, "c"), "3");
    EXPECT_EQ(RegisterStore_Save(fresh, u"USERDATA:\\kept.xml"), 0);
    EXPECT_EQ(root.read("userdata/kept.xml"), file);
    EXPECT_EQ(RegisterStore_Load(fresh, u"USERDATA:\\kept.xml"), 1);
    EXPECT_STREQ(RegisterStore_GetString(fresh, "a"), "1");
    EXPECT_STREQ(RegisterStore_GetString(fresh, "b"), "2");
    EXPECT_STREQ(RegisterStore_GetString(fresh, "c"), "3");
}

// A number is saved in its text form: one whose text finds no memory fails
// the save (the old file stays), rather than being written without its value.
TEST_F(KvStoreFile, ANumberWhoseTextCannotBeMadeFailsTheSave) {
    root.write("userdata/other.txt", "");
    RegisterStore* s = RegisterStoreSet_Acquire("numbers", nullptr);
    RegisterStore_SetString(s, "t", "old");
    ASSERT_EQ(RegisterStore_Save(s, u"USERDATA:\\store.xml"), 1);
    const std::string old = root.read("userdata/store.xml");
    RegisterStore_SetInteger(s, "n", 7);
    // Only small blocks are refused: the number's text is one of them, the
    // document's text and its buffers are not.
    MemChargeHooks refuseSmall{
        [](uint64_t, uint64_t bytes) { return bytes > Mem_ChargedBytes(16); },
        [](uint64_t, uint64_t) {}};
    Mem_SetChargeHooks(refuseSmall);
    const uint64_t outer = Mem_SwapPayer(1);
    const int saved = RegisterStore_Save(s, u"USERDATA:\\store.xml");
    Mem_SwapPayer(outer);
    Mem_SetChargeHooks(MemChargeHooks{});
    EXPECT_EQ(saved, 0);
    EXPECT_EQ(root.read("userdata/store.xml"), old);
    EXPECT_EQ(RegisterStore_Save(s, u"USERDATA:\\store.xml"), 1);
    EXPECT_NE(root.read("userdata/store.xml").find("name=\"n\" value=\"7\""), std::string::npos)
        << root.read("userdata/store.xml");
}
