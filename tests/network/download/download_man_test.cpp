// The download task manager without the network: which tasks it takes, the
// list files it writes and reads back (states, sizes, ids, "~" files), and
// the "Download" component's methods.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "network/download/download_component.h"
#include "network/download/download_man.h"
#include "platform/base/mem.h"
#include "platform/component/component.h"
#include "platform/files/vfs.h"
#include "support/descriptor_limit.h"
#include "support/vfs_root.h"

namespace {
using testsupport::Narrow;
using testsupport::Wide;

class DownloadManTest : public ::testing::Test {
protected:
    void SetUp() override {
        Component_Init();
        ASSERT_EQ(RegisterDownloadComponent(), 1);
    }
    void TearDown() override {
        Component_Shutdown();
        CDownloadMan::Destroy();
    }
    // The real path of a virtual one.
    std::string Real(const std::u16string& path) {
        WChar real[kVfsPathUnits];
        return Vfs_ResolvePath(path.c_str(), real, kVfsPathUnits) ? Narrow(real) : "";
    }
    void Write(const std::u16string& path, const std::string& bytes) {
        std::string real = Real(path);
        ASSERT_FALSE(real.empty());
        root.write(real.substr(root.path().size() + 1), bytes);
    }
    std::string Read(const std::u16string& path) {
        std::string real = Real(path);
        return root.exists(real.substr(root.path().size() + 1))
                   ? root.read(real.substr(root.path().size() + 1))
                   : "";
    }
    // Makes a new manager that loads the lists written so far.
    CDownloadMan* Reload() {
        CDownloadMan::Destroy();
        return CDownloadMan::GetInstance();
    }
    int64_t Append(CDownloadMan* m, const char* url, const std::u16string& local,
                   const std::u16string& title = u"t") {
        return m->Append(url, "", "", local.c_str(), title.c_str(), 0, "", 0);
    }

