// The HTTP client against a local server: the test thread answers as the
// server, the client runs on its own worker thread, and the fake clock
// decides when deadlines pass.
#include "network/http/http_client.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "graphics/core/app_ledger.h"
#include "network/http/http_connection.h"
#include "network/pipe/base_cmd.h"
#include "support/fake_clock.h"
#include "support/http_client_harness.h"
#include "support/http_test_server.h"
#include "support/vfs_root.h"

using testsupport::HttpEventRecord;
using testsupport::HttpTestServer;

namespace {
constexpr char kOk[] = "HTTP/1.1 200 OK\r\nConnection: Keep-Alive\r\nContent-Length: 2\r\n\r\nok";

class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server_.ok());
        ASSERT_TRUE(harness_.ok());
    }
    // The event count and the last event once it arrived.
    HttpEventRecord Next() {
        ++expected_;
        EXPECT_TRUE(harness_.waitForEvents(expected_));
        auto events = harness_.events();
        return events.size() >= expected_ ? events[expected_ - 1] : HttpEventRecord{};
    }
    std::string Port() const { return std::to_string(server_.port()); }
    // Moves the fake clock once the client's worker has finished what it was
    // doing: the server sees a request as soon as it is sent, before the
    // worker has set the connection's deadline from the clock, and a clock
    // moved in between would push that deadline back. A job runs on the
    // worker only after its current step.
    void Advance(int64_t ms) {
        harness_.post([](CHttpClient&) {});
        EXPECT_TRUE(harness_.waitForJobs());
        clock_.advance(ms);
    }
    // Asks for the address and plays the server up to the whole request:
    // the server's end of the connection (-1 when nothing came), the
    // request in lastRequest_.
    int Begin(const std::string& address, CBaseCmd* owner = nullptr) {
        harness_.request(address, owner);
        int fd = server_.accept();
        lastRequest_ = fd >= 0 ? server_.readRequest(fd) : "";
        return lastRequest_.empty() ? -1 : fd;
    }

    testsupport::FakeClock clock_;  // outlives the client's worker
    HttpTestServer server_;
    testsupport::HttpClientHarness harness_;
    size_t expected_ = 0;
    std::string lastRequest_;
};

// A download owner whose running state the test switches.
struct DownloadOwner : CBaseCmd {
    std::atomic<int> running{1};
    DownloadOwner() { m_kind = kCmdUserDownload; }
    int WantsAnswer(uint64_t) const override { return running.load(); }
};
}  // namespace

TEST_F(HttpClientTest, RequestCarriesItsHeadersAndTheResponseComesBack) {
    harness_.client().SetUserAgentAndProxy("T/1", nullptr, 0);
    harness_.post([&](CHttpClient& client) {
        CHttpVessel* v = client.AcquireVessel(server_.url("/page?x=1").c_str(), 15000);
        ASSERT_NE(v, nullptr);
        v->SetHeader("KTAccept-Encoding", "gzip,deflate");
        v->SetPostBody("a=1", 3);
    });
    int fd = server_.accept();
    ASSERT_GE(fd, 0);
    EXPECT_EQ(server_.readRequest(fd), "POST /page?x=1 HTTP/1.1\r\n"
                                       "Host: 127.0.0.1:" + Port() + "\r\n"
                                       "User-Agent: T/1\r\n"
                                       "KTAccept-Encoding: gzip,deflate\r\n"
                                       "Content-Length: 3\r\n"
                                       "Connection: Keep-Alive\r\n"
                                       "\r\n"
                                       "a=1");
    server_.send(fd, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Encoding: GZIP\r\n"
                     "Connection: close\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n");
    HttpEventRecord done = Next();
    EXPECT_EQ(done.type, kHttpEventDone);
    EXPECT_EQ(done.vessel, 0);
    EXPECT_EQ(done.status, 200);
    // The compressed body is marked for the file container reader.
    EXPECT_EQ(done.body, std::string("abcde\x50\x4B\x09\x0A", 9));
    EXPECT_EQ(done.header("Content-Length"), "5");
    EXPECT_EQ(done.header("Transfer-Encoding"), "<none>");
    // Without "Connection: Keep-Alive" the connection ends with the response.
    EXPECT_TRUE(server_.waitForClose(fd));
}

