// Download tasks on the wire against nginx: the ranges a system download
// asks for, a user download's stream and its resume, servers without ranges,
// the method flip on 405, relative redirects, slow bodies and targets written
// directly.
#include <gtest/gtest.h>

#include <string>

#include "network/download/download_man.h"
#include "network/http/http_client.h"
#include "support/download_fixture.h"
#include "support/nginx_server.h"

namespace {
using testsupport::NginxServer;
using testsupport::PatternBytes;

// Standard nginx directives. Under /plain/, max_ranges 0 makes nginx ignore Range and answer 200
// with the whole file. Under /slow/, limit_rate holds the body to 100k a second, so a transfer can
// be caught partway. /moved answers 302 with a Location that has only a path, because
// absolute_redirect is off.
const char kLocations[] =
    "location /plain/ { max_ranges 0; }\n"
    "location /slow/ { limit_rate 100k; }\n"
    "location = /moved { absolute_redirect off; return 302 /files/f.bin; }\n";

// Each test runs against its own nginx, started after the download fixture and stopped after it.
class DownloadWireTest : public DownloadFixture {
protected:
    // The skip comes before the base SetUp, so no manager or download folder is set up when nginx
    // is missing.
    void SetUp() override {
        if (!NginxServer::Available()) GTEST_SKIP() << "nginx is not installed";
        DownloadFixture::SetUp();
        nginx = std::make_unique<NginxServer>(kLocations);
        ASSERT_TRUE(nginx->ok());
    }
    // gtest still calls TearDown after a skip in SetUp. A null nginx marks that case, so the base
    // TearDown, whose SetUp never ran, is left out. The downloads are torn down while nginx still
    // answers, and the server stops after.
    void TearDown() override {
        if (!nginx) return;
        DownloadFixture::TearDown();
        nginx.reset();
    }
    CDownload* Task(int64_t id) { return CDownloadMan::GetInstance()->FindAny(id); }

    std::unique_ptr<NginxServer> nginx;
};

// 100000 bytes come in four ranges. The first is 4097 bytes (0-4096). Each later one is 32769
// bytes: 4097-36865, then 36866-69634. The last, 69635-99999, takes the 30365 bytes left. Every
// range gets a 206.
TEST_F(DownloadWireTest, SystemDownloadAsksBlockByBlock) {
    std::string file = PatternBytes(100000);
    nginx->Put("/files/f.bin", file);
    int64_t id = SystemAppend(nginx->Url("/files/f.bin"), u"DOWNLOAD:\\sys.bin", u"s");
    ASSERT_GT(id, 0);
    ASSERT_TRUE(WaitForEvent(kDownloadEventFinished, id));
    EXPECT_EQ(ReadFile(u"DOWNLOAD:\\sys.bin"), file);
    EXPECT_FALSE(Exists(u"DOWNLOAD:\\sys.bin~"));
    ASSERT_TRUE(nginx->WaitForLog(4));
    auto log = nginx->Log();
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[0].range, "bytes=0-4096");
    EXPECT_EQ(log[1].range, "bytes=4097-36865");
    EXPECT_EQ(log.back().range, "bytes=69635-99999");
    for (const auto& line : log) EXPECT_EQ(line.status, 206) << line.range;
    EXPECT_EQ(Task(id)->m_state, kDownloadFinished);
    EXPECT_EQ(CountEvents(kDownloadEventFinished, id), 1);
}

// A user download asks once, with an open-ended range from 0, and reads the whole body from that
// one answer.
TEST_F(DownloadWireTest, UserDownloadStreamsTheFile) {
    std::string file = PatternBytes(300000, 2);
    nginx->Put("/files/u.bin", file);
    int64_t id = Append(nginx->Url("/files/u.bin"), u"DOWNLOAD:\\u.bin", u"u");
    ASSERT_GT(id, 0);
    ASSERT_TRUE(WaitForEvent(kDownloadEventFinished, id));
    EXPECT_EQ(ReadFile(u"DOWNLOAD:\\u.bin"), file);
    EXPECT_FALSE(Exists(u"DOWNLOAD:\\u.bin~"));
    ASSERT_TRUE(nginx->WaitForLog(1));
    EXPECT_EQ(nginx->Log()[0].range, "bytes=0-");
    EXPECT_EQ(Task(id)->m_done, 300000);
    EXPECT_EQ(Task(id)->m_total, 300000);
}

