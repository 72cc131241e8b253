// "https://" requests of the HTTP client against nginx on loopback, with
// certificates made for the test: verified TLS, SNI, kept-alive TLS
// connections, ranges, chunked bodies, Secure cookies, CONNECT tunnels
// through a proxy, and the table of handshakes that must fail without a
// request reaching the server.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "network/http/http_client.h"
#include "platform/net/socket_set.h"
#include "support/connect_proxy.h"
#include "support/fake_clock.h"
#include "support/http_client_harness.h"
#include "support/nginx_sites.h"
#include "support/test_pki.h"

using testsupport::HttpEventRecord;
using testsupport::NginxSites;
using testsupport::TestPki;

namespace {

// Port 0: name-based, the good leaf for "localhost" and the other-name leaf
// for every other name (so only a client that sends SNI gets the good one).
// Port 1: the good leaf for everyone. Ports 2 to 4: an expired, a
// self-signed and an unknown-CA leaf. Port 5: plain HTTP. Port 6: the
// other-name leaf for every name, so a client that skips the host-name
// check would accept it for "localhost".
std::string ServerBlocks(const TestPki& pki) {
    auto tls = [&](const std::string& port, const std::string& leaf, const std::string& extra) {
        return "server {\n listen 127.0.0.1:" + port + " ssl" + extra + ";\n" +
               " ssl_certificate " + pki.certFile(leaf) + ";\n ssl_certificate_key " +
               pki.keyFile(leaf) + ";\n";
    };
    const std::string site =
        " root @DIR@/www;\n"
        " location /chunked/ { sub_filter_types *; sub_filter 'zz' 'yy'; sub_filter_once off; }\n"
        " location = /cookie { add_header Set-Cookie \"secret=1; Secure\";\n"
        "   add_header Set-Cookie \"open=2\"; return 200 \"cookies\"; }\n"
        " location = /overwrite { add_header Set-Cookie \"secret=forged\";\n"
        "   add_header Set-Cookie \"open=3\"; return 200 \"overwrite\"; }\n"
        " location = /erase { add_header Set-Cookie \"secret=\"; return 200 \"erase\"; }\n"
        "}\n";
    return tls("@PORT@", "othername", " default_server") + " server_name other.invalid;\n" + site +
           tls("@PORT@", "good", "") + " server_name localhost;\n" + site +
           tls("@PORT1@", "good", "") + site + tls("@PORT2@", "expired", "") + site +
           tls("@PORT3@", "selfsigned", "") + site + tls("@PORT4@", "unknownca", "") + site +
           "server {\n listen 127.0.0.1:@PORT5@;\n" + site + tls("@PORT6@", "othername", "") + site;
}

class HttpsClient : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        pki_ = new TestPki;
        nginx_ = new NginxSites;
        nginx_->dir().write("www/hello.txt", "hello over tls");
        nginx_->dir().write("www/range.txt", "0123456789");
        nginx_->dir().write("www/chunked/text.txt", "zz and more zz");
        if (pki_->ok()) started_ = nginx_->Start(ServerBlocks(*pki_));
    }
    static void TearDownTestSuite() {
        delete nginx_;
        delete pki_;
        nginx_ = nullptr;
        pki_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(pki_->ok());
        ASSERT_TRUE(started_) << nginx_->error();
        ASSERT_EQ(CHttpClient::SetExtraCaFile(pki_->caFile().c_str()), 1);
        harness_ = std::make_unique<testsupport::HttpClientHarness>();
        ASSERT_TRUE(harness_->ok());
    }
    void TearDown() override {
        harness_.reset();
        CHttpClient::SetExtraCaFile(nullptr);
    }

    static std::string Url(int port, const std::string& path, const char* host = "localhost") {
        return std::string("https://") + host + ":" + std::to_string(nginx_->port(port)) + path;
    }
    // The next event once it arrived.
    HttpEventRecord Next() {
        ++expected_;
        EXPECT_TRUE(harness_->waitForEvents(expected_, 60000));
        auto events = harness_->events();
        return events.size() >= expected_ ? events[expected_ - 1] : HttpEventRecord{};
    }
    HttpEventRecord Get(const std::string& address) {
        harness_->request(address);
        return Next();
    }
    static TestPki* pki_;
    static NginxSites* nginx_;
    static bool started_;
    testsupport::FakeClock clock_;  // outlives the client's worker
    std::unique_ptr<testsupport::HttpClientHarness> harness_;
    size_t expected_ = 0;
};

