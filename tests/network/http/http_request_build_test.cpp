#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/core/app_ledger.h"
#include "network/http/http_client.h"
#include "network/http/http_header_profile.h"
#include "network/pipe/base_cmd.h"
#include "support/fake_clock.h"
#include "support/vfs_root.h"

namespace {
std::string Bytes(const CByteBuffer& b) {
    return std::string(reinterpret_cast<const char*>(b.GetData()), static_cast<size_t>(b.GetLength()));
}

// The global headers as the network manager writes them for a WLAN bearer.
void SetBearerHeaders(CHttpClient* client) {
    client->SetUserAgentAndProxy("Agent/1 320x480", nullptr, 0);
    client->SetGlobalHeader("x-up-bear-type", "WLAN");
    client->SetGlobalHeader("Content-Type", "application/x-www-form-urlencoded");
    client->SetGlobalHeader("X_UP_CLIENT_CHANNEL_ID", "ABC");
}

// An upload owner that records what the client tells it.
struct UploadOwner : CBaseCmd {
    const char* form = nullptr;
    const char* file = nullptr;
    int64_t total = -1;
    int64_t sent = 0;
    std::vector<int> notices;
    const char* GetFormFields() const override { return form; }
    const char* GetFileField() const override { return file; }
    void SetTransferTotal(int64_t bytes) override { total = bytes; }
    void AddBytesSent(int64_t bytes, int notify) override {
        sent += bytes;
        notices.push_back(notify);
    }
};
}  // namespace

TEST(HttpRequestBuild, HeadCarriesHeadersInSlotOrderThenTheBody) {
    testsupport::FakeClock clock;
    CHttpClient client;
    SetBearerHeaders(&client);
    CHttpVessel* v = client.AcquireVessel("http://example.test:8080/a?b=1", 15000);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->m_timeOut, 15000);
    EXPECT_EQ(v->m_state, kVesselFree);  // not ready before a body setter
    // What the network manager adds for a command.
    v->SetHeader("KTAccept-Encoding", "gzip,deflate");
    v->AddJsonHeaders(R"({"X-Extra":"1","Content-Type":"text/plain"})");
    v->SetPostBody("k=v", 3);

    CByteBuffer out(1024);
    EXPECT_EQ(CHttpClient::BuildRequest(v, &out), 1);
    EXPECT_EQ(Bytes(out),
              "POST /a?b=1 HTTP/1.1\r\n"
              "Host: example.test:8080\r\n"
              "User-Agent: Agent/1 320x480\r\n"
              "x-up-bear-type: WLAN\r\n"
              "Content-Type: text/plain\r\n"  // the request's own replaces the global one in place
              "X_UP_CLIENT_CHANNEL_ID: ABC\r\n"
              "KTAccept-Encoding: gzip,deflate\r\n"
              "X-Extra: 1\r\n"
              "Content-Length: 3\r\n"
              "\r\n"
              "k=v");
    EXPECT_EQ(v->m_state, kVesselAwaitingResponse);
    // Once the request is built there is nothing more to add.
    EXPECT_EQ(CHttpClient::BuildRequest(v, &out), 3);

    v->m_target[0] = 0;
    v->m_state = kVesselSendingHead;
    EXPECT_EQ(CHttpClient::BuildRequest(v, &out), -1);
}

// A line break anywhere in the head would let the rest pass for more
// headers or a second request: such a request is refused, never sent.
TEST(HttpRequestBuild, LineBreaksInTheHeadRefuseTheRequest) {
    struct Case {
        const char* what;
        const char* address;
        const char* name;
        const char* value;
    } cases[] = {
        {"address", "http://h.test/a\r\nX-Evil: 1", "X-Ok", "1"},
        {"address, line feed only", "http://h.test/a\nGET /b HTTP/1.1", "X-Ok", "1"},
        {"header name", "http://h.test/a", "X-A\r\nX-Evil", "1"},
        {"header value", "http://h.test/a", "X-A", "1\r\n\r\nGET /b HTTP/1.1"},
        {"header value, carriage return only", "http://h.test/a", "X-A", "1\rX-Evil: 2"},
    };
    for (const Case& c : cases) {
        CHttpClient client;
        CHttpVessel* v = client.AcquireVessel(c.address, 15000);
        ASSERT_NE(v, nullptr) << c.what;
        v->SetHeader(c.name, c.value);
        v->SetGetBody(nullptr, 0);
        CByteBuffer out(1024);
        EXPECT_EQ(CHttpClient::BuildRequest(v, &out), -1) << c.what;
        EXPECT_EQ(Bytes(out).find("Evil"), std::string::npos) << c.what;
    }
    // Global headers are held to the same rule.
    CHttpClient client;
    client.SetGlobalHeader("X-Global", "a\nb");
    CHttpVessel* v = client.AcquireVessel("http://h.test/", 15000);
    ASSERT_NE(v, nullptr);
    v->SetGetBody(nullptr, 0);
    CByteBuffer out(1024);
    EXPECT_EQ(CHttpClient::BuildRequest(v, &out), -1);
}

