#include "platform/net/socket_set.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/select.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/files/descriptor_gate.h"
#include "support/descriptor_limit.h"
#include "support/loopback_server.h"
#include "support/test_pki.h"
#include "support/tls_fault_peer.h"

using testsupport::LoopbackServer;

namespace {
using Event = std::pair<int, int>;  // slot, event

// Collects what the set's thread reports; tests wait on conditions over it.
struct Recorder {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Event> events;  // idle ticks counted apart
    int idleTicks = 0;
    int nonZeroReserved = 0;
    SocketSet* freeOnFirstTick = nullptr;

    template <class Predicate>
    bool WaitFor(Predicate done, int timeoutMs = 60000) {
        std::unique_lock<std::mutex> hold(mutex);
        return changed.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] { return done(); });
    }
    bool WaitForEvent(int slot, int event) {
        return WaitFor([&] {
            for (const Event& e : events)
                if (e == Event{slot, event}) return true;
            return false;
        });
    }
    std::vector<Event> Take() {
        std::lock_guard<std::mutex> hold(mutex);
        return std::exchange(events, {});
    }
    int Ticks() {
        std::lock_guard<std::mutex> hold(mutex);
        return idleTicks;
    }
};

void OnEvent(SocketSet* set, int slot, int event, int64_t reserved, void* user) {
    auto* r = static_cast<Recorder*>(user);
    SocketSet* freeNow = nullptr;
    {
        std::lock_guard<std::mutex> hold(r->mutex);
        if (reserved != 0) ++r->nonZeroReserved;
        if (event == kSocketEventIdle) {
            ++r->idleTicks;
            if (slot != 0) r->events.push_back({slot, event});
            freeNow = std::exchange(r->freeOnFirstTick, nullptr);
        } else {
            r->events.push_back({slot, event});
        }
        // Under the lock: once the waiter sees the change it may destroy the
        // recorder, and nothing here touches it again.
        r->changed.notify_all();
    }
    if (freeNow) SocketSet_Free(set);
}

class SocketSetTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server_.ok());
        set_ = SocketSet_Create();
        ASSERT_NE(set_, nullptr);
        SocketSet_Callback(set_, OnEvent, &recorder_);
    }
    void TearDown() override {
        SocketSet_Free(set_);
        EXPECT_EQ(recorder_.nonZeroReserved, 0);
    }

    // Opens a slot, connects it to the server and waits for both events of a
    // completed connect; answers the server's side of the connection.
    int Connect(int* slotOut) {
        int slot = Socket_Open(set_);
        EXPECT_GE(slot, 0);
        EXPECT_EQ(Socket_Connect(set_, slot, "127.0.0.1", server_.port()), 1);
        int peer = server_.accept();
        EXPECT_GE(peer, 0);
        EXPECT_TRUE(recorder_.WaitForEvent(slot, kSocketEventWritable));
        *slotOut = slot;
        return peer;
    }

    std::string RecvAll(int slot, size_t count) {
        std::string got;
        char buffer[256];
        recorder_.WaitFor([&] {
            int64_t n;
            while ((n = Socket_Recv(set_, slot, buffer, sizeof buffer)) > 0)
                got.append(buffer, static_cast<size_t>(n));
            return got.size() >= count || n < 0;
        });
        return got;
    }

    LoopbackServer server_;
    Recorder recorder_;
    SocketSet* set_ = nullptr;
};
}  // namespace

TEST_F(SocketSetTest, ConnectReportsConnectedThenWritable) {
    int slot;
    int peer = Connect(&slot);
    ASSERT_GE(peer, 0);
    EXPECT_EQ(recorder_.Take(), (std::vector<Event>{{slot, kSocketEventConnected},
                                                    {slot, kSocketEventWritable}}));
    EXPECT_EQ(Socket_GetState(set_, slot), kSocketStateIdle);

    // A name resolves too.
    int named = Socket_Open(set_);
    EXPECT_EQ(Socket_Connect(set_, named, "localhost", server_.port()), 1);
    EXPECT_GE(server_.accept(), 0);
    EXPECT_TRUE(recorder_.WaitForEvent(named, kSocketEventConnected));
}

