/*
 * Tests the portal session with its page fetch replaced by FakeFetch, which records every
 * requested address (with " POST " and the body when one is posted) in g_fetched and answers from
 * g_pages, or with null for an unknown address. PortalTest clears both before each test and
 * afterwards unhooks the fetch and frees the CPortalSession singleton, so every test starts from a
 * new session. The cases cover login-page detection, following a redirect form and NextURL chains,
 * the auto-password reply format, and logout sending its stored parameters once.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "network/config/wlan_portal.h"
#include "platform/text/str.h"

namespace {
std::map<std::string, std::string> g_pages;
std::vector<std::string> g_fetched;

// Each answer is a new Str_Dup copy of the page text, so repeated fetches of one address never
// share a buffer.
char* FakeFetch(const char* address, const char* post) {
    g_fetched.push_back(std::string(address) + (post ? std::string(" POST ") + post : ""));
    auto it = g_pages.find(address);
    return it == g_pages.end() ? nullptr : Str_Dup(it->second.c_str());
}

class PortalTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_pages.clear();
        g_fetched.clear();
        Portal_SetPageFetch(FakeFetch);
    }
    // The fetch is unhooked before the singleton is freed, so no later test sees this test's
    // pages.
    void TearDown() override {
        Portal_SetPageFetch(nullptr);
        CPortalSession::Free();
    }
};
}  // namespace

// Runs without the fixture, so no fetch is installed and it frees the singleton itself at the end.
TEST(PortalPlatform, WithoutAPageFetchEveryCheckFindsNoPage) {
    CPortalSession* session = CPortalSession::GetInstance();
    EXPECT_EQ(session->Check(nullptr, nullptr), kPortalNoPage);
    EXPECT_EQ(session->Check(nullptr, "http://probe.example/"), kPortalNoPage);
    char password[kAutoPasswordBytes] = "unchanged";
    EXPECT_EQ(Portal_QueryAutoPassword("user", password), 0);
    EXPECT_STREQ(password, "unchanged");
    CPortalSession::Free();
}

TEST_F(PortalTest, RecognisesLoginRedirectAndOrdinaryPages) {
    g_pages["http://probe/"] = "<html>plain</html>";
    EXPECT_EQ(CPortalSession::GetInstance()->Check(nullptr, "http://probe/"), kPortalNone);

    g_pages["http://probe/"] = "<!--CMCCCS|LOGIN_REQ--><FORM name=\"LoginForm\">";
    EXPECT_EQ(CPortalSession::GetInstance()->Check(nullptr, "http://probe/"), kPortalLogin);
    // The marker without a login form after it is no login page.
    g_pages["http://probe/"] = "<form name=loginform></form> cmcccs|login_req <form id=x>";
    EXPECT_FALSE(CPortalSession::IsLoginPage(g_pages["http://probe/"].c_str()));
}

// The login address is the form's action with portalurl set to that action plus the form's
// wlanuserip and SSID fields (the latter as lowercase ssid); the field "other" and the input after
// the closing tag are left out.
TEST_F(PortalTest, FollowsTheRedirectFormWithItsFields) {
    g_pages["http://probe/"] =
        "<form name=\"myform\" action=\"http://portal/login\" method=post>"
        "<input name=\"wlanuserip\" value=\"1.2.3.4\"><input name=\"SSID\" value=\"CMCC\">"
        "<input name=\"other\" value=\"no\"></form><input name=\"wlanacip\" value=\"late\">";
    std::string login = "http://portal/login?portalurl=http://portal/login&wlanuserip=1.2.3.4&ssid=CMCC";
    g_pages[login] = "<!--cmcccs|login_req--><form name='loginform'>";
    EXPECT_EQ(CPortalSession::GetInstance()->Check(nullptr, "http://probe/"), kPortalLogin);
    ASSERT_EQ(g_fetched.size(), 2u);
    EXPECT_EQ(g_fetched[1], login);
}

// The loop page names itself as NextURL; it ends as no page, and the fetch count stays within the
// hop limit.
TEST_F(PortalTest, FollowsNextUrlAndStopsSelfReferences) {
    g_pages["http://probe/"] = "<WISPAccessGatewayParam><NextURL>http://next/</NextURL>";
    g_pages["http://next/"] = "ordinary";
    EXPECT_EQ(CPortalSession::GetInstance()->Check(nullptr, "http://probe/"), kPortalNone);
    g_pages["http://loop/"] = "<NextURL>http://loop/</NextURL>";
    EXPECT_EQ(CPortalSession::GetInstance()->Check(nullptr, "http://loop/"), kPortalNoPage);
    EXPECT_LE(g_fetched.size(), 2u + kPortalMaxHops);
}

// The user name is percent-encoded after the service and path, so "a b" becomes "a%20b"; a reply
// of the form rtn_code@password sets both, any other reply leaves the password and gives 0.
TEST_F(PortalTest, AutoPasswordReplies) {
    struct Case {
        const char* reply;  // null: no page
        int64_t code;
        const char* password;
    } cases[] = {
        {"rtn_0@s3cret", 0, "s3cret"},
        {"RTN_12@pw", 12, "pw"},
        {"x@rtn_0", 0, "old"},  // "@" before "rtn_"
        {"rtn_@pw", 0, "old"},  // nothing between
        {nullptr, 0, "old"},
    };
    for (const Case& c : cases) {
        g_pages.clear();
        g_fetched.clear();
        std::string address = std::string(kAutoPasswordService) + kAutoPasswordPath + "a%20b";
        if (c.reply) g_pages[address] = c.reply;
        char password[kAutoPasswordBytes] = "old";
        EXPECT_EQ(Portal_QueryAutoPassword("a b", password), c.code) << (c.reply ? c.reply : "null");
        EXPECT_STREQ(password, c.password);
        ASSERT_EQ(g_fetched.size(), 1u);
        EXPECT_EQ(g_fetched[0], address);
    }
    char password[kAutoPasswordBytes] = "old";
    EXPECT_EQ(Portal_QueryAutoPassword(std::string(300, 'u').c_str(), password), 0);
    EXPECT_STREQ(password, "old");
}

// The first address already holds a query, so its parameters are joined with '&'; the second is
// posted, and once sent nothing stays pending, so the third call fetches nothing.
TEST_F(PortalTest, LogoutSendsPendingParametersOnce) {
    CPortalSession* session = CPortalSession::GetInstance();
    session->m_logoutAddress = Str_Dup("http://portal/logout?a=1");
    session->m_logoutParams = Str_Dup("b=2");
    session->Logout(1);
    session->m_logoutAddress = Str_Dup("http://portal/logout");
    session->m_logoutParams = Str_Dup("c=3");
    session->m_logoutAsPost = 1;
    session->Logout(1);
    session->Logout(1);  // nothing pending any more
    ASSERT_EQ(g_fetched.size(), 2u);
    EXPECT_EQ(g_fetched[0], "http://portal/logout?a=1&b=2");
    EXPECT_EQ(g_fetched[1], "http://portal/logout POST c=3");
}
