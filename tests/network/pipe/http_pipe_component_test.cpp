// The "HttpPipe" component's methods as scripts and the engine call them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/core/app_ledger.h"
#include "network/config/net_config.h"
#include "network/pipe/http_cmd.h"
#include "network/pipe/http_pipe.h"
#include "platform/base/mem.h"
#include "platform/component/component.h"
#include "platform/port/port_network.h"
#include "support/app_ceiling.h"
#include "support/app_room.h"
#include "support/pipe_fixture.h"

using testsupport::HttpRouteServer;

using PipeComponentTest = PipeFixture;

TEST_F(PipeComponentTest, AnswersBeforeTheNetworkIsReported) {
    std::vector<_tagVARIANT> none;
    _tagVARIANT status = Invoke(u"GetNetworkStatus", &none);
    EXPECT_EQ(status.type, kVarLong);
    EXPECT_EQ(status.llVal, 2);  // down, carrier bearer
    // Too few arguments: nothing happens and no result is written.
    std::vector<_tagVARIANT> six(6);
    for (auto& v : six) Variant_Clear(&v);
    EXPECT_EQ(Invoke(u"AppendCommand", &six).type, kVarEmpty);
    // One call while down: refused, answered twice at the next frame.
    EXPECT_EQ(Command(0, "http://127.0.0.1:1/x", "", u"", 3, nullptr), 0);
    ASSERT_TRUE(WaitForAnswers(2));
}

TEST_F(PipeComponentTest, AnEighthArgumentOfTheWrongTypeMeansNoFlags) {
    Network(1);
    // A pass budget of 0 keeps the queue from being worked, so QueuedCommands and Pump show only
    // what AppendCommand itself did.
    manager()->SetPassBudget(0);
    root.write("cache2/f.txt", "cached");
    std::vector<_tagVARIANT> args(8);
    Variant_SetLong(&args[0], 0);
    Variant_SetUtf8(&args[1], "http://127.0.0.1:1/f");
    // An empty post body, given as bytes with no data.
    Variant_SetBytes(&args[2], nullptr, 0);
    Variant_SetWStr(&args[3], u"CACHE:\\f.txt");
    Variant_SetObject(&args[4], observer);
    Variant_SetInt(&args[5], 4);
    Variant_SetObject(&args[6], nullptr);
    // The flags argument is the text "1", not a number; read as no flags, the use-local flag is
    // absent, so the cached f.txt is not consulted.
    Variant_SetUtf8(&args[7], "1");
    EXPECT_EQ(Invoke(u"AppendCommand", &args).llVal, 1);
    // Queued without looking at the file.
    EXPECT_EQ(manager()->QueuedCommands(), 1);
    EXPECT_EQ(Pump(), 0);
}

// Pages choose the local files of their requests: a body never replaces a
// file the engine reads at start or trusts, however the path is spelled.
TEST_F(PipeComponentTest, ProtectedLocalFilesAreRefused) {
    Network(1);
    manager()->SetPassBudget(0);
    // Each path is another spelling of a protected file, with a "." step, a subfolder or a ".."
    // that leaves the root; both AppendCommand and AppendResource must refuse each with 0.
    const char16_t* refused[] = {u"MODULE:\\.\\proxy.xml", u"ORBITA:\\framework.dat",
                                 u"ORBITA:\\.\\framework\\page.lua", u"MODULE:\\agentdef.xml",
                                 u"ORBITA:\\..\\outside.txt"};
    for (const char16_t* local : refused) {
        EXPECT_EQ(Command(0, "http://127.0.0.1:1/c", "", local, 4, nullptr), 0);
        EXPECT_EQ(Resource("http://127.0.0.1:1/r", local, 1, 5, nullptr), 0);
    }
    EXPECT_EQ(manager()->QueuedCommands(), 0);
    // A cache path and an empty local path are accepted.
    EXPECT_EQ(Command(0, "http://127.0.0.1:1/c", "", u"CACHE:\\c.txt", 4, nullptr), 1);
    EXPECT_EQ(Command(0, "http://127.0.0.1:1/d", "", u"", 4, nullptr), 1);
    EXPECT_EQ(Resource("http://127.0.0.1:1/r", u"CACHE:\\image\\r.png", 1, 5, nullptr), 1);
    // Three calls succeed but QueuedCommands counts 2, so the resource is not counted there.
    EXPECT_EQ(manager()->QueuedCommands(), 2);
}