TEST(HttpRequestBuild, HttpsSaysHttp11AndThroughAProxyNamesOnlyItsPath) {
    CHttpClient client;
    CHttpVessel* direct = client.AcquireVessel("HTTPS://host/a", 15000);
    ASSERT_NE(direct, nullptr);
    EXPECT_EQ(direct->m_port, 443);
    direct->SetGetBody(nullptr, 0);
    CByteBuffer out(1024);
    ASSERT_EQ(CHttpClient::BuildRequest(direct, &out), 1);
    EXPECT_EQ(direct->m_secure, 1);
    EXPECT_EQ(Bytes(out), "GET /a HTTP/1.1\r\nHost: host\r\n\r\n");

    client.SetUserAgentAndProxy("A", "http://proxy.test:3128", 80);
    EXPECT_STREQ(client.GetProxyHost(), "proxy.test");
    EXPECT_EQ(client.GetProxyPort(), 3128);
    CHttpVessel* proxied = client.AcquireVessel("HTTPS://host/a", 15000);
    ASSERT_NE(proxied, nullptr);
    proxied->SetGetBody(nullptr, 0);
    ASSERT_EQ(CHttpClient::BuildRequest(proxied, &out), 1);
    // The request goes to the origin inside the proxy's CONNECT tunnel.
    EXPECT_EQ(Bytes(out), "GET /a HTTP/1.1\r\nHost: host\r\nUser-Agent: A\r\n\r\n");

    client.SetUserAgentAndProxy("A", "gateway", 8000);
    EXPECT_STREQ(client.GetProxyHost(), "gateway");
    EXPECT_EQ(client.GetProxyPort(), 8000);
    client.SetUserAgentAndProxy("A", "", 80);
    EXPECT_EQ(client.GetProxyHost(), nullptr);
}

// Six records; a server that holds some takes another only while more than
// kHttpKeptFree are free (four for a server alone), one that holds none
// takes any that is free (scheme, host and port make the server: the same
// host on another port or scheme is another one).
TEST(HttpRequestBuild, SixVesselsThenNoneAndRefusedAddressesTakeNone) {
    testsupport::FakeClock clock;
    CHttpClient client;
    EXPECT_EQ(client.AcquireVessel("ftp://host/a", 15000), nullptr);
    std::vector<CHttpVessel*> taken;
    for (int i = 0; i < kHttpAloneRecords; ++i) {
        CHttpVessel* v = client.AcquireVessel("http://h/", 15000);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v, client.GetVessel(i));  // equal stamps: the lowest number
        v->SetGetBody(nullptr, 0);
        taken.push_back(v);
    }
    EXPECT_EQ(client.AcquireVessel("http://h/", 15000), nullptr);
    EXPECT_EQ(client.AcquireVessel("HTTP://H:80/other", 15000), nullptr);
    // The two left are free to any other server.
    CHttpVessel* g = nullptr;
    for (const char* elsewhere : {"http://h:8080/", "https://h/", "http://g/"}) {
        g = client.AcquireVessel(elsewhere, 15000);
        EXPECT_TRUE(g == client.GetVessel(kHttpAloneRecords) ||
                    g == client.GetVessel(kHttpAloneRecords + 1))
            << elsewhere;
    }
    ASSERT_NE(g, nullptr);
    g->SetGetBody(nullptr, 0);
    // g holds one and one is free: only a server that holds none gets it.
    EXPECT_EQ(client.AcquireVessel("http://g/", 15000), nullptr);
    CHttpVessel* f = client.AcquireVessel("http://f/", 15000);
    ASSERT_NE(f, nullptr);
    EXPECT_NE(f, g);
    f->SetGetBody(nullptr, 0);
    EXPECT_EQ(client.AcquireVessel("http://e/", 15000), nullptr);
    taken[3]->Reset();
    EXPECT_EQ(client.AcquireVessel("http://h/", 15000), nullptr);
    EXPECT_EQ(client.AcquireVessel("http://e/", 15000), taken[3]);
}