TEST_F(SocketSetTest, DataBothWaysThenPeerClose) {
    int slot;
    int peer = Connect(&slot);
    ASSERT_GE(peer, 0);
    char buffer[16];
    EXPECT_EQ(Socket_Recv(set_, slot, buffer, sizeof buffer), 0);  // nothing yet: would block

    ASSERT_TRUE(LoopbackServer::sendAll(peer, "hello"));
    EXPECT_TRUE(recorder_.WaitForEvent(slot, kSocketEventData));
    EXPECT_EQ(RecvAll(slot, 5), "hello");

    EXPECT_EQ(Socket_Send(set_, slot, "ping", 4), 4);
    EXPECT_EQ(LoopbackServer::receive(peer, 4), "ping");

    recorder_.Take();
    server_.close(peer);
    EXPECT_TRUE(recorder_.WaitForEvent(slot, kSocketEventClosed));
    EXPECT_EQ(Socket_Recv(set_, slot, buffer, sizeof buffer), 0);
    EXPECT_EQ(Socket_Close(set_, slot), 1);
    EXPECT_EQ(Socket_GetState(set_, slot), -1);
}

TEST_F(SocketSetTest, PartialSendIsFollowedByWritable) {
    int slot;
    int peer = Connect(&slot);
    ASSERT_GE(peer, 0);
    recorder_.Take();
    // The peer reads nothing, so the buffers fill and a send comes back short.
    const std::string chunk(1 << 20, 'x');
    size_t sentTotal = 0, drained = 0;
    bool partial = false;
    for (int i = 0; i < 200 && !partial; ++i) {
        int64_t sent = Socket_Send(set_, slot, chunk.data(), static_cast<int64_t>(chunk.size()));
        ASSERT_GE(sent, 0);  // would-block is 0, never an error
        sentTotal += static_cast<size_t>(sent);
        if (sent > 0 && sent < static_cast<int64_t>(chunk.size()))
            partial = true;
        else if (sent == 0)  // full to the byte: let some drain and try again
            drained += LoopbackServer::receive(peer, 65536).size();
    }
    ASSERT_TRUE(partial);
    EXPECT_EQ(Socket_GetState(set_, slot), kSocketStateSendPending);
    EXPECT_TRUE(recorder_.Take().empty());

    drained += LoopbackServer::receive(peer, sentTotal - drained, 60000).size();
    EXPECT_EQ(drained, sentTotal);
    EXPECT_TRUE(recorder_.WaitForEvent(slot, kSocketEventWritable));
    EXPECT_EQ(Socket_GetState(set_, slot), kSocketStateIdle);
}

TEST_F(SocketSetTest, SixthOpenIsRefused) {
    for (int i = 0; i < kSocketSlots; ++i) EXPECT_EQ(Socket_Open(set_), i);
    EXPECT_EQ(Socket_Open(set_), -1);
    EXPECT_EQ(Socket_Close(set_, 2), 1);
    EXPECT_EQ(Socket_Open(set_), 2);
    EXPECT_EQ(Socket_Open(set_), -1);
    EXPECT_EQ(Socket_Open(nullptr), -1);
}

