// Where an https answer without a length ends: a server that closes the
// connection without a close_notify after whole records ended its body (many
// do), one that closes it inside a record cut the body short. Every path
// that reads a body to its end is tried against both, through the real TLS
// stack: the client itself, commands (held in memory, then kept in the
// cache's container), resource fetches, the refresh of a cached file, user
// and system downloads, and segmented downloads.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "network/download/download_man.h"
#include "network/download_ex/download_ex.h"
#include "network/http/http_client.h"
#include "network/pipe/http_cmd.h"
#include "platform/component/component.h"
#include "support/download_fixture.h"
#include "support/fake_clock.h"
#include "support/http_client_harness.h"
#include "support/nginx_server.h"
#include "support/test_pki.h"
#include "support/tls_answer_server.h"

namespace {

using testsupport::HttpEventRecord;
using testsupport::PatternBytes;
using testsupport::TlsAnswerServer;
using Ending = TlsAnswerServer::Ending;

// A body read until the connection ends.
TlsAnswerServer::Answer UntilClose(const std::string& body, Ending ending) {
    return {TlsAnswerServer::Response(
                "Content-Type: application/octet-stream\r\nConnection: close\r\n", body),
            ending};
}

std::unique_ptr<TlsAnswerServer> Server(const testsupport::TestPki& pki, const std::string& body,
                                        Ending ending) {
    auto server = std::make_unique<TlsAnswerServer>(
        pki.certFile("good"), pki.keyFile("good"),
        [=](const std::string&, int) { return UntilClose(body, ending); });
    EXPECT_TRUE(server->ok());
    return server;
}

const char* Name(Ending ending) {
    switch (ending) {
        case Ending::kCloseNotify:
            return "close_notify";
        case Ending::kNoNotify:
            return "closed after whole records";
        case Ending::kInsideRecord:
            return "closed inside a record";
    }
    return "?";
}

class HttpsAnswerEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pki_.ok());
        ASSERT_EQ(CHttpClient::SetExtraCaFile(pki_.caFile().c_str()), 1);
        ASSERT_TRUE(harness_.ok());
    }
    void TearDown() override { CHttpClient::SetExtraCaFile(nullptr); }

    HttpEventRecord Next() {
        ++expected_;
        EXPECT_TRUE(harness_.waitForEvents(expected_, 60000));
        auto events = harness_.events();
        return events.size() >= expected_ ? events[expected_ - 1] : HttpEventRecord{};
    }

    testsupport::TestPki pki_;
    testsupport::FakeClock clock_;  // outlives the client's worker
    testsupport::HttpClientHarness harness_;
    size_t expected_ = 0;
};

TEST_F(HttpsAnswerEnd, ABodyReadUntilTheCloseIsWholeOnlyWhenNoRecordWasCut) {
    struct Case {
        Ending ending;
        size_t size;
        int type;
    };
    const Case cases[] = {
        {Ending::kNoNotify, 9, kHttpEventDone},
        {Ending::kNoNotify, 1000000, kHttpEventDone},
        {Ending::kCloseNotify, 1000000, kHttpEventDone},
        // The head and most of the body arrive in whole records first.
        {Ending::kInsideRecord, 10000, kHttpEventError},
        {Ending::kInsideRecord, 1000000, kHttpEventError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(Name(c.ending)) + ", " + std::to_string(c.size) + " bytes");
        const std::string body = PatternBytes(c.size, 3);
        auto server = Server(pki_, body, c.ending);
        harness_.request(server->Url("/body"));
        HttpEventRecord event = Next();
        EXPECT_EQ(event.type, c.type);
        if (c.type == kHttpEventDone) {
            EXPECT_EQ(event.status, 200);
            EXPECT_TRUE(event.body == body) << event.body.size() << " of " << body.size();
        }
        EXPECT_EQ(server->Requests().size(), 1u);
    }
}