TEST_F(HttpClientTest, KeptAliveConnectionIsReusedForTheSameHostOnly) {
    int fd = Begin(server_.url("/one"));
    ASSERT_GE(fd, 0);
    server_.send(fd, kOk);
    EXPECT_EQ(Next().type, kHttpEventDone);

    harness_.request(server_.url("/two"));
    std::string second = server_.readRequest(fd);  // same connection
    EXPECT_EQ(second.substr(0, second.find("\r\n")), "GET /two HTTP/1.1");
    server_.send(fd, kOk);
    EXPECT_EQ(Next().type, kHttpEventDone);
    int idle = 0;
    for (int slot = 0; slot < kHttpConnections; ++slot)
        idle += harness_.client().GetConnection(slot)->m_state == kConnectionIdle;
    EXPECT_EQ(idle, 1);

    // Another host name for the same server needs a connection of its own.
    int other = Begin("http://localhost:" + Port() + "/three");
    ASSERT_GE(other, 0);
    EXPECT_EQ(HttpTestServer::header(lastRequest_, "Host"), "localhost:" + Port());
    server_.send(other, kOk);
    EXPECT_EQ(Next().type, kHttpEventDone);
}

TEST_F(HttpClientTest, CookiesAndSessionIdsGoBackToTheirHostOnly) {
    int fd = Begin(server_.url("/login"));
    ASSERT_GE(fd, 0);
    EXPECT_EQ(HttpTestServer::header(lastRequest_, "Cookie"), "<none>");
    server_.send(fd, "HTTP/1.1 200 OK\r\nConnection: Keep-Alive\r\nContent-Length: 0\r\n"
                     "Set-Cookie: first=1; Path=/\r\nSet-Cookie: sid=abc; Path=/; HttpOnly\r\n"
                     "sessionId: S1\r\nnp_sessionId: \r\n\r\n");
    EXPECT_EQ(Next().type, kHttpEventDone);

    harness_.request(server_.url("/next"));
    std::string next = server_.readRequest(fd);
    // Every Set-Cookie of the response is kept, in order.
    EXPECT_EQ(HttpTestServer::header(next, "Cookie"), "first=1;sid=abc");
    EXPECT_EQ(HttpTestServer::header(next, "sessionId"), "S1");
    EXPECT_EQ(HttpTestServer::header(next, "np_sessionId"), "<none>");  // empty: not sent
    EXPECT_LT(next.find("Connection: Keep-Alive"), next.find("Cookie: "));
    server_.send(fd, kOk);
    EXPECT_EQ(Next().type, kHttpEventDone);

    int other = Begin("http://localhost:" + Port() + "/elsewhere");
    ASSERT_GE(other, 0);
    EXPECT_EQ(HttpTestServer::header(lastRequest_, "Cookie"), "<none>");
    EXPECT_EQ(HttpTestServer::header(lastRequest_, "sessionId"), "<none>");
    server_.send(other, kOk);
    EXPECT_EQ(Next().type, kHttpEventDone);
}

