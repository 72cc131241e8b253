// The network manager against a local HTTP server: command answers and their
// files, the HTTP cache with refresh commands, redirects, retries, resources,
// the network going down, and the bearer headers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "graphics/core/app_ledger.h"
#include "network/cache/file_container.h"
#include "network/cache/http_cache.h"
#include "network/download/download_io.h"
#include "network/http/http_vessel.h"
#include "network/pipe/http_pipe.h"
#include "network/pipe/resource_pack.h"
#include "platform/base/mem.h"
#include "platform/files/file.h"
#include "platform/threads/lock.h"
#include "platform/time/clock.h"
#include "support/fake_clock.h"
#include "support/pipe_fixture.h"

using testsupport::HttpRouteServer;

namespace {
std::string ReadAll(const char16_t* path) {
    char* text = nullptr;
    int64_t n = File_ReadAll(path, &text);
    std::string out = n > 0 ? std::string(text, static_cast<size_t>(n)) : std::string();
    Mem_Free(text);
    return out;
}

class PipeResponseTest : public PipeFixture {
protected:
    void SetUp() override {
        root.write("channelid.ini", "CH42\n");
        PipeFixture::SetUp();
        Network(1);  // WLAN
    }

    // A pack of three images (/p1../p3, event ids 101..103) put in flight as
    // the scheduler would.
    CResourcePack* PackInFlight() {
        auto* pack = new CResourcePack();
        for (int i = 1; i <= 3; ++i) {
            std::string n = std::to_string(i);
            std::u16string local = u"CACHE:\\image\\p" + std::u16string(1, u'0' + i) + u".png";
            CResource* resource = CResource::Create(server.Url("/p" + n).c_str(), local.c_str(), 1,
                                                    observer, 100 + i, UserValue(i), 1, 0);
            EXPECT_EQ(pack->Add(resource), 1);
        }
        CLock hold(Sys_GetMutex(0));
        manager()->m_active.Add(pack);
        return pack;
    }
};
}  // namespace

TEST_F(PipeResponseTest, ACommandStoresItsAnswerInTheFileContainer) {
    server.Serve("/data", "abc");
    ASSERT_EQ(Command(1, server.Url("/data"), "q=1", u"CACHE:\\t\\data.txt", 40, UserValue(1), 0), 1);
    ASSERT_TRUE(WaitForAnswers(1));
    EXPECT_EQ(answers()[0].message, 40);
    EXPECT_EQ(answers()[0].user, UserValue(1));
    EXPECT_EQ(root.read("cache2/t/data.txt").size(), 23u);
    EXPECT_EQ(ReadAll(u"CACHE:\\t\\data.txt"), "abc");

    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& r = requests[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.body, "q=1");
    EXPECT_EQ(r.Header("KTAccept-Encoding"), "gzip,deflate");
    EXPECT_EQ(r.Header("x-up-bear-type"), "WLAN");
    EXPECT_EQ(r.Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(r.Header("X_UP_CLIENT_CHANNEL_ID"), "CH42");
    EXPECT_TRUE(r.HasHeader("User-Agent"));
}

TEST_F(PipeResponseTest, ExtraHeadersAndGlobalHeadersGoWithTheRequest) {
    server.Serve("/h", "ok");
    std::vector<_tagVARIANT> header(2);
    Variant_SetUtf8(&header[0], "X-Test");
    Variant_SetUtf8(&header[1], "one");
    EXPECT_EQ(Invoke(u"SetGlobalHeader", &header).llVal, 1);
    Variant_SetUtf8(&header[0], "X-Empty");
    Variant_SetUtf8(&header[1], "");
    EXPECT_EQ(Invoke(u"SetGlobalHeader", &header).llVal, 1);  // refused, still 1

    std::vector<_tagVARIANT> args(11);
    Variant_SetLong(&args[0], 0);
    std::string url = server.Url("/h");
    Variant_SetUtf8(&args[1], url.c_str());
    Variant_SetBytes(&args[2], nullptr, 0);
    Variant_SetWStr(&args[3], u"CACHE:\\h.txt");
    Variant_SetObject(&args[4], observer);
    Variant_SetInt(&args[5], 9);
    Variant_SetObject(&args[6], nullptr);
    Variant_SetInt(&args[7], 0);
    Variant_SetLong(&args[8], 2);
    Variant_SetInt(&args[9], 5000);
    Variant_SetUtf8(&args[10], "{\"X-Extra\":\"two\",\"n\":3}");
    EXPECT_EQ(Invoke(u"AppendCommand", &args).llVal, 1);
    ASSERT_TRUE(WaitForAnswers(1));
    const auto r = server.Requests().at(0);
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.Header("X-Test"), "one");
    EXPECT_FALSE(r.HasHeader("X-Empty"));
    EXPECT_EQ(r.Header("X-Extra"), "two");
    EXPECT_FALSE(r.HasHeader("n"));
}

