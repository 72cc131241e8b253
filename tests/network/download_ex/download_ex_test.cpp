// Segmented downloads from real peers: a whole file through one range
// connection, pause and resume from the state file, a restart of the
// program, the new-address wait after a redirect, the method flip, error
// codes, and the "DownloadEx" component's lists, items and speed window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "network/download/download_man.h"
#include "network/download_ex/download_ex.h"
#include "network/download_ex/download_ex_fixture.h"
#include "network/download_ex/download_ex_man.h"
#include "network/http/http_client.h"
#include "network/http/http_header_profile.h"
#include "network/pipe/http_pipe.h"
#include "platform/base/mem.h"
#include "platform/component/component.h"
#include "platform/files/descriptor_gate.h"
#include "platform/text/md5.h"
#include "support/descriptor_limit.h"
#include "support/connect_proxy.h"
#include "support/fake_clock.h"
#include "support/loopback_server.h"
#include "support/nginx_server.h"
#include "support/nginx_sites.h"
#include "support/test_pki.h"

namespace {
using testsupport::HttpRouteServer;
using testsupport::NginxServer;
using testsupport::PatternBytes;

TEST_F(DownloadExTest, WholeFileThroughOneRangeConnection) {
    if (!NginxServer::Available()) GTEST_SKIP() << "nginx is not installed";
    NginxServer nginx;
    ASSERT_TRUE(nginx.ok());
    std::string file = PatternBytes(700000, 21);
    nginx.Put("/f.bin", file);
    int64_t id = AppendEx(nginx.Url("/f.bin"), u"DOWNLOAD:\\ex.bin");
    ASSERT_GT(id, 0);
    ASSERT_TRUE(WaitForEvent(kDownloadEventFinished, id));
    EXPECT_EQ(ReadFile(u"DOWNLOAD:\\ex.bin"), file);
    EXPECT_FALSE(Exists(u"DOWNLOAD:\\ex.bin~"));
    EXPECT_FALSE(Exists(u"DOWNLOAD:\\ex.bin.ves"));
    ASSERT_TRUE(nginx.WaitForLog(1));
    EXPECT_EQ(nginx.Log()[0].range, "bytes=0-");
    EXPECT_EQ(State(id), kExFinished);
    EXPECT_EQ(Done(id), 700000);
    EXPECT_EQ(CountEvents(kDownloadEventFinished, id), 1);
}

TEST_F(DownloadExTest, PausedDownloadResumesFromItsStateFile) {
    std::string file = PatternBytes(400000, 22);
    server.On("/p", [=](const HttpRouteServer::Request& r, int count) {
        std::string range = r.Header("Range");
        int64_t from = std::stoll(range.substr(6));
        std::string head =
            "HTTP/1.1 206 X\r\nContent-Length: " + std::to_string(file.size() - from) +
            "\r\nContent-Range: bytes " + std::to_string(from) + "-399999/400000\r\n\r\n";
        if (count == 1) return head + file.substr(0, 150000) + HttpRouteServer::Gate("never");
        return head + file.substr(from);
    });
    int64_t id = AppendEx(server.Url("/p"), u"DOWNLOAD:\\p.bin");
    ASSERT_TRUE(server.WaitAtGate("never"));
    ASSERT_TRUE(FrameUntil([&] { return Done(id) >= 65536; }));
    std::vector<_tagVARIANT> args(2);
    Variant_SetLong(&args[0], id);
    Variant_SetLong(&args[1], 0);
    ExCall(u"PauseEx", &args);
    ASSERT_TRUE(FrameUntil([&] { return Task(id)->m_workerState == 2; }));
    EXPECT_EQ(State(id), kExPaused);
    int64_t done = Done(id);
    std::string state = ReadFile(u"DOWNLOAD:\\p.bin.ves");
    ASSERT_EQ(state.size(), 24u);
    EXPECT_EQ(std::string(state.data() + 16, 8), std::string("\x80\x1a\x06\0\0\0\0\0", 8));
    EXPECT_EQ(ReadFile(u"DOWNLOAD:\\p.bin~").substr(0, static_cast<size_t>(done)),
              file.substr(0, static_cast<size_t>(done)));
    server.Open("never");
    EXPECT_EQ(ExId(u"ResumeEx", id), 1);
    ASSERT_TRUE(WaitForEvent(kDownloadEventFinished, id));
    EXPECT_EQ(ReadFile(u"DOWNLOAD:\\p.bin"), file);
    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].Header("Range"), "bytes=" + std::to_string(done) + "-399999");
}

