// An answer reaches only the download whose request it answers. Three user
// downloads, each on a server of its own: a slow one that gives way to the
// tasks behind it (its answer goes on aside), one that then runs to its
// end, and the next task. The slow task is paused or removed while its
// answer is still arriving, the next task's answer is held half way, and
// then the slow answer ends: its rest arrives (small, or more than a block
// written while it arrives) or its rate window ends it. The next task's
// file must be its own server's body, and nothing may be reported finished
// or failed for a task whose request did not end that way. Time runs on
// the fake clock; every wait is for the servers' or the tasks' own events.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "network/download/download_man.h"
#include "network/http/http_client.h"
#include "network/http/http_connection.h"
#include "network/pipe/http_pipe_download.h"
#include "support/download_fixture.h"
#include "support/fake_clock.h"
#include "support/nginx_server.h"

namespace {
using testsupport::HttpRouteServer;
using testsupport::PatternBytes;

// Every task of these tests outlives the clock jumps they make.
constexpr int64_t kLongTimeOut = 600000;

class DownloadAnswerOwnerTest : public DownloadFixture {
protected:
    // Frames until the network manager's loop ran n more passes: what the
    // servers sent before is then read and handled.
    void Passes(int n) {
        int64_t passes = manager()->PassesRun();
        ASSERT_TRUE(FrameUntil([&] { return manager()->PassesRun() >= passes + n; }));
    }
    int64_t AppendLong(const std::string& url, const std::u16string& local) {
        std::vector<_tagVARIANT> args(8);
        Variant_SetUtf8(&args[0], url.c_str());
        Variant_SetWStr(&args[1], local.c_str());
        Variant_SetWStr(&args[2], u"t");
        Variant_SetUtf8(&args[3], "");
        Variant_SetUtf8(&args[4], "");
        Variant_SetInt(&args[5], 0);
        Variant_SetUtf8(&args[6], "");
        Variant_SetLong(&args[7], kLongTimeOut);
        return CallLong(u"Append", &args);
    }
    // The task's state, -1 when it is no longer in the user list.
    int32_t State(int64_t id) {
        CDownloadMan* m = CDownloadMan::GetInstance();
        XCritSecHold hold(m->GetLock());
        CDownload* task = m->Find(id, false);
        return task ? task->m_state.load() : -1;
    }
    int Ended(int64_t id) {
        return CountEvents(kDownloadEventFinished, id) + CountEvents(kDownloadEventFailed, id);
    }
};

std::string Head(size_t length) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
}

