/*
 * Tests CHttpVessel, the per-request record the HTTP client fills before sending. ParseUrl splits
 * an address into host, port, request target and Host header, and clears them again when it
 * refuses one. A fixed set of header slots matches names case-insensitively and can also be filled
 * from a JSON object. The body setters pick the method and mark the vessel ready, and a copied
 * body is charged to the owner's application ledger. Reset undoes all of it.
 */
#include "network/http/http_vessel.h"

#include <gtest/gtest.h>

#include <string>

#include "graphics/core/app_ledger.h"
#include "network/pipe/base_cmd.h"
#include "support/fake_clock.h"
#include "support/vfs_root.h"

namespace {
// One row per address: the ParseUrl input, the proxy flag, and the host, port, target, Host header
// and secure flag expected afterwards.
struct UrlCase {
    const char* address;
    int viaProxy;
    const char* host;
    int64_t port;
    const char* target;
    const char* hostHeader;
    int64_t secure;
};
}  // namespace

TEST(HttpVessel, ParseUrlSplitsHostPortAndTarget) {
    // Default ports are 80 and 443, and the scheme matches in any case. A missing path becomes
    // "/". The Host header carries the port only when it is not the default ("host:8080"). A plain
    // request through the proxy keeps the whole address as its target.
    const UrlCase cases[] = {
        {"HTTPS://host/a", 0, "host", 443, "/a", "host", 1},
        // Through the proxy a secure request goes inside a tunnel, so it
        // names only its path.
        {"HTTPS://host/a", 1, "host", 443, "/a", "host", 1},
        {"http://host:8080", 0, "host", 8080, "/", "host:8080", 0},
        {"http://Example.com/p/q?x=1&y=/z", 0, "Example.com", 80, "/p/q?x=1&y=/z", "Example.com", 0},
        {"https://h:8443/", 0, "h", 8443, "/", "h:8443", 1},
        {"http://h/x", 1, "h", 80, "http://h/x", "h", 0},
    };
    // The time stamp check at the end of each pass is exact, so the tick count must not move
    // between ParseUrl and Sys_GetTickMs.
    testsupport::FakeClock clock;
    for (const UrlCase& c : cases) {
        // A fresh vessel per row, so no header or field carries over from the previous address.
        CHttpVessel v;
        ASSERT_EQ(v.ParseUrl(c.address, c.viaProxy), 0) << c.address;
        EXPECT_STREQ(v.m_host, c.host) << c.address;
        EXPECT_EQ(v.m_port, c.port) << c.address;
        EXPECT_STREQ(v.m_target, c.target) << c.address;
        EXPECT_STREQ(v.GetHeader("host"), c.hostHeader) << c.address;
        EXPECT_EQ(v.m_secure, c.secure) << c.address;
        // Every request line says HTTP/1.1, inside TLS or not.
        EXPECT_EQ(v.m_oldProtocol, 0) << c.address;
        EXPECT_EQ(v.m_timeStamp, Sys_GetTickMs());
    }
}

// The vessel first parses a good address, so the null host and target after each refusal show that
// a failed parse clears earlier results. Hosts of 256 characters are refused and 255 are accepted.
TEST(HttpVessel, ParseUrlRefusesOtherSchemesAndOverlongHosts) {
    CHttpVessel v;
    ASSERT_EQ(v.ParseUrl("http://ok/", 0), 0);
    std::string longHost = "http://" + std::string(256, 'a') + "/x";
    for (const char* address : {"ftp://host/a", "host/a", "", "http:/host", longHost.c_str()}) {
        EXPECT_EQ(v.ParseUrl(address, 0), -1) << address;
        EXPECT_EQ(v.m_host, nullptr);
        EXPECT_EQ(v.m_target, nullptr);
    }
    EXPECT_EQ(v.ParseUrl(nullptr, 0), -1);
    std::string longest = "http://" + std::string(255, 'a');
    EXPECT_EQ(v.ParseUrl(longest.c_str(), 0), 0);
}

