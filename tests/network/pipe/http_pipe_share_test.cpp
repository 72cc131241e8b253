// The network manager shares the client's request records and connection
// slots between servers: a server that sends a head and then nothing holds
// no more than its share of them, whether another server's requests wait
// with its own or come after them, and its requests' second asks wait
// their turn. The fake clock stands still unless a test moves it, so
// no request times out on its own: what a test sees answered was answered
// while the stalled requests still held what they held.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "network/http/http_client.h"
#include "network/pipe/http_pipe.h"
#include "platform/threads/lock.h"
#include "support/fake_clock.h"
#include "support/pipe_fixture.h"

using testsupport::HttpRouteServer;

namespace {
constexpr int kFailed = 0x8000;
constexpr int kStalledEvent = 201;
constexpr int kHealthyEvent = 202;
constexpr int kCommandEvent = 203;
constexpr int kHeldEvent = 205;

// A head that announces a body, and then nothing.
const std::string kHeadOnly =
    std::string("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n") + HttpRouteServer::kHold;

std::u16string Local(const std::string& name) {
    return u"CACHE:\\image\\" + std::u16string(name.begin(), name.end());
}

class PipeShareTest : public PipeFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(stalled.ok());
        ASSERT_TRUE(stalled2.ok());
        ASSERT_TRUE(held.ok());
        PipeFixture::SetUp();
        // Nothing starts until the test has queued what it queues.
        manager()->SetPassBudget(0);
        Network(1);
    }

    // Pictures /s0.. of the stalling server (or of another one), each
    // answered by a head alone.
    void QueueStalled(int from, int to, const std::string& answer) {
        QueueStalledOn(stalled, "s", from, to, answer);
    }
    void QueueStalledOn(HttpRouteServer& on, const std::string& name, int from, int to,
                        const std::string& answer) {
        for (int i = from; i < to; ++i) {
            const std::string path = "/s" + std::to_string(i);
            on.On(path, [answer](const HttpRouteServer::Request&, int) { return answer; });
            ASSERT_EQ(Resource(on.Url(path), Local(name + std::to_string(i)), 1, kStalledEvent,
                               UserValue(i)),
                      1);
        }
    }
    // Pictures /h<from>.. and commands /c0.. of the healthy server.
    void QueueHealthy(int pictures, int commands, int from = 0) {
        for (int i = from; i < from + pictures; ++i) {
            const std::string path = "/h" + std::to_string(i);
            server.Serve(path, "picture " + std::to_string(i));
            ASSERT_EQ(Resource(server.Url(path), Local("h" + std::to_string(i)), 1,
                               kHealthyEvent, UserValue(1000 + i)),
                      1);
        }
        for (int i = 0; i < commands; ++i) {
            const std::string path = "/c" + std::to_string(i);
            server.Serve(path, "answer " + std::to_string(i));
            ASSERT_EQ(Command(0, server.Url(path), "", u"CACHE:\\c" + std::u16string(1, u'0' + i),
                              kCommandEvent, UserValue(2000 + i), 0),
                      1);
        }
    }
    // The answers with that event id, whatever their outcome.
    std::vector<Answer> AnswersOf(int eventId) {
        std::vector<Answer> out;
        for (const Answer& a : answers())
            if (a.message % kFailed == eventId) out.push_back(a);
        return out;
    }
    // The requests queued or under way, counted at one moment (a request
    // moves from the queue to the active list under lock 0).
    int64_t Waiting() {
        CLock hold(Sys_GetMutex(0));
        return manager()->QueuedResources() + manager()->QueuedCommands() +
               manager()->ActiveCount();
    }
    // Lets the scheduler run until the worker has made passes more passes
    // than now: whatever it was doing when the test looked is over.
    bool AfterPasses(int64_t passes) {
        const int64_t from = manager()->PassesRun();
        return PumpUntil([&] { return manager()->PassesRun() >= from + passes; });
    }

    // The stalling server holds what a server alone gets of the request
    // records (three requests on the wire, one waiting for a connection);
    // then a request
    // (a picture, or a command) to the healthy server is redirected to it.
    // The redirected request's second ask waits in its queue, leaving the
    // last record free, and a picture of the healthy server asked after it
    // is answered while the stalled requests still hold what they hold.
    void RedirectToTheStalledServer(bool command) {
        constexpr int kRedirectedEvent = 204;
        QueueStalled(0, kHttpAloneRecords, kHeadOnly);
        manager()->SetPassBudget(-1);
        ASSERT_TRUE(PumpUntil([&] {
            return stalled.Requests().size() >= static_cast<size_t>(kHttpAloneSlots) &&
                   manager()->ActiveCount() >= kHttpAloneRecords;
        }));
        stalled.On("/moved", [](const HttpRouteServer::Request&, int) { return kHeadOnly; });
        server.On("/move", [this](const HttpRouteServer::Request&, int) {
            return HttpRouteServer::Response(302, "", "Location: " + stalled.Url("/moved") + "\r\n");
        });
        if (command)
            ASSERT_EQ(Command(0, server.Url("/move"), "", u"CACHE:\\moved", kRedirectedEvent,
                              UserValue(600), 0),
                      1);
        else
            ASSERT_EQ(Resource(server.Url("/move"), Local("moved"), 1, kRedirectedEvent,
                               UserValue(600)),
                      1);
        ASSERT_TRUE(PumpUntil([&] { return server.CountOf("/move") == 1; }));
        // Whatever the redirect made happen is over.
        ASSERT_TRUE(AfterPasses(3));
        EXPECT_EQ(manager()->ActiveCount(), kHttpAloneRecords);
        EXPECT_EQ(command ? manager()->QueuedCommands() : manager()->QueuedResources(), 1);
        QueueHealthy(1, 0);
        ASSERT_TRUE(PumpUntil([&] { return AnswersOf(kHealthyEvent).size() == 1; }))
            << "the healthy server's picture was not answered";
        EXPECT_EQ(AnswersOf(kHealthyEvent)[0].message, kHealthyEvent);
        EXPECT_TRUE(AnswersOf(kRedirectedEvent).empty());
        EXPECT_EQ(stalled.CountOf("/moved"), 0);
        EXPECT_EQ(stalled.Requests().size(), static_cast<size_t>(kHttpAloneSlots));
        EXPECT_EQ(Waiting(), kHttpAloneRecords + 1);
    }

    // A long transfer of a third server (a head, then its body slowly: here
    // never), on the wire before anything else is asked and for longer than
    // the test: it holds one connection throughout.
    void HoldAConnection() {
        held.On("/long", [](const HttpRouteServer::Request&, int) { return kHeadOnly; });
        manager()->SetPassBudget(-1);
        ASSERT_EQ(manager()->AppendCommand(0, held.Url("/long").c_str(), nullptr, 0, nullptr,
                                           observer, kHeldEvent, UserValue(900), 0, 2,
                                           int64_t{3600} * 1000, nullptr),
                  1);
        ASSERT_TRUE(PumpUntil([&] { return held.Requests().size() == 1; }));
        manager()->SetPassBudget(0);
    }

    // Stalling servers, twenty pictures each, ahead of 180 pictures of the
    // healthy server, asked while a long transfer holds a connection:
    // every picture of the healthy server is answered while the stalled
    // requests still hold what they hold (the clock stands, so none of
    // their time-outs has come). Then their time-outs come: their second
    // asks take no more than the first did, and 180 pictures of the
    // healthy server asked then are answered before those second asks time
    // out. Before, the stalled server took four connections and every
    // record left beside the transfer, and the healthy server was first
    // asked at the first time-out (12 s after the page asked), and its
    // pictures then waited for the second asks' time-outs.
    void StalledServersBesideALongTransfer(int stallingServers) {
        constexpr int kStalled = 20, kPictures = 180;
        HoldAConnection();
        HttpRouteServer* servers[] = {&stalled, &stalled2};
        for (int n = 0; n < stallingServers; ++n)
            QueueStalledOn(*servers[n], "s" + std::to_string(n) + "-", 0, kStalled, kHeadOnly);
        QueueHealthy(kPictures, 0);
        auto stalledAsked = [&] {
            size_t asked = 0;
            for (int n = 0; n < stallingServers; ++n) asked += servers[n]->Requests().size();
            return asked;
        };
        manager()->SetPassBudget(-1);
        ASSERT_TRUE(PumpUntil([&] { return AnswersOf(kHealthyEvent).size() == kPictures; }))
            << AnswersOf(kHealthyEvent).size() << " of " << kPictures
            << " pictures answered while the stalled servers were asked " << stalledAsked()
            << " times";
        for (const Answer& a : answers()) EXPECT_EQ(a.message, kHealthyEvent) << a.message;
        const size_t firstAsks = stalledAsked();
        EXPECT_GE(firstAsks, static_cast<size_t>(stallingServers));
        for (int n = 0; n < stallingServers; ++n)
            for (int i = 0; i < kStalled; ++i)
                EXPECT_LE(servers[n]->CountOf("/s" + std::to_string(i)), 1) << n << " " << i;

        // The stalled requests on the wire time out; their second asks go
        // out, or wait their turn in the queue.
        clock.advance(kCommandTimeOut + 1);
        ASSERT_TRUE(PumpUntil([&] { return stalledAsked() > firstAsks; }));
        ASSERT_TRUE(AfterPasses(3));
        const size_t secondAsks = stalledAsked() - firstAsks;
        EXPECT_LE(secondAsks, firstAsks);
        QueueHealthy(kPictures, 0, kPictures);
        ASSERT_TRUE(PumpUntil([&] { return AnswersOf(kHealthyEvent).size() == 2 * kPictures; }))
            << AnswersOf(kHealthyEvent).size() - kPictures << " of " << kPictures
            << " pictures asked after the time-outs answered while the stalled servers were "
               "asked again "
            << stalledAsked() - firstAsks << " times";
        // No second ask has timed out, and the transfer still holds its
        // connection.
        EXPECT_TRUE(AnswersOf(kStalledEvent).empty());
        EXPECT_TRUE(AnswersOf(kHeldEvent).empty());
        EXPECT_EQ(held.Requests().size(), 1u);
        EXPECT_EQ(server.Requests().size(), static_cast<size_t>(2 * kPictures));
    }

    testsupport::FakeClock clock;  // outlives the client's worker
    HttpRouteServer stalled, stalled2, held;
};
}  // namespace

