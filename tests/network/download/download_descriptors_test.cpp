// Download tasks read from their list while the page holds its whole share
// of descriptors: what their files hold cannot be measured then, and no
// size is taken from the refusal.
#include <gtest/gtest.h>

#include <string>

#include "network/download/download_man.h"
#include "platform/files/descriptor_gate.h"
#include "support/descriptor_limit.h"
#include "support/download_fixture.h"
#include "support/nginx_server.h"

namespace {
using testsupport::HttpRouteServer;
using testsupport::PatternBytes;

constexpr int64_t kTotal = 60000;
constexpr int64_t kHave = 20000;

// The manager reads its list (a stopped user task whose "~" file holds the
// first kHave bytes) while the page holds its share; the share is given
// back before the test starts.
class DownloadDescriptorsTest : public DownloadFixture {
protected:
    void SetUp() override {
        file = PatternBytes(kTotal, 41);
        WriteFile(u"DOWNLOAD:\\share.bin~", file.substr(0, kHave));
        WriteFile(u"MODULE:\\downloadtask.xml",
                  "<?xml version=\"1.0\"?><Root><List><Task id=\"530\" status=\"3\" "
                  "max-size=\"60000\" remote=\"" +
                      server.Url("/share") +
                      "\" base=\"\" parse=\"\" BuildUrlFun=\"\" "
                      "local=\"DOWNLOAD:\\share.bin\" title=\"s\"/></List></Root>");
        server.On("/share", [this](const HttpRouteServer::Request& r, int) {
            const std::string range = r.Header("Range");
            const int64_t from =
                range.rfind("bytes=", 0) == 0 ? std::stoll(range.substr(6)) : 0;
            return HttpRouteServer::Response(
                206, file.substr(static_cast<size_t>(from)),
                "Content-Range: bytes " + std::to_string(from) + "-59999/60000\r\n");
        });
        const uint64_t before = Descriptors_Held();
        {
            testsupport::DescriptorLimit limit(256);
            ASSERT_TRUE(limit.ok());
            uint64_t taken = 0;
            while (taken < 1000 && Descriptors_Take()) ++taken;
            DownloadFixture::SetUp();
            for (uint64_t i = 0; i < taken; ++i) Descriptors_Give();
        }
        ASSERT_EQ(Descriptors_Held(), before);
    }

    std::string file;
};

// Resumed while the share is still held, the task fails at its start and
// its "~" file stays as it is; resumed once descriptors are free, it
// measures its file then and asks only for the rest. Before, the refused
// measure was kept as 0 bytes done: the "~" file was deleted and the whole
// file asked for again.
TEST_F(DownloadDescriptorsTest, ATaskReadAtTheShareMeasuresItsFileWhenItStarts) {
    CDownloadMan* m = CDownloadMan::GetInstance();
    ASSERT_NE(m->Find(530, false), nullptr);
    const uint64_t before = Descriptors_Held();
    {
        testsupport::DescriptorLimit limit(256);
        ASSERT_TRUE(limit.ok());
        uint64_t taken = 0;
        while (taken < 1000 && Descriptors_Take()) ++taken;
        EXPECT_EQ(CallId(u"Resume", 530), 1);
        EXPECT_TRUE(WaitForEvent(kDownloadEventFailed, 530));
        const std::string kept = ReadFile(u"DOWNLOAD:\\share.bin~");
        EXPECT_EQ(kept.size(), static_cast<size_t>(kHave));
        EXPECT_TRUE(kept == file.substr(0, kHave));
        EXPECT_TRUE(server.Requests().empty());
        for (uint64_t i = 0; i < taken; ++i) Descriptors_Give();
    }
    EXPECT_EQ(Descriptors_Held(), before);
    EXPECT_EQ(CallId(u"Resume", 530), 1);
    ASSERT_TRUE(WaitForEvent(kDownloadEventFinished, 530));
    // Compared whole, not printed: the bytes say nothing to a reader.
    const std::string got = ReadFile(u"DOWNLOAD:\\share.bin");
    EXPECT_EQ(got.size(), static_cast<size_t>(kTotal));
    EXPECT_TRUE(got == file);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Header("Range"), "bytes=20000-");
}

}  // namespace