// A null name or value adds nothing. A second spelling of a name reuses its slot and keeps the
// first spelling. HasHeaderValue matches the value regardless of case.
TEST(HttpVessel, HeadersKeepOneSlotPerNameAndTwentyAtMost) {
    CHttpVessel v;
    EXPECT_EQ(v.SetHeader(nullptr, "x"), 0);
    EXPECT_EQ(v.SetHeader("x", nullptr), 0);
    EXPECT_EQ(v.SetHeader("Accept", "a"), 1);
    EXPECT_EQ(v.SetHeader("ACCEPT", "b"), 1);  // same slot, new value
    EXPECT_STREQ(v.GetHeaderSlot(0).name, "Accept");
    EXPECT_STREQ(v.GetHeader("accept"), "b");
    EXPECT_EQ(v.HasHeaderValue("Accept", "B"), 1);
    EXPECT_EQ(v.HasHeaderValue("Accept", "c"), 0);
    EXPECT_EQ(v.HasHeaderValue("Missing", "b"), 0);
    // Accept holds slot 0, so i from 1 fills each remaining slot with H1 to H(n-1).
    for (int i = 1; i < kVesselHeaderSlots; ++i)
        EXPECT_EQ(v.SetHeader(("H" + std::to_string(i)).c_str(), "v"), 1);
    EXPECT_EQ(v.SetHeader("One-Too-Many", "v"), 0);
    EXPECT_EQ(v.GetHeader("One-Too-Many"), nullptr);
    // "h5" matches the slot holding "H5", which is slot 5, and the next new name takes that
    // emptied slot.
    v.RemoveHeader("h5");
    EXPECT_EQ(v.SetHeader("Fills-The-Hole", "v"), 1);
    EXPECT_STREQ(v.GetHeaderSlot(5).name, "Fills-The-Hole");
    v.ClearHeaders();
    EXPECT_EQ(v.GetHeader("Accept"), nullptr);
}

// Only string members become headers; numbers and objects are skipped. Input that is not JSON, a
// JSON array, or null adds nothing.
TEST(HttpVessel, JsonHeadersTakeOnlyStringMembers) {
    CHttpVessel v;
    v.AddJsonHeaders(R"({"X-A":"1","X-N":2,"X-O":{"k":"v"},"X-B":"two"})");
    EXPECT_STREQ(v.GetHeader("X-A"), "1");
    EXPECT_STREQ(v.GetHeader("X-B"), "two");
    EXPECT_EQ(v.GetHeader("X-N"), nullptr);
    EXPECT_EQ(v.GetHeader("X-O"), nullptr);
    v.AddJsonHeaders("not json");
    v.AddJsonHeaders(R"(["X-C"])");
    v.AddJsonHeaders(nullptr);
    // X-A and X-B took slots 0 and 1.
    EXPECT_EQ(v.GetHeaderSlot(2).name, nullptr);  // nothing else was added
}

TEST(HttpVessel, BodySettersMakeTheVesselReady) {
    CHttpVessel v;
    EXPECT_EQ(v.m_method, kHttpNoMethod);
    EXPECT_EQ(v.m_timeOut, -1);
    // A POST body of 3 bytes gives Content-Length "3". A GET with no body gets no Content-Length
    // at all.
    v.SetPostBody("a=1", 3);
    EXPECT_EQ(v.m_method, kHttpPost);
    EXPECT_EQ(v.m_state, kVesselReady);
    EXPECT_STREQ(v.GetHeader("Content-Length"), "3");
    int64_t n = 0;
    const uint8_t* body = v.GetBody(&n);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(body), n), "a=1");

    CHttpVessel get;
    get.SetGetBody(nullptr, 0);
    EXPECT_EQ(get.m_method, kHttpGet);
    EXPECT_EQ(get.m_state, kVesselReady);
    EXPECT_EQ(get.GetHeader("Content-Length"), nullptr);

    CBaseCmd owner;
    owner.m_timeOut = 25000;
    v.m_timeOut = 15000;
    // SetOwner copies the owner's time-out when it is nonzero. A zero keeps whatever the vessel
    // already had.
    v.SetOwner(&owner);
    EXPECT_EQ(v.m_timeOut, 25000);
    CBaseCmd noTimeOut;
    v.SetOwner(&noTimeOut);
    EXPECT_EQ(v.m_timeOut, 25000);  // 0 keeps the vessel's

    v.m_status = 302;
    // Reset brings method, state, owner, status, time-out, headers and body back to their initial
    // values.
    v.Reset();
    EXPECT_EQ(v.m_state, kVesselFree);
    EXPECT_EQ(v.m_method, kHttpNoMethod);
    EXPECT_EQ(v.m_owner, nullptr);
    EXPECT_EQ(v.m_status, 0);
    EXPECT_EQ(v.m_timeOut, -1);
    EXPECT_EQ(v.GetHeader("Content-Length"), nullptr);
    EXPECT_EQ(v.m_body.GetLength(), 0);
}