TEST_F(DownloadAnswerOwnerTest, AnAnswerReachesOnlyTheTaskWhoseRequestItAnswers) {
    enum class Leave { kPause, kRemove, kPauseThenRemove };
    // How the slow answer ends once its task has left: the rest of a small
    // body arrives, or a rest longer than a block written while it arrives,
    // or nothing more comes until its rate window is over.
    enum class End { kRestSmall, kRestLarge, kWindow };
    struct Case {
        const char* name;
        Leave leave;
        End end;
    } cases[] = {
        {"pause-small", Leave::kPause, End::kRestSmall},
        {"pause-large", Leave::kPause, End::kRestLarge},
        {"pause-window", Leave::kPause, End::kWindow},
        {"remove-small", Leave::kRemove, End::kRestSmall},
        {"remove-large", Leave::kRemove, End::kRestLarge},
        {"remove-window", Leave::kRemove, End::kWindow},
        {"pause-then-remove-large", Leave::kPauseThenRemove, End::kRestLarge},
    };
    testsupport::FakeClock clock;
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++round;
        HttpRouteServer slowServer;
        HttpRouteServer runServer;
        HttpRouteServer nextServer;
        ASSERT_TRUE(slowServer.ok() && runServer.ok() && nextServer.ok());
        const size_t kFirst = 1000;
        const size_t rest = c.end == End::kRestLarge ? 60000 : 3000;
        std::string slowFile = PatternBytes(kFirst + rest, 70 + round);
        std::string runFile = PatternBytes(20000, 80 + round);
        std::string nextFile = PatternBytes(30000, 90 + round);
        // The slow answer: its first bytes, then (once the test opens it)
        // its rest; a large rest stops again after a part that is more
        // than a block.
        std::string slowAnswer =
            Head(slowFile.size()) + slowFile.substr(0, kFirst) + HttpRouteServer::Gate("slow");
        if (c.end == End::kRestLarge)
            slowAnswer += slowFile.substr(kFirst, 30000) + HttpRouteServer::Gate("slow-more") +
                          slowFile.substr(kFirst + 30000);
        else
            slowAnswer += slowFile.substr(kFirst);
        slowServer.On("/slow", [=](const HttpRouteServer::Request&, int) { return slowAnswer; });
        runServer.Serve("/run", runFile);
        // The next answer stops after a part that stays in memory (less
        // than a block).
        nextServer.On("/next", [=](const HttpRouteServer::Request&, int) {
            return Head(nextFile.size()) + nextFile.substr(0, 5000) +
                   HttpRouteServer::Gate("next") + nextFile.substr(5000);
        });
        std::string n = std::to_string(round);
        std::u16string slowLocal = u"DOWNLOAD:\\slow" + testsupport::Wide(n) + u".bin";
        std::u16string runLocal = u"DOWNLOAD:\\run" + testsupport::Wide(n) + u".bin";
        std::u16string nextLocal = u"DOWNLOAD:\\next" + testsupport::Wide(n) + u".bin";
        int64_t slow = AppendLong(slowServer.Url("/slow"), slowLocal);
        int64_t run = AppendLong(runServer.Url("/run"), runLocal);
        int64_t next = AppendLong(nextServer.Url("/next"), nextLocal);
        ASSERT_GT(slow, 0);
        ASSERT_GT(run, 0);
        ASSERT_GT(next, 0);

        // The slow download has its turn and brings far less than the
        // rate floor: once that has lasted, the next task gets the turn.
        ASSERT_TRUE(slowServer.WaitAtGate("slow"));
        Passes(2);
        EXPECT_EQ(runServer.CountOf("/run"), 0);
        clock.advance(pipe_download::kUserDownloadAsideAfterMs + 1000);
        ASSERT_TRUE(WaitForEvent(kDownloadEventFinished, run));
        EXPECT_TRUE(ReadFile(runLocal) == runFile);
        // Then the last task's turn: its answer is half there.
        ASSERT_TRUE(nextServer.WaitAtGate("next"));
        Passes(2);

        // The slow task leaves while its answer still arrives.
        if (c.leave != Leave::kRemove) EXPECT_EQ(CallId(u"Pause", slow), 1);
        if (c.leave != Leave::kPause) EXPECT_EQ(CallId(u"Remove", slow), 1);
        Passes(2);
        if (c.end == End::kWindow) {
            // Nothing more comes: the slow answer's rate window is over
            // (the next answer's own window is not).
            clock.advance(kStreamRateWindowMs - pipe_download::kUserDownloadAsideAfterMs);
        } else {
            slowServer.Open("slow");
            // The rest went out, or the server found the connection gone.
            ASSERT_TRUE(FrameUntil(
                [&] { return slowServer.Closed() > 0 || slowServer.WaitAtGate("slow-more", 0); }));
        }
        Passes(2);

        // The next task is still waiting for its own answer.
        EXPECT_EQ(Ended(next), 0);
        EXPECT_EQ(State(next), kDownloadRunning);
        nextServer.Open("next");
        ASSERT_TRUE(FrameUntil([&] { return Ended(next) > 0; }));
        EXPECT_EQ(CountEvents(kDownloadEventFinished, next), 1);
        EXPECT_EQ(CountEvents(kDownloadEventFailed, next), 0);
        EXPECT_TRUE(ReadFile(nextLocal) == nextFile);
        EXPECT_EQ(nextServer.CountOf("/next"), 1);

        // Nothing of the slow answer went anywhere.
        EXPECT_EQ(Ended(slow), 0);
        EXPECT_EQ(State(slow), c.leave == Leave::kPause ? kDownloadStopped : -1);
        EXPECT_FALSE(Exists(slowLocal));
        EXPECT_FALSE(Exists(slowLocal + u"~"));
        EXPECT_EQ(CountEvents(kDownloadEventFinished, run), 1);
        EXPECT_TRUE(ReadFile(runLocal) == runFile);
        slowServer.Open("slow");
        slowServer.Open("slow-more");
    }
}

