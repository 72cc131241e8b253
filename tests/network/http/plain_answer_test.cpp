// What an answer over plain HTTP may do to what answers over TLS left in the
// client's jar, on a host served both ways: nothing that would reach the
// TLS server. It cannot set a cookie marked Secure, cannot push the TLS
// server's Secure cookie out of the host's or the jar's bound to plant its
// own value in its place, and cannot replace the session ids the TLS
// server handed out. The TLS server records what the client sends it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "network/http/http_client.h"
#include "network/http/http_cookie.h"
#include "support/fake_clock.h"
#include "support/http_client_harness.h"
#include "support/http_route_server.h"
#include "support/test_pki.h"
#include "support/tls_answer_server.h"

namespace {

using testsupport::HttpEventRecord;
using testsupport::HttpRouteServer;
using testsupport::TlsAnswerServer;

// "Set-Cookie: <prefix>0=v" ... for n cookies, as header lines.
std::string CookieLines(const std::string& prefix, int n) {
    std::string lines;
    for (int i = 0; i < n; ++i) lines += "Set-Cookie: " + prefix + std::to_string(i) + "=v\r\n";
    return lines;
}

// The value of a header in a raw request, or "<none>".
std::string HeaderOf(const std::string& request, const std::string& name) {
    size_t at = request.find("\r\n" + name + ": ");
    if (at == std::string::npos) return "<none>";
    at += name.size() + 4;
    return request.substr(at, request.find("\r\n", at) - at);
}

class PlainAnswer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pki_.ok());
        ASSERT_EQ(CHttpClient::SetExtraCaFile(pki_.caFile().c_str()), 1);
        ASSERT_TRUE(harness_.ok());
        tls_ = std::make_unique<TlsAnswerServer>(
            pki_.certFile("good"), pki_.keyFile("good"), [](const std::string& request, int) {
                std::string headers = "Content-Length: 2\r\n";
                if (request.rfind("GET /set ", 0) == 0)
                    headers +=
                        "Set-Cookie: token=good; Secure\r\nsessionId: tls-session\r\n"
                        "np_sessionId: tls-np\r\n";
                return TlsAnswerServer::Answer{TlsAnswerServer::Response(headers, "ok"),
                                               TlsAnswerServer::Ending::kCloseNotify};
            });
        ASSERT_TRUE(tls_->ok());
        ASSERT_TRUE(plain_.ok());
        // What a forger on the plain path answers for the same host.
        plain_.On("/plant", [](const HttpRouteServer::Request&, int) {
            return HttpRouteServer::Response(
                200, "planted",
                "Set-Cookie: token=evil\r\nSet-Cookie: marked=1; Secure\r\n"
                "sessionId: forged\r\nnp_sessionId: forged-np\r\n");
        });
    }
    void TearDown() override { CHttpClient::SetExtraCaFile(nullptr); }

    HttpEventRecord Get(const std::string& address) {
        harness_.request(address);
        ++expected_;
        EXPECT_TRUE(harness_.waitForEvents(expected_, 60000));
        auto events = harness_.events();
        return events.size() >= expected_ ? events[expected_ - 1] : HttpEventRecord{};
    }
    std::string PlainUrl(const std::string& path) const {
        return "http://localhost:" + std::to_string(plain_.port()) + path;
    }
    // The client's proxy: the plain server, or none.
    void UseProxy(bool on) {
        const std::string proxy = on ? "127.0.0.1" : "";
        const int port = on ? plain_.port() : 0;
        harness_.post(
            [=](CHttpClient& client) { client.SetUserAgentAndProxy("test", proxy.c_str(), port); });
        ASSERT_TRUE(harness_.waitForJobs());
    }
    // The TLS server sets its Secure cookie and session ids.
    void SetOverTls() {
        HttpEventRecord set = Get(tls_->Url("/set"));
        ASSERT_EQ(set.type, kHttpEventDone);
        ASSERT_EQ(set.body, "ok");
    }
    // What the client sends the TLS server afterwards.
    std::string RequestOverTls() {
        EXPECT_EQ(Get(tls_->Url("/show")).type, kHttpEventDone);
        auto requests = tls_->Requests();
        return requests.empty() ? "" : requests.back();
    }
    void ExpectTheTlsStateKept(const std::string& request) {
        const std::string cookies = HeaderOf(request, "Cookie");
        EXPECT_NE(cookies.find("token=good"), std::string::npos) << cookies;
        EXPECT_EQ(cookies.find("token=evil"), std::string::npos) << cookies;
        EXPECT_EQ(cookies.find("marked=1"), std::string::npos) << cookies;
        EXPECT_EQ(HeaderOf(request, "sessionId"), "tls-session");
        EXPECT_EQ(HeaderOf(request, "np_sessionId"), "tls-np");
    }

    testsupport::TestPki pki_;
    testsupport::FakeClock clock_;  // outlives the client's worker
    testsupport::HttpClientHarness harness_;
    std::unique_ptr<TlsAnswerServer> tls_;
    HttpRouteServer plain_;
    size_t expected_ = 0;
};

}  // namespace