TEST(HttpVessel, FileRangeBodyReadsASliceOfAVirtualFile) {
    testsupport::VfsRoot root;
    root.write("up.bin", "0123456789");
    CHttpVessel v;
    // A missing file returns -1 and leaves the vessel free.
    EXPECT_EQ(v.SetFileRangeBody(u"ORBITA:\\missing.bin", 0, 4), -1);
    EXPECT_EQ(v.m_state, kVesselFree);
    EXPECT_EQ(v.SetFileRangeBody(u"ORBITA:\\up.bin", 3, 4), 4);
    EXPECT_EQ(v.m_state, kVesselReady);
    EXPECT_EQ(v.m_method, kHttpPost);
    EXPECT_STREQ(v.GetHeader("Content-Length"), "4");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(v.m_body.GetData()), 4), "3456");
    // Past the end: what is there.
    EXPECT_EQ(v.SetFileRangeBody(u"ORBITA:\\up.bin", 8, 30), 2);
    EXPECT_STREQ(v.GetHeader("Content-Length"), "2");
    CHttpVessel empty;
    // An offset at the end reads 0 bytes, and an empty slice does not make the vessel ready.
    EXPECT_EQ(empty.SetFileRangeBody(u"ORBITA:\\up.bin", 10, 4), 0);
    EXPECT_EQ(empty.m_state, kVesselFree);
}

// The vessel's copy of a request body is the page's as much as the
// command's own: it is charged to the application of the owner's request
// before it is made, refused when it does not fit (the vessel is then not
// ready and announces no body), and given back with the body.
TEST(HttpVessel, ARequestBodyCopyIsChargedToTheOwnersApplication) {
    // The ceiling is saved and restored at the end so later tests see the original value.
    const uint64_t ceiling = AppLedger_Ceiling();
    AppLedger_SetCeiling(uint64_t{1} << 20);
    AppLedger_SetCurrent("vessel-charge");
    const int32_t app = AppLedger_Current();
    {
        CBaseCmd owner;
        ASSERT_TRUE(owner.m_charge.SetFor(app, 1000));
        CHttpVessel v;
        ASSERT_EQ(v.ParseUrl("http://h.test/up", 0), 0);
        v.SetOwner(&owner);
        const std::string fits(300 << 10, 'b'), passes(1000 << 10, 'b');
        EXPECT_EQ(v.SetPostBody(fits.data(), static_cast<int64_t>(fits.size())), 1);
        EXPECT_EQ(v.m_state, kVesselReady);
        // 1000 for the owner plus 300 KiB (307200) gives 308200.
        EXPECT_EQ(AppLedger_Bytes(app), 1000 + fits.size());
        EXPECT_EQ(v.SetPostBody(passes.data(), static_cast<int64_t>(passes.size())), 0);
        EXPECT_EQ(v.m_state, kVesselFree);
        EXPECT_EQ(v.GetHeader("Content-Length"), nullptr);
        // After the refused 1024000 bytes only the owner's 1000 remain, so the earlier 307200-byte
        // body was released as well.
        EXPECT_EQ(AppLedger_Bytes(app), 1000u);
        EXPECT_EQ(v.SetPostBody(fits.data(), static_cast<int64_t>(fits.size())), 1);
        v.Reset();
        EXPECT_EQ(AppLedger_Bytes(app), 1000u);
        // Reset frees the block itself, not just its length, along with its charge.
        EXPECT_EQ(v.m_body.GetCapacity(), 0) << "the block goes with its charge";
    }
    // Once the owner is destroyed, its own 1000-byte charge is returned too.
    EXPECT_EQ(AppLedger_Bytes(app), 0u);
    AppLedger_SetCurrent(nullptr);
    AppLedger_SetCeiling(ceiling);
}