// A task that made a request, then another (as a paused and resumed task
// does): an answer of its earlier request, whatever it brings, does not
// reach it, and the turn its latest request holds goes on; the same answer
// of its latest request does reach it. The network manager's handlers are
// called as the client calls them, with requests the test fills in; the
// manager's loop starts nothing meanwhile.
TEST_F(DownloadAnswerOwnerTest, AnAnswerOfAnEarlierRequestOfTheSameTaskGoesNowhere) {
    // Once the network-down event has run, the loop's current pass is over;
    // from then on no pass starts a request of its own.
    Network(0);
    manager()->SetPassBudget(0);
    Network(1);
    enum class Handler { kResponse, kError, kBlock };
    struct Case {
        const char* name;
        bool system;
        Handler handler;
    } cases[] = {
        {"user answer", false, Handler::kResponse}, {"user error", false, Handler::kError},
        {"user block", false, Handler::kBlock},     {"system answer", true, Handler::kResponse},
        {"system error", true, Handler::kError},
    };
    CDownloadMan* m = CDownloadMan::GetInstance();
    CHttpPipe* pipe = manager();
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++round;
        const size_t size = c.handler == Handler::kBlock ? 40000 : 3000;
        std::string file = PatternBytes(size, 100 + round);
        std::u16string local = u"DOWNLOAD:\\earlier" + testsupport::Wide(std::to_string(round));
        CHttpVessel earlier;
        CHttpVessel latest;
        int64_t id = 0;
        CDownload* task = nullptr;
        {
            XCritSecHold hold(m->GetLock());
            std::string url = server.Url("/never");
            id = c.system ? m->SystemAppend(url.c_str(), local.c_str(), u"e", 0)
                          : m->Append(url.c_str(), "", "", local.c_str(), u"e", 0, "", 0);
            task = m->Find(id, c.system);
            ASSERT_NE(task, nullptr);
            task->m_state = kDownloadRunning;
            earlier.SetOwner(task);
            latest.SetOwner(task);
            // The latest request holds the turn.
            if (c.system) {
                pipe->m_systemTaskId = id;
                pipe->m_systemTurnTicket = latest.m_ticket;
                pipe->m_busySystemDownload = 1;
            } else {
                pipe->m_userTaskId = id;
                pipe->m_userTurnTicket = latest.m_ticket;
                pipe->m_busyUserDownload = 1;
            }
        }
        // Both requests' answers: the whole file, its head read and its
        // body there (all of it, or the first block of it).
        for (CHttpVessel* v : {&earlier, &latest}) {
            v->m_status = 200;
            v->SetHeader("Content-Length", std::to_string(size).c_str());
            v->m_announcedLength = static_cast<int64_t>(size);
            size_t held = c.handler == Handler::kBlock ? 20000 : size;
            v->m_body.Append(reinterpret_cast<const uint8_t*>(file.data()),
                             static_cast<int64_t>(held));
            v->m_state = c.handler == Handler::kBlock ? kVesselCounted : kVesselComplete;
        }
        auto call = [&](CHttpVessel* v) {
            switch (c.handler) {
                case Handler::kResponse:
                    return c.system ? pipe->OnSystemDownloadResponse(v)
                                    : pipe->OnUserDownloadResponse(v);
                case Handler::kError:
                    return c.system ? pipe->OnSystemDownloadError(v) : pipe->OnUserDownloadError(v);
                case Handler::kBlock:
                    return pipe->OnPartialData(v);
            }
            return -1;
        };
        auto busy = [&] {
            return c.system ? pipe->m_busySystemDownload.load() : pipe->m_busyUserDownload.load();
        };
        auto turnTicket = [&] {
            return c.system ? pipe->m_systemTurnTicket : pipe->m_userTurnTicket;
        };

        auto state = [&] {
            XCritSecHold hold(m->GetLock());
            return task->m_state.load();
        };

        EXPECT_EQ(call(&earlier), 1);
        Frame();  // events posted by then are recorded
        EXPECT_EQ(state(), kDownloadRunning);
        EXPECT_EQ(Ended(id), 0);
        EXPECT_FALSE(Exists(local));
        EXPECT_FALSE(Exists(local + u"~"));
        EXPECT_EQ(busy(), 1);
        EXPECT_EQ(turnTicket(), latest.m_ticket);
        {
            XCritSecHold hold(m->GetLock());
            EXPECT_EQ(task->m_done, 0);
        }

        // The same answer, of the request the task waits for (a system
        // block on its last try).
        if (c.system && c.handler == Handler::kError) {
            XCritSecHold hold(m->GetLock());
            task->m_retryCount = 4;
        }
        call(&latest);
        switch (c.handler) {
            case Handler::kResponse:
                ASSERT_TRUE(WaitForEvent(kDownloadEventFinished, id));
                EXPECT_TRUE(ReadFile(local) == file);
                EXPECT_EQ(busy(), 0);
                break;
            case Handler::kError:
                ASSERT_TRUE(WaitForEvent(kDownloadEventFailed, id));
                EXPECT_EQ(busy(), 0);
                break;
            case Handler::kBlock: {
                EXPECT_TRUE(ReadFile(local + u"~") == file.substr(0, 20000));
                XCritSecHold hold(m->GetLock());
                EXPECT_EQ(task->m_done, 20000);
                break;
            }
        }
        XCritSecHold hold(m->GetLock());
        if (task->m_state == kDownloadRunning) task->m_state = kDownloadStopped;
        if (c.system) {
            pipe->m_busySystemDownload = 0;
            pipe->m_systemTurnTicket = 0;
        } else {
            pipe->m_busyUserDownload = 0;
            pipe->m_userTurnTicket = 0;
        }
    }
}
}  // namespace