TEST(HttpRequestBuild, RearmedVesselGetsHostAndGlobalHeadersOnly) {
    CHttpClient client;
    client.SetGlobalHeader("User-Agent", "U");
    struct Case {
        const char* address;
        const char* host;
    } cases[] = {{"http://h/x", "h"}, {"https://h/x", "h:443"}, {"http://h:81/x", "h:81"}};
    for (const Case& c : cases) {
        CHttpVessel* v = client.AcquireVessel(c.address, 15000);
        ASSERT_NE(v, nullptr);
        v->SetHeader("X-Owner", "1");
        v->m_status = 302;
        client.RearmVessel(v);
        EXPECT_EQ(v->m_state, kVesselReady);
        EXPECT_STREQ(v->GetHeaderSlot(0).name, "Host");
        EXPECT_STREQ(v->GetHeader("Host"), c.host) << c.address;
        EXPECT_STREQ(v->GetHeader("User-Agent"), "U");
        EXPECT_EQ(v->GetHeader("X-Owner"), nullptr);
        v->Reset();
    }
}

// An application's global headers go with its own requests only, after
// the engine's, and are charged to it; what one application may put there is
// bounded, a header past the bound refused whole.
TEST(HttpRequestBuild, AnApplicationsGlobalHeadersAreItsOwn) {
    AppLedger_SetCurrent("headers-a");
    const int32_t a = AppLedger_Current();
    AppLedger_SetCurrent("headers-b");
    const int32_t b = AppLedger_Current();
    AppLedger_SetCurrent(nullptr);
    {
        CHttpClient client;
        client.SetGlobalHeader("User-Agent", "engine");
        ASSERT_EQ(client.SetAppGlobalHeader(a, "X-Secret", "a's"), 1);
        ASSERT_EQ(client.SetAppGlobalHeader(a, "user-agent", "a's agent"), 1);
        EXPECT_GT(AppLedger_Bytes(a), 0u);
        EXPECT_EQ(AppLedger_Bytes(b), 0u);
        for (int32_t app : {a, b, int32_t{-1}}) {
            CHttpVessel* v = client.AcquireVessel("http://h/", 1, app);
            ASSERT_NE(v, nullptr);
            EXPECT_STREQ(v->GetHeader("X-Secret"), app == a ? "a's" : nullptr);
            EXPECT_STREQ(v->GetHeader("User-Agent"), app == a ? "a's agent" : "engine");
            // An attempt made again keeps to the same application's.
            client.RearmVessel(v);
            EXPECT_STREQ(v->GetHeader("X-Secret"), app == a ? "a's" : nullptr);
            v->Reset();
        }
        // 16 KB of names and values at most, a header past it refused whole.
        const std::string eight(8000, 'v');
        EXPECT_EQ(client.SetAppGlobalHeader(b, "X-1", eight.c_str()), 1);
        EXPECT_EQ(client.SetAppGlobalHeader(b, "X-2", eight.c_str()), 1);
        EXPECT_EQ(client.SetAppGlobalHeader(b, "X-3", eight.c_str()), 0);
        EXPECT_EQ(client.SetAppGlobalHeader(b, "X-2", (eight + eight).c_str()), 0);
        CHttpVessel* v = client.AcquireVessel("http://h/", 1, b);
        EXPECT_EQ(v->GetHeader("X-3"), nullptr);
        EXPECT_EQ(std::string(v->GetHeader("X-2")), eight);
        v->Reset();
        client.RemoveAppGlobalHeader(b, "X-1");
        EXPECT_EQ(client.SetAppGlobalHeader(b, "X-3", eight.c_str()), 1);
        // A table of its own for each: twenty names each.
        for (int i = 0; i < kGlobalHeaderSlots - 2; ++i)
            EXPECT_EQ(client.SetAppGlobalHeader(a, ("A" + std::to_string(i)).c_str(), "v"), 1);
        EXPECT_EQ(client.SetAppGlobalHeader(a, "A-past", "v"), 0);
        EXPECT_EQ(client.SetAppGlobalHeader(b, "B", "v"), 1);
    }
    // The client's tables went with it, and their charges.
    EXPECT_EQ(AppLedger_Bytes(a), 0u);
    EXPECT_EQ(AppLedger_Bytes(b), 0u);
}

