// Segmented downloads against servers that misbehave: answers whose body
// runs past its range, a range past its own total, a server that refuses
// GET with 405 and POST with 411, a head that cannot be used followed by a
// dripping body, a connection that drips bytes for ever, one that drips
// below the rate floor, an empty file, a body without end that would fill
// the disk, and a new address given while the worker takes up the old one.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "network/download/download_io.h"
#include "network/download/download_man.h"
#include "network/download_ex/download_ex.h"
#include "network/download_ex/download_ex_fixture.h"
#include "network/download_ex/download_ex_man.h"
#include "network/http/http_connection.h"
#include "platform/files/vfs.h"
#include "support/fake_clock.h"
#include "support/nginx_server.h"

namespace {
using testsupport::HttpRouteServer;
using testsupport::PatternBytes;

std::string Partial(const std::string& range, const std::string& body) {
    return "HTTP/1.1 206 X\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nContent-Range: bytes " + range + "\r\n\r\n" + body;
}

class DownloadExFaultTest : public DownloadExTest {
protected:
    int32_t ErrorCode(int64_t id) {
        XCritSecHold hold(Man()->GetLock());
        CDownloadEx* task = Task(id);
        return task ? task->m_errorCode.load() : -1;
    }
    bool Ended(int64_t id) {
        return CountEvents(kDownloadEventFinished, id) + CountEvents(kDownloadEventFailed, id) > 0;
    }
};

// Each behaviour on its own task, one after the other: how the task ended,
// its error code, what is on disk and how often the server was asked. A
// server that refuses every request is asked again one worker pass later
// at the soonest, never at the speed of the loop.
TEST_F(DownloadExFaultTest, AnswersThatDoNotFitTheirRange) {
    using Clock = std::chrono::steady_clock;
    std::mutex mutex;
    std::vector<Clock::time_point> refusals;
    std::string file = PatternBytes(300000, 51);
    struct Case {
        const char* name;
        std::function<std::string(const HttpRouteServer::Request&)> answer;
        int64_t event;
        int32_t code;          // for a failure
        std::string expected;  // the finished file
    } cases[] = {
        // A body longer than its range is cut where the range ends.
        {"longer",
         [&](const HttpRouteServer::Request&) { return Partial("0-99/100", file.substr(0, 300)); },
         kDownloadEventFinished, 0, file.substr(0, 100)},
        {"longer-streamed",
         [&](const HttpRouteServer::Request&) { return Partial("0-99999/100000", file); },
         kDownloadEventFinished, 0, file.substr(0, 100000)},
        // A range that runs past its own total places nothing.
        {"past-total",
         [&](const HttpRouteServer::Request&) { return Partial("0-299/100", file.substr(0, 300)); },
         kDownloadEventFailed, kExErrorNoRange, ""},
        // 405 to GET, 411 to POST: every flip is a try.
        {"refuses-both-methods",
         [&](const HttpRouteServer::Request& r) {
             std::lock_guard<std::mutex> hold(mutex);
             refusals.push_back(Clock::now());
             return HttpRouteServer::Response(r.method == "POST" ? 411 : 405, "");
         },
         kDownloadEventFailed, kExErrorRetries, ""},
    };
    for (const Case& c : cases) {
        std::string path = std::string("/") + c.name;
        auto answer = c.answer;
        server.On(path, [answer](const HttpRouteServer::Request& r, int) { return answer(r); });
        std::u16string local = u"DOWNLOAD:\\" + testsupport::Wide(c.name);
        int64_t id = AppendEx(server.Url(path), local);
        ASSERT_GT(id, 0) << c.name;
        if (!WaitForEvent(c.event, id)) {
            ADD_FAILURE() << c.name << ": not ended as expected after " << server.CountOf(path)
                          << " requests, state " << State(id);
            ExId(u"RemoveEx", id);
            continue;
        }
        EXPECT_EQ(CountEvents(kDownloadEventFinished, id) + CountEvents(kDownloadEventFailed, id),
                  1)
            << c.name;
        EXPECT_LE(server.CountOf(path), kExMaxErrors + 1) << c.name;
        if (c.event == kDownloadEventFinished) {
            EXPECT_TRUE(ReadFile(local) == c.expected) << c.name;
            EXPECT_EQ(Done(id), static_cast<int64_t>(c.expected.size())) << c.name;
        } else {
            EXPECT_EQ(ErrorCode(id), c.code) << c.name;
            EXPECT_FALSE(Exists(local)) << c.name;
        }
    }
    EXPECT_EQ(server.CountOf("/refuses-both-methods"), kExMaxErrors + 1);
    // Each request after the second went out a paced pass after the answer
    // before last had come, so the requests span at least that many passes
    // (a busy machine only makes the span longer).
    std::lock_guard<std::mutex> hold(mutex);
    ASSERT_EQ(refusals.size(), static_cast<size_t>(kExMaxErrors + 1));
    auto span =
        std::chrono::duration_cast<std::chrono::milliseconds>(refusals.back() - refusals[0]);
    EXPECT_GE(span.count(), static_cast<int64_t>(refusals.size() - 2) * (kExPassMs - 5));
}

// A head the download cannot use ends the task as soon as it is there, not
// once a body has dripped in: here no byte of the body ever comes. The
// clock stands still, so no connection times out: only the head can end
// the task.
TEST_F(DownloadExFaultTest, HeadIsCheckedBeforeTheBodyArrives) {
    testsupport::FakeClock clock;
    struct Case {
        const char* name;
        std::string head;
        int32_t code;
    } cases[] = {
        {"no-range", "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n", kExErrorPartialNoRange},
        {"zero-total",
         "HTTP/1.1 206 X\r\nContent-Length: 100000\r\nContent-Range: bytes 0-99999/0\r\n\r\n",
         kExErrorPartialTotal},
    };
    for (const Case& c : cases) {
        std::string path = std::string("/") + c.name;
        std::string answer = c.head + HttpRouteServer::Gate(c.name) + "0123456789";
        server.On(path, [answer](const HttpRouteServer::Request&, int) { return answer; });
        int64_t id = AppendEx(server.Url(path), u"DOWNLOAD:\\" + testsupport::Wide(c.name));
        ASSERT_TRUE(server.WaitAtGate(c.name)) << c.name;
        bool failed = WaitForEvent(kDownloadEventFailed, id);
        if (!failed) ExId(u"RemoveEx", id);
        server.Open(c.name);
        if (!failed) {
            ADD_FAILURE() << c.name << ": the head did not end the task";
            continue;
        }
        EXPECT_EQ(ErrorCode(id), c.code) << c.name;
        EXPECT_EQ(server.CountOf(path), 1) << c.name;
    }
}

// A connection that drips a byte every 5 s never goes silent long enough
// for the inactivity limit: the rate it keeps is what ends it, and the
// segment asks again. The test plays the worker one pass at a time on the
// engine clock it holds.
TEST_F(DownloadExFaultTest, DrippingConnectionIsAskedAgain) {
    testsupport::FakeClock clock;
    const int kDrips = 40;
    std::string answer =
        "HTTP/1.1 206 X\r\nContent-Length: 1000\r\nContent-Range: bytes 0-999/1000\r\n\r\nx";
    // The last gate never opens: the answer never ends on its own.
    for (int k = 0; k <= kDrips; ++k)
        answer += HttpRouteServer::Gate("d" + std::to_string(k)) + "x";
    server.On("/drip", [answer](const HttpRouteServer::Request&, int count) {
        return count == 1 ? answer : std::string(HttpRouteServer::kHold);
    });
    CDownloadEx::Fields f{};
    f.kind = kCmdSegmentConnection;
    f.id = -1;
    std::string url = server.Url("/drip");
    f.remote = url.c_str();
    f.local = u"DOWNLOAD:\\drip.bin";
    f.title = u"d";
    f.networkStamp = CDownloadExMan::CurrentBearer() != 1 ? 1 : 0;
    f.fresh = true;
    std::unique_ptr<CDownloadEx> task(CDownloadEx::Create(f, nullptr));
    ASSERT_TRUE(task);
    ASSERT_EQ(task->Start(false), 1);
    auto passUntil = [&](const std::function<bool()>& done) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done()) {
            if (std::chrono::steady_clock::now() >= end) return false;
            task->RunPass();
        }
        return true;
    };
    // The head and the first byte are written.
    ASSERT_TRUE(passUntil([&] { return task->m_done == 1; }));
    int drips = 0;
    for (; drips < kDrips; ++drips) {
        std::string gate = "d" + std::to_string(drips);
        ASSERT_TRUE(server.WaitAtGate(gate));
        clock.advance(5000);
        CDownloadExSegment* segment = task->m_segments[0];
        int64_t before = segment->m_windowBytes;
        server.Open(gate);
        // The byte arrived, or the slow connection was dropped and opened
        // again (a failed try).
        ASSERT_TRUE(
            passUntil([&] { return segment->m_errors > 0 || segment->m_windowBytes != before; }));
        if (segment->m_errors > 0) break;
    }
    ASSERT_EQ(task->m_segmentCount, 1);
    EXPECT_EQ(task->m_segments[0]->m_errors, 1) << drips;
    // Once the window of a minute was over, not before.
    const int window = static_cast<int>(kStreamRateWindowMs / 5000);
    EXPECT_GE(drips, window - 1);
    EXPECT_LE(drips, window + 1);
}

