// Uploads on the wire against the Python receiver: the position query, the
// slices with their headers and ranges, the server's copy byte for byte,
// every missing range sent, the answers that finish or fail a task, refused
// and dropped slices, pause and resume, and the multipart POST.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "network/upload/upload_journal.h"
#include "platform/files/descriptor_gate.h"
#include "platform/files/vfs.h"
#include "support/descriptor_limit.h"
#include "support/fake_clock.h"
#include "support/nginx_server.h"
#include "support/upload_fixture.h"
#include "support/vfs_root.h"

namespace {
using testsupport::Narrow;
using testsupport::PatternBytes;
using testsupport::Wide;

std::string Real(const std::u16string& path) {
    WChar real[kVfsPathUnits];
    return Vfs_ResolvePath(path.c_str(), real, kVfsPathUnits) ? Narrow(real) : "";
}

// "P_START=s&P_END=e" of a slice request.
std::pair<int64_t, int64_t> RangeOf(const testsupport::UploadServer::Request& slice) {
    auto number = [&](const std::string& name) -> int64_t {
        size_t at = slice.query.find(name + "=");
        return at == std::string::npos ? -1 : std::stoll(slice.query.substr(at + name.size() + 1));
    };
    return {number("P_START"), number("P_END")};
}

class UploadWireTest : public UploadFixture {
protected:
    // 40000 bytes of a pattern (seed) written at path, of which the receiver
    // holds the first 10000 for the upload key already: the bytes.
    std::string PartlyThere(const std::string& key, const std::u16string& path, int seed) {
        const std::string source = PatternBytes(40000, seed);
        WriteFile(path, source);
        receiver.Configure(R"({"sizes": {")" + key + R"(": 40000}, "seed": {")" + key +
                           R"(": {"from": ")" + Real(path) + R"(", "have": [[0, 10000]]}}})");
        return source;
    }
    // The size and the bytes sent GetItem tells of the first upload.
    void Item(int64_t* size, int64_t* sent) {
        std::vector<_tagVARIANT> args(11);
        Variant_SetLong(&args[0], 0);
        ASSERT_EQ(UploadCall(u"GetItem", &args), 1);
        *size = args[8].llVal;
        *sent = args[9].llVal;
    }
};

// The pages' whole share of descriptors taken (under a limit of 256) for
// the life of the object, every place given back when it goes.
class ShareTaken {
public:
    ShareTaken() : limit_(256) {
        if (!limit_.ok()) return;
        while (taken_ < 1000 && Descriptors_Take()) ++taken_;
    }
    ~ShareTaken() {
        for (uint64_t i = 0; i < taken_; ++i) Descriptors_Give();
    }
    ShareTaken(const ShareTaken&) = delete;
    ShareTaken& operator=(const ShareTaken&) = delete;
    // Whether the limit was lowered.
    bool ok() const { return limit_.ok(); }

private:
    testsupport::DescriptorLimit limit_;
    uint64_t taken_ = 0;
};