// nginx under /plain/ answers 200 with the whole file. A download starting at byte 0 accepts that
// answer.
TEST_F(DownloadWireTest, ServerWithoutRangesServesAFreshDownloadWhole) {
    std::string file = PatternBytes(200000, 3);
    nginx->Put("/plain/p.bin", file);
    int64_t id = Append(nginx->Url("/plain/p.bin"), u"DOWNLOAD:\\p.bin", u"p");
    ASSERT_TRUE(WaitForEvent(kDownloadEventFinished, id));
    EXPECT_EQ(ReadFile(u"DOWNLOAD:\\p.bin"), file);
    EXPECT_EQ(nginx->Log()[0].status, 200);
}

// The partial "~" file and m_done = 1000 make the first request ask bytes=1000-. The 200 whole
// answer cannot continue the 1000 bytes already held, so the task fails and no final file appears.
TEST_F(DownloadWireTest, ServerWithoutRangesFailsAResumedDownload) {
    std::string file = PatternBytes(200000, 4);
    nginx->Put("/plain/r.bin", file);
    WriteFile(u"DOWNLOAD:\\r.bin~", file.substr(0, 1000));
    int64_t id = 0;
    {
        // Under the lock the scheduler takes: nothing starts before the
        // task knows what it holds.
        CDownloadMan* m = CDownloadMan::GetInstance();
        XCritSecHold hold(m->GetLock());
        id = m->Append(nginx->Url("/plain/r.bin").c_str(), "", "", u"DOWNLOAD:\\r.bin", u"r", 0, "",
                       0);
        Task(id)->m_done = 1000;
        Task(id)->m_resumedRange = 1;
    }
    ASSERT_TRUE(WaitForEvent(kDownloadEventFailed, id));
    EXPECT_EQ(nginx->Log()[0].range, "bytes=1000-");
    EXPECT_FALSE(Exists(u"DOWNLOAD:\\r.bin"));
}

// A pass budget of 0 keeps the manager's loop from starting either task until both are switched to
// POST (m_method = 1). A budget of -1 then lets it run.
TEST_F(DownloadWireTest, PostAnswered405IsAskedAgainWithGet) {
    std::string file = PatternBytes(50000, 5);
    nginx->Put("/files/m.bin", file);
    // Nothing starts before the tasks are switched to POST.
    manager()->SetPassBudget(0);
    int64_t sid = SystemAppend(nginx->Url("/files/m.bin"), u"DOWNLOAD:\\ms.bin", u"m");
    int64_t uid = Append(nginx->Url("/files/m.bin"), u"DOWNLOAD:\\mu.bin", u"m");
    {
        CDownloadMan* m = CDownloadMan::GetInstance();
        XCritSecHold hold(m->GetLock());
        Task(sid)->m_method = 1;
        Task(uid)->m_method = 1;
    }
    manager()->SetPassBudget(-1);
    ASSERT_TRUE(WaitForEvent(kDownloadEventFinished, sid));
    ASSERT_TRUE(WaitForEvent(kDownloadEventFinished, uid));
    EXPECT_EQ(ReadFile(u"DOWNLOAD:\\ms.bin"), file);
    EXPECT_EQ(ReadFile(u"DOWNLOAD:\\mu.bin"), file);
    ASSERT_TRUE(nginx->WaitForLog(4));
    // nginx refuses POST on a static file with 405. Exactly two POSTs means each task tried POST
    // once and then finished with GET.
    int posts = 0;
    for (const auto& line : nginx->Log()) {
        if (line.method == "POST") {
            ++posts;
            EXPECT_EQ(line.status, 405);
        }
    }
    EXPECT_EQ(posts, 2);
}

// The Location header holds only /files/f.bin, so each kind of download has to resolve it against
// the first URL's host.
TEST_F(DownloadWireTest, RelativeRedirectIsFollowed) {
    std::string file = PatternBytes(40000, 6);
    nginx->Put("/files/f.bin", file);
    int64_t sid = SystemAppend(nginx->Url("/moved"), u"DOWNLOAD:\\rs.bin", u"r");
    int64_t uid = Append(nginx->Url("/moved"), u"DOWNLOAD:\\ru.bin", u"r");
    ASSERT_TRUE(WaitForEvent(kDownloadEventFinished, sid));
    ASSERT_TRUE(WaitForEvent(kDownloadEventFinished, uid));
    EXPECT_EQ(ReadFile(u"DOWNLOAD:\\rs.bin"), file);
    EXPECT_EQ(ReadFile(u"DOWNLOAD:\\ru.bin"), file);
}