// A connection below the rate floor, dripping 900 bytes a second: the cut
// that ends it writes what it brought (held below a block until then), and
// the next request continues from there, so a slow server still gets the
// file through one window after the other.
TEST_F(DownloadExFaultTest, SlowConnectionKeepsWhatArrivedBeforeTheCut) {
    testsupport::FakeClock clock;
    const int kDrips = 40;
    const size_t kFirst = 900;
    const size_t kDrip = 4500;  // 900 bytes a second, a drip every 5 s
    const std::string file = PatternBytes(kFirst + (kDrips + 1) * kDrip, 54);
    const std::string total = std::to_string(file.size());
    std::string answer = "HTTP/1.1 206 X\r\nContent-Length: " + total +
                         "\r\nContent-Range: bytes 0-" + std::to_string(file.size() - 1) + "/" +
                         total + "\r\n\r\n" + file.substr(0, kFirst);
    // The last gate never opens: the answer never ends on its own.
    for (int k = 0; k <= kDrips; ++k)
        answer +=
            HttpRouteServer::Gate("d" + std::to_string(k)) + file.substr(kFirst + k * kDrip, kDrip);
    server.On("/slow", [=](const HttpRouteServer::Request& r, int count) {
        if (count == 1) return answer;
        size_t from = std::stoul(r.Header("Range").substr(6));
        return Partial(std::to_string(from) + "-" + std::to_string(file.size() - 1) + "/" + total,
                       file.substr(from));
    });
    CDownloadEx::Fields f{};
    f.kind = kCmdSegmentConnection;
    f.id = -1;
    std::string url = server.Url("/slow");
    f.remote = url.c_str();
    f.local = u"DOWNLOAD:\\slow.bin";
    f.title = u"s";
    f.networkStamp = CDownloadExMan::CurrentBearer() != 1 ? 1 : 0;
    f.fresh = true;
    std::unique_ptr<CDownloadEx> task(CDownloadEx::Create(f, nullptr));
    ASSERT_TRUE(task);
    ASSERT_EQ(task->Start(false), 1);
    auto passUntil = [&](const std::function<bool()>& done) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done()) {
            if (std::chrono::steady_clock::now() >= end) return false;
            task->RunPass();
        }
        return true;
    };
    // The head and the first bytes are written at once.
    ASSERT_TRUE(passUntil([&] { return task->m_done == static_cast<int64_t>(kFirst); }));
    int64_t received = static_cast<int64_t>(kFirst);
    int drips = 0;
    for (; drips < kDrips; ++drips) {
        std::string gate = "d" + std::to_string(drips);
        ASSERT_TRUE(server.WaitAtGate(gate));
        server.Open(gate);
        // The drip is with the segment (held, not written), or the rate cut
        // came first and the segment asked again.
        CDownloadExSegment* segment = task->m_segments[0];
        ASSERT_TRUE(passUntil([&] {
            return segment->m_errors > 0 || task->m_done + segment->m_request.m_body.GetLength() ==
                                                received + static_cast<int64_t>(kDrip);
        }));
        if (segment->m_errors > 0) break;
        received += static_cast<int64_t>(kDrip);
        clock.advance(5000);
    }
    // The cut came once the window of a minute was over, and every byte
    // that had arrived was written before it.
    const int window = static_cast<int>(kStreamRateWindowMs / 5000);
    EXPECT_GE(drips, window - 1);
    EXPECT_LE(drips, window + 1);
    EXPECT_EQ(task->m_done, received);
    // The first answer goes out to its end (on a connection that is gone),
    // and the server takes the next request.
    for (int k = drips + 1; k <= kDrips; ++k) server.Open("d" + std::to_string(k));
    ASSERT_TRUE(passUntil([&] { return server.CountOf("/slow") > 1; }));
    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].Header("Range"),
              "bytes=" + std::to_string(received) + "-" + std::to_string(file.size() - 1));
    // The rest comes whole: the file is the server's.
    ASSERT_TRUE(
        passUntil([&] { return task->m_state == kExFinished || task->m_state == kExFailed; }));
    EXPECT_EQ(task->m_state, kExFinished);
    EXPECT_TRUE(ReadFile(u"DOWNLOAD:\\slow.bin") == file);
}