TEST_F(UploadWireTest, NothingReceivedYetSendsEverySliceWithItsHeaders) {
    const std::string source = PatternBytes(100000, 5);
    WriteFile(u"MODULE:\\big.bin", source);
    receiver.Configure(R"({"sizes": {"id=s11": 100000}})");
    int64_t id = AppendResumable("id=s11", u"MODULE:\\big.bin");
    ASSERT_GT(id, 0);
    ASSERT_TRUE(WaitForState(id, kUploadFinished));

    auto queries = Queries();
    ASSERT_EQ(queries.size(), 2u) << "the first query, then the one that finds nothing missing";
    EXPECT_EQ(queries[0].method, "GET");
    EXPECT_EQ(queries[0].query, "T_TYPE=001&id=s11");
    auto slices = Slices();
    const std::pair<int64_t, int64_t> expected[] = {
        {0, 30720}, {30720, 61440}, {61440, 92160}, {92160, 100000}};
    ASSERT_EQ(slices.size(), 4u);
    for (size_t i = 0; i < slices.size(); ++i) {
        EXPECT_EQ(slices[i].method, "POST");
        EXPECT_EQ(RangeOf(slices[i]), expected[i]) << i;
        EXPECT_EQ(slices[i].query.rfind("id=s11&P_START=", 0), 0u) << slices[i].query;
        EXPECT_NE(slices[i].query.find("&T_TYPE=001"), std::string::npos);
        EXPECT_EQ(slices[i].length, expected[i].second - expected[i].first);
        EXPECT_EQ(slices[i].Header("Content-Type"), "application/octet-stream");
        EXPECT_EQ(slices[i].Header("Charset"), "UTF-8");
        EXPECT_EQ(slices[i].Header("Cache-Control"), "no-cache");
        EXPECT_EQ(slices[i].Header("Pragma"), "no-cache");
    }
    EXPECT_EQ(receiver.Copy("id=s11"), source);
    EXPECT_EQ(ReadFile(kUploadJournalPath).size(), 8u * 5 + 2 * (1 + Base().size() + 15));

    // "GetItem" reports every byte sent; the finished task is not saved.
    std::vector<_tagVARIANT> args(11);
    Variant_SetLong(&args[0], 0);
    ASSERT_EQ(UploadCall(u"GetItem", &args), 1);
    EXPECT_EQ(args[1].llVal, id);
    EXPECT_EQ(args[8].llVal, 100000);
    EXPECT_EQ(args[9].llVal, 100000);
    EXPECT_EQ(args[10].llVal, kUploadFinished);
    EXPECT_EQ(ReadFile(u"MODULE:\\uploadtask.xml").find("id=s11"), std::string::npos);
}

TEST_F(UploadWireTest, EveryMissingRangeIsSentBeforeTheTaskFinishes) {
    const std::string source = PatternBytes(100000, 6);
    WriteFile(u"MODULE:\\holes.bin", source);
    receiver.Configure(R"({"sizes": {"id=holes": 100000}, "seed": {"id=holes": {"from": ")" +
                       Real(u"MODULE:\\holes.bin") +
                       R"(", "have": [[0, 10000], [40000, 70000], [90000, 100000]]}}})");
    int64_t id = AppendResumable("id=holes", u"MODULE:\\holes.bin");
    ASSERT_TRUE(WaitForState(id, kUploadFinished));
    auto slices = Slices();
    ASSERT_EQ(slices.size(), 2u);
    using Range = std::pair<int64_t, int64_t>;
    EXPECT_EQ(RangeOf(slices[0]), Range(10000, 40000));
    EXPECT_EQ(RangeOf(slices[1]), Range(70000, 90000));
    EXPECT_EQ(Queries().size(), 2u);
    EXPECT_EQ(receiver.Copy("id=holes"), source);
}

TEST_F(UploadWireTest, PositionRepliesFinishOrFailTheTask) {
    WriteFile(u"MODULE:\\p.bin", PatternBytes(500, 7));
    struct Case {
        const char* config;
        int32_t state;
    };
    const Case cases[] = {
        {R"({"status": 1, "phases": [[100, 100]]})", kUploadFinished},
        // A reply need not start with an XML declaration.
        {R"({"status": 1, "phases": [[100, 100]], "no_declaration": true})", kUploadFinished},
        {R"({"status": 3})", kUploadFailed},
        {R"({"status": 1})", kUploadFailed},  // no PHASE: not a reply
        {R"({"query_mode": "notxml"})", kUploadFailed},
        {R"({"query_mode": "drop"})", kUploadFailed},
    };
    int n = 0;
    for (const Case& c : cases) {
        receiver.Configure(c.config);
        int64_t id = AppendResumable("case=" + std::to_string(n++), u"MODULE:\\p.bin");
        ASSERT_GT(id, 0);
        EXPECT_TRUE(WaitForState(id, c.state)) << c.config << " state " << StateOf(id);
    }
    EXPECT_TRUE(Slices().empty());
    // Two journal records: only the finished tasks.
    EXPECT_EQ(ReadFile(kUploadJournalPath).size(), 2 * (8u * 5 + 2 * (1 + Base().size() + 13)));
}