TEST_F(PipeResponseTest, FailuresAddTheFailureFlag) {
    server.On("/500", [](const HttpRouteServer::Request&, int) {
        return HttpRouteServer::Response(500, "no");
    });
    server.Serve("/body", "x");
    ASSERT_EQ(Command(0, server.Url("/500"), "", u"CACHE:\\500.txt", 1, UserValue(1), 0), 1);
    // A body with nowhere to be stored fails too.
    ASSERT_EQ(Command(0, server.Url("/body"), "", u"", 2, UserValue(2), 0), 1);
    ASSERT_TRUE(WaitForAnswers(2));
    for (const Answer& a : answers()) {
        EXPECT_EQ(a.message, (a.user == UserValue(1) ? 1 : 2) + 0x8000);
    }
    EXPECT_EQ(server.CountOf("/500"), 1);  // no second attempt
    EXPECT_FALSE(root.exists("cache2/500.txt"));
}

TEST_F(PipeResponseTest, ARedirectIsFollowedOnce) {
    server.On("/from", [](const HttpRouteServer::Request&, int) {
        return HttpRouteServer::Response(302, "", "Location: /to\r\n");
    });
    server.Serve("/to", "moved body");
    server.On("/loop1", [&](const HttpRouteServer::Request&, int) {
        return HttpRouteServer::Response(302, "", "Location: " + server.Url("/loop2") + "\r\n");
    });
    server.On("/loop2", [](const HttpRouteServer::Request&, int) {
        return HttpRouteServer::Response(302, "", "Location: /loop1\r\n");
    });
    ASSERT_EQ(Command(0, server.Url("/from"), "", u"CACHE:\\r1.txt", 5, UserValue(1), 0), 1);
    ASSERT_EQ(Command(0, server.Url("/loop1"), "", u"CACHE:\\r2.txt", 6, UserValue(2), 0), 1);
    ASSERT_TRUE(WaitForAnswers(2));
    for (const Answer& a : answers()) {
        EXPECT_EQ(a.message, a.user == UserValue(1) ? 5 : 6 + 0x8000);
    }
    EXPECT_EQ(ReadAll(u"CACHE:\\r1.txt"), "moved body");
    EXPECT_EQ(server.CountOf("/loop1"), 1);
    EXPECT_EQ(server.CountOf("/loop2"), 1);
}

// A redirect leads to another web address or nowhere: never to a file or
// another scheme, and never into an address made of one.
TEST_F(PipeResponseTest, ARedirectToAnotherSchemeIsRefused) {
    server.On("/to-file", [](const HttpRouteServer::Request&, int) {
        return HttpRouteServer::Response(302, "", "Location: file:///etc/passwd\r\n");
    });
    ASSERT_EQ(Command(0, server.Url("/to-file"), "", u"CACHE:\\f.txt", 7, UserValue(1), 0), 1);
    ASSERT_TRUE(WaitForAnswers(1));
    EXPECT_EQ(answers()[0].message, 7 + 0x8000);
    for (const auto& r : server.Requests()) EXPECT_EQ(r.target, "/to-file");
    EXPECT_FALSE(root.exists("cache2/f.txt"));
}