// An empty file (a whole 200 answer of length 0, however it is framed)
// finishes as an empty file after its one request.
TEST_F(DownloadExFaultTest, EmptyFileFinishesEmpty) {
    struct Case {
        const char* name;
        std::string answer;
    } cases[] = {
        {"counted", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"},
        {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n"},
    };
    for (const Case& c : cases) {
        std::string path = std::string("/") + c.name;
        std::string answer = c.answer;
        server.On(path, [answer](const HttpRouteServer::Request&, int) { return answer; });
        std::u16string local = u"DOWNLOAD:\\empty-" + testsupport::Wide(c.name);
        int64_t id = AppendEx(server.Url(path), local);
        ASSERT_GT(id, 0) << c.name;
        if (!WaitForEvent(kDownloadEventFinished, id)) {
            ADD_FAILURE() << c.name << ": not finished, state " << State(id) << ", error "
                          << ErrorCode(id);
            ExId(u"RemoveEx", id);
            continue;
        }
        EXPECT_EQ(State(id), kExFinished) << c.name;
        EXPECT_EQ(CountEvents(kDownloadEventFailed, id), 0) << c.name;
        EXPECT_TRUE(Exists(local)) << c.name;
        EXPECT_EQ(ReadFile(local), "") << c.name;
        EXPECT_FALSE(Exists(local + u"~")) << c.name;
        EXPECT_EQ(server.CountOf(path), 1) << c.name;
    }
}

// The bytes a file system needs for itself: a test disk that fills as the
// file grows, with this many bytes for the download above the reserve.
constexpr int64_t kRoom = 1 << 20;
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

// A server that sends without end stops at the reserve of free space, with
// a write failure, and what it wrote stays for a later resume.
TEST_F(DownloadExFaultTest, EndlessBodyStopsAtTheFreeSpaceReserve) {
    std::string chunk = PatternBytes(1 << 20, 52);
    std::string answer =
        "HTTP/1.1 206 X\r\nContent-Length: 100000000\r\nContent-Range: bytes "
        "0-99999999/100000000\r\n\r\n";
    for (int i = 0; i < 4; ++i) answer += chunk;
    answer += HttpRouteServer::Gate("never");
    server.On("/endless", [answer](const HttpRouteServer::Request&, int) { return answer; });
    WChar real[kVfsPathUnits];
    ASSERT_TRUE(Vfs_ResolvePath(u"DOWNLOAD:\\endless.bin~", real, kVfsPathUnits));
    g_watched = testsupport::Narrow(real);
    Download_SetFreeSpaceProbe(FillingDisk);
    int64_t id = AppendEx(server.Url("/endless"), u"DOWNLOAD:\\endless.bin");
    bool failed = WaitForEvent(kDownloadEventFailed, id);
    Download_SetFreeSpaceProbe(nullptr);
    server.Open("never");
    ASSERT_TRUE(failed);
    EXPECT_EQ(ErrorCode(id), kExErrorPartialWrite);
    std::string have = ReadFile(u"DOWNLOAD:\\endless.bin~");
    EXPECT_GT(have.size(), 0u);
    EXPECT_LE(static_cast<int64_t>(have.size()), kRoom);
    EXPECT_TRUE(have == answer.substr(answer.find("\r\n\r\n") + 4, have.size()));
    EXPECT_FALSE(Exists(u"DOWNLOAD:\\endless.bin"));
}

// A new address given again and again while the worker takes up the last
// one (from the state file of a download under way, so it opens its
// connection while the task still waits): the worker reads only its own
// copies. Under AddressSanitizer a read of a freed address fails this.
TEST_F(DownloadExFaultTest, NewAddressesWhileTheWorkerResumes) {
    std::string file = PatternBytes(200000, 53);
    server.On("/u", [=](const HttpRouteServer::Request&, int count) {
        // The first answer brings part of the file and stops; every later
        // one sends the task to wait for a new address.
        if (count == 1)
            return "HTTP/1.1 206 X\r\nContent-Length: 200000\r\nContent-Range: bytes "
                   "0-199999/200000\r\n\r\n" +
                   file.substr(0, 70000);
        return HttpRouteServer::Response(302, "", "Location: /v\r\n");
    });
    // Long addresses: reading one takes the worker a while, time enough for
    // a page's next call to land in the middle of it.
    std::string longPath = "/v?" + std::string(30000, 'q');
    for (const std::string& path : {longPath, longPath + "q"}) {
        server.On(path, [](const HttpRouteServer::Request&, int) {
            return HttpRouteServer::Response(302, "", "Location: /u\r\n");
        });
    }
    int64_t id = AppendEx(server.Url("/u"), u"DOWNLOAD:\\u.bin");
    ASSERT_GT(id, 0);
    const int kRounds = 15;
    std::string urls[2] = {server.Url(longPath), server.Url(longPath + "q")};
    int calls = 0;
    for (int round = 0; round < kRounds; ++round) {
        ASSERT_TRUE(FrameUntil([&] { return State(id) == kExAwaitingAddress; })) << round;
        // Addresses for as long as the task waits for one.
        while (State(id) == kExAwaitingAddress) {
            std::vector<_tagVARIANT> args(2);
            Variant_SetLong(&args[0], id);
            Variant_SetUtf8(&args[1], urls[calls++ % 2].c_str());
            ExCall(u"UpdateURLEx", &args);
        }
    }
    EXPECT_GT(server.Requests().size(), static_cast<size_t>(kRounds));
    EXPECT_GE(calls, kRounds);
    ExId(u"PauseEx", id);
    ASSERT_TRUE(FrameUntil([&] { return Task(id)->m_workerState == 2; }));
}
}  // namespace