TestPki* HttpsClient::pki_ = nullptr;
NginxSites* HttpsClient::nginx_ = nullptr;
bool HttpsClient::started_ = false;

}  // namespace

TEST_F(HttpsClient, GetComesBackVerifiedWithSniAndAnHttp11RequestLine) {
    HttpEventRecord done = Get(Url(0, "/hello.txt"));
    EXPECT_EQ(done.type, kHttpEventDone);
    EXPECT_EQ(done.status, 200);
    EXPECT_EQ(done.body, "hello over tls");
    // The request went inside TLS, as HTTP/1.1 (nginx logs "$request").
    EXPECT_TRUE(nginx_->WaitForLog("GET /hello.txt HTTP/1.1 200"));

    // An address literal is checked against the certificate's IP entry.
    HttpEventRecord literal = Get(Url(1, "/hello.txt", "127.0.0.1"));
    EXPECT_EQ(literal.type, kHttpEventDone);
    EXPECT_EQ(literal.body, "hello over tls");
}

TEST_F(HttpsClient, KeptAliveTlsConnectionCarriesTheNextRequest) {
    EXPECT_EQ(Get(Url(0, "/hello.txt")).type, kHttpEventDone);
    EXPECT_EQ(Get(Url(0, "/range.txt")).type, kHttpEventDone);
    // "$connection" of both lines is the same: one TLS connection.
    ASSERT_TRUE(nginx_->WaitForLog("GET /range.txt "));
    std::string log = nginx_->AccessLog();
    size_t first = log.rfind("GET /hello.txt ");
    size_t second = log.rfind("GET /range.txt ");
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(second, std::string::npos);
    auto connectionOf = [&](size_t at) {
        size_t start = log.rfind('\n', at);
        start = start == std::string::npos ? 0 : start + 1;
        return log.substr(start, log.find(' ', start) - start);
    };
    EXPECT_EQ(connectionOf(first), connectionOf(second));

    // A plain request to the same host and port is no match for it.
    int secureIdle = 0;
    for (int slot = 0; slot < kHttpConnections; ++slot) {
        const CHttpConnection* connection = harness_->client().GetConnection(slot);
        if (connection->m_state == kConnectionIdle && connection->m_secure) ++secureIdle;
    }
    EXPECT_EQ(secureIdle, 1);
}

TEST_F(HttpsClient, RangeAndChunkedBodiesArriveWhole) {
    harness_->post([&](CHttpClient& client) {
        CHttpVessel* vessel = client.AcquireVessel(Url(0, "/range.txt").c_str(), 15000);
        ASSERT_NE(vessel, nullptr);
        vessel->SetHeader("Range", "bytes=2-5");
        vessel->SetGetBody(nullptr, 0);
    });
    HttpEventRecord range = Next();
    EXPECT_EQ(range.status, 206);
    EXPECT_EQ(range.body, "2345");

    HttpEventRecord chunked = Get(Url(0, "/chunked/text.txt"));
    EXPECT_EQ(chunked.type, kHttpEventDone);
    EXPECT_EQ(chunked.body, "yy and more yy");
}

TEST_F(HttpsClient, SecureCookiesTravelOnlyInsideTls) {
    EXPECT_EQ(Get(Url(0, "/cookie")).body, "cookies");
    // The plain server on the same host gets only the cookie without Secure.
    std::string plain = "http://localhost:" + std::to_string(nginx_->port(5)) + "/hello.txt";
    EXPECT_EQ(Get(plain).type, kHttpEventDone);
    EXPECT_EQ(Get(Url(0, "/range.txt")).type, kHttpEventDone);
    EXPECT_TRUE(nginx_->WaitForLog("GET /hello.txt HTTP/1.1 200 cookie=open=2\n"))
        << nginx_->AccessLog();
    EXPECT_TRUE(nginx_->WaitForLog("GET /range.txt HTTP/1.1 200 cookie=secret=1;open=2\n"))
        << nginx_->AccessLog();
}

