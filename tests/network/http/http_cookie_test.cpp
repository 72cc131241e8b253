#include "network/http/http_cookie.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/base/mem.h"

namespace {
std::vector<std::string> Stored(const CHttpCookie& jar, const char* host) {
    std::vector<std::string> texts;
    jar.Lock();
    if (const CPtrArray* cookies = jar.GetCookies(host))
        for (int64_t i = 0; i < cookies->GetSize(); ++i)
            texts.emplace_back(static_cast<const char*>(cookies->GetAt(i)));
    jar.Unlock();
    return texts;
}

std::string Joined(const CHttpCookie& jar, const char* host) {
    char* text = jar.JoinCookies(host);
    std::string joined = text ? text : "<null>";
    Mem_Free(text);
    return joined;
}
}  // namespace

TEST(HttpCookie, ParseSeparatesCookiesFromAttributes) {
    CHttpCookie::CCookieArray* cookies =
        CHttpCookie::ParseSetCookie("a=1; b=2; Path=/; Expires=Wed, 09 Jun 2021 10:18:14 GMT; "
                                    "domain=.x.test; Secure; HttpOnly; Max-Age=60; path=/later");
    ASSERT_NE(cookies, nullptr);
    ASSERT_EQ(cookies->GetSize(), 2);
    EXPECT_STREQ(cookies->At(0)->name, "a");
    EXPECT_STREQ(cookies->At(1)->name, " b");  // leading blank kept
    EXPECT_STREQ(cookies->At(1)->value, "2");
    for (int64_t i = 0; i < 2; ++i) {
        EXPECT_STREQ(cookies->At(i)->path, "/later");  // the later one replaces
        EXPECT_STREQ(cookies->At(i)->expires, "Wed, 09 Jun 2021 10:18:14 GMT");
        EXPECT_STREQ(cookies->At(i)->domain, ".x.test");
        EXPECT_STREQ(cookies->At(i)->maxAge, "60");
        EXPECT_STREQ(cookies->At(i)->secure, "");  // present, without a value
    }
    delete cookies;
    EXPECT_EQ(CHttpCookie::ParseSetCookie(""), nullptr);
    EXPECT_EQ(CHttpCookie::ParseSetCookie(nullptr), nullptr);
    EXPECT_EQ(CHttpCookie::ParseSetCookie("Path=/; HttpOnly"), nullptr);
    // A name containing an attribute's name is taken for that attribute.
    EXPECT_EQ(CHttpCookie::ParseSetCookie("myPathId=7"), nullptr);
}

TEST(HttpCookie, StoringReplacesInPlaceRemovesEmptyAndAppendsNew) {
    CHttpCookie jar;
    jar.AddFromHeader("host.test", "a=1; b=2; Path=/; Expires=Thu, 01 Jan 2099 00:00:00 GMT");
    EXPECT_EQ(Stored(jar, "host.test"), (std::vector<std::string>{"a=1", " b=2"}));
    jar.AddFromHeader("host.test", "c=3");
    jar.AddFromHeader("host.test", "A=5");  // names match ignoring case, replaced in place
    EXPECT_EQ(Stored(jar, "host.test"), (std::vector<std::string>{"A=5", " b=2", "c=3"}));
    jar.AddFromHeader("host.test", "ab=3");
    EXPECT_EQ(Stored(jar, "host.test"), (std::vector<std::string>{"A=5", " b=2", "c=3", "ab=3"}));
    jar.AddFromHeader("host.test", "a=");
    EXPECT_EQ(Stored(jar, "host.test"), (std::vector<std::string>{" b=2", "c=3", "ab=3"}));
    jar.AddFromHeader("host.test", "");
    jar.AddFromHeader("host.test", "Path=/only");
    EXPECT_EQ(Joined(jar, "host.test"), " b=2;c=3;ab=3");
}

TEST(HttpCookie, SecureCookiesAreLeftOutOfPlainRequests) {
    CHttpCookie jar;
    jar.AddFromHeader("host.test", "open=1");
    jar.AddFromHeader("host.test", "token=s; Secure; Path=/");
    jar.AddFromHeader("host.test", "late=2");
    auto join = [&](int secureChannel) {
        char* text = jar.JoinCookies("host.test", secureChannel);
        std::string joined = text ? text : "<null>";
        Mem_Free(text);
        return joined;
    };
    EXPECT_EQ(join(1), "open=1;token=s;late=2");
    EXPECT_EQ(join(0), "open=1;late=2");
    // Replaced without Secure it may go anywhere; replaced with it, only over TLS.
    jar.AddFromHeader("host.test", "token=t");
    EXPECT_EQ(join(0), "open=1;token=t;late=2");
    jar.AddFromHeader("host.test", "open=3; secure");
    EXPECT_EQ(join(0), "token=t;late=2");
    // Removing one keeps the others' marks in step.
    jar.AddFromHeader("host.test", "open=");
    EXPECT_EQ(join(0), "token=t;late=2");
    jar.AddFromHeader("host.test", "late=; Secure");
    jar.AddFromHeader("host.test", "s2=x; Secure");
    EXPECT_EQ(join(0), "token=t");
    EXPECT_EQ(join(1), "token=t;s2=x");
}