    testsupport::VfsRoot root;
};

TEST_F(DownloadManTest, AppendTakesWebAddressesAndTargetsInsideTheRoot) {
    CDownloadMan* m = CDownloadMan::GetInstance();
    ASSERT_NE(m, nullptr);
    struct Case {
        const char* url;
        std::u16string local;
        bool taken;
    } cases[] = {
        {"http://h/a", u"DOWNLOAD:\\a.bin", true},
        {"HTTPS://h/b", u"DOWNLOAD:\\b.bin", true},
        {"ftp://x/y", u"DOWNLOAD:\\c.bin", false},
        {"http://h/d", u"", false},
        {"http://h/e", u"DOWNLOAD:\\..\\..\\e.bin", false},
        {"http://h/f", u"/etc/f.bin", false},
        // The path fits, its ".ves" companion would not: refused, never cut.
        {"http://h/g", u"DOWNLOAD:\\" + std::u16string(240, u'g'), false},
    };
    for (const Case& c : cases) {
        int64_t id = Append(m, c.url, c.local);
        EXPECT_EQ(id > 0, c.taken) << c.url;
    }
    EXPECT_EQ(m->Count(false), 2);
}

TEST_F(DownloadManTest, SameTargetAndTitleIsOneTaskAndRestartsAFailedOne) {
    CDownloadMan* m = CDownloadMan::GetInstance();
    int64_t id = Append(m, "http://h/a", u"DOWNLOAD:\\a.bin");
    ASSERT_GT(id, 0);
    EXPECT_EQ(Append(m, "http://h/other", u"DOWNLOAD:\\a.bin"), -1);
    EXPECT_GT(Append(m, "http://h/a", u"DOWNLOAD:\\a.bin", u"another title"), id);
    m->Find(id, false)->m_state = kDownloadFailed;
    EXPECT_EQ(Append(m, "http://h/a", u"DOWNLOAD:\\a.bin"), -1);
    EXPECT_EQ(m->Find(id, false)->m_state, kDownloadWaiting);
    // System tasks compare the address too.
    EXPECT_GT(m->SystemAppend("http://h/s", u"DOWNLOAD:\\s.bin", u"t", 0), 0);
    EXPECT_EQ(m->SystemAppend("http://h/s", u"DOWNLOAD:\\s.bin", u"t", 0), -1);
    EXPECT_GT(m->SystemAppend("http://h/s2", u"DOWNLOAD:\\s.bin", u"t", 0), 0);
}

TEST_F(DownloadManTest, LoadedStatesSizesAndIds) {
    // Ids above any the counter gave out so far, whichever tests ran before.
    const int64_t base = Download_TakeId(-1) + 100;
    auto id = [&](int64_t n) { return std::to_string(base + n); };
    // A list as an older version wrote it: 32-bit numbers, a 3 GiB total as
    // a negative "%d", states that were running.
    Write(u"MODULE:\\downloadtask.xml",
          "<?xml version=\"1.0\"?><Root><List>"
          "<Task id=\"" +
              id(7) +
              "\" status=\"0\" max-size=\"100\" remote=\"http://h/0\" "
              "local=\"DOWNLOAD:\\0\" title=\"a\"/>"
              "<Task id=\"" +
              id(3) +
              "\" status=\"2\" max-size=\"-1073741824\" remote=\"http://h/2\" "
              "local=\"DOWNLOAD:\\2\" title=\"b\"/>"
              "<Task id=\"" +
              id(40) +
              "\" status=\"4\" remote=\"http://h/4\" local=\"DOWNLOAD:\\4\"/>"
              "<Task status=\"5\" remote=\"http://h/5\" local=\"DOWNLOAD:\\5\"/>"
              "<Task id=\"" +
              id(9) +
              "\" status=\"9\" remote=\"http://h/9\" local=\"DOWNLOAD:\\9\"/>"
              "<Task id=\"" +
              id(11) +
              "\" status=\"3\" remote=\"http://h/x\" "
              "local=\"DOWNLOAD:\\..\\..\\x\"/>"
              "<Task/>"
              "</List></Root>");
    Write(u"DOWNLOAD:\\2~", std::string(1234, 'x'));
    CDownloadMan* m = Reload();
    ASSERT_EQ(m->Count(false), 6);  // the task leaving the root is dropped
    struct Row {
        int64_t id;
        int32_t state;
        int64_t total;
        int64_t done;
        int64_t resumed;
    } rows[] = {
        {7, 3, 100, 0, 0}, {3, 3, 3221225472ll, 1234, 1},
        {40, 4, 0, 0, 0},  {41, 5, 0, 0, 0},
        {9, 3, 0, 0, 0},   {42, 3, 0, 0, 0},
    };
    for (int i = 0; i < 6; ++i) {
        CDownload* task = m->GetAt(i, false);
        EXPECT_EQ(task->m_id, base + rows[i].id) << i;
        EXPECT_EQ(task->m_state, rows[i].state) << i;
        EXPECT_EQ(task->m_total, rows[i].total) << i;
        EXPECT_EQ(task->m_done, rows[i].done) << i;
        EXPECT_EQ(task->m_resumedRange, rows[i].resumed) << i;
    }
    EXPECT_EQ(Append(m, "http://h/new", u"DOWNLOAD:\\new"), base + 43);
}

// An entry read without an id never takes the id of an entry further down
// (in its list or in the other one).
TEST_F(DownloadManTest, EntriesWithoutIdsTakeIdsNobodyHas) {
    int64_t next = Download_TakeId(-1) + 1;
    std::string later = std::to_string(next);
    Write(u"MODULE:\\downloadtask.xml",
          "<?xml version=\"1.0\"?><Root><List>"
          "<Task status=\"3\" remote=\"http://h/a\" local=\"DOWNLOAD:\\a\" title=\"a\"/>"
          "<Task id=\"" +
              later +
              "\" status=\"3\" remote=\"http://h/b\" local=\"DOWNLOAD:\\b\" title=\"b\"/>"
              "</List></Root>");
    Write(u"MODULE:\\sysdownloadtask.xml",
          "<?xml version=\"1.0\"?><Root><List>"
          "<Task id=\"" +
              std::to_string(next + 1) +
              "\" status=\"3\" remote=\"http://h/c\" local=\"DOWNLOAD:\\c\" title=\"c\"/>"
              "</List></Root>");
    CDownloadMan* m = Reload();
    ASSERT_EQ(m->Count(false), 2);
    ASSERT_EQ(m->Count(true), 1);
    int64_t a = m->GetAt(0, false)->m_id;
    EXPECT_EQ(m->GetAt(1, false)->m_id, next);
    EXPECT_EQ(m->GetAt(0, true)->m_id, next + 1);
    EXPECT_NE(a, next);
    EXPECT_NE(a, next + 1);
    EXPECT_GT(a, 0);
}

// Killed after the finished file took the target's name but before the
// list was saved: the target of the recorded size is recognised as the
// finished download; one of another size is not.
TEST_F(DownloadManTest, ATargetOfTheRecordedSizeIsAFinishedTask) {
    Write(u"MODULE:\\downloadtask.xml",
          "<?xml version=\"1.0\"?><Root><List>"
          "<Task id=\"1\" status=\"2\" max-size=\"5000\" remote=\"http://h/a\" "
          "local=\"DOWNLOAD:\\done.bin\" title=\"a\"/>"
          "<Task id=\"2\" status=\"2\" max-size=\"5000\" remote=\"http://h/b\" "
          "local=\"DOWNLOAD:\\other.bin\" title=\"b\"/>"
          "</List></Root>");
    Write(u"DOWNLOAD:\\done.bin", std::string(5000, 'd'));
    Write(u"DOWNLOAD:\\other.bin", std::string(4999, 'o'));
    CDownloadMan* m = Reload();
    ASSERT_EQ(m->Count(false), 2);
    CDownload* done = m->GetAt(0, false);
    EXPECT_EQ(done->m_state, kDownloadFinished);
    EXPECT_EQ(done->m_done, 5000);
    EXPECT_EQ(done->m_total, 5000);
    CDownload* other = m->GetAt(1, false);
    EXPECT_EQ(other->m_state, kDownloadStopped);
    EXPECT_EQ(other->m_done, 0);
    EXPECT_EQ(Read(u"DOWNLOAD:\\done.bin"), std::string(5000, 'd'));
}

TEST_F(DownloadManTest, ListsRoundTripWith64BitNumbers) {
    CDownloadMan* m = CDownloadMan::GetInstance();
    int64_t id = m->Append("http://h/a?x=1&y=<2>", "base \"q\"", "Parse", u"DOWNLOAD:\\\u6587.bin",
                           u"\u6807\u9898", 5000000000ll, "Build", 0);
    int64_t sid = m->SystemAppend("http://h/s", u"DOWNLOAD:\\s.bin", u"s", 1234);
    m->Find(id, false)->m_total = 5000000001ll;
    m->Find(sid, true)->m_total = 3000000000ll;
    ASSERT_EQ(m->SaveUserTasks(), 1);
    ASSERT_EQ(m->SaveSystemTasks(), 1);
    m = Reload();
    CDownload* task = m->Find(id, false);
    ASSERT_NE(task, nullptr);
    EXPECT_STREQ(task->m_remote, "http://h/a?x=1&y=<2>");
    EXPECT_STREQ(task->m_base, "base \"q\"");
    EXPECT_STREQ(task->m_parse, "Parse");
    EXPECT_STREQ(task->m_buildFun, "Build");
    EXPECT_EQ(std::u16string(task->m_local), u"DOWNLOAD:\\\u6587.bin");
    EXPECT_EQ(std::u16string(task->m_title), u"\u6807\u9898");
    EXPECT_EQ(task->m_total, 5000000001ll);
    EXPECT_EQ(task->m_sizeLimit, 5000000000ll);
    EXPECT_EQ(task->m_state, kDownloadStopped);
    CDownload* system = m->Find(sid, true);
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->m_total, 3000000000ll);
    EXPECT_EQ(system->m_timeOut, 1234);
    EXPECT_EQ(system->m_kind, kCmdSystemDownload);
}