TEST(HttpPipeRedirect, TargetsStayOnTheWeb) {
    struct Case {
        const char* location;
        const char* target;  // null: refused
    } cases[] = {
        {"/to", "http://h.test:8080/to"},
        {"to?x=1", "http://h.test:8080/to?x=1"},
        {"./a:b", "http://h.test:8080/./a:b"},
        {"https://other.test/x", "https://other.test/x"},
        {"HTTP://Other.test/x", "HTTP://Other.test/x"},
        {"file:///etc/passwd", nullptr},
        {"FILE:/etc/passwd", nullptr},
        {"ftp://h.test/x", nullptr},
        {"javascript:alert(1)", nullptr},
        {"data:text/html,hi", nullptr},
        {"a+b.c-d:x", nullptr},
        {"", nullptr},
        {"http://h.test:8080/from", nullptr},  // where it came from
    };
    for (const Case& c : cases) {
        char* target = nullptr;
        bool followed =
            HttpPipe_RedirectTarget(c.location, "http://h.test:8080/from", "h.test", 8080, &target);
        EXPECT_EQ(followed, c.target != nullptr) << c.location;
        EXPECT_EQ(std::string(target ? target : "<none>"), c.target ? c.target : "<none>")
            << c.location;
        Mem_Free(target);
    }
}

TEST_F(PipeResponseTest, ANotModifiedAnswerToAPlainCommandIsAFailureNotSilence) {
    server.On("/nm", [](const HttpRouteServer::Request&, int) {
        return HttpRouteServer::Response(304, "");
    });
    ASSERT_EQ(Command(0, server.Url("/nm"), "", u"CACHE:\\nm.txt", 8, nullptr, 0), 1);
    ASSERT_TRUE(WaitForAnswers(1));
    EXPECT_EQ(answers()[0].message, 8 + 0x8000);
}

TEST_F(PipeResponseTest, RefreshCommandsRevalidateWithTheStoredValidators) {
    testsupport::FakeClock clock;  // a fixed tick makes the expiry exact
    std::string version = "v1";
    server.On("/page", [&](const HttpRouteServer::Request& r, int count) {
        if (count == 1) return HttpRouteServer::Response(200, "first");
        if (r.Header("cache-header") == "\"" + version + "\"" &&
            r.Header("If-Modified-Since") == "Sat, 01 Jan 2000 00:00:00 GMT") {
            return HttpRouteServer::Response(304, "", "max-age: 30\r\n");
        }
        return HttpRouteServer::Response(
            200, "second",
            "Last-Modified: Sat, 01 Jan 2000 00:00:00 GMT\r\ncache-header: \"v1\"\r\n"
            "Date: Sat, 01 Jan 2000 00:01:40 GMT\r\nmax-age: 60\r\n");
    });
    const char16_t* local = u"CACHE:\\page.txt";
    // 1. Nothing cached: a plain fetch.
    ASSERT_EQ(Command(0, server.Url("/page"), "", local, 106, nullptr, 9), 1);
    ASSERT_TRUE(WaitForAnswers(1));
    EXPECT_EQ(answers()[0].message, 106);
    EXPECT_EQ(ReadAll(local), "first");
    // 2. Cached: answered at once, and the refresh brings a new body.
    ASSERT_EQ(Command(0, server.Url("/page"), "", local, 106, nullptr, 9), 1);
    ASSERT_TRUE(WaitForAnswers(3));
    EXPECT_EQ(answers()[1].message, 106);
    EXPECT_EQ(answers()[2].message, 106 + 0x5000);
    EXPECT_EQ(ReadAll(local), "second");
    CHttpCache* cache = manager()->m_cache;
    EXPECT_STREQ(cache->GetEntityTag("CACHE:\\page.txt"), "\"v1\"");
    EXPECT_STREQ(cache->GetLastModified("CACHE:\\page.txt"), "Sat, 01 Jan 2000 00:00:00 GMT");
    // The server's clock reads 100 s past 2000 at this tick.
    EXPECT_STREQ(cache->GetExpiry("CACHE:\\page.txt"), "160");
    // The tables are on disk already, before any clean stop.
    {
        CHttpCache onDisk;
        EXPECT_STREQ(onDisk.GetEntityTag("CACHE:\\page.txt"), "\"v1\"");
        EXPECT_STREQ(onDisk.GetExpiry("CACHE:\\page.txt"), "160");
    }
    // 3. Revalidated: 304 only moves the expiry; no message, file kept.
    ASSERT_EQ(Command(0, server.Url("/page"), "", local, 106, nullptr, 9), 1);
    ASSERT_TRUE(PumpUntil([&] {
        return server.CountOf("/page") == 3 && manager()->ActiveCount() == 0 &&
               manager()->QueuedCommands() == 0;
    }));
    Pump();
    ASSERT_EQ(answers().size(), 4u);  // only the immediate answer
    EXPECT_STREQ(cache->GetExpiry("CACHE:\\page.txt"), "130");
    EXPECT_EQ(ReadAll(local), "second");
}