TEST_F(PlainAnswer, FillingTheHostCannotReplaceWhatTlsSet) {
    SetOverTls();
    // As many cookies as the host keeps, then the forged ones.
    plain_.On("/flood", [](const HttpRouteServer::Request&, int) {
        return HttpRouteServer::Response(200, "flood", CookieLines("f", kCookiesPerHost));
    });
    EXPECT_EQ(Get(PlainUrl("/flood")).body, "flood");
    EXPECT_EQ(Get(PlainUrl("/plant")).body, "planted");
    ExpectTheTlsStateKept(RequestOverTls());
    // The plain path itself never gets the Secure cookie, and its own
    // cookies made room among themselves.
    EXPECT_EQ(Get(PlainUrl("/plant")).type, kHttpEventDone);
    auto seen = plain_.Requests();
    ASSERT_FALSE(seen.empty());
    const std::string cookies = seen.back().Header("Cookie");
    EXPECT_EQ(cookies.find("token="), std::string::npos) << cookies;
    EXPECT_EQ(cookies.find("f0=v"), std::string::npos) << cookies;
    EXPECT_NE(cookies.find("f49=v"), std::string::npos) << cookies;
}

// Other host names reach the plain server through it as a proxy, so one
// plain server fills the jar's bound over many hosts.
TEST_F(PlainAnswer, FillingTheJarCannotReplaceWhatTlsSet) {
    SetOverTls();
    const int hosts = static_cast<int>(kCookiesInAll / kCookiesPerHost) + 1;
    for (int h = 0; h < hosts; ++h) {
        plain_.On("http://h" + std::to_string(h) + ".test/flood",
                  [](const HttpRouteServer::Request&, int) {
                      return HttpRouteServer::Response(200, "flood",
                                                       CookieLines("f", kCookiesPerHost));
                  });
    }
    plain_.On("http://localhost/plant", [](const HttpRouteServer::Request&, int) {
        return HttpRouteServer::Response(200, "planted",
                                         "Set-Cookie: token=evil\r\nsessionId: forged\r\n");
    });
    UseProxy(true);
    for (int h = 0; h < hosts; ++h)
        EXPECT_EQ(Get("http://h" + std::to_string(h) + ".test/flood").body, "flood") << h;
    EXPECT_EQ(Get("http://localhost/plant").body, "planted");
    UseProxy(false);
    ExpectTheTlsStateKept(RequestOverTls());
    // The jar stayed bounded: the oldest plain cookies went instead.
    CHttpCookie* jar = harness_.client().GetCookieJar();
    jar->Lock();
    const CPtrArray* first = jar->GetCookies("h0.test");
    const CPtrArray* last = jar->GetCookies(("h" + std::to_string(hosts - 1) + ".test").c_str());
    EXPECT_TRUE(!first || first->GetSize() < kCookiesPerHost);
    EXPECT_TRUE(last && last->GetSize() == kCookiesPerHost);
    jar->Unlock();
}

// Over TLS the same answers change what TLS set, as servers expect.
TEST_F(PlainAnswer, ATlsAnswerStillReplacesWhatTlsSet) {
    SetOverTls();
    auto other = std::make_unique<TlsAnswerServer>(
        pki_.certFile("good"), pki_.keyFile("good"), [](const std::string&, int) {
            return TlsAnswerServer::Answer{
                TlsAnswerServer::Response("Content-Length: 2\r\nSet-Cookie: token=new; Secure\r\n"
                                          "sessionId: tls-2\r\n",
                                          "ok"),
                TlsAnswerServer::Ending::kCloseNotify};
        });
    ASSERT_TRUE(other->ok());
    EXPECT_EQ(Get(other->Url("/again")).type, kHttpEventDone);
    const std::string request = RequestOverTls();
    EXPECT_EQ(HeaderOf(request, "Cookie"), "token=new");
    EXPECT_EQ(HeaderOf(request, "sessionId"), "tls-2");
    EXPECT_EQ(HeaderOf(request, "np_sessionId"), "tls-np");
}