// The network manager's paths, each against a server that closes after
// whole records and one that closes inside a record.
class HttpsAnswerEndPaths : public DownloadFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(pki_.ok());
        DownloadFixture::SetUp();
        ASSERT_EQ(CHttpClient::SetExtraCaFile(pki_.caFile().c_str()), 1);
        ASSERT_EQ(Component_CreateObject(u"DownloadEx", nullptr, &ex_), 1);
    }
    void TearDown() override {
        CHttpClient::SetExtraCaFile(nullptr);
        DownloadFixture::TearDown();
    }
    int64_t AppendEx(const std::string& url, const std::u16string& local) {
        std::vector<_tagVARIANT> args(5);
        Variant_SetUtf8(&args[0], url.c_str());
        Variant_SetWStr(&args[1], local.c_str());
        Variant_SetWStr(&args[2], u"t");
        Variant_SetUtf8(&args[3], "");
        Variant_SetUtf8(&args[4], "");
        int64_t id = -1;
        _tagVARIANT result;
        Variant_Clear(&result);
        EXPECT_EQ(Component_GetIDsOfNames(ex_, u"AppendEx", 1, &id), 1);
        _tagDISPPARAMS params{static_cast<int64_t>(args.size()), args.data()};
        Component_Invoke(ex_, id, &params, &result);
        return result.type == kVarLong ? result.llVal : -999;
    }
    // The answer event of the request with that user value, or 0.
    int AnswerOf(void* user) {
        for (const Answer& a : answers())
            if (a.user == user) return a.message;
        return 0;
    }
    // What a request keeps lives in the cache's container: the body follows
    // the container's header.
    bool Holds(const std::u16string& path, const std::string& body) {
        const std::string bytes = ReadFile(path);
        return bytes.size() >= body.size() &&
               bytes.compare(bytes.size() - body.size(), body.size(), body) == 0;
    }

    testsupport::TestPki pki_;
    CToy* ex_ = nullptr;
};

TEST_F(HttpsAnswerEndPaths, CommandsResourcesAndRefreshes) {
    const std::string body = PatternBytes(200000, 5);
    for (Ending ending : {Ending::kNoNotify, Ending::kInsideRecord}) {
        SCOPED_TRACE(Name(ending));
        const bool whole = ending == Ending::kNoNotify;
        const std::u16string tag = whole ? u"whole" : u"cut";
        auto server = Server(pki_, body, ending);
        answers().clear();
        const std::u16string command = u"CACHE:\\cmd-" + tag + u".bin";
        const std::u16string resource = u"CACHE:\\res-" + tag + u".bin";
        const std::u16string cached = u"CACHE:\\ref-" + tag + u".bin";
        // A cached file: answered at once from what it holds, then revalidated.
        WriteFile(cached, "old");
        ASSERT_EQ(Command(0, server->Url("/cmd"), "", command, 11, UserValue(1), 0), 1);
        ASSERT_EQ(Resource(server->Url("/res"), resource, 0, 12, UserValue(2)), 1);
        ASSERT_EQ(Command(0, server->Url("/ref"), "", cached, 13, UserValue(3),
                          kCmdFlagUseLocal | kCmdFlagRefresh),
                  1);
        // The command, the resource, the cached answer and the refresh.
        ASSERT_TRUE(WaitForAnswers(4, 60000));
        ASSERT_TRUE(server->Requests().size() >= 3u);
        EXPECT_EQ(AnswerOf(UserValue(1)), whole ? 11 : 11 + kEventFailed);
        EXPECT_EQ(AnswerOf(UserValue(2)), whole ? 12 : 12 + kEventFailed);
        int refreshed = 0;
        for (const Answer& a : answers())
            if (a.user == UserValue(3) && a.message != 13) refreshed = a.message;
        EXPECT_EQ(refreshed, whole ? 13 + kEventRefreshed : 13 + kEventFailed);
        if (whole) {
            EXPECT_TRUE(Holds(command, body));
            EXPECT_TRUE(Holds(resource, body));
            EXPECT_TRUE(Holds(cached, body));
        } else {
            // Nothing of a cut body is kept, and the cached file stays as it was.
            EXPECT_FALSE(Exists(command));
            EXPECT_FALSE(Exists(resource));
            EXPECT_TRUE(ReadFile(cached) == "old") << ReadFile(cached).size();
        }
    }
}

