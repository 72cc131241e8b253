// "https://" requests against a scripted TLS peer that breaks the exchange
// at each stage, and many failed and aborted handshakes in a row (the
// sanitizers watch for leaks).
#include <gtest/gtest.h>

#include <poll.h>

#include <chrono>
#include <memory>
#include <string>

#include "network/http/http_client.h"
#include "support/fake_clock.h"
#include "support/http_client_harness.h"
#include "support/test_pki.h"
#include "support/tls_fault_peer.h"

using testsupport::HttpEventRecord;
using testsupport::TlsFaultPeer;

namespace {

class HttpsFault : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pki_.ok());
        ASSERT_EQ(CHttpClient::SetExtraCaFile(pki_.caFile().c_str()), 1);
        ASSERT_TRUE(harness_.ok());
    }
    void TearDown() override { CHttpClient::SetExtraCaFile(nullptr); }

    std::unique_ptr<TlsFaultPeer> Peer(TlsFaultPeer::Fault fault) {
        auto peer =
            std::make_unique<TlsFaultPeer>(fault, pki_.certFile("good"), pki_.keyFile("good"));
        EXPECT_TRUE(peer->ok());
        return peer;
    }
    static std::string Url(const TlsFaultPeer& peer) {
        return "https://localhost:" + std::to_string(peer.port()) + "/x";
    }
    HttpEventRecord Next() {
        ++expected_;
        EXPECT_TRUE(harness_.waitForEvents(expected_, 60000));
        auto events = harness_.events();
        return events.size() >= expected_ ? events[expected_ - 1] : HttpEventRecord{};
    }
    // Waits (on the condition, in short polls) until the peer has accepted
    // this many connections.
    static bool WaitForConnections(const TlsFaultPeer& peer, int count) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (peer.connections() < count) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            poll(nullptr, 0, 1);
        }
        return true;
    }

    testsupport::TestPki pki_;
    testsupport::FakeClock clock_;  // outlives the client's worker
    testsupport::HttpClientHarness harness_;
    size_t expected_ = 0;
};

}  // namespace

TEST_F(HttpsFault, APeerThatBreaksTheExchangeFailsTheRequest) {
    struct Case {
        TlsFaultPeer::Fault fault;
        int requests;  // requests the peer read inside TLS
    };
    const Case cases[] = {
        {TlsFaultPeer::Fault::kCloseAfterHello, 0},
        {TlsFaultPeer::Fault::kGarbage, 0},
        {TlsFaultPeer::Fault::kCloseMidBody, 1},
    };
    for (const Case& c : cases) {
        auto peer = Peer(c.fault);
        harness_.request(Url(*peer));
        HttpEventRecord failed = Next();
        int fault = static_cast<int>(c.fault);
        EXPECT_EQ(failed.type, kHttpEventError) << fault;
        EXPECT_EQ(peer->requests(), c.requests) << fault;
        // Never tried again, in TLS or in clear.
        EXPECT_EQ(peer->connections(), 1) << fault;
    }
}

// Many servers end the TCP stream without a close_notify: the answer is
// judged by its framing, as in clear.
TEST_F(HttpsFault, AnEndWithoutCloseNotifyIsJudgedByTheFraming) {
    struct Case {
        TlsFaultPeer::Fault fault;
        int type;
        const char* body;
    };
    const Case cases[] = {
        {TlsFaultPeer::Fault::kWholeNoNotify, kHttpEventDone, "0123456789"},
        {TlsFaultPeer::Fault::kUntilCloseNoNotify, kHttpEventDone, "all of it"},
        // Cut short, it fails, however much of it came.
        {TlsFaultPeer::Fault::kCutNoNotify, kHttpEventError, "only ten b"},
    };
    for (const Case& c : cases) {
        auto peer = Peer(c.fault);
        harness_.request(Url(*peer));
        HttpEventRecord event = Next();
        int fault = static_cast<int>(c.fault);
        EXPECT_EQ(event.type, c.type) << fault;
        EXPECT_EQ(event.body, c.body) << fault;
        EXPECT_EQ(peer->requests(), 1) << fault;
        EXPECT_EQ(peer->connections(), 1) << fault;
    }
}

TEST_F(HttpsFault, AStalledHandshakeEndsAtTheConnectionsTimeOut) {
    auto peer = Peer(TlsFaultPeer::Fault::kStall);
    harness_.request(Url(*peer), nullptr, "", 15000);
    ASSERT_TRUE(WaitForConnections(*peer, 1));
    EXPECT_TRUE(harness_.events().empty());
    // The clock moves only once the worker has finished the step that
    // connected (a job runs on the worker only after its current step).
    harness_.post([](CHttpClient&) {});
    ASSERT_TRUE(harness_.waitForJobs());
    clock_.advance(15002);
    HttpEventRecord ended = Next();
    EXPECT_EQ(ended.type, kHttpEventTimeOut);
}

TEST_F(HttpsFault, HundredsOfFailedAndAbortedHandshakesLeaveNothingBehind) {
    auto closer = Peer(TlsFaultPeer::Fault::kCloseAfterHello);
    for (int i = 0; i < 100; ++i) {
        harness_.request(Url(*closer));
        ASSERT_EQ(Next().type, kHttpEventError) << i;
    }
    auto staller = Peer(TlsFaultPeer::Fault::kStall);
    for (int i = 0; i < 100; ++i) {
        harness_.request(Url(*staller));
        ASSERT_TRUE(harness_.waitForJobs());
        // From the test's thread, as the network-down handling does.
        harness_.client().AbortAll();
        ASSERT_EQ(Next().type, kHttpEventError) << i;
    }
    for (int slot = 0; slot < kHttpConnections; ++slot)
        EXPECT_EQ(harness_.client().GetConnection(slot)->m_state, kConnectionFree);
}