TEST_F(DownloadWireTest, PausedSlowDownloadResumesWhereItStopped) {
    std::string file = PatternBytes(300000, 7);
    nginx->Put("/slow/s.bin", file);
    int64_t id = Append(nginx->Url("/slow/s.bin"), u"DOWNLOAD:\\s.bin", u"s");
    // Blocks reach the "~" file while the body arrives.
    ASSERT_TRUE(FrameUntil([&] {
        CDownloadMan* m = CDownloadMan::GetInstance();
        XCritSecHold hold(m->GetLock());
        return Task(id)->m_done > 50000;
    }));
    EXPECT_EQ(CallId(u"Pause", id), 1);
    ASSERT_TRUE(nginx->WaitForLog(1));
    int64_t done = 0;
    {
        CDownloadMan* m = CDownloadMan::GetInstance();
        XCritSecHold hold(m->GetLock());
        done = Task(id)->m_done;
    }
    // After the pause, the "~" file holds exactly the first done bytes of the file, no more and no
    // fewer.
    EXPECT_EQ(ReadFile(u"DOWNLOAD:\\s.bin~"), file.substr(0, static_cast<size_t>(done)));
    EXPECT_EQ(CallId(u"Resume", id), 1);
    ASSERT_TRUE(WaitForEvent(kDownloadEventFinished, id, 60000));
    EXPECT_EQ(ReadFile(u"DOWNLOAD:\\s.bin"), file);
    ASSERT_TRUE(nginx->WaitForLog(2));
    auto log = nginx->Log();
    ASSERT_EQ(log.size(), 2u);
    // std::stoll reads only the leading digits of a range like "51200-". The resumed request has
    // to start at or past the bytes already kept.
    EXPECT_EQ(log[1].range.substr(0, 6), "bytes=");
    EXPECT_GE(std::stoll(log[1].range.substr(6)), done);
    EXPECT_EQ(CountEvents(kDownloadEventFinished, id), 1);
}

TEST_F(DownloadWireTest, VideoTargetsAreWrittenDirectly) {
    std::string file = PatternBytes(200000, 8);
    nginx->Put("/slow/v.3gp", file);
    int64_t id = Append(nginx->Url("/slow/v.3gp"), u"DOWNLOAD:\\v.3gp", u"v");
    // A .3gp target is written under its final name while the body arrives. No "~" file exists at
    // any point.
    ASSERT_TRUE(FrameUntil([&] { return ReadFile(u"DOWNLOAD:\\v.3gp").size() > 20000; }));
    EXPECT_FALSE(Exists(u"DOWNLOAD:\\v.3gp~"));
    ASSERT_TRUE(WaitForEvent(kDownloadEventFinished, id, 60000));
    EXPECT_EQ(ReadFile(u"DOWNLOAD:\\v.3gp"), file);
    EXPECT_FALSE(Exists(u"DOWNLOAD:\\v.3gp~"));
}
}  // namespace

namespace {
// More than a body may hold in memory arrives faster than it is written:
// it is read and written out a piece at a time.
TEST_F(DownloadWireTest, UserDownloadLargerThanAMemoryBody) {
    // The file is 4 << 20 = 4194304 bytes over kHttpMaxBodyBytes. EXPECT_TRUE is used instead of
    // EXPECT_EQ, so a mismatch does not print two multi-megabyte strings.
    std::string file = PatternBytes(static_cast<size_t>(kHttpMaxBodyBytes + (4 << 20)), 9);
    nginx->Put("/files/large.bin", file);
    int64_t id = Append(nginx->Url("/files/large.bin"), u"DOWNLOAD:\\large.bin", u"l");
    ASSERT_TRUE(WaitForEvent(kDownloadEventFinished, id, 60000));
    EXPECT_TRUE(ReadFile(u"DOWNLOAD:\\large.bin") == file);
}
}  // namespace
