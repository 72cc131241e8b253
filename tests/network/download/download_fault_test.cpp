// Download tasks against a scripted server: bodies cut off, answers whose
// "Content-Range" does not fit, a stalled peer, redirect loops, an answer
// that says every byte is there, the page scripts of kind 9 tasks, and the
// size limit on the carrier network.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "network/download/download_man.h"
#include "support/download_fixture.h"
#include "support/nginx_server.h"

namespace {
using testsupport::HttpRouteServer;
using testsupport::PatternBytes;

std::string Partial(int64_t start, int64_t end, int64_t total, const std::string& body) {
    return "HTTP/1.1 206 X\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nContent-Range: bytes " + std::to_string(start) + "-" + std::to_string(end) + "/" +
           std::to_string(total) + "\r\n\r\n" + body;
}

// The body in chunks of the size, without the last chunk.
std::string Chunks(const std::string& body, size_t size) {
    std::string out;
    for (size_t at = 0; at < body.size(); at += size) {
        std::string piece = body.substr(at, size);
        char line[32];
        snprintf(line, sizeof line, "%zx\r\n", piece.size());
        out += line + piece + "\r\n";
    }
    return out;
}

class DownloadFaultTest : public DownloadFixture {
protected:
    CDownload* Task(int64_t id) { return CDownloadMan::GetInstance()->FindAny(id); }
    // A resumed user task with bytes on disk.
    // A task that holds have of its file, as a task list read at start
    // gives it back; resumedRange tells whether its first answer carried
    // its range. Set in one hold of the lock: the worker may take the task
    // up as soon as the lock is free.
    int64_t Resumed(const std::string& path, const std::u16string& local, const std::string& have,
                    int64_t total, int64_t resumedRange = 1) {
        WriteFile(local + u"~", have);
        CDownloadMan* m = CDownloadMan::GetInstance();
        XCritSecHold hold(m->GetLock());
        int64_t id = m->Append(server.Url(path).c_str(), "", "", local.c_str(), u"t", 0, "", 0);
        CDownload* task = Task(id);
        task->m_done = static_cast<int64_t>(have.size());
        task->m_total = total;
        task->m_resumedRange = resumedRange;
        return id;
    }
    int64_t Done(int64_t id) {
        CDownloadMan* m = CDownloadMan::GetInstance();
        XCritSecHold hold(m->GetLock());
        return Task(id)->m_done;
    }
};

TEST_F(DownloadFaultTest, BodyCutOffFailsAndKeepsTheWrittenBlocks) {
    std::string file = PatternBytes(100000, 11);
    server.On("/cut", [=](const HttpRouteServer::Request&, int) {
        return "HTTP/1.1 206 X\r\nContent-Length: 100000\r\nContent-Range: bytes "
               "0-99999/100000\r\n\r\n" +
               file.substr(0, 40000) + HttpRouteServer::Gate("end");
    });
    int64_t id = Append(server.Url("/cut"), u"DOWNLOAD:\\cut.bin", u"c");
    ASSERT_TRUE(server.WaitAtGate("end"));
    ASSERT_TRUE(FrameUntil([&] { return Done(id) > 16384; }));
    // The peer closes half way.
    server.Open("end");
    ASSERT_TRUE(WaitForEvent(kDownloadEventFailed, id));
    std::string have = ReadFile(u"DOWNLOAD:\\cut.bin~");
    EXPECT_EQ(have, file.substr(0, have.size()));
    EXPECT_FALSE(Exists(u"DOWNLOAD:\\cut.bin"));
}

TEST_F(DownloadFaultTest, SystemBlockThatDoesNotContinueTheFileIsAskedAgain) {
    std::string file = PatternBytes(6000, 12);
    server.On("/sys", [=](const HttpRouteServer::Request& r, int count) {
        if (count == 1) return Partial(10, 4106, 6000, file.substr(10, 4097));
        if (r.Header("Range") == "bytes=0-4096")
            return Partial(0, 4096, 6000, file.substr(0, 4097));
        return Partial(4097, 5999, 6000, file.substr(4097));
    });
    int64_t id = SystemAppend(server.Url("/sys"), u"DOWNLOAD:\\sys.bin", u"s");
    ASSERT_TRUE(WaitForEvent(kDownloadEventFinished, id));
    EXPECT_EQ(ReadFile(u"DOWNLOAD:\\sys.bin"), file);
    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].Header("Range"), "bytes=0-4096");
    EXPECT_EQ(requests[1].Header("Range"), "bytes=0-4096");
    EXPECT_EQ(requests[2].Header("Range"), "bytes=4097-5999");
}