// An answer over plain HTTP (anyone on the path could forge it) neither
// replaces nor removes a cookie a TLS server marked Secure; other cookies
// it may change.
TEST_F(HttpsClient, APlainAnswerCannotReplaceASecureCookie) {
    EXPECT_EQ(Get(Url(0, "/cookie")).body, "cookies");
    std::string plain = "http://localhost:" + std::to_string(nginx_->port(5));
    EXPECT_EQ(Get(plain + "/overwrite").body, "overwrite");
    EXPECT_EQ(Get(plain + "/erase").body, "erase");
    EXPECT_EQ(Get(Url(0, "/hello.txt")).type, kHttpEventDone);
    EXPECT_TRUE(nginx_->WaitForLog("GET /hello.txt HTTP/1.1 200 cookie=secret=1;open=3\n"))
        << nginx_->AccessLog();
}

TEST_F(HttpsClient, FailedVerificationFailsTheRequestWithTheReasonLogged) {
    struct Case {
        const char* name;
        int port;
        const char* host;
        const char* reason;  // a piece of the logged reason
    };
    const Case cases[] = {
        {"expired", 2, "localhost", "expired"},
        // No SNI for an address: the default server's other-name leaf.
        {"wrong host", 0, "127.0.0.1", "mismatch"},
        // A valid chain for another name, asked for by name.
        {"wrong host name", 6, "localhost", "mismatch"},
        {"self-signed", 3, "localhost", "self"},
        {"unknown CA", 4, "localhost", "local issuer"},
        {"plain HTTP on the port", 5, "localhost", ""},
    };
    int index = 0;
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        HttpEventRecord failed = Get(Url(c.port, "/failure" + std::to_string(index++), c.host));
        std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(failed.type, kHttpEventError) << c.name;
        EXPECT_EQ(failed.status, 0) << c.name;
        std::string line = std::string("TLS handshake with ") + c.host + " failed: ";
        size_t at = log.find(line);
        ASSERT_NE(at, std::string::npos) << c.name << ": " << log;
        std::string reason = log.substr(at + line.size(), log.find('\n', at) - at - line.size());
        EXPECT_FALSE(reason.empty()) << c.name;
        EXPECT_NE(reason.find(c.reason), std::string::npos) << c.name << ": " << reason;
    }
    // Not one request reached a server, in TLS or in clear (the log is read
    // once a later request is in it).
    EXPECT_EQ(Get(Url(0, "/hello.txt?after")).type, kHttpEventDone);
    ASSERT_TRUE(nginx_->WaitForLog("/hello.txt?after"));
    EXPECT_EQ(nginx_->AccessLog().find("/failure"), std::string::npos) << nginx_->AccessLog();
}

TEST_F(HttpsClient, ThroughTheProxyASecureRequestTakesAConnectTunnel) {
    testsupport::ConnectProxy proxy(false);
    ASSERT_TRUE(proxy.ok());
    harness_->client().SetUserAgentAndProxy("T/1", "127.0.0.1", proxy.port());
    HttpEventRecord done = Get(Url(0, "/hello.txt?tunnel"));
    EXPECT_EQ(done.type, kHttpEventDone);
    EXPECT_EQ(done.body, "hello over tls");
    std::string port = std::to_string(nginx_->port(0));
    ASSERT_EQ(proxy.RequestLines().size(), 1u);
    EXPECT_EQ(proxy.RequestLines()[0], "CONNECT localhost:" + port + " HTTP/1.1");
    // The origin got the path (inside TLS), not the whole address.
    EXPECT_TRUE(nginx_->WaitForLog("GET /hello.txt?tunnel HTTP/1.1 200"));
}

TEST_F(HttpsClient, AProxyThatRefusesTheTunnelFailsTheRequest) {
    testsupport::ConnectProxy proxy(true);
    ASSERT_TRUE(proxy.ok());
    harness_->client().SetUserAgentAndProxy("T/1", "127.0.0.1", proxy.port());
    testing::internal::CaptureStdout();
    HttpEventRecord failed = Get(Url(0, "/refused"));
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(failed.type, kHttpEventError);
    ASSERT_EQ(proxy.RequestLines().size(), 1u);
    EXPECT_EQ(proxy.RequestLines()[0].rfind("CONNECT localhost:", 0), 0u);
    EXPECT_NE(log.find("proxy refused the tunnel to localhost"), std::string::npos) << log;
    // Nothing was sent in clear to the proxy or reached the origin.
    EXPECT_EQ(nginx_->AccessLog().find("/refused"), std::string::npos);
}
