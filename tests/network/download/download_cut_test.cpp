// Downloads whose answer ends in a transport error after part of the body:
// a TLS stream that stops inside a record or after whole records without a
// close_notify, and a plain connection that the server resets. Every byte
// that arrived whole before the error is in the work file when the task
// fails, and the resume asks only for the rest.
#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "network/download/download_man.h"
#include "network/http/http_client.h"
#include "support/download_fixture.h"
#include "support/loopback_server.h"
#include "support/nginx_server.h"
#include "support/test_pki.h"
#include "support/tls_answer_server.h"

namespace {
using testsupport::LoopbackServer;
using testsupport::PatternBytes;
using testsupport::TlsAnswerServer;

constexpr size_t kTotal = 400000;
constexpr size_t kSent = 300000;
// The test TLS server's last record holds this many bytes of the answer.
constexpr size_t kLastRecord = 4096;

std::string Head(size_t length) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
}

std::string Rest(const std::string& file, size_t from) {
    return "HTTP/1.1 206 X\r\nContent-Length: " + std::to_string(file.size() - from) +
           "\r\nContent-Range: bytes " + std::to_string(from) + "-" +
           std::to_string(file.size() - 1) + "/" + std::to_string(file.size()) + "\r\n\r\n" +
           file.substr(from);
}

// The "Range" value of a raw request head, or "".
std::string RangeOf(const std::string& request) {
    size_t at = request.find("\r\nRange: ");
    if (at == std::string::npos) return "";
    at += 9;
    return request.substr(at, request.find("\r\n", at) - at);
}

class DownloadCutTest : public DownloadFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(pki_.ok());
        DownloadFixture::SetUp();
        ASSERT_EQ(CHttpClient::SetExtraCaFile(pki_.caFile().c_str()), 1);
    }
    void TearDown() override {
        CHttpClient::SetExtraCaFile(nullptr);
        DownloadFixture::TearDown();
    }
    int64_t Done(int64_t id) {
        CDownloadMan* m = CDownloadMan::GetInstance();
        XCritSecHold hold(m->GetLock());
        return m->FindAny(id)->m_done;
    }
    // The failure, what the work file holds then, and the resume that
    // finishes the file.
    void Check(int64_t id, const std::u16string& local, const std::string& file, size_t kept,
               const std::function<std::string()>& resumedRange) {
        ASSERT_TRUE(WaitForEvent(kDownloadEventFailed, id));
        std::string have = ReadFile(local + u"~");
        EXPECT_EQ(have.size(), kept);
        EXPECT_TRUE(have == file.substr(0, have.size()));
        EXPECT_EQ(Done(id), static_cast<int64_t>(kept));
        EXPECT_FALSE(Exists(local));
        EXPECT_EQ(CallId(u"Resume", id), 1);
        EXPECT_EQ(resumedRange(), "bytes=" + std::to_string(kept) + "-");
        ASSERT_TRUE(WaitForEvent(kDownloadEventFinished, id));
        EXPECT_TRUE(ReadFile(local) == file) << ReadFile(local).size();
    }

    testsupport::TestPki pki_;
};

// Inside TLS the data of every whole record is kept: all of it when the
// stream stops after whole records, all but the cut record's otherwise;
// whether the body was still below the block the download writes while it
// arrives or far past it.
TEST_F(DownloadCutTest, TlsStreamCutKeepsEveryWholeRecord) {
    using Ending = TlsAnswerServer::Ending;
    const std::string file = PatternBytes(kTotal, 71);
    struct Case {
        const char* name;
        Ending ending;
        size_t sent;
        size_t kept;
    } cases[] = {
        {"small-after-whole-records", Ending::kNoNotify, 10000, 10000},
        {"small-inside-a-record", Ending::kInsideRecord, 10000, 10000 - kLastRecord},
        {"after-whole-records", Ending::kNoNotify, kSent, kSent},
        {"inside-a-record", Ending::kInsideRecord, kSent, kSent - kLastRecord},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TlsAnswerServer server(
            pki_.certFile("good"), pki_.keyFile("good"),
            [&](const std::string& request, int count) {
                if (count == 1)
                    return TlsAnswerServer::Answer{Head(kTotal) + file.substr(0, c.sent), c.ending};
                size_t from = std::stoul(RangeOf(request).substr(6));
                return TlsAnswerServer::Answer{Rest(file, from), Ending::kCloseNotify};
            });
        ASSERT_TRUE(server.ok());
        const std::u16string local = u"DOWNLOAD:\\tls-" + testsupport::Wide(c.name) + u".bin";
        int64_t id = Append(server.Url("/f"), local, u"t");
        ASSERT_GT(id, 0);
        Check(id, local, file, c.kept, [&] {
            FrameUntil([&] { return server.Requests().size() >= 2; });
            auto requests = server.Requests();
            return requests.size() == 2 ? RangeOf(requests[1]) : std::string("none");
        });
    }
}

// A plain connection reset by the server: every byte read before the
// reset, whether the body was still below the block the download writes
// while it arrives or far past it.
TEST_F(DownloadCutTest, PlainResetKeepsEveryByteRead) {
    const std::string file = PatternBytes(kTotal, 72);
    LoopbackServer peer;
    ASSERT_TRUE(peer.ok());
    auto request = [&](int fd) {
        std::string head;
        while (head.find("\r\n\r\n") == std::string::npos)
            if (LoopbackServer::receiveSome(fd, &head) <= 0) return std::string();
        return head;
    };
    for (size_t sent : {size_t{10000}, kSent}) {
        SCOPED_TRACE(sent);
        const std::u16string local = u"DOWNLOAD:\\reset-" + testsupport::Wide(std::to_string(sent));
        int64_t id = Append("http://127.0.0.1:" + std::to_string(peer.port()) + "/f", local, u"r");
        ASSERT_GT(id, 0);
        int fd = peer.accept();
        ASSERT_GE(fd, 0);
        ASSERT_FALSE(request(fd).empty());
        ASSERT_TRUE(LoopbackServer::sendAll(fd, Head(kTotal) + file.substr(0, sent)));
        // Every byte is with the client's system before the reset, which
        // would otherwise throw away what is still on its way.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        int unacknowledged = 1;
        while (ioctl(fd, SIOCOUTQ, &unacknowledged) == 0 && unacknowledged > 0 &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(unacknowledged, 0);
        linger abort{1, 0};
        ASSERT_EQ(setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort), 0);
        peer.close(fd);
        Check(id, local, file, sent, [&] {
            int again = peer.accept();
            std::string head = again >= 0 ? request(again) : "";
            if (!head.empty()) {
                size_t from = std::stoul(RangeOf(head).substr(6));
                LoopbackServer::sendAll(again, Rest(file, from));
                peer.close(again);
            }
            return RangeOf(head);
        });
    }
}
}  // namespace