TEST_F(DownloadExTest, RedirectWaitsForANewAddress) {
    std::string file = PatternBytes(20000, 23);
    server.On("/old", [](const HttpRouteServer::Request&, int) {
        return HttpRouteServer::Response(302, "", "Location: /new\r\n");
    });
    server.On("/new", [=](const HttpRouteServer::Request&, int) {
        return "HTTP/1.1 206 X\r\nContent-Length: 20000\r\nContent-Range: bytes "
               "0-19999/20000\r\n\r\n" +
               file;
    });
    int64_t id = AppendEx(server.Url("/old"), u"DOWNLOAD:\\r.bin");
    ASSERT_TRUE(WaitForEvent(kDownloadEventNewAddress, id));
    EXPECT_EQ(State(id), kExAwaitingAddress);
    std::string url = server.Url("/new");
    std::vector<_tagVARIANT> args(2);
    Variant_SetLong(&args[0], id);
    Variant_SetUtf8(&args[1], url.c_str());
    EXPECT_EQ(ExCall(u"UpdateURLEx", &args).llVal, 1);
    ASSERT_TRUE(WaitForEvent(kDownloadEventFinished, id));
    EXPECT_EQ(ReadFile(u"DOWNLOAD:\\r.bin"), file);
}

TEST_F(DownloadExTest, EmptyAddressFailsWithCode4) {
    server.On("/old", [](const HttpRouteServer::Request&, int) {
        return HttpRouteServer::Response(302, "", "Location: /new\r\n");
    });
    int64_t id = AppendEx(server.Url("/old"), u"DOWNLOAD:\\e.bin");
    ASSERT_TRUE(WaitForEvent(kDownloadEventNewAddress, id));
    std::vector<_tagVARIANT> args(2);
    Variant_SetLong(&args[0], id);
    Variant_SetUtf8(&args[1], "");
    ExCall(u"UpdateURLEx", &args);
    ASSERT_TRUE(WaitForEvent(kDownloadEventFailed, id));
    std::vector<_tagVARIANT> code(2);
    Variant_SetLong(&code[0], 0);
    EXPECT_EQ(ExCall(u"GetErrCodeEx", &code).llVal, 1);
    EXPECT_EQ(code[1].llVal, kExErrorNoAddress);
}

TEST_F(DownloadExTest, StatusCodesAndTheMethodFlip) {
    std::string file = PatternBytes(1000, 24);
    server.On("/post-only", [=](const HttpRouteServer::Request& r, int) {
        if (r.method != "POST") return HttpRouteServer::Response(405, "");
        return "HTTP/1.1 206 X\r\nContent-Length: 1000\r\nContent-Range: bytes 0-999/1000\r\n\r\n" +
               file;
    });
    server.On("/missing", [](const HttpRouteServer::Request&, int) {
        return HttpRouteServer::Response(404, "no");
    });
    server.On("/whole", [](const HttpRouteServer::Request&, int) {
        return HttpRouteServer::Response(200, "no range here");
    });
    int64_t flip = AppendEx(server.Url("/post-only"), u"DOWNLOAD:\\flip.bin");
    ASSERT_TRUE(WaitForEvent(kDownloadEventFinished, flip));
    EXPECT_EQ(ReadFile(u"DOWNLOAD:\\flip.bin"), file);
    struct Case {
        const char* path;
        const char16_t* local;
        int32_t code;
    } cases[] = {
        {"/missing", u"DOWNLOAD:\\m.bin", kExErrorStatus},
        {"/whole", u"DOWNLOAD:\\w.bin", kExErrorNoRange},
    };
    for (const Case& c : cases) {
        int64_t id = AppendEx(server.Url(c.path), c.local);
        ASSERT_TRUE(WaitForEvent(kDownloadEventFailed, id)) << c.path;
        XCritSecHold hold(Man()->GetLock());
        EXPECT_EQ(Task(id)->m_errorCode, c.code) << c.path;
    }
}

TEST_F(DownloadExTest, RestartContinuesFromTheStateFile) {
    // The manager goes first: its end saves its own list.
    Component_ReleaseObject(ex);
    std::string file = PatternBytes(50000, 25);
    // What a killed run left: 20000 bytes, their record, the list entry.
    WriteFile(u"DOWNLOAD:\\k.bin~", file.substr(0, 20000));
    std::string record;
    for (int64_t v : {int64_t{0}, int64_t{20000}, int64_t{50000}}) {
        for (int i = 0; i < 8; ++i) record.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
    WriteFile(u"DOWNLOAD:\\k.bin.ves", record);
    WriteFile(u"MODULE:\\downloadextask.xml",
              "<?xml version=\"1.0\"?><Root><List><Task id=\"500\" status=\"2\" bUseWLan=\"1\" "
              "max-size=\"50000\" cur-size=\"20000\" remote=\"" +
                  server.Url("/k") + "\" local=\"DOWNLOAD:\\k.bin\" title=\"k\"/></List></Root>");
    server.On("/k", [=](const HttpRouteServer::Request& r, int) {
        EXPECT_EQ(r.Header("Range"), "bytes=20000-49999");
        return "HTTP/1.1 206 X\r\nContent-Length: 30000\r\nContent-Range: bytes "
               "20000-49999/50000\r\n\r\n" +
               file.substr(20000);
    });
    ASSERT_EQ(Component_CreateObject(u"DownloadEx", nullptr, &ex), 1);
    EXPECT_EQ(State(500), kExPaused);  // a running task comes back paused
    EXPECT_EQ(ExId(u"ResumeEx", 500), 1);
    ASSERT_TRUE(WaitForEvent(kDownloadEventFinished, 500));
    unsigned char a[16], b[16];
    ASSERT_EQ(Md5_File(u"DOWNLOAD:\\k.bin", a), 1);
    ASSERT_EQ(Md5_Buffer(file.data(), static_cast<int64_t>(file.size()), b), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(a), 16),
              std::string(reinterpret_cast<char*>(b), 16));
    EXPECT_FALSE(Exists(u"DOWNLOAD:\\k.bin.ves"));
}