TEST(HttpCookie, CookiesStayWithTheirExactHost) {
    CHttpCookie jar;
    jar.AddFromHeader("Example.test", "id=1; Domain=example.test");
    EXPECT_EQ(Joined(jar, "example.TEST"), "id=1");  // same host, other letter case
    EXPECT_EQ(Joined(jar, "www.example.test"), "");  // no sub-domains
    EXPECT_EQ(Joined(jar, "test"), "");
    EXPECT_EQ(Joined(jar, "other.test"), "");
    EXPECT_EQ(jar.GetCookies("other.test"), nullptr);
}

TEST(HttpCookie, JoinedTextKeepsWhatFitsInOrder) {
    CHttpCookie jar;
    std::string big(3000, 'x');
    jar.AddFromHeader("h", ("first=" + big).c_str());
    jar.AddFromHeader("h", ("second=" + big).c_str());  // does not fit after the first
    jar.AddFromHeader("h", "third=3");
    std::string joined = Joined(jar, "h");
    EXPECT_EQ(joined, "first=" + big + ";third=3");
    EXPECT_LE(joined.size(), static_cast<size_t>(kCookieTextMax));
    EXPECT_EQ(Stored(jar, "h").size(), 3u);  // the skipped one stays stored
    // Exactly at the limit: an entry that would make 4095 bytes is left out.
    CHttpCookie edge;
    edge.AddFromHeader("h", ("a=" + std::string(4092, 'y')).c_str());
    EXPECT_EQ(Joined(edge, "h").size(), 4094u);
    CHttpCookie over;
    over.AddFromHeader("h", ("a=" + std::string(4093, 'y')).c_str());
    EXPECT_EQ(Joined(over, "h"), "");
}

TEST(HttpCookie, SessionIdsReplacePerHost) {
    CHttpCookie jar;
    EXPECT_EQ(jar.GetSessionId("h"), nullptr);
    jar.SetSessionId("h", "s1");
    jar.SetSessionId("H", "s2");
    jar.SetSessionId("other", "o1");
    jar.SetNpSessionId("h", "");
    EXPECT_STREQ(jar.GetSessionId("h"), "s2");
    EXPECT_STREQ(jar.GetSessionId("other"), "o1");
    EXPECT_STREQ(jar.GetNpSessionId("h"), "");  // stored like any other value
    EXPECT_EQ(jar.GetNpSessionId("other"), nullptr);
    jar.SetSessionId(nullptr, "x");
    jar.SetSessionId("h", nullptr);
    EXPECT_STREQ(jar.GetSessionId("h"), "s2");
}

// Servers decide what goes into the jar, so it is bounded: per host and in
// all, the oldest cookies go first.
TEST(HttpCookie, AFloodOfCookiesKeepsTheJarBounded) {
    CHttpCookie jar;
    for (int i = 0; i < 5000; ++i)
        jar.AddFromHeader("flood.test", ("c" + std::to_string(i) + "=v").c_str());
    std::vector<std::string> kept = Stored(jar, "flood.test");
    ASSERT_EQ(kept.size(), static_cast<size_t>(kCookiesPerHost));
    EXPECT_EQ(kept.front(), "c" + std::to_string(5000 - kCookiesPerHost) + "=v");
    EXPECT_EQ(kept.back(), "c4999=v");

    // Many hosts: the hosts stored to longest ago lose their cookies first.
    CHttpCookie many;
    many.AddFromHeader("first.test", "keep=1");
    for (int h = 0; h < 100; ++h) {
        std::string host = "h" + std::to_string(h) + ".test";
        for (int i = 0; i < 20; ++i)
            many.AddFromHeader(host.c_str(), ("c" + std::to_string(i) + "=v").c_str());
        if (h % 10 == 0) many.AddFromHeader("first.test", "keep=2");  // touched now and then
    }
    int64_t total = 0;
    for (int h = 0; h < 100; ++h)
        total +=
            static_cast<int64_t>(Stored(many, ("h" + std::to_string(h) + ".test").c_str()).size());
    total += static_cast<int64_t>(Stored(many, "first.test").size());
    EXPECT_EQ(total, kCookiesInAll);
    EXPECT_TRUE(Stored(many, "h0.test").empty());
    EXPECT_EQ(Stored(many, "h99.test").size(), 20u);
    EXPECT_EQ(Joined(many, "first.test"), "keep=2");

    // A cookie too long ever to be sent is not stored at all.
    CHttpCookie big;
    big.AddFromHeader("h", ("a=" + std::string(kCookieTextMax, 'y')).c_str());
    EXPECT_TRUE(Stored(big, "h").empty());

    // Session ids: a bounded number of hosts, the oldest out.
    CHttpCookie sessions;
    for (int h = 0; h < 1000; ++h) sessions.SetSessionId(("s" + std::to_string(h)).c_str(), "id");
    EXPECT_EQ(sessions.GetSessionId("s0"), nullptr);
    EXPECT_STREQ(sessions.GetSessionId("s999"), "id");
    EXPECT_STREQ(sessions.GetSessionId(("s" + std::to_string(1000 - kSessionHostsMax)).c_str()),
                 "id");
}