TEST_F(DownloadFaultTest, OverlappingFirstBlockIsTrimmed) {
    std::string file = PatternBytes(60000, 13);
    server.On("/o", [=](const HttpRouteServer::Request&, int) {
        return Partial(500, 59999, 60000, file.substr(500));
    });
    int64_t id = Resumed("/o", u"DOWNLOAD:\\o.bin", file.substr(0, 1000), 60000);
    ASSERT_TRUE(WaitForEvent(kDownloadEventFinished, id));
    EXPECT_EQ(ReadFile(u"DOWNLOAD:\\o.bin"), file);
}

// A resumed answer that starts far before what the file holds: the overlap
// spans several blocks written while the body arrives, and each byte of
// the file is written once, at its place. The server sends the body in
// parts, each handed out as its own block before the next goes.
TEST_F(DownloadFaultTest, ResumedAnswerOverlappingSeveralBlocksWritesEachByteOnce) {
    std::string file = PatternBytes(300000, 18);
    const size_t kPart = 30000;
    server.On("/over", [=](const HttpRouteServer::Request&, int count) {
        if (count > 1) return Partial(0, 299999, 300000, file);
        std::string answer =
            "HTTP/1.1 206 X\r\nContent-Length: 300000\r\nContent-Range: bytes "
            "0-299999/300000\r\n\r\n";
        for (size_t at = 0; at < 4 * kPart; at += kPart)
            answer += file.substr(at, kPart) + HttpRouteServer::Gate("p" + std::to_string(at));
        return answer + file.substr(4 * kPart);
    });
    int64_t id = Resumed("/over", u"DOWNLOAD:\\over.bin", file.substr(0, 100000), 300000);
    for (size_t at = 0; at < 4 * kPart; at += kPart) {
        std::string gate = "p" + std::to_string(at);
        ASSERT_TRUE(server.WaitAtGate(gate)) << gate;
        // The part is with the client; two passes of its loop later it was
        // read and handed out as a block.
        int64_t passes = manager()->PassesRun();
        ASSERT_TRUE(FrameUntil([&] { return manager()->PassesRun() >= passes + 2; }));
        server.Open(gate);
    }
    ASSERT_TRUE(FrameUntil([&] {
        return CountEvents(kDownloadEventFinished, id) + CountEvents(kDownloadEventFailed, id) > 0;
    }));
    // Had it failed, a resume must still never finish with wrong bytes.
    if (CountEvents(kDownloadEventFailed, id) > 0) {
        EXPECT_EQ(CallId(u"Resume", id), 1);
        ASSERT_TRUE(WaitForEvent(kDownloadEventFinished, id));
    }
    EXPECT_EQ(CountEvents(kDownloadEventFailed, id), 0);
    EXPECT_TRUE(ReadFile(u"DOWNLOAD:\\over.bin") == file);
    EXPECT_EQ(Done(id), 300000);
}

// The first answer of the task had no "Content-Range" (a server without
// ranges, cut off half way): a whole answer to the resumed request writes
// the file again from its start instead of after what it held.
TEST_F(DownloadFaultTest, ResumedDownloadAnsweredWholeStartsAgainFromZero) {
    enum Framing { kCounted, kChunked, kUntilClose };
    struct Case {
        const char* name;
        size_t size;
        Framing framing;
    } cases[] = {
        {"small", 5000, kCounted},       // ends in one answer
        {"large", 200000, kCounted},     // written in blocks while it arrives
        {"chunked", 200000, kChunked},   // blocks of a chunked body
        {"close", 200000, kUntilClose},  // blocks of a body that ends at the close
    };
    for (const Case& c : cases) {
        std::string file = PatternBytes(c.size, 40);
        std::string path = std::string("/w-") + c.name;
        server.On(path, [=](const HttpRouteServer::Request&, int) {
            if (c.framing == kChunked)
                return "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" +
                       Chunks(file, 7000) + "0\r\n\r\n";
            if (c.framing == kUntilClose)
                return "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + file;
            return HttpRouteServer::Response(200, file);
        });
        std::u16string local = u"DOWNLOAD:\\w-" + std::u16string(c.name, c.name + strlen(c.name));
        int64_t id = Resumed(path, local, file.substr(0, 3000), 0, 0);
        ASSERT_TRUE(WaitForEvent(kDownloadEventFinished, id)) << c.name;
        EXPECT_TRUE(ReadFile(local) == file) << c.name;
        XCritSecHold hold(CDownloadMan::GetInstance()->GetLock());
        EXPECT_EQ(Task(id)->m_done, static_cast<int64_t>(c.size)) << c.name;
        EXPECT_EQ(Task(id)->m_total, static_cast<int64_t>(c.size)) << c.name;
    }
}