// A missing START or END reads as 0, and a range it leaves empty says the
// server has every byte; one that is there but is not a number the upload
// can read (a word, a number with letters, one past 64 bits) makes the
// reply one it cannot trust, and the task fails as for any reply it cannot
// read, with nothing sent. Before, such a number read as 0 and the range
// [0, 0), or [START, 0), finished the task with nothing sent (or took the
// whole file for a range [0, END)).
TEST_F(UploadWireTest, APositionReplyWhoseNumbersCannotBeReadFailsTheTask) {
    WriteFile(u"MODULE:\\unread.bin", PatternBytes(500, 10));
    struct Case {
        const char* phases;
        int32_t state;
    };
    const Case cases[] = {
        {R"([[null, null]])", kUploadFinished},
        {R"([[100, null]])", kUploadFinished},
        {R"([["abc", "abc"]])", kUploadFailed},
        {R"([["abc", 500]])", kUploadFailed},
        {R"([["x1", null]])", kUploadFailed},
        {R"([[0, "x1"]])", kUploadFailed},
        {R"([[100, "abc"]])", kUploadFailed},
        {R"([["18446744073709551616", null]])", kUploadFailed},
        {R"([[0, "18446744073709551616"]])", kUploadFailed},
        {R"([[0, "9223372036854775808"]])", kUploadFailed},
        // A later PHASE that cannot be read spoils the whole reply.
        {R"([[100, 100], [0, "abc"]])", kUploadFailed},
    };
    int n = 0;
    for (const Case& c : cases) {
        receiver.Configure(std::string(R"({"status": 1, "phases": )") + c.phases + "}");
        int64_t id = AppendResumable("unread=" + std::to_string(n++), u"MODULE:\\unread.bin");
        ASSERT_GT(id, 0);
        EXPECT_TRUE(WaitForState(id, c.state)) << c.phases << " state " << StateOf(id);
    }
    EXPECT_TRUE(Slices().empty());
}

// A server that reports the same missing range after every round (or that
// nothing arrived) fails the task after a few rounds instead of having the
// file sent again and again.
TEST_F(UploadWireTest, AServerThatNeverProgressesFailsTheTask) {
    WriteFile(u"MODULE:\\stale.bin", PatternBytes(500, 8));
    const char* configs[] = {
        R"({"status": 1, "phases": [[0, 500]]})",
        R"({"status": 11})",
    };
    int n = 0;
    for (const char* config : configs) {
        receiver.Configure(config);
        size_t slicesBefore = Slices().size();
        size_t queriesBefore = Queries().size();
        int64_t id = AppendResumable("stale=" + std::to_string(n++), u"MODULE:\\stale.bin");
        ASSERT_GT(id, 0);
        EXPECT_TRUE(WaitForState(id, kUploadFailed)) << config << " state " << StateOf(id);
        // The first reply, then one more per round until the limit.
        EXPECT_EQ(Queries().size() - queriesBefore, size_t{kUploadMaxStaleRounds} + 1) << config;
        EXPECT_EQ(Slices().size() - slicesBefore, size_t{kUploadMaxStaleRounds}) << config;
    }
}

// Progress is measured against the best round so far, not the round
// before: a server that swings between "nothing received" and one missing
// range seems to progress every other round, and would take the whole file
// again and again without end.
TEST_F(UploadWireTest, AServerThatSwingsBetweenRoundsFailsTheTask) {
    WriteFile(u"MODULE:\\swing.bin", PatternBytes(100000, 9));
    receiver.Configure(R"({"cycle": [{"status": 11}, {"status": 1, "phases": [[0, 30720]]}]})");
    int64_t id = AppendResumable("swing=1", u"MODULE:\\swing.bin");
    ASSERT_GT(id, 0);
    EXPECT_TRUE(WaitForState(id, kUploadFailed)) << "state " << StateOf(id);
    // The whole file (4 slices), the range (1, the best round), then no
    // round beats it: whole, range, whole, and the third stale reply fails.
    EXPECT_EQ(Queries().size(), size_t{2 + kUploadMaxStaleRounds});
    EXPECT_EQ(Slices().size(), 10u);
}