// Twenty pictures of a server that sends a head and then nothing, queued
// ahead of 180 pictures of another server, and three commands to that
// server queued once the stalled pictures hold their connections: the
// stalled server gets its share of the connections and no more while the
// others wait, and every request to the other server is answered while
// the stalled ones still hold theirs (none of them timed out, failed or was
// asked again). Before, the stalled pictures took every request record and
// connection, and the other server's requests waited for their time-outs
// and second asks: 105 s for the pictures of the page of the report.
TEST_F(PipeShareTest, StalledPicturesLeaveAnotherServersPicturesAndCommandsTheirTurn) {
    constexpr int kStalled = 20, kPictures = 180, kCommands = 3;
    QueueStalled(0, kStalled, kHeadOnly);
    QueueHealthy(kPictures, 0);
    // Three passes of two pictures each: the stalled server takes what a
    // server alone gets in the first two, and the third starts one of the
    // others (a second would leave fewer than kHttpKeptFree records free).
    const int64_t passes = manager()->PassesRun();
    manager()->SetPassBudget(3);
    ASSERT_TRUE(PumpUntil([&] { return manager()->PassesRun() == passes + 3; }));
    ASSERT_TRUE(PumpUntil([&] {
        return AnswersOf(kHealthyEvent).size() == 1 &&
               stalled.Requests().size() >= static_cast<size_t>(kHttpAloneSlots);
    })) << "the stalled server was asked " << stalled.Requests().size() << " times";
    EXPECT_EQ(stalled.Requests().size(), static_cast<size_t>(kHttpAloneSlots));

    QueueHealthy(0, kCommands);
    manager()->SetPassBudget(-1);
    ASSERT_TRUE(PumpUntil([&] {
        return AnswersOf(kHealthyEvent).size() + AnswersOf(kCommandEvent).size() ==
               static_cast<size_t>(kPictures + kCommands);
    })) << AnswersOf(kHealthyEvent).size() << " pictures and " << AnswersOf(kCommandEvent).size()
        << " commands answered";
    for (const Answer& a : answers()) EXPECT_LT(a.message, kFailed) << a.message;
    EXPECT_TRUE(AnswersOf(kStalledEvent).empty());
    for (int i = 0; i < kStalled; ++i) EXPECT_LE(stalled.CountOf("/s" + std::to_string(i)), 1) << i;
    EXPECT_EQ(server.Requests().size(), static_cast<size_t>(kPictures + kCommands));
}