TEST_F(DownloadManTest, PauseResumeAndTheNextTask) {
    CDownloadMan* m = CDownloadMan::GetInstance();
    int64_t a = Append(m, "http://h/a", u"DOWNLOAD:\\a");
    int64_t b = Append(m, "http://h/b", u"DOWNLOAD:\\b");
    EXPECT_EQ(m->NextTask(false)->m_id, a);
    EXPECT_EQ(m->Pause(a, false), 1);
    EXPECT_EQ(m->Pause(999, false), 0);
    EXPECT_EQ(m->NextTask(false)->m_id, b);
    m->Pause(b, false);
    EXPECT_EQ(m->NextTask(false), nullptr);
    // Resuming b names it the next task, ahead of a.
    EXPECT_EQ(m->Resume(b, false), 1);
    EXPECT_EQ(m->Resume(a, false), 1);
    EXPECT_EQ(m->NextTask(false)->m_id, b);
    m->Find(a, false)->m_state = kDownloadFinished;
    EXPECT_EQ(m->Pause(a, false), 1);
    EXPECT_EQ(m->Find(a, false)->m_state, kDownloadFinished);
    EXPECT_EQ(m->Resume(a, false), 1);
    EXPECT_EQ(m->Find(a, false)->m_state, kDownloadFinished);
    // Remove keeps the task alive (a request may still own it), out of the list.
    EXPECT_EQ(m->Remove(b, false), 1);
    EXPECT_EQ(m->Remove(12345, false), 1);
    EXPECT_EQ(m->Find(b, false), nullptr);
    EXPECT_EQ(m->Count(false), 1);
}