TEST_F(PipeResponseTest, ARefreshWithAnEmptyBodyRemovesTheFile) {
    server.Serve("/empty", "");
    ASSERT_EQ(FileContainer_Write(u"CACHE:\\e.txt", "old", 3), 1);
    ASSERT_EQ(Command(0, server.Url("/empty"), "", u"CACHE:\\e.txt", 50, nullptr, 9), 1);
    ASSERT_TRUE(WaitForAnswers(2));
    EXPECT_EQ(answers()[0].message, 50);
    EXPECT_EQ(answers()[1].message, 50);
    EXPECT_FALSE(root.exists("cache2/e.txt"));
}

TEST_F(PipeResponseTest, ResourcesAreStoredRawAndRetriedOnceAfterADroppedConnection) {
    server.Serve("/img", "PNGDATA");
    server.On("/404", [](const HttpRouteServer::Request&, int) {
        return HttpRouteServer::Response(404, "gone");
    });
    server.On("/flaky", [](const HttpRouteServer::Request&, int count) {
        return count == 1 ? std::string(HttpRouteServer::kDrop)
                          : HttpRouteServer::Response(200, "late");
    });
    server.On("/bounce", [&](const HttpRouteServer::Request&, int count) {
        return HttpRouteServer::Response(302, "", "Location: /bounce" + std::to_string(count) + "\r\n");
    });
    for (int i = 1; i < 20; ++i) {
        server.On("/bounce" + std::to_string(i), [&](const HttpRouteServer::Request&, int) {
            return HttpRouteServer::Response(302, "", "Location: /bounce\r\n");
        });
    }
    EXPECT_EQ(Resource(server.Url("/img"), u"CACHE:\\image\\a.png", 1, 102, UserValue(1)), 1);
    EXPECT_EQ(Resource(server.Url("/404"), u"CACHE:\\image\\b.png", 1, 102, UserValue(2)), 1);
    EXPECT_EQ(Resource(server.Url("/flaky"), u"CACHE:\\image\\c.png", 1, 102, UserValue(3)), 1);
    EXPECT_EQ(Resource(server.Url("/bounce"), u"CACHE:\\image\\d.png", 1, 102, UserValue(4)), 1);
    ASSERT_TRUE(WaitForAnswers(4, 60000));
    for (const Answer& a : answers()) {
        bool ok = a.user == UserValue(1) || a.user == UserValue(3);
        EXPECT_EQ(a.message, ok ? 102 : 102 + 0x8000);
    }
    EXPECT_EQ(root.read("cache2/image/a.png"), "PNGDATA");  // no container
    EXPECT_EQ(root.read("cache2/image/c.png"), "late");
    EXPECT_EQ(server.CountOf("/404"), 1);
    EXPECT_EQ(server.CountOf("/flaky"), 2);
    EXPECT_FALSE(root.exists("cache2/image/d.png"));
}