TEST(HttpRequestBuild, GlobalHeaderTableHoldsTwentyNames) {
    CHttpClient client;
    EXPECT_EQ(client.SetGlobalHeader("", "v"), 0);
    EXPECT_EQ(client.SetGlobalHeader("N", ""), 0);
    EXPECT_EQ(client.SetGlobalHeader(nullptr, "v"), 0);
    for (int i = 0; i < kGlobalHeaderSlots; ++i)
        ASSERT_EQ(client.SetGlobalHeader(("G" + std::to_string(i)).c_str(), "v"), 1);
    EXPECT_EQ(client.SetGlobalHeader("G20", "v"), 0);
    EXPECT_EQ(client.SetGlobalHeader("g3", "new"), 1);  // a known name is replaced
    client.RemoveGlobalHeader("G1");
    EXPECT_EQ(client.SetGlobalHeader("G20", "v"), 1);  // takes the hole
    CHttpVessel* v = client.AcquireVessel("http://h/", 1);
    ASSERT_NE(v, nullptr);
    // Host plus 19 of the 20 globals fill the vessel's table.
    EXPECT_STREQ(v->GetHeaderSlot(2).name, "G20");
    EXPECT_STREQ(v->GetHeader("G3"), "new");
    client.ClearGlobalHeaders();
    v->Reset();
    v = client.AcquireVessel("http://h/", 1);
    EXPECT_EQ(v->GetHeaderSlot(1).name, nullptr);
}

TEST(HttpRequestBuild, MultipartStreamsTheFileBetweenPrefixAndSuffix) {
    testsupport::FakeClock clock;
    testsupport::VfsRoot root;
    std::string file;
    for (int i = 0; i < 100000; ++i) file.push_back(static_cast<char>('a' + i % 26));
    root.write("photo.jpg", file);

    CHttpClient client;
    CHttpVessel* v = client.AcquireVessel("http://up.test/upload", 20000);
    ASSERT_NE(v, nullptr);
    UploadOwner owner;
    owner.m_kind = kCmdMultipartUpload;
    owner.form = "a:1;b:two;flag";
    owner.file = "file:photo.jpg@image/jpeg";
    v->SetOwner(&owner);
    ASSERT_EQ(CHttpClient::BuildMultipart(v, u"ORBITA:\\photo.jpg"), 100000);
    EXPECT_EQ(owner.total, 100000);
    EXPECT_EQ(v->m_state, kVesselReady);
    EXPECT_STREQ(v->GetHeader("Content-Type"),
                 "multipart/form-data; boundary=---------------------------7dd3963511552");

    const std::string delimiter = "-----------------------------7dd3963511552\r\n";
    const std::string prefix =
        delimiter + "Content-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n" + delimiter +
        "Content-Disposition: form-data; name=\"b\"\r\n\r\ntwo\r\n" + delimiter +
        "Content-Disposition: form-data; name=\"flag\"\r\n\r\n\r\n" + delimiter +
        "Content-Disposition: form-data; name=\"file\"; filename=\"photo.jpg\"\r\n"
        "Content-Type: image/jpeg\r\n\r\n";
    const std::string suffix = "\r\n-----------------------------7dd3963511552--\r\n";
    EXPECT_EQ(v->GetHeader("Content-Length"),
              std::to_string(prefix.size() + file.size() + suffix.size()));

    // The client sends each piece before it builds the next one.
    std::string wire;
    std::vector<int> results;
    CByteBuffer out(1024);
    for (int guard = 0; guard < 10; ++guard) {
        out.Reset();
        int r = CHttpClient::BuildRequest(v, &out);
        results.push_back(r);
        wire += Bytes(out);
        if (r != 4) break;
    }
    EXPECT_EQ(results, (std::vector<int>{4, 4, 4, 1}));
    size_t bodyStart = wire.find("\r\n\r\n") + 4;
    EXPECT_EQ(wire.substr(0, wire.find("\r\n")), "POST /upload HTTP/1.1");
    EXPECT_TRUE(wire.substr(bodyStart) == prefix + file + suffix);
    EXPECT_EQ(owner.sent, 100000);
    // The clock stood still: one progress notice only.
    EXPECT_EQ(owner.notices, (std::vector<int>{1, 0, 0}));
    EXPECT_EQ(v->m_bodyFile, nullptr);
}