class DownloadComponentTest : public DownloadManTest {
protected:
    void SetUp() override {
        DownloadManTest::SetUp();
        ASSERT_EQ(Component_CreateObject(u"Download", nullptr, &instance), 1);
    }
    _tagVARIANT Call(const char16_t* name, std::vector<_tagVARIANT>* args) {
        int64_t id = -1;
        _tagVARIANT result;
        Variant_Clear(&result);
        EXPECT_EQ(Component_GetIDsOfNames(instance, name, 1, &id), 1);
        _tagDISPPARAMS params{static_cast<int64_t>(args->size()), args->data()};
        Component_Invoke(instance, id, &params, &result);
        return result;
    }
    CToy* instance = nullptr;
};

TEST_F(DownloadComponentTest, AppendGetItemAndCounts) {
    std::vector<_tagVARIANT> args(4);
    Variant_SetUtf8(&args[0], "http://h/a");
    Variant_SetWStr(&args[1], u"DOWNLOAD:\\a");
    Variant_SetWStr(&args[2], u"A");
    Variant_SetUtf8(&args[3], "");
    EXPECT_EQ(Call(u"Append", &args).type, kVarEmpty);  // too few: no result
    args.resize(8);
    Variant_SetUtf8(&args[4], "");
    Variant_SetInt(&args[5], 100);
    Variant_SetUtf8(&args[6], "");
    Variant_SetInt(&args[7], 5000);  // an int is not a time-out
    _tagVARIANT id = Call(u"Append", &args);
    ASSERT_EQ(id.type, kVarLong);
    EXPECT_EQ(CDownloadMan::GetInstance()->Find(id.llVal, false)->m_timeOut, 0);
    EXPECT_EQ(CDownloadMan::GetInstance()->Find(id.llVal, false)->m_sizeLimit, 100);

    std::vector<_tagVARIANT> none;
    EXPECT_EQ(Call(u"Count", &none).llVal, 1);
    EXPECT_EQ(Call(u"SystemCount", &none).llVal, 0);
    std::vector<_tagVARIANT> item(8);
    Variant_SetLong(&item[0], 1);  // index = count
    EXPECT_EQ(Call(u"GetItem", &item).llVal, 0);
    Variant_SetLong(&item[0], 0);
    EXPECT_EQ(Call(u"GetItem", &item).llVal, 1);
    EXPECT_EQ(item[1].llVal, id.llVal);
    ASSERT_EQ(item[2].type, kVarUtf8Owned);
    EXPECT_STREQ(item[2].szVal, "http://h/a");
    Mem_Free(item[2].szVal);
    EXPECT_EQ(std::u16string(item[3].wszVal), u"DOWNLOAD:\\a");
    EXPECT_EQ(std::u16string(item[4].wszVal), u"A");
    EXPECT_EQ(item[7].llVal, kDownloadWaiting);
}