// A picture's file is in the cache before its request leaves the network
// manager's list of requests under way: an element that asks for the
// picture at any moment before its answer (its file not there yet) does not
// have it asked of the server a second time, nor while its answer is on
// its way to the asker. The test holds lock 0, which the request's leaving
// takes, while the rest of the body arrives. Before, the request left the
// list first, and an ask that came while the file was written, or before
// the answer was delivered, went out again.
TEST_F(PipeResponseTest, APicturesFileIsStoredBeforeItsRequestEnds) {
    server.On("/slow", [](const HttpRouteServer::Request&, int) {
        return std::string("HTTP/1.1 200 OK\r\nContent-Length: 8\r\n\r\nPNG") +
               HttpRouteServer::Gate("rest") + "DATA!";
    });
    const std::string url = server.Url("/slow");
    const std::u16string local = u"CACHE:\\image\\s.png";
    ASSERT_EQ(Resource(url, local, 1, 102, UserValue(1)), 1);
    ASSERT_TRUE(server.WaitAtGate("rest"));
    // No scheduling pass takes lock 0 from here on: only the answer does.
    manager()->SetPassBudget(0);
    {
        CLock hold(Sys_GetMutex(0));
        server.Open("rest");
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!root.exists("cache2/image/s.png") && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        EXPECT_TRUE(root.exists("cache2/image/s.png"))
            << "the request ended before its file was written";
        EXPECT_EQ(manager()->IsActive(url.c_str(), kCmdResource), 1);
        EXPECT_EQ(Resource(url, local, 1, 102, UserValue(2)), 0);
    }
    // Nor once it has ended, while its answer is on its way.
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (manager()->ActiveCount() > 0 && std::chrono::steady_clock::now() < bound)
        std::this_thread::yield();
    ASSERT_EQ(manager()->ActiveCount(), 0);
    EXPECT_EQ(Resource(url, local, 1, 102, UserValue(2)), 0);
    ASSERT_TRUE(WaitForAnswers(1));
    EXPECT_EQ(answers()[0].message, 102);
    EXPECT_EQ(root.read("cache2/image/s.png"), "PNGDATA!");
    EXPECT_EQ(server.CountOf("/slow"), 1);
}

namespace {
// What the free-space probe of the test below answers above the reserve.
std::atomic<int64_t> g_roomAboveReserve{0};
}  // namespace

// A picture's body is the page's: charged to the application that asked
// for it as it arrives, so one past its ceiling fails and is never stored;
// and a picture goes to the cache only while the file system keeps the
// reserve that downloads leave free. Every charge comes back.
TEST_F(PipeResponseTest, APicturesBodyIsChargedToItsPageAndCachedOnlyAboveTheReserve) {
    const uint64_t ceiling = AppLedger_Ceiling();
    AppLedger_SetCeiling(kAppLedgerReserve + (uint64_t{1} << 20));
    AppLedger_SetCurrent("pictures");
    const int32_t app = AppLedger_Current();
    const uint64_t before = AppLedger_Bytes(app);
    server.Serve("/small", std::string(100 << 10, 's'));
    server.Serve("/large", std::string(3 << 20, 'l'));
    server.Serve("/roomy", std::string(600 << 10, 'r'));
    // Room on the cache's file system: plenty, then 300 KB above the reserve.
    for (int64_t above : {int64_t{1} << 30, int64_t{300} << 10}) {
        g_roomAboveReserve = above;
        Download_SetFreeSpaceProbe(
            [](const char*) -> int64_t { return kDownloadFreeSpaceReserve + g_roomAboveReserve; });
        AppLedgerScope asking(app);
        if (above > (int64_t{1} << 20)) {
            EXPECT_EQ(Resource(server.Url("/small"), u"CACHE:\\image\\s.png", 1, 102, UserValue(1)), 1);
            EXPECT_EQ(Resource(server.Url("/large"), u"CACHE:\\image\\l.png", 1, 102, UserValue(2)), 1);
            ASSERT_TRUE(WaitForAnswers(2, 60000));
        } else {
            EXPECT_EQ(Resource(server.Url("/roomy"), u"CACHE:\\image\\r.png", 1, 102, UserValue(3)), 1);
            ASSERT_TRUE(WaitForAnswers(3, 60000));
        }
    }
    for (const Answer& a : answers())
        EXPECT_EQ(a.message, a.user == UserValue(1) ? 102 : 102 + 0x8000) << a.user;
    EXPECT_EQ(root.read("cache2/image/s.png").size(), size_t{100} << 10);
    EXPECT_FALSE(root.exists("cache2/image/l.png")) << "a body past the ceiling is not cached";
    EXPECT_FALSE(root.exists("cache2/image/r.png")) << "nor one that would eat the reserve";
    EXPECT_TRUE(PumpUntil([&] { return AppLedger_Bytes(app) == before; }))
        << AppLedger_Bytes(app) - before << " bytes still charged";
    Download_SetFreeSpaceProbe(nullptr);
    AppLedger_SetCurrent(nullptr);
    AppLedger_SetCeiling(ceiling);
}