// A part of the file without "Content-Range" has no place in it.
TEST_F(DownloadFaultTest, PartialAnswerWithoutItsRangeFails) {
    std::string file = PatternBytes(30000, 41);
    for (size_t size : {size_t{2000}, size_t{29000}}) {
        std::string path = "/norange" + std::to_string(size);
        server.On(path, [=](const HttpRouteServer::Request&, int) {
            return "HTTP/1.1 206 X\r\nContent-Length: " + std::to_string(size) + "\r\n\r\n" +
                   file.substr(1000, size);
        });
        std::u16string local = u"DOWNLOAD:\\nr" + std::u16string(1, u'0' + (size > 9999));
        // Not the server that ignores ranges: the status says a part.
        int64_t id = Resumed(path, local, file.substr(0, 1000), 30000, 0);
        ASSERT_TRUE(WaitForEvent(kDownloadEventFailed, id)) << size;
        EXPECT_FALSE(Exists(local)) << size;
        EXPECT_EQ(ReadFile(local + u"~"), file.substr(0, 1000)) << size;
    }
}

// A chunked body reaches the file while it arrives, and a pause ends its
// connection; the resume asks for the rest.
TEST_F(DownloadFaultTest, ChunkedBodyIsStreamedAndPauseStopsIt) {
    std::string file = PatternBytes(400000, 42);
    server.On("/chunked", [=](const HttpRouteServer::Request& r, int count) {
        if (count == 1)
            return "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" +
                   Chunks(file.substr(0, 250000), 10000) + HttpRouteServer::Gate("rest") +
                   Chunks(file.substr(250000), 10000) + "0\r\n\r\n";
        int64_t from = std::stoll(r.Header("Range").substr(6));
        return "HTTP/1.1 206 X\r\nTransfer-Encoding: chunked\r\nContent-Range: bytes " +
               std::to_string(from) + "-399999/400000\r\n\r\n" +
               Chunks(file.substr(static_cast<size_t>(from)), 10000) + "0\r\n\r\n";
    });
    int64_t id = Append(server.Url("/chunked"), u"DOWNLOAD:\\ch.bin", u"c");
    ASSERT_TRUE(server.WaitAtGate("rest"));
    ASSERT_TRUE(FrameUntil([&] { return Done(id) > 200000; }));
    EXPECT_EQ(CallId(u"Pause", id), 1);
    int64_t done = Done(id);
    std::string have = ReadFile(u"DOWNLOAD:\\ch.bin~");
    EXPECT_EQ(static_cast<int64_t>(have.size()), done);
    EXPECT_TRUE(have == file.substr(0, have.size()));
    server.Open("rest");
    EXPECT_EQ(CallId(u"Resume", id), 1);
    ASSERT_TRUE(WaitForEvent(kDownloadEventFinished, id));
    EXPECT_TRUE(ReadFile(u"DOWNLOAD:\\ch.bin") == file);
    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].Header("Range"), "bytes=" + std::to_string(done) + "-");
}

TEST_F(DownloadFaultTest, TotalThatChangesFailsTheTask) {
    std::string file = PatternBytes(30000, 14);
    server.On("/t", [=](const HttpRouteServer::Request&, int) {
        return Partial(1000, 29999, 30000, file.substr(1000));
    });
    int64_t id = Resumed("/t", u"DOWNLOAD:\\t.bin", file.substr(0, 1000), 20000);
    ASSERT_TRUE(WaitForEvent(kDownloadEventFailed, id));
    EXPECT_EQ(ReadFile(u"DOWNLOAD:\\t.bin~"), file.substr(0, 1000));
}

TEST_F(DownloadFaultTest, UnsatisfiableRangeOfACompleteFileFinishesIt) {
    std::string file = PatternBytes(5000, 15);
    server.On("/full", [](const HttpRouteServer::Request&, int) {
        return HttpRouteServer::Response(416, "", "Content-Range: bytes */5000\r\n");
    });
    int64_t id = Resumed("/full", u"DOWNLOAD:\\full.bin", file, 5000);
    ASSERT_TRUE(WaitForEvent(kDownloadEventFinished, id));
    EXPECT_EQ(ReadFile(u"DOWNLOAD:\\full.bin"), file);
    EXPECT_FALSE(Exists(u"DOWNLOAD:\\full.bin~"));
    // Another total is no proof: that one fails.
    server.On("/other", [](const HttpRouteServer::Request&, int) {
        return HttpRouteServer::Response(416, "", "Content-Range: bytes */7000\r\n");
    });
    int64_t other = Resumed("/other", u"DOWNLOAD:\\other.bin", file, 5000);
    ASSERT_TRUE(WaitForEvent(kDownloadEventFailed, other));
}

