// The upload task manager without the network: the missing-range
// operations, which tasks it takes, the journal of finished uploads, the
// list file it writes after every change and reads back (multipart tasks
// included), and the "Upload" component's methods.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "network/upload/upload_component.h"
#include "network/upload/upload_journal.h"
#include "network/upload/upload_man.h"
#include "platform/component/component.h"
#include "platform/files/vfs.h"
#include "support/descriptor_limit.h"
#include "support/vfs_root.h"

namespace {
using testsupport::Narrow;
using testsupport::Wide;

// Each test gets a fresh component registry with Upload registered and a fresh temporary VFS root;
// TearDown destroys the manager singleton so the next test's GetInstance reads its own list.
class UploadManTest : public ::testing::Test {
protected:
    void SetUp() override {
        Component_Init();
        ASSERT_EQ(RegisterUploadComponent(), 1);
    }
    void TearDown() override {
        Component_Shutdown();
        CUploadMan::Destroy();
    }
    std::string Real(const std::u16string& path) {
        WChar real[kVfsPathUnits];
        return Vfs_ResolvePath(path.c_str(), real, kVfsPathUnits) ? Narrow(real) : "";
    }
    // Path below the VFS root in the form root.write and root.read take: the host path without the
    // root and its separator, or empty when it does not resolve.
    std::string Relative(const std::u16string& path) {
        std::string real = Real(path);
        return real.empty() ? "" : real.substr(root.path().size() + 1);
    }
    void Write(const std::u16string& path, const std::string& bytes) {
        std::string relative = Relative(path);
        ASSERT_FALSE(relative.empty());
        root.write(relative, bytes);
    }
    // An empty string stands both for a missing file and for a path that does not resolve, so
    // tests compare against "" to check that nothing was written.
    std::string Read(const std::u16string& path) {
        std::string relative = Relative(path);
        return !relative.empty() && root.exists(relative) ? root.read(relative) : "";
    }
    // A new manager that loads the list written so far.
    CUploadMan* Reload() {
        CUploadMan::Destroy();
        return CUploadMan::GetInstance();
    }
    // Queues a plain upload with the fixed description "d" and type "ty".
    int64_t Append(CUploadMan* m, const std::u16string& remote, const std::u16string& param,
                   const std::u16string& local = u"MODULE:\\f.bin",
                   const std::u16string& title = u"t") {
        return m->Append(remote.c_str(), param.c_str(), local.c_str(), title.c_str(), u"d", u"ty",
                         0, 1, "");
    }
    // Queues a multipart task with fixed file and form fields; a second call with the same remote
    // and files is refused.
    int64_t AppendForm(CUploadMan* m, const std::u16string& remote,
                       const std::u16string& send = u"MODULE:\\s.bin",
                       const std::u16string& reply = u"MODULE:\\r.txt") {
        return m->AppendMultipart(remote.c_str(), send.c_str(), reply.c_str(),
                                  "file:s.bin@application/octet-stream", "a:1;b:2", "n");
    }