// One server alone takes no more than it leaves kHttpKeptFree of the
// connections (three) and of the request records (four), though nothing
// else waits: another
// server's pictures and command queued after that are answered at once,
// while the first server's requests still hold what they hold (none timed
// out, failed or was asked again). Then, as the first server's requests
// time out, their second asks wait their turn. Before, the first server
// took every record and connection, and the other server's requests waited
// for its requests' time-outs.
TEST_F(PipeShareTest, AServerAloneLeavesARecordAndAConnectionForAnotherServer) {
    constexpr int kStalled = 8, kPictures = 3, kCommands = 1;
    // Nothing at all comes back: the only deadline is the one the request
    // got when it went out.
    QueueStalled(0, kStalled, HttpRouteServer::kHold);
    manager()->SetPassBudget(-1);
    ASSERT_TRUE(PumpUntil([&] {
        return stalled.Requests().size() >= static_cast<size_t>(kHttpAloneSlots) &&
               manager()->ActiveCount() >= kHttpAloneRecords;
    }));
    // Whatever the passes could start is started, and no more.
    ASSERT_TRUE(AfterPasses(2));
    EXPECT_EQ(stalled.Requests().size(), static_cast<size_t>(kHttpAloneSlots));
    EXPECT_EQ(manager()->ActiveCount(), kHttpAloneRecords);
    QueueHealthy(kPictures, kCommands);
    ASSERT_TRUE(PumpUntil([&] {
        return AnswersOf(kHealthyEvent).size() + AnswersOf(kCommandEvent).size() ==
               static_cast<size_t>(kPictures + kCommands);
    })) << server.Requests().size() << " requests reached the healthy server";
    for (const Answer& a : answers()) EXPECT_LT(a.message, kFailed) << a.message;
    EXPECT_TRUE(AnswersOf(kStalledEvent).empty());
    EXPECT_EQ(stalled.Requests().size(), static_cast<size_t>(kHttpAloneSlots));
    EXPECT_EQ(Waiting(), kStalled);

    // Their second asks time out in turn, each once its request is on the
    // wire: every stalled picture fails, asked twice.
    for (int round = 0; round < 40 && AnswersOf(kStalledEvent).size() < kStalled; ++round) {
        ASSERT_TRUE(AfterPasses(3));
        clock.advance(kCommandTimeOut + 1);
    }
    ASSERT_TRUE(PumpUntil([&] { return AnswersOf(kStalledEvent).size() == kStalled; }));
    for (const Answer& a : AnswersOf(kStalledEvent)) EXPECT_EQ(a.message, kStalledEvent + kFailed);
    for (int i = 0; i < kStalled; ++i) EXPECT_EQ(stalled.CountOf("/s" + std::to_string(i)), 2) << i;
    EXPECT_EQ(Waiting(), 0);
}