TEST_F(HttpClientTest, DeadlinesFollowTheClock) {
    // No answer at all: a time-out once the deadline has passed.
    int fd = Begin(server_.url("/slow"));  // 15000 ms to answer
    ASSERT_GE(fd, 0);
    Advance(14000);
    // Another request's round trip shows the sweep has had its chances.
    int quick = Begin(server_.url("/quick"));
    ASSERT_GE(quick, 0);
    server_.send(quick, "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
    EXPECT_EQ(Next().vessel, 1);
    Advance(1001);
    HttpEventRecord timedOut = Next();
    EXPECT_EQ(timedOut.type, kHttpEventTimeOut);
    EXPECT_EQ(timedOut.vessel, 0);
    EXPECT_TRUE(server_.waitForClose(fd));

    // Read until the close, with body bytes: the deadline cuts the body
    // short, so it is a time-out, not a whole body.
    fd = Begin(server_.url("/stream"));
    ASSERT_GE(fd, 0);
    server_.send(fd, "HTTP/1.0 200 OK\r\nConnection: close\r\n\r\npart");
    harness_.post([](CHttpClient&) {});  // one more tick: the bytes are in
    ASSERT_TRUE(harness_.waitForJobs());
    Advance(15001);
    HttpEventRecord partial = Next();
    EXPECT_EQ(partial.type, kHttpEventTimeOut);
    EXPECT_TRUE(server_.waitForClose(fd));
}

namespace {
// The server's side of a connection that answers one byte every 40 ms and
// never ends, until it is stopped (or the client goes away).
class Dripper {
public:
    explicit Dripper(int fd) : thread_([this, fd] { Run(fd); }) {}
    ~Dripper() {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    int Sent() const { return sent_.load(); }

private:
    void Run(int fd) {
        std::unique_lock<std::mutex> hold(mutex_);
        while (!stop_ && ::send(fd, "x", 1, MSG_NOSIGNAL) == 1) {
            ++sent_;
            changed_.wait_for(hold, std::chrono::milliseconds(40), [&] { return stop_; });
        }
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    bool stop_ = false;
    std::atomic<int> sent_{0};
    std::thread thread_;
};
}  // namespace

// One server that keeps a connection busy with a byte now and then neither
// holds up the other requests nor keeps its own request alive: its rate is
// far below the least one once a time-out has passed.
TEST_F(HttpClientTest, ADrippingServerHoldsUpNothingAndStillTimesOut) {
    int drip = Begin(server_.url("/drip"));
    ASSERT_GE(drip, 0);
    ASSERT_TRUE(server_.send(drip, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n"));
    Dripper dripper(drip);

    int quick = Begin(server_.url("/quick"));
    ASSERT_GE(quick, 0);
    server_.send(quick, kOk);
    HttpEventRecord done = Next();
    EXPECT_EQ(done.type, kHttpEventDone);
    EXPECT_EQ(done.vessel, 1);

    // The dripper has begun before the deadline passes.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (dripper.Sent() == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    Advance(15001);
    HttpEventRecord timedOut = Next();
    EXPECT_EQ(timedOut.type, kHttpEventTimeOut);
    EXPECT_EQ(timedOut.vessel, 0);
    EXPECT_GT(dripper.Sent(), 0);
    EXPECT_TRUE(server_.waitForClose(drip));
}

// An answer held in memory that keeps coming at a slow but steady rate
// outlives the time-out (200 KB at 10 KB a second); one that keeps above
// the least rate still ends at the overall cap.
TEST_F(HttpClientTest, ASlowSteadyAnswerFinishesAndTheCapEndsAnyAnswer) {
    std::string body(200000, 'b');
    int fd = Begin(server_.url("/steady"));
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(server_.send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 200000\r\n\r\n"));
    for (size_t at = 0; at < body.size(); at += 10000) {
        ASSERT_TRUE(server_.send(fd, body.substr(at, 10000)));
        Advance(1000);
    }
    HttpEventRecord done = Next();
    EXPECT_EQ(done.type, kHttpEventDone);
    EXPECT_TRUE(done.body == body);

    // 6 KB every ten seconds: above the least rate, never idle for a
    // time-out, and still cut off at the cap.
    fd = Begin(server_.url("/endless"));
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(server_.send(fd, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n"));
    int64_t elapsed = 0;
    for (; elapsed <= int64_t{kAnswerCapMs} && harness_.events().size() < expected_ + 1;
         elapsed += 10000) {
        ASSERT_TRUE(server_.send(fd, std::string(60000, 'e')));
        Advance(10000);
    }
    HttpEventRecord capped = Next();
    EXPECT_EQ(capped.type, kHttpEventTimeOut);
    EXPECT_GE(elapsed, int64_t{kAnswerCapMs} - 10000);
}

// Bytes after the announced length belong to no request of ours: the
// response ends there and the connection is not used again.
TEST_F(HttpClientTest, BytesPastTheLengthEndTheResponseAndTheConnection) {
    int fd = Begin(server_.url("/a"));
    ASSERT_GE(fd, 0);
    server_.send(fd,
                 "HTTP/1.1 200 OK\r\nConnection: Keep-Alive\r\nContent-Length: 2\r\n\r\n"
                 "okHTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nforge");
    HttpEventRecord done = Next();
    EXPECT_EQ(done.type, kHttpEventDone);
    EXPECT_EQ(done.body, "ok");
    EXPECT_TRUE(server_.waitForClose(fd));
}

// A line break in an address or a header never reaches the wire: the
// request fails with the error answer.
TEST_F(HttpClientTest, RequestsWithLineBreaksFailWithoutASingleByteSent) {
    harness_.post([&](CHttpClient& client) {
        CHttpVessel* v = client.AcquireVessel(server_.url("/a").c_str(), 15000);
        ASSERT_NE(v, nullptr);
        v->SetHeader("X-Note", "1\r\n\r\nGET /smuggled HTTP/1.1");
        v->SetGetBody(nullptr, 0);
    });
    int fd = server_.accept();
    ASSERT_GE(fd, 0);
    EXPECT_EQ(Next().type, kHttpEventError);
    EXPECT_EQ(server_.readRequest(fd), "");  // closed without a request
}

TEST_F(HttpClientTest, IdleKeptAliveConnectionClosesAtItsDeadline) {
    int fd = Begin(server_.url("/a"));
    ASSERT_GE(fd, 0);
    server_.send(fd, kOk);
    EXPECT_EQ(Next().type, kHttpEventDone);
    Advance(30001);
    EXPECT_TRUE(server_.waitForClose(fd));
    EXPECT_EQ(harness_.events().size(), 1u);  // nobody to tell
}

TEST_F(HttpClientTest, PeerClosingEndsTheResponseOrFailsIt) {
    struct Case {
        const char* response;
        int type;
        int64_t status;
        const char* body;
    } cases[] = {
        // A counted body cut short fails, however much of it came (what
        // came is held, charged, as it arrives).
        {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", kHttpEventError, 200, "abc"},
        {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nall of it", kHttpEventDone, 200, "all of it"},
        {"HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\nConnection: close\r\n\r\n", kHttpEventDone,
         302, ""},
        {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", kHttpEventError, 200, ""},
        {"HTTP/1.1 200 OK\r\nContent-", kHttpEventError, 0, ""},
    };
    for (const Case& c : cases) {
        int fd = Begin(server_.url("/x"));
        ASSERT_GE(fd, 0);
        server_.send(fd, c.response);
        server_.close(fd);
        HttpEventRecord event = Next();
        EXPECT_EQ(event.type, c.type) << c.response;
        EXPECT_EQ(event.status, c.status) << c.response;
        EXPECT_EQ(event.body, c.body) << c.response;
    }
}

TEST_F(HttpClientTest, RedirectIsFollowedOnTheSameVesselWhenTheOwnerRearmsIt) {
    harness_.setAnswer([&](CHttpClient& client, CHttpVessel* v, int type) {
        if (type != kHttpEventDone || v->m_status != 302) return 1;
        // What the network manager does with a redirect.
        std::string location = server_.url(v->GetHeader("Location"));
        v->ParseUrl(location.c_str(), 0);
        client.RearmVessel(v);
        v->SetGetBody(nullptr, 0);
        return 0;
    });
    int fd = Begin(server_.url("/old"));
    ASSERT_GE(fd, 0);
    server_.send(fd, "HTTP/1.1 302 Found\r\nLocation: /new\r\nConnection: Keep-Alive\r\n"
                     "Content-Length: 0\r\n\r\n");
    EXPECT_EQ(Next().status, 302);
    std::string again = server_.readRequest(fd);
    EXPECT_EQ(again.substr(0, again.find("\r\n")), "GET /new HTTP/1.1");
    EXPECT_EQ(HttpTestServer::header(again, "Host"), "127.0.0.1:" + Port());
    server_.send(fd, kOk);
    HttpEventRecord done = Next();
    EXPECT_EQ(done.status, 200);
    EXPECT_EQ(done.vessel, 0);
}

TEST_F(HttpClientTest, MalformedAndOversizedResponsesAreRefused) {
    const std::string cases[] = {
        "HTTP/1.1 200 OK\r\nX-Long: " + std::string(kHttpMaxHeadBytes + 10, 'a'),
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n",
        "SSH-2.0-Server\r\n\r\n",
        "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n",
    };
    for (const std::string& response : cases) {
        int fd = Begin(server_.url("/bad"));
        ASSERT_GE(fd, 0);
        server_.send(fd, response);
        EXPECT_EQ(Next().type, kHttpEventError) << response.substr(0, 40);
        EXPECT_TRUE(server_.waitForClose(fd));
    }
}

TEST_F(HttpClientTest, AddressesThatCannotBeReachedFailAsConnectionErrors) {
    int closedPort;
    {
        HttpTestServer gone;
        closedPort = gone.port();
    }
    harness_.request("http://127.0.0.1:0/");  // the connect cannot even start
    EXPECT_EQ(Next().type, kHttpEventError);
    harness_.request("http://127.0.0.1:" + std::to_string(closedPort) + "/");  // refused
    EXPECT_EQ(Next().type, kHttpEventError);
}

// A server alone leaves kHttpKeptFree of the connection slots and of the
// request records, whether or not another server's request waits yet: of
// four requests to it, three go out and the fourth waits, ready, for one
// of them; a fifth record is refused it. Another server's request, made
// after all that, takes a record and a slot that are left at once. Before,
// the first server took every slot and every record, and the other
// server's request waited for one of its requests to end (a time-out, for
// a server that answers nothing).
TEST_F(HttpClientTest, AServerAloneKeepsARecordAndASlotForAnotherServer) {
    for (int i = 0; i < kHttpAloneRecords; ++i)
        harness_.request(server_.url("/" + std::to_string(i)));
    int fds[kHttpAloneSlots];
    for (int& fd : fds) {
        fd = server_.accept();
        ASSERT_GE(fd, 0);
        ASSERT_NE(server_.readRequest(fd), "");
    }
    // A pass of the client's loop after all four were ready is over: the
    // fourth still waits, and a fifth record for the server is refused.
    ASSERT_TRUE(harness_.waitForJobs());
    harness_.post([](CHttpClient&) {});
    ASSERT_TRUE(harness_.waitForJobs());
    int64_t lastState = -1;
    bool nextRefused = false;
    harness_.post([&](CHttpClient& client) {
        lastState = client.GetVessel(kHttpAloneRecords - 1)->m_state;
        nextRefused = client.AcquireVessel(server_.url("/6").c_str(), 15000) == nullptr;
    });
    ASSERT_TRUE(harness_.waitForJobs());
    EXPECT_EQ(lastState, kVesselReady);
    EXPECT_TRUE(nextRefused);

    HttpTestServer other;
    ASSERT_TRUE(other.ok());
    harness_.request(other.url("/other"));
    int theirs = other.accept();
    ASSERT_GE(theirs, 0);
    std::string request = other.readRequest(theirs);
    EXPECT_EQ(request.substr(0, request.find("\r\n")), "GET /other HTTP/1.1");
    other.send(theirs, kOk);
    EXPECT_EQ(Next().type, kHttpEventDone);

    // The fourth goes once one of the three is answered.
    server_.send(fds[2], "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
    EXPECT_EQ(Next().type, kHttpEventDone);
    int last = server_.accept();
    ASSERT_GE(last, 0);
    request = server_.readRequest(last);
    EXPECT_EQ(request.substr(0, request.find("\r\n")),
              "GET /" + std::to_string(kHttpAloneRecords - 1) + " HTTP/1.1");
}

// A server that keeps its answers back leaves kHttpKeptFree of the slots
// while another server's request waits for one: with three of its requests
// on the wire, another of its own and another server's request made ready
// together (its own the older, on the lower vessel), the other server's
// takes a slot; the server's own goes once one of the three ends (a slot
// free again beside the one kept free is not its server's). Before, the fifth took the last slot, and the
// other server's request waited for one of the held ones to end.
TEST_F(HttpClientTest, AServerWithItsShareOfTheSlotsLetsAnotherServersRequestTakeTheLast) {
    HttpTestServer other;
    ASSERT_TRUE(other.ok());
    int held[kHttpAloneSlots];
    for (int& fd : held) {
        fd = Begin(server_.url("/held"));
        ASSERT_GE(fd, 0);
    }
    harness_.post([&](CHttpClient& client) {
        for (const std::string& address : {server_.url("/fifth"), other.url("/other")}) {
            CHttpVessel* vessel = client.AcquireVessel(address.c_str(), 15000);
            ASSERT_NE(vessel, nullptr);
            vessel->SetGetBody(nullptr, 0);
        }
    });
    int theirs = other.accept();
    ASSERT_GE(theirs, 0);
    std::string request = other.readRequest(theirs);
    EXPECT_EQ(request.substr(0, request.find("\r\n")), "GET /other HTTP/1.1");
    // The fifth waits, ready: its server would leave fewer than
    // kHttpKeptFree slots free.
    int64_t fifthState = -1;
    // Reads the state of the fifth's vessel on the client's thread.
    auto readFifth = [&] {
        harness_.post([&](CHttpClient& client) {
            for (int i = 0; i < kHttpVessels; ++i) {
                const CHttpVessel* vessel = client.GetVessel(i);
                if (vessel->m_target && std::string(vessel->m_target) == "/fifth")
                    fifthState = vessel->m_state;
            }
        });
    };
    readFifth();
    ASSERT_TRUE(harness_.waitForJobs());
    EXPECT_EQ(fifthState, kVesselReady);
    other.send(theirs, kOk);
    EXPECT_EQ(Next().type, kHttpEventDone);
    // The other server's slot is free (kept alive for it): not the fifth's.
    harness_.post([](CHttpClient&) {});
    ASSERT_TRUE(harness_.waitForJobs());
    readFifth();
    ASSERT_TRUE(harness_.waitForJobs());
    EXPECT_EQ(fifthState, kVesselReady);
    server_.send(held[0], "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
    EXPECT_EQ(Next().type, kHttpEventDone);
    int fifth = server_.accept();
    ASSERT_GE(fifth, 0);
    request = server_.readRequest(fifth);
    EXPECT_EQ(request.substr(0, request.find("\r\n")), "GET /fifth HTTP/1.1");
}

TEST_F(HttpClientTest, UserDownloadBodyIsHandedOutInBlocks) {
    DownloadOwner owner;
    std::string handed;
    std::atomic<bool> stopAtBlock{false};
    harness_.setAnswer([&](CHttpClient&, CHttpVessel* v, int type) {
        if (type == kHttpEventPartial && stopAtBlock) owner.running = 0;
        if (type != kHttpEventPartial && type != kHttpEventDone) return 1;
        // What the download's block writer does.
        handed.append(reinterpret_cast<const char*>(v->m_body.GetData()),
                      static_cast<size_t>(v->m_body.GetLength()));
        v->m_deliveredCount += v->m_body.GetLength();
        v->m_firstBlock = 1;
        v->m_body.Reset();
        return 1;
    });
    int fd = Begin(server_.url("/file"), &owner);
    ASSERT_GE(fd, 0);
    std::string file;
    for (int i = 0; i < 40000; ++i) file.push_back(static_cast<char>('A' + i % 23));
    server_.send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 40000\r\n\r\n" + file.substr(0, 20000));
    HttpEventRecord partial = Next();
    EXPECT_EQ(partial.type, kHttpEventPartial);
    EXPECT_GT(partial.body.size(), static_cast<size_t>(kHttpPartialBlock));
    server_.send(fd, file.substr(20000));
    HttpEventRecord last;
    do last = Next();
    while (last.type == kHttpEventPartial);
    EXPECT_EQ(last.type, kHttpEventDone);
    EXPECT_TRUE(handed == file);

    // A task that stopped while its block was written loses the connection.
    stopAtBlock = true;
    fd = Begin(server_.url("/file"), &owner);
    ASSERT_GE(fd, 0);
    server_.send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 40000\r\n\r\n" + file.substr(0, 20000));
    EXPECT_EQ(Next().type, kHttpEventPartial);
    EXPECT_EQ(Next().type, kHttpEventError);
    EXPECT_TRUE(server_.waitForClose(fd));
}

// An answer its owner stopped waiting for (a paused or removed download)
// goes with its connection at the client's next pass, whether or not its
// server says anything more, and a request still waiting for a connection
// is not sent at all: either way the request is reported failed and no
// slot is left busy.
TEST_F(HttpClientTest, AnAnswerNobodyWaitsForEndsWithItsConnection) {
    // The server has sent the head and part of the body and falls silent.
    DownloadOwner silent;
    int fd = Begin(server_.url("/silent"), &silent);
    ASSERT_GE(fd, 0);
    server_.send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 50000\r\n\r\n" + std::string(1000, 's'));
    // Once the client has read the part (two passes of its loop later),
    // the owner stops waiting; the server sends nothing more.
    for (int pass = 0; pass < 2; ++pass) {
        harness_.post([](CHttpClient&) {});
        ASSERT_TRUE(harness_.waitForJobs());
    }
    silent.running = 0;
    EXPECT_EQ(Next().type, kHttpEventError);
    EXPECT_TRUE(server_.waitForClose(fd));

    // The owner stops before its request was put on a connection: not
    // even a kept-alive one to its server, which would send it at once, is
    // used (nor closed).
    int kept = Begin(server_.url("/kept"));
    ASSERT_GE(kept, 0);
    server_.send(kept, kOk);
    EXPECT_EQ(Next().type, kHttpEventDone);
    DownloadOwner early;
    harness_.post([&](CHttpClient& client) {
        CHttpVessel* v = client.AcquireVessel(server_.url("/early").c_str(), 15000);
        ASSERT_NE(v, nullptr);
        v->SetOwner(&early);
        v->SetGetBody(nullptr, 0);
        early.running = 0;
    });
    EXPECT_EQ(Next().type, kHttpEventError);
    harness_.post([](CHttpClient&) {});
    ASSERT_TRUE(harness_.waitForJobs());
    int idle = 0;
    for (int slot = 0; slot < kHttpConnections; ++slot) {
        int64_t state = harness_.client().GetConnection(slot)->m_state;
        EXPECT_NE(state, kConnectionBusy) << slot;
        idle += state == kConnectionIdle;
    }
    EXPECT_EQ(idle, 1);
    for (int number = 0; number < kHttpVessels; ++number)
        EXPECT_EQ(harness_.client().GetVessel(number)->m_state, kVesselFree) << number;
}

// However fast the body arrives, a download is read and handed out a slice
// at a time: read whole first, a body past the in-memory bound failed
// before anything of it went out.
TEST_F(HttpClientTest, AFastDownloadIsHandedOutASliceAtATime) {
    DownloadOwner owner;
    size_t handed = 0;
    harness_.setAnswer([&](CHttpClient&, CHttpVessel* v, int type) {
        if (type != kHttpEventPartial && type != kHttpEventDone) return 1;
        handed += static_cast<size_t>(v->m_body.GetLength());
        v->m_deliveredCount += v->m_body.GetLength();
        v->m_body.Reset();
        return 1;
    });
    int fd = Begin(server_.url("/big"), &owner);
    ASSERT_GE(fd, 0);
    const size_t size = size_t{6} << 20;
    server_.send(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(size) + "\r\n\r\n" +
                         std::string(size, 'x'));
    HttpEventRecord last;
    size_t largest = 0;
    do {
        last = Next();
        largest = std::max(largest, last.body.size());
    } while (last.type == kHttpEventPartial);
    EXPECT_EQ(last.type, kHttpEventDone);
    EXPECT_EQ(handed, size);
    EXPECT_LT(largest, size_t{2} << 20);
}

TEST_F(HttpClientTest, MultipartUploadArrivesWhole) {
    testsupport::VfsRoot root;
    std::string file;
    for (int i = 0; i < 300000; ++i) file.push_back(static_cast<char>(i * 7));
    root.write("big.bin", file);
    struct Upload : CBaseCmd {
        std::atomic<int64_t> sent{0};
        const char* GetFileField() const override { return "f:big.bin@application/octet-stream"; }
        void AddBytesSent(int64_t n, int) override { sent += n; }
    } owner;
    owner.m_kind = kCmdMultipartUpload;
    owner.m_timeOut = 25000;
    harness_.post([&](CHttpClient& client) {
        CHttpVessel* v = client.AcquireVessel(server_.url("/up").c_str(), 20000);
        ASSERT_NE(v, nullptr);
        v->SetOwner(&owner);
        EXPECT_EQ(v->m_timeOut, 25000);
        ASSERT_EQ(CHttpClient::BuildMultipart(v, u"ORBITA:\\big.bin"), 300000);
    });
    int fd = server_.accept();
    ASSERT_GE(fd, 0);
    std::string request = server_.readRequest(fd, 60000);
    std::string body = HttpTestServer::body(request);
    EXPECT_EQ(HttpTestServer::header(request, "Content-Length"), std::to_string(body.size()));
    size_t start = body.find("\r\n\r\n") + 4;
    EXPECT_TRUE(body.substr(start, file.size()) == file);
    EXPECT_EQ(body.substr(start + file.size()), "\r\n-----------------------------7dd3963511552--\r\n");
    server_.send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    EXPECT_EQ(Next().type, kHttpEventDone);
    EXPECT_EQ(owner.sent.load(), 300000);
}

TEST_F(HttpClientTest, AbortAllFailsRequestsInFlight) {
    int fd = Begin(server_.url("/held"));
    ASSERT_GE(fd, 0);
    harness_.client().AbortAll();  // from another thread, as the network-down event does
    ASSERT_EQ(harness_.events().size(), 1u);  // reported before AbortAll returned
    EXPECT_EQ(Next().type, kHttpEventError);
    EXPECT_TRUE(server_.waitForClose(fd));
    // The answer 1 freed the vessel: the next request takes it again.
    int next = Begin(server_.url("/after"));
    ASSERT_GE(next, 0);
    server_.send(next, kOk);
    HttpEventRecord after = Next();
    EXPECT_EQ(after.type, kHttpEventDone);
    EXPECT_EQ(after.vessel, 0);
}

// The copy of a request body that goes out on the connection is the page's
// too: charged to the request's application before it is made, so a request
// whose copy does not fit fails before any of it is sent, and one that fits
// goes out whole; either way every charge comes back.
TEST_F(HttpClientTest, TheCopyOfABodyOnItsWayOutIsChargedToTheRequestsApplication) {
    const uint64_t ceiling = AppLedger_Ceiling();
    AppLedger_SetCeiling(uint64_t{1} << 20);
    AppLedger_SetCurrent("send-charge");
    const int32_t app = AppLedger_Current();
    CBaseCmd owner;
    ASSERT_TRUE(owner.m_charge.SetFor(app, 1000));
    struct Case {
        size_t bytes;  // the vessel's copy fits; the second one only for the first
        bool sent;
    };
    for (const Case& c : {Case{300 << 10, true}, Case{600 << 10, false}}) {
        const std::string body(c.bytes, 'b');
        harness_.post([&](CHttpClient& client) {
            CHttpVessel* v = client.AcquireVessel(server_.url("/up").c_str(), 15000);
            ASSERT_NE(v, nullptr);
            v->SetOwner(&owner);
            ASSERT_EQ(v->SetPostBody(body.data(), static_cast<int64_t>(body.size())), 1);
        });
        const int fd = server_.accept();
        ASSERT_GE(fd, 0);
        if (c.sent) {
            EXPECT_EQ(HttpTestServer::body(server_.readRequest(fd)), body);
            server_.send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
            EXPECT_EQ(Next().type, kHttpEventDone) << c.bytes;
        } else {
            EXPECT_EQ(Next().type, kHttpEventError) << c.bytes;
            EXPECT_TRUE(server_.waitForClose(fd)) << "nothing sent, the connection ended";
        }
        harness_.post([](CHttpClient&) {});
        EXPECT_TRUE(harness_.waitForJobs());
        EXPECT_EQ(AppLedger_Bytes(app), 1000u) << c.bytes;
        server_.close(fd);
    }
    owner.m_charge.Return();
    AppLedger_SetCurrent(nullptr);
    AppLedger_SetCeiling(ceiling);
}
