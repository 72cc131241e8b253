// Every way the network layer opens an https connection checks that the
// certificate names the host asked for by name: a server whose chain is valid
// but made for another name gets no request from a command, a resource
// fetch (the path of cached pages and pictures), a user download, a system
// download or an upload, and nothing is written; the same requests to a server with the
// right certificate succeed, so the refusals are the name's doing.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "network/download/download_man.h"
#include "network/http/http_client.h"
#include "support/upload_fixture.h"
#include "support/vfs_root.h"
#include "support/nginx_sites.h"
#include "support/test_pki.h"

namespace {

using testsupport::NginxSites;
using testsupport::TestPki;

const char kBody[] = "the same bytes on either server";

// Port 0: the leaf made for "localhost". Port 1: a leaf of the same CA made
// for another name, served whatever name the client asks for.
std::string ServerBlocks(const TestPki& pki) {
    auto server = [&](const std::string& port, const std::string& leaf) {
        return "server {\n listen 127.0.0.1:" + port + " ssl;\n ssl_certificate " +
               pki.certFile(leaf) + ";\n ssl_certificate_key " + pki.keyFile(leaf) +
               ";\n root @DIR@/www;\n}\n";
    };
    return server("@PORT@", "good") + server("@PORT1@", "othername");
}

class TlsPathsTest : public UploadFixture {
protected:
    static void SetUpTestSuite() {
        if (!NginxSites::Available()) return;
        pki_ = new TestPki;
        nginx_ = new NginxSites;
        for (const char* name : {"www/cmd.txt", "www/res.txt", "www/user.bin", "www/sys.bin"})
            nginx_->dir().write(name, kBody);
        if (pki_->ok()) started_ = nginx_->Start(ServerBlocks(*pki_));
    }
    static void TearDownTestSuite() {
        delete nginx_;
        delete pki_;
        nginx_ = nullptr;
        pki_ = nullptr;
    }
    void SetUp() override {
        if (!NginxSites::Available()) GTEST_SKIP() << "nginx is not installed";
        ASSERT_TRUE(pki_->ok());
        ASSERT_TRUE(started_) << nginx_->error();
        UploadFixture::SetUp();
        set_up_ = true;
        ASSERT_EQ(CHttpClient::SetExtraCaFile(pki_->caFile().c_str()), 1);
    }
    void TearDown() override {
        if (!set_up_) return;
        CHttpClient::SetExtraCaFile(nullptr);
        UploadFixture::TearDown();
    }
    static std::string Url(bool rightName, const std::string& path) {
        return "https://localhost:" + std::to_string(nginx_->port(rightName ? 0 : 1)) + path;
    }

    static TestPki* pki_;
    static NginxSites* nginx_;
    static bool started_;
    bool set_up_ = false;
};

TestPki* TlsPathsTest::pki_ = nullptr;
NginxSites* TlsPathsTest::nginx_ = nullptr;
bool TlsPathsTest::started_ = false;

TEST_F(TlsPathsTest, CommandsAndResourceFetches) {
    for (bool rightName : {true, false}) {
        SCOPED_TRACE(rightName ? "certificate for localhost" : "certificate for another name");
        answers().clear();
        const std::u16string command = rightName ? u"CACHE:\\cmd-ok.txt" : u"CACHE:\\cmd-no.txt";
        const std::u16string resource = rightName ? u"CACHE:\\res-ok.txt" : u"CACHE:\\res-no.txt";
        ASSERT_EQ(Command(0, Url(rightName, "/cmd.txt"), "", command, 11, UserValue(1), 0), 1);
        ASSERT_EQ(Resource(Url(rightName, "/res.txt"), resource, 0, 12, UserValue(2)), 1);
        ASSERT_TRUE(WaitForAnswers(2, 60000));
        for (const Answer& a : answers()) {
            const int event = a.user == UserValue(1) ? 11 : 12;
            EXPECT_EQ(a.message, rightName ? event : event + 0x8000) << event;
        }
        // What a request keeps lives in the cache's container: the body
        // follows the container's header.
        for (const std::u16string& kept : {command, resource}) {
            const std::string bytes = ReadFile(kept);
            if (rightName) {
                EXPECT_NE(bytes.find(kBody), std::string::npos) << bytes;
            } else {
                EXPECT_EQ(bytes, "");
            }
        }
    }
    // The server with the wrong name never saw a request.
    EXPECT_TRUE(nginx_->WaitForLog("GET /res.txt"));
    const std::string log = nginx_->AccessLog();
    EXPECT_EQ(log.find("GET /cmd.txt"), log.rfind("GET /cmd.txt")) << log;
    EXPECT_EQ(log.find("GET /res.txt"), log.rfind("GET /res.txt")) << log;
}

TEST_F(TlsPathsTest, UserAndSystemDownloads) {
    for (bool rightName : {true, false}) {
        SCOPED_TRACE(rightName ? "certificate for localhost" : "certificate for another name");
        const std::u16string user = rightName ? u"DOWNLOAD:\\user-ok.bin" : u"DOWNLOAD:\\user-no.bin";
        const std::u16string sys = rightName ? u"DOWNLOAD:\\sys-ok.bin" : u"DOWNLOAD:\\sys-no.bin";
        const int64_t userId = Append(Url(rightName, "/user.bin"), user, u"u");
        const int64_t sysId = SystemAppend(Url(rightName, "/sys.bin"), sys, u"s");
        ASSERT_GT(userId, 0);
        ASSERT_GT(sysId, 0);
        const int outcome = rightName ? kDownloadEventFinished : kDownloadEventFailed;
        EXPECT_TRUE(WaitForEvent(outcome, userId, 60000));
        EXPECT_TRUE(WaitForEvent(outcome, sysId, 60000));
        EXPECT_EQ(ReadFile(user), rightName ? kBody : "");
        EXPECT_EQ(ReadFile(sys), rightName ? kBody : "");
        if (!rightName) {
            EXPECT_EQ(CountEvents(kDownloadEventFinished, userId), 0);
            EXPECT_EQ(CountEvents(kDownloadEventFinished, sysId), 0);
        }
    }
    const std::string log = nginx_->AccessLog();
    EXPECT_EQ(log.find("GET /user.bin"), log.rfind("GET /user.bin")) << log;
    EXPECT_EQ(log.find("GET /sys.bin"), log.rfind("GET /sys.bin")) << log;
}

TEST_F(TlsPathsTest, Uploads) {
    WriteFile(u"MODULE:\\up.bin", kBody);
    int64_t ids[2] = {};
    for (bool rightName : {true, false}) {
        const std::u16string remote = testsupport::Wide(Url(rightName, "/up/"));
        const std::u16string param = rightName ? u"id=right" : u"id=other";
        std::vector<_tagVARIANT> args(6);
        Variant_SetWStr(&args[0], remote.c_str());
        Variant_SetWStr(&args[1], param.c_str());
        Variant_SetWStr(&args[2], u"MODULE:\\up.bin");
        Variant_SetWStr(&args[3], u"t");
        Variant_SetWStr(&args[4], u"d");
        Variant_SetWStr(&args[5], u"ty");
        ids[rightName] = UploadCall(u"Append", &args);
        ASSERT_GT(ids[rightName], 0);
    }
    // A static server has no upload service: the task with the right name
    // fails on its answers, the other one before anything is sent.
    for (int64_t id : ids) EXPECT_TRUE(WaitForState(id, kUploadFailed, 60000)) << id;
    EXPECT_TRUE(nginx_->WaitForLog("id=right"));
    const std::string log = nginx_->AccessLog();
    EXPECT_EQ(log.find("id=other"), std::string::npos) << log;
}

}  // namespace