// A redirect to a server that holds every other request record: before,
// the redirected request kept its record for its second ask, the server
// then held all six, and the other server's picture waited for a time-out.
TEST_F(PipeShareTest, APicturesRedirectToAServerAtItsShareLeavesTheLastRecordFree) {
    RedirectToTheStalledServer(false);
}

TEST_F(PipeShareTest, ACommandsRedirectToAServerAtItsShareLeavesTheLastRecordFree) {
    RedirectToTheStalledServer(true);
}

// A long transfer holds the fifth connection, and one server that sends a
// head and then nothing has twenty pictures queued ahead of 180 of another
// server.
TEST_F(PipeShareTest, AStalledServerBesideALongTransferLeavesAnotherServerAConnection) {
    StalledServersBesideALongTransfer(1);
}

// The same with two stalling servers, twenty pictures each: together they
// take no connection the other server needs. Before, the first took four
// connections and the second the last one.
TEST_F(PipeShareTest, TwoStalledServersBesideALongTransferLeaveAnotherServerAConnection) {
    StalledServersBesideALongTransfer(2);
}

// A page that leaves takes its waiting commands with it: of five commands
// to a server that sends a head and then nothing, those not sent when the
// page's observer is released (one still queued, one holding a request
// record while it waits for a connection) are never sent, even once the
// others' time-outs free their connections, and no answer goes to the
// observer. Before, they went out at the first time-out and held a
// connection for another one.
TEST_F(PipeShareTest, AReleasedObserversCommandsNotYetSentAreNeverSent) {
    constexpr int kCommands = 5;
    manager()->SetPassBudget(-1);
    for (int i = 0; i < kCommands; ++i) {
        const std::string path = "/s" + std::to_string(i);
        stalled.On(path, [](const HttpRouteServer::Request&, int) { return kHeadOnly; });
        ASSERT_EQ(Command(0, stalled.Url(path), "", u"CACHE:\\s" + std::u16string(1, u'0' + i),
                          kCommandEvent, UserValue(i), 0),
                  1);
    }
    ASSERT_TRUE(PumpUntil([&] {
        return stalled.Requests().size() >= static_cast<size_t>(kHttpAloneSlots) &&
               manager()->ActiveCount() >= kHttpAloneRecords;
    }));
    ASSERT_TRUE(AfterPasses(2));
    ASSERT_EQ(stalled.Requests().size(), static_cast<size_t>(kHttpAloneSlots));
    ASSERT_EQ(manager()->QueuedCommands(), kCommands - kHttpAloneRecords);

    EXPECT_EQ(manager()->ForgetObserver(observer), kCommands - kHttpAloneRecords);
    EXPECT_EQ(manager()->QueuedCommands(), 0);
    // The one waiting for a connection ends unsent; those on the wire time
    // out, and nothing takes their connections.
    EXPECT_TRUE(PumpUntil([&] { return Waiting() == kHttpAloneSlots; })) << Waiting() << " left";
    clock.advance(kCommandTimeOut + 1);
    EXPECT_TRUE(PumpUntil([&] {
        return Waiting() == 0 || stalled.Requests().size() > static_cast<size_t>(kHttpAloneSlots);
    }));
    ASSERT_TRUE(AfterPasses(3));
    EXPECT_EQ(stalled.Requests().size(), static_cast<size_t>(kHttpAloneSlots));
    EXPECT_EQ(Waiting(), 0);
    EXPECT_TRUE(answers().empty());
}