TEST_F(SocketSetTest, BadArgumentsAndErrorsAreNotWouldBlock) {
    int slot = Socket_Open(set_);
    ASSERT_EQ(slot, 0);
    const int port = server_.port();
    struct Case {
        SocketSet* set;
        int slot;
        const char* host;
        int port;
        const char* what;
    };
    const Case cases[] = {
        {nullptr, 0, "127.0.0.1", port, "no set"}, {set_, -1, "127.0.0.1", port, "slot -1"},
        {set_, 5, "127.0.0.1", port, "slot 5"},    {set_, 1, "127.0.0.1", port, "free slot"},
        {set_, 0, nullptr, port, "no host"},       {set_, 0, "", port, "empty host"},
        {set_, 0, "127.0.0.1", 0, "port 0"},       {set_, 0, "127.0.0.1", 65536, "port too big"},
    };
    for (const Case& c : cases) EXPECT_EQ(Socket_Connect(c.set, c.slot, c.host, c.port), 0) << c.what;
    EXPECT_EQ(Socket_GetState(set_, 0), kSocketStateIdle);

    char buffer[4];
    EXPECT_EQ(Socket_Send(set_, 1, "x", 1), -1);
    EXPECT_EQ(Socket_Send(set_, 0, nullptr, 1), -1);
    EXPECT_EQ(Socket_Send(set_, 0, "x", 0), -1);
    EXPECT_EQ(Socket_Recv(set_, 7, buffer, 4), -1);
    EXPECT_EQ(Socket_Recv(set_, 0, buffer, 0), -1);
    // A socket that never connected: real errors, not "try again".
    EXPECT_EQ(Socket_Send(set_, 0, "x", 1), -1);
    EXPECT_EQ(Socket_Recv(set_, 0, buffer, 4), -1);
    EXPECT_EQ(Socket_Close(nullptr, 0), 0);
    EXPECT_EQ(Socket_Close(set_, -1), 0);
    EXPECT_EQ(Socket_Close(set_, 3), 1);  // a free slot closes quietly
}

TEST_F(SocketSetTest, TlsStartRefusesBadArgumentsAndASecondStart) {
    int slot = Socket_Open(set_);
    ASSERT_EQ(slot, 0);
    std::string longHost(256, 'h');
    EXPECT_EQ(Socket_StartTls(nullptr, 0, "localhost"), 0);
    EXPECT_EQ(Socket_StartTls(set_, 1, "localhost"), 0);  // a free slot
    EXPECT_EQ(Socket_StartTls(set_, 0, nullptr), 0);
    EXPECT_EQ(Socket_StartTls(set_, 0, ""), 0);
    EXPECT_EQ(Socket_StartTls(set_, 0, longHost.c_str()), 0);
    EXPECT_EQ(Socket_IsTls(set_, 0), 0);

    EXPECT_EQ(Socket_StartTls(set_, slot, "localhost"), 1);
    ASSERT_EQ(Socket_Connect(set_, slot, "127.0.0.1", server_.port()), 1);
    EXPECT_EQ(Socket_IsTls(set_, slot), 1);
    EXPECT_EQ(Socket_StartTls(set_, slot, "localhost"), 0);
    // Nothing of the owner's goes out before the peer is verified.
    EXPECT_EQ(Socket_Send(set_, slot, "GET", 3), 0);
    int peer = server_.accept();
    ASSERT_GE(peer, 0);
    std::string hello;
    ASSERT_GT(LoopbackServer::receiveSome(peer, &hello), 0);
    EXPECT_EQ(hello[0], 0x16) << "a TLS handshake record, not the owner's bytes";
    // A peer that hangs up mid-handshake: one error to collect, never "connected".
    server_.close(peer);
    ASSERT_TRUE(recorder_.WaitForEvent(slot, kSocketEventData));
    char buffer[4];
    EXPECT_EQ(Socket_Recv(set_, slot, buffer, sizeof buffer), -1);
    for (const Event& e : recorder_.Take()) EXPECT_NE(e.second, kSocketEventConnected);
}

