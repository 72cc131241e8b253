// A user download shares the HTTP client's request records with the
// pictures and commands: a redirect that brings its request to a server
// holding every other record leaves the last one free for another server.
// The fake clock stands still, so no request times out on its own: what
// the test sees answered was answered while the stalled requests still held
// what they held.
#include <gtest/gtest.h>

#include <string>

#include "network/download/download_man.h"
#include "network/http/http_client.h"
#include "support/download_fixture.h"
#include "support/fake_clock.h"

namespace {
using testsupport::HttpRouteServer;

constexpr int kFailed = 0x8000;
constexpr int kStalledEvent = 301;
constexpr int kHealthyEvent = 302;

// A head that announces a body, and then nothing.
const std::string kHeadOnly =
    std::string("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n") + HttpRouteServer::kHold;

class DownloadShareTest : public DownloadFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(stalled.ok());
        DownloadFixture::SetUp();
    }
    int AnswersOf(int eventId) {
        int n = 0;
        for (const Answer& a : answers()) n += a.message % kFailed == eventId;
        return n;
    }
    void Passes(int n) {
        const int64_t passes = manager()->PassesRun();
        ASSERT_TRUE(FrameUntil([&] { return manager()->PassesRun() >= passes + n; }));
    }

    testsupport::FakeClock clock;  // outlives the client's worker
    HttpRouteServer stalled;
};
}  // namespace

// The stalling server holds what a server alone gets of the request
// records (three pictures on the wire, one waiting for a connection); then a user download
// from the other server is redirected to it. Before, the download's second
// ask kept its record, the stalling server held all six, and a picture of
// the other server asked after that waited for the stalled ones' time-outs.
// Now the download asks the new address once that server has a record to
// give, and gets its file.
TEST_F(DownloadShareTest, AUserDownloadsRedirectToAServerAtItsShareLeavesTheLastRecordFree) {
    for (int i = 0; i < kHttpAloneRecords; ++i) {
        const std::string path = "/s" + std::to_string(i);
        stalled.On(path, [](const HttpRouteServer::Request&, int) { return kHeadOnly; });
        ASSERT_EQ(Resource(stalled.Url(path),
                           u"CACHE:\\image\\s" + std::u16string(1, u'0' + i), 1, kStalledEvent,
                           UserValue(i)),
                  1);
    }
    ASSERT_TRUE(FrameUntil([&] {
        return stalled.Requests().size() >= static_cast<size_t>(kHttpAloneSlots) &&
               manager()->ActiveCount() >= kHttpAloneRecords;
    }));
    stalled.Serve("/moved", "the file");
    server.On("/move", [this](const HttpRouteServer::Request&, int) {
        return HttpRouteServer::Response(302, "", "Location: " + stalled.Url("/moved") + "\r\n");
    });
    const int64_t id = Append(server.Url("/move"), u"DOWNLOAD:\\moved.bin", u"m");
    ASSERT_GT(id, 0);
    ASSERT_TRUE(FrameUntil([&] { return server.CountOf("/move") == 1; }));
    // Whatever the redirect made happen is over.
    Passes(3);

    server.Serve("/h0", "picture");
    ASSERT_EQ(Resource(server.Url("/h0"), u"CACHE:\\image\\h0", 1, kHealthyEvent, UserValue(100)),
              1);
    ASSERT_TRUE(FrameUntil([&] { return AnswersOf(kHealthyEvent) == 1; }))
        << "the other server's picture was not answered";
    for (const Answer& a : answers()) EXPECT_EQ(a.message, kHealthyEvent);
    EXPECT_EQ(stalled.CountOf("/moved"), 0);
    EXPECT_EQ(stalled.Requests().size(), static_cast<size_t>(kHttpAloneSlots));
    EXPECT_EQ(CountEvents(kDownloadEventFailed, id), 0);

    // As the stalled pictures time out (each asked twice), the download
    // gets its record and its file. The clock stands still once it is
    // asked: its own time-out never comes into it.
    for (int round = 0; round < 40 && stalled.CountOf("/moved") == 0; ++round) {
        Passes(3);
        clock.advance(kCommandTimeOut + 1);
    }
    ASSERT_TRUE(WaitForEvent(kDownloadEventFinished, id));
    EXPECT_EQ(ReadFile(u"DOWNLOAD:\\moved.bin"), "the file");
    EXPECT_EQ(stalled.CountOf("/moved"), 1);
    EXPECT_EQ(CountEvents(kDownloadEventFailed, id), 0);
}