TEST_F(PipeComponentTest, SettingsCookiesAndFixedAnswers) {
    std::vector<_tagVARIANT> one(1);
    std::vector<_tagVARIANT> none;
    // With no report URL set the getter gives an empty variant; once set, it returns the URL as
    // UTF-8 text.
    EXPECT_EQ(Invoke(u"GetReportErrorURL", &none).type, kVarEmpty);
    Variant_SetUtf8(&one[0], "http://127.0.0.1/report");
    EXPECT_EQ(Invoke(u"SetReportErrorURL", &one).llVal, 1);
    _tagVARIANT url = Invoke(u"GetReportErrorURL", &none);
    ASSERT_EQ(url.type, kVarUtf8);
    EXPECT_STREQ(url.szVal, "http://127.0.0.1/report");

    std::vector<_tagVARIANT> cookie(2);
    // The host is set in mixed case and found in lower case, and the Path attribute is not part of
    // what GetCookies returns.
    Variant_SetUtf8(&cookie[0], "Example.Test");
    Variant_SetUtf8(&cookie[1], "a=1; b=2; Path=/");
    Invoke(u"SetCookies", &cookie);
    std::vector<_tagVARIANT> get(2);
    Variant_SetUtf8(&get[0], "example.test");
    Variant_Clear(&get[1]);
    // GetCookies writes its answer into the second argument as an owned string the caller frees
    // with Mem_Free; the call's own result stays empty.
    EXPECT_EQ(Invoke(u"GetCookies", &get).type, kVarEmpty);
    ASSERT_EQ(get[1].type, kVarUtf8Owned);
    EXPECT_STREQ(get[1].szVal, "a=1; b=2");
    Mem_Free(get[1].szVal);
    // A host with no cookies still gets an owned empty string, which must be freed too.
    Variant_SetUtf8(&get[0], "other.test");
    Invoke(u"GetCookies", &get);
    ASSERT_EQ(get[1].type, kVarUtf8Owned);
    EXPECT_STREQ(get[1].szVal, "");
    Mem_Free(get[1].szVal);

    std::vector<_tagVARIANT> total(4);
    // Every slot starts at 9, so the two outputs are seen to be written.
    for (auto& v : total) Variant_SetInt(&v, 9);
    EXPECT_EQ(Invoke(u"GetNetTotal", &total).llVal, 1);
    EXPECT_EQ(total[2].intVal, 0);
    EXPECT_EQ(total[3].intVal, 1);  // carrier bearer

    Variant_SetUtf8(&one[0], "proxy.example:3128");
    EXPECT_EQ(Invoke(u"SetProxy", &one).llVal, 1);
    EXPECT_STREQ(manager()->m_config->m_proxy, "proxy.example:3128");

    // Each of these methods answers 1 whatever its argument.
    for (const char16_t* fixed : {u"SetPackingUrl", u"NetworkStart", u"StartServer", u"FindServer"}) {
        EXPECT_EQ(Invoke(fixed, &one).llVal, 1);
    }
    EXPECT_EQ(Invoke(u"NetworkStop", &none).llVal, 1);
}

TEST_F(PipeComponentTest, PortalMethodsWithoutAPageFetch) {
    std::vector<_tagVARIANT> none;
    std::vector<_tagVARIANT> one(1);
    Variant_SetUtf8(&one[0], "");
    // Without an argument the call answers 0; with one it answers 2 both with no probe address and
    // with addresses set but no page fetched, and the addresses are emptied again afterwards.
    EXPECT_EQ(Invoke(u"WLanIsPortalEx", &none).llVal, 0);
    Wlan_SetUrl("", "");
    EXPECT_EQ(Invoke(u"WLanIsPortalEx", &one).llVal, 2);  // no probe address
    Wlan_SetUrl("http://127.0.0.1/login", "http://127.0.0.1/probe");
    EXPECT_EQ(Invoke(u"WLanIsPortalEx", &one).llVal, 2);  // no page
    Wlan_SetUrl("", "");

    std::vector<_tagVARIANT> query(2);
    Variant_SetUtf8(&query[0], "13800000000");
    Variant_Clear(&query[1]);
    // QueryAutoPassword answers 0 and writes an empty text into its second argument; with a single
    // argument it still answers 0.
    EXPECT_EQ(Invoke(u"QueryAutoPassword", &query).llVal, 0);
    ASSERT_EQ(query[1].type, kVarUtf8);
    EXPECT_STREQ(query[1].szVal, "");  // the unchanged auto-password text
    EXPECT_EQ(Invoke(u"QueryAutoPassword", &one).llVal, 0);

    std::vector<_tagVARIANT> account(3);
    Variant_SetUtf8(&account[0], "user");
    Variant_SetUtf8(&account[1], "secret");
    Variant_SetLong(&account[2], 1);
    EXPECT_EQ(Invoke(u"SetCMCCAccount", &account).llVal, 1);
    EXPECT_STREQ(manager()->m_account->m_user, "user");

    std::vector<_tagVARIANT> login(1);
    Variant_Clear(&login[0]);
    // The login result is written as a wide string even though the call answers 0.
    EXPECT_EQ(Invoke(u"GetCMCCLoginResult", &login).llVal, 0);
    EXPECT_EQ(login[0].type, kVarWStr);
}

