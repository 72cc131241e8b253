// Download tasks against servers whose answers never move the file on: an
// answer that does not fit is dropped and asked for again, a 405 flips the
// method, and each of these is a try that brought nothing. The task must
// end (failed) after a bounded number of them instead of asking for ever;
// an empty file is a finished empty download. Every run is bounded by the
// task's own end event, and the requests the server saw are counted then.
#include <gtest/gtest.h>

#include <string>

#include "network/download/download_man.h"
#include "support/download_fixture.h"
#include "support/nginx_server.h"

namespace {
using testsupport::HttpRouteServer;
using testsupport::PatternBytes;

std::string Partial(const std::string& range, const std::string& body) {
    return "HTTP/1.1 206 X\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nContent-Range: bytes " + range + "\r\n\r\n" + body;
}

struct Behaviour {
    const char* name;
    std::string answer;
    int64_t event;  // the task's end: finished or failed
};

// What misbehaving servers answer to any request of a fresh download.
std::vector<Behaviour> Behaviours() {
    std::string small = PatternBytes(100, 3);
    std::string large = PatternBytes(100000, 4);
    return {
        {"shifted", Partial("10-109/1000", small), kDownloadEventFailed},
        {"zero-total", Partial("0-99/0", small), kDownloadEventFailed},
        {"unknown-total", Partial("0-99/*", small), kDownloadEventFailed},
        {"past-the-end", Partial("0-99/50", small), kDownloadEventFailed},
        {"past-the-end-large", Partial("0-99999/50000", large), kDownloadEventFailed},
        {"refuses-both-methods", HttpRouteServer::Response(405, ""), kDownloadEventFailed},
        {"empty-file", HttpRouteServer::Response(200, ""), kDownloadEventFinished},
    };
}

class DownloadAnswerTest : public DownloadFixture {
protected:
    // Runs one task per behaviour on the list (user or system) and checks
    // how it ended, how often the server was asked and what is on disk.
    void RunTable(bool system) {
        for (const Behaviour& b : Behaviours()) {
            std::string path = std::string("/") + (system ? "s-" : "u-") + b.name;
            std::string answer = b.answer;
            server.On(path, [answer](const HttpRouteServer::Request&, int) { return answer; });
            std::u16string local = u"DOWNLOAD:\\" + testsupport::Wide(path.substr(1));
            int64_t id = system ? SystemAppend(server.Url(path), local, u"t")
                                : Append(server.Url(path), local, u"t");
            ASSERT_GT(id, 0) << path;
            if (!WaitForEvent(b.event, id)) {
                ADD_FAILURE() << path << ": no "
                              << (b.event == kDownloadEventFinished ? "finish" : "failure")
                              << " after " << server.CountOf(path) << " requests";
                CDownloadMan::GetInstance()->Pause(id, system);
                continue;
            }
            int asked = server.CountOf(path);
            EXPECT_GE(asked, 1) << path;
            EXPECT_LE(asked, kDownloadMaxFruitlessTries) << path;
            EXPECT_EQ(
                CountEvents(kDownloadEventFinished, id) + CountEvents(kDownloadEventFailed, id), 1)
                << path;
            if (b.event == kDownloadEventFinished) {
                EXPECT_TRUE(Exists(local)) << path;
                EXPECT_EQ(ReadFile(local), "") << path;
                EXPECT_FALSE(Exists(local + u"~")) << path;
            } else {
                // Never a finished file of the wrong size.
                EXPECT_FALSE(Exists(local)) << path;
            }
        }
    }
};

TEST_F(DownloadAnswerTest, UserDownloadEndsAgainstAServerThatNeverFits) {
    RunTable(false);
}

TEST_F(DownloadAnswerTest, SystemDownloadEndsAgainstAServerThatNeverFits) {
    RunTable(true);
}

// A server that answers every try without a byte of the file, but a later
// try that brings bytes starts the count again: only tries in a row count.
TEST_F(DownloadAnswerTest, ProgressStartsTheCountAgain) {
    std::string file = PatternBytes(3000, 5);
    // Seven dropped answers, a good block, seven more, and the rest.
    server.On("/p", [=](const HttpRouteServer::Request& r, int count) {
        if (count == 8) return Partial("0-999/3000", file.substr(0, 1000));
        if (count == 16) {
            EXPECT_EQ(r.Header("Range"), "bytes=1000-");
            return Partial("1000-2999/3000", file.substr(1000));
        }
        return Partial("5-104/3000", file.substr(5, 100));
    });
    int64_t id = Append(server.Url("/p"), u"DOWNLOAD:\\p.bin", u"p");
    ASSERT_TRUE(WaitForEvent(kDownloadEventFinished, id));
    EXPECT_EQ(ReadFile(u"DOWNLOAD:\\p.bin"), file);
    EXPECT_EQ(server.CountOf("/p"), 16);
}

// A stock server's empty file: the answer is a 200 of length 0.
TEST_F(DownloadAnswerTest, EmptyFileFromNginxIsAFinishedEmptyDownload) {
    if (!testsupport::NginxServer::Available()) GTEST_SKIP() << "nginx is not installed";
    testsupport::NginxServer nginx;
    ASSERT_TRUE(nginx.ok());
    nginx.Put("/empty.bin", "");
    int64_t uid = Append(nginx.Url("/empty.bin"), u"DOWNLOAD:\\eu.bin", u"e");
    int64_t sid = SystemAppend(nginx.Url("/empty.bin"), u"DOWNLOAD:\\es.bin", u"e");
    ASSERT_TRUE(WaitForEvent(kDownloadEventFinished, uid));
    ASSERT_TRUE(WaitForEvent(kDownloadEventFinished, sid));
    EXPECT_TRUE(Exists(u"DOWNLOAD:\\eu.bin"));
    EXPECT_TRUE(Exists(u"DOWNLOAD:\\es.bin"));
    EXPECT_EQ(ReadFile(u"DOWNLOAD:\\eu.bin"), "");
    ASSERT_TRUE(nginx.WaitForLog(2));
    auto log = nginx.Log();
    EXPECT_EQ(log.size(), 2u);
    for (const auto& line : log) EXPECT_EQ(line.status, 200) << line.range;
}
}  // namespace