TEST_F(SocketSetTest, VerifiedTlsReportsConnectedThenCarriesDataToTheClose) {
    testsupport::TestPki pki;
    ASSERT_TRUE(pki.ok());
    ASSERT_EQ(SocketSet_SetExtraCaFile(pki.caFile().c_str()), 1);
    testsupport::TlsFaultPeer peer(testsupport::TlsFaultPeer::Fault::kCloseMidBody,
                                   pki.certFile("good"), pki.keyFile("good"));
    ASSERT_TRUE(peer.ok());
    int slot = Socket_Open(set_);
    // Before the connect: from this thread a connect may complete at once.
    ASSERT_EQ(Socket_StartTls(set_, slot, "localhost"), 1);
    ASSERT_EQ(Socket_Connect(set_, slot, "127.0.0.1", peer.port()), 1);
    ASSERT_TRUE(recorder_.WaitForEvent(slot, kSocketEventWritable));
    EXPECT_EQ(recorder_.Take(), (std::vector<Event>{{slot, kSocketEventConnected},
                                                    {slot, kSocketEventWritable}}));
    const char request[] = "GET / HTTP/1.1\r\n\r\n";
    EXPECT_EQ(Socket_Send(set_, slot, request, sizeof request - 1),
              static_cast<int64_t>(sizeof request - 1));
    std::string answer = RecvAll(slot, 48);
    EXPECT_EQ(answer.substr(0, 15), "HTTP/1.1 200 OK");
    EXPECT_TRUE(recorder_.WaitForEvent(slot, kSocketEventClosed));
    EXPECT_EQ(peer.requests(), 1);
    SocketSet_SetExtraCaFile(nullptr);
}

// A refused connect is an error reported once: no "connected", no
// "writable", and no stream of events while the owner keeps the slot open.
TEST_F(SocketSetTest, RefusedConnectIsReportedOnceAsAnError) {
    int closedPort;
    {
        LoopbackServer gone;
        closedPort = gone.port();
    }
    int slot = Socket_Open(set_);
    ASSERT_EQ(Socket_Connect(set_, slot, "127.0.0.1", closedPort), 1);
    EXPECT_TRUE(recorder_.WaitForEvent(slot, kSocketEventData));
    int ticks = recorder_.Ticks();
    EXPECT_TRUE(recorder_.WaitFor([&] { return recorder_.idleTicks >= ticks + 3; }));
    EXPECT_EQ(recorder_.Take(), (std::vector<Event>{{slot, kSocketEventData}}));
    char buffer[4];
    EXPECT_EQ(Socket_Recv(set_, slot, buffer, sizeof buffer), -1);
}

// So is the peer's close of a connection the owner does not close.
TEST_F(SocketSetTest, PeerCloseIsReportedOnce) {
    int slot;
    int peer = Connect(&slot);
    ASSERT_GE(peer, 0);
    recorder_.Take();
    server_.close(peer);
    EXPECT_TRUE(recorder_.WaitForEvent(slot, kSocketEventClosed));
    int ticks = recorder_.Ticks();
    EXPECT_TRUE(recorder_.WaitFor([&] { return recorder_.idleTicks >= ticks + 3; }));
    EXPECT_EQ(recorder_.Take(), (std::vector<Event>{{slot, kSocketEventClosed}}));
}

// Every pass of the loop ends with the owner's tick, also while a socket
// stays readable the whole time: a busy peer cannot starve the owner's work.
TEST_F(SocketSetTest, TicksGoOnWhileASocketStaysReadable) {
    int slot;
    int peer = Connect(&slot);
    ASSERT_GE(peer, 0);
    ASSERT_TRUE(LoopbackServer::sendAll(peer, "unread"));
    EXPECT_TRUE(recorder_.WaitForEvent(slot, kSocketEventData));
    int ticks = recorder_.Ticks();
    EXPECT_TRUE(recorder_.WaitFor([&] { return recorder_.idleTicks >= ticks + 3; }));
}

TEST_F(SocketSetTest, IdleTicksOnSlotZeroWithNoSockets) {
    EXPECT_TRUE(recorder_.WaitFor([&] { return recorder_.idleTicks >= 3; }));
    EXPECT_TRUE(recorder_.Take().empty());  // ticks only, all on slot 0
}