TEST_F(PipeResponseTest, TheNetworkGoingDownFailsEverythingInFlightAndQueued) {
    server.On("/wait", [](const HttpRouteServer::Request&, int) {
        return std::string(HttpRouteServer::kHold);
    });
    ASSERT_EQ(Command(0, server.Url("/wait"), "", u"CACHE:\\w.txt", 1, UserValue(1), 0), 1);
    ASSERT_TRUE(PumpUntil([&] { return server.CountOf("/wait") == 1; }));
    manager()->SetPassBudget(0);
    ASSERT_EQ(Command(0, server.Url("/queued"), "", u"CACHE:\\q.txt", 2, UserValue(2), 0), 1);
    ASSERT_EQ(Resource(server.Url("/img"), u"CACHE:\\i.png", 1, 3, UserValue(3)), 1);
    Network(0);
    ASSERT_TRUE(WaitForAnswers(3));
    for (const Answer& a : answers()) {
        int id = a.user == UserValue(1) ? 1 : a.user == UserValue(2) ? 2 : 3;
        EXPECT_EQ(a.message, id + 0x8000);
    }
    EXPECT_EQ(manager()->ActiveCount(), 0);
    EXPECT_EQ(manager()->QueuedCommands(), 0);
    EXPECT_EQ(manager()->QueuedResources(), 0);
}

TEST(ResourcePack, HoldsTenImagesAndDeletesThem) {
    testsupport::VfsRoot root;
    CResourcePack pack;
    EXPECT_EQ(pack.m_kind, kCmdResourcePack);
    EXPECT_EQ(pack.Add(nullptr), 0);
    for (int i = 0; i < 10; ++i) {
        std::string url = "http://127.0.0.1/" + std::to_string(i);
        CResource* resource =
            CResource::Create(url.c_str(), u"CACHE:\\x.png", 1, nullptr, 1, nullptr, 1, 0);
        EXPECT_EQ(pack.Add(resource), 1);
    }
    CResource* eleventh =
        CResource::Create("http://127.0.0.1/10", u"CACHE:\\x.png", 1, nullptr, 1, nullptr, 1, 0);
    EXPECT_EQ(pack.Add(eleventh), 0);  // the caller keeps it
    delete eleventh;
    EXPECT_EQ(pack.GetCount(), 10);
    EXPECT_STREQ(pack.GetAt(3)->m_address, "http://127.0.0.1/3");
    EXPECT_EQ(pack.GetAt(10), nullptr);
    EXPECT_EQ(pack.HasAddress("http://127.0.0.1/9"), 1);
    EXPECT_EQ(pack.HasAddress("http://127.0.0.1/10"), 0);
    // The ten left are deleted with the pack (the leak checker watches).
}