// The account set with its application a given number of bytes short of
// where the engine's charges are refused, for every such number up to what
// its two texts take: the call answers 1 with the new account whole, or 0
// with the old one whole; never the new user with the old password.
TEST_F(PipeComponentTest, AnAccountIsSetWholeOrNotAtAll) {
    // Builds the three arguments of SetCMCCAccount and returns the call's result.
    const auto set = [this](const char* user, const char* password, int64_t flag) {
        std::vector<_tagVARIANT> account(3);
        Variant_SetUtf8(&account[0], user);
        Variant_SetUtf8(&account[1], password);
        Variant_SetLong(&account[2], flag);
        return Invoke(u"SetCMCCAccount", &account);
    };
    // The engine's default charge, as it runs pages, for this test only.
    testsupport::AppCeiling charged("account-ceiling", uint64_t{8} << 20, /*everyAllocation=*/true);
    const int32_t app = charged.app();
    // The two new texts take 200 bytes before any terminator, so rooms from 0 to 512 bytes in
    // steps of 8, 65 tries, should yield both refusals and successes.
    const std::string user(100, 'u'), password(100, 'p');
    int kept = 0, refused = 0;
    for (uint64_t room = 0; room <= 512; room += 8) {
        SCOPED_TRACE(room);
        // The old account is set outside the ledger scope, so each try starts from the same
        // account.
        ASSERT_EQ(set("old user", "old secret", 1).llVal, 1);
        _tagVARIANT answer;
        {
            // Only the new set is charged to the application and limited to room bytes; both
            // scopes end before the account is checked.
            AppLedgerScope acting(app);
            testsupport::AppRoom at(app, room);
            answer = set(user.c_str(), password.c_str(), 2);
        }
        const CmccAccount* account = manager()->m_account;
        ASSERT_EQ(answer.type, kVarLong);
        if (answer.llVal == 1) {
            ++kept;
            EXPECT_EQ(account->m_user, user);
            EXPECT_EQ(account->m_password, password);
            EXPECT_EQ(account->m_flag, 2);
        } else {
            ++refused;
            EXPECT_EQ(answer.llVal, 0);
            EXPECT_STREQ(account->m_user, "old user");
            EXPECT_STREQ(account->m_password, "old secret");
            EXPECT_EQ(account->m_flag, 1);
        }
    }
    // Both outcomes must occur in the sweep, or the limit was never crossed.
    EXPECT_GT(kept, 0);
    EXPECT_GT(refused, 0);
}

TEST_F(PipeComponentTest, DeclaresItsParameterTypes) {
    struct Case {
        const char16_t* method;
        std::vector<int> types;
        std::vector<int> inputs;
    } cases[] = {
        {u"AppendCommand", {1, 7, 4, 5, 6, 2, 6, 2, 1, 2, 7}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {u"AppendResource", {7, 5, 1, 6, 2, 6, 1, 2}, {1, 1, 1, 1, 1, 1, 1, 1}},
        {u"QueryAutoPassword", {7, 7}, {1, 0}},
        {u"GetNetTotal", {2, 2, 2, 2}, {1, 1, 0, 0}},
        {u"GetCookies", {7, 11}, {1, 0}},
        {u"OnCompleteCmd", {2, 2}, {1, 1}},
        {u"NetworkStop", {}, {}},
    };
    for (const Case& c : cases) {
        int64_t id = -1;
        ASSERT_EQ(Component_GetIDsOfNames(pipe, c.method, 1, &id), 1);
        _tagDISPPARAMS* types = nullptr;
        _tagDISPPARAMS* directions = nullptr;
        _tagVARIANT result;
        // Component_GetParamTypes hands back two lists of the same count: the types, and the
        // directions held in llVal.
        ASSERT_EQ(Component_GetParamTypes(pipe, id, &types, &directions, &result), 1);
        ASSERT_EQ(types->count, static_cast<int64_t>(c.types.size()));
        for (size_t i = 0; i < c.types.size(); ++i) {
            EXPECT_EQ(types->values[i].type, c.types[i]);
            EXPECT_EQ(directions->values[i].llVal, c.inputs[i]);
        }
    }
}

TEST_F(PipeComponentTest, TheCarrierNetworkGoesThroughTheConfiguredProxy) {
    // The proxy is the local server; the address names a host that is never
    // resolved.
    std::string proxy = "http://127.0.0.1:" + std::to_string(server.port());
    ASSERT_EQ(manager()->m_config->SetProxyAddress(proxy.c_str()), 1);
    // The route is keyed by the absolute URL because a request through an HTTP proxy names the
    // full address as its target.
    server.Serve("http://remote.invalid/data", "via proxy");
    Network(0x10001);
    std::vector<_tagVARIANT> none;
    // In this network state the status reads 0, and the command below goes through the proxy.
    EXPECT_EQ(Invoke(u"GetNetworkStatus", &none).llVal, 0);
    ASSERT_EQ(Command(0, "http://remote.invalid/data", "", u"CACHE:\\p.txt", 11, nullptr, 0), 1);
    ASSERT_TRUE(WaitForAnswers(1));
    // The answer is the command's own message, 11, with nothing added.
    EXPECT_EQ(answers()[0].message, 11);
    auto r = server.Requests().at(0);
    EXPECT_EQ(r.target, "http://remote.invalid/data");
    // The proxied request carries no bearer-type header and a form content type.
    EXPECT_FALSE(r.HasHeader("x-up-bear-type"));
    EXPECT_EQ(r.Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_FALSE(r.HasHeader("X_UP_CLIENT_CHANNEL_ID"));  // no channel file
}