// A task resumed while the page holds its whole share of descriptors: its
// files cannot be opened to be read, which says nothing of them, so they
// stay as they are and the run fails at once (the task's file could not be
// used). Resumed once descriptors are free, it reads its state file and
// asks for the rest only. Before, the refused read was taken for a file of
// 0 bytes: the partial file was deleted and the download started again
// from its first byte.
TEST_F(DownloadExTest, AResumeAtTheDescriptorShareKeepsTheStateFileAndItsBytes) {
    Component_ReleaseObject(ex);
    const std::string file = PatternBytes(50000, 31);
    WriteFile(u"DOWNLOAD:\\share.bin~", file.substr(0, 20000));
    std::string record;
    for (int64_t v : {int64_t{0}, int64_t{20000}, int64_t{50000}}) {
        for (int i = 0; i < 8; ++i) record.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
    WriteFile(u"DOWNLOAD:\\share.bin.ves", record);
    WriteFile(u"MODULE:\\downloadextask.xml",
              "<?xml version=\"1.0\"?><Root><List><Task id=\"520\" status=\"3\" bUseWLan=\"1\" "
              "max-size=\"50000\" cur-size=\"20000\" remote=\"" +
                  server.Url("/share") +
                  "\" local=\"DOWNLOAD:\\share.bin\" title=\"s\"/></List></Root>");
    server.On("/share", [=](const HttpRouteServer::Request& r, int) {
        const std::string range = r.Header("Range");
        const int64_t from = range.rfind("bytes=", 0) == 0 ? std::stoll(range.substr(6)) : 0;
        return HttpRouteServer::Response(
            206, file.substr(static_cast<size_t>(from)),
            "Content-Range: bytes " + std::to_string(from) + "-49999/50000\r\n");
    });
    ASSERT_EQ(Component_CreateObject(u"DownloadEx", nullptr, &ex), 1);
    ASSERT_EQ(State(520), kExPaused);
    const uint64_t before = Descriptors_Held();
    {
        testsupport::DescriptorLimit limit(256);
        ASSERT_TRUE(limit.ok());
        uint64_t taken = 0;
        while (taken < 1000 && Descriptors_Take()) ++taken;
        EXPECT_EQ(ExId(u"ResumeEx", 520), 1);
        EXPECT_TRUE(WaitForEvent(kDownloadEventFailed, 520));
        EXPECT_TRUE(FrameUntil([&] { return Task(520)->m_workerState == 2; }));
        EXPECT_EQ(State(520), kExFailed);
        {
            XCritSecHold hold(Man()->GetLock());
            EXPECT_EQ(Task(520)->m_errorCode, kExErrorWrite);
        }
        // Compared whole, not printed: the bytes say nothing to a reader.
        const std::string kept = ReadFile(u"DOWNLOAD:\\share.bin~");
        EXPECT_EQ(kept.size(), 20000u);
        EXPECT_TRUE(kept == file.substr(0, 20000));
        EXPECT_TRUE(ReadFile(u"DOWNLOAD:\\share.bin.ves") == record);
        EXPECT_TRUE(server.Requests().empty());
        for (uint64_t i = 0; i < taken; ++i) Descriptors_Give();
    }
    EXPECT_EQ(Descriptors_Held(), before);
    EXPECT_EQ(ExId(u"ResumeEx", 520), 1);
    ASSERT_TRUE(WaitForEvent(kDownloadEventFinished, 520));
    EXPECT_TRUE(ReadFile(u"DOWNLOAD:\\share.bin") == file);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Header("Range"), "bytes=20000-49999");
}