TEST_F(UploadWireTest, EmptyFileFinishesAtOnceAndOverlongAddressFailsUnsent) {
    WriteFile(u"MODULE:\\empty.bin", "");
    int64_t empty = AppendResumable("id=empty", u"MODULE:\\empty.bin");
    ASSERT_TRUE(WaitForState(empty, kUploadFinished));
    EXPECT_EQ(Queries().size(), 1u);
    EXPECT_TRUE(Slices().empty());

    // Base address and parameter fit the task, not the 2048-byte request.
    std::u16string remote = Wide(receiver.Url("/" + std::string(1000, 'r') + "/"));
    std::u16string param(1024, u'p');
    std::vector<_tagVARIANT> args(6);
    Variant_SetWStr(&args[0], remote.c_str());
    Variant_SetWStr(&args[1], param.c_str());
    Variant_SetWStr(&args[2], u"MODULE:\\empty.bin");
    for (int i = 3; i < 6; ++i) Variant_SetWStr(&args[i], u"x");
    int64_t id = UploadCall(u"Append", &args);
    ASSERT_GT(id, 0);
    ASSERT_TRUE(WaitForState(id, kUploadFailed));
    EXPECT_EQ(receiver.Requests().size(), 1u);
}

TEST_F(UploadWireTest, RefusedSliceIsSentAgainUntilThreeRefusalsInARow) {
    const std::string source = PatternBytes(70000, 8);
    WriteFile(u"MODULE:\\r.bin", source);
    // Slices 2 and 3 refused: the second slice goes out three times.
    receiver.Configure(R"({"sizes": {"id=r": 70000}, "fail_slice": [2, 3]})");
    int64_t id = AppendResumable("id=r", u"MODULE:\\r.bin");
    ASSERT_TRUE(WaitForState(id, kUploadFinished));
    auto slices = Slices();
    ASSERT_EQ(slices.size(), 5u);
    EXPECT_EQ(RangeOf(slices[1]), RangeOf(slices[2]));
    EXPECT_EQ(RangeOf(slices[1]), RangeOf(slices[3]));
    EXPECT_EQ(receiver.Copy("id=r"), source);

    // Slices 6 to 8 refused: the third refusal in a row fails the task.
    receiver.Configure(R"({"fail_slice": [6, 7, 8]})");
    int64_t failing = AppendResumable("id=f", u"MODULE:\\r.bin");
    ASSERT_TRUE(WaitForState(failing, kUploadFailed));
    EXPECT_EQ(Slices().size(), 8u);
}

TEST_F(UploadWireTest, DroppedSliceConnectionFailsTheTask) {
    WriteFile(u"MODULE:\\d.bin", PatternBytes(40000, 9));
    receiver.Configure(R"({"drop_slice": [2]})");
    int64_t id = AppendResumable("id=d", u"MODULE:\\d.bin");
    ASSERT_TRUE(WaitForState(id, kUploadFailed));
    EXPECT_EQ(Slices().size(), 2u);
}

TEST_F(UploadWireTest, SlowReplyTimesOutAndFailsTheTask) {
    WriteFile(u"MODULE:\\s.bin", PatternBytes(1000, 10));
    testsupport::FakeClock clock;
    receiver.Configure(R"({"delay_ms": 30000})");
    int64_t id = AppendResumable("id=slow", u"MODULE:\\s.bin");
    ASSERT_TRUE(receiver.WaitForRequests(1));
    ASSERT_TRUE(FrameUntil([&] { return StateOf(id) == kUploadQuerying; }));
    // "Append" with six arguments waits 25000 ms for each answer.
    clock.advance(25001);
    EXPECT_TRUE(WaitForState(id, kUploadFailed));
}

TEST_F(UploadWireTest, PauseForgetsTheRangesAndResumeAsksAgain) {
    const std::string source = PatternBytes(100000, 11);
    WriteFile(u"MODULE:\\pr.bin", source);
    receiver.Configure(R"({"sizes": {"id=pr": 100000}})");
    manager()->SetPassBudget(0);
    int64_t id = AppendResumable("id=pr", u"MODULE:\\pr.bin");
    // One pass: the position query, which leaves the task sending.
    manager()->SetPassBudget(1);
    ASSERT_TRUE(WaitForState(id, kUploadSending));
    {
        XCritSecHold hold(CUploadMan::GetLock());
        EXPECT_EQ(CUploadMan::GetInstance()->Find(id)->RangeCount(), 1);
    }
    EXPECT_EQ(UploadCallId(u"Pause", id), 1);
    {
        XCritSecHold hold(CUploadMan::GetLock());
        EXPECT_EQ(CUploadMan::GetInstance()->Find(id)->RangeCount(), 0);
    }
    EXPECT_EQ(StateOf(id), kUploadPaused);
    EXPECT_EQ(UploadCallId(u"Resume", id), 1);
    EXPECT_EQ(UploadCallId(u"Resume", id + 1000), 0);
    manager()->SetPassBudget(-1);
    ASSERT_TRUE(WaitForState(id, kUploadFinished));
    auto queries = Queries();
    ASSERT_EQ(queries.size(), 3u);  // first, after the resume, and the last
    EXPECT_EQ(receiver.Copy("id=pr"), source);
}