// The component made while the process holds every descriptor it may: the
// manager cannot open its lists, which says nothing of them, so no manager
// is made from them, an "Append" then answers -1 and the files stay as they
// are. The instance's next call, once descriptors are free, makes the
// manager: it reads both lists, and a new task joins the recorded ones.
// Before, a refused open was read as an empty list, and the next save (the
// new task's, or the manager's end) wrote the list over: every recorded
// task was lost.
TEST_F(DownloadComponentTest, AListThatCannotBeOpenedForWantOfDescriptorsIsNotWrittenOver) {
    std::vector<_tagVARIANT> args(5);
    Variant_SetUtf8(&args[0], "http://h/new");
    Variant_SetWStr(&args[1], u"DOWNLOAD:\\new");
    Variant_SetWStr(&args[2], u"N");
    Variant_SetUtf8(&args[3], "");
    Variant_SetUtf8(&args[4], "");
    // A task added and removed while descriptors are free: the sanitizers
    // check each kind of object the first time they meet it, and that check
    // needs a descriptor of its own.
    std::vector<_tagVARIANT> id(1);
    Variant_SetLong(&id[0], Call(u"Append", &args).llVal);
    ASSERT_GT(id[0].llVal, 0);
    EXPECT_EQ(Call(u"Remove", &id).llVal, 1);
    ASSERT_EQ(Component_ReleaseObject(instance), 1);
    ASSERT_EQ(CDownloadMan::PeekInstance(), nullptr);
    Write(u"MODULE:\\downloadtask.xml",
          "<?xml version=\"1.0\"?><Root><List><Task status=\"3\" max-size=\"100\" "
          "remote=\"http://h/kept\" local=\"DOWNLOAD:\\kept\" title=\"k\"/></List></Root>");
    Write(u"MODULE:\\sysdownloadtask.xml",
          "<?xml version=\"1.0\"?><Root><List><Task status=\"3\" remote=\"http://h/sys\" "
          "local=\"DOWNLOAD:\\sys\" title=\"s\"/></List></Root>");
    _tagVARIANT refused;
    Variant_Clear(&refused);
    {
        testsupport::DescriptorLimit limit(256);
        ASSERT_TRUE(limit.ok());
        testsupport::DescriptorsTaken taken;
        ASSERT_GT(taken.count(), 0);
        ASSERT_EQ(Component_CreateObject(u"Download", nullptr, &instance), 1);
        Variant_SetUtf8(&args[0], "http://h/refused");
        Variant_SetWStr(&args[1], u"DOWNLOAD:\\refused");
        refused = Call(u"Append", &args);
    }
    EXPECT_EQ(refused.type, kVarLong);
    EXPECT_EQ(refused.llVal, -1);
    EXPECT_EQ(CDownloadMan::PeekInstance(), nullptr);
    std::vector<_tagVARIANT> none;
    EXPECT_EQ(Call(u"Count", &none).llVal, 1);
    EXPECT_EQ(Call(u"SystemCount", &none).llVal, 1);
    Variant_SetUtf8(&args[0], "http://h/new");
    Variant_SetWStr(&args[1], u"DOWNLOAD:\\new");
    EXPECT_GT(Call(u"Append", &args).llVal, 0);
    const std::string user = Read(u"MODULE:\\downloadtask.xml");
    EXPECT_NE(user.find("http://h/kept"), std::string::npos) << user;
    EXPECT_NE(user.find("http://h/new"), std::string::npos) << user;
    CDownloadMan::Destroy();
    EXPECT_NE(Read(u"MODULE:\\sysdownloadtask.xml").find("http://h/sys"), std::string::npos);
    EXPECT_EQ(Reload()->Count(false), 2);
}

TEST_F(DownloadComponentTest, LoadAppDownloadManChangesNothingOnceMade) {
    std::vector<_tagVARIANT> args(1);
    Variant_SetWStr(&args[0], u"MODULE:\\other.xml");
    Call(u"LoadAPPDownloadMan", &args);
    CDownloadMan* m = CDownloadMan::GetInstance();
    Append(m, "http://h/a", u"DOWNLOAD:\\a");
    EXPECT_NE(Read(u"MODULE:\\downloadtask.xml").find("http://h/a"), std::string::npos);
    EXPECT_EQ(Read(u"MODULE:\\other.xml"), "");
}
}  // namespace