// Descriptors past FD_SETSIZE are watched like any other.
TEST_F(SocketSetTest, DescriptorsAboveTheSelectLimit) {
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    const rlim_t needed = FD_SETSIZE + 64;
    if (limit.rlim_max < needed) GTEST_SKIP() << "descriptor limit too low";
    rlimit raised = limit;
    if (raised.rlim_cur < needed) raised.rlim_cur = needed;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &raised), 0);
    // Every descriptor up to the limit taken: the set's socket lands above it.
    std::vector<int> fillers;
    for (int fd = 0; fd <= FD_SETSIZE;) {
        fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd < 0) break;
        fillers.push_back(fd);
    }

    int slot;
    int peer = Connect(&slot);
    if (peer >= 0) {
        ASSERT_TRUE(LoopbackServer::sendAll(peer, "high"));
        EXPECT_TRUE(recorder_.WaitForEvent(slot, kSocketEventData));
        EXPECT_EQ(RecvAll(slot, 4), "high");
    }
    Socket_Close(set_, slot);
    server_.close(peer);
    for (int fd : fillers) close(fd);
    setrlimit(RLIMIT_NOFILE, &limit);
}

namespace {
// A second set whose ticks measure that time passed on the set's own thread,
// so tests can check that nothing happens later without sleeping.
void WaitTwoTicksElsewhere() {
    Recorder other;
    SocketSet* set = SocketSet_Create();
    ASSERT_NE(set, nullptr);
    SocketSet_Callback(set, OnEvent, &other);
    EXPECT_TRUE(other.WaitFor([&] { return other.idleTicks >= 2; }));
    SocketSet_Free(set);
}
}  // namespace

TEST(SocketSetFree, FreeWhileThePollIsPendingStopsAllCallbacks) {
    Recorder recorder;
    SocketSet* set = SocketSet_Create();
    ASSERT_NE(set, nullptr);
    SocketSet_Callback(set, OnEvent, &recorder);
    int slot = Socket_Open(set);
    ASSERT_EQ(slot, 0);
    ASSERT_TRUE(recorder.WaitFor([&] { return recorder.idleTicks >= 1; }));
    SocketSet_Free(set);  // the thread sits in its 100 ms wait: woken and joined
    int ticks = recorder.Ticks();
    WaitTwoTicksElsewhere();
    EXPECT_EQ(recorder.Ticks(), ticks);
}

TEST(SocketSetFree, FreeFromInsideTheCallback) {
    Recorder recorder;
    SocketSet* set = SocketSet_Create();
    ASSERT_NE(set, nullptr);
    recorder.freeOnFirstTick = set;
    Socket_Open(set);
    SocketSet_Callback(set, OnEvent, &recorder);
    ASSERT_TRUE(recorder.WaitFor([&] { return recorder.idleTicks >= 1; }));
    WaitTwoTicksElsewhere();
    EXPECT_EQ(recorder.Ticks(), 1);
}

TEST(SocketSetFree, NullArgumentsAreIgnored) {
    SocketSet_Free(nullptr);
    SocketSet_Callback(nullptr, OnEvent, nullptr);
    EXPECT_EQ(Socket_GetState(nullptr, 0), -1);
}

// Every socket of the set counts among the descriptors pages hold: past
// their share no socket is made, and a closed one gives its place back once
// the set's thread has closed it.
TEST_F(SocketSetTest, SocketsCountAmongThePagesDescriptors) {
    const uint64_t before = Descriptors_Held();
    int slot = -1;
    int peer = Connect(&slot);
    EXPECT_EQ(Descriptors_Held(), before + 1);
    {
        testsupport::DescriptorLimit limit(256);
        ASSERT_TRUE(limit.ok());
        uint64_t taken = 0;
        while (taken < 1000 && Descriptors_Take()) ++taken;
        EXPECT_EQ(Socket_Open(set_), -1);
        for (uint64_t i = 0; i < taken; ++i) Descriptors_Give();
    }
    Socket_Close(set_, slot);
    server_.close(peer);
    EXPECT_TRUE(recorder_.WaitFor([&] { return Descriptors_Held() == before; }));
}