TEST_F(DownloadExTest, RunEndedBeforeTheRenameFinishesWithoutARequest) {
    Component_ReleaseObject(ex);
    std::string file = PatternBytes(30000, 29);
    WriteFile(u"DOWNLOAD:\\z.bin~", file);
    std::string record;
    for (int64_t v : {int64_t{0}, int64_t{30000}, int64_t{30000}}) {
        for (int i = 0; i < 8; ++i) record.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
    WriteFile(u"DOWNLOAD:\\z.bin.ves", record);
    WriteFile(u"MODULE:\\downloadextask.xml",
              "<?xml version=\"1.0\"?><Root><List><Task id=\"700\" status=\"2\" bUseWLan=\"1\" "
              "remote=\"" +
                  server.Url("/z") + "\" local=\"DOWNLOAD:\\z.bin\" title=\"z\"/></List></Root>");
    ASSERT_EQ(Component_CreateObject(u"DownloadEx", nullptr, &ex), 1);
    ExId(u"ResumeEx", 700);
    ASSERT_TRUE(WaitForEvent(kDownloadEventFinished, 700));
    EXPECT_EQ(ReadFile(u"DOWNLOAD:\\z.bin"), file);
    EXPECT_FALSE(Exists(u"DOWNLOAD:\\z.bin.ves"));
    EXPECT_TRUE(server.Requests().empty());
}

// Killed after the rename onto the target but before the list save: the
// target of the recorded size is the finished download; nothing is asked.
TEST_F(DownloadExTest, RunEndedAfterTheRenameIsFinishedWithoutARequest) {
    Component_ReleaseObject(ex);
    std::string file = PatternBytes(30000, 30);
    WriteFile(u"DOWNLOAD:\\y.bin", file);
    WriteFile(u"MODULE:\\downloadextask.xml",
              "<?xml version=\"1.0\"?><Root><List><Task id=\"710\" status=\"2\" bUseWLan=\"1\" "
              "max-size=\"30000\" cur-size=\"30000\" remote=\"" +
                  server.Url("/y") + "\" local=\"DOWNLOAD:\\y.bin\" title=\"y\"/></List></Root>");
    ASSERT_EQ(Component_CreateObject(u"DownloadEx", nullptr, &ex), 1);
    EXPECT_EQ(State(710), kExFinished);
    EXPECT_EQ(Done(710), 30000);
    ExId(u"ResumeEx", 710);
    for (int i = 0; i < 20; ++i) Frame();
    EXPECT_EQ(State(710), kExFinished);
    EXPECT_EQ(ReadFile(u"DOWNLOAD:\\y.bin"), file);
    EXPECT_TRUE(server.Requests().empty());
}

// A list entry without an id never takes the id of an entry further down.
TEST_F(DownloadExTest, EntriesWithoutIdsTakeIdsNobodyHas) {
    Component_ReleaseObject(ex);
    int64_t next = Download_TakeId(-1) + 1;
    WriteFile(u"MODULE:\\downloadextask.xml",
              "<?xml version=\"1.0\"?><Root><List>"
              "<Task status=\"3\" remote=\"http://h/a\" local=\"DOWNLOAD:\\ia.bin\" title=\"a\"/>"
              "<Task id=\"" +
                  std::to_string(next) +
                  "\" status=\"3\" remote=\"http://h/b\" local=\"DOWNLOAD:\\ib.bin\" title=\"b\"/>"
                  "</List></Root>");
    ASSERT_EQ(Component_CreateObject(u"DownloadEx", nullptr, &ex), 1);
    XCritSecHold hold(Man()->GetLock());
    ASSERT_EQ(Man()->Count(), 2);
    EXPECT_EQ(Man()->GetAt(1)->m_id, next);
    EXPECT_NE(Man()->GetAt(0)->m_id, next);
    EXPECT_GT(Man()->GetAt(0)->m_id, 0);
}

// The component made while the process holds every descriptor it may:
// the manager cannot open its list, which says nothing of it, so no manager
// is made from it, an "AppendEx" then answers -1 and the file stays as it
// is. The instance's next call,
// once descriptors are free, makes the manager: it reads the list, and a
// new task joins the recorded one. Before, the refused open was read as an
// empty list, and the new task's save wrote the list over: the recorded
// task was lost.
TEST_F(DownloadExTest, AListThatCannotBeOpenedForWantOfDescriptorsIsNotWrittenOver) {
    server.On("/held", [](const HttpRouteServer::Request&, int) {
        return std::string(HttpRouteServer::kHold);
    });
    // A task added and removed while descriptors are free: the sanitizers
    // check each kind of object the first time they meet it, and that check
    // needs a descriptor of its own.
    const int64_t first = AppendEx(server.Url("/held"), u"DOWNLOAD:\\first.bin");
    ASSERT_GT(first, 0);
    EXPECT_EQ(ExId(u"RemoveEx", first), 1);
    Component_ReleaseObject(ex);
    ex = nullptr;
    WriteFile(u"MODULE:\\downloadextask.xml",
              "<?xml version=\"1.0\"?><Root><List><Task status=\"3\" remote=\"http://h/kept\" "
              "local=\"DOWNLOAD:\\kept.bin\" title=\"k\"/></List></Root>");
    int64_t refused = 0;
    {
        testsupport::DescriptorLimit limit(256);
        ASSERT_TRUE(limit.ok());
        testsupport::DescriptorsTaken taken;
        ASSERT_GT(taken.count(), 0);
        ASSERT_EQ(Component_CreateObject(u"DownloadEx", nullptr, &ex), 1);
        refused = AppendEx(server.Url("/held"), u"DOWNLOAD:\\refused.bin");
    }
    EXPECT_EQ(refused, -1);
    EXPECT_EQ(CDownloadExMan::PeekInstance(), nullptr);
    std::vector<_tagVARIANT> none;
    EXPECT_EQ(ExCall(u"CountEx", &none).llVal, 1);
    EXPECT_GT(AppendEx(server.Url("/held"), u"DOWNLOAD:\\new.bin"), 0);
    const std::string list = ReadFile(u"MODULE:\\downloadextask.xml");
    EXPECT_NE(list.find("http://h/kept"), std::string::npos) << list;
    EXPECT_NE(list.find("/held"), std::string::npos) << list;
}

TEST_F(DownloadExTest, StateThatClaimsMoreThanTheFileIsDropped) {
    Component_ReleaseObject(ex);
    std::string file = PatternBytes(30000, 26);
    WriteFile(u"DOWNLOAD:\\d.bin~", file.substr(0, 1000));
    std::string record;
    for (int64_t v : {int64_t{0}, int64_t{20000}, int64_t{30000}}) {
        for (int i = 0; i < 8; ++i) record.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
    WriteFile(u"DOWNLOAD:\\d.bin.ves", record);
    server.On("/d", [=](const HttpRouteServer::Request& r, int) {
        EXPECT_EQ(r.Header("Range"), "bytes=0-");
        return "HTTP/1.1 206 X\r\nContent-Length: 30000\r\nContent-Range: bytes "
               "0-29999/30000\r\n\r\n" +
               file;
    });
    // A new task deletes the leftover "~" file; one loaded keeps it, so the
    // task is made paused through the list.
    WriteFile(u"MODULE:\\downloadextask.xml",
              "<?xml version=\"1.0\"?><Root><List><Task id=\"600\" status=\"3\" bUseWLan=\"1\" "
              "remote=\"" +
                  server.Url("/d") + "\" local=\"DOWNLOAD:\\d.bin\" title=\"d\"/></List></Root>");
    ASSERT_EQ(Component_CreateObject(u"DownloadEx", nullptr, &ex), 1);
    ExId(u"ResumeEx", 600);
    ASSERT_TRUE(WaitForEvent(kDownloadEventFinished, 600));
    EXPECT_EQ(ReadFile(u"DOWNLOAD:\\d.bin"), file);
}

TEST_F(DownloadExTest, ListsItemsAndRemoval) {
    server.On("/slow", [](const HttpRouteServer::Request&, int) {
        return std::string(HttpRouteServer::kHold);
    });
    std::string small = PatternBytes(3000, 27);
    server.On("/small", [=](const HttpRouteServer::Request&, int) {
        return "HTTP/1.1 206 X\r\nContent-Length: 3000\r\nContent-Range: bytes "
               "0-2999/3000\r\n\r\n" +
               small;
    });
    int64_t done = AppendEx(server.Url("/small"), u"DOWNLOAD:\\done.bin", u"done");
    ASSERT_TRUE(WaitForEvent(kDownloadEventFinished, done));
    std::string part = PatternBytes(200000, 28);
    server.On("/part", [=](const HttpRouteServer::Request&, int) {
        return "HTTP/1.1 206 X\r\nContent-Length: 200000\r\nContent-Range: bytes "
               "0-199999/200000\r\n\r\n" +
               part.substr(0, 150000) + HttpRouteServer::Gate("g");
    });
    int64_t running = AppendEx(server.Url("/part"), u"DOWNLOAD:\\run.bin", u"run");
    int64_t waiting = AppendEx(server.Url("/slow"), u"DOWNLOAD:\\wait.bin", u"wait");
    EXPECT_EQ(AppendEx(server.Url("/x"), u"DOWNLOAD:\\wait.bin", u"wait"), -1);
    EXPECT_EQ(AppendEx("ftp://x/y", u"DOWNLOAD:\\f.bin"), -1);
    EXPECT_EQ(AppendEx(server.Url("/x"), u"DOWNLOAD:\\..\\..\\f.bin"), -1);
    // One task runs at a time.
    EXPECT_EQ(State(waiting), kExWaiting);
    EXPECT_NE(State(running), kExWaiting);
    std::vector<_tagVARIANT> none;
    EXPECT_EQ(ExCall(u"CountEx", &none).llVal, 3);

    for (int count : {8, 9, 12, 13}) {
        std::vector<_tagVARIANT> args(static_cast<size_t>(count));
        Variant_SetLong(&args[0], 0);
        ASSERT_EQ(ExCall(u"GetItemEx", &args).llVal, 1) << count;
        EXPECT_EQ(args[1].llVal, done);
        ASSERT_EQ(args[2].type, kVarUtf8Owned);
        EXPECT_EQ(std::string(args[2].szVal), server.Url("/small"));
        EXPECT_EQ(std::u16string(args[3].wszVal), u"DOWNLOAD:\\done.bin");
        EXPECT_EQ(args[5].llVal, 3000);
        EXPECT_EQ(args[6].llVal, 3000);
        EXPECT_EQ(args[7].llVal, kExFinished);
        EXPECT_EQ(args.size() > 8 && args[8].type == kVarUtf8Owned, count > 8) << count;
        EXPECT_EQ(count > 11 && args[9].type == kVarLong && args[9].llVal > 0, count > 11) << count;
        EXPECT_EQ(count > 12 && args[12].type == kVarInt, count > 12) << count;
        for (auto& v : args) {
            if (v.type == kVarUtf8Owned) Mem_Free(v.szVal);
        }
    }
    std::vector<_tagVARIANT> few(7);
    Variant_SetLong(&few[0], 0);
    EXPECT_EQ(ExCall(u"GetItemEx", &few).type, kVarEmpty);

    // Removing a finished task keeps its file; an unfinished one loses both files.
    EXPECT_EQ(ExId(u"RemoveEx", done), 1);
    EXPECT_EQ(ReadFile(u"DOWNLOAD:\\done.bin"), small);
    ASSERT_TRUE(FrameUntil([&] { return Done(running) >= 65536; }));
    EXPECT_TRUE(Exists(u"DOWNLOAD:\\run.bin~"));
    EXPECT_TRUE(Exists(u"DOWNLOAD:\\run.bin.ves"));
    EXPECT_EQ(ExId(u"RemoveEx", running), 1);
    server.Open("g");
    // The removed task's worker deletes both files as it ends, on its own
    // thread: wait for that, not for a moment.
    EXPECT_TRUE(FrameUntil(
        [&] { return !Exists(u"DOWNLOAD:\\run.bin~") && !Exists(u"DOWNLOAD:\\run.bin.ves"); }));
    EXPECT_EQ(ExCall(u"CountEx", &none).llVal, 1);
    // The waiting task started when the running one went.
    EXPECT_NE(State(waiting), kExWaiting);
}

// A server whose answers cannot be parsed counts as a failed try every
// time, so the try limit ends the task.
TEST_F(DownloadExTest, MalformedAnswersUseUpTheTries) {
    server.On("/bad", [](const HttpRouteServer::Request&, int) {
        return std::string("HTTX/1.1 206 Partial\r\nContent-Range: bytes 0-9/10\r\n\r\n0123456789");
    });
    int64_t id = AppendEx(server.Url("/bad"), u"DOWNLOAD:\\bad.bin");
    ASSERT_GT(id, 0);
    ASSERT_TRUE(WaitForEvent(kDownloadEventFailed, id));
    EXPECT_EQ(State(id), kExFailed);
    XCritSecHold hold(Man()->GetLock());
    EXPECT_EQ(Task(id)->m_errorCode.load(), kExErrorRetries);
    EXPECT_EQ(server.CountOf("/bad"), kExMaxErrors + 1);
    EXPECT_FALSE(Exists(u"DOWNLOAD:\\bad.bin"));
}

// A task's worker reads the headers and proxy the task had when it started:
// the main thread changes the shared profile meanwhile without touching
// what the worker uses (a change under a running worker was a data race).
TEST_F(DownloadExTest, ATaskKeepsTheHeaderProfileItStartedWith) {
    CHttpHeaderProfile* profile = CHttpPipe::GetHeaderProfile();
    ASSERT_NE(profile, nullptr);
    ASSERT_EQ(profile->SetHeader("X-Profile", "one"), 1);
    Man()->m_segmentsPerTask = 3;
    std::string file = PatternBytes(100000, 32);
    server.On("/h", [=](const HttpRouteServer::Request& r, int count) {
        std::string range = r.Header("Range").substr(6);
        int64_t from = std::stoll(range);
        int64_t to = std::stoll(range.substr(range.find('-') + 1));
        std::string head = "HTTP/1.1 206 X\r\nContent-Length: " + std::to_string(to - from + 1) +
                           "\r\nContent-Range: bytes " + std::to_string(from) + "-" +
                           std::to_string(to) + "/100000\r\n\r\n";
        std::string body =
            file.substr(static_cast<size_t>(from), static_cast<size_t>(to - from + 1));
        return count == 1 ? head + HttpRouteServer::Gate("g") + body : head + body;
    });
    int64_t id = AppendEx(server.Url("/h"), u"DOWNLOAD:\\h.bin");
    ASSERT_GT(id, 0);
    ASSERT_TRUE(server.WaitAtGate("g"));
    // On the main thread, while the worker runs.
    for (int i = 0; i < 200; ++i) {
        profile->SetHeader("X-Profile", i % 2 ? "two" : "three");
        profile->SetUserAgentAndProxy("T/2", "", 0);
    }
    server.Open("g");
    ASSERT_TRUE(WaitForEvent(kDownloadEventFinished, id));
    EXPECT_EQ(ReadFile(u"DOWNLOAD:\\h.bin"), file);
    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    for (const auto& request : requests) EXPECT_EQ(request.Header("X-Profile"), "one");
}

// Segmented downloads of "https://" addresses against nginx with a test CA:
// every segment inside verified TLS, through the proxy's CONNECT tunnel
// when there is one.
class DownloadExTlsTest : public DownloadExTest {
protected:
    static void SetUpTestSuite() {
        pki_ = new testsupport::TestPki;
        nginx_ = new testsupport::NginxSites;
        nginx_->dir().write("www/f.bin", File());
        auto tls = [&](const std::string& port, const std::string& leaf) {
            return "server {\n listen 127.0.0.1:" + port + " ssl;\n ssl_certificate " +
                   pki_->certFile(leaf) + ";\n ssl_certificate_key " + pki_->keyFile(leaf) +
                   ";\n root @DIR@/www;\n}\n";
        };
        if (pki_->ok())
            started_ = nginx_->Start(tls("@PORT@", "good") + tls("@PORT1@", "othername"));
    }
    static void TearDownTestSuite() {
        delete nginx_;
        delete pki_;
        nginx_ = nullptr;
        pki_ = nullptr;
    }
    void SetUp() override {
        if (!NginxServer::Available()) GTEST_SKIP() << "nginx is not installed";
        DownloadExTest::SetUp();
        ASSERT_TRUE(pki_->ok());
        ASSERT_TRUE(started_) << nginx_->error();
        ASSERT_EQ(CHttpClient::SetExtraCaFile(pki_->caFile().c_str()), 1);
        // Three segments, so every connection of a split is seen.
        Man()->m_segmentsPerTask = 3;
    }
    void TearDown() override {
        CHttpClient::SetExtraCaFile(nullptr);
        if (CHttpHeaderProfile* profile = CHttpPipe::GetHeaderProfile())
            profile->SetUserAgentAndProxy("", "", 0);
        DownloadExTest::TearDown();
    }
    static std::string File() { return PatternBytes(300000, 31); }
    static std::string Url(int port, const char* host = "localhost") {
        return std::string("https://") + host + ":" + std::to_string(nginx_->port(port)) + "/f.bin";
    }
    static int Requests() {
        std::string log = nginx_->AccessLog();
        int n = 0;
        for (size_t at = log.find("GET /f.bin"); at != std::string::npos;
             at = log.find("GET /f.bin", at + 1))
            ++n;
        return n;
    }
    static testsupport::TestPki* pki_;
    static testsupport::NginxSites* nginx_;
    static bool started_;
};
testsupport::TestPki* DownloadExTlsTest::pki_ = nullptr;
testsupport::NginxSites* DownloadExTlsTest::nginx_ = nullptr;
bool DownloadExTlsTest::started_ = false;

TEST_F(DownloadExTlsTest, EverySegmentTravelsInsideVerifiedTls) {
    int before = Requests();
    int64_t id = AppendEx(Url(0), u"DOWNLOAD:\\tls.bin");
    ASSERT_GT(id, 0);
    ASSERT_TRUE(WaitForEvent(kDownloadEventFinished, id));
    EXPECT_EQ(ReadFile(u"DOWNLOAD:\\tls.bin"), File());
    // The first segment and the two more of the split, all served inside
    // TLS (the site knows no plain HTTP).
    ASSERT_TRUE(nginx_->WaitForLog(" 206 "));
    EXPECT_EQ(Requests() - before, 3);

    // A certificate for another name: nothing is asked, nothing is written,
    // and the task fails once its tries are used up.
    before = Requests();
    int64_t wrong = AppendEx(Url(1), u"DOWNLOAD:\\wrong.bin");
    ASSERT_GT(wrong, 0);
    ASSERT_TRUE(WaitForEvent(kDownloadEventFailed, wrong));
    EXPECT_EQ(State(wrong), kExFailed);
    EXPECT_FALSE(Exists(u"DOWNLOAD:\\wrong.bin"));
    EXPECT_EQ(ReadFile(u"DOWNLOAD:\\wrong.bin~"), "");
    EXPECT_EQ(Requests(), before);
}

// What reaches a server that is no TLS peer: a ClientHello, never a request
// in clear.
TEST_F(DownloadExTlsTest, TheFirstBytesOnTheWireAreAClientHello) {
    testsupport::LoopbackServer plain;
    ASSERT_TRUE(plain.ok());
    int64_t id = AppendEx("https://127.0.0.1:" + std::to_string(plain.port()) + "/f.bin",
                          u"DOWNLOAD:\\p.bin");
    ASSERT_GT(id, 0);
    // Every try (a bounded number) opens with a ClientHello, and each is
    // closed at once.
    int tries = 0;
    for (int fd; tries < kExMaxErrors + 1 && (fd = plain.accept(3000)) >= 0; ++tries) {
        std::string hello = testsupport::LoopbackServer::receive(fd, 6);
        ASSERT_EQ(hello.size(), 6u);
        EXPECT_EQ(hello[0], 0x16);  // a handshake record
        EXPECT_EQ(hello[1], 0x03);
        EXPECT_EQ(hello[5], 0x01);  // ClientHello
        plain.close(fd);
    }
    EXPECT_EQ(tries, kExMaxErrors + 1);
    ASSERT_TRUE(WaitForEvent(kDownloadEventFailed, id));
    EXPECT_FALSE(Exists(u"DOWNLOAD:\\p.bin"));
}

TEST_F(DownloadExTlsTest, ThroughTheProxyEverySegmentTakesAConnectTunnel) {
    testsupport::ConnectProxy proxy(false);
    ASSERT_TRUE(proxy.ok());
    CHttpHeaderProfile* profile = CHttpPipe::GetHeaderProfile();
    ASSERT_NE(profile, nullptr);
    profile->SetUserAgentAndProxy("T/1",
                                  ("http://127.0.0.1:" + std::to_string(proxy.port())).c_str(), 80);
    int64_t id = AppendEx(Url(0), u"DOWNLOAD:\\proxied.bin");
    ASSERT_GT(id, 0);
    ASSERT_TRUE(WaitForEvent(kDownloadEventFinished, id));
    EXPECT_EQ(ReadFile(u"DOWNLOAD:\\proxied.bin"), File());
    auto lines = proxy.RequestLines();
    ASSERT_EQ(lines.size(), 3u);
    std::string tunnel = "CONNECT localhost:" + std::to_string(nginx_->port(0)) + " HTTP/1.1";
    for (const std::string& line : lines) EXPECT_EQ(line, tunnel);

    // A proxy that refuses the tunnel: nothing goes out in clear, and the
    // task fails once its tries are used up.
    testsupport::ConnectProxy refusing(true);
    ASSERT_TRUE(refusing.ok());
    profile->SetUserAgentAndProxy(
        "T/1", ("http://127.0.0.1:" + std::to_string(refusing.port())).c_str(), 80);
    int64_t refused = AppendEx(Url(0), u"DOWNLOAD:\\refused.bin");
    ASSERT_GT(refused, 0);
    ASSERT_TRUE(WaitForEvent(kDownloadEventFailed, refused));
    EXPECT_FALSE(Exists(u"DOWNLOAD:\\refused.bin"));
    auto refusedLines = refusing.RequestLines();
    EXPECT_EQ(refusedLines.size(), size_t{kExMaxErrors} + 1);
    for (const std::string& line : refusedLines) EXPECT_EQ(line, tunnel);
}

TEST(DownloadExSpeedTest, SpeedWindow) {
    testsupport::FakeClock clock;
    testsupport::VfsRoot root;
    CDownloadExMan* manager = CDownloadExMan::GetInstance();
    ASSERT_NE(manager, nullptr);
    int64_t id =
        manager->AppendEx("http://127.0.0.1:1/x", u"DOWNLOAD:\\s.bin", u"s", "", "", 0, "", "", "");
    ASSERT_GT(id, 0);
    manager->PauseEx(id, false);
    CDownloadEx* task = manager->Find(id);
    int64_t elapsed = -1, bytes = -1;
    manager->GetSpeed(&elapsed, &bytes);  // restarts the window now
    clock.advance(1000);
    CDownloadExMan::TaskBytes(task, 50000);
    manager->GetSpeed(&elapsed, &bytes);
    EXPECT_EQ(elapsed, 1000);
    EXPECT_EQ(bytes, 50000);
    manager->GetSpeed(&elapsed, &bytes);
    EXPECT_EQ(elapsed, 0);
    EXPECT_EQ(bytes, 0);
    CDownloadExMan::Destroy();
}
}  // namespace