TEST(HttpRequestBuild, MultipartRefusesMissingEmptyAndOverlongForms) {
    testsupport::VfsRoot root;
    root.write("empty.bin", "");
    root.write("one.bin", "x");
    CHttpClient client;
    CHttpVessel* v = client.AcquireVessel("http://up.test/", 20000);
    ASSERT_NE(v, nullptr);
    UploadOwner owner;
    v->SetOwner(&owner);
    EXPECT_EQ(CHttpClient::BuildMultipart(v, u"ORBITA:\\missing.bin"), -1);
    EXPECT_EQ(CHttpClient::BuildMultipart(v, u"ORBITA:\\empty.bin"), 0);
    EXPECT_EQ(v->m_state, kVesselFree);
    std::string form = "field:" + std::string(5000, 'v');
    owner.form = form.c_str();
    EXPECT_EQ(CHttpClient::BuildMultipart(v, u"ORBITA:\\one.bin"), -1);
    EXPECT_EQ(v->m_bodyFile, nullptr);
    EXPECT_EQ(v->m_state, kVesselFree);
    // Without "@" the whole file field is the content type.
    owner.form = nullptr;
    owner.file = "upfile:name";
    ASSERT_EQ(CHttpClient::BuildMultipart(v, u"ORBITA:\\one.bin"), 1);
    EXPECT_NE(std::string(v->m_multipartPrefix).find("name=\"upfile\"; filename=\"name\"\r\n"
                                                     "Content-Type: upfile:name\r\n\r\n"),
              std::string::npos);
}

TEST(HttpHeaderProfile, PreparesVesselsWithItsOwnHeadersAndProxy) {
    CHttpHeaderProfile profile;
    CHttpVessel v;
    EXPECT_EQ(profile.PrepareVessel(&v, "ftp://h/"), 0);
    profile.SetUserAgentAndProxy("Seg/1", "http://gate.test:8080", 80);
    EXPECT_EQ(profile.SetHeader("x-up-bear-type", "WLAN"), 1);
    EXPECT_EQ(profile.SetHeader("Drop", "me"), 1);
    profile.RemoveHeader("drop");
    ASSERT_EQ(profile.PrepareVessel(&v, "https://files.test/a.bin"), 1);
    EXPECT_STREQ(profile.GetProxyHost(), "gate.test");
    EXPECT_EQ(profile.GetProxyPort(), 8080);
    // Secure through the proxy: the tunnel reaches the origin, which gets
    // the path.
    EXPECT_STREQ(v.m_target, "/a.bin");
    EXPECT_EQ(v.m_oldProtocol, 0);
    v.SetGetBody(nullptr, 0);
    CByteBuffer out(1024);
    ASSERT_EQ(CHttpClient::BuildRequest(&v, &out), 1);
    EXPECT_EQ(Bytes(out), "GET /a.bin HTTP/1.1\r\nHost: files.test\r\n"
                          "User-Agent: Seg/1\r\nx-up-bear-type: WLAN\r\n\r\n");
    for (int i = 0; i < kGlobalHeaderSlots; ++i) profile.SetHeader(("P" + std::to_string(i)).c_str(), "v");
    EXPECT_EQ(profile.SetHeader("Full", "v"), 0);
    profile.Clear();
    profile.SetUserAgentAndProxy("Seg/1", nullptr, 0);
    CHttpVessel direct;
    ASSERT_EQ(profile.PrepareVessel(&direct, "https://files.test/a.bin"), 1);
    EXPECT_STREQ(direct.m_target, "/a.bin");
    EXPECT_EQ(direct.m_oldProtocol, 0);
    EXPECT_EQ(direct.m_secure, 1);
}