TEST_F(PipeResponseTest, AResourcePackIsAnsweredImageByImageInItsOrder) {
    for (int i = 1; i <= 4; ++i) server.Serve("/p" + std::to_string(i), "img" + std::to_string(i));
    manager()->SetPassBudget(0);
    CResourcePack* pack = PackInFlight();
    // An image inside a pack in flight is in flight: it is not queued again.
    EXPECT_EQ(manager()->IsActive(server.Url("/p2").c_str(), kCmdResource), 1);
    EXPECT_EQ(manager()->IsActive(server.Url("/p2").c_str(), kCmdCommand), 0);
    EXPECT_EQ(Resource(server.Url("/p2"), u"CACHE:\\image\\p2.png", 1, 102, UserValue(2)), 0);

    // The pack's reply splits it: its images wait at the head of the queue
    // in the pack's order.
    ASSERT_EQ(Resource(server.Url("/p4"), u"CACHE:\\image\\p4.png", 9, 104, UserValue(4)), 1);
    {
        CHttpVessel vessel;
        vessel.SetOwner(pack);
        EXPECT_EQ(manager()->OnResponse(&vessel), 1);
    }
    EXPECT_EQ(manager()->ActiveCount(), 0);
    std::vector<int32_t> order;
    CPtrList& queue = manager()->m_resources;
    for (CPtrList::iterator it = queue.Begin(); it != queue.End(); ++it) {
        order.push_back(static_cast<CResource*>(*it)->m_eventId);
    }
    EXPECT_EQ(order, (std::vector<int32_t>{101, 102, 103, 104}));

    manager()->SetPassBudget(-1);
    ASSERT_TRUE(WaitForAnswers(4));
    for (const Answer& a : answers()) {
        for (int i = 1; i <= 4; ++i) {
            if (a.user == UserValue(i)) EXPECT_EQ(a.message, 100 + i);
        }
    }
    for (int i = 1; i <= 3; ++i) {
        std::string n = std::to_string(i);
        EXPECT_EQ(root.read("cache2/image/p" + n + ".png"), "img" + n);
    }
}

TEST_F(PipeResponseTest, TheNetworkGoingDownFailsAPacksImagesInOrder) {
    manager()->SetPassBudget(0);
    PackInFlight();
    Network(0);
    ASSERT_TRUE(WaitForAnswers(3));
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(answers()[i].message, static_cast<int>(101 + i) + 0x8000);
        EXPECT_EQ(answers()[i].user, UserValue(static_cast<int>(i) + 1));
    }
    EXPECT_EQ(manager()->ActiveCount(), 0);
}

TEST_F(PipeResponseTest, APackStillInFlightGoesWithTheManager) {
    manager()->SetPassBudget(0);
    PackInFlight();
    // The fixture frees the manager; the leak checker sees the pack and its
    // images go.
}

TEST_F(PipeResponseTest, WhileDownACommandGetsItsAnswerAndTheNotice) {
    Network(0);
    std::vector<_tagVARIANT> none;
    EXPECT_EQ(Invoke(u"GetNetworkStatus", &none).llVal, 1);  // last bearer WLAN
    ASSERT_EQ(FileContainer_Write(u"CACHE:\\d.txt", "x", 1), 1);
    EXPECT_EQ(Command(0, server.Url("/x"), "", u"CACHE:\\d.txt", 7, UserValue(1), 1), 0);
    EXPECT_EQ(Command(0, server.Url("/x"), "", u"CACHE:\\d.txt", 8, UserValue(2), 5), 0);
    ASSERT_TRUE(WaitForAnswers(4));
    EXPECT_EQ(answers()[0].message, 7 + 0x8000);
    EXPECT_EQ(answers()[1].message, 0x8000);
    EXPECT_EQ(answers()[1].user, nullptr);
    EXPECT_EQ(answers()[2].message, 8);  // flag 4 found the file
    EXPECT_EQ(answers()[3].message, 0x8000);
    EXPECT_EQ(server.Requests().size(), 0u);
}