TEST_F(HttpsAnswerEndPaths, UserAndSystemDownloads) {
    // Larger than one receive of a streamed body: reading stops with
    // decrypted bytes left in the stream now and then.
    const std::string body = PatternBytes(3000000, 6);
    for (Ending ending : {Ending::kNoNotify, Ending::kInsideRecord}) {
        SCOPED_TRACE(Name(ending));
        const bool whole = ending == Ending::kNoNotify;
        const std::u16string tag = whole ? u"whole" : u"cut";
        auto server = Server(pki_, body, ending);
        const std::u16string user = u"DOWNLOAD:\\user-" + tag + u".bin";
        const std::u16string sys = u"DOWNLOAD:\\sys-" + tag + u".bin";
        const int64_t userId = Append(server->Url("/user"), user, u"u" + tag);
        const int64_t sysId = SystemAppend(server->Url("/sys"), sys, u"s" + tag);
        ASSERT_GT(userId, 0);
        ASSERT_GT(sysId, 0);
        const int outcome = whole ? kDownloadEventFinished : kDownloadEventFailed;
        EXPECT_TRUE(WaitForEvent(outcome, userId, 60000));
        EXPECT_TRUE(WaitForEvent(outcome, sysId, 60000));
        if (whole) {
            EXPECT_TRUE(ReadFile(user) == body) << ReadFile(user).size();
            EXPECT_TRUE(ReadFile(sys) == body) << ReadFile(sys).size();
        } else {
            EXPECT_EQ(CountEvents(kDownloadEventFinished, userId), 0);
            EXPECT_EQ(CountEvents(kDownloadEventFinished, sysId), 0);
            EXPECT_FALSE(Exists(user));
            EXPECT_FALSE(Exists(sys));
        }
    }
}

// Segmented downloads ask for ranges and need "Content-Range" in every
// answer; the body still runs until the close. The range's total already
// keeps a short body from finishing a file: the cut reaches the segment as
// a failed read, and its tries run out.
TEST_F(HttpsAnswerEndPaths, SegmentedDownloads) {
    const std::string body = PatternBytes(1000000, 7);
    for (Ending ending : {Ending::kNoNotify, Ending::kInsideRecord}) {
        SCOPED_TRACE(Name(ending));
        const bool whole = ending == Ending::kNoNotify;
        const std::u16string local = whole ? u"DOWNLOAD:\\ex-whole.bin" : u"DOWNLOAD:\\ex-cut.bin";
        auto server = std::make_unique<TlsAnswerServer>(
            pki_.certFile("good"), pki_.keyFile("good"), [=](const std::string& request, int) {
                size_t at = request.find("Range: bytes=");
                size_t from = at == std::string::npos ? 0 : std::stoul(request.substr(at + 13));
                if (from > body.size()) from = body.size();
                std::string range = "Content-Range: bytes " + std::to_string(from) + "-" +
                                    std::to_string(body.size() - 1) + "/" +
                                    std::to_string(body.size()) + "\r\n";
                return TlsAnswerServer::Answer{"HTTP/1.1 206 Partial Content\r\n" + range +
                                                   "Connection: close\r\n\r\n" + body.substr(from),
                                               ending};
            });
        ASSERT_TRUE(server->ok());
        const int64_t id = AppendEx(server->Url("/ex"), local);
        ASSERT_GT(id, 0);
        EXPECT_TRUE(WaitForEvent(whole ? kDownloadEventFinished : kDownloadEventFailed, id, 60000));
        if (whole) {
            EXPECT_TRUE(ReadFile(local) == body) << ReadFile(local).size();
        } else {
            EXPECT_EQ(CountEvents(kDownloadEventFinished, id), 0);
            EXPECT_FALSE(Exists(local));
        }
    }
}

}  // namespace