TEST_F(DownloadFaultTest, StalledPeerTimesOut) {
    server.On("/stall", [](const HttpRouteServer::Request&, int) {
        return std::string(HttpRouteServer::kHold);
    });
    std::string url = server.Url("/stall");
    std::vector<_tagVARIANT> args(8);
    Variant_SetUtf8(&args[0], url.c_str());
    Variant_SetWStr(&args[1], u"DOWNLOAD:\\stall.bin");
    Variant_SetWStr(&args[2], u"s");
    Variant_SetUtf8(&args[3], "");
    Variant_SetUtf8(&args[4], "");
    Variant_SetInt(&args[5], 0);
    Variant_SetUtf8(&args[6], "");
    Variant_SetLong(&args[7], 300);  // a long is the time-out
    int64_t id = CallLong(u"Append", &args);
    ASSERT_GT(id, 0);
    ASSERT_TRUE(WaitForEvent(kDownloadEventFailed, id));
}

TEST_F(DownloadFaultTest, RedirectLoopEnds) {
    server.On("/loop", [](const HttpRouteServer::Request&, int) {
        return HttpRouteServer::Response(302, "", "Location: /loop2\r\n");
    });
    server.On("/loop2", [](const HttpRouteServer::Request&, int) {
        return HttpRouteServer::Response(302, "", "Location: /loop\r\n");
    });
    int64_t sid = SystemAppend(server.Url("/loop"), u"DOWNLOAD:\\loop.bin", u"l");
    ASSERT_TRUE(WaitForEvent(kDownloadEventFailed, sid));
    EXPECT_LE(server.Requests().size(), 12u);
    int64_t uid = Append(server.Url("/loop"), u"DOWNLOAD:\\loopu.bin", u"l");
    ASSERT_TRUE(WaitForEvent(kDownloadEventFailed, uid));
}

TEST_F(DownloadFaultTest, ScriptsOfAddressBuildingRunOnTheMainThread) {
    std::string file = PatternBytes(30000, 16);
    server.Serve("/addr?k=base-text", "REPLY:" + server.Url("/real"));
    server.On("/real",
              [&](const HttpRouteServer::Request&, int) { return Partial(0, 29999, 30000, file); });
    script = [&](const std::string& function, const std::string& argument) -> std::string {
        if (function == "Build") return server.Url("/addr?k=" + argument);
        if (function == "Parse") {
            std::string reply = ReadFile(testsupport::Wide(argument));
            return reply.rfind("REPLY:", 0) == 0 ? reply.substr(6) : "";
        }
        return "";
    };
    CDownloadMan* m = CDownloadMan::GetInstance();
    int64_t id = 0;
    {
        XCritSecHold hold(m->GetLock());
        id = m->Append(server.Url("/first").c_str(), "base-text", "Parse", u"DOWNLOAD:\\k9.bin",
                       u"k", 0, "Build", 0);
        Task(id)->m_bearerStamp = 1;  // made on the carrier network
    }
    ASSERT_TRUE(WaitForEvent(kDownloadEventFinished, id));
    EXPECT_EQ(ReadFile(u"DOWNLOAD:\\k9.bin"), file);
    ASSERT_EQ(scriptThreads.size(), 2u);
    for (auto thread : scriptThreads) EXPECT_EQ(thread, std::this_thread::get_id());
    EXPECT_FALSE(Exists(u"CACHE:\\DownloadRetryCmd.txt"));
    EXPECT_EQ(server.CountOf("/first"), 0);
}

TEST_F(DownloadFaultTest, ScriptWithoutAnAddressFailsTheTask) {
    script = [](const std::string&, const std::string&) { return std::string(); };
    CDownloadMan* m = CDownloadMan::GetInstance();
    int64_t id = 0;
    {
        XCritSecHold hold(m->GetLock());
        id = m->Append(server.Url("/x").c_str(), "b", "Parse", u"DOWNLOAD:\\k0.bin", u"k", 0,
                       "Build", 0);
        Task(id)->m_bearerStamp = 1;
    }
    ASSERT_TRUE(WaitForEvent(kDownloadEventFailed, id));
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(DownloadFaultTest, SizeLimitOnTheCarrierNetworkIsReportedOnce) {
    std::string file = PatternBytes(1000, 17);
    server.On("/big",
              [&](const HttpRouteServer::Request&, int) { return Partial(0, 999, 5001000, file); });
    manager()->m_bearer = 1;
    CDownloadMan* m = CDownloadMan::GetInstance();
    int64_t id =
        m->Append(server.Url("/big").c_str(), "", "", u"DOWNLOAD:\\big.bin", u"b", 1000000, "", 0);
    ASSERT_TRUE(WaitForEvent(kDownloadEventOverLimit, id));
    int64_t passes = manager()->PassesRun();
    ASSERT_TRUE(FrameUntil([&] { return manager()->PassesRun() > passes + 5; }));
    EXPECT_EQ(CountEvents(kDownloadEventOverLimit, id), 1);
    EXPECT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(m->m_userSuspended, 1);
}
}  // namespace