// An answer over plain HTTP changes only what such answers may change: it
// sets no Secure cookie, and the bounds make room for it only among plain
// cookies and session ids set over plain HTTP (the new value itself goes
// when nothing else may). Over TLS the oldest go, as before.
TEST(HttpCookie, PlainAnswersMakeRoomOnlyAmongWhatTheyMayChange) {
    CHttpCookie jar;
    jar.AddFromHeader("h", "marked=1; Secure", 0);
    EXPECT_TRUE(Stored(jar, "h").empty());

    for (int i = 0; i < kCookiesPerHost; ++i)
        jar.AddFromHeader("h", ("s" + std::to_string(i) + "=v; Secure").c_str(), 1);
    jar.AddFromHeader("h", "plain=1", 0);
    std::vector<std::string> kept = Stored(jar, "h");
    ASSERT_EQ(kept.size(), static_cast<size_t>(kCookiesPerHost));
    EXPECT_EQ(kept.front(), "s0=v");
    EXPECT_EQ(kept.back(), "s" + std::to_string(kCookiesPerHost - 1) + "=v");
    jar.AddFromHeader("h", "tls=1", 1);
    kept = Stored(jar, "h");
    EXPECT_EQ(kept.front(), "s1=v");
    EXPECT_EQ(kept.back(), "tls=1");
    // With a plain cookie among them, a plain answer replaces that one.
    jar.AddFromHeader("h", "plain=2", 0);
    kept = Stored(jar, "h");
    EXPECT_EQ(kept.front(), "s1=v");
    EXPECT_EQ(kept.back(), "plain=2");
    EXPECT_EQ(std::count(kept.begin(), kept.end(), "tls=1"), 0);

    // Session ids: a list full of ids set over TLS takes no plain one.
    CHttpCookie sessions;
    for (int h = 0; h < kSessionHostsMax; ++h)
        sessions.SetSessionId(("t" + std::to_string(h)).c_str(), "tls", 1);
    sessions.SetSessionId("plain", "p", 0);
    EXPECT_EQ(sessions.GetSessionId("plain"), nullptr);
    EXPECT_STREQ(sessions.GetSessionId("t0"), "tls");
    sessions.SetSessionId("t0", "forged", 0);
    EXPECT_STREQ(sessions.GetSessionId("t0"), "tls");
    // Over TLS the oldest host goes.
    sessions.SetSessionId("new", "n", 1);
    EXPECT_EQ(sessions.GetSessionId("t0"), nullptr);
    EXPECT_STREQ(sessions.GetSessionId("new"), "n");

    // A plain id among them is the one a plain answer pushes out.
    CHttpCookie mixed;
    mixed.SetNpSessionId("old-plain", "x", 0);
    for (int h = 0; h < kSessionHostsMax - 1; ++h)
        mixed.SetNpSessionId(("t" + std::to_string(h)).c_str(), "tls", 1);
    mixed.SetNpSessionId("new-plain", "y", 0);
    EXPECT_EQ(mixed.GetNpSessionId("old-plain"), nullptr);
    EXPECT_STREQ(mixed.GetNpSessionId("new-plain"), "y");
    EXPECT_STREQ(mixed.GetNpSessionId("t0"), "tls");
    // A plain id may be replaced over plain HTTP; once TLS set it, no more.
    mixed.SetNpSessionId("new-plain", "z", 0);
    EXPECT_STREQ(mixed.GetNpSessionId("new-plain"), "z");
    mixed.SetNpSessionId("new-plain", "tls", 1);
    mixed.SetNpSessionId("new-plain", "again", 0);
    EXPECT_STREQ(mixed.GetNpSessionId("new-plain"), "tls");
}
