// Downloads against servers that would hold them for ever: one that drips a
// byte every 5 s (on the engine clock the test holds) while another
// download is queued behind it, and one that sends without end until the
// disk would be full.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "network/download/download_io.h"
#include "network/download/download_man.h"
#include "network/http/http_connection.h"
#include "network/pipe/http_pipe_download.h"
#include "platform/files/vfs.h"
#include "support/download_fixture.h"
#include "support/fake_clock.h"
#include "support/nginx_server.h"

namespace {
using testsupport::HttpRouteServer;
using testsupport::PatternBytes;

class DownloadStallTest : public DownloadFixture {
protected:
    // Frames until the network manager's loop ran n more passes: what the
    // server sent before is then read and handled.
    void Passes(int n) {
        int64_t passes = manager()->PassesRun();
        ASSERT_TRUE(FrameUntil([&] { return manager()->PassesRun() >= passes + n; }));
    }
    int32_t State(int64_t id) {
        CDownloadMan* m = CDownloadMan::GetInstance();
        XCritSecHold hold(m->GetLock());
        CDownload* task = m->FindAny(id);
        return task ? task->m_state.load() : -1;
    }
};

// A server dripping a byte every 5 s never lets the connection go silent
// for the time-out. Once it has stayed below the rate floor for a while,
// the download queued behind it gets the turn and runs to its end while
// the drip goes on; the drip's own rate window still ends it, and what it
// brought is kept.
TEST_F(DownloadStallTest, DrippingServerDoesNotHoldTheNextDownload) {
    testsupport::FakeClock clock;
    testsupport::HttpRouteServer other;
    ASSERT_TRUE(other.ok());
    std::string file = PatternBytes(50000, 61);
    other.Serve("/fine", file);
    const int kDrips = 40;
    std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nx";
    // The last gate never opens: the answer never ends on its own.
    for (int k = 0; k <= kDrips; ++k)
        answer += HttpRouteServer::Gate("d" + std::to_string(k)) + "x";
    server.On("/drip", [answer](const HttpRouteServer::Request&, int) { return answer; });
    int64_t drip = Append(server.Url("/drip"), u"DOWNLOAD:\\drip.bin", u"d");
    int64_t fine = Append(other.Url("/fine"), u"DOWNLOAD:\\fine.bin", u"f");
    ASSERT_GT(drip, 0);
    ASSERT_GT(fine, 0);
    auto drop = [&](int k) {
        std::string gate = "d" + std::to_string(k);
        EXPECT_TRUE(server.WaitAtGate(gate)) << gate;
        Passes(2);
        clock.advance(5000);
        Passes(2);
        server.Open(gate);
    };
    // The drip has its turn for a while: the other download waits.
    const int turn = static_cast<int>(pipe_download::kUserDownloadAsideAfterMs / 5000);
    for (int k = 0; k < turn; ++k) {
        ASSERT_TRUE(server.WaitAtGate("d" + std::to_string(k)));
        Passes(2);
        EXPECT_EQ(other.CountOf("/fine"), 0) << k;
        drop(k);
    }
    // Then the other one runs to its end while the drip goes on.
    ASSERT_TRUE(other.WaitForRequests(1));
    ASSERT_TRUE(WaitForEvent(kDownloadEventFinished, fine));
    EXPECT_EQ(ReadFile(u"DOWNLOAD:\\fine.bin"), file);
    EXPECT_EQ(CountEvents(kDownloadEventFailed, drip), 0);
    EXPECT_EQ(State(drip), kDownloadRunning);
    int drips = turn;
    for (; drips < kDrips && CountEvents(kDownloadEventFailed, drip) == 0; ++drips) drop(drips);
    ASSERT_TRUE(WaitForEvent(kDownloadEventFailed, drip)) << drips;
    // Once a minute of it was over, not before.
    const int window = static_cast<int>(kStreamRateWindowMs / 5000);
    EXPECT_GE(drips, window);
    EXPECT_LE(drips, window + 1);
    // Every byte it brought is kept for a resume.
    std::string have = ReadFile(u"DOWNLOAD:\\drip.bin~");
    EXPECT_GE(have.size(), static_cast<size_t>(window));
    EXPECT_EQ(have, std::string(have.size(), 'x'));
    EXPECT_EQ(other.CountOf("/fine"), 1);
    for (int k = drips; k <= kDrips; ++k) server.Open("d" + std::to_string(k));
}

// A disk that fills as the download's file grows, with this many bytes
// left above the reserve (room for a few of the blocks the client hands
// out, about 1 MB each).
constexpr int64_t kRoom = 5 << 19;
std::string g_watched;
int64_t FillingDisk(const char*) {
    FILE* f = fopen(g_watched.c_str(), "rb");
    long size = 0;
    if (f) {
        fseek(f, 0, SEEK_END);
        size = ftell(f);
        fclose(f);
    }
    return kDownloadFreeSpaceReserve + kRoom - size;
}

// A body without a length from a server that never ends it: the download
// stops with a failure before the free space falls below the reserve.
TEST_F(DownloadStallTest, EndlessBodyStopsAtTheFreeSpaceReserve) {
    std::string chunk = PatternBytes(1 << 20, 62);
    std::string body;
    for (int i = 0; i < 6; ++i) body += chunk;
    server.On("/endless", [body](const HttpRouteServer::Request&, int) {
        return "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + body +
               HttpRouteServer::Gate("never");
    });
    WChar real[kVfsPathUnits];
    ASSERT_TRUE(Vfs_ResolvePath(u"DOWNLOAD:\\endless.bin~", real, kVfsPathUnits));
    g_watched = testsupport::Narrow(real);
    Download_SetFreeSpaceProbe(FillingDisk);
    int64_t id = Append(server.Url("/endless"), u"DOWNLOAD:\\endless.bin", u"e");
    bool failed = WaitForEvent(kDownloadEventFailed, id);
    Download_SetFreeSpaceProbe(nullptr);
    server.Open("never");
    ASSERT_TRUE(failed);
    std::string have = ReadFile(u"DOWNLOAD:\\endless.bin~");
    EXPECT_GT(have.size(), 0u);
    EXPECT_LE(static_cast<int64_t>(have.size()), kRoom);
    EXPECT_TRUE(have == body.substr(0, have.size()));
    EXPECT_FALSE(Exists(u"DOWNLOAD:\\endless.bin"));
}

// The reserve is checked against the real file system's count.
TEST_F(DownloadStallTest, FreeSpaceComesFromTheFileSystem) {
    EXPECT_TRUE(Download_RoomFor(u"DOWNLOAD:\\some\\new\\folder\\f.bin", 4096));
    // No disk has room for this.
    EXPECT_FALSE(Download_RoomFor(u"DOWNLOAD:\\f.bin", int64_t{1} << 62));
}
}  // namespace