    testsupport::VfsRoot root;
};

// {start, end} pairs of a task's missing ranges.
std::vector<int64_t> Ranges(const CUpload& task) {
    std::vector<int64_t> out;
    for (int64_t i = 0; i < task.RangeCount(); ++i) {
        out.push_back(task.RangeStart(i));
        out.push_back(task.RangeEnd(i));
    }
    return out;
}

TEST(UploadRanges, AddAndMarkSent) {
    struct Case {
        const char* name;
        std::vector<int64_t> add;   // pairs added
        std::vector<int64_t> sent;  // one MarkSent (start, end), or none
        int marked;                 // its result
        std::vector<int64_t> left;  // pairs left
        int64_t missing;
    };
    // Worked: adding 0-100 and marking 10-40 drops the whole pair, leaving missing at 100 - 30 =
    // 70, while marking 0-30 keeps 30-100; a pair sent to its end stays as the empty pair 100-100.
    // A mark that meets no range returns 0 and changes nothing.
    const Case cases[] = {
        {"empty range adds nothing", {10, 10}, {}, 0, {}, 0},
        {"reversed range adds nothing", {20, 10}, {}, 0, {}, 0},
        {"front of a range", {0, 100}, {0, 30}, 1, {30, 100}, 70},
        {"whole range leaves it empty", {0, 100}, {0, 100}, 1, {100, 100}, 0},
        {"slice inside removes the pair", {0, 100}, {10, 40}, 1, {}, 70},
        {"past the end removes the pair", {0, 100}, {0, 120}, 1, {}, 0},
        {"before the first range", {50, 100}, {10, 40}, 0, {50, 100}, 50},
        {"no range", {}, {0, 30}, 0, {}, 0},
        {"second range stays", {0, 10, 20, 30}, {0, 10}, 1, {10, 10, 20, 30}, 10},
    };
    // Each case starts from a new task, so ranges and missing bytes never carry over.
    for (const Case& c : cases) {
        CUpload task;
        for (size_t i = 0; i < c.add.size(); i += 2) task.AddRange(c.add[i], c.add[i + 1]);
        int marked = 0;
        if (!c.sent.empty()) marked = task.MarkSent(c.sent[0], c.sent[1]);
        EXPECT_EQ(marked, c.marked) << c.name;
        EXPECT_EQ(Ranges(task), c.left) << c.name;
        EXPECT_EQ(task.m_missing, c.missing) << c.name;
    }
}

TEST(UploadRanges, NextSliceCutsTheFirstRangeToTheLimit) {
    struct Case {
        int64_t start, end;
        int64_t wantStart, wantEnd;
    };
    // Worked: 0-100000 is cut to 0-30720, the slice limit; 90000-100000 is 10000 bytes and comes
    // whole; 0-30721 loses its last byte.
    const Case cases[] = {
        {0, 100000, 0, 30720}, {90000, 100000, 90000, 100000}, {0, 30720, 0, 30720},
        {0, 30721, 0, 30720},  {100, 100, 100, 100},
    };
    for (const Case& c : cases) {
        CUpload task;
        // Pushed straight into m_ranges because AddRange drops an empty pair, as the first range
        // case shows; this is how 100-100 gets tested as an empty slice.
        task.m_ranges.Add(c.start);
        task.m_ranges.Add(c.end);
        int64_t start = -1;
        int64_t end = -1;
        ASSERT_EQ(task.NextSlice(&start, &end, kUploadSliceBytes), 1);
        EXPECT_EQ(start, c.wantStart) << c.start << "-" << c.end;
        EXPECT_EQ(end, c.wantEnd) << c.start << "-" << c.end;
    }
    CUpload none;
    int64_t start = 0;
    int64_t end = 0;
    EXPECT_EQ(none.NextSlice(&start, &end, kUploadSliceBytes), 0);
    // A range sent to its end leaves an empty slice, then the ranges clear.
    CUpload task;
    task.AddRange(0, 100);
    ASSERT_EQ(task.MarkSent(0, 100), 1);
    ASSERT_EQ(task.NextSlice(&start, &end, kUploadSliceBytes), 1);
    EXPECT_EQ(start, 100);
    EXPECT_EQ(end, 100);
    // ClearRanges removes the leftover empty pair and also zeroes the missing count.
    task.ClearRanges();
    EXPECT_EQ(task.RangeCount(), 0);
    EXPECT_EQ(task.m_missing, 0);
}

TEST_F(UploadManTest, AppendRefusesDuplicatesForeignAddressesAndPathsOutsideTheRoot) {
    CUploadMan* m = CUploadMan::GetInstance();
    ASSERT_NE(m, nullptr);
    // A task is a duplicate when both remote and param match; an upper-case scheme counts as
    // another remote, so it is accepted with a higher id.
    int64_t first = Append(m, u"http://h/up/", u"id=1");
    EXPECT_GT(first, 0);
    EXPECT_EQ(Append(m, u"http://h/up/", u"id=1"), -1);
    EXPECT_GT(Append(m, u"HTTPS://h/up/", u"id=1"), first);  // another remote
    EXPECT_GT(Append(m, u"http://h/up/", u"id=2"), first);
    // One unit over kUploadLongTextUnits is refused both in the remote and in the param.
    const std::u16string tooLong(kUploadLongTextUnits + 1, u'a');
    const char16_t* refusedRemotes[] = {u"ftp://h/", u"h/up/", u""};
    for (const char16_t* remote : refusedRemotes) EXPECT_EQ(Append(m, remote, u"x"), -1);
    EXPECT_EQ(Append(m, u"http://h/" + tooLong, u"x"), -1);
    EXPECT_EQ(Append(m, u"http://h/", tooLong), -1);
    // Paths climbing out of the root, absolute host paths and a 600-unit path are each refused for
    // a plain task, for a multipart send file and for its reply file.
    const std::u16string refusedPaths[] = {u"MODULE:\\..\\..\\etc\\passwd", u"/etc/passwd",
                                           u"MODULE:\\" + std::u16string(600, u'p')};
    for (const std::u16string& path : refusedPaths) {
        EXPECT_EQ(Append(m, u"http://h/p/", u"x", path), -1) << Narrow(path.c_str());
        EXPECT_EQ(AppendForm(m, u"http://h/f", path), -1) << Narrow(path.c_str());
        EXPECT_EQ(AppendForm(m, u"http://h/f", u"MODULE:\\s.bin", path), -1)
            << Narrow(path.c_str());
    }
    EXPECT_EQ(Append(m, u"http://h/p/", u"x", u""), -1);
    EXPECT_EQ(AppendForm(m, u"http://h/f", u""), -1);
    int64_t form = AppendForm(m, u"http://h/f");
    EXPECT_GT(form, 0);
    EXPECT_EQ(AppendForm(m, u"http://h/f"), -1);
    // Multipart tasks take kMultipartTimeOut and their own kind, while a plain task starts as
    // kCmdUploadQuery.
    EXPECT_EQ(m->Find(form)->m_timeOut, kMultipartTimeOut);
    EXPECT_EQ(m->Find(form)->m_kind, kCmdMultipartUpload);
    EXPECT_EQ(m->Find(first)->m_kind, kCmdUploadQuery);
}

TEST_F(UploadManTest, FinishedUploadsAddWholeJournalRecords) {
    CUploadMan* m = CUploadMan::GetInstance();
    // One-character title, nine-character remote, one-character local path.
    CUpload task;
    task.m_id = 4242;
    task.m_fileSize = 5;
    task.m_title = WStr_Dup(u"a");
    task.m_remote = WStr_Dup(u"http://h/");
    task.m_local = WStr_Dup(u"x");
    EXPECT_EQ(Read(kUploadJournalPath), "");
    // Moving to sending writes nothing; only finishing adds a record.
    m->SetState(&task, kUploadSending);
    EXPECT_EQ(Read(kUploadJournalPath), "");
    m->SetState(&task, kUploadFinished);
    std::string journal = Read(kUploadJournalPath);
    // Worked size: five 8-byte numbers make 40, and title, remote and local path take 2 * (1 + 9 +
    // 1) = 22 bytes of UTF-16, 62 in all.
    ASSERT_EQ(journal.size(), 62u);
    // Reads eight bytes least significant first: the byte at at+7 is shifted in first and ends up
    // highest.
    auto number = [&](size_t at) {
        uint64_t value = 0;
        for (int i = 7; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(journal[at + i]);
        return static_cast<int64_t>(value);
    };
    // Layout: id at 0, file size at 8, title length at 16 with its text at 24, remote length at 26
    // with its text at 34, local length at 52 with its text at 60.
    EXPECT_EQ(number(0), 4242);
    EXPECT_EQ(number(8), 5);
    EXPECT_EQ(number(16), 1);
    EXPECT_EQ(journal.substr(24, 2), std::string("a\0", 2));
    EXPECT_EQ(number(26), 9);
    EXPECT_EQ(journal.substr(34, 4), std::string("h\0t\0", 4));
    EXPECT_EQ(number(52), 1);
    EXPECT_EQ(journal.substr(60, 2), std::string("x\0", 2));
    // Finished again: no second record; another task appends its own.
    m->SetState(&task, kUploadFinished);
    EXPECT_EQ(Read(kUploadJournalPath).size(), 62u);
    int64_t other = Append(m, u"http://h/", u"q", u"MODULE:\\x", u"a");
    ASSERT_GT(other, 0);
    m->SetState(m->Find(other), kUploadFinished);
    EXPECT_EQ(Read(kUploadJournalPath).size(), 62u + 78u);
}

TEST_F(UploadManTest, ListIsSavedAfterEveryChangeAndComesBackWithMultipartTasks) {
    // Written before the tasks are added, so the reloaded tasks report these sizes, 1000 and 300
    // bytes.
    Write(u"MODULE:\\f.bin", std::string(1000, 'f'));
    Write(u"MODULE:\\s.bin", std::string(300, 's'));
    CUploadMan* m = CUploadMan::GetInstance();
    // The param holds a non-ASCII unit; after the reload Narrow returns it as the UTF-8 bytes c3
    // a9.
    int64_t resumable = Append(m, u"http://h/up/", u"id=1&u=\u00e9");
    int64_t form = AppendForm(m, u"http://h/f");
    int64_t finished = Append(m, u"http://h/up/", u"id=2");
    ASSERT_GT(form, 0);
    // Saved at once: a kill now keeps all three.
    std::string list = Read(u"MODULE:\\uploadtask.xml");
    EXPECT_NE(list.find("id=2"), std::string::npos);
    EXPECT_NE(list.find("formFields=\"a:1;b:2\""), std::string::npos);
    // Each SetState rewrites the list: the failed state is in the file at once as status 6, and
    // finishing drops the task's entry.
    m->SetState(m->Find(resumable), kUploadFailed);
    EXPECT_NE(Read(u"MODULE:\\uploadtask.xml").find("status=\"6\""), std::string::npos);
    m->SetState(m->Find(finished), kUploadFinished);
    EXPECT_EQ(Read(u"MODULE:\\uploadtask.xml").find("id=2"), std::string::npos);

    // Only two of the three come back, since the finished task is not in the file; the form task
    // was waiting and comes back paused, with method, resumable flag, files and fields kept, while
    // the failed task stays failed.
    m = Reload();
    ASSERT_EQ(m->Count(), 2);
    CUpload* a = m->Find(resumable);
    CUpload* b = m->Find(form);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->m_state, kUploadFailed);
    EXPECT_EQ(Narrow(a->m_param), "id=1&u=\xc3\xa9");
    EXPECT_EQ(a->m_fileSize, 1000);
    EXPECT_EQ(a->m_kind, kCmdUploadQuery);
    EXPECT_EQ(b->m_state, kUploadPaused);
    EXPECT_EQ(b->m_kind, kCmdMultipartUpload);
    EXPECT_EQ(b->m_method, 1);
    EXPECT_EQ(b->m_resumable, 0);
    EXPECT_EQ(Narrow(b->m_sendFile), "MODULE:\\s.bin");
    EXPECT_EQ(Narrow(b->m_replyFile), "MODULE:\\r.txt");
    EXPECT_STREQ(b->m_fileField, "file:s.bin@application/octet-stream");
    EXPECT_STREQ(b->m_formFields, "a:1;b:2");
    EXPECT_EQ(b->m_fileSize, 300);
    // New tasks take ids past the loaded ones.
    EXPECT_GT(Append(m, u"http://h/up/", u"id=3"), form);
    // Removed: gone from the file at once.
    m->Remove(form);
    EXPECT_EQ(Read(u"MODULE:\\uploadtask.xml").find("formFields"), std::string::npos);
}

// Entries that break a rule are dropped one by one while the rest load: 9 climbs out of the root,
// 10 has a remote over the limit, and 11 sends an absolute host path.
TEST_F(UploadManTest, ListsWithoutTheNewAttributesAndDamagedEntriesLoad) {
    const std::string longTitle(300, 'T');
    const std::string longRemote = "http://h/" + std::string(1100, 'r');
    Write(u"MODULE:\\uploadtask.xml",
          "<?xml version=\"1.0\"?><Root><List>"
          "<Task id=\"7\" title=\"" +
              longTitle +
              "\" remote=\"http://h/\" local=\"MODULE:\\f\" "
              "param=\"p\" status=\"3\" nTimeOut=\"900\"/>"
              "<Task title=\"no id\" remote=\"http://h/\" local=\"\" param=\"q\" status=\"6\"/>"
              "<Task id=\"9\" remote=\"http://h/\" local=\"MODULE:\\..\\..\\..\\etc\\passwd\"/>"
              "<Task id=\"10\" remote=\"" +
              longRemote +
              "\" local=\"\"/>"
              "<Task id=\"11\" kind=\"7\" remote=\"http://h/\" send=\"/etc/passwd\"/>"
              "<Task id=\"12\" remote=\"http://h/\" status=\"junk\" kind=\"5\"/>"
              "</List></Root>");
    CUploadMan* m = CUploadMan::GetInstance();
    ASSERT_EQ(m->Count(), 3);
    // Task 7, stored with status 3, loads paused, keeps its nTimeOut, and has its 300-character
    // title cut to kUploadShortTextUnits.
    CUpload* first = m->GetAt(0);
    EXPECT_EQ(first->m_id, 7);
    EXPECT_EQ(first->m_state, kUploadPaused);
    EXPECT_EQ(first->m_timeOut, 900);
    EXPECT_EQ(WStr_Len(first->m_title), kUploadShortTextUnits);
    EXPECT_EQ(first->m_kind, kCmdUploadQuery);
    // The entry without an id gets a new id that clashes with neither loaded id; its empty local
    // path, which Append refuses, does not drop it here.
    CUpload* second = m->GetAt(1);
    EXPECT_GT(second->m_id, 0) << "a task without an id takes a new one";
    EXPECT_NE(second->m_id, 7);
    EXPECT_NE(second->m_id, 12);
    EXPECT_EQ(second->m_state, kUploadFailed);
    // Task 12's unreadable status and kind still load, as a paused task.
    EXPECT_EQ(m->GetAt(2)->m_id, 12);
    EXPECT_EQ(m->GetAt(2)->m_state, kUploadPaused);
}

TEST_F(UploadManTest, PauseClearsTheRangesAndResumeWaitsAgain) {
    CUploadMan* m = CUploadMan::GetInstance();
    int64_t id = Append(m, u"http://h/up/", u"id=1");
    CUpload* task = m->Find(id);
    task->AddRange(0, 50);
    m->SetState(task, kUploadSending);
    // Pause empties the missing ranges and puts the task out of FirstWaiting's reach; Resume makes
    // it the first waiting task again, and unknown ids give 0 to both.
    EXPECT_EQ(m->Pause(id), 1);
    EXPECT_EQ(task->m_state, kUploadPaused);
    EXPECT_EQ(task->RangeCount(), 0);
    EXPECT_EQ(m->FirstWaiting(), nullptr);
    EXPECT_EQ(m->Resume(id), 1);
    EXPECT_EQ(m->FirstWaiting(), task);
    EXPECT_EQ(m->Pause(id + 100), 0);
    EXPECT_EQ(m->Resume(id + 100), 0);
}

// Each test here also owns one Upload instance, made after the registry is set up.
class UploadComponentTest : public UploadManTest {
protected:
    void SetUp() override {
        UploadManTest::SetUp();
        ASSERT_EQ(Component_CreateObject(u"Upload", nullptr, &upload), 1);
    }
    // Looks up the method's dispatch id by name and invokes it with args in order; the result
    // starts cleared, so a method that sets nothing reads as kVarEmpty, and out-values land back
    // in *args.
    _tagVARIANT Call(const char16_t* method, std::vector<_tagVARIANT>* args) {
        int64_t id = -1;
        _tagVARIANT result;
        Variant_Clear(&result);
        EXPECT_TRUE(Component_GetIDsOfNames(upload, method, 1, &id));
        _tagDISPPARAMS params{static_cast<int64_t>(args->size()), args->data()};
        Component_Invoke(upload, id, &params, &result);
        return result;
    }
    // Fills at most the first six slots with remote, param, local, title, description and type;
    // slots past the sixth are left for the caller to set.
    std::vector<_tagVARIANT> AppendArgs(size_t count, const char16_t* param) {
        std::vector<_tagVARIANT> args(count);
        const char16_t* texts[] = {u"http://h/up/", param, u"MODULE:\\f", u"t", u"d", u"ty"};
        for (size_t i = 0; i < count && i < 6; ++i) Variant_SetWStr(&args[i], texts[i]);
        return args;
    }
    CToy* upload = nullptr;
};

TEST_F(UploadComponentTest, AppendTakesItsTimeOutByArgumentCount) {
    // Five arguments are refused with an empty result, and six give the timeout 25000; a seventh
    // passed as an int leaves the timeout at 0, a long 7000 is taken, and an eighth UTF-8 argument
    // becomes the notice.
    auto five = AppendArgs(5, u"a");
    EXPECT_EQ(Call(u"Append", &five).type, kVarEmpty);
    auto six = AppendArgs(6, u"b");
    int64_t id = Call(u"Append", &six).llVal;
    ASSERT_GT(id, 0);
    CUploadMan* m = CUploadMan::GetInstance();
    EXPECT_EQ(m->Find(id)->m_timeOut, 25000);
    auto seven = AppendArgs(7, u"c");
    Variant_SetInt(&seven[6], 5000);
    EXPECT_EQ(m->Find(Call(u"Append", &seven).llVal)->m_timeOut, 0);
    auto asLong = AppendArgs(8, u"d");
    Variant_SetLong(&asLong[6], 7000);
    Variant_SetUtf8(&asLong[7], "notice");
    int64_t withNotice = Call(u"Append", &asLong).llVal;
    EXPECT_EQ(m->Find(withNotice)->m_timeOut, 7000);
    EXPECT_STREQ(m->Find(withNotice)->m_notice, "notice");

    // AppendEx needs all five arguments, and the same form twice answers -1; Count 4 is the three
    // plain tasks plus the one form.
    std::vector<_tagVARIANT> form(5);
    Variant_SetWStr(&form[0], u"http://h/f");
    Variant_SetWStr(&form[1], u"MODULE:\\s");
    Variant_SetWStr(&form[2], u"MODULE:\\r");
    Variant_SetUtf8(&form[3], "file:s@text/plain");
    Variant_SetUtf8(&form[4], "a:1");
    std::vector<_tagVARIANT> four(form.begin(), form.begin() + 4);
    EXPECT_EQ(Call(u"AppendEx", &four).type, kVarEmpty);
    EXPECT_GT(Call(u"AppendEx", &form).llVal, withNotice);
    EXPECT_EQ(Call(u"AppendEx", &form).llVal, -1);
    std::vector<_tagVARIANT> none;
    EXPECT_EQ(Call(u"Count", &none).llVal, 4);
}

TEST_F(UploadComponentTest, GetItemNeedsElevenArguments) {
    Write(u"MODULE:\\f", std::string(77, 'x'));
    auto six = AppendArgs(6, u"p=1");
    int64_t id = Call(u"Append", &six).llVal;
    ASSERT_GT(id, 0);
    // Ten arguments are too few: the result is empty and no out-slot is filled. With eleven, slot
    // 0 holds the index and slots 1 to 10 receive id, remote, param, local, title, description,
    // type, the file's 77 bytes, 0 and the state.
    std::vector<_tagVARIANT> ten(10);
    Variant_SetLong(&ten[0], 0);
    EXPECT_EQ(Call(u"GetItem", &ten).type, kVarEmpty);
    EXPECT_EQ(ten[1].type, kVarEmpty);
    std::vector<_tagVARIANT> args(11);
    Variant_SetLong(&args[0], 0);
    ASSERT_EQ(Call(u"GetItem", &args).llVal, 1);
    EXPECT_EQ(args[1].llVal, id);
    EXPECT_EQ(Narrow(args[2].wszVal), "http://h/up/");
    EXPECT_EQ(Narrow(args[3].wszVal), "p=1");
    EXPECT_EQ(Narrow(args[4].wszVal), "MODULE:\\f");
    EXPECT_EQ(Narrow(args[5].wszVal), "t");
    EXPECT_EQ(Narrow(args[6].wszVal), "d");
    EXPECT_EQ(Narrow(args[7].wszVal), "ty");
    EXPECT_EQ(args[8].llVal, 77);
    EXPECT_EQ(args[9].llVal, 0);
    EXPECT_EQ(args[10].llVal, kUploadWaiting);
    // Index -1 and index 1, past the only task, both answer 0.
    for (int64_t index : {-1, 1}) {
        Variant_SetLong(&args[0], index);
        EXPECT_EQ(Call(u"GetItem", &args).llVal, 0) << index;
    }
}

TEST_F(UploadComponentTest, LoadAppUploadManSavesTheListAndLoadsTheOther) {
    auto six = AppendArgs(6, u"first");
    int64_t id = Call(u"Append", &six).llVal;
    ASSERT_GT(id, 0);
    Write(u"MODULE:\\app2/uploadtask.xml",
          "<Root><List><Task id=\"40\" remote=\"http://o/\" param=\"other\" local=\"\" "
          "status=\"0\"/></List></Root>");
    // Changed after the last save: the switch saves it.
    CUploadMan::GetInstance()->Find(id)->m_timeOut = 4321;
    std::vector<_tagVARIANT> path(1);
    Variant_SetWStr(&path[0], u"MODULE:\\app2/uploadtask.xml");
    EXPECT_EQ(Call(u"LoadAPPUploadMan", &path).type, kVarEmpty);
    CUploadMan* m = CUploadMan::GetInstance();
    ASSERT_EQ(m->Count(), 1);
    EXPECT_EQ(m->GetAt(0)->m_id, 40);
    EXPECT_EQ(m->GetAt(0)->m_state, kUploadPaused);
    EXPECT_NE(Read(u"MODULE:\\uploadtask.xml").find("4321"), std::string::npos);
    // An empty path switches back to the default list, and UploadComponent_LoadAppList makes the
    // same switch from outside the component.
    Variant_SetWStr(&path[0], u"");
    Call(u"LoadAPPUploadMan", &path);
    m = CUploadMan::GetInstance();
    ASSERT_EQ(m->Count(), 1);
    EXPECT_EQ(m->GetAt(0)->m_id, id);
    UploadComponent_LoadAppList(u"MODULE:\\app2/uploadtask.xml");
    EXPECT_EQ(CUploadMan::GetInstance()->GetAt(0)->m_id, 40);
}

// A list read while the process holds every descriptor it may (the
// manager's own list when the component is made, or an application's
// switched in) cannot be opened: that says nothing of it, so no manager is
// made from it (the current list stays), an "Append" then answers -1 and
// the file stays as it is. Read once descriptors are free, its task comes
// back and a new one joins it. Before, a refused open was read as an empty
// list, and the next save (the new task's, or the switch away) wrote the
// list over: every recorded task was lost.
TEST_F(UploadComponentTest, AListThatCannotBeOpenedForWantOfDescriptorsIsNotWrittenOver) {
    // A task added and removed while descriptors are free: the sanitizers
    // check each kind of object the first time they meet it, and that check
    // needs a descriptor of its own.
    auto first = AppendArgs(6, u"first");
    // With its one task removed and the instance released, the manager goes too, so each case
    // below makes a manager that has to read its list afresh.
    std::vector<_tagVARIANT> id(1);
    Variant_SetLong(&id[0], Call(u"Append", &first).llVal);
    ASSERT_GT(id[0].llVal, 0);
    EXPECT_EQ(Call(u"Remove", &id).llVal, 1);
    ASSERT_EQ(Component_ReleaseObject(upload), 1);
    upload = nullptr;
    ASSERT_EQ(CUploadMan::PeekInstance(), nullptr);
    struct Case {
        const char16_t* list;
        bool switched;  // through "LoadAPPUploadMan", else the component's own
    } cases[] = {
        {u"MODULE:\\uploadtask.xml", false},
        {u"MODULE:\\app3/uploadtask.xml", true},
    };
    for (const Case& c : cases) {
        const std::string list = Narrow(c.list);
        // Written while descriptors are free: the file holds one task whose param is "kept".
        Write(c.list,
              "<?xml version=\"1.0\"?><Root><List><Task remote=\"http://h/kept\" "
              "param=\"kept\" local=\"\" status=\"4\"/></List></Root>");
        std::vector<_tagVARIANT> path(1);
        Variant_SetWStr(&path[0], c.list);
        auto refusedArgs = AppendArgs(6, u"refused");
        auto append = AppendArgs(6, u"new");
        _tagVARIANT refused;
        Variant_Clear(&refused);
        {
            // Lowers the limit and takes the remaining descriptors; both are given back at the end
            // of this block, so only the create, the switch and the refused Append run without
            // descriptors.
            testsupport::DescriptorLimit limit(256);
            ASSERT_TRUE(limit.ok());
            testsupport::DescriptorsTaken taken;
            ASSERT_GT(taken.count(), 0);
            ASSERT_EQ(Component_CreateObject(u"Upload", nullptr, &upload), 1);
            if (c.switched) Call(u"LoadAPPUploadMan", &path);
            refused = Call(u"Append", &refusedArgs);
        }
        EXPECT_EQ(refused.type, kVarLong) << list;
        EXPECT_EQ(refused.llVal, -1) << list;
        EXPECT_EQ(CUploadMan::PeekInstance(), nullptr) << list;
        // With descriptors free again, the application's list is switched in for real; the
        // component's own list is read when Count makes the manager.
        if (c.switched) Call(u"LoadAPPUploadMan", &path);
        std::vector<_tagVARIANT> none;
        // One task, the kept one; the new Append then saves a list holding both entries, so the
        // file was not written over.
        EXPECT_EQ(Call(u"Count", &none).llVal, 1) << list;
        EXPECT_GT(Call(u"Append", &append).llVal, 0) << list;
        const std::string saved = Read(c.list);
        EXPECT_NE(saved.find("param=\"kept\""), std::string::npos) << list << ": " << saved;
        EXPECT_NE(saved.find("param=\"new\""), std::string::npos) << list << ": " << saved;
        ASSERT_EQ(Component_ReleaseObject(upload), 1);
        upload = nullptr;
    }
}

}  // namespace