// An upload appended while the page holds its whole share of descriptors:
// its file cannot be opened to be measured then, nor a socket made for its
// request, so its first attempt fails, and so does a resume while the share
// is still held (nothing changes). Nothing of the refusal stays with it:
// once descriptors are free and the page resumes it, it measures its file
// again, asks the server (which has the first part already) and sends the
// rest; it reports the whole file sent. Before, the refused open was kept
// as a file of 0 bytes, and a resume at the share was answered as done.
TEST_F(UploadWireTest, AnUploadAppendedAtTheDescriptorShareCompletesOnceResumed) {
    const std::string source = PartlyThere("id=share", u"MODULE:\\share.bin", 14);
    const uint64_t before = Descriptors_Held();
    int64_t id = -1;
    {
        ShareTaken share;
        ASSERT_TRUE(share.ok());
        id = AppendResumable("id=share", u"MODULE:\\share.bin");
        ASSERT_GT(id, 0);
        EXPECT_TRUE(WaitForState(id, kUploadFailed)) << "state " << StateOf(id);
        EXPECT_EQ(UploadCallId(u"Resume", id), 0);
        EXPECT_EQ(StateOf(id), kUploadFailed);
        EXPECT_TRUE(receiver.Requests().empty());
    }
    EXPECT_EQ(Descriptors_Held(), before);
    EXPECT_EQ(UploadCallId(u"Resume", id), 1);
    ASSERT_TRUE(WaitForState(id, kUploadFinished)) << "state " << StateOf(id);
    EXPECT_EQ(receiver.Copy("id=share"), source);
    ASSERT_EQ(Slices().size(), 1u);
    EXPECT_EQ(RangeOf(Slices()[0]), (std::pair<int64_t, int64_t>(10000, 40000)));
    int64_t size = -1, sent = -1;
    Item(&size, &sent);
    EXPECT_EQ(size, 40000);
    EXPECT_EQ(sent, 40000);
}

// The same upload appended at the share whose first request goes out only
// once descriptors are free again (the page never resumes it): it takes its
// file's size when the server says what it lacks, and reports the whole
// file sent. Before, it reported a file of 0 bytes.
TEST_F(UploadWireTest, AnUploadAppendedAtTheDescriptorShareIsMeasuredWhenItsServerAnswers) {
    const std::string source = PartlyThere("id=later", u"MODULE:\\later.bin", 15);
    manager()->SetPassBudget(0);
    int64_t id = -1;
    {
        ShareTaken share;
        ASSERT_TRUE(share.ok());
        id = AppendResumable("id=later", u"MODULE:\\later.bin");
        ASSERT_GT(id, 0);
    }
    manager()->SetPassBudget(-1);
    ASSERT_TRUE(WaitForState(id, kUploadFinished)) << "state " << StateOf(id);
    EXPECT_EQ(receiver.Copy("id=later"), source);
    int64_t size = -1, sent = -1;
    Item(&size, &sent);
    EXPECT_EQ(size, 40000);
    EXPECT_EQ(sent, 40000);
}