namespace {
// An application's list, switched in through one instance, stays while a
// page's own instance comes and goes; the last release ends the manager.
TEST_F(UploadComponentTest, TheManagerLivesUntilTheLastInstanceIsReleased) {
    // The SetUp instance holds the manager while the page's instance is made and released; the app
    // list path survives that, and releasing upload, the last instance, ends the manager.
    UploadComponent_LoadAppList(u"MODULE:\\app2/uploadtask.xml");
    CToy* page = nullptr;
    ASSERT_EQ(Component_CreateObject(u"Upload", nullptr, &page), 1);
    ASSERT_EQ(Component_ReleaseObject(page), 1);
    ASSERT_NE(CUploadMan::PeekInstance(), nullptr);
    EXPECT_EQ(Narrow(CUploadMan::PeekInstance()->GetListPath()), "MODULE:\\app2/uploadtask.xml");
    ASSERT_EQ(Component_ReleaseObject(upload), 1);
    upload = nullptr;
    EXPECT_EQ(CUploadMan::PeekInstance(), nullptr);
}

TEST_F(UploadComponentTest, PageFindsItsUploadAgainAfterARestart) {
    auto six = AppendArgs(6, u"page=1");
    int64_t id = Call(u"Append", &six).llVal;
    ASSERT_GT(id, 0);
    std::vector<_tagVARIANT> one(1);
    Variant_SetLong(&one[0], id);
    // Pause, Resume and Remove answer 1 for a known id; after Remove the id is unknown and Resume
    // answers 0.
    EXPECT_EQ(Call(u"Pause", &one).llVal, 1);
    EXPECT_EQ(Call(u"Resume", &one).llVal, 1);
    EXPECT_EQ(Call(u"Remove", &one).llVal, 1);
    EXPECT_EQ(Call(u"Resume", &one).llVal, 0);
    auto again = AppendArgs(6, u"page=2");
    id = Call(u"Append", &again).llVal;
    // The engine stops: the instance goes, and with it the manager.
    Component_Shutdown();
    EXPECT_EQ(CUploadMan::PeekInstance(), nullptr);
    Component_Init();
    ASSERT_EQ(RegisterUploadComponent(), 1);
    ASSERT_EQ(Component_CreateObject(u"Upload", nullptr, &upload), 1);
    std::vector<_tagVARIANT> none;
    // After the restart only the second task is listed, read back from the saved list and paused
    // though it was waiting.
    ASSERT_EQ(Call(u"Count", &none).llVal, 1);
    std::vector<_tagVARIANT> item(11);
    Variant_SetLong(&item[0], 0);
    ASSERT_EQ(Call(u"GetItem", &item).llVal, 1);
    EXPECT_EQ(item[1].llVal, id);
    EXPECT_EQ(Narrow(item[3].wszVal), "page=2");
    EXPECT_EQ(item[10].llVal, kUploadPaused);
}
}  // namespace