TEST_F(UploadWireTest, MultipartPostWritesTheReplyAndCarriesTheFields) {
    std::string file = PatternBytes(50000, 12);
    WriteFile(u"MODULE:\\form.bin", file);
    receiver.Configure(R"({"multipart_status": 200, "multipart_body": "<ok id=\"5\"/>"})");
    int64_t id = AppendMultipart(u"MODULE:\\form.bin", u"MODULE:\\replies/answer.xml",
                                 "upfile:form.bin@application/octet-stream", "a:1;b:two words");
    ASSERT_TRUE(WaitForState(id, kUploadFinished));
    EXPECT_EQ(ReadFile(u"MODULE:\\replies/answer.xml"), "<ok id=\"5\"/>");
    auto requests = receiver.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/form");
    EXPECT_EQ(receiver.Parts(),
              R"([{"name": "a", "filename": null, "type": null}, )"
              R"({"name": "b", "filename": null, "type": null}, )"
              R"({"name": "upfile", "filename": "form.bin", "type": "application/octet-stream"}])");
    EXPECT_EQ(receiver.Part(0, "a"), "1");
    EXPECT_EQ(receiver.Part(1, "b"), "two words");
    EXPECT_EQ(receiver.Part(2, "upfile"), file);
    XCritSecHold hold(CUploadMan::GetLock());
    EXPECT_EQ(CUploadMan::GetInstance()->Find(id)->m_total, 50000);
}

TEST_F(UploadWireTest, MultipartRefusedFailsAndWritesNoReply) {
    WriteFile(u"MODULE:\\form.bin", "data");
    WriteFile(u"MODULE:\\old.xml", "old");
    receiver.Configure(R"({"multipart_status": 500, "multipart_body": "error page"})");
    int64_t id = AppendMultipart(u"MODULE:\\form.bin", u"MODULE:\\new.xml", "f:x@text/plain", "");
    ASSERT_TRUE(WaitForState(id, kUploadFailed));
    EXPECT_FALSE(Exists(u"MODULE:\\new.xml"));
    // A missing file to send fails without a request.
    int64_t missing =
        AppendMultipart(u"MODULE:\\none.bin", u"MODULE:\\old.xml", "f:x@text/plain", "");
    ASSERT_TRUE(WaitForState(missing, kUploadFailed));
    EXPECT_EQ(receiver.Requests().size(), 1u);
    EXPECT_EQ(ReadFile(u"MODULE:\\old.xml"), "old");
}

}  // namespace

namespace {
class UploadSwitchTest : public UploadFixture {};

TEST_F(UploadSwitchTest, ListSwitchedUnderARequestLeavesTheNewTasksAlone) {
    WriteFile(u"MODULE:\\sw.bin", PatternBytes(2000, 13));
    receiver.Configure(R"({"delay_ms": 300, "status": 1, "phases": [[0, 2000]]})");
    int64_t id = AppendResumable("id=old", u"MODULE:\\sw.bin");
    ASSERT_TRUE(receiver.WaitForRequests(1));
    ASSERT_EQ(StateOf(id), kUploadQuerying);
    // The other application's list holds a task with the same id.
    WriteFile(u"MODULE:\\app2/uploadtask.xml",
              "<Root><List><Task id=\"" + std::to_string(id) + "\" remote=\"" + Base() +
                  "\" param=\"id=new\" local=\"MODULE:\\sw.bin\" status=\"4\"/></List></Root>");
    std::vector<_tagVARIANT> path(1);
    Variant_SetWStr(&path[0], u"MODULE:\\app2/uploadtask.xml");
    UploadCall(u"LoadAPPUploadMan", &path);
    ASSERT_EQ(StateOf(id), kUploadPaused);
    // The old task's late answer arrives and moves nothing.
    ASSERT_TRUE(FrameUntil([&] { return manager()->m_busyUploadQuery == 0; }));
    EXPECT_EQ(StateOf(id), kUploadPaused);
    {
        XCritSecHold hold(CUploadMan::GetLock());
        EXPECT_EQ(CUploadMan::GetInstance()->Find(id)->RangeCount(), 0);
    }
    // The old list kept its task, saved as it was when the switch came.
    EXPECT_NE(ReadFile(u"MODULE:\\uploadtask.xml").find("id=old"), std::string::npos);
    // The new task runs on its own.
    receiver.Configure(R"({"status": 3})");
    EXPECT_EQ(UploadCallId(u"Resume", id), 1);
    ASSERT_TRUE(WaitForState(id, kUploadFailed));
    EXPECT_EQ(Queries().back().query, "T_TYPE=001&id=new");
}
}  // namespace
